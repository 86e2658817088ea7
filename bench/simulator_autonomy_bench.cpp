// A person's choice of action on a lot of 200 objects with 5 advertising
// interactions each (1000 candidates, two motives each).
//
// BM_FindBestAction against BM_FindBestActionPlainLoop: the first search
// with check tree 0, beside a plain loop over the same 1000 candidates held
// as a flat array that computes the same scores with the same curves,
// stable-sorts them and draws alike. What the search adds per candidate (the
// object and interaction filters, the tried mark, the availability check,
// distance, memory, ownership and social factors, the scored record and its
// label) should stay within 4x the loop and 1 ms per search. Both fail when
// they choose differently.
//
// BM_FindBestActionLazy against BM_FindBestActionChecked: the same lot with
// 20-node check trees that pass and need no immediate check; the second
// search should be at least 5x faster and run at most 15 checks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/BenchVMHost.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/system/h/XKRandom.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/behaviour/h/QHTreeTable.h"
#include "simulator/people/h/QHAutonomyChoice.h"
#include "simulator/people/h/QHAutonomyTunables.h"
#include "simulator/people/h/QHInteractionMenuBuilder.h"
#include "simulator/people/h/QHPerson.h"
#include "simulator/tests/LotWorldStub.h"

namespace {

constexpr int32_t kObjects = 200;
constexpr int32_t kPerObject = 5;
constexpr int16_t kActionTree = 700;
constexpr int16_t kCheckTree = 800;
constexpr uint16_t kMask = (1u << 5) | (1u << 7);
constexpr int32_t kSeed = 4711;

class cBenchObject final : public cQHObjectInstance {
public:
    using cQHObjectInstance::cQHObjectInstance;
};

class cOpenLot final : public vmbench::cLotWorldStub {
public:
    bool IsValidTile(uint32_t) override { return true; }
};

// The advertisement of candidate n: Energy and Hunger with ranges that
// give every candidate its own score.
int16_t EnergyRange(int32_t n) { return static_cast<int16_t>(1500 + (n * 37) % 1000); }
int16_t HungerRange(int32_t n) { return static_cast<int16_t>(2200 + (n * 53) % 1300); }

// Twenty expression nodes comparing two literals, each true into the next.
void PutCheckTree(k2gbench::cVMHost& host, int16_t id) {
    auto tree = k2gbench::Make<cIQHBehaviorTree>(&QHCreateBehaviorTree, kJBIID_cIQHBehaviorTree);
    tree->SetSignature(kQHTreeSignatureCurrent);
    for (uint16_t i = 0; i < 20; ++i) {
        cQHNodeOperand operand(2);
        operand.bytes[0] = 1;
        operand.bytes[2] = 1;
        operand.bytes[5] = 2;
        operand.bytes[6] = 7;
        operand.bytes[7] = 7;
        tree->AddNode(2, i == 19 ? kQHExitReturnTrue : static_cast<uint16_t>(i + 1), kQHExitReturnFalse, &operand);
    }
    cJBResourceKey key;
    key.type = kQHTypeBHAV;
    key.instance = static_cast<uint32_t>(id);
    host.system->Put(key, tree.Get());
}

cOpenLot gLot;

struct sLot {
    k2gbench::cVMHost host;
    cXKRandom random{kSeed};
    std::vector<cJBRefPtr<cIQHObjectType>> types;
    std::vector<cJBRefPtr<cIQHObjectDefinition>> definitions;
    std::vector<cJBRefPtr<cIQHTreeTable>> tables;
    std::vector<cJBRefPtr<cBenchObject>> objects;
    cJBRefPtr<cQHPerson> person;
    cQHTreeStackFrame* frame = nullptr;

    explicit sLot(int16_t checkTree) {
        QHResetAutonomyTunables();
        sQHVMComponents components = QHGetVMComponents();
        components.lotWorld = [] { return static_cast<cIQHLotWorld*>(&gLot); };
        QHSetVMComponents(components);
        host.system->random = &random;
        host.Put(kActionTree, {2}, {{kQHExitReturnTrue, kQHExitReturnFalse}});
        if (checkTree != 0)
            PutCheckTree(host, checkTree);
        person = cJBRefPtr<cQHPerson>(QHCreatePerson(host.type.Get(), &host.objects));
        person->SetObjectId(1);
        host.objects.Put(1, static_cast<cQHObjectInstance*>(person.Get()));
        person->Initialize(0);
        person->SetPersonData(58, 30);
        person->GetMotiveScorer()->BindPerson(person.Get());
        const int32_t ageClass = person->GetAgeClass();
        for (int32_t i = 0; i < kObjects; ++i) {
            cJBRefPtr<cIQHTreeTable> table;
            QHCreateTreeTable()->QueryInterface(kJBIID_cIQHTreeTable, table.ReceiveInto());
            table->Init(16);
            for (int32_t j = 0; j < kPerObject; ++j) {
                table->AddEntry(static_cast<int16_t>(-1 - j), static_cast<int16_t>(-1 - j));
                cIQHTreeTableEntry* entry = table->GetEntry(j);
                entry->SetIndex(j);
                entry->SetName(cXKString("Interaction"));
                entry->SetCheckTree(checkTree);
                entry->SetActionTree(kActionTree);
                entry->SetAutonomyThreshold(0);
                entry->SetAttenuationCode(1);
                const int32_t n = i * kPerObject + j;
                entry->SetAd(5, {0, 0, EnergyRange(n)}, ageClass);
                entry->SetAd(7, {0, 0, HungerRange(n)}, ageClass);
            }
            auto type = k2gbench::Make<cIQHObjectType>(&QHCreateObjectType, kJBIID_cIQHObjectType);
            auto definition =
                k2gbench::Make<cIQHObjectDefinition>(&QHCreateObjectDefinition, kJBIID_cIQHObjectDefinition);
            type->SetDefinition(definition.Get());
            type->SetTreeProvider(host.finder.Get());
            type->SetInteractionTable(table.Get());
            auto object = cJBRefPtr<cBenchObject>(new cBenchObject(type.Get(), &host.objects));
            object->SetObjectId(static_cast<int16_t>(i + 2));
            host.objects.Put(static_cast<int16_t>(i + 2), object.Get());
            object->Initialize(0);
            types.push_back(type);
            definitions.push_back(definition);
            tables.push_back(table);
            objects.push_back(object);
        }
        person->PushTree(host.finder.Get(), nullptr, 0, kActionTree, 0, 1, 0, 0);
        frame = person->GetTopFrame();
    }
    ~sLot() {
        host.system->random = nullptr;
        QHResetInteractionMenuState();
        cQHPerson::ReleaseSharedCurveSets();
    }

    // One search at the next FBA time; the chosen object, 0 for none.
    int16_t Search() {
        host.simulator.tickCount += 3600;
        frame->SetStackObjectId(0);
        return person->FindBestAction(frame, kMask, 0) ? frame->GetStackObjectId() : int16_t{0};
    }
};

// The flat form of one candidate and its motives as the scorer reads them.
struct sFlat {
    int16_t energy;
    int16_t hunger;
    float attenuationValue;
    float distance;
    int16_t objectId;
};

class cFlatAds final : public cIQHAdvertisementSource {
public:
    bool GetAdvertisement(int32_t motive, int32_t, sQHAdvertisement& out) override {
        if (motive == 5)
            out = {0, 0, flat->energy};
        else if (motive == 7)
            out = {0, 0, flat->hunger};
        else
            return false;
        return true;
    }
    const sFlat* flat = nullptr;
};

void BM_FindBestAction(benchmark::State& state) {
    sLot lot(0);
    QHSetFindBestActionOption(1);
    int16_t chosen = 0;
    for (auto _ : state) {
        chosen = lot.Search();
        benchmark::ClobberMemory();
    }
    if (chosen == 0 || lot.person->ScoredCandidates().size() != kObjects * kPerObject)
        state.SkipWithError("the search lost candidates");
    state.SetItemsProcessed(state.iterations() * kObjects * kPerObject);
}
BENCHMARK(BM_FindBestAction)->Unit(benchmark::kMicrosecond);

void BM_FindBestActionPlainLoop(benchmark::State& state) {
    sLot lot(0);
    std::vector<sFlat> flat;
    for (int32_t n = 0; n < kObjects * kPerObject; ++n)
        flat.push_back({EnergyRange(n), HungerRange(n), 0.0f, 0.0f, static_cast<int16_t>(n / kPerObject + 2)});
    cIQHMotiveScorer* scorer = lot.person->GetMotiveScorer();
    const sQHAutonomyTunables& t = QHGetAutonomyTunables();
    cXKRandom random(kSeed);
    cFlatAds ads;
    std::vector<sQHScoredCandidate> scored;
    scored.reserve(flat.size());
    int16_t chosen = 0;
    for (auto _ : state) {
        scored.clear();
        const float base = scorer->MoodScore();
        for (const sFlat& f : flat) {
            ads.flat = &f;
            float att = 1.0f;
            QHAttenuation(f.attenuationValue, f.distance, false, 0.0f, &att);
            sQHScoredCandidate c;
            c.objectId = f.objectId;
            if (QHScoreCandidate({scorer->AdvertisedMoodScore(&ads), base, 1.0f, 0.0f, att, 1.0f}, t.minScoreFamily,
                                 false, &c.score) == 0)
                scored.push_back(c);
        }
        QHSortScored(scored);
        chosen = scored.empty() ? int16_t{0}
                                : scored[static_cast<std::size_t>(QHDrawChoice(scored, false, t.randomSelectionCount,
                                                                               &random))]
                                      .objectId;
        benchmark::DoNotOptimize(chosen);
    }
    // The same draws from the same seed must give the same choices.
    cXKRandom replay(kSeed);
    lot.random.Seed(kSeed);
    for (int32_t i = 0; i < 5; ++i) {
        scored.clear();
        const float base = scorer->MoodScore();
        for (const sFlat& f : flat) {
            ads.flat = &f;
            sQHScoredCandidate c;
            c.objectId = f.objectId;
            if (QHScoreCandidate({scorer->AdvertisedMoodScore(&ads), base, 1.0f, 0.0f, 1.0f, 1.0f}, t.minScoreFamily,
                                 false, &c.score) == 0)
                scored.push_back(c);
        }
        QHSortScored(scored);
        const int16_t plain =
            scored[static_cast<std::size_t>(QHDrawChoice(scored, false, t.randomSelectionCount, &replay))].objectId;
        if (plain != lot.Search()) {
            state.SkipWithError("the search and the plain loop chose differently");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kObjects * kPerObject);
}
BENCHMARK(BM_FindBestActionPlainLoop)->Unit(benchmark::kMicrosecond);

void RunChecked(benchmark::State& state, int32_t option) {
    sLot lot(kCheckTree);
    QHSetFindBestActionOption(option);
    int64_t checks = 0;
    int16_t chosen = 0;
    for (auto _ : state) {
        chosen = lot.Search();
        benchmark::ClobberMemory();
        checks += lot.person->LastSearchChecks();
    }
    QHSetFindBestActionOption(1);
    if (chosen == 0)
        state.SkipWithError("nothing was chosen");
    state.counters["checks"] =
        benchmark::Counter(static_cast<double>(checks), benchmark::Counter::kAvgIterations);
}

void BM_FindBestActionChecked(benchmark::State& state) {
    RunChecked(state, 1);
}
BENCHMARK(BM_FindBestActionChecked)->Unit(benchmark::kMicrosecond);

void BM_FindBestActionLazy(benchmark::State& state) {
    RunChecked(state, 2);
}
BENCHMARK(BM_FindBestActionLazy)->Unit(benchmark::kMicrosecond);

}  // namespace
