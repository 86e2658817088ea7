#include "persist/game/h/QHPropertySetResource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/diagnostics/h/JBPropertyDocument.h"
#include "framework/diagnostics/h/JBPropertySet.h"
#include "persist/game/h/QHSaveGameInfo.h"
#include "persist/tests/PersistSystemTestSupport.h"

namespace propertysettests {

using k2gsystem::cSystemHost;
using k2gsystem::Key;
using k2gsystem::ReadText;
using k2gsystem::WritePackage;

class PropertySetResources : public ::testing::Test {
protected:
    void SetUp() override {
        host.Start();
        cJBRefPtr<cIJBResourceFactory> factory = cJBRefPtr<cIJBResourceFactory>::Adopt(QHCreatePropertySetFactory());
        for (uint32_t type : {kQHTypeNamedPropertySetXml, kQHTypeNamedPropertySetBinary, kQHTypeKeyedPropertySetXml,
                              kQHTypeKeyedPropertySetBinary})
            ASSERT_TRUE(host.system->RegisterFactory(kQHCLSID_cQHPropertySetResourceFactory, type, factory.Get()));
        group = host.system->GetLocalGroupId("saves");
        WritePackage(host.P("user/saves.package"), {{Key(1, group, 1), "x"}});
        ASSERT_TRUE(host.system->MountPackageFile(cXKString(host.P("user/saves.package").c_str())));
        segment = host.Mounted("saves.package");
        ASSERT_NE(segment, nullptr);
    }
    void TearDown() override { host.Stop(); }

    cJBRefPtr<cIJBPersistResource> Load(const cJBResourceKey& key) {
        cJBRefPtr<cIJBPersistResource> resource;
        host.system->LoadResourceUncached(key, kJBIID_cIJBPersistResource, resource.ReceiveInto(), 0, 0);
        return resource;
    }

    cSystemHost host;
    uint32_t group = 0;
    cIJBPersistDBSegment* segment = nullptr;
};

TEST_F(PropertySetResources, AllFourTypesRoundTripThroughARecord) {
    struct Case {
        uint32_t type;
        bool keyed;
        const char* start;  // of the stored record
    } cases[] = {
        {kQHTypeNamedPropertySetXml, false, "<?xml"},
        {kQHTypeNamedPropertySetBinary, false, "\xe0\x50\xe7\xcb"},
        {kQHTypeKeyedPropertySetXml, true, "<?xml"},
        {kQHTypeKeyedPropertySetBinary, true, "\xe0\x50\xe7\xcb"},
    };
    for (const Case& c : cases) {
        const cJBResourceKey key = Key(c.type, group, 7);
        cJBRefPtr<cIJBPersistResource> resource;
        ASSERT_TRUE(host.system->CreateResourceWithKey(key, kJBIID_cIJBPersistResource, resource.ReceiveInto(), 0, 0));
        cJBRefPtr<cIQHPropertySetDocument> document;
        EXPECT_TRUE(resource->QueryInterface(kQHIID_cIQHPropertySetDocument, document.ReceiveInto()));
        void* other = nullptr;
        EXPECT_FALSE(resource->QueryInterface(c.keyed ? kJBIID_cXKPropertyHolderBase : kJBIID_cJBPropertySetUint32,
                                              &other));
        // A long set first, then a short one: the record keeps no tail.
        for (int round = 0; round < 2; ++round) {
            if (c.keyed) {
                cJBRefPtr<cJBPropertySetUint32> set;
                ASSERT_TRUE(resource->QueryInterface(kJBIID_cJBPropertySetUint32, set.ReceiveInto()));
                set->RemoveAll();
                set->SetProperty(0x10, AnyUint32(round ? 2 : 1));
                if (round == 0)
                    set->SetProperty(0x20, AnyString(std::string(500, 'z').c_str()));
            } else {
                cJBRefPtr<cXKPropertyHolderBase> set;
                ASSERT_TRUE(resource->QueryInterface(kJBIID_cXKPropertyHolderBase, set.ReceiveInto()));
                set->RemoveAll();
                set->SetProperty("count", AnyUint32(round ? 2 : 1));
                if (round == 0)
                    set->SetProperty("long", AnyString(std::string(500, 'z').c_str()));
            }
            ASSERT_TRUE(host.system->SaveResourceToSegment(resource.Get(), segment)) << c.type;
        }
        const std::string stored = ReadText(*segment, key);
        EXPECT_EQ(stored.compare(0, std::strlen(c.start), c.start), 0) << c.type;
        EXPECT_LT(stored.size(), 400u) << c.type;

        cJBRefPtr<cIJBPersistResource> loaded = Load(key);
        ASSERT_TRUE(loaded) << c.type;
        if (c.keyed) {
            cJBRefPtr<cJBPropertySetUint32> set;
            ASSERT_TRUE(loaded->QueryInterface(kJBIID_cJBPropertySetUint32, set.ReceiveInto()));
            EXPECT_EQ(set->Count(), 1u);
            AnyUint32 value;
            ASSERT_TRUE(set->CopyPropertyTo(0x10, value));
            EXPECT_EQ(value.Get(), 2u);
        } else {
            cJBRefPtr<cXKPropertyHolderBase> set;
            ASSERT_TRUE(loaded->QueryInterface(kJBIID_cXKPropertyHolderBase, set.ReceiveInto()));
            EXPECT_EQ(set->Count(), 1u);
            AnyUint32 value;
            ASSERT_TRUE(set->CopyPropertyTo("count", value));
            EXPECT_EQ(value.Get(), 2u);
        }
    }
}

TEST_F(PropertySetResources, TheFirstWordOfARecordPicksTheDocument) {
    const std::string xml =
        "<?xml version=\"1.0\"?><cJBPropertySetString><AnyString key=\"a\" type=\"0x0b8bea18\">text</AnyString>"
        "</cJBPropertySetString>";
    struct Case {
        const char* what;
        uint32_t type;
        std::string bytes;
        bool loads;
    } cases[] = {
        // The XML type holding a binary document, and the reverse.
        {"binary in the XML type", kQHTypeNamedPropertySetXml,
         std::string("\xe0\x50\xe7\xcb\x02\x00\x00\x00\x00\x00", 10), true},
        {"XML in the binary type", kQHTypeNamedPropertySetBinary, xml, true},
        {"old binary magic", kQHTypeNamedPropertySetXml, std::string("\x62\x48\xea\x2b\x02\x00\x00\x00\x00\x00", 10),
         false},
        {"binary version 3", kQHTypeNamedPropertySetBinary,
         std::string("\xe0\x50\xe7\xcb\x03\x00\x00\x00\x00\x00", 10), false},
        {"too short for a word", kQHTypeNamedPropertySetXml, "<a", false},
        {"keyed set with a name that is no number", kQHTypeKeyedPropertySetXml, xml, false},
    };
    uint32_t instance = 100;
    for (const Case& c : cases) {
        const cJBResourceKey key = Key(c.type, group, ++instance);
        ASSERT_TRUE(segment->WriteRecord(key, c.bytes.data(), static_cast<uint32_t>(c.bytes.size())));
        EXPECT_EQ(static_cast<bool>(Load(key)), c.loads) << c.what;
    }
}

// ---------------------------------------------------------------- save-game information

TEST_F(PropertySetResources, SaveGameInformationReportsSavesAndLoads) {
    cJBRefPtr<cIQHSaveGameInfo> info = cJBRefPtr<cIQHSaveGameInfo>::Adopt(QHCreateSaveGameInfo());
    cXKString report("unchanged");
    info->Report(report);
    EXPECT_STREQ(report.CStr(), "unchanged");
    uint32_t number = 0;
    EXPECT_FALSE(info->GetUint(2, number));

    info->Fill();
    if (!GetLocale())
        info->SetUint(2, 5);  // what Fill stores from the locale service
    info->SetUint(7, 42);
    info->SetString(8, "eight");
    info->SetUint(8, 9);  // replaces the text
    std::vector<uint32_t> keys;
    info->ListKeys(keys);
    EXPECT_EQ(keys, (std::vector<uint32_t>{0, 1, 2, 7, 8}));
    ASSERT_TRUE(info->GetUint(2, number));
    cXKString text;
    EXPECT_FALSE(info->GetString(2, text));
    ASSERT_TRUE(info->GetString(0, text));
    const std::string name = text.CStr();
    ASSERT_TRUE(info->GetString(1, text));
    const std::string version = text.CStr();
    EXPECT_FALSE(version.empty());

    info->Report(report);
    EXPECT_EQ(std::string(report.CStr()), "===== Save Game Info =====\nApplication Name = " + name +
                                              "\nApplication Version = " + version + "\nLanguage = " +
                                              std::to_string(number) + "\n7 = 42\n8 = 9\n");

    ASSERT_TRUE(info->Save(group, 1));
    EXPECT_EQ(ReadText(*segment, Key(kQHTypeNamedPropertySetBinary, group, 1)).substr(0, 4), "\xe0\x50\xe7\xcb");
    cJBRefPtr<cIQHSaveGameInfo> loaded = cJBRefPtr<cIQHSaveGameInfo>::Adopt(QHCreateSaveGameInfo());
    EXPECT_FALSE(loaded->Load(group, 2));
    ASSERT_TRUE(loaded->Load(group, 1));
    uint32_t value = 0;
    ASSERT_TRUE(loaded->GetUint(7, value));
    EXPECT_EQ(value, 42u);
    EXPECT_FALSE(info->Save(0x12345, 1));  // no segment of that group

    // A property of another type is reported, not read.
    cJBRefPtr<cXKPropertyHolderBase> set;
    ASSERT_TRUE(host.system->GetResource(Key(kQHTypeNamedPropertySetBinary, group, 1), kJBIID_cXKPropertyHolderBase,
                                         set.ReceiveInto(), 0, 0));
    set->SetProperty("5", AnyBoolean(true));
    loaded->Report(report);
    EXPECT_NE(std::string(report.CStr()).find("\n5 = <unsupported value>\n"), std::string::npos);
}

}  // namespace propertysettests
