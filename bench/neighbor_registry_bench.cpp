// Keeping the families in step with the neighbour registry: 2000 persons in
// 200 families of ten, each person a mutual friend of 20 others. One pass
// gives every person its family id and refreshes every family's friends,
// beside the same loops with the relationship test replaced by a lookup in
// a precomputed set of friend pairs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <unordered_set>
#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHFamily.h"
#include "persist/game/h/QHNeighbourHelpers.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHPersonDescription.h"
#include "persist/game/h/QHRelationshipStore.h"
#include "persist/tests/GameInterfaceStubs.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/neighborhood/h/QHNeighborRegistry.h"
#include "simulator/people/h/QHPersonDescriptions.h"
#include "simulator/sim/h/QHObjectDefinition.h"
#include "simulator/sim/h/QHPersonRecords.h"

namespace {

constexpr int32_t kPersons = 2000;
constexpr int32_t kFamilySize = 10;
constexpr int32_t kFamilies = kPersons / kFamilySize;
constexpr int32_t kFriendSteps = 10;  // both ways: 20 friends each
constexpr uint32_t kFirstGuid = 0x10000;

template <class I>
cJBRefPtr<I> Make(cIJBUnknown* (*create)(), uint32_t iid) {
    cJBRefPtr<cIJBUnknown> made(create());
    cJBRefPtr<I> out;
    made->QueryInterface(iid, out.ReceiveInto());
    return out;
}

class cFamily final : public cStubFamily {
public:
    int32_t GetMemberCount() override { return static_cast<int32_t>(members.size()); }
    int32_t* GetMemberEntry(int32_t i) override { return &members[static_cast<size_t>(i)]; }
    bool HasMember(int32_t p) override { return std::find(members.begin(), members.end(), p) != members.end(); }
    int32_t GetFamilyId() override { return id; }
    void AddFriend(int32_t p) override { friends.push_back(p); }
    void ClearFriends() override { friends.clear(); }
    int32_t id = 0;
    std::vector<int32_t> members, friends;
};

class cFamilies final : public cStubFamilyDirectory {
public:
    cIQHFamily* FindFamily(int32_t id) override { return id >= 1 && id <= kFamilies ? families[id - 1].Get() : nullptr; }
    void CollectFamilyIds(std::vector<int16_t>& out) override {
        for (auto& f : families)
            out.push_back(static_cast<int16_t>(f->id));
    }
    std::vector<cJBRefPtr<cFamily>> families;
};

class cManager final : public cIQHNeighborhoodManager {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    cIQHFamilyDirectory* GetFamilyDirectory() override { return &families; }
    cFamilies families;
};

struct cWorld {
    cWorld() {
        struct cDirector final : cJBPlainDirector {
            cDirector() : cJBPlainDirector(0x7E57FA52) {
                RegisterClassFactory(kQHCLSID_cQHPersonDescription, &QHCreatePersonDescription);
                RegisterClassFactory(kQHCLSID_cQHRelationshipStore, &QHCreateRelationshipStore);
                RegisterClassFactory(kQHCLSID_cQHRelationshipArray, &QHCreateRelationshipArray);
            }
        };
        static cDirector director;
        GetProgramDirector()->AddDirector(&director);
        frameWork = new cJBFrameWork;
        SetGlobalFrameWork(frameWork);
        com.Init();
        static cManager* installed = &manager;
        sQHVMComponents c;
        c.neighbourhoodManager = [] { return static_cast<cIQHNeighborhoodManager*>(installed); };
        QHSetVMComponents(c);

        registry = Make<cIQHNeighborRegistry>(&QHCreateNeighborRegistry, kJBIID_cIQHNeighborRegistry);
        for (int32_t i = 0; i < kPersons; ++i) {
            auto definition = Make<cIQHObjectDefinition>(&QHCreateObjectDefinition, kJBIID_cIQHObjectDefinition);
            definition->SetField(kQHFieldGuid, static_cast<int32_t>(kFirstGuid + i));
            auto type = Make<cIQHObjectType>(&QHCreateObjectType, kJBIID_cIQHObjectType);
            type->SetDefinition(definition.Get());
            definitions.push_back(definition);
            types.push_back(type);
            persons.push_back(registry->CreateRecord(type.Get()));
        }
        for (int32_t f = 0; f < kFamilies; ++f) {
            cJBRefPtr<cFamily> family(new cFamily);
            family->id = f + 1;
            for (int32_t m = 0; m < kFamilySize; ++m)
                family->members.push_back(static_cast<int32_t>(kFirstGuid + f * kFamilySize + m));
            manager.families.families.push_back(family);
        }
        for (int32_t i = 0; i < kPersons; ++i)
            for (int32_t k = 1; k <= kFriendSteps; ++k) {
                const int32_t j = (i + k * 97) % kPersons;
                Relate(persons[i], persons[j]);
                Relate(persons[j], persons[i]);
                pairs.insert(Pair(i, j));
                pairs.insert(Pair(j, i));
            }
    }
    static void Relate(cIQHPersonDescription* a, cIQHPersonDescription* b) {
        cIQHRelationshipStore* store = a->GetRelationshipStore();
        store->SetArraySize(a->GetId(), b->GetId(), 4);
        store->SetArrayValue(b->GetId(), kQHRelationshipFlagsTable, 0x10);
    }
    static uint64_t Pair(int32_t a, int32_t b) { return (static_cast<uint64_t>(a) << 32) | static_cast<uint32_t>(b); }

    cJBFrameWork* frameWork = nullptr;
    cJBCOM com;
    cManager manager;
    cJBRefPtr<cIQHNeighborRegistry> registry;
    std::vector<cJBRefPtr<cIQHObjectDefinition>> definitions;
    std::vector<cJBRefPtr<cIQHObjectType>> types;
    std::vector<cIQHPersonDescription*> persons;  // by index, id = index + 1
    std::unordered_set<uint64_t> pairs;
};

cWorld& World() {
    static cWorld* world = new cWorld;
    return *world;
}

void BM_RegistryFamilyRefresh(benchmark::State& state) {
    cWorld& w = World();
    for (auto _ : state) {
        w.registry->SyncFamilyIds();
        for (auto& family : w.manager.families.families)
            w.registry->RefreshFamilyFriends(family.Get());
        benchmark::DoNotOptimize(w.manager.families.families.back()->friends.size());
    }
}
BENCHMARK(BM_RegistryFamilyRefresh)->Unit(benchmark::kMillisecond);

// The same walks over plain arrays, with the pair set as the relation.
void BM_RegistryFamilyRefreshPairSet(benchmark::State& state) {
    cWorld& w = World();
    std::vector<int32_t> familyOf(kPersons, 0);
    std::vector<uint32_t> identity(kPersons);
    for (int32_t i = 0; i < kPersons; ++i)
        identity[i] = w.persons[i]->GetRecordId();
    for (auto _ : state) {
        std::map<uint32_t, int32_t> byIdentity;
        for (int32_t i = 0; i < kPersons; ++i)
            byIdentity.emplace(identity[i], i);
        std::fill(familyOf.begin(), familyOf.end(), 0);
        for (auto& family : w.manager.families.families)
            for (int32_t member : family->members)
                familyOf[byIdentity[static_cast<uint32_t>(member)]] = family->id;
        for (auto& family : w.manager.families.families) {
            family->ClearFriends();
            std::vector<int32_t> members;
            for (int32_t member : family->members)
                members.push_back(byIdentity[static_cast<uint32_t>(member)]);
            for (int32_t other = 0; other < kPersons; ++other) {
                if (familyOf[other] == 0 || family->HasMember(static_cast<int32_t>(identity[other])))
                    continue;
                for (int32_t m : members)
                    if (w.pairs.count(cWorld::Pair(m, other)) && w.pairs.count(cWorld::Pair(other, m))) {
                        family->AddFriend(static_cast<int32_t>(identity[other]));
                        break;
                    }
            }
        }
        benchmark::DoNotOptimize(w.manager.families.families.back()->friends.size());
    }
}
BENCHMARK(BM_RegistryFamilyRefreshPairSet)->Unit(benchmark::kMillisecond);

}  // namespace
