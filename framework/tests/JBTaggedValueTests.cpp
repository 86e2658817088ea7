#include "framework/glue/h/JBTaggedValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/text/h/JBString.h"

namespace {

cJBTaggedValue Float(float f) {
    cJBTaggedValue v;
    v.SetFloat(f);
    return v;
}

cJBTaggedValue Pointer(JBWord w) {
    cJBTaggedValue v;
    v.SetPointer(w);
    return v;
}

cJBTaggedValue TableOf(const cJBTaggedTable& t) {
    cJBTaggedValue v;
    v.SetTable(t);
    return v;
}

std::string Text(const cJBTaggedValue& v) {
    cXKString s;
    if (!v.ToText(s))
        return "<none>";
    return s.CStr();
}

// ---------------------------------------------------------------- conversions

TEST(TaggedValue, NumbersConvertByKind) {
    struct Case {
        cJBTaggedValue value;
        int32_t integer;
        double real;
        const char* text;
    };
    const Case cases[] = {
        {Float(2.5f), 2, 2.5, "2.500000"},
        {Float(3.5f), 4, 3.5, "3.500000"},
        {Float(-2.5f), -2, -2.5, "-2.500000"},
        {Float(-2.6f), -3, -2.6f, "-2.600000"},
        {Float(1e20f), std::numeric_limits<int32_t>::max(), 1e20f, "100000002004087730000.000000"},
        {Float(std::nanf("")), 0, std::nan(""), "nan"},
        {cJBTaggedValue(int32_t{-7}), -7, -7.0, "-7"},
        {Pointer(0xFFFFFFFFu), -1, 4294967295.0, "-1"},
        {cJBTaggedValue(true), 0, 0.0, "true"},
        {cJBTaggedValue(false), 0, 0.0, "false"},
        {cJBTaggedValue("12"), 0, 0.0, "12"},
        {cJBTaggedValue(), 0, 0.0, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.value.ToInteger(), c.integer);
        if (std::isnan(c.real))
            EXPECT_TRUE(std::isnan(c.value.ToDouble()));
        else
            EXPECT_EQ(c.value.ToDouble(), c.real);
        EXPECT_EQ(Text(c.value), c.text);
    }
    EXPECT_EQ(Text(TableOf(cJBTaggedTable())), "<none>");
}

TEST(TaggedValue, EqualityNeedsTheSameKindAndPayload) {
    EXPECT_TRUE(cJBTaggedValue(int32_t{1}).Equals(cJBTaggedValue(int32_t{1})));
    EXPECT_FALSE(cJBTaggedValue(int32_t{1}).Equals(Pointer(1)));
    EXPECT_FALSE(cJBTaggedValue(int32_t{1}).Equals(cJBTaggedValue(true)));
    EXPECT_TRUE(Float(0.5f).Equals(Float(0.5f)));
    EXPECT_TRUE(cJBTaggedValue().IsEmpty());
    EXPECT_TRUE(cJBTaggedValue().Equals(Pointer(0)));
    EXPECT_EQ(cJBTaggedValue(int32_t{-1}).Hash(), 0xFFFFFFFFu);
}

// ---------------------------------------------------------------- strings

TEST(TaggedValue, StringsAreInternedAndGivenBack) {
    cIJBInternTable* table = JBGetTaggedValueStringTable();
    const uint32_t before = table->GetCount();
    {
        cJBTaggedValue a("tuning.speed");
        cJBTaggedValue b(std::string("tuning.").append("speed").c_str());
        EXPECT_EQ(a.GetString(), b.GetString());  // one handle for one text
        EXPECT_TRUE(a.Equals(b));
        EXPECT_EQ(a.Hash(), b.Hash());
        EXPECT_EQ(table->GetUseCount(a.GetString()), 2u);
        {
            cJBTaggedValue copy(a);
            EXPECT_EQ(table->GetUseCount(a.GetString()), 3u);
            copy.SetInteger(4);  // the setter gives the copy's use back
            EXPECT_EQ(table->GetUseCount(a.GetString()), 2u);
        }
        // Setting a value to its own text keeps the text alive.
        a.SetString(a.GetString());
        EXPECT_STREQ(a.GetString(), "tuning.speed");
        EXPECT_FALSE(a.Equals(cJBTaggedValue("tuning.Speed")));
        EXPECT_EQ(table->GetCount(), before + 1);
    }
    EXPECT_EQ(table->GetCount(), before);
    EXPECT_EQ(table->Find("tuning.speed"), nullptr);

    // A null text is a string value without a handle.
    cJBTaggedValue none(static_cast<const char*>(nullptr));
    EXPECT_EQ(none.GetKind(), kJBTaggedString);
    EXPECT_TRUE(none.Equals(cJBTaggedValue(static_cast<const char*>(nullptr))));
    EXPECT_FALSE(none.Equals(cJBTaggedValue("")));
    EXPECT_EQ(Text(none), "");
}

TEST(TaggedValue, AnInstalledTableServesTheValues) {
    cIJBInternTable* own = JBCreatePlainInternTable();
    JBSetTaggedValueStringTable(own);
    {
        cJBTaggedValue v("private");
        EXPECT_EQ(own->GetUseCount(v.GetString()), 1u);
        EXPECT_EQ(JBGetTaggedValueStringTable(), own);
    }
    EXPECT_EQ(own->GetCount(), 0u);
    JBSetTaggedValueStringTable(nullptr);
    EXPECT_NE(JBGetTaggedValueStringTable(), own);
    own->Release();
}

// ---------------------------------------------------------------- tables

TEST(TaggedValue, TablesAreCopiedAndCompareWhateverTheirOrder) {
    cJBTaggedTable forward;
    cJBTaggedTable backward;
    backward.rehash(7);
    for (int32_t i = 0; i < 40; ++i)
        forward.emplace(cJBTaggedValue(i), cJBTaggedValue(std::to_string(i).c_str()));
    for (int32_t i = 39; i >= 0; --i)
        backward.emplace(cJBTaggedValue(i), cJBTaggedValue(std::to_string(i).c_str()));
    cJBTaggedValue a = TableOf(forward);
    cJBTaggedValue b = TableOf(backward);
    EXPECT_TRUE(a.Equals(b));
    EXPECT_EQ(a.Hash(), 40u * 5 + 5);
    EXPECT_EQ(a.GetTable()->bucket_count(), forward.bucket_count());

    // Each value owns its copy.
    ASSERT_NE(a.GetTable(), &forward);
    forward.clear();
    EXPECT_EQ(a.GetTable()->size(), 40u);
    (*b.GetTable())[cJBTaggedValue(int32_t{3})].SetBool(true);
    EXPECT_FALSE(a.Equals(b));

    // Tables nest; a copy of a nested table is deep.
    cJBTaggedTable outer;
    outer[cJBTaggedValue("inner")] = a;
    cJBTaggedValue nested = TableOf(outer);
    cJBTaggedValue copy = nested;
    EXPECT_TRUE(copy.Equals(nested));
    (*copy.GetTable())[cJBTaggedValue("inner")].GetTable()->clear();
    EXPECT_FALSE(copy.Equals(nested));

    // Assigning a value from inside its own table.
    nested.Assign((*nested.GetTable())[cJBTaggedValue("inner")]);
    EXPECT_TRUE(nested.Equals(a));
    // A table as a key.
    cJBTaggedTable keyed;
    keyed[a] = cJBTaggedValue(int32_t{1});
    EXPECT_EQ(keyed.count(nested), 1u);
}

TEST(TaggedValue, ManyTablesComeAndGoFromThePool) {
    std::vector<cJBTaggedValue> values(200);
    cJBTaggedTable one;
    one[cJBTaggedValue(int32_t{1})] = cJBTaggedValue(true);
    for (int round = 0; round < 3; ++round) {
        for (auto& v : values)
            v.SetTable(one);
        for (auto& v : values)
            EXPECT_EQ(v.GetTable()->size(), 1u);
        for (std::size_t i = 0; i < values.size(); i += 2)
            values[i].Clear();
    }
}

// ---------------------------------------------------------------- streams

cJBTaggedValue Sample() {
    cJBTaggedTable inner;
    inner[cJBTaggedValue("x")] = Float(1.25f);
    inner[cJBTaggedValue(int32_t{-3})] = Pointer(0xDEADBEEFu);
    cJBTaggedTable outer;
    outer[cJBTaggedValue("inner")] = TableOf(inner);
    outer[cJBTaggedValue(true)] = cJBTaggedValue("yes");
    outer[cJBTaggedValue("empty")] = cJBTaggedValue();
    return TableOf(outer);
}

TEST(TaggedValue, StreamFormRoundTrips) {
    cJBTaggedValue value = Sample();
    cXKMemoryStream stream;
    ASSERT_TRUE(value.Write(stream));
    cJBTaggedValue back;
    ASSERT_TRUE(back.Read(stream));
    EXPECT_TRUE(back.Equals(value));
    EXPECT_EQ(stream.GetRemaining(), 0u);

    // The exact bytes of the simple kinds.
    cXKMemoryStream bytes;
    cJBTaggedValue(true).Write(bytes);
    cJBTaggedValue(int32_t{-2}).Write(bytes);
    cJBTaggedValue("ab").Write(bytes);
    const uint8_t expected[] = {3, 1, 0, 0, 0, 1, 0xFE, 0xFF, 0xFF, 0xFF, 4, 2, 'a', 'b'};
    ASSERT_EQ(bytes.GetSize(), sizeof expected);
    EXPECT_EQ(std::memcmp(bytes.GetBuffer(), expected, sizeof expected), 0);

    // Any non-zero word reads as true.
    const uint8_t truth[] = {3, 7, 0, 0, 0};
    cXKMemoryStream in;
    in.Write(truth, sizeof truth);
    cJBTaggedValue t;
    ASSERT_TRUE(t.Read(in));
    EXPECT_TRUE(t.GetBool());
}

TEST(TaggedValue, BadStreamsLeaveTheValueAsItWas) {
    cXKMemoryStream whole;
    ASSERT_TRUE(Sample().Write(whole));
    const uint32_t size = whole.GetSize();
    for (uint32_t cut = 0; cut < size; ++cut) {
        cXKMemoryStream in;
        in.Write(whole.GetBuffer(), cut);
        cJBTaggedValue v(int32_t{9});
        EXPECT_FALSE(v.Read(in)) << cut;
        EXPECT_EQ(v.ToInteger(), 9);
    }

    // An unknown kind, and a claimed count far beyond the data.
    const uint8_t unknown[] = {6, 0, 0, 0, 0};
    const uint8_t huge[] = {5, 0xFF, 0xFF, 0xFF, 0xFF, 1, 1, 0, 0, 0, 1, 2, 0, 0, 0};
    for (auto [data, n] : {std::pair{unknown, sizeof unknown}, std::pair{huge, sizeof huge}}) {
        cXKMemoryStream in;
        in.Write(data, static_cast<uint32_t>(n));
        cJBTaggedValue v;
        EXPECT_FALSE(v.Read(in));
        EXPECT_TRUE(v.IsEmpty());
    }
}

TEST(TaggedValue, NestingDeeperThanTheBoundIsRefused) {
    for (uint32_t depth : {kJBTaggedMaxDepth, kJBTaggedMaxDepth + 1}) {
        cXKMemoryStream in;
        // depth tables, each the only value of the one around it, keyed 0.
        for (uint32_t i = 0; i < depth; ++i) {
            in.WriteUInt8(kJBTaggedTable);
            in.WriteUInt32(i + 1 < depth ? 1 : 0);
            if (i + 1 < depth) {
                in.WriteUInt8(kJBTaggedInteger);
                in.WriteInt32(0);
            }
        }
        cJBTaggedValue v;
        EXPECT_EQ(v.Read(in), depth <= kJBTaggedMaxDepth) << depth;
    }
}

// ---------------------------------------------------------------- data tables

using TablesRef = cJBRefPtr<cIQHDataTables>;

TablesRef NewTables() {
    // Registered here until the application's director registers the class.
    cJBPlainDirector director(0x7E57DA7A);
    JBRegisterDataTablesClass(director);
    void* out = nullptr;
    EXPECT_TRUE(director.GetClassObject(kJBCLSID_cQHDataTables, kJBIID_cIQHDataTables, &out));
    return TablesRef::Adopt(static_cast<cIQHDataTables*>(out));
}

TEST(DataTables, AnswersItsInterfacesAndKey) {
    TablesRef tables = NewTables();
    ASSERT_TRUE(tables);
    EXPECT_EQ(tables->GetRefCount(), 1u);
    for (uint32_t iid : {kJBIID_cIJBUnknown, kJBIID_cIJBResourceFlags, kJBIID_cIJBPersistResource}) {
        void* out = nullptr;
        ASSERT_TRUE(tables->QueryInterface(iid, &out));
        EXPECT_EQ(out, tables.Get());
        tables->Release();
    }
    void* streamable = nullptr;
    ASSERT_TRUE(tables->QueryInterface(kJBIID_cIJBStreamable, &streamable));
    EXPECT_EQ(streamable, tables->GetStreamable());
    EXPECT_EQ(tables->GetStreamable()->GetClassId(), kJBCLSID_cQHDataTables);
    tables->Release();
    void* none = nullptr;
    EXPECT_FALSE(tables->QueryInterface(0x12345678, &none));

    EXPECT_TRUE(tables->IsModified());  // a new resource is unsaved
    tables->SetKey({1, 2, 3, 4});
    tables->SetInstance(9);
    cJBResourceKey key;
    tables->GetKey(key);
    EXPECT_EQ(key, (cJBResourceKey{1, 2, 9, 4}));

    cXKMemoryStream name;
    ASSERT_TRUE(tables->WriteTypeName(name));
    cXKString read;
    ASSERT_TRUE(name.ReadString(read));
    EXPECT_STREQ(read.CStr(), "cQHDataTables");
}

TEST(DataTables, TablesValuesAndTheModifiedFlag) {
    TablesRef tables = NewTables();
    ASSERT_TRUE(tables->AddTable(7, cXKString("tuning")));
    EXPECT_FALSE(tables->AddTable(7, cXKString("other")));
    cXKString name;
    ASSERT_TRUE(tables->GetTableName(7, name));
    EXPECT_STREQ(name.CStr(), "tuning");
    ASSERT_TRUE(tables->AddTable(2, cXKString("ui")));
    JBTableIdList ids{99};
    tables->GetTableIds(ids);
    EXPECT_EQ(ids, (JBTableIdList{99, 2, 7}));

    const cJBTaggedValue key("speed");
    tables->SetModified(false);
    ASSERT_TRUE(tables->SetValue(7, key, Float(1.5f)));
    EXPECT_TRUE(tables->IsModified());
    tables->SetModified(false);
    ASSERT_TRUE(tables->SetValue(7, key, Float(1.5f)));  // the same value
    EXPECT_FALSE(tables->IsModified());
    EXPECT_FALSE(tables->SetValue(8, key, Float(1.5f)));
    EXPECT_DOUBLE_EQ(tables->GetFloat(7, "speed"), 1.5);
    EXPECT_EQ(tables->GetInteger(7, "speed"), 2);
    EXPECT_EQ(tables->GetIntegerAlias(7, "speed"), 2);

    // A missing key reads as 0 and leaves an empty entry, unsaved changes
    // untouched.
    EXPECT_EQ(tables->GetInteger(7, "missing"), 0);
    EXPECT_FALSE(tables->GetBool(7, "flag"));
    EXPECT_FALSE(tables->IsModified());
    cJBTaggedValue got(int32_t{5});
    ASSERT_TRUE(tables->GetValue(7, cJBTaggedValue("missing"), got));
    EXPECT_TRUE(got.IsEmpty());
    EXPECT_EQ(tables->GetFloat(8, "speed"), 0.0);

    tables->SetValue(7, cJBTaggedValue("flag"), cJBTaggedValue(true));
    EXPECT_TRUE(tables->GetBool(7, "flag"));
    EXPECT_TRUE(tables->HasValue(7, cJBTaggedValue("flag")));
    ASSERT_TRUE(tables->RemoveValue(7, cJBTaggedValue("flag")));
    EXPECT_FALSE(tables->HasValue(7, cJBTaggedValue("flag")));

    cJBTaggedTable copy;
    ASSERT_TRUE(tables->GetTable(7, copy));
    EXPECT_EQ(copy.size(), 2u);  // "speed" and the "missing" that a read left
    copy.clear();
    copy[cJBTaggedValue(int32_t{1})] = cJBTaggedValue(int32_t{2});
    ASSERT_TRUE(tables->SetTable(2, copy));
    EXPECT_EQ(tables->GetTableData(2)->size(), 1u);
    EXPECT_EQ(tables->GetTableData(3), nullptr);
    ASSERT_TRUE(tables->ClearTable(2));
    EXPECT_TRUE(tables->GetTableData(2)->empty());
    ASSERT_TRUE(tables->RemoveTable(2));
    EXPECT_FALSE(tables->RemoveTable(2));
    EXPECT_FALSE(tables->HasTable(2));
    tables->RemoveAllTables();
    EXPECT_TRUE(tables->IsEmpty());
}

TEST(DataTables, WriteAndReadKeepEveryTable) {
    TablesRef tables = NewTables();
    tables->AddTable(3, cXKString("three"));
    tables->AddTable(1, cXKString("one"));
    tables->SetValue(3, cJBTaggedValue("nested"), Sample());
    tables->SetValue(1, cJBTaggedValue(int32_t{4}), Float(-0.5f));
    cXKMemoryStream stream;
    ASSERT_TRUE(tables->GetStreamable()->Write(stream));

    TablesRef back = NewTables();
    back->AddTable(9, cXKString("gone"));
    ASSERT_TRUE(back->GetStreamable()->Read(stream));
    EXPECT_FALSE(back->IsModified());
    JBTableIdList ids;
    back->GetTableIds(ids);
    EXPECT_EQ(ids, (JBTableIdList{1, 3}));
    cXKString name;
    back->GetTableName(3, name);
    EXPECT_STREQ(name.CStr(), "three");
    cJBTaggedValue nested;
    ASSERT_TRUE(back->GetValue(3, cJBTaggedValue("nested"), nested));
    EXPECT_TRUE(nested.Equals(Sample()));

    // A damaged copy is refused and the tables stay as they were.
    for (uint32_t cut : {4u, 12u, stream.GetSize() - 1}) {
        cXKMemoryStream damaged;
        damaged.Write(stream.GetBuffer(), cut);
        back->SetModified(true);
        EXPECT_FALSE(back->GetStreamable()->Read(damaged)) << cut;
        EXPECT_TRUE(back->HasTable(3));
        EXPECT_TRUE(back->IsModified());
    }
}

}  // namespace
