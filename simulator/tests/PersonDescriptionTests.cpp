#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHExchange.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHPersonDescription.h"
#include "persist/game/h/QHRelationshipStore.h"
#include "simulator/people/h/QHPersonDescriptions.h"
#include "simulator/sim/h/QHKynCOMDirector.h"
#include "simulator/tests/BehaviourTestSupport.h"
#include "simulator/tests/FakePersons.h"

namespace persondescriptiontests {

using behaviourtests::Make;
using behaviourtests::ReadBytes;
using behaviourtests::WriteBytes;
using namespace persontests;

struct Bytes {
    std::string s;
    Bytes& U8(uint8_t v) { return Raw(&v, 1); }
    Bytes& U16(uint16_t v) { return Raw(&v, 2); }
    Bytes& U32(uint32_t v) { return Raw(&v, 4); }
    Bytes& Words(int n, int16_t first) {
        for (int i = 0; i < n; ++i)
            U16(static_cast<uint16_t>(first + i));
        return *this;
    }
    Bytes& Text(const std::string& t) {  // base-128 length, then the bytes
        s.push_back(static_cast<char>(t.size()));
        s += t;
        return *this;
    }
    Bytes& EmptyStore() { return U32(3).U32(0); }
    Bytes& Raw(const void* p, std::size_t n) {
        s.append(static_cast<const char*>(p), n);
        return *this;
    }
};

cJBRefPtr<cIQHPersonDescription> NewDescription() {
    return Make<cIQHPersonDescription>(&QHCreatePersonDescription, kJBIID_cIQHPersonDescription);
}

TEST(PersonDescription, WritesTheNewestLayoutAndReadsItBack) {
    cFakeRecord record(0xABCD0001);  // outlives the descriptions that hold it
    auto d = NewDescription();
    d->Init(12, &record);
    for (int32_t i = 0; i < kQHPersonDataWordCount; ++i)
        d->SetData(i, static_cast<int16_t>(i * 3 - 100));
    const std::string bytes = WriteBytes(*d);
    ASSERT_EQ(bytes.size(), 425u);
    EXPECT_EQ(bytes.substr(0, 12), std::string("\x70\0\0\0\x2a\0\0\0\x2a\0\0\0", 12));
    EXPECT_EQ(bytes.back(), '\0');
    cFakePersonList list;
    list.records = {&record};
    cPersonsInstalled installed(list);
    auto back = NewDescription();  // declared after the record it resolves
    ASSERT_TRUE(ReadBytes(*back, bytes));
    EXPECT_EQ(WriteBytes(*back), bytes);
    EXPECT_EQ(back->GetId(), 12);
    EXPECT_EQ(back->GetRecordId(), 0xABCD0001u);
    EXPECT_EQ(back->GetPersonRecord(), &record);  // resolved through the person list
    EXPECT_EQ(back->GetData(198), 198 * 3 - 100);
    EXPECT_EQ(back->GetDataVersion(), 42);
}

TEST(PersonDescription, ReadsOlderLayouts) {
    struct Case {
        const char* name;
        std::string bytes;
        int16_t word0, word63, word64, word100;
        int32_t dataVersion;
    } cases[] = {
        // Before format 30 no words are stored: the ones held stay.
        {"format 29", Bytes().U32(29).U16(4).U32(9).EmptyStore().s, 0, 0, 0, 55, 0},
        // Data version 2: 64 words, one dropped word, the rest zero.
        {"format 110, data 2",
         Bytes().U32(110).U32(2).Text("old").U32(7).U32(2).Words(64, 1).U16(999).U16(4).U32(9).EmptyStore().s, 1, 64,
         0, 0, 2},
        // A data-present word of 0 keeps the words held.
        {"data not present", Bytes().U32(112).U32(42).U32(0).U16(4).U32(9).EmptyStore().U8(0).s, 0, 0, 0, 55, 0},
        {"format 62, data 12",
         Bytes().U32(62).U32(12).Text("n").U32(0).U32(12).Words(102, 1).U16(4).U32(9).EmptyStore().s, 1, 64, 65, 101,
         12},
        {"format 111, data 41", Bytes().U32(111).U32(41).U32(41).Words(195, 1).U16(4).U32(9).EmptyStore().s, 1, 64,
         65, 101, 41},
    };
    for (const Case& c : cases) {
        auto d = NewDescription();
        d->SetData(100, 55);
        ASSERT_TRUE(ReadBytes(*d, c.bytes)) << c.name;
        EXPECT_EQ(d->GetId(), 4) << c.name;
        EXPECT_EQ(d->GetRecordId(), 9u) << c.name;
        EXPECT_EQ(d->GetData(0), c.word0) << c.name;
        EXPECT_EQ(d->GetData(63), c.word63) << c.name;
        EXPECT_EQ(d->GetData(64), c.word64) << c.name;
        EXPECT_EQ(d->GetData(100), c.word100) << c.name;
        EXPECT_EQ(d->GetDataVersion(), c.dataVersion) << c.name;
    }
    const std::string good = Bytes().U32(112).U32(42).U32(42).Words(199, 0).U16(4).U32(9).EmptyStore().U8(0).s;
    for (size_t cut : {size_t(3), size_t(100), good.size() - 1}) {
        auto d = NewDescription();
        EXPECT_FALSE(ReadBytes(*d, good.substr(0, cut))) << cut;
    }
}

TEST(PersonDescription, WordsStagesAndChanges) {
    auto d = NewDescription();
    EXPECT_EQ(d->GetData(199), 0);
    d->SetChanged(false);
    d->SetData(199, 5);
    d->SetData(3, 0);  // already 0
    EXPECT_FALSE(d->IsChanged());
    d->SetData(3, 1);
    EXPECT_TRUE(d->IsChanged());
    d->SetChanged(false);
    d->GetRelationshipStore()->SetArraySize(1, 2, 1);  // the store's change counts
    EXPECT_TRUE(d->IsChanged());
    d->SetChanged(false);
    cIJBPersistResource* resource = d->GetResourceInterface();
    cJBResourceKey key{kQHTypePersonDescription, 1, 2, 0};
    resource->SetKey(cJBResourceKey{});
    EXPECT_FALSE(d->IsChanged());
    resource->SetKey(key);
    EXPECT_TRUE(d->IsChanged());
    d->SetChanged(false);
    resource->SetKey(key);
    EXPECT_FALSE(d->IsChanged());

    struct Case {
        int16_t species, stage, flag;
        const char* trueTests;  // letters of the stage tests that answer true
        int32_t mask;
    } cases[] = {
        {0, 1, 0, "a", 1},  {0, 2, 0, "b", 1},    {0, 15, 0, "c", 1},  {0, 18, 0, "d", 1},
        {0, 19, 1, "ef", 1}, {0, 50, 0, "f", 1},  {0, 51, 1, "g", 1},  {2, 18, 0, "h", 4},
        {2, 19, 0, "i", 4},  {1, 0, 0, "j", 2},   {1, 60, 0, "k", 2},  {3, 5, 0, "", 1},
    };
    for (const Case& c : cases) {
        d->SetData(kQHPersonWordSpecies, c.species);
        d->SetData(kQHPersonWordStage, c.stage);
        d->SetData(kQHPersonWordStageFlag, c.flag);
        const bool got[] = {d->IsStage0To1(),          d->IsStage2(),          d->IsStage3To15(),
                            d->IsStage16To18(),        d->IsFlaggedStage19To50(), d->IsStage19To50(),
                            d->IsStageAbove50(),       d->IsSpecies2Stage0To18(), d->IsSpecies2StageAbove18(),
                            d->IsSpecies1Stage0To18(), d->IsSpecies1StageAbove18()};
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(got[i], std::string(c.trueTests).find(static_cast<char>('a' + i)) != std::string::npos)
                << c.species << "/" << c.stage << " test " << i;
        EXPECT_EQ(d->GetSpeciesMask(), c.mask);
    }
}

TEST(PersonDescription, NamesAndRatios) {
    cFakeRecord record(5);
    auto d = NewDescription();
    cXKString name("x");
    EXPECT_FALSE(d->GetFullName(name));
    EXPECT_STREQ(name.CStr(), "");
    record.given = "Ada";
    record.family = "Lind";
    d->Init(3, &record);
    EXPECT_TRUE(d->GetFullName(name));
    EXPECT_NE(std::string(name.CStr()).find("Ada"), std::string::npos);
    EXPECT_NE(std::string(name.CStr()).find("Lind"), std::string::npos);

    cFakePersonList list;
    cFakePersonRecords records;
    records.byPerson[3] = {cFakeTypedRecord(kQHRatioRecordA, {7, 0, 5}), cFakeTypedRecord(kQHRatioRecordA, {8, 4, 2}),
                           cFakeTypedRecord(kQHRatioRecordB, {8}), cFakeTypedRecord(kQHRatioRecordB, {8, 2, 3})};
    cPersonsInstalled installed(list, &records);
    float ratio = 0;
    EXPECT_FALSE(d->GetRatioA(7, &ratio));  // a zero divisor decides: false
    EXPECT_TRUE(d->GetRatioA(8, &ratio));
    EXPECT_FLOAT_EQ(ratio, 0.5f);
    EXPECT_TRUE(d->GetRatioB(8, &ratio));  // the one-value record is skipped
    EXPECT_FLOAT_EQ(ratio, 1.5f);
    EXPECT_FALSE(d->GetRatioB(9, nullptr));
}

// Two persons who know each other, with tuning thresholds t(0..5) and t(45).
struct Pair {
    cFakeRecord recordA{1}, recordB{2};
    cJBRefPtr<cIQHPersonDescription> a = NewDescription(), b = NewDescription();
    Pair() {
        std::vector<int16_t> t(46, 0);
        t[5] = -50, t[4] = -20, t[3] = -5, t[0] = 20, t[1] = 50, t[2] = 80, t[45] = 10;
        recordA.tuning.table = t;
        a->Init(1, &recordA);
        b->Init(2, &recordB);
        for (auto* d : {a.Get(), b.Get()}) {
            d->SetData(kQHPersonWordStage, 30);
            d->SetData(kQHPersonWordAttractionGender0, 1);
            d->SetData(kQHPersonWordAttractionGender1, 1);
        }
        a->SetData(kQHPersonWordGender, 1);
        Set(a.Get(), b.Get(), 1, 0x8000);
    }
    static void Set(cIQHPersonDescription* self, cIQHPersonDescription* other, int32_t i, int32_t v) {
        cIQHRelationshipStore* store = self->GetRelationshipStore();
        if (store->GetArraySize(other->GetId()) <= i)
            store->SetArraySize(self->GetId(), other->GetId(), i + 1);
        store->SetArrayValue(other->GetId(), i, v);
    }
};

TEST(PersonDescription, RatesPairs) {
    struct Case {
        const char* name;
        int32_t ab8, ba8;
        int32_t mode0, mode1;
    } cases[] = {
        {"strangers", 0, 0, 0, 4},           {"friends", 60, 40, 50, 6},   {"close", 90, 90, 90, 7},
        {"one dislikes", 50, -10, 10, 4},   {"enemies", -60, -80, -80, 1}, {"cool", -30, -10, -30, 2},
        {"odd sum rounds to zero", 3, 0, 1, 4},
    };
    for (const Case& c : cases) {
        Pair p;
        Pair::Set(p.a.Get(), p.b.Get(), 8, c.ab8);
        Pair::Set(p.b.Get(), p.a.Get(), 8, c.ba8);
        EXPECT_EQ(p.a->RatePair(p.b.Get(), 0), c.mode0) << c.name;
        EXPECT_EQ(p.a->RatePair(p.b.Get(), 1), c.mode1) << c.name;
        EXPECT_EQ(p.a->RatePair(p.b.Get(), 2), 0) << c.name;
    }
    {
        Pair p;  // bit 15 of value 1 clear: no rating
        Pair::Set(p.a.Get(), p.b.Get(), 1, 0);
        EXPECT_EQ(p.a->RatePair(p.b.Get(), 0), 0);
        EXPECT_EQ(p.a->RatePair(nullptr, 0), 0);
    }
    {
        Pair p;  // different species: 0 in mode 1, unless value 3 and no bit 3
        Pair::Set(p.a.Get(), p.b.Get(), 8, 60);
        p.b->SetData(kQHPersonWordSpecies, 1);
        EXPECT_EQ(p.a->RatePair(p.b.Get(), 0), 30);
        EXPECT_EQ(p.a->RatePair(p.b.Get(), 1), 0);
        Pair::Set(p.a.Get(), p.b.Get(), 3, 1);
        EXPECT_EQ(p.a->RatePair(p.b.Get(), 1), 4);
        Pair::Set(p.a.Get(), p.b.Get(), 1, 0x8008);
        EXPECT_EQ(p.a->RatePair(p.b.Get(), 1), 0);
    }
    struct Rule {
        const char* name;
        int16_t aStage, bStage, bLikesGender1, aLikesGender0;
        int32_t mode1;
    } rules[] = {
        {"adults", 30, 30, 1, 1, 6},     {"teens", 17, 16, 1, 1, 6},   {"teen and adult", 17, 30, 1, 1, 0},
        {"child", 10, 10, 1, 1, 0},      {"b not drawn to a", 30, 30, 0, 1, 0},
        {"a not drawn to b", 30, 30, 1, 0, 0},
    };
    for (const Rule& r : rules) {
        Pair p;
        Pair::Set(p.a.Get(), p.b.Get(), 8, 60);
        Pair::Set(p.b.Get(), p.a.Get(), 8, 40);
        p.a->SetData(kQHPersonWordStage, r.aStage);
        p.b->SetData(kQHPersonWordStage, r.bStage);
        p.b->SetData(kQHPersonWordAttractionGender1, r.bLikesGender1);  // a is of gender 1
        p.a->SetData(kQHPersonWordAttractionGender0, r.aLikesGender0);  // b is of gender 0
        EXPECT_EQ(p.a->RatePair(p.b.Get(), 1), r.mode1) << r.name;
    }
}

TEST(PersonDataMirror, EntriesByPosition) {
    struct Case {
        int32_t position;
        bool found;
        int32_t word, tag;
    } cases[] = {{0, false, 0, 0},    {1, true, 3, 1},      {46, true, 101, 12}, {104, true, 22, 6},
                 {113, true, 92, 29}, {135, true, 198, 42}, {136, false, 0, 0},  {-1, false, 0, 0}};
    for (const Case& c : cases) {
        int32_t word = -1, tag = -1;
        EXPECT_EQ(GetMirrorEntry(c.position, word, tag), c.found) << c.position;
        EXPECT_EQ(word, c.word) << c.position;
        EXPECT_EQ(tag, c.tag) << c.position;
    }
    EXPECT_EQ(GetMirrorCount(), 136);
    EXPECT_EQ(GetPersonDataMirrorTable().front(), 0x00010002u);
    EXPECT_EQ(&GetPersonDataMirrorTable(), &GetPersonDataMirrorTable());
    EXPECT_EQ(GetMirrorCount(), 136);
}

// ---------------------------------------------------------------- query

cJBRefPtr<cIQHPersonQuery> NewQuery() { return Make<cIQHPersonQuery>(&QHCreatePersonQuery, kJBIID_cIQHPersonQuery); }

void SetPattern(cIQHPersonQuery& q, const char* text) {
    cXKString pattern(text);
    q.SetPattern(pattern);
}

std::vector<uint32_t> Ids(cIQHPersonQuery& q) {
    std::vector<uint32_t> ids;
    for (int32_t i = 0, n = q.GetCount(); i < n; ++i)
        ids.push_back(q.GetAt(i)->GetRecordId());
    return ids;
}

TEST(PersonQuery, WildcardPatterns) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*", "", true},       {"*", "Anything", true}, {"", "", true},          {"", "a", false},
        {"a*c", "ABC", true},  {"a*c", "abxc", true},   {"a*c", "abcd", false},  {"A?", "a?", true},
        {"*aab", "aaab", false}, {"**b", "ab", true},   {"abc", "ab", false},    {"a*", "a", true},
        {"*z", "abc", false},  {"[", "[", true},
    };
    cFakeRecord r(1);
    cFakePersonList list;
    list.records = {&r};
    cPersonsInstalled installed(list);
    auto q = NewQuery();
    for (const Case& c : cases) {
        r.name = c.name;
        SetPattern(*q, c.pattern);
        EXPECT_EQ(q->GetCount(), c.match ? 1 : 0) << c.pattern << " / " << c.name;
    }
}

TEST(PersonQuery, FiltersModesAndOrders) {
    cFakeGroup g1, g2;
    g1.flagged = true;
    cFakeRecord home(100, "Zeta"), alone(7, "Alpha"), m1(3, "bob"), m2(2, "Ann"), m3(4, "Cid");
    alone.inner.flagA = true;
    alone.name = "delta";
    alone.altName = "x-alone";
    home.altName = "a-home";
    for (cFakeRecord* m : {&m1, &m2, &m3}) {
        m->household = &home;
        m->group = &g2;
    }
    m1.name = "Carl";
    m2.name = "carl";
    m3.name = "able";
    m2.inner.values[10] = 1;
    m3.inner.values[9] = 2;
    m3.inner.flagB = true;
    alone.group = &g1;
    cFakePersonList list;
    list.records = {&m1, &alone, &m2, &m3};
    cPersonsInstalled installed(list);
    auto q = NewQuery();
    // Mode 0: name string, then inner value 10, then the text name.
    EXPECT_EQ(Ids(*q), (std::vector<uint32_t>{4, 3, 2, 7}));
    q->SetMode(1);  // household name (own for flag A), then text name
    EXPECT_EQ(Ids(*q), (std::vector<uint32_t>{7, 2, 3, 4}));
    q->SetMode(2);  // alternative name (household's unless flag A)
    EXPECT_EQ(Ids(*q), (std::vector<uint32_t>{2, 3, 4, 7}));
    SetPattern(*q, "a-*");
    EXPECT_EQ(q->GetCountAsIs(), 4);  // not rebuilt yet
    EXPECT_EQ(q->GetCount(), 0);      // matched against each record's own alternative name
    q->Reset();
    EXPECT_EQ(q->GetCount(), 4);

    struct Filter {
        int32_t bit;
        std::vector<uint32_t> ids;
    } filters[] = {
        {kQHQueryFlagAOrB, {4, 7}}, {kQHQueryFlagAOrNotB, {2, 3, 7}}, {kQHQueryKind2, {4}},
        {kQHQueryGroupFlagged, {7}}, {kQHQueryNotKind2, {2, 3, 7}},   {kQHQueryNotKind17, {2, 3, 4, 7}},
        {35, {4, 7}},  // taken modulo 32: bit 3 is no filter, every record stays
    };
    for (const Filter& f : filters) {
        q->Reset();
        q->SetFilterBit(f.bit);
        EXPECT_TRUE(q->TestFilterBit(f.bit));
        std::vector<uint32_t> ids = Ids(*q);
        std::sort(ids.begin(), ids.end());
        if (f.bit == 35)
            EXPECT_EQ(ids, (std::vector<uint32_t>{2, 3, 4, 7})) << f.bit;
        else
            EXPECT_EQ(ids, f.ids) << f.bit;
    }
    q->Reset();
    q->SetGroupFilter(&g2);
    EXPECT_EQ(q->GetCount(), 3);
    EXPECT_EQ(q->IndexOf(7), -1);
    EXPECT_EQ(q->GetAt(3), nullptr);
}

TEST(PersonQuery, AddsAndRemovesHouseholds) {
    cFakeRecord home(100, "Home"), a(1, "a"), b(2, "b"), solo(5, "solo");
    a.household = b.household = &home;
    solo.inner.flagA = true;
    cFakePersonList list;
    list.records = {&home, &a, &b, &solo};
    cPersonsInstalled installed(list);
    auto q = NewQuery();
    q->SetMode(1);
    q->AddPerson(&a);  // the household and every member
    EXPECT_EQ(q->GetCountAsIs(), 3);
    q->AddPerson(&a);  // already there
    q->AddPerson(&solo);
    EXPECT_EQ(q->GetCountAsIs(), 4);
    EXPECT_GE(q->IndexOf(100), 0);
    q->RemovePerson(&b);
    EXPECT_EQ(q->GetCountAsIs(), 1);
    EXPECT_EQ(q->GetAt(0), &solo);
    q->RemoveEntry(&solo);
    EXPECT_EQ(q->GetCountAsIs(), 0);
}

TEST(PackageObjectEntry, KeepsItsNameAndNumbers) {
    auto e = Make<cIQHPackageObjectEntry>(&QHCreatePackageObjectEntry, kJBIID_cIQHPackageObjectEntry);
    cXKString name("Chair");
    e->Set(name, 9, -1, 0x1FFFE, 3, 4);  // value 2 is kept as 16 bits
    EXPECT_STREQ(e->GetName().CStr(), "Chair");
    EXPECT_EQ(e->GetEntryId(), 9u);
    EXPECT_EQ(e->GetValue1(), -1);
    EXPECT_EQ(e->GetValue2(), -2);
    EXPECT_EQ(e->GetValue3(), 3);
    EXPECT_EQ(e->GetValue4(), 4);
}

TEST(PersonClasses, AreMadeThroughTheDirector) {
    struct Row {
        uint32_t classId, iid;
    } rows[] = {
        {kQHCLSID_cQHExchangeManifest, kJBIID_cIQHExchangeManifest},
        {kQHCLSID_cQHExchangeManifest, kJBIID_cIJBStreamable},
        {kQHCLSID_cQHExchangeIdMap, kJBIID_cIQHExchangeIdMap},
        {kQHCLSID_cQHExchangeIdMap, kJBIID_cIQHExchangeResource},
        {kQHCLSID_cQHPersonDescription, kJBIID_cIQHPersonDescription},
        {kQHCLSID_cQHPersonDescription, kJBIID_cIJBPersistResource},
        {kQHCLSID_cQHPackageObjectEntry, kJBIID_cIQHPackageObjectEntry},
        {kQHCLSID_cQHPersonQuery, kJBIID_cIQHPersonQuery},
        {kQHCLSID_cQHRelationshipStore, kJBIID_cIQHRelationshipStore},
        {kQHCLSID_cQHRelationshipStore, kJBIID_cIJBStreamable},
        {kQHCLSID_cQHRelationshipArray, kJBIID_cIJBPersistResource},
    };
    for (const Row& row : rows) {
        cJBRefPtr<cIJBUnknown> object;
        EXPECT_TRUE(GetKynCOMDirector()->GetClassObject(row.classId, row.iid, object.ReceiveInto()))
            << std::hex << row.classId << " " << row.iid;
    }
}

}  // namespace persondescriptiontests
