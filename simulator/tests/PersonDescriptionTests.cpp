#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHExchange.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHPersonDescription.h"
#include "persist/game/h/QHPropertySetResource.h"
#include "persist/game/h/QHRelationshipStore.h"
#include "persist/tests/PersistSystemTestSupport.h"
#include "simulator/people/h/QHPersonDescriptions.h"
#include "simulator/sim/h/QHFamilyTree.h"
#include "simulator/sim/h/QHKynCOMDirector.h"
#include "simulator/sim/h/QHPersonPropertyTable.h"
#include "simulator/sim/h/QHPersonRecords.h"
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

// ---------------------------------------------------------------- family tree and person property table

namespace familyrecordstests {

using behaviourtests::Make;
using behaviourtests::ReadBytes;
using behaviourtests::WriteBytes;
using k2gsystem::cSystemHost;

using Ids = std::vector<uint16_t>;

struct Bytes {
    std::string s;
    Bytes& U16(uint16_t v) {
        s.append(reinterpret_cast<const char*>(&v), 2);
        return *this;
    }
    Bytes& U32(uint32_t v) {
        s.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
};

cJBRefPtr<cIQHFamilyTree> NewTree() { return Make<cIQHFamilyTree>(&QHCreateFamilyTree, kJBIID_cIQHFamilyTree); }

uint16_t Relation(cIQHFamilyTree& tree, uint16_t person, uint32_t kind) {
    uint16_t id = 0;
    cIQHFamilyTreeEntry* entry = tree.GetEntry(person);
    return entry && entry->GetRelation(kind, id) ? id : 0;
}
Ids Children(cIQHFamilyTree& tree, uint16_t person) {
    Ids out;
    if (cIQHFamilyTreeEntry* entry = tree.GetEntry(person))
        entry->GetChildren(out);
    return out;
}
Ids Siblings(cIQHFamilyTree& tree, uint16_t person) {
    Ids out;
    if (cIQHFamilyTreeEntry* entry = tree.GetEntry(person))
        entry->GetSiblings(out);
    return out;
}

cJBRefPtr<cIQHExchangeManifest> NewManifest() {
    return Make<cIQHExchangeManifest>(&QHCreateExchangeManifest, kJBIID_cIQHExchangeManifest);
}

TEST(FamilyTree, AddRelationKeepsBothSidesAndTheSiblings) {
    auto tree = NewTree();
    EXPECT_FALSE(tree->AddRelation(1, 1, kQHRelationPartner));
    EXPECT_EQ(tree->GetEntry(1), nullptr);
    EXPECT_FALSE(tree->IsChanged());

    // Partners: a new partner ends the old partnership on both sides.
    EXPECT_TRUE(tree->AddRelation(1, 2, kQHRelationPartner));
    EXPECT_TRUE(tree->IsChanged());
    EXPECT_TRUE(tree->AddRelation(1, 3, kQHRelationPartner));
    EXPECT_EQ(Relation(*tree, 1, kQHRelationPartner), 3);
    EXPECT_EQ(Relation(*tree, 3, kQHRelationPartner), 1);
    EXPECT_EQ(Relation(*tree, 2, kQHRelationPartner), 0);

    // A parent's second child becomes the first one's sibling.
    EXPECT_TRUE(tree->AddRelation(1, 10, kQHRelationFirstParent));
    EXPECT_TRUE(tree->AddRelation(1, 11, kQHRelationFirstParent));
    EXPECT_EQ(Children(*tree, 1), (Ids{10, 11}));
    EXPECT_EQ(Siblings(*tree, 10), Ids{11});
    EXPECT_EQ(Siblings(*tree, 11), Ids{10});
    EXPECT_EQ(Relation(*tree, 11, kQHRelationFirstParent), 1);

    // Kind 4: the child takes the free parent slot; a third parent is refused.
    EXPECT_TRUE(tree->AddRelation(10, 3, kQHRelationChild));
    EXPECT_EQ(Relation(*tree, 10, kQHRelationSecondParent), 3);
    EXPECT_EQ(Children(*tree, 3), Ids{10});
    EXPECT_FALSE(tree->AddRelation(10, 2, kQHRelationChild));
    EXPECT_TRUE(Children(*tree, 2).empty());

    // An unknown kind unlinks the two and answers false.
    EXPECT_FALSE(tree->AddRelation(1, 3, 5));
    EXPECT_EQ(Relation(*tree, 1, kQHRelationPartner), 0);
    EXPECT_EQ(Relation(*tree, 3, kQHRelationPartner), 0);
}

TEST(FamilyTree, RelationSetsRefuseDuplicateListsAndRemoveOneAtATime) {
    auto entry = Make<cIQHFamilyTreeEntry>(&QHCreateFamilyTreeEntry, kJBIID_cIQHFamilyTreeEntry);
    EXPECT_TRUE(entry->AddRelation(kQHRelationChild, 7));
    EXPECT_FALSE(entry->AddRelation(kQHRelationChild, 7));
    EXPECT_TRUE(entry->AddRelation(kQHRelationPartner, 8));
    EXPECT_TRUE(entry->AddRelation(kQHRelationPartner, 7));  // replaces 8
    EXPECT_TRUE(entry->AddRelation(kQHRelationSibling, 7));
    uint32_t kind = 9;
    EXPECT_TRUE(entry->FindKindOf(7, kind));
    EXPECT_EQ(kind, kQHRelationPartner);
    EXPECT_TRUE(entry->RemoveId(7));  // the partner only
    EXPECT_TRUE(entry->FindKindOf(7, kind));
    EXPECT_EQ(kind, kQHRelationSibling);
    EXPECT_TRUE(entry->RemoveKind(kQHRelationSibling));
    EXPECT_FALSE(entry->RemoveKind(kQHRelationSibling));
    Ids children;
    EXPECT_TRUE(entry->GetChildren(children));
    EXPECT_EQ(children, Ids{7});
}

TEST(FamilyTree, RecordsRoundTripAndTheFirstSetOfAnIdWins) {
    auto tree = NewTree();
    tree->AddRelation(5, 6, kQHRelationFirstParent);
    cJBRefPtr<cIJBStreamable> streamable;
    ASSERT_TRUE(tree->QueryInterface(kJBIID_cIJBStreamable, streamable.ReceiveInto()));
    const std::string bytes = WriteBytes(*streamable);
    const std::string expected = Bytes()
                                     .U32(1).U32(2)
                                     .U16(5).U32(1).U32(1).U32(kQHRelationChild).U16(6)
                                     .U16(6).U32(1).U32(1).U32(kQHRelationFirstParent).U16(5)
                                     .s;
    EXPECT_EQ(bytes, expected);

    auto copy = NewTree();
    cJBRefPtr<cIJBStreamable> reader;
    ASSERT_TRUE(copy->QueryInterface(kJBIID_cIJBStreamable, reader.ReceiveInto()));
    ASSERT_TRUE(ReadBytes(*reader, bytes));
    EXPECT_EQ(Children(*copy, 5), Ids{6});
    EXPECT_EQ(Relation(*copy, 6, kQHRelationFirstParent), 5);

    // Person 5 twice (the first wins); a set may repeat a sibling.
    auto repeated = NewTree();
    ASSERT_TRUE(repeated->QueryInterface(kJBIID_cIJBStreamable, reader.ReceiveInto()));
    const std::string twice = Bytes()
                                  .U32(1).U32(2)
                                  .U16(5).U32(1).U32(2).U32(kQHRelationSibling).U16(9).U32(kQHRelationSibling).U16(9)
                                  .U16(5).U32(1).U32(1).U32(kQHRelationPartner).U16(4)
                                  .s;
    ASSERT_TRUE(ReadBytes(*reader, twice));
    EXPECT_EQ(Siblings(*repeated, 5), (Ids{9, 9}));
    EXPECT_EQ(Relation(*repeated, 5, kQHRelationPartner), 0);

    // Counts beyond the bytes fail before anything grows.
    for (const std::string& bad : {Bytes().U32(1).U32(0x10000000).s, Bytes().U32(1).U32(1).U16(5).U32(1).U32(99).s}) {
        auto broken = NewTree();
        ASSERT_TRUE(broken->QueryInterface(kJBIID_cIJBStreamable, reader.ReceiveInto()));
        EXPECT_FALSE(ReadBytes(*reader, bad));
    }
}

TEST(PersonPropertyTable, KeysAndAnEmptyRecord) {
    auto table = Make<cIQHPersonPropertyTable>(&QHCreatePersonPropertyTable, kJBIID_cIQHPersonPropertyTable);
    EXPECT_EQ(table->FirstKey(), kQHPersonPropertyNoKey);
    EXPECT_EQ(table->GetClassId(), kQHTypePersonPropertyTable);
    // Without the persistence system the record still starts; the write fails.
    bool ok = true;
    EXPECT_EQ(WriteBytes(*table, &ok), Bytes().U32(1).U32(0).s);
    EXPECT_FALSE(ok);
    cJBRefPtr<cXKPropertyHolderBase> a(new cJBPropertySetString), b(new cJBPropertySetString);
    EXPECT_FALSE(table->Set(9, a.Get()));
    EXPECT_FALSE(table->Set(3, a.Get()));
    EXPECT_TRUE(table->Set(9, b.Get()));
    EXPECT_TRUE(table->IsChanged());
    EXPECT_EQ(table->Get(9), b.Get());
    EXPECT_EQ(table->FirstKey(), 3u);
    EXPECT_EQ(table->NextKey(3), 9u);
    EXPECT_EQ(table->NextKey(9), kQHPersonPropertyNoKey);
    EXPECT_EQ(table->NextKey(4), kQHPersonPropertyNoKey);
    EXPECT_TRUE(table->Remove(3));
    EXPECT_FALSE(table->Remove(3));
    EXPECT_EQ(table->GetCount(), 1u);
    EXPECT_TRUE(table->Clear());
    EXPECT_FALSE(table->IsChanged());
}

// The persistence system with the two factories and the named property
// sets, over an exchange package mounted as a writable user file.
class FamilyExchange : public ::testing::Test {
protected:
    void SetUp() override {
        host.Start();
        ASSERT_NE(host.system, nullptr);
        auto sets = cJBRefPtr<cIJBResourceFactory>::Adopt(QHCreatePropertySetFactory());
        ASSERT_TRUE(host.system->RegisterFactory(kQHCLSID_cQHPropertySetResourceFactory, kQHTypeNamedPropertySetXml,
                                                 sets.Get()));
        cJBRefPtr<cIJBResourceFactory> trees(Factory(&QHCreateFamilyTreeFactory));
        ASSERT_TRUE(host.system->RegisterFactory(kQHCLSID_cQHFamilyTreeFactory, kQHTypeFamilyTree, trees.Get()));
        cJBRefPtr<cIJBResourceFactory> tables(Factory(&QHCreatePersonPropertyTableFactory));
        ASSERT_TRUE(host.system->RegisterFactory(kQHCLSID_cQHPersonPropertyTableFactory, kQHTypePersonPropertyTable,
                                                 tables.Get()));
        group = host.system->GetLocalGroupId("exchange");
        k2gsystem::WritePackage(host.P("user/exchange.package"), {{k2gsystem::Key(1, group, 1), "x"}});
        ASSERT_TRUE(host.system->MountPackageFile(cXKString(host.P("user/exchange.package").c_str())));
        segment = host.Mounted("exchange.package");
        ASSERT_NE(segment, nullptr);
        manifest = NewManifest();
        manifest->SetGroupValue(group);
        manifest->SetDelegate(segment);
    }
    void TearDown() override {
        manifest.Reset();
        host.Stop();
    }
    static cJBRefPtr<cIJBResourceFactory> Factory(cIJBUnknown* (*create)()) {
        return Make<cIJBResourceFactory>(create, kJBIID_cIJBResourceFactory);
    }
    cIQHExchangeResource* Exchange() { return manifest.Get(); }

    cSystemHost host;
    uint32_t group = 0;
    cIJBPersistDBSegment* segment = nullptr;
    cJBRefPtr<cIQHExchangeManifest> manifest;
};

TEST_F(FamilyExchange, TreeTakesRelativesAlongAndImportsThemUnderNewIds) {
    auto tree = NewTree();
    tree->AddRelation(1, 2, kQHRelationFirstParent);  // 1 is 2's parent
    tree->AddRelation(1, 3, kQHRelationPartner);
    tree->AddRelation(8, 9, kQHRelationPartner);      // stays behind
    cJBRefPtr<cIQHExchangeParticipant> participant;
    ASSERT_TRUE(tree->QueryInterface(kJBIID_cIQHExchangeParticipant, participant.ReceiveInto()));

    manifest->Select(2);
    EXPECT_TRUE(participant->AddRelated(Exchange()));
    std::vector<uint32_t> all;
    manifest->GetAll(all);
    EXPECT_EQ(all, (std::vector<uint32_t>{2, 1, 3}));
    EXPECT_FALSE(participant->AddRelated(Exchange()));  // nothing new

    // Person 3 gets no new id: relations to it are dropped on the way in.
    manifest->SetSecond(1, 101);
    manifest->SetSecond(2, 102);
    ASSERT_TRUE(participant->Export(Exchange()));
    EXPECT_TRUE(segment->HasRecord(k2gsystem::Key(kQHTypeFamilyTree, group, 1)));

    auto other = NewTree();
    cJBRefPtr<cIQHExchangeParticipant> importer;
    ASSERT_TRUE(other->QueryInterface(kJBIID_cIQHExchangeParticipant, importer.ReceiveInto()));
    ASSERT_TRUE(importer->Import(Exchange()));
    EXPECT_EQ(Children(*other, 101), Ids{102});
    EXPECT_EQ(Relation(*other, 101, kQHRelationPartner), 0);
    EXPECT_EQ(Relation(*other, 102, kQHRelationFirstParent), 101);
    EXPECT_EQ(other->GetEntry(3), nullptr);
    EXPECT_EQ(other->GetEntry(1), nullptr);

    // Without an exported tree there is nothing to import.
    manifest->SetGroupValue(group + 1);
    EXPECT_FALSE(importer->Import(Exchange()));
    EXPECT_FALSE(importer->Export(nullptr));
}

TEST_F(FamilyExchange, PropertyTableCopiesSetsAndReportsMissingTranslations) {
    auto table = Make<cIQHPersonPropertyTable>(&QHCreatePersonPropertyTable, kJBIID_cIQHPersonPropertyTable);
    auto full = cJBRefPtr<cXKPropertyHolderBase>::Adopt(table->NewPropertySet());
    auto empty = cJBRefPtr<cXKPropertyHolderBase>::Adopt(table->NewPropertySet());
    ASSERT_TRUE(full && empty);
    full->SetProperty("mood", AnyUint32(5));
    table->Set(1, full.Get());
    table->Set(4, empty.Get());
    for (uint32_t id : {1u, 3u, 4u})
        manifest->Select(id);
    manifest->SetSecond(1, 101);
    manifest->SetSecond(4, 104);
    cJBRefPtr<cIQHExchangeParticipant> participant;
    ASSERT_TRUE(table->QueryInterface(kJBIID_cIQHExchangeParticipant, participant.ReceiveInto()));
    EXPECT_FALSE(participant->AddRelated(Exchange()));
    ASSERT_TRUE(participant->Export(Exchange()));

    auto other = Make<cIQHPersonPropertyTable>(&QHCreatePersonPropertyTable, kJBIID_cIQHPersonPropertyTable);
    cJBRefPtr<cIQHExchangeParticipant> importer;
    ASSERT_TRUE(other->QueryInterface(kJBIID_cIQHExchangeParticipant, importer.ReceiveInto()));
    EXPECT_FALSE(importer->Import(Exchange()));  // person 3 has no new id
    ASSERT_EQ(other->GetCount(), 1u);             // the empty set of 4 is not kept
    AnyUint32 mood;
    ASSERT_NE(other->Get(101), nullptr);
    ASSERT_TRUE(other->Get(101)->CopyPropertyTo("mood", mood));
    EXPECT_EQ(mood.Get(), 5u);

    // A record naming a key whose set is not stored reads the others.
    auto reread = Make<cIQHPersonPropertyTable>(&QHCreatePersonPropertyTable, kJBIID_cIQHPersonPropertyTable);
    reread->GetResourceInterface()->SetKey(k2gsystem::Key(kQHTypePersonPropertyTable, group, 0));
    EXPECT_FALSE(ReadBytes(*reread, Bytes().U32(1).U32(2).U32(1).U32(77).s));
    EXPECT_EQ(reread->GetCount(), 1u);
    EXPECT_NE(reread->Get(1), nullptr);
}

}  // namespace familyrecordstests
