#include "simulator/sim/h/QHObjectModuleHelpers.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "framework/text/h/JBLocalizedString.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHNeighborItems.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHObjectDefinition.h"
#include "simulator/tests/BehaviourTestSupport.h"
#include "simulator/tests/FakeFamilies.h"
#include "simulator/tests/FakeNeighbourRegistry.h"
#include "simulator/tests/FakeObjectManager.h"
#include "simulator/tests/NullObjectInstance.h"
#include "simulator/tests/PersonDataTestBase.h"

namespace objectmodulehelpertests {
namespace {

class cItem final : public cIQHNeighborItem {
public:
    cItem(bool valid, bool active) : valid(valid), active(active) {}
    bool IsValid() override { return valid; }
    bool IsActive() override { return active; }
    bool valid;
    bool active;
};

class cRecord final : public cIQHNeighborItemRecord {
public:
    cIQHNeighborItem* GetItem(uint32_t key) override {
        auto it = items.find(key);
        return it == items.end() ? &end : it->second;
    }
    cIQHNeighborItem* GetEnd() override { return &end; }
    int32_t GetProperty(uint32_t id) override { return id == kQHNeighborItemKindProperty ? kind : -1; }
    std::map<uint32_t, cIQHNeighborItem*> items;
    cItem end{true, true};
    int32_t kind = 0;
};

class cRegistry final : public cIQHNeighborItemRegistry {
public:
    cIQHNeighborItemRecord* GetRecord(int16_t id) override { return id == 12 ? &record : nullptr; }
    cRecord record;
};

// A person object that reports its neighbour id through its person data.
class cPersonData final : public cTestPersonDataBase {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    int16_t GetNeighbourId() override { return 12; }
};

class cPersonObject final : public behaviourtests::cNullObjectInstance {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIQHPersonData) {
            *out = static_cast<cIQHPersonData*>(&data);
            return true;
        }
        return cNullObjectInstance::QueryInterface(iid, out);
    }
    cPersonData data;
};

class cDefinedObject final : public behaviourtests::cNullObjectInstance {
public:
    cIQHObjectDefinition* GetDefinitionData() override { return definition.Get(); }
    cJBRefPtr<cIQHObjectDefinition> definition =
        behaviourtests::Make<cIQHObjectDefinition>(&QHCreateObjectDefinition, kJBIID_cIQHObjectDefinition);
};

struct Components {
    static inline cRegistry* registry = nullptr;
    static inline cFakeNeighbourRegistry* neighbours = nullptr;
    static inline simfake::cFamilyManager* manager = nullptr;
    static inline simfake::cFakeObjectManager* module = nullptr;
};

class ObjectModuleHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        Components::registry = &registry;
        Components::neighbours = &neighbours;
        Components::manager = &manager;
        Components::module = &module;
        sQHVMComponents components;
        components.neighborItems = [] { return static_cast<cIQHNeighborItemRegistry*>(Components::registry); };
        components.neighbourRegistry = [] { return static_cast<cIQHNeighbourRegistry*>(Components::neighbours); };
        components.neighbourhoodManager = [] {
            return static_cast<cIQHNeighborhoodManager*>(Components::manager);
        };
        components.objectManager = [] { return static_cast<cIQHObjectManager*>(Components::module); };
        QHSetVMComponents(components);
    }
    void TearDown() override {
        QHSetVMComponents({});
        SetContentLocationTest(nullptr);
    }

    cRegistry registry;
    cFakeNeighbourRegistry neighbours;
    simfake::cFamilyManager manager;
    simfake::cFakeObjectManager module;
};

TEST_F(ObjectModuleHelpers, NeighbourItemsFollowTheKeyOrderAndTheirTests) {
    cItem first{true, false};
    cItem invalid{false, true};
    cItem last{true, true};
    // Stored out of order; listed in the fixed key order.
    registry.record.items[0xD05FDB91] = &last;
    registry.record.items[0x905FDBB5] = &invalid;
    registry.record.items[0x505FDC28] = &first;
    registry.record.items[0x705FDC8F] = &registry.record.end;  // the end marker is never listed
    struct Case {
        int32_t kind;
        bool onlyActive;
        std::vector<cIQHNeighborItem*> items;
        bool kindDiffers;
    };
    const Case cases[] = {
        {0, false, {&first, &last}, false},
        {3, false, {&first, &last}, true},
        {0, true, {&last}, false},
    };
    for (const Case& c : cases) {
        registry.record.kind = c.kind;
        std::vector<sQHNeighborItemEntry> out;
        QHCollectNeighborItems(12, out, c.onlyActive);
        std::vector<cIQHNeighborItem*> items;
        for (const sQHNeighborItemEntry& entry : out) {
            items.push_back(entry.item);
            EXPECT_EQ(entry.kindDiffers, c.kindDiffers);
        }
        EXPECT_EQ(items, c.items) << c.kind << c.onlyActive;
    }
    std::vector<sQHNeighborItemEntry> out;
    QHCollectNeighborItems(13, out, false);  // no record
    EXPECT_TRUE(out.empty());
    cPersonObject person;
    QHCollectObjectNeighborItems(&person, out, true);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].item, &last);
    out.clear();
    behaviourtests::cNullObjectInstance notAPerson;
    QHCollectObjectNeighborItems(&notAPerson, out, false);
    EXPECT_TRUE(out.empty());
}

TEST_F(ObjectModuleHelpers, SpecialObjectsNeedTheirMarkAndTheirContent) {
    static bool installed = false;
    const struct {
        uint32_t mark;
        bool installed;
        bool special;
        bool enabled;
    } cases[] = {
        {kQHSpecialObjectMark, true, true, true},
        {kQHSpecialObjectMark, false, true, false},
        {0xD07B9CE8, true, false, false},
    };
    for (const auto& c : cases) {
        installed = c.installed;
        SetContentLocationTest([](uint32_t bit) { return bit == 0 || (bit == 3 && installed); });
        cDefinedObject object;
        object.definition->SetField(kQHFieldTemplateGuid, static_cast<int32_t>(c.mark));
        EXPECT_EQ(QHIsSpecialObjectDefinition(&object), c.special) << std::hex << c.mark;
        EXPECT_EQ(QHIsFlaggedSpecialObject(static_cast<cIQHObjectInstance*>(&object)), c.special);
        EXPECT_EQ(QHIsSpecialObjectEnabled(&object), c.enabled) << std::hex << c.mark << c.installed;
    }
    EXPECT_FALSE(QHIsSpecialObjectDefinition(nullptr));
    EXPECT_FALSE(QHIsFlaggedSpecialObject(nullptr));
}

TEST_F(ObjectModuleHelpers, BusinessObjectIsTheFirstWithItsField) {
    cDefinedObject plain;
    cDefinedObject business;
    cDefinedObject second;
    business.definition->SetField(42, 1);
    second.definition->SetField(42, 1);
    module.Put(1, &plain);
    module.Put(3, &business);
    module.Put(4, &second);
    EXPECT_EQ(QHFindBusinessObject(), &business);
    std::vector<float> percentages{1.0f};
    EXPECT_FALSE(QHReadBusinessPercentages(percentages));  // its definition has no constants
    EXPECT_TRUE(percentages.empty());
    module.objects.clear();
    EXPECT_EQ(QHFindBusinessObject(), nullptr);
}

TEST_F(ObjectModuleHelpers, NeighbourLinksGoThroughTheNeighbourTable) {
    manager.families->Add("Goth", 0);
    simfake::cNamedFamily* second = manager.families->Add("Pleasant", 0);
    cIQHPersonDescription* neighbour = neighbours.Add(5);
    neighbour->SetData(61, 2);
    EXPECT_EQ(QHGetNeighbor(5), neighbour);
    EXPECT_EQ(QHGetNeighbor(6), nullptr);
    EXPECT_EQ(QHGetNeighborLinkedRecord(5), second);
    neighbour->SetData(61, 9);
    EXPECT_EQ(QHGetNeighborLinkedRecord(5), nullptr);
    EXPECT_EQ(QHGetNeighborLinkedRecord(6), nullptr);
    EXPECT_EQ(QHFindLotPersonOfNeighbor(nullptr), nullptr);
}

}  // namespace
}  // namespace objectmodulehelpertests
