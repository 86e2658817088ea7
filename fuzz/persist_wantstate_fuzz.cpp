// A person's saved wants come from the neighbourhood package: any bytes as
// the want resource (state stream, then the history) must load or fail
// without a sanitizer report, leave padded rows of at most 16 slots, save
// and load again to the same rows.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/tests/FakeNeighborhoodManager.h"
#include "simulator/tests/FakePersons.h"
#include "simulator/tests/FakeWantSimulator.h"
#include "simulator/wants/source/QHWantSimulatorImpl.h"

namespace {

using k2gfuzz::Check;

constexpr uint32_t kGroup = 0x77;
constexpr int16_t kPerson = 5;

// Only the current neighbourhood's group is asked.
class cNeighbourhood final : public simfake::cFakeNeighborhoodManager {
public:
    cNeighbourhood() { SetNeighborhood(0, kGroup); }
};

struct sWorld {
    cNeighbourhood neighbourhood;
    cJBRefPtr<wantsimfake::cFakeWantData> data{new wantsimfake::cFakeWantData};
    cJBRefPtr<persontests::cMemorySegment> segment{new persontests::cMemorySegment};
    cJBRefPtr<cQHWantSimulator> sim{new cQHWantSimulator};
};

sWorld& World() {
    static sWorld* world = [] {
        auto* made = new sWorld;
        static cNeighbourhood* neighbourhood = &made->neighbourhood;
        sQHVMComponents components;
        components.neighbourhoodManager = [] { return static_cast<cIQHNeighborhoodManager*>(neighbourhood); };
        QHSetVMComponents(components);
        // Definitions 0, 1 and 2, as the simplest records name them.
        for (uint32_t id : {0u, 1u, 2u, 0x01010101u})
            made->data->Define(id, {});
        made->sim->UseDataManager(made->data.Get());
        made->sim->UseStateSegment(made->segment.Get());
        made->sim->SetContentMask(1);
        QHSetWantServices(made->sim.Get());
        return made;
    }();
    return *world;
}

void CheckRows(cQHWantSimulator& sim) {
    const size_t wants = sim.GetWants(kPerson).size();
    const size_t fears = sim.GetFears(kPerson).size();
    Check(wants >= 4 && wants <= 16 && fears >= 3 && fears <= 16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    sWorld& world = World();
    const cJBResourceKey key{kQHWantStateType, kGroup, static_cast<uint16_t>(kPerson), 0};
    world.segment->records[key].assign(reinterpret_cast<const char*>(data), size);
    world.sim->Reset();
    const bool loaded = world.sim->LoadPersonWants(kPerson);
    CheckRows(*world.sim);
    // Every want kept took at least 15 bytes of the input.
    size_t kept = 0;
    for (cIQHWantInstance* want : world.sim->GetWants(kPerson))
        kept += want ? 1 : 0;
    for (cIQHWantInstance* want : world.sim->GetFears(kPerson))
        kept += want ? 1 : 0;
    Check(kept * 15 <= size);
    if (loaded) {
        Check(world.sim->SavePersonWants(kPerson));
        const std::string saved = world.segment->records[key];
        const QHWantInstanceList wants = world.sim->GetWants(kPerson);
        const size_t fears = world.sim->GetFears(kPerson).size();
        std::vector<uint32_t> ids;
        for (cIQHWantInstance* want : wants)
            ids.push_back(want ? want->GetWantID() : 0);
        world.sim->Reset();
        Check(world.sim->LoadPersonWants(kPerson));
        CheckRows(*world.sim);
        Check(world.sim->GetFears(kPerson).size() == fears);
        std::vector<uint32_t> again;
        for (cIQHWantInstance* want : world.sim->GetWants(kPerson))
            again.push_back(want ? want->GetWantID() : 0);
        Check(again == ids);
    }
    world.sim->Reset();
    return 0;
}
