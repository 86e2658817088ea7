#pragma once
// The want simulator's test fixture: a started framework with a message
// recorder, the object manager, neighbour registry, catalog and
// neighbourhood manager fakes in the component table, the tree table on the
// want-controller object, and a simulator over a fake data manager with
// four definitions.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/tests/FakeNeighborhoodManager.h"
#include "simulator/tests/BehaviourTestSupport.h"
#include "simulator/tests/FakeObjectManager.h"
#include "simulator/tests/FakePersons.h"
#include "simulator/tests/FakeWantSimulator.h"
#include "simulator/tests/MessageRecorder.h"
#include "simulator/tests/NullObjectInstance.h"
#include "simulator/wants/h/QHWantData.h"
#include "simulator/wants/source/QHWantSimulatorImpl.h"

namespace wantsimfixture {

using namespace wantsimfake;

inline constexpr uint32_t kWantA = 0x1001;
inline constexpr uint32_t kWantB = 0x1002;
inline constexpr uint32_t kWantCategory = 0x1003;
inline constexpr uint32_t kWantMemorable = 0x1004;

inline simfake::cFakeObjectManager* gObjects = nullptr;
inline cFakeWantNeighbours* gNeighbours = nullptr;
inline cFakeCatalog* gCatalog = nullptr;
inline int gNotified = 0;
inline uint32_t gNeighbourhoodGroup = 0;

// Counts the want simulator's notices; every other question answers none.
class cNoticeCounter final : public simfake::cFakeNeighborhoodManager {
public:
    cIQHDescribedRecord* GetCurrentNeighborhood() override {
        if (gNeighbourhoodGroup == 0)
            return nullptr;
        if (gNeighbourhoodGroup != mGroup) {
            SetNeighborhood(0, gNeighbourhoodGroup);
            mGroup = gNeighbourhoodGroup;
        }
        return cFakeNeighborhoodManager::GetCurrentNeighborhood();
    }
    void WantsNotice() override { ++gNotified; }

private:
    uint32_t mGroup = 0;
};
inline cNoticeCounter gNoticeCounter;

class cController final : public behaviourtests::cNullObjectInstance {
public:
    int16_t GetTemp(int32_t index) override { return index == 0 ? temp0 : 0; }
    int16_t GetObjectId() override { return 40; }
    int16_t temp0 = 0;
};

class cArrayHolder final : public behaviourtests::cNullObjectInstance {
public:
    int32_t GetObjectArrayCount() override { return values.empty() ? 0 : 1; }
    int32_t GetObjectArrayLength(int32_t array) override {
        return array == 0 ? static_cast<int32_t>(values.size()) : 0;
    }
    int16_t GetObjectArrayElement(int32_t array, int32_t element) override {
        return array == 0 && element >= 0 && element < GetObjectArrayLength(0) ? values[element] : 0;
    }
    std::vector<int16_t> values;
};

class WantSimulatorBase : public ::testing::Test {
protected:
    void SetUp() override {
        host.Start();
        messages.Start(host.frameWork, {kQHMsgAspirationChanged, kQHMsgInfluenceRecomputed,
                                        kQHMsgRewardPointsChanged, kQHMsgWantCounterChanged,
                                        kQHMsgWantSlotsChanged, kQHMsgWantSlotCountsChanged});
        gObjects = &objects;
        gNeighbours = &neighbours;
        gCatalog = &catalog;
        gNotified = 0;
        gNeighbourhoodGroup = 0;
        sQHVMComponents components;
        components.objectManager = [] { return static_cast<cIQHObjectManager*>(gObjects); };
        components.neighbourRegistry = [] { return static_cast<cIQHNeighbourRegistry*>(gNeighbours); };
        components.catalog = [] { return static_cast<cIQHCatalog*>(gCatalog); };
        components.neighbourhoodManager = [] { return static_cast<cIQHNeighborhoodManager*>(&gNoticeCounter); };
        QHSetVMComponents(components);
        QHSetWantWorld(&world);

        data->Define(kWantA, {{"checkTree", "CheckA"}, {"feedbackTree", "SatisfyA"}, {"objectType", "Guid"}});
        data->Define(kWantB, {{"objectType", "Kyn"}});
        data->Define(kWantCategory, {{"objectType", "Category"}, {"integerOperator", "Greater_Then"}});
        data->Define(kWantMemorable, {{"level", "Memorable"}});
        sim = new cQHWantSimulator;
        sim->AddRef();
        sim->UseDataManager(data.Get());
        ASSERT_TRUE(sim->Init());
        sim->SetContentMask(1);
    }
    void TearDown() override {
        sim->Shutdown();
        sim->Release();
        QHSetWantWorld(nullptr);
        QHSetVMComponents(sQHVMComponents{});
        messages.Stop();
        host.Stop();
    }

    // A stored person, and optionally the same person on the lot.
    cIQHPersonDescription* AddNeighbour(int16_t id, const char* name, cFakePersonData* onLot = nullptr) {
        records.emplace_back(new persontests::cFakeRecord(0x500u + static_cast<uint32_t>(id)));
        cIQHPersonDescription* record = neighbours.Add(id, name);
        record->Init(id, records.back().get());
        if (onLot)
            objects.personsByGuid[record->GetRecordId()] = onLot;
        return record;
    }
    cJBRefPtr<cIQHWantInstance> Want(int16_t owner, uint32_t id, sQHWantSubject subject = {}) {
        return cJBRefPtr<cIQHWantInstance>(QHNewWantInstance(owner, id, subject, nullptr, nullptr));
    }
    // Persons outlive the messages that carry them.
    cFakePersonData& NewPerson() { return persons.emplace_back(); }
    std::vector<uint32_t> Posted() {
        GetMessageServer()->DeliverPosted();
        std::vector<uint32_t> out;
        for (auto& message : messages.recorder->seen)
            out.push_back(message->GetType());
        return out;
    }

    std::deque<cFakePersonData> persons;
    cController controller;  // held by the simulator once found
    std::vector<std::unique_ptr<persontests::cFakeRecord>> records;  // held by the descriptions
    behaviourtests::cSimHost host;
    behaviourtests::cMessageHost messages;
    simfake::cFakeObjectManager objects;
    cFakeWantNeighbours neighbours;
    cFakeCatalog catalog;
    cFakeWantWorld world;
    cJBRefPtr<cFakeWantData> data{new cFakeWantData};
    cQHWantSimulator* sim = nullptr;
};

}  // namespace wantsimfixture
