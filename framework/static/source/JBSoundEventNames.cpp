#include "framework/static/h/JBSoundEventNames.h"

#include <string>

#include "framework/static/h/JBNamedIds.h"

namespace {

const std::array<uint32_t, kJBUISoundEventNames.size()>& SoundIds() {
    static const std::array<uint32_t, kJBUISoundEventNames.size()> ids = [] {
        std::array<uint32_t, kJBUISoundEventNames.size()> out{};
        for (std::size_t i = 0; i < out.size(); ++i) {
            // Every name is lower-case already; folding keeps the id the same
            // even if a mixed-case name is ever added.
            const std::string name(kJBUISoundEventNames[i]);
            out[i] = MakeInstanceId(name.c_str(), true);
        }
        return out;
    }();
    return ids;
}

}  // namespace

uint32_t GetUISoundId(eJBUISound event) {
    const auto index = static_cast<std::size_t>(event);
    return index < kJBUISoundEventNames.size() ? SoundIds()[index] : 0;
}

eJBUISound FindUISoundEvent(std::string_view name) {
    for (std::size_t i = 0; i < kJBUISoundEventNames.size(); ++i)
        if (kJBUISoundEventNames[i] == name)
            return static_cast<eJBUISound>(i);
    return eJBUISound::kCount;
}

eJBUISound FindUISoundById(uint32_t id) {
    const auto& ids = SoundIds();
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id)
            return static_cast<eJBUISound>(i);
    return eJBUISound::kCount;
}
