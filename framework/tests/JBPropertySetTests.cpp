#include "framework/diagnostics/h/JBPropertySet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/text/h/JBString.h"

namespace {

// Sets live by their reference count; the holder drops the creator's one.
template <class Set>
struct SetRef {
    Set* set = new Set();
    SetRef() { set->AddRef(); }
    ~SetRef() { set->Release(); }
    Set* operator->() const { return set; }
    Set& operator*() const { return *set; }
};

std::vector<uint32_t> KeysOf(cJBPropertySetUint32& set) {
    std::vector<uint32_t> keys;
    uint32_t key;
    Any* value;
    for (bool more = set.First(&key, &value); more; more = set.Next(&key, &value))
        keys.push_back(key);
    return keys;
}

std::vector<std::string> NamesOf(cXKPropertyHolderBase& set) {
    std::vector<std::string> names;
    std::string name;
    Any* value;
    for (bool more = set.First(&name, &value); more; more = set.Next(&name, &value))
        names.push_back(name);
    return names;
}

TEST(PropertyValues, AssignAndCompare) {
    AnyUint32 u(5);
    EXPECT_FALSE(u.Assign(AnyFloat32(1.5f)));
    EXPECT_EQ(u.Get(), 5u);
    EXPECT_TRUE(u.Assign(AnyUint32(0xFFFFFFFF)));
    EXPECT_EQ(u.Compare(AnyUint32(1)), 1);  // unsigned
    EXPECT_EQ(AnySint32(-1).Compare(AnySint32(1)), -1);
    EXPECT_EQ(AnyBoolean(true).Compare(AnyBoolean(true)), 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(AnyFloat32(nan).Compare(AnyFloat32(1)), 1);
    EXPECT_EQ(AnyFloat32(nan).Compare(AnyFloat32(nan)), 0);
    EXPECT_EQ(AnyString("abc").Compare(AnyString("abd")), -1);
    EXPECT_EQ(AnyString("B").Compare(AnyString("a")), -1);  // case-sensitive
    EXPECT_NE(AnyUint32(1).Compare(AnySint32(1)), 0);
    EXPECT_EQ(AnyVector3(1, 2, 3).Compare(AnyVector3(1, 2, 4)), -1);

    AnyString s("one");
    AnyString t(s);
    s.Set("two");  // copies share the string but never see a change
    EXPECT_STREQ(t.CStr(), "one");
    EXPECT_TRUE(t.Assign(s));
    EXPECT_TRUE(t.Assign(t));
    EXPECT_STREQ(t.CStr(), "two");

    const char* names[] = {"AnyUint32", "AnySint32", "AnyFloat32", "AnyBoolean",
                           "AnyString", "AnyVector3", "AnyStringSet", "AnyAny"};
    std::unique_ptr<Any> values[] = {
        std::make_unique<AnyUint32>(), std::make_unique<AnySint32>(), std::make_unique<AnyFloat32>(),
        std::make_unique<AnyBoolean>(), std::make_unique<AnyString>(), std::make_unique<AnyVector3>(),
        std::make_unique<AnyStringSet>(), std::make_unique<AnyAny>()};
    const uint32_t ids[] = {0xEB61E4F7, 0x0C264712, 0xABC78708, 0xCBA908E1,
                            0x0B8BEA18, 0x2BCB870C, 0xAD9A861E, 0xAE24D4F7};
    for (int i = 0; i < 8; ++i) {
        EXPECT_STREQ(values[i]->GetTypeName(), names[i]);
        EXPECT_EQ(values[i]->GetTypeId(), ids[i]) << names[i];
        std::unique_ptr<Any> clone(values[i]->Clone());
        EXPECT_EQ(clone->GetTypeId(), ids[i]);
        EXPECT_EQ(clone->Compare(*values[i]), 0) << names[i];
    }

    AnyStringSet set;
    EXPECT_TRUE(set.Insert("b"));
    EXPECT_TRUE(set.Insert("a"));
    EXPECT_FALSE(set.Insert("a"));
    EXPECT_TRUE(set.Contains("b"));
    EXPECT_TRUE(set.Erase("b"));
    EXPECT_EQ(set.Count(), 1u);
}

TEST(PropertySetUint32, SetGetAndTypeRefusal) {
    SetRef<cJBPropertySetUint32> set;
    uint32_t key = 0;
    Any* value = nullptr;
    EXPECT_EQ(set->Count(), 0u);
    EXPECT_FALSE(set->First(&key, &value));

    EXPECT_TRUE(set->SetProperty(7, AnyUint32(3)));
    EXPECT_FALSE(set->SetProperty(7, AnyFloat32(2.5f)));
    ASSERT_NE(set->GetProperty(7), nullptr);
    EXPECT_EQ(set->GetProperty(7)->GetTypeId(), AnyUint32::kTypeId);
    EXPECT_TRUE(set->SetProperty(7, AnyUint32(4)));
    EXPECT_EQ(static_cast<AnyUint32*>(set->GetProperty(7))->Get(), 4u);
    EXPECT_EQ(set->Count(), 1u);

    AnyUint32 target;
    EXPECT_TRUE(set->CopyPropertyTo(7, target));
    EXPECT_EQ(target.Get(), 4u);
    AnySint32 wrong;
    EXPECT_FALSE(set->CopyPropertyTo(7, wrong));
    EXPECT_FALSE(set->CopyPropertyTo(8, target));
    EXPECT_FALSE(set->HasProperty(8));
    EXPECT_EQ(set->GetProperty(8), nullptr);

    EXPECT_FALSE(set->AddPropertyIfAbsent(7, AnyUint32(9)));
    EXPECT_EQ(static_cast<AnyUint32*>(set->GetProperty(7))->Get(), 4u);
    EXPECT_TRUE(set->AddPropertyIfAbsent(2, AnyString("two")));

    EXPECT_TRUE(set->RemoveProperty(7));
    EXPECT_FALSE(set->RemoveProperty(7));
    EXPECT_EQ(KeysOf(*set), std::vector<uint32_t>{2});

    cXKString name;
    EXPECT_STREQ(set->GetKeyName(255, name), "0x000000ff");

    void* out = nullptr;
    ASSERT_TRUE(set->QueryInterface(kJBIID_cJBPropertySetUint32, &out));
    EXPECT_EQ(out, set.set);
    EXPECT_EQ(set->Release(), 1u);
    EXPECT_FALSE(set->QueryInterface(kJBIID_cXKPropertyHolderBase, &out));
}

TEST(PropertySetUint32, OtherValuesAreOwnedClones) {
    SetRef<cJBPropertySetUint32> set;
    AnyVector3 v(1, 2, 3);
    ASSERT_TRUE(set->SetProperty(1, v));
    v.Set(9, 9, 9);
    auto* stored = dynamic_cast<AnyVector3*>(set->GetProperty(1));
    ASSERT_NE(stored, nullptr);  // the clone itself, not its box
    EXPECT_EQ(stored->X(), 1.0f);
    EXPECT_TRUE(set->SetProperty(1, v));  // assigned into the clone
    EXPECT_EQ(stored->X(), 9.0f);
    EXPECT_FALSE(set->SetProperty(1, AnyUint32(1)));

    // Many keys in shuffled order: the entries move as the vector grows, and
    // iteration stays in unsigned key order.
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < 40; ++i) {
        const uint32_t key = (i * 0x9E3779B9u) | 2;
        expected.push_back(key);
        if (i % 3 == 0) {
            AnyStringSet strings;
            strings.Insert(std::to_string(key));
            set->SetProperty(key, strings);
        } else {
            set->SetProperty(key, AnyString(std::to_string(key).c_str()));
        }
    }
    expected.push_back(1);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(KeysOf(*set), expected);
    for (uint32_t key : expected) {
        Any* value = set->GetProperty(key);
        ASSERT_NE(value, nullptr);
        if (auto* s = dynamic_cast<AnyString*>(value)) {
            EXPECT_EQ(s->CStr(), std::to_string(key));
        } else if (auto* ss = dynamic_cast<AnyStringSet*>(value)) {
            EXPECT_TRUE(ss->Contains(std::to_string(key)));
        }
    }

    // A copy holds clones of its own: the source may go first.
    SetRef<cJBPropertySetUint32> copy;
    copy->SetProperty(12345, AnyBoolean(true));
    copy->CopyFrom(*set);
    set->RemoveAll();
    EXPECT_EQ(set->Count(), 0u);
    EXPECT_EQ(copy->Count(), expected.size());
    EXPECT_FALSE(copy->HasProperty(12345));
    EXPECT_EQ(dynamic_cast<AnyVector3*>(copy->GetProperty(1))->Z(), 9.0f);

    copy->CopyFrom(*copy);  // onto itself: nothing changes
    EXPECT_EQ(copy->Count(), expected.size());
}

TEST(PropertySetUint32, IterationCursor) {
    SetRef<cJBPropertySetUint32> set;
    set->SetProperty(0x80000000u, AnySint32(-1));
    set->SetProperty(5, AnySint32(5));
    set->SetProperty(1, AnySint32(1));
    uint32_t key = 0;
    Any* value = nullptr;
    ASSERT_TRUE(set->First(&key, &value));
    EXPECT_EQ(key, 1u);
    EXPECT_FALSE(set->Next(nullptr, &value));  // the cursor stays
    ASSERT_TRUE(set->Next(&key, &value));
    EXPECT_EQ(key, 5u);
    ASSERT_TRUE(set->Next(&key, &value));
    EXPECT_EQ(key, 0x80000000u);
    EXPECT_EQ(static_cast<AnySint32*>(value)->Get(), -1);
    EXPECT_FALSE(set->Next(&key, &value));
    EXPECT_FALSE(set->Next(&key, &value));
    EXPECT_FALSE(set->First(&key, nullptr));
}

TEST(PropertySetString, NamesAndOffsets) {
    SetRef<cJBPropertySetString> set;
    set->SetProperty("a", AnyUint32(1));
    set->SetProperty("bb", AnyUint32(2));
    set->SetProperty("c", AnyVector3(0, 0, 3));
    EXPECT_EQ(set->FindNameOffset("C"), 5u);

    ASSERT_TRUE(set->RemoveProperty("BB"));
    EXPECT_FALSE(set->HasProperty("bb"));
    const uint32_t c = set->FindNameOffset("c");
    EXPECT_EQ(c, 2u);
    ASSERT_NE(dynamic_cast<AnyVector3*>(set->GetProperty("c")), nullptr);
    cXKString name;
    EXPECT_STREQ(set->GetKeyName(c, name), "c");
    EXPECT_EQ(NamesOf(*set), (std::vector<std::string>{"a", "c"}));

    // The same name in another case is the same property.
    EXPECT_TRUE(set->SetProperty("A", AnyUint32(10)));
    EXPECT_EQ(set->Count(), 2u);
    EXPECT_EQ(static_cast<AnyUint32*>(set->GetProperty("a"))->Get(), 10u);
    EXPECT_FALSE(set->AddPropertyIfAbsent("a", AnyUint32(11)));

    // Removing a name with no property leaves it in the buffer.
    EXPECT_EQ(set->FindOrAddName("unused"), 4u);
    EXPECT_FALSE(set->RemoveProperty("unused"));
    EXPECT_FALSE(set->RemoveProperty("never"));
    EXPECT_EQ(set->FindNameOffset("unused"), 4u);
    EXPECT_EQ(set->GetProperty("never"), nullptr);

    // RemoveAll keeps the names, and a former name gets its old offset back.
    set->RemoveAll();
    EXPECT_EQ(set->Count(), 0u);
    set->SetProperty("C", AnyBoolean(true));
    EXPECT_EQ(set->FindNameOffset("c"), c);
    EXPECT_EQ(NamesOf(*set), std::vector<std::string>{"c"});  // the stored spelling

    EXPECT_STREQ(set->GetKeyName(1000, name), "0x000003e8");
    AnyBoolean target;
    EXPECT_TRUE(set->CopyPropertyTo("C", target));
    EXPECT_TRUE(target.Get());
}

TEST(PropertySetString, CopyFromAndIteration) {
    SetRef<cJBPropertySetString> source;
    source->SetProperty("speed", AnyFloat32(1.5f));
    source->SetProperty("label", AnyString("x"));
    AnyStringSet tags;
    tags.Insert("t");
    source->SetProperty("tags", tags);

    SetRef<cJBPropertySetString> target;
    target->SetProperty("old", AnySint32(1));
    target->CopyFrom(*source);
    EXPECT_EQ(NamesOf(*target), (std::vector<std::string>{"speed", "label", "tags"}));
    EXPECT_FALSE(target->HasProperty("old"));

    target->CopyFrom(*target);
    EXPECT_EQ(target->Count(), 3u);

    std::string name;
    Any* value = nullptr;
    EXPECT_FALSE(target->First(nullptr, &value));
    ASSERT_TRUE(target->First(&name, &value));
    EXPECT_EQ(name, "speed");

    void* out = nullptr;
    ASSERT_TRUE(target->QueryInterface(kJBIID_cXKPropertyHolderBase, &out));
    EXPECT_EQ(target->Release(), 1u);
}

}  // namespace
