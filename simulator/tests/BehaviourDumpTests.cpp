// The behaviour dumps with their exact texts, the stack dump of an object's
// tree stack and the behaviour debug log's switches and file.
#include "simulator/behaviour/h/QHBehaviourDumps.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/glue/h/JBTaggedValue.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHInventory.h"
#include "simulator/behaviour/h/QHPrimitiveServices.h"
#include "simulator/people/h/QHInteraction.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/tests/NullObjectInstance.h"
#include "simulator/tests/ObjectRecordFakes.h"
#include "simulator/tests/PersonDataTestBase.h"
#include "simulator/tests/TreeStackTestSupport.h"
#include "testsupport/K2GTestSupport.h"

namespace dumptests {

using vmbench::cScriptedStack;
using vmbench::cVMHost;

cJBRefPtr<cIQHInventoryToken> Token(uint32_t guid, uint16_t flags, const std::vector<int16_t>& properties) {
    cJBRefPtr<cIQHInventoryToken> token(static_cast<cIQHInventoryToken*>(QHCreateInventoryToken()));
    token->SetGuid(guid);
    token->SetFlags(flags);
    for (int16_t p : properties)
        token->PushProperty(p);
    return token;
}

// Two token lists; every other operation does nothing.
class cFakeInventory final : public cIQHInventory {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    bool Write(cXKOStream&) override { return false; }
    bool Read(cXKIStream&) override { return false; }
    uint32_t GetClassId() override { return kQHCLSID_cQHInventory; }
    void Init(int16_t, int16_t) override {}
    int16_t GetScopeKind() override { return 0; }
    int16_t GetScopeId() override { return 0; }
    void ClearSingular(bool) override {}
    void ClearCounted() override {}
    void SetSingularDirty(bool) override {}
    void SetCountedDirty(bool) override {}
    bool IsSingularDirty() override { return false; }
    bool IsCountedDirty() override { return false; }
    bool AddSingularToken(cIQHInventoryToken*) override { return false; }
    bool AddNewSingularToken(uint32_t, uint16_t) override { return false; }
    bool RemoveSingularByGuid(uint32_t) override { return false; }
    bool RemoveSingularMatching(uint32_t, uint16_t, uint16_t) override { return false; }
    bool RemoveMarkedSingular() override { return false; }
    bool RemoveSingularAt(int32_t) override { return false; }
    cIQHInventoryToken* GetSingularAt(int32_t index) override { return At(singular, index); }
    bool MoveSingularUp(int32_t) override { return false; }
    bool MoveSingularDown(int32_t) override { return false; }
    int32_t FindSingular(int32_t, uint16_t, uint16_t, bool) override { return 0; }
    int32_t FindSingularByGuid(int32_t, uint32_t, uint16_t, uint16_t, bool) override { return 0; }
    cIQHInventoryToken* const* SingularBegin() override { return singular.data(); }
    cIQHInventoryToken* const* SingularEnd() override { return singular.data() + singular.size(); }
    int32_t CountSingular(uint16_t, uint16_t) override { return 0; }
    int32_t GetSingularCount() override { return static_cast<int32_t>(singular.size()); }
    bool AddCountedToken(cIQHInventoryToken*) override { return false; }
    bool AddCounted(uint32_t, int16_t, uint16_t, int32_t) override { return false; }
    bool RemoveCounted(uint32_t, int16_t, int32_t) override { return false; }
    bool RemoveCountedEntry(uint32_t, int16_t) override { return false; }
    bool RemoveCountedAt(int32_t) override { return false; }
    int32_t FindCounted(uint32_t, int16_t) override { return 0; }
    int32_t FindCountedByKey(int16_t, int32_t) override { return 0; }
    cIQHInventoryToken* GetCountedAt(int32_t index) override { return At(counted, index); }
    bool MoveCountedUp(int32_t) override { return false; }
    bool MoveCountedDown(int32_t) override { return false; }
    cIQHInventoryToken* const* CountedBegin() override { return counted.data(); }
    cIQHInventoryToken* const* CountedEnd() override { return counted.data() + counted.size(); }
    int32_t GetCountedCount() override { return static_cast<int32_t>(counted.size()); }
    void SetOwnerGroup(uint32_t) override {}
    uint32_t GetOwnerGroup() override { return 0; }
    int32_t RepairInstanceIds(std::vector<int32_t>&, int32_t&, int32_t&, int32_t&) override { return 0; }
    bool CopySingularFrom(cIQHInventory*, int32_t, bool, bool) override { return false; }
    bool AddCountedFrom(cIQHInventory*, int32_t) override { return false; }

    void PutCounted(cJBRefPtr<cIQHInventoryToken> token) {
        counted.push_back(token.Get());
        held.push_back(token);
    }
    void PutSingular(cJBRefPtr<cIQHInventoryToken> token) {
        singular.push_back(token.Get());
        held.push_back(token);
    }

private:
    static cIQHInventoryToken* At(const std::vector<cIQHInventoryToken*>& list, int32_t index) {
        return index >= 0 && static_cast<std::size_t>(index) < list.size() ? list[static_cast<std::size_t>(index)]
                                                                           : nullptr;
    }
    std::vector<cIQHInventoryToken*> counted, singular;
    std::vector<cJBRefPtr<cIQHInventoryToken>> held;
};

class cFakeInventories final : public cIQHInventorySource {
public:
    cIQHInventory* GetGlobalInventory() override { return &global; }
    cIQHInventory* GetLotInventory(int16_t) override { return nullptr; }
    cIQHInventory* GetGameWideInventory() override { return nullptr; }
    cIQHInventory* GetFamilyInventory(int16_t family) override {
        asked.push_back("family " + std::to_string(family));
        return nullptr;
    }
    cIQHInventory* GetNeighborInventory(int16_t neighbour) override {
        asked.push_back("neighbour " + std::to_string(neighbour));
        return nullptr;
    }
    cFakeInventory global;
    std::vector<std::string> asked;
    static inline cFakeInventories* current = nullptr;
};

// An object with a little of everything the details dump reads.
class cDumpObject : public behaviourtests::cNullObjectInstance {
public:
    cDumpObject(int16_t id, const char* name) : mId(id), mName(name) {}
    int16_t GetObjectId() override { return mId; }
    bool GetName(cIJBString& out) override {
        out.SetCStr(mName.c_str());
        return true;
    }
    cQHTreeStack* GetTreeStack() override { return &stack; }
    int16_t GetObjectData(int32_t index) override { return static_cast<int16_t>(index == 3 ? 33 : 0); }
    int16_t GetAttributeCount() override { return 2; }
    int16_t GetAttribute(int32_t index) override { return static_cast<int16_t>(10 + index); }
    int16_t GetTemp(int32_t index) override { return static_cast<int16_t>(-index); }
    int32_t GetSlotCount() override { return 3; }
    cIQHObjectInstance* GetObjectInSlot(int32_t slot) override { return slot == 1 ? held : nullptr; }
    int32_t GetObjectArrayCount() override { return 1; }
    int32_t GetObjectArrayLength(int32_t) override { return 2; }
    int16_t GetObjectArrayElement(int32_t, int32_t element) override { return static_cast<int16_t>(7 * element); }
    uint32_t GetStateFlags() override { return stateFlags; }
    bool TestStateFlags2(uint16_t mask) override { return (stateFlags2 & mask) != 0; }
    bool IsContained() override { return containerId != 0; }
    int16_t GetContainerId() override { return containerId; }
    int16_t GetContainerSlot() override { return 2; }
    int16_t GetRoom() override { return 4; }
    cIJBUnknown* GetObjectDataTables() override { return tables; }
    bool GetErrorText(cIJBString& out) override {
        out.SetCStr("Divide by zero.");
        return true;
    }

    cScriptedStack stack;
    cIQHObjectInstance* held = nullptr;
    cIJBUnknown* tables = nullptr;
    uint32_t stateFlags = 0;
    uint16_t stateFlags2 = 0;
    int16_t containerId = 0;

private:
    int16_t mId;
    std::string mName;
};

// A person: the object and its person data (31 the neighbour, 61 the family).
class cDumpPerson final : public cDumpObject, public cTestPersonDataBase {
public:
    cDumpPerson() : cDumpObject(9, "Bella") {
        person = this;
        data[31] = 12;
        data[61] = 5;
        data[198] = -2;
        motives[15] = 2.5f;
    }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIQHPersonData) {
            *out = static_cast<cIQHPersonData*>(this);
            return true;
        }
        return cDumpObject::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    cIQHInteraction* GetCurrentInteraction() override { return current.Get(); }
    cIQHInteraction* GetRunningInteraction() override { return running.Get(); }
    int32_t GetQueueCount() override { return static_cast<int32_t>(queued.size()); }
    int32_t GetPendingCount() override { return static_cast<int32_t>(pending.size()); }
    cIQHInteraction* GetQueued(int32_t i) override { return queued[static_cast<size_t>(i)].Get(); }
    cIQHInteraction* GetPending(int32_t i) override { return pending[static_cast<size_t>(i)].Get(); }

    cJBRefPtr<cIQHInteraction> current, running;
    std::vector<cJBRefPtr<cIQHInteraction>> queued, pending;
};

// An interaction with a label, a tree and an icon.
cJBRefPtr<cIQHInteraction> Interaction(const char* label, int16_t tree, int32_t iconIndex, uint32_t iconGuid) {
    cJBRefPtr<cIQHInteraction> x = cJBRefPtr<cIQHInteraction>::Adopt(QHCreateInteraction());
    x->SetLabel(cXKString(label));
    x->SetTreeId(tree);
    x->SetIcon(iconIndex, iconGuid);
    return x;
}

class BehaviourDumps : public ::testing::Test {
protected:
    void SetUp() override {
        vm.Start();
        cFakeInventories::current = &inventories;
        sQHVMComponents components = QHGetVMComponents();
        components.inventories = [] { return static_cast<cIQHInventorySource*>(cFakeInventories::current); };
        QHSetVMComponents(components);
    }
    void TearDown() override {
        cFakeInventories::current = nullptr;
        vm.Stop();
    }
    template <class F>
    std::string Dump(F f) {
        cQHStringTextStream out;
        f(out);
        return out.Text();
    }

    cVMHost vm;
    cFakeInventories inventories;
};

TEST_F(BehaviourDumps, TokensOfBothLists) {
    cFakeInventory inventory;
    inventory.PutCounted(Token(0xABCD0001u, 1, {3, 7, -1}));
    inventory.PutSingular(Token(42, 0x8008, {5, 6}));
    EXPECT_EQ(Dump([&](cXKOStream& out) { QHDumpTokens(&inventory, out); }),
              "\nCounted Tokens"
              "\nToken GUID 2882338817\nToken Flags 1\nToken Count : 3\nToken Category : 7\nToken Property 2: -1\n"
              "\nSingular Tokens"
              "\nToken GUID 42\nToken Flags 32776\nToken Property 0: 5\nToken Property 1: 6\n");
    EXPECT_EQ(Dump([&](cXKOStream& out) { QHDumpTokens(nullptr, out); }), "");
}

TEST_F(BehaviourDumps, InventoriesOfAnObjectAndAPerson) {
    inventories.global.PutCounted(Token(1, 0, {2, 0}));
    cDumpObject lamp(7, "Lamp");
    // The lot has no inventory: its heading stands alone.
    EXPECT_EQ(Dump([&](cXKOStream& out) { QHDumpInventories(&lamp, out); }),
              "\nGlobal Inventory\n\nCounted Tokens\nToken GUID 1\nToken Flags 0\nToken Count : 2\n"
              "Token Category : 0\n\nSingular Tokens\nLot Inventory\n");
    cDumpPerson bella;
    const std::string text = Dump([&](cXKOStream& out) { QHDumpInventories(&bella, out); });
    EXPECT_NE(text.find("\nLot Inventory\n\nFamily Inventory\n\nPersonal Inventory for Person Bella\n"),
              std::string::npos);
    EXPECT_EQ(inventories.asked, (std::vector<std::string>{"family 5", "neighbour 12"}));
}

TEST_F(BehaviourDumps, ObjectDetails) {
    cDumpObject cup(8, "Cup");
    cDumpObject lamp(7, "Lamp");
    lamp.held = &cup;
    cJBRefPtr<cIQHDataTables> tables = JBQueryRef<cIQHDataTables>(JBNewDataTablesObject(), kJBIID_cIQHDataTables);
    ASSERT_TRUE(tables);
    tables->AddTable(3, cXKString("Moods"));
    tables->SetValue(3, cJBTaggedValue("happy"), cJBTaggedValue(true));
    lamp.tables = tables.Get();
    const std::string text = Dump([&](cXKOStream& out) { QHDumpObjectDetails(&lamp, out); });
    EXPECT_EQ(text.rfind("\nContained Objects:\n  Slot 1 contains object 8\n\nData:\n0,  = 0\n", 0), 0u) << text;
    EXPECT_NE(text.find("\n3,  = 33\n"), std::string::npos);
    EXPECT_NE(text.find("\n107,  = 0\n\nAttributes:\n0,  = 10\n1,  = 11\n\nArrays:\n0, , num entries = 2\n0 = 0\n"
                        "1 = 7\n\nTemps:\n0 = 0\n1 = -1\n"),
              std::string::npos);
    // No semi-global file: no semi-global section.
    EXPECT_EQ(text.find("Semi Global"), std::string::npos);
    EXPECT_NE(text.find("7 = -7\nObject Data Tables:\nTable: Moods - 3\n\thappy = true\n\n\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 3), "\n\n\n");
    EXPECT_EQ(Dump([&](cXKOStream& out) { QHDumpObjectDetails(nullptr, out); }), "");
}

TEST_F(BehaviourDumps, PersonDetailsListPersonDataAndMotives) {
    cDumpPerson bella;
    const std::string text = Dump([&](cXKOStream& out) { QHDumpObjectDetails(&bella, out); });
    EXPECT_EQ(text.rfind("Interaction details for Person\tBella\nCurrent Interaction\n\nPerson Data for Person Bella\n0,  = 0\n", 0), 0u);
    EXPECT_NE(text.find("\n31,  = 12\n"), std::string::npos);
    EXPECT_NE(text.find("\n198,  = -2\n\nMotives:\n0,  = 0\n"), std::string::npos);
    EXPECT_NE(text.find("\n15,  = 2.5\n\nData:\n"), std::string::npos);
    // No neighbour registry: no neighbour tables.
    EXPECT_EQ(text.find("Neighbor Data Tables"), std::string::npos);
}

TEST_F(BehaviourDumps, PersonDetailsListTheQueuesInOrder) {
    cDumpPerson bella;
    bella.current = Interaction("Eat", 0x1001, 2, 0xF0000001u);
    bella.queued = {Interaction("Sleep", 0x1002, 0, 0), Interaction("Read", 0x1003, 0, 0)};
    const std::string noNested = Dump([&](cXKOStream& out) { QHDumpObjectDetails(&bella, out); });
    EXPECT_EQ(noNested.rfind("Interaction details for Person\tBella\nCurrent Interaction\n"
                             "Name\tEat\nIndex\t-1\nTreeID\t4097\nInitiating Object\t0\nCurrent Icon Object\t0\n"
                             "Icon Table Index\t2\nIcon GUID\t4026531841\n\nName\tSleep\n",
                             0),
              0u)
        << noNested;
    EXPECT_NE(noNested.find("Name\tRead\nIndex\t-1\nTreeID\t4099\n"), std::string::npos);
    // Pending entries are listed only under a running nested interaction.
    bella.pending = {Interaction("Wave", 0x1005, 0, 0)};
    EXPECT_EQ(Dump([&](cXKOStream& out) { QHDumpObjectDetails(&bella, out); }).find("Wave"), std::string::npos);
    bella.running = Interaction("Chat", 0x1004, 0, 0);
    const std::string nested = Dump([&](cXKOStream& out) { QHDumpObjectDetails(&bella, out); });
    const size_t heading = nested.find("\n\nCurrent Nested Interaction\nName\tChat\n");
    ASSERT_NE(heading, std::string::npos) << nested;
    EXPECT_LT(nested.find("Name\tRead"), heading);
    EXPECT_LT(heading, nested.find("Name\tWave"));
    EXPECT_LT(nested.find("Name\tWave"), nested.find("\nPerson Data for Person Bella\n"));
}

TEST_F(BehaviourDumps, LotObjectsOneLineEachWithoutDetails) {
    cDumpObject lamp(7, "Lamp"), cup(8, "Cup"), ghost(9, "Ghost"), old(10, "Old");
    cup.containerId = 7;
    ghost.stateFlags = 0x10000;
    ghost.stateFlags2 = 1;  // killed wins over marked
    old.stateFlags2 = 1;
    vm.objects.runList = {&lamp, &cup, &ghost, &old};
    EXPECT_EQ(Dump([](cXKOStream& out) { QHDumpLotObjects(out, false); }),
              "Lot Object Dump\n\n"
              "Object Name : Lamp id : 7\tRoom: 4\n"
              "Object Name : Cup id : 8\tContained within object id\t7\tin slot\t2\tRoom: 4\n"
              "Object Name : Ghost id : 9\tKilled\tRoom: 4\n"
              "Object Name : Old id : 10\tMarked for delete when no longer in use\tRoom: 4\n"
              "\n");
    vm.objects.runList = {&lamp};
    const std::string detailed = Dump([](cXKOStream& out) { QHDumpLotObjects(out, true); });
    EXPECT_EQ(detailed.rfind("Lot Object Dump\n\nObject Name : Lamp id : 7\tRoom: 4\n\nData:\n", 0), 0u);
    EXPECT_NE(detailed.find("Object Data Tables:\n\n\n\n\nInventory contents:\n\nGlobal Inventory\n"),
              std::string::npos);
    EXPECT_EQ(detailed.substr(detailed.size() - 18), "\nLot Inventory\n\n\n\n");
}

TEST_F(BehaviourDumps, StackStateListsFramesFromTheTop) {
    auto named = [&](int16_t id, const char* name, uint8_t arguments, uint8_t locals) {
        auto tree = vmbench::MakeTree({{0, 0xFFFD, 0xFFFE}}, {arguments, locals});
        tree->SetName(cXKString(name));
        tree->SetTreeVersion(3);
        vm.Put(id, tree.Get());
    };
    named(300, "Main", 2, 1);
    named(301, "Idle", 0, 0);
    cDumpObject cup(8, "Cup");
    vm.objects.Put(8, &cup);
    cDumpObject lamp(7, "Lamp");
    const int16_t params[2] = {4, -5};
    ASSERT_TRUE(lamp.stack.PushTree(vm.finder.Get(), params, 2, 300, 0, 7, 0, 0));
    ASSERT_TRUE(lamp.stack.PushTree(vm.finder.Get(), nullptr, 0, 301, 0, 7, 0, 0));
    ASSERT_TRUE(lamp.stack.PushTree(vm.finder.Get(), nullptr, 0, 301, 0, 7, 0, 0));
    lamp.stack.GetFrame(0)->SetLocal(0, 9);
    lamp.stack.GetFrame(1)->SetStackObjectId(8);
    lamp.stack.GetFrame(2)->SetPrimitiveState(1);
    const std::string text = Dump([&](cXKOStream& out) { QHDumpStackState(lamp, out); });
    EXPECT_EQ(text,
              "Object id: 7\nname: Lamp\nStack size: 3\nIterations: 0\n"
              "  Frame 2:\n    Stack Object id: 0\n"
              "    Node: 0\n    Tree: id 301 name 'Idle' version 3\n    from \n    Prim state: 1\n"
              "    Params:    Locals:\n"
              "  Frame 1:\n    Stack Object id: 8\n    Stack Object name: Cup\n"
              "    Node: 0\n    Tree: id 301 name 'Idle' version 3\n    from \n    Prim state: 0\n"
              "    Params:    Locals:\n"
              "  Frame 0:\n    Stack Object id: 0\n"
              "    Node: 0\n    Tree: id 300 name 'Main' version 3\n    from \n    Prim state: 0\n"
              "    Params: 4 -5    Locals: 9\n");
}

TEST(BehaviorDebugLog, TreeSwitchesAndTheNodeActionLogFile) {
    cQHBehaviorDebugLog log;
    EXPECT_FALSE(log.IsTreeEnabled(4096));
    log.EnableTree(4096);
    EXPECT_TRUE(log.IsTreeEnabled(4096));
    log.DisableTree(4096);
    EXPECT_FALSE(log.IsTreeEnabled(4096));
    EXPECT_EQ(log.GetOption4(), 1);
    EXPECT_FALSE(log.IsTraceActive());

    k2gtest::TempFolder folder{"nodeactionlog"};
    log.OpenNodeActionLogIn(folder.Path().c_str());
    EXPECT_TRUE(log.IsNodeActionLogActive());
    ASSERT_TRUE(log.IsFileOpen());
    log.PendingLines().push_back("tree\tnode\n");
    log.CloseNodeActionLog();
    EXPECT_FALSE(log.IsNodeActionLogActive());
    EXPECT_FALSE(log.IsFileOpen());
    std::ifstream in(folder.Path() + "/KynDoNodeActionLog.xls");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "tree\tnode\n");
}

}  // namespace dumptests
