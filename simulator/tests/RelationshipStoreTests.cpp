#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHExchange.h"
#include "persist/game/h/QHRelationshipStore.h"
#include "simulator/sim/h/QHPersonRecords.h"
#include "simulator/tests/BehaviourTestSupport.h"
#include "simulator/tests/FakePersons.h"

namespace relationshipstoretests {

using behaviourtests::Make;
using persontests::cMemorySegment;

struct Bytes {
    std::string s;
    Bytes& I32(int32_t v) {
        s.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
};

// The database record a stream belongs to: its key and its segment, its
// size and position those of the stream.
class cFakeRecord final : public cJBUnknownImplOf<cIJBPersistDBRecord> {
public:
    cFakeRecord(cXKMemoryStream* stream, cJBResourceKey key, cIJBPersistDBSegment* segment)
        : mStream(stream), mKey(key), mSegment(segment) {}
    const cJBResourceKey* GetKey() override { return &mKey; }
    bool SetKey(const cJBResourceKey& key) override {
        mKey = key;
        return true;
    }
    uint8_t GetAccessFlags() override { return kJBRecordAccessReadWrite; }
    bool Commit() override { return false; }
    bool Abort() override { return false; }
    bool Read(void*, uint32_t) override { return false; }
    bool Write(const void*, uint32_t) override { return false; }
    uint32_t GetSize() override { return mStream->GetSize(); }
    bool SetLength(uint32_t) override { return false; }
    uint32_t GetPosition() override { return mStream->GetSize() - mStream->GetRemaining(); }
    bool SetPosition(uint32_t) override { return false; }
    bool Skip(uint32_t) override { return false; }
    bool QuerySegment(uint32_t iid, void** out) override { return mSegment && mSegment->QueryInterface(iid, out); }
    void SetSegment(cIJBPersistDBSegment*) override {}
    bool TestStatus(uint8_t) override { return false; }
    void SetStatus(uint8_t, bool) override {}

protected:
    void SetAccess(uint8_t) override {}

private:
    cXKMemoryStream* mStream;
    cJBResourceKey mKey;
    cIJBPersistDBSegment* mSegment;
};

// A memory stream that answers the record it stands for.
class cRecordStream final : public cXKMemoryStream {
public:
    cRecordStream(cJBResourceKey key, cIJBPersistDBSegment* segment) : mRecord(new cFakeRecord(this, key, segment)) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == kJBIID_cIJBPersistDBRecord)
            return mRecord->QueryInterface(kJBIID_cIJBUnknown, out);
        return cXKMemoryStream::QueryInterface(iid, out);
    }
    std::string Bytes() { return std::string(reinterpret_cast<const char*>(GetBuffer()), GetSize()); }
    void Put(const std::string& bytes) { static_cast<cXKOStream&>(*this).Write(bytes.data(), bytes.size()); }

private:
    cJBRefPtr<cFakeRecord> mRecord;
};

cJBRefPtr<cIQHRelationshipStore> NewStore() {
    return Make<cIQHRelationshipStore>(&QHCreateRelationshipStore, kJBIID_cIQHRelationshipStore);
}

std::string Save(cIQHRelationshipStore& store, int16_t owner) {
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    EXPECT_TRUE(store.Save(*stream, owner));
    return std::string(reinterpret_cast<const char*>(stream->GetBuffer()), stream->GetSize());
}

bool Load(cIQHRelationshipStore& store, const std::string& bytes, int16_t owner = 1) {
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    static_cast<cXKOStream&>(*stream).Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return store.Load(*stream, owner);
}

cJBResourceKey ArrayKey(uint32_t type, uint32_t group, int32_t id, int16_t owner) {
    return cJBResourceKey{type, group, static_cast<uint16_t>(id) | static_cast<uint32_t>(static_cast<uint16_t>(owner)) << 16,
                          0};
}

TEST(RelationshipStore, ArraysGrowReadAndRefuseOutOfRange) {
    auto store = NewStore();
    EXPECT_EQ(Save(*store, 1), std::string("\x03\0\0\0\0\0\0\0", 8));
    EXPECT_EQ(store->FirstArrayId(), -1);
    EXPECT_TRUE(store->SetArraySize(5, 7, 3));
    store->SetDirty(false);
    EXPECT_EQ(store->GetArraySize(7), 3);
    EXPECT_EQ(store->GetArrayValue(7, 2), 0);
    EXPECT_EQ(store->GetArrayValue(7, 3), 0);
    EXPECT_FALSE(store->SetArrayValue(7, 3, 1));
    EXPECT_TRUE(store->IsDirty());  // the array exists: the attempt counts as a change
    EXPECT_TRUE(store->SetArrayValue(7, 2, -9));
    EXPECT_EQ(store->GetArrayValue(7, 2), -9);
    EXPECT_FALSE(store->SetArrayValue(8, 0, 1));
    // Sizes a script could ask for that no 16-bit variable reaches.
    EXPECT_FALSE(store->SetArraySize(5, 9, -1));
    EXPECT_FALSE(store->SetArraySize(5, 9, 65536));
    EXPECT_EQ(store->GetArrayCount(), 1);
    EXPECT_TRUE(store->SetArraySize(5, -4, 1));
    EXPECT_TRUE(store->SetArraySize(5, 2, 1));
    // Ascending signed ids.
    std::vector<int32_t> ids;
    for (int32_t id = store->FirstArrayId(); id != -1; id = store->NextArrayId(id))
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<int32_t>{-4, 2, 7}));
    EXPECT_EQ(store->NextArrayId(99), -1);
    EXPECT_EQ(store->DeleteArray(2), 2);
    EXPECT_EQ(store->DeleteArray(2), 0);
}

TEST(RelationshipStore, ReadsEveryLayoutAndRejectsBadOnes) {
    auto store = NewStore();
    // Version 2 and 3 list ids; a repeated id keeps one entry.
    ASSERT_TRUE(Load(*store, Bytes().I32(2).I32(3).I32(4).I32(1).I32(4).s));
    EXPECT_EQ(store->GetArrayCount(), 2);
    // The oldest layout: array 0 stored apart, array 9 inline with 2 values.
    ASSERT_TRUE(Load(*store, Bytes().I32(-1).I32(2).I32(0).I32(1).I32(9).I32(2).I32(5).I32(6).s));
    EXPECT_EQ(store->GetArrayCount(), 2);
    EXPECT_EQ(store->GetArrayValue(9, 1), 6);
    EXPECT_EQ(store->GetArraySize(0), 0);  // no segment: loads empty
    struct Case {
        const char* name;
        std::string bytes;
    } bad[] = {
        {"unknown version", Bytes().I32(4).I32(0).s},
        {"count beyond the bytes", Bytes().I32(3).I32(1000000).s},
        {"negative count", Bytes().I32(3).I32(-1).s},
        {"ids cut short", Bytes().I32(3).I32(2).I32(1).s},
        {"negative inline count", Bytes().I32(-1).I32(1).I32(1).I32(9).I32(-2).s},
        {"inline values cut short", Bytes().I32(-1).I32(1).I32(1).I32(9).I32(3).I32(1).s},
    };
    for (const Case& c : bad) {
        EXPECT_FALSE(Load(*store, c.bytes)) << c.name;
        EXPECT_EQ(store->GetArrayCount(), 0) << c.name;
    }
}

TEST(RelationshipStore, ArraysLiveInRecordsOfTheirOwnKeyedByTheReadingRecord) {
    cJBRefPtr<cMemorySegment> segment(new cMemorySegment);
    const uint32_t group = 0x1234;
    // Version 3: arrays under the store's type and the record's group.
    segment->records[ArrayKey(kQHCLSID_cQHRelationshipStore, group, 7, 3)] =
        Bytes().I32(2).I32(2).I32(10).I32(11).s;
    auto store = NewStore();
    {
        cJBRefPtr<cRecordStream> in(new cRecordStream({0xAACE2EFB, group, 3, 0}, segment.Get()));
        in->Put(Bytes().I32(3).I32(2).I32(7).I32(8).s);
        ASSERT_TRUE(store->Load(*in, 3));
    }
    EXPECT_EQ(store->GetArrayValue(7, 1), 11);
    EXPECT_EQ(store->GetArraySize(8), 0);  // missing: empty, written on save
    EXPECT_TRUE(store->SetArraySize(3, 8, 1));
    EXPECT_TRUE(store->SetArrayValue(8, 0, 42));
    const int writesBefore = segment->writes;
    {
        cJBRefPtr<cRecordStream> out(new cRecordStream({0xAACE2EFB, group, 3, 0}, segment.Get()));
        ASSERT_TRUE(store->Save(*out, 3));
        EXPECT_EQ(out->Bytes(), Bytes().I32(3).I32(2).I32(7).I32(8).s);
    }
    EXPECT_EQ(segment->writes - writesBefore, 2);  // only the two loaded arrays
    EXPECT_EQ(segment->records[ArrayKey(kQHCLSID_cQHRelationshipStore, group, 8, 3)], Bytes().I32(2).I32(1).I32(42).s);

    // Older versions: the reading record's type and the legacy group.
    const cJBResourceKey legacy = ArrayKey(0xAACE2EFB, kQHRelationshipLegacyGroup, 5, 3);
    segment->records[legacy] = Bytes().I32(2).I32(1).I32(77).s;
    cJBRefPtr<cRecordStream> old(new cRecordStream({0xAACE2EFB, group, 3, 0}, segment.Get()));
    old->Put(Bytes().I32(2).I32(1).I32(5).s);
    ASSERT_TRUE(store->Load(*old, 3));
    EXPECT_EQ(store->GetArrayValue(5, 0), 77);
    // Untouched arrays are not written back; deleting removes the record.
    store->Clear(true);
    EXPECT_EQ(segment->records.count(legacy), 0u);
    EXPECT_TRUE(store->IsDirty());
}

TEST(RelationshipStore, ArrayRecordsOfAnotherVersionLoadEmpty) {
    cJBRefPtr<cMemorySegment> segment(new cMemorySegment);
    auto store = NewStore();
    cJBRefPtr<cRecordStream> in(new cRecordStream({1, 2, 3, 0}, segment.Get()));
    in->Put(Bytes().I32(3).I32(1).I32(4).s);
    ASSERT_TRUE(store->Load(*in, 1));
    segment->records[ArrayKey(kQHCLSID_cQHRelationshipStore, 2, 4, 1)] = Bytes().I32(1).I32(1).I32(5).s;
    EXPECT_EQ(store->GetArraySize(4), 0);
}

// ---------------------------------------------------------------- exchange

// The record side of an exchange resource.
cIJBStreamable& S(cIJBUnknown* object) {
    void* out = nullptr;
    EXPECT_TRUE(object->QueryInterface(kJBIID_cIJBStreamable, &out));
    auto* streamable = static_cast<cIJBStreamable*>(out);
    streamable->Release();
    return *streamable;
}

cJBRefPtr<cIQHExchangeManifest> NewManifest() {
    return Make<cIQHExchangeManifest>(&QHCreateExchangeManifest, kJBIID_cIQHExchangeManifest);
}
cJBRefPtr<cIQHExchangeIdMap> NewIdMap() {
    return Make<cIQHExchangeIdMap>(&QHCreateExchangeIdMap, kJBIID_cIQHExchangeIdMap);
}

TEST(ExchangeManifest, SetsAndTables) {
    auto m = NewManifest();
    m->Select(5);
    m->AddRelated(5);  // selected: no change
    m->AddRelated(9);
    m->AddRelated(2);
    m->Select(9);  // moves from related
    std::vector<uint32_t> all;
    m->GetAll(all);
    EXPECT_EQ(all, (std::vector<uint32_t>{5, 9, 2}));
    EXPECT_TRUE(m->IsSelected(9));
    EXPECT_FALSE(m->IsSelected(2));
    EXPECT_FALSE(m->SetFirst(77, 1));  // not in either set
    EXPECT_TRUE(m->SetFirst(2, 100));
    EXPECT_FALSE(m->SetFirst(2, 101));  // the first assignment stays
    EXPECT_EQ(m->LookupFirst(2), 100u);
    EXPECT_EQ(m->LookupFirst(5), kQHExchangeNone);
    EXPECT_FALSE(m->SetThird(99, 1));  // 99 is no value of the first table
    EXPECT_TRUE(m->SetThird(100, 7));
    EXPECT_TRUE(m->SetSecond(5, 50));
    EXPECT_FALSE(m->SetSecond(6, 60));
    m->AddExtraId(3);
    m->AddExtraId(3);
    std::vector<uint32_t> extra{1, 2};
    m->GetExtraIds(extra);
    EXPECT_EQ(extra, std::vector<uint32_t>{3});
    m->SetGroupValue(0x44);
    cJBRefPtr<cIJBUnknown> participant(new cJBUnknownImpl);
    m->AddParticipant(participant.Get());
    m->AddParticipant(participant.Get());
    m->RemoveParticipant(participant.Get());
    std::vector<cIJBUnknown*> participants;
    m->GetParticipants(participants);
    EXPECT_EQ(participants.size(), 1u);

    // The record keeps the sets and tables, nothing of the move in progress.
    const std::string bytes = behaviourtests::WriteBytes(S(m.Get()));
    auto back = NewManifest();
    ASSERT_TRUE(behaviourtests::ReadBytes(S(back.Get()), bytes));
    EXPECT_EQ(behaviourtests::WriteBytes(S(back.Get())), bytes);
    uint32_t value = 0;
    EXPECT_TRUE(back->LookupSecond(5, value));
    EXPECT_EQ(value, 50u);
    EXPECT_TRUE(back->LookupThird(100, value));
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(back->GetGroupValue(), kQHExchangeNone);
    back->GetExtraIds(extra);
    EXPECT_TRUE(extra.empty());
    participants.clear();
    back->GetParticipants(participants);
    EXPECT_TRUE(participants.empty());
    // Version 1 has no second and third tables; a count past the end fails.
    EXPECT_TRUE(behaviourtests::ReadBytes(S(back.Get()), Bytes().I32(1).I32(1).I32(4).I32(0).I32(0).s));
    EXPECT_TRUE(back->IsSelected(4));
    EXPECT_FALSE(behaviourtests::ReadBytes(S(back.Get()), Bytes().I32(2).I32(0x10000000).s));
}

TEST(ExchangeIdMap, RecordsAddToWhatTheMapHolds) {
    auto map = NewIdMap();
    ASSERT_TRUE(behaviourtests::ReadBytes(S(map.Get()), Bytes().I32(1).I32(12).s));
    uint32_t value = 0;
    EXPECT_FALSE(map->Lookup(12, value));
    EXPECT_EQ(value, kQHExchangeNone);
    EXPECT_TRUE(map->SetMapping(12, 40));
    EXPECT_FALSE(map->SetMapping(13, 40));
    map->AddUnmapped(3);
    map->AddUnmapped(12);  // present: keeps its mapping
    EXPECT_TRUE(map->Lookup(12, value));
    EXPECT_EQ(value, 40u);
    ASSERT_TRUE(behaviourtests::ReadBytes(S(map.Get()), Bytes().I32(2).I32(1).I32(3).I32(30).s));
    std::vector<uint32_t> ids;
    map->GetIds(ids);
    EXPECT_EQ(ids, (std::vector<uint32_t>{3, 12}));
    EXPECT_EQ(behaviourtests::WriteBytes(S(map.Get())), Bytes().I32(2).I32(2).I32(3).I32(30).I32(12).I32(40).s);
    EXPECT_FALSE(behaviourtests::ReadBytes(S(map.Get()), Bytes().I32(2).I32(3).I32(1).s));

    auto manifest = NewManifest();
    map->SetManifest(manifest.Get());
    map->SetManifest(nullptr);  // changes nothing
    cJBRefPtr<cIQHExchangeManifest> held;
    EXPECT_TRUE(map->QueryManifest(kJBIID_cIQHExchangeManifest, held.ReceiveInto()));
    EXPECT_EQ(held.Get(), manifest.Get());
    EXPECT_EQ(map->GetTypeCode(), kQHTypeExchangeIdMap);
}

}  // namespace relationshipstoretests
