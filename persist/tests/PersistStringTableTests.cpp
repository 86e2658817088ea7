#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/text/h/JBLocale.h"
#include "framework/text/h/JBLocalizedString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/framework/h/XKStringResource.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "persist/game/h/QHStringTable.h"
#include "persist/tests/PersistSystemTestSupport.h"

namespace persist_string_table_tests {

using namespace k2gsystem;

constexpr uint32_t kSTR = 0x53545223;
constexpr uint32_t kCTSS = 0x43545353;
constexpr uint32_t kCATS = 0x43415453;

cXKString Text(const std::string& s) { return cXKString(s.c_str()); }

// Stored bytes, assembled by hand.
std::string LE16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
const std::string kNul(1, '\0');
std::string Z(const std::string& s) { return s + kNul; }
// A stream string: a base-128 length, low group first, then the bytes.
std::string S(const std::string& s) {
    std::string out;
    uint32_t n = static_cast<uint32_t>(s.size());
    do {
        const uint8_t b = n & 0x7F;
        n >>= 7;
        out.push_back(static_cast<char>(n ? b | 0x80 : b));
    } while (n);
    return out + s;
}
// An entry of the form that carries every language.
std::string Entry(uint8_t code, const std::string& value, const std::string& comment) {
    return std::string(1, static_cast<char>(code)) + Z(value) + Z(comment);
}

cJBRefPtr<cIQHMemoryRecord> Data(const std::string& bytes) { return k2gsystem::MemoryRecordOf(bytes); }

std::string Str(const cIJBString* text) { return text ? text->CStr() : "<null>"; }

// Every string of a language, "<none>" for a number GetString refuses.
std::vector<std::string> All(cIQHStringTable& table, uint8_t lang) {
    std::vector<std::string> out;
    for (int32_t i = 1, n = table.GetCount(lang); i <= n; ++i) {
        cXKString text("<none>");
        table.GetString(text, i, lang);
        out.push_back(text.CStr());
    }
    return out;
}
std::vector<std::string> Comments(cIQHStringTable& table) {
    std::vector<std::string> out;
    cXKString text;
    for (int32_t i = 1; table.GetComment(text, i); ++i)
        out.push_back(text.CStr());
    return out;
}

// A running persistence system with one writable package in the user data
// folder, open as a resource file.
class PersistStringTable : public ::testing::Test {
protected:
    void SetUp() override {
        host.Start();
        ASSERT_TRUE(host.RegisterLocale());
        file = NewFile();
        ASSERT_EQ(file->Open(Text(host.P("user/Texts.package")), 1), 0);
    }
    void TearDown() override {
        SetLanguage(1);
        file.Reset();
    }
    static void SetLanguage(uint32_t code) {
        ASSERT_TRUE(GetLocale()->SetLanguage(code));
        QHResetStringTableLanguage();
    }
    cJBRefPtr<cIQHResourceFile> NewFile() {
        cJBRefPtr<cIQHResourceFile> made;
        EXPECT_TRUE(
            GetCOM()->GetClassObject(kQHCLSID_cQHResourceFile, kJBIID_cIQHResourceFile, made.ReceiveInto()));
        return made;
    }
    void Put(uint16_t id, const std::string& payload, const std::string& name = "Table", uint32_t type = kSTR) {
        ASSERT_EQ(file->WriteResource(Data(payload).Get(), type, id, Text(name), 1), 0);
    }
    static cJBRefPtr<cIQHStringTable> NewTable() {
        cJBRefPtr<cIQHStringTable> table;
        EXPECT_TRUE(GetCOM()->GetClassObject(kQHCLSID_cQHStringTable, kJBIID_cIQHStringTable, table.ReceiveInto()));
        return table;
    }
    cJBRefPtr<cIQHStringTable> Bound(uint16_t id) {
        auto table = NewTable();
        table->Bind(file.Get(), id);
        return table;
    }
    std::string Stored(uint16_t id, uint32_t type = kSTR) {
        return ReadText(*host.Mounted("Texts.package"), Key(type, file->GetGroup(), id));
    }

    cSystemHost host;
    cJBRefPtr<cIQHResourceFile> file;
};

// ---------------------------------------------------------------- stored forms

TEST_F(PersistStringTable, ReadsEveryStoredFormByLanguage) {
    struct Case {
        const char* what;
        std::string payload;
        uint8_t lang;
        std::vector<std::string> values;  // GetCount(lang) strings, with fallback
        std::vector<std::string> comments;
    };
    const std::string legacyText = std::string("it") + static_cast<char>(0xD5) + "s n" + static_cast<char>(0xA1);
    const std::vector<Case> cases = {
        {"all languages: code 1 is index 0", LE16(0xFFFD) + LE16(3) + Entry(1, "one", "c1") + Entry(5, "cinq", "c5") +
                                                 Entry(1, "two", "c2"),
         0, {"one", "two"}, {"c1", "c2"}},
        {"all languages: code 5 is index 4", LE16(0xFFFD) + LE16(3) + Entry(1, "one", "c1") + Entry(5, "cinq", "c5") +
                                                 Entry(1, "two", "c2"),
         4, {"cinq"}, {"c1", "c2"}},
        {"all languages: an entry of code 0 belongs to none", LE16(0xFFFD) + LE16(2) + Entry(0, "x", "") +
                                                                  Entry(1, "a", ""),
         0, {"a"}, {""}},
        {"a negative count holds nothing", LE16(0xFFFD) + LE16(0x8001) + Entry(1, "a", ""), 0, {}, {}},
        {"a value without its terminator ends the parse", LE16(0xFFFD) + LE16(3) + Entry(1, "a", "") + "\x01" "b",
         0, {"a"}, {""}},
        {"values and comments", LE16(0xFFFE) + LE16(2) + Z("v1") + Z("k1") + Z("v2") + Z("k2"), 0, {"v1", "v2"},
         {"k1", "k2"}},
        {"values and comments in another language fall back", LE16(0xFFFE) + LE16(1) + Z("v1") + Z("k1"), 3,
         {"v1"}, {"k1"}},
        {"values only", LE16(0xFFFF) + LE16(2) + Z("p") + Z("q"), 0, {"p", "q"}, {}},
        {"values only, asked in language 3", LE16(0xFFFF) + LE16(2) + Z("p") + Z("q"), 3, {"p", "q"}, {}},
        {"stream groups: the group of the language",
         LE16(0xFFF6) + LE16(2) + kNul + LE16(1) + "ab" + S("zero") + S("z") + "\x02" + LE16(2) + "ab" + S("two") +
             S("t") + "ab" + S(std::string(200, 'L')) + S(""),
         2, {"two", std::string(200, 'L')}, {"z"}},
        {"stream groups: a group cut short keeps what was read",
         LE16(0xFFF6) + LE16(1) + kNul + LE16(3) + "ab" + S("a") + S("x") + "ab" + S("b"), 0, {"a"}, {"x"}},
        {"legacy list", std::string("\x00\x03", 2) + "\x02hi" + static_cast<char>(legacyText.size()) + legacyText +
                            kNul,
         0, {"hi", "it's no", ""}, {}},
        {"legacy lengths above 127, cut by the payload",
         std::string("\x00\x02", 2) + static_cast<char>(130) + std::string(130, 'w') + static_cast<char>(200) + "x",
         0, {std::string(130, 'w')}, {}},
        {"legacy list in another language falls back", std::string("\x00\x01", 2) + "\x01z", 7, {"z"}, {}},
        {"a payload of one byte", "\x01", 0, {}, {}},
    };
    uint16_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(id, c.payload);
        auto table = Bound(id);
        EXPECT_EQ(All(*table, c.lang), c.values);
        EXPECT_EQ(Comments(*table), c.comments);
        cXKString name;
        EXPECT_TRUE(table->GetName(name));
        EXPECT_STREQ(name.CStr(), "Table");
        ++id;
    }
}

TEST_F(PersistStringTable, ConvertsValuesButNotComments) {
    const std::string bullet = "a\xE2\x80\xA2" "b";
    const std::string crlf = "a\r\nb";
    Put(1, LE16(0xFFFD) + LE16(3) + Entry(1, crlf, crlf) + Entry(19, bullet, bullet) + Entry(1, bullet, ""));
    auto table = Bound(1);
    EXPECT_EQ(All(*table, 0), (std::vector<std::string>{"a\rb", bullet}));
    EXPECT_EQ(Comments(*table), (std::vector<std::string>{crlf, ""}));
    // Bullets mark optional breaks only in the one language that uses them.
    cXKString text;
    ASSERT_TRUE(table->GetString(text, 1, 18));
    EXPECT_STREQ(text.CStr(), "a\xE2\x80\x8B" "b");

    // The stream form converts the same way; the legacy form keeps its bytes.
    Put(2, LE16(0xFFF6) + LE16(1) + "\x12" + LE16(1) + "ab" + S(bullet + "\r\n") + S(""));
    EXPECT_EQ(All(*Bound(2), 18), (std::vector<std::string>{"a\xE2\x80\x8B" "b\r"}));
    Put(3, std::string("\x00\x01", 2) + "\x02\xE9\x41");
    EXPECT_EQ(All(*Bound(3), 0), (std::vector<std::string>{"\xE9\x41"}));
}

TEST_F(PersistStringTable, FallsBackToLanguageZero) {
    Put(1, LE16(0xFFFD) + LE16(4) + Entry(1, "one", "") + Entry(1, "two", "") + Entry(3, "", "") +
               Entry(3, "deux", ""));
    auto table = Bound(1);
    cXKString text("unchanged");
    ASSERT_TRUE(table->GetString(text, 1, 2));
    EXPECT_STREQ(text.CStr(), "one");  // empty in language 2
    EXPECT_EQ(Str(table->GetStringRef(2, 2)), "deux");
    EXPECT_EQ(table->GetCount(2), 2);
    EXPECT_EQ(table->GetCount(9), 0);  // stored without strings: counted as such
    ASSERT_TRUE(table->GetString(text, 1, 9));
    EXPECT_STREQ(text.CStr(), "one");
    // Beyond every list: nothing, and out stays as it was.
    text.SetCStr("unchanged");
    EXPECT_FALSE(table->GetString(text, 3, 2));
    EXPECT_FALSE(table->GetString(text, 0, 0));
    EXPECT_STREQ(text.CStr(), "unchanged");
    EXPECT_EQ(Str(table->GetStringRef(3, 0)), "");
    EXPECT_EQ(table->GetStringRef(3, 0), table->GetStringRef(-1, 5));

    // The current language is the locale's, looked up once per run.
    SetLanguage(3);
    ASSERT_TRUE(table->GetString(text, 2, kQHCurrentLanguage));
    EXPECT_STREQ(text.CStr(), "deux");
    ASSERT_TRUE(GetLocale()->SetLanguage(1));
    ASSERT_TRUE(table->GetString(text, 2, kQHCurrentLanguage));
    EXPECT_STREQ(text.CStr(), "deux");
    QHResetStringTableLanguage();
    ASSERT_TRUE(table->GetString(text, 2, kQHCurrentLanguage));
    EXPECT_STREQ(text.CStr(), "two");

    // A missing record or a table without a group holds only what is set.
    auto missing = Bound(99);
    EXPECT_EQ(missing->GetCount(0), 0);
    auto detached = NewTable();
    detached->SetString(Text("mine"), 1, 0);
    EXPECT_EQ(All(*detached, 0), (std::vector<std::string>{"mine"}));
}

// ---------------------------------------------------------------- editing

TEST_F(PersistStringTable, EditsKeepLanguagesAndCommentsNumberedAlike) {
    Put(1, LE16(0xFFFD) + LE16(4) + Entry(1, "a", "ca") + Entry(1, "b", "cb") + Entry(1, "c", "cc") +
               Entry(2, "A", ""));
    auto table = Bound(1);
    // An empty language starts from language 0's strings.
    table->SetString(Text("s"), 5, 2);
    // String 4 is empty there and language 0 has none: no string.
    EXPECT_EQ(All(*table, 2), (std::vector<std::string>{"a", "b", "c", "<none>", "s"}));
    table->SetString(Text("ignored"), 0, 0);
    EXPECT_EQ(All(*table, 0), (std::vector<std::string>{"a", "b", "c"}));

    table->InsertString(Text("new"), 2);
    EXPECT_EQ(All(*table, 0), (std::vector<std::string>{"a", "new", "b", "c"}));
    EXPECT_EQ(All(*table, 1), (std::vector<std::string>{"A", "new"}));
    EXPECT_EQ(All(*table, 2), (std::vector<std::string>{"a", "new", "b", "c", "<none>", "s"}));
    EXPECT_EQ(Comments(*table), (std::vector<std::string>{"ca", "", "cb", "cc"}));
    table->InsertString(Text("ignored"), 0);
    EXPECT_EQ(table->GetCount(0), 4);

    table->RemoveString(1);
    EXPECT_EQ(All(*table, 0), (std::vector<std::string>{"new", "b", "c"}));
    EXPECT_EQ(All(*table, 1), (std::vector<std::string>{"new"}));
    EXPECT_EQ(Comments(*table), (std::vector<std::string>{"", "cb", "cc"}));

    auto fresh = NewTable();
    fresh->SetComment(Text("c"), 4);
    EXPECT_EQ(Comments(*fresh), (std::vector<std::string>{"", "", "", "c"}));
    fresh->SetComment(Text("d"), 2);
    EXPECT_EQ(Comments(*fresh), (std::vector<std::string>{"", "d", "", "c"}));
}

TEST_F(PersistStringTable, SortsByBytesAPrefixFirst) {
    auto table = NewTable();
    const std::vector<std::string> texts = {"b", "B", "a", "ab", "a"};
    for (std::size_t i = 0; i < texts.size(); ++i)
        table->SetString(Text(texts[i]), static_cast<int32_t>(i + 1), 0);
    table->Sort();
    std::vector<int32_t> order;
    for (int32_t i = 1; i <= 5; ++i)
        order.push_back(table->GetOrderedIndex(i));
    EXPECT_EQ(order, (std::vector<int32_t>{2, 3, 5, 4, 1}));  // B, a, a, ab, b
    // Outside the order: the order is reset and the number itself comes back.
    EXPECT_EQ(table->GetOrderedIndex(9), 9);
    EXPECT_EQ(table->GetOrderedIndex(1), 1);
}

TEST_F(PersistStringTable, KeysDecideWhatIsLoaded) {
    Put(1, LE16(0xFFFF) + LE16(1) + Z("one"));
    Put(2, LE16(0xFFFF) + LE16(1) + Z("two"));
    auto table = NewTable();
    table->SetTableKey(Key(0, file->GetGroup(), 1));
    cJBResourceKey key;
    table->GetResource()->GetKey(key);
    EXPECT_EQ(key, Key(kSTR, file->GetGroup(), 1));
    EXPECT_EQ(All(*table, 0), (std::vector<std::string>{"one"}));
    table->SetTableId(2);
    EXPECT_EQ(All(*table, 0), (std::vector<std::string>{"one"}));  // the resource key does not unload
    table->Unload();
    EXPECT_EQ(All(*table, 0), (std::vector<std::string>{"two"}));
    table->Bind(file.Get(), 1);
    EXPECT_EQ(All(*table, 0), (std::vector<std::string>{"one"}));
    table->SetTableId(-2);
    EXPECT_EQ(table->GetResource()->GetInstance(), 0xFFFFFFFEu);
    EXPECT_EQ(table->GetTableId(), -2);

    // A copy takes every language and the name, and never reads again.
    auto copy = NewTable();
    table->Bind(file.Get(), 1);
    copy->CopyFrom(table.Get());
    copy->GetResource()->GetKey(key);
    EXPECT_EQ(key, Key(0, 0, 0));
    EXPECT_EQ(All(*copy, 0), (std::vector<std::string>{"one"}));
    cXKString name;
    copy->GetName(name);
    EXPECT_STREQ(name.CStr(), "Table");
    copy->CopyFrom(file.Get());  // not a table: nothing happens
    EXPECT_EQ(copy->GetCount(0), 1);
}

// ---------------------------------------------------------------- saving

TEST_F(PersistStringTable, SavesTheFormOfEveryLanguage) {
    auto table = NewTable();
    table->Bind(file.Get(), 0x120);
    EXPECT_TRUE(table->CanSave());
    table->SetString(Text("a"), 1, 0);
    table->SetString(Text("b"), 2, 0);
    table->SetComment(Text("x"), 1);
    table->SetString(Text("c"), 1, 2);
    table->SetName(Text("Named"));
    EXPECT_EQ(table->Save(), 0);
    // Language 2 had no comment list: it takes language 0's. Its list was
    // made from language 0's strings, so it holds two.
    EXPECT_EQ(Stored(0x120), Z("Named") + std::string(58, '\0') + LE16(0xFFFD) + LE16(4) + Entry(1, "a", "x") +
                                 Entry(1, "b", "") + Entry(3, "c", "x") + Entry(3, "b", ""));

    auto back = Bound(0x120);
    EXPECT_EQ(All(*back, 0), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(All(*back, 2), (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(Comments(*back), (std::vector<std::string>{"x", ""}));

    // Counts are signed 16-bit: a larger table is refused and the stored one
    // stays.
    const std::string saved = Stored(0x120);
    back->SetString(Text("last"), static_cast<int32_t>(kQHStringTableMaxValues), 0);
    EXPECT_EQ(back->Save(), 0);
    EXPECT_EQ(Stored(0x120), saved);
    auto record = Data("");
    EXPECT_FALSE(QHWriteStringTable(*back, *record->GetOutputStream(), false));
    EXPECT_EQ(record->GetPayloadSize(), 0u);

    // Without a group no segment can take the table.
    auto detached = NewTable();
    detached->SetString(Text("a"), 1, 0);
    EXPECT_FALSE(detached->CanSave());
    EXPECT_EQ(detached->Save(), 0);
}

// ---------------------------------------------------------------- factories

TEST_F(PersistStringTable, FactoriesServeTablesStringsAndComments) {
    Put(5, LE16(0xFFFD) + LE16(4) + Entry(1, "one", "") + Entry(1, "two", "") + Entry(1, "three", "note") +
               Entry(4, "drei", ""));
    const uint32_t group = file->GetGroup();
    auto text = [&](uint32_t type, uint32_t number, uint32_t languageCode, uint32_t tableId = 5) -> std::string {
        cJBRefPtr<cIJBString> out;
        if (!host.system->GetResource(Key(type, group, (tableId << 16) | number), kJBIID_cIJBString,
                                      out.ReceiveInto(), languageCode, 0))
            return "<none>";
        return out->CStr();
    };
    EXPECT_EQ(text(kQHTableStringType, 3, 0), "three");
    EXPECT_EQ(text(kQHTableStringType, 1, 4), "drei");
    EXPECT_EQ(text(kQHTableStringType, 3, 4), "three");
    EXPECT_EQ(text(kQHTableStringType, 9, 0), "<none>");
    EXPECT_EQ(text(kQHTableCommentType, 3, 4), "note");
    EXPECT_EQ(text(kQHTableCommentType, 1, 0), "");
    EXPECT_EQ(text(kQHTableStringType, 1, 0, 6), "<none>");
    // A localised string of the game finds its text the same way.
    cXKLocalizedString localized(5, 2, group);
    EXPECT_STREQ(localized.CStr(), "two");

    // Tables by type: a record of type 0 makes a STR# table; writing wants
    // a table and a stream.
    cJBRefPtr<cIJBResourceFactory> factory;
    ASSERT_TRUE(GetCOM()->GetClassObject(kQHCLSID_cQHStringTableFactory, kJBIID_cIJBResourceFactory,
                                         factory.ReceiveInto()));
    auto record = Data("");
    record->SetKey(Key(0, group, 7));
    cJBRefPtr<cIQHStringTable> table;
    ASSERT_TRUE(factory->CreateFromRecord(record->GetRecord(), kJBIID_cIQHStringTable, table.ReceiveInto()));
    cJBResourceKey key;
    table->GetResource()->GetKey(key);
    EXPECT_EQ(key, Key(kSTR, group, 7));
    table->SetString(Text("w"), 1, 0);
    table->SetName(Text("N"));
    cJBRefPtr<cIJBPersistResource> other;
    ASSERT_TRUE(JBCreateStringResource()->QueryInterface(kJBIID_cIJBPersistResource, other.ReceiveInto()));
    EXPECT_FALSE(factory->WriteResource(other.Get(), record->GetRecord()));
    EXPECT_EQ(record->GetPayloadSize(), 0u);
    ASSERT_TRUE(factory->WriteResource(table->GetResource(), record->GetRecord()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record->GetPayload()), record->GetPayloadSize()),
              Z("N") + std::string(62, '\0') + LE16(0xFFFD) + LE16(1) + Entry(1, "w", ""));
}

// ---------------------------------------------------------------- catalog texts and views

TEST_F(PersistStringTable, CatalogTextsMoveFromTheOldRecordIntoTheTable) {
    auto texts = [] {
        cJBRefPtr<cIQHCatalogTexts> made;
        EXPECT_TRUE(
            GetCOM()->GetClassObject(kQHCLSID_cQHCatalogTexts, kJBIID_cIQHCatalogTexts, made.ReceiveInto()));
        return made;
    };
    auto get = [](cIQHCatalogTexts& t) {
        cXKString name, description, third;
        t.GetName(name);
        t.GetDescription(description);
        t.GetThird(third);
        return std::string(name.CStr()) + "|" + description.CStr() + "|" + third.CStr();
    };
    Put(0x80, Z("Sturdy") + Z("Chair"), "", kCATS);
    Put(0x81, "Lonely", "", kCATS);  // one text without its terminator
    auto catalog = texts();
    EXPECT_EQ(catalog->Load(file.Get(), 0x81), 0);
    EXPECT_EQ(get(*catalog), "|Lonely|");
    EXPECT_EQ(catalog->Load(file.Get(), 0x82), -1);
    EXPECT_EQ(catalog->Load(file.Get(), 0x80), 0);
    EXPECT_EQ(get(*catalog), "Chair|Sturdy|");

    SetLanguage(4);
    catalog->SetThird(Text("Extra"));
    EXPECT_EQ(catalog->Save(file.Get(), 0x80), 0);
    EXPECT_EQ(Stored(0x80, kCATS), "<none>");
    auto table = Bound(0x80);
    table->SetTableKey(Key(kCTSS, file->GetGroup(), 0x80));
    EXPECT_EQ(All(*table, 3), (std::vector<std::string>{"Chair", "Sturdy", "Extra"}));
    EXPECT_EQ(All(*table, 0), (std::vector<std::string>{"Chair", "Sturdy", "Extra"}));

    SetLanguage(1);
    auto again = texts();
    EXPECT_EQ(again->Load(file.Get(), 0x80), 0);
    EXPECT_EQ(get(*again), "Chair|Sturdy|Extra");
    cIJBString* ref = nullptr;
    ASSERT_TRUE(again->GetNameRef(&ref));
    EXPECT_STREQ(ref->CStr(), "Chair");
    ref->Release();
}

TEST_F(PersistStringTable, ViewsNumberFromZeroAndLowerCase) {
    Put(9, LE16(0xFFFE) + LE16(2) + Z("MiXed") + Z("c0") + Z("two") + Z(""));
    cJBRefPtr<cIQHStringTableView> view;
    ASSERT_TRUE(host.system->GetStringTable(Key(kSTR, file->GetGroup(), 9), kJBIID_cIQHStringTableView,
                                            reinterpret_cast<void**>(view.ReceiveInto())));
    EXPECT_EQ(view->GetCount(), 2u);
    cXKString text;
    ASSERT_TRUE(view->GetString(text, 0));
    EXPECT_STREQ(text.CStr(), "MiXed");
    ASSERT_TRUE(view->GetComment(text, 0));
    EXPECT_STREQ(text.CStr(), "c0");
    EXPECT_FALSE(view->IsLowerCased());
    view->LowerCase();
    EXPECT_TRUE(view->IsLowerCased());
    EXPECT_EQ(Str(view->GetStringRef(0)), "mixed");

    cJBResourceKey key;
    view->GetResource()->GetKey(key);
    EXPECT_EQ(key, Key(kQHCLSID_cQHStringTableView, file->GetGroup(), 9));
    EXPECT_FALSE(view->GetResource()->SetKey(Key(kSTR, 1, 1)));
    EXPECT_FALSE(view->GetResource()->SetGroup(1));
    EXPECT_EQ(view->GetResource()->GetType(), kQHCLSID_cQHStringTableView);

    // A clone is a detached copy; binding again clears the flag.
    cJBRefPtr<cIQHStringTableView> clone;
    ASSERT_TRUE(view->Clone(reinterpret_cast<cIQHStringTableView**>(clone.ReceiveInto())));
    EXPECT_EQ(clone->GetCount(), 2u);
    EXPECT_EQ(clone->GetGroup(), 0u);
    ASSERT_TRUE(clone->GetString(text, 0));
    EXPECT_STREQ(text.CStr(), "mixed");
    EXPECT_EQ(view->Bind(file.Get(), 9), 0);
    EXPECT_FALSE(view->IsLowerCased());
    // A group nothing serves: the resource file's code comes back.
    EXPECT_NE(view->Load(0x12345, 9), 0);
}

}  // namespace persist_string_table_tests
