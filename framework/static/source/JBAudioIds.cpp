#include "framework/static/h/JBAudioIds.h"

#include <string>

#include "platform/h/PlatSysInfo.h"

namespace {

const std::array<sJBNamedId, kJBAudioNames.size()>& AudioIds() {
    static const std::array<sJBNamedId, kJBAudioNames.size()> ids = [] {
        std::array<sJBNamedId, kJBAudioNames.size()> out{};
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = MakeNamedId(std::string(kJBAudioNames[i]).c_str());
        return out;
    }();
    return ids;
}

}  // namespace

sJBNamedId GetAudioNameId(eJBAudioName name) {
    const auto index = static_cast<std::size_t>(name);
    return index < kJBAudioNames.size() ? AudioIds()[index] : sJBNamedId{};
}

eJBAudioName MatchAudioCommand(const char* eventName) {
    if (!eventName)
        return eJBAudioName::kCount;
    const sJBNamedId id = MakeNamedId(eventName);
    for (eJBAudioName command : {eJBAudioName::kStopAllSounds, eJBAudioName::kStartMusicDipping,
                                 eJBAudioName::kStopMusicDipping})
        if (GetAudioNameId(command) == id)
            return command;
    return eJBAudioName::kCount;
}

uint32_t ComputeSoundCpuFlags(const sJBSoundCpuInfo& info) {
    uint32_t flags = kJBSoundCpuBase;
    if (!info.hasCpuid)
        return flags;
    if (info.maxStandardLeaf >= 1 && (info.leaf1Edx & (1u << 25)) && !info.sseStateUnsupported)
        flags = kJBSoundCpuBase | kJBSoundCpuSSE;
    if (info.hasExtendedLeaf1 && (info.extendedLeaf1Edx & (1u << 31)))
        flags |= kJBSoundCpu3DNow;
    return flags;
}

uint32_t GetSoundCpuFlags() {
    static const uint32_t flags = [] {
        sJBSoundCpuInfo info;
        info.hasCpuid = plat::HasCpuid();
        uint32_t regs[4] = {};
        if (info.hasCpuid && plat::Cpuid(0, regs)) {
            info.maxStandardLeaf = regs[0];
            if (info.maxStandardLeaf >= 1 && plat::Cpuid(1, regs))
                info.leaf1Edx = regs[3];
        }
        if (info.hasCpuid && plat::Cpuid(0x80000001u, regs)) {
            info.hasExtendedLeaf1 = true;
            info.extendedLeaf1Edx = regs[3];
        }
        return ComputeSoundCpuFlags(info);
    }();
    return flags;
}
