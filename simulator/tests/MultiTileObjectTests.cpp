#include "simulator/behaviour/h/QHMultiTileObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/glue/h/JBTaggedValue.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/maths/h/JBVector.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/behaviour/h/QHObjectStore.h"
#include "simulator/sim/h/QHKynCOMDirector.h"
#include "simulator/tests/ObjectRecordFakes.h"
#include "simulator/tests/ObjectTestSupport.h"

namespace multitileobjecttests {

using namespace vmbench;

constexpr int16_t kTree = 0x1000;

// A part that counts the trees it runs by entry.
class cPart final : public cQHMultiTileObject {
public:
    using cQHMultiTileObject::cQHMultiTileObject;
    int32_t ExecutePrimitive(cQHTreeStackFrame*, cIQHTreeNode*) override {
        ++runs;
        return kPrimitiveTrue;
    }
    int32_t runs = 0;

protected:
    ~cPart() override = default;
};

// A store that keeps records and resources in memory, one record per id.
class cMemoryStore final : public cIQHObjectStore {
public:
    bool ReadObject(cIQHPersistable* persistable, cIJBUnknown*, int16_t id, int32_t version) override {
        reads.push_back(persistable->GetSaveTag());
        cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
        const std::string& bytes = records[id];
        static_cast<cXKOStream&>(*stream).Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        cXKIStream& in = *stream;
        // The records here are all of the newest layout; the version only
        // decides how the object is read.
        (void)version;
        cQHVersionScope scope(in, 197);
        const bool ok = persistable->Load(in);
        results.push_back(ok);
        left.push_back(stream->GetRemaining() == 0);
        return ok;
    }
    bool WriteObject(cIQHPersistable* persistable, cIJBUnknown*, int16_t id) override {
        cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
        const bool ok = persistable->Save(*out);
        records[id].assign(reinterpret_cast<const char*>(out->GetBuffer()), out->GetSize());
        return ok;
    }
    uint32_t GetGroupId(cIJBUnknown*) override { return 0x77; }
    bool OpenResource(const cJBResourceKey& key, uint32_t iid, void** out) override {
        opened.push_back(key);
        return stored && stored->QueryInterface(iid, out);
    }
    bool StoreResource(cIJBUnknown* resource) override {
        stored = cJBRefPtr<cIJBUnknown>(resource);
        return true;
    }
    bool RemoveResource(const cJBResourceKey& key) override {
        removed.push_back(key);
        stored.Reset();
        return true;
    }
    std::map<int16_t, std::string> records;
    std::vector<uint32_t> reads;
    std::vector<bool> results;
    std::vector<bool> left;
    std::vector<cJBResourceKey> opened;
    std::vector<cJBResourceKey> removed;
    cJBRefPtr<cIJBUnknown> stored;
};

class MultiTileObject : public ::testing::Test {
protected:
    void SetUp() override {
        vm.Start();
        objfakes::RegisterRecordParts(*objfakes::RecordPartsDirector());
        GetProgramDirector()->AddDirector(GetKynCOMDirector());
        ASSERT_TRUE(com.Init());
        GetKynCOMDirector()->AddDirector(objfakes::RecordPartsDirector());
        JBRegisterDataTablesClass(*objfakes::RecordPartsDirector());
        vm.Put(kTree, {{kScriptOp, kQHExitReturnTrue, kQHExitReturnTrue}}, {.arguments = 4});
        // Flag 10: a multi-tile part; 11: its group number; 9: its kind.
        type = NewObjectType(vm, {{10, 1}, {11, 3}, {9, 9}, {56, 2}, {2, 8}, {58, 8}}, table.Get());
        QHSetObjectStore(&store);
    }
    void TearDown() override {
        QHSetObjectStore(nullptr);
        for (auto& part : parts)
            vm.objects.Put(part->GetObjectId(), nullptr);
        parts.clear();
        type = {};
        com.Shutdown();
        vm.Stop();
    }
    cPart* New(int16_t id) {
        parts.emplace_back(new cPart(type.type.Get(), &vm.objects));
        cPart* part = parts.back().Get();
        part->SetObjectId(id);
        vm.objects.Put(id, part);
        return part;
    }
    // Links part into lead's group.
    static void Join(cPart* lead, cPart* part) { part->Parts().SetLead(&lead->Parts(), true); }

    cVMHost vm;
    cJBCOM com;
    cMemoryStore store;
    cJBRefPtr<cIQHObjectFunctionTable> table = NewFunctionTable();
    sObjectType type;
    std::vector<cJBRefPtr<cPart>> parts;
};

TEST_F(MultiTileObject, PartsAnswerForTheirGroup) {
    cPart* lead = New(1);
    cPart* second = New(2);
    cPart* third = New(3);
    lead->Parts().SetOffset(4, 6, 0);
    second->Parts().SetOffset(5, 2, 0);
    Join(lead, second);
    Join(lead, third);

    void* out = nullptr;
    ASSERT_TRUE(second->QueryInterface(kJBIID_cQHMultiTileObject, &out));
    EXPECT_EQ(out, static_cast<cIQHObjectInstance*>(second));
    second->Release();
    ASSERT_TRUE(second->QueryInterface(kJBIID_cIQHMultiTilePartList, &out));
    EXPECT_EQ(out, static_cast<cIQHMultiTilePartList*>(&second->Parts()));
    second->Release();
    EXPECT_EQ(second->GetSaveTag(), kQHSaveTagMultiTile);

    EXPECT_TRUE(lead->IsGroupLead());
    EXPECT_FALSE(second->IsGroupLead());
    EXPECT_EQ(third->GetPartCount(), 3);
    EXPECT_EQ(second->GetObjectData(19), 1);
    EXPECT_TRUE(lead->SameGroup(third));
    EXPECT_FALSE(lead->SameGroup(nullptr));

    cJBVector3 offset;
    lead->GetPartOffset(offset);
    EXPECT_EQ(offset.x + offset.y + offset.z, 0.0f);
    second->GetPartOffset(offset);
    EXPECT_EQ(offset.x, 1.0f);   // own first - lead first
    EXPECT_EQ(offset.y, 4.0f);   // lead second - own second
    EXPECT_EQ(offset.z, 0.0f);

    // Without definition field 8 every part is its own lead object.
    EXPECT_EQ(second->GetLeadObject(), static_cast<cIQHObjectInstance*>(second));
    EXPECT_EQ(third->GetGroupPartner(), static_cast<cIQHObjectInstance*>(third));

    // Any part's answer is the group's.
    third->SetObjectData(106, 1);
    EXPECT_TRUE(lead->IsData106Set());
    EXPECT_FALSE(lead->IsData62Positive());
}

TEST_F(MultiTileObject, APartLeavesItsGroupBeforeItIsDestroyed) {
    cPart* lead = New(1);
    cPart* second = New(2);
    cPart* third = New(3);
    Join(lead, second);
    Join(lead, third);
    // The middle part goes: the others stay linked without it.
    vm.objects.Put(2, nullptr);
    parts.erase(parts.begin() + 1);
    EXPECT_EQ(lead->GetPartCount(), 2);
    EXPECT_EQ(lead->Parts().GetNext(), &third->Parts());
    // The lead goes: the next part leads what is left.
    vm.objects.Put(1, nullptr);
    parts.erase(parts.begin());
    EXPECT_TRUE(third->IsGroupLead());
    EXPECT_EQ(third->GetPartCount(), 1);
    EXPECT_EQ(third->GetObjectData(19), 3);
}

TEST_F(MultiTileObject, InitializeResetAndLoadActForTheWholeGroup) {
    table->EntryAt(0)->SetActionTree(kTree);
    table->EntryAt(2)->SetActionTree(kTree);
    cPart* lead = New(1);
    cPart* second = New(2);
    Join(lead, second);
    second->Initialize(0);
    int32_t level = 0;
    second->Parts().GetOffset(nullptr, nullptr, &level);
    EXPECT_EQ(level, 2);  // definition field 56
    EXPECT_EQ(second->GetObjectData(19), 1);

    // A reset asked of a part is the lead's: entry 0 runs on every part.
    second->ResetState(0, true, false, 0);
    EXPECT_EQ(lead->runs, 1);
    EXPECT_EQ(second->runs, 1);

    // Only the lead finishes a load, for every part.
    EXPECT_EQ(second->FinishLoad(57, nullptr), 0);
    EXPECT_EQ(second->runs, 1);
    lead->SetObjectData(1, 2);
    lead->Parts().SetOffset(0, 0, 0);
    second->Parts().SetOffset(1, 0, 0);
    lead->FinishLoad(57, nullptr);
    EXPECT_EQ(lead->runs, 2);
    EXPECT_EQ(second->runs, 2);
    int32_t first = 0;
    int32_t secondOffset = 0;
    second->Parts().GetSecondOffset(&first, &secondOffset, nullptr);
    EXPECT_EQ(first, 0);  // turned by the lead's direction 2: (0, 1)
    EXPECT_EQ(secondOffset, 1);
}

TEST_F(MultiTileObject, TheRecordTailRelinksALoadedPartToItsLead) {
    cPart* lead = New(1);
    cPart* second = New(2);
    second->Parts().SetOffset(1, 2, 0);
    Join(lead, second);
    cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
    ASSERT_TRUE(lead->Save(*out));
    const std::string leadRecord(reinterpret_cast<const char*>(out->GetBuffer()), out->GetSize());
    out = cJBRefPtr<cXKMemoryStream>(new cXKMemoryStream);
    ASSERT_TRUE(second->Save(*out));
    const std::string partRecord(reinterpret_cast<const char*>(out->GetBuffer()), out->GetSize());
    // The tail ends with the lead's id: 0 for the lead itself.
    EXPECT_EQ(leadRecord.substr(leadRecord.size() - 2), std::string("\0\0", 2));
    EXPECT_EQ(partRecord.substr(partRecord.size() - 2), std::string("\1\0", 2));

    // Loaded through the store into fresh parts, the part finds its lead.
    cPart* newLead = New(11);
    cPart* newPart = New(12);
    store.records[12] = partRecord;
    vm.objects.Put(1, newLead);
    EXPECT_TRUE(newPart->LoadFromStore(nullptr, 197));
    EXPECT_EQ(store.reads.back(), kQHSaveTagMultiTile);
    EXPECT_TRUE(store.results.back());
    EXPECT_EQ(newPart->Parts().GetLead(), &newLead->Parts());
    int32_t first = 0;
    newPart->Parts().GetOffset(&first, nullptr, nullptr);
    EXPECT_EQ(first, 1);
    vm.objects.Put(1, lead);
}

TEST_F(MultiTileObject, OldPortalsAreReadThroughTheDoorAdapter) {
    cPart* part = New(5);
    cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
    ASSERT_TRUE(part->Save(*out));
    std::string record(reinterpret_cast<const char*>(out->GetBuffer()), out->GetSize());
    // The portal's old list: two values that are dropped.
    const char list[] = {2, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0};
    store.records[5] = record + std::string(list, sizeof(list));
    struct Case {
        int32_t version;
        uint32_t tag;
        bool consumed;  // the old list read past
    };
    for (const Case& c : {Case{131, kQHSaveTagPortal, true}, Case{132, kQHSaveTagMultiTile, false}}) {
        EXPECT_TRUE(part->LoadFromStore(nullptr, c.version));
        EXPECT_EQ(store.reads.back(), c.tag) << c.version;
        EXPECT_TRUE(store.results.back()) << c.version;
        EXPECT_EQ(store.left.back(), c.consumed) << c.version;
    }
    // The adapter itself, for the kinds that have it.
    cJBRefPtr<cIQHPersistable> adapter = cJBRefPtr<cIQHPersistable>::Adopt(QHNewPortalAdapter(part));
    EXPECT_EQ(adapter->GetSaveTag(), kQHSaveTagPortal);
    cJBRefPtr<cXKMemoryStream> sink(new cXKMemoryStream);
    EXPECT_FALSE(adapter->Save(*sink));
    EXPECT_TRUE(store.ReadObject(adapter.Get(), nullptr, 5, 197));
    EXPECT_TRUE(store.left.back());  // the list was read past
    // An object without a part list: the adapter reads nothing.
    cJBRefPtr<cQHObjectInstance> plain(new cTestObject(type.type.Get(), &vm.objects));
    cJBRefPtr<cIQHPersistable> empty = cJBRefPtr<cIQHPersistable>::Adopt(QHNewPortalAdapter(plain.Get()));
    EXPECT_FALSE(store.ReadObject(empty.Get(), nullptr, 5, 197));
}

TEST_F(MultiTileObject, TheLotStoreKeepsTheDataTablesBesideTheRecord) {
    cPart* part = New(6);
    EXPECT_TRUE(part->SaveToStore(nullptr));
    ASSERT_EQ(store.removed.size(), 1u);  // no tables: the stored copy goes
    EXPECT_EQ(store.removed[0].type, kQHTypeObjectDataTables);
    EXPECT_EQ(store.removed[0].group, 0x77u);
    EXPECT_EQ(store.removed[0].instance, 6u);
    EXPECT_EQ(store.removed[0].instanceHigh, kQHDataTablesHighInstance);

    cJBRefPtr<cIQHDataTables> tables;
    ASSERT_NE(part->GetObjectDataTables(), nullptr);
    ASSERT_TRUE(part->GetObjectDataTables()->QueryInterface(kJBIID_cIQHDataTables, tables.ReceiveInto()));
    ASSERT_TRUE(tables->AddTable(4, cXKString("scores")));
    tables->SetModified(true);
    EXPECT_TRUE(part->SaveToStore(nullptr));
    EXPECT_EQ(store.stored.Get() != nullptr, true);
    EXPECT_FALSE(tables->IsModified());
    cJBResourceKey key;
    tables->GetKey(key);
    EXPECT_EQ(key.instance, 6u);

    cPart* fresh = New(7);
    store.records[7] = store.records[6];
    EXPECT_TRUE(fresh->LoadFromStore(nullptr, 197));
    EXPECT_EQ(fresh->GetObjectDataTables(), store.stored.Get());
}

}  // namespace multitileobjecttests
