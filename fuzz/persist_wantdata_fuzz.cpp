// The want-simulator document is authored by hand: any text must read
// without a sanitizer report, and the thresholds it leaves must scale every
// score of every life stage into range without dividing by zero.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "simulator/tests/FakeWantSimulator.h"
#include "simulator/wants/source/QHWantSimulatorImpl.h"

namespace {

using k2gfuzz::Check;

wantsimfake::cFakeWantData& Definitions() {
    static wantsimfake::cFakeWantData* data = [] {
        auto* made = new wantsimfake::cFakeWantData;
        made->AddRef();
        made->Define(0x1001, {{"objectType", "Guid"}});
        made->Define(0x1002, {{"objectType", "Category"}});
        return made;
    }();
    return *data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cJBRefPtr<cQHWantSimulator> simulator(new cQHWantSimulator);
    simulator->UseDataManager(&Definitions());
    simulator->ReadWantSimulatorData(reinterpret_cast<const char*>(data), size);
    for (const auto& [stage, thresholds] : simulator->Thresholds())
        Check(thresholds.size() == 7);
    static const int32_t kScores[] = {INT32_MIN, -400000, -327680, -16000, -1001, -1, 0, 1, 3999, 4000,
                                      6000,      16001,   327670,  400000, INT32_MAX};
    for (int32_t stage : {0, 1, 2, 3, 4, 5, 6, 7, -1}) {
        for (int32_t score : kScores) {
            const int32_t normalised = simulator->NormalizeAspirationScore(stage, score);
            Check(normalised >= -100 && normalised <= 100);
        }
        for (int32_t meter = -120; meter <= 120; meter += 7) {
            const int32_t raw = simulator->DenormalizeAspirationScore(stage, meter);
            Check(raw >= kQHMinAspirationScore && raw <= kQHMaxAspirationScore);
        }
    }
    return 0;
}
