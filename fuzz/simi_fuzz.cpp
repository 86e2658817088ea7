// The simulator's saved record: the input is read as a record, then three
// ticks run over an empty object module. The cursor must stay within the
// table and the history index within the ten frames.

#include <cstddef>
#include <cstdint>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHSimulatorObject.h"
#include "simulator/tests/FakeObjectManager.h"

namespace {

simfake::cFakeObjectManager gModule;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cJBRefPtr<QHSimulator> simulator(new QHSimulator);
    sQHVMComponents components;
    components.objectManager = [] { return static_cast<cIQHObjectManager*>(&gModule); };
    QHSetVMComponents(components);
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    static_cast<cXKOStream&>(*stream).Write(data, static_cast<uint32_t>(size));
    simulator->Read(*stream);
    for (int i = 0; i < 3; ++i) {
        simulator->SetTickFlags(kQHTickFirstOfFrame | kQHTickTimeAdvances);
        simulator->Tick();
        const int32_t cursor = simulator->GetCursor();
        k2gfuzz::Check(cursor >= 0 && cursor <= gModule.GetObjectTableSize());
        k2gfuzz::Check(simulator->GetHistoryIndex() < 10);
    }
    QHSetVMComponents({});
    return 0;
}
