// A person's choice of action from any numbers: the autonomy tunables as
// any float bit patterns (NaN and infinities included) read from a tuning
// table, the person's motives, three objects' advertisements, attenuation
// codes and custom attenuation values. Both searches run; every call
// returns, and a choice is one of the candidates with a finite score.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/BenchVMHost.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/system/h/XKRandom.h"
#include "framework/text/h/JBString.h"
#include "fuzz/FuzzSupport.h"
#include "simulator/behaviour/h/QHMotiveVector.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/behaviour/h/QHTreeTable.h"
#include "simulator/people/h/QHAutonomyTunables.h"
#include "simulator/people/h/QHInteractionMenuBuilder.h"
#include "simulator/people/h/QHPerson.h"
#include "simulator/sim/h/QHTuning.h"
#include "simulator/tests/LotWorldStub.h"

namespace {

using k2gfuzz::Check;

constexpr int16_t kActionTree = 700;
constexpr int32_t kObjects = 3;
constexpr int32_t kEntries = 2;

// The table entries the input may set, in the order it sets them.
const char* const kNames[] = {
    "min autonomy score for family", "min autonomy score for visitors", "low attenuation", "moderate attenuation",
    "high attenuation", "visitor moderate attenuation", "visitor high attenuation", "min autonomy score for sitting",
    "random selection count", "random worst motive count", "autonomy memory count", "max duration autonomy memory ",
    "autonomy ownership bias", "autonomy attenuation formula", "autonomy deactivate Memory",
    "autonomy attenuation tuning", "autonomy bias positive tuning", "autonomy bias negative tuning",
    "max check tree in fba count", "autonomy floor to floor distance cost",
};

class cObject final : public cQHObjectInstance {
public:
    using cQHObjectInstance::cQHObjectInstance;
};

class cOpenLot final : public vmbench::cLotWorldStub {
public:
    bool IsValidTile(uint32_t) override { return true; }
};
cOpenLot gLot;

// The input as a stream of values; zeros once it runs out.
class cReader {
public:
    cReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    template <class T>
    T Next() {
        T value{};
        uint8_t bytes[sizeof(T)] = {};
        for (size_t i = 0; i < sizeof(T); ++i)
            bytes[i] = mAt < mSize ? mData[mAt++] : 0;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cReader in(data, size);
    k2gbench::cVMHost host;
    sQHVMComponents components = QHGetVMComponents();
    components.lotWorld = [] { return static_cast<cIQHLotWorld*>(&gLot); };
    QHSetVMComponents(components);
    cXKRandom random(in.Next<int32_t>());
    host.system->random = &random;
    host.Put(kActionTree, {2}, {{kQHExitReturnTrue, kQHExitReturnFalse}});

    // The tunables, each entry present or not, any bits.
    QHResetAutonomyTunables();
    {
        cJBRefPtr<cIJBUnknown> made(QHCreateTuningTable());
        cJBRefPtr<cIQHTuningTable> table;
        Check(made->QueryInterface(kJBIID_cIQHTuningTable, table.ReceiveInto()));
        const auto present = in.Next<uint32_t>();
        for (size_t i = 0; i < std::size(kNames); ++i)
            if (present >> i & 1u)
                table->SetFloat(kNames[i], in.Next<float>());
        sQHAutonomyTunableTargets targets;
        targets.system = host.system;
        QHReadAutonomyTunables(*table, targets);
    }

    cJBRefPtr<cQHPerson> person(QHCreatePerson(host.type.Get(), &host.objects));
    person->SetObjectId(1);
    host.objects.Put(1, static_cast<cQHObjectInstance*>(person.Get()));
    person->Initialize(0);
    person->SetPersonData(58, 30);
    person->SetPersonData(32, in.Next<uint8_t>() & 1);
    person->GetMotiveScorer()->BindPerson(person.Get());
    for (int32_t m = 0; m < 16; ++m)
        person->GetMotiveSet()->SetCurrent(m, in.Next<float>());
    const int32_t ageClass = person->GetAgeClass();

    std::vector<cJBRefPtr<cIQHObjectType>> types;
    std::vector<cJBRefPtr<cIQHObjectDefinition>> definitions;
    std::vector<cJBRefPtr<cIQHTreeTable>> tables;
    std::vector<cJBRefPtr<cObject>> objects;
    for (int32_t i = 0; i < kObjects; ++i) {
        cJBRefPtr<cIQHTreeTable> table;
        QHCreateTreeTable()->QueryInterface(kJBIID_cIQHTreeTable, table.ReceiveInto());
        table->Init(16);
        for (int32_t j = 0; j < kEntries; ++j) {
            table->AddEntry(static_cast<int16_t>(-1 - j), static_cast<int16_t>(-1 - j));
            cIQHTreeTableEntry* entry = table->GetEntry(j);
            entry->SetIndex(j);
            entry->SetName(cXKString("Fuzzed"));
            entry->SetActionTree(kActionTree);
            entry->SetAutonomyThreshold(0);
            entry->SetFlags(in.Next<uint8_t>() & 1u);
            entry->SetMemoryIterativeMultiplier(in.Next<float>());
            const auto code = in.Next<uint8_t>();
            if (code >= 5)
                entry->SetCustomAttenuation(in.Next<float>());
            else
                entry->SetAttenuationCode(code);
            const auto motives = in.Next<uint16_t>();
            for (int32_t m = 0; m < 16; ++m)
                if (motives >> m & 1u)
                    entry->SetAd(m, {in.Next<int16_t>(), in.Next<int16_t>(), in.Next<int16_t>()}, ageClass);
        }
        auto type = k2gbench::Make<cIQHObjectType>(&QHCreateObjectType, kJBIID_cIQHObjectType);
        auto definition = k2gbench::Make<cIQHObjectDefinition>(&QHCreateObjectDefinition, kJBIID_cIQHObjectDefinition);
        type->SetDefinition(definition.Get());
        type->SetTreeProvider(host.finder.Get());
        type->SetInteractionTable(table.Get());
        auto object = cJBRefPtr<cObject>(new cObject(type.Get(), &host.objects));
        object->SetObjectId(static_cast<int16_t>(i + 2));
        host.objects.Put(static_cast<int16_t>(i + 2), object.Get());
        object->Initialize(0);
        types.push_back(type);
        definitions.push_back(definition);
        tables.push_back(table);
        objects.push_back(object);
    }

    Check(person->PushTree(host.finder.Get(), nullptr, 0, kActionTree, 0, 1, 0, 0));
    cQHTreeStackFrame* frame = person->GetTopFrame();
    const auto mask = in.Next<uint16_t>();
    const auto flags = static_cast<uint8_t>(in.Next<uint8_t>() & 0x1F);
    for (int32_t option : {1, 2, 1, 2}) {
        QHSetFindBestActionOption(option);
        host.simulator.tickCount += in.Next<uint16_t>() + 1u;
        frame->SetStackObjectId(0);
        if (!person->FindBestAction(frame, mask, flags))
            continue;
        const int16_t chosen = frame->GetStackObjectId();
        Check(chosen >= 2 && chosen < 2 + kObjects);
        bool found = false;
        for (const sQHScoredCandidate& c : person->ScoredCandidates()) {
            Check(std::isfinite(c.score));
            found = found || (c.objectId == chosen && c.index == person->GetObjectData(20));
        }
        Check(found);
    }
    QHSetFindBestActionOption(1);
    QHResetAutonomyTunables();
    host.system->random = nullptr;
    QHResetInteractionMenuState();
    cQHPerson::ReleaseSharedCurveSets();
    return 0;
}
