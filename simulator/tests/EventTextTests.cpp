#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "simulator/sim/h/QHKynCOMDirector.h"
#include "simulator/wants/h/QHWantSimulator.h"
#include "simulator/tests/FakeWantServices.h"
#include "simulator/wants/h/QHEventTexts.h"

namespace eventtexttests {

using wantfake::cFakeWantServices;

class cRecordingList final : public cIQHTextItemList {
public:
    void Begin() override { calls.push_back("begin"); }
    void Append(cIQHTokenTextItem* item) override {
        calls.push_back(item->GetTextA() + "|" + item->GetTextB());
    }
    bool Close() override {
        calls.push_back("close");
        return true;
    }
    std::vector<std::string> calls;
};

sQHTextObject TextObject(int32_t objectType, int32_t index) {
    sQHTextObject object;
    object.objectType = objectType;
    object.value = 12;
    object.kind = 1;
    object.textIndex = index;
    object.catalogGroup = 0x7F000002;
    object.name = "Trophy";
    object.description = "Shiny";
    return object;
}

TEST(ObjectTextRecord, FieldsAndFallBacks) {
    cFakeWantServices services;
    services.textObjects = {{1, TextObject(15, 4)}, {2, TextObject(14, 4)}};
    services.textEntries = {{{1, 4}, {"", "B0"}}, {{1, 5}, {"A1", ""}}};
    cJBRefPtr<cIQHObjectTextRecord> record(QHCreateObjectTextRecord(1));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->GetValue(), 12);
    EXPECT_FALSE(record->GetFlagA());
    EXPECT_TRUE(record->GetFlagB());
    EXPECT_EQ(record->GetName(), "Trophy");
    EXPECT_EQ(record->GetDescription(), "Shiny");
    EXPECT_EQ(record->GetIconKey(), (cJBResourceKey{kQHWantIconType, 0x7F000002, 1, 0}));
    EXPECT_EQ(record->GetFirstText(false), "A1");
    EXPECT_EQ(record->GetFirstText(true), "A1");
    EXPECT_EQ(record->GetSecondText(false), "B0");
    EXPECT_EQ(record->GetSecondText(true), "B0");
    EXPECT_EQ(QHCreateObjectTextRecord(2), nullptr);  // not a type-15 object
    EXPECT_EQ(QHCreateObjectTextRecord(3), nullptr);  // unknown
}

TEST(TokenTextItem, KindsOwnerAndTokens) {
    cFakeWantServices services;
    services.personData46 = 9;
    services.guidEntries = {{0x100, {"Trophy", 0}}, {0x200, {"Ann $Subject", 5}}};
    services.neighbours = {{5, {"Ann", true}}};
    services.constants = {{{0x100, 4096}, {7, 8, 9}}};
    services.textObjects = {{0x100, TextObject(15, 0)}};
    services.textEntries = {{{0x100, 0}, {"He met $subject", "x"}},
                            {{0x100, 1}, {"She met $Subject: $Constant:4096:2 $Constant:4096:3",
                                          "$Constant:4096:1234567890 $Constant:99:0"}}};
    cJBRefPtr<cIJBUnknown> person(new cJBUnknownImpl);
    struct Case {
        int32_t type;
        int32_t kind;
        bool flagA, flagB;
    };
    for (const Case& c : {Case{1, 1, true, false}, Case{5, 5, false, true}, Case{3, 0, true, false}}) {
        cJBRefPtr<cIQHTokenTextItem> item(QHCreateTokenTextItem({0x100, 0x200, c.type, 1, 2, 3, 9}, person.Get()));
        EXPECT_EQ(item->GetKind(), c.kind);
        EXPECT_EQ(item->GetFlagA(), c.flagA);
        EXPECT_EQ(item->GetFlagB(), c.flagB);
        EXPECT_TRUE(item->GetOwnerMatch());
    }
    cJBRefPtr<cIQHTokenTextItem> item(QHCreateTokenTextItem({0x100, 0x200, 1, 1, 2, 3, 8}, person.Get()));
    EXPECT_FALSE(item->GetOwnerMatch());
    cJBRefPtr<cIQHObjectTextRecord> record(QHCreateObjectTextRecord(0x100));
    ASSERT_TRUE(record);
    QHSetTokenTexts(*item, record.Get());
    // The subject is female: the second entry, with the tokens replaced and
    // the inserted name not searched again.
    EXPECT_EQ(item->GetTextA(), "She met Ann $Subject: 9 $Constant:4096:3");
    EXPECT_EQ(item->GetTextB(), "$Constant:4096:1234567890 $Constant:99:0");
    EXPECT_EQ(item->GetTextSource(), record.Get());
    EXPECT_EQ(item->GetValueB(), 2);
    EXPECT_EQ(item->GetPerson(), person.Get());
}

TEST(EventTextCache, BuildsItemsLoadingEachRecordOnce) {
    cFakeWantServices services;
    services.textObjects = {{0x100, TextObject(15, 0)}};
    services.textEntries = {{{0x100, 0}, {"first", "second"}}};
    services.memory = {{0x100, 0, 1, 0, 0, 0, 0}, {0x300, 0, 1, 0, 0, 0, 0}, {0x100, 0, 2, 0, 0, 0, 0}};
    cJBRefPtr<cIJBUnknown> object(QHCreateEventTextCache());
    auto cache = JBQueryRef<cIQHEventTextCache>(object.Get(), kQHIID_cIQHEventTextCache);
    ASSERT_TRUE(cache);
    cJBRefPtr<cIJBUnknown> person(new cJBUnknownImpl);
    cRecordingList list;
    EXPECT_FALSE(cache->BuildTextItems(nullptr, &list));
    EXPECT_FALSE(cache->BuildTextItems(person.Get(), nullptr));
    ASSERT_TRUE(cache->BuildTextItems(person.Get(), &list));
    EXPECT_EQ(list.calls, (std::vector<std::string>{"begin", "first|second", "first|second", "close"}));
    // 0x100 once; 0x300 failed and is tried again on every request.
    EXPECT_EQ(services.textObjects.size(), 1u);
    EXPECT_EQ(services.textObjectLoads, 2);
    EXPECT_EQ(cache->GetTextRecord(0x300), nullptr);
    EXPECT_EQ(services.textObjectLoads, 3);
    EXPECT_NE(cache->GetTextRecord(0x100), nullptr);
    EXPECT_EQ(services.textObjectLoads, 3);

    services.memory.clear();
    list.calls.clear();
    EXPECT_TRUE(cache->BuildTextItems(person.Get(), &list));
    EXPECT_EQ(list.calls, (std::vector<std::string>{"begin", "close"}));
    cache->Clear();
    EXPECT_NE(cache->GetTextRecord(0x100), nullptr);
    EXPECT_EQ(services.textObjectLoads, 4);
}

TEST(EventTextCache, MadeByTheSimulatorDirectorWithTheWantClasses) {
    cJBRefPtr<cIQHEventTextCache> cache;
    EXPECT_TRUE(GetKynCOMDirector()->GetClassObject(kQHCLSID_cQHEventTextCache, kQHIID_cIQHEventTextCache,
                                                     reinterpret_cast<void**>(cache.ReceiveInto())));
    ASSERT_TRUE(cache);
    cache->Init();
    cJBRefPtr<cIQHWantInstance> instance;
    EXPECT_TRUE(GetKynCOMDirector()->GetClassObject(kQHCLSID_cQHWantInstance, kQHIID_cIQHWantInstance,
                                                     reinterpret_cast<void**>(instance.ReceiveInto())));
    EXPECT_TRUE(instance);
    // The want simulator component, unstarted, is made by its class id too.
    cJBRefPtr<cIQHWantSimulator> wants;
    EXPECT_TRUE(GetKynCOMDirector()->GetClassObject(kQHCLSID_cQHWantSimulator, kQHIID_cIQHWantSimulator,
                                                     reinterpret_cast<void**>(wants.ReceiveInto())));
    EXPECT_TRUE(wants);
}

}  // namespace eventtexttests
