#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "persist/game/h/QHResourceFile.h"
#include "persist/tests/PersistSystemTestSupport.h"

namespace persist_resource_file_tests {

using namespace k2gsystem;
namespace fs = std::filesystem;

constexpr uint32_t kOBJD = 0x4F424A44;
constexpr uint32_t kSTR = 0x53545223;
constexpr uint32_t kOther = 0x7E570002;

cXKString Text(const std::string& s) { return cXKString(s.c_str()); }

cJBRefPtr<cIQHMemoryRecord> Data(const std::string& bytes) { return k2gsystem::MemoryRecordOf(bytes); }

std::string Payload(cIQHMemoryRecord& record) {
    return std::string(reinterpret_cast<const char*>(record.GetPayload()), record.GetPayloadSize());
}

class PersistResourceFile : public ::testing::Test {
protected:
    void SetUp() override { host.Start(); }
    cJBRefPtr<cIQHResourceFile> NewFile() {
        cJBRefPtr<cIQHResourceFile> file;
        EXPECT_TRUE(GetCOM()->GetClassObject(kQHCLSID_cQHResourceFile, kJBIID_cIQHResourceFile,
                                             file.ReceiveInto()));
        return file;
    }
    // A new package in the user data folder, open as a resource file.
    cJBRefPtr<cIQHResourceFile> NewPackage(const char* rel) {
        auto file = NewFile();
        EXPECT_EQ(file->Open(Text(host.P(rel)), 1), 0);
        return file;
    }
    int32_t Write(cIQHResourceFile& file, uint32_t type, uint16_t id, const std::string& name,
                  const std::string& bytes) {
        return file.WriteResource(Data(bytes).Get(), type, id, Text(name), 1);
    }
    std::string Read(cIQHResourceFile& file, uint32_t type, uint16_t id, std::string* name = nullptr) {
        cJBRefPtr<cIQHMemoryRecord> record;
        if (!file.OpenResourceById(type, id, reinterpret_cast<cIQHMemoryRecord**>(record.ReceiveInto())))
            return "<none>";
        if (name) {
            cXKString text;
            file.GetResourceNameOf(record.Get(), text);
            *name = text.CStr();
        }
        return Payload(*record);
    }
    cSystemHost host;
};

TEST_F(PersistResourceFile, WritesNamedRecordsAndReadsThemBack) {
    auto file = NewPackage("user/Chairs.package");
    EXPECT_TRUE(file->IsOpen());
    EXPECT_TRUE(file->IsWritable());
    EXPECT_EQ(file->GetGroup(), host.system->GetLocalGroupId("chairs"));
    EXPECT_EQ(file->GetKind(), kQHMountClassSingle);
    ASSERT_EQ(Write(*file, kOBJD, 0x8000, "Dining chair", "object bytes"), 0);
    const std::string longName(70, 'n');
    ASSERT_EQ(Write(*file, kOther, 7, longName, "x"), 0);

    std::string name;
    EXPECT_EQ(Read(*file, kOBJD, 0x8000, &name), "object bytes");
    EXPECT_EQ(name, "Dining chair");
    // The stored record: the name field of 64 bytes (zero-padded, or cut
    // without a terminator), then the data.
    const cJBResourceKey key{kOther, file->GetGroup(), 7, 0};
    EXPECT_EQ(ReadText(*host.Mounted("Chairs.package"), key), std::string(64, 'n') + "x");
    const cJBResourceKey chair{kOBJD, file->GetGroup(), 0x8000, 0};
    EXPECT_EQ(ReadText(*host.Mounted("Chairs.package"), chair),
              "Dining chair" + std::string(52, '\0') + "object bytes");

    // Rewriting replaces the record; a resource made by a file carries the
    // file's key and its own name.
    ASSERT_EQ(Write(*file, kOBJD, 0x8000, "Dining chair", "new bytes"), 0);
    EXPECT_EQ(Read(*file, kOBJD, 0x8000), "new bytes");
    auto made = Data("bound");
    EXPECT_EQ(file->BindResource(made.Get(), kOther, 9, Text("Bound"), true), 0);
    EXPECT_EQ(*made->GetKey(), (cJBResourceKey{kOther, file->GetGroup(), 9, 0}));
    EXPECT_EQ(Read(*file, kOther, 9, &name), "bound");
    EXPECT_EQ(name, "Bound");
    uint16_t id = 0;
    uint32_t type = 0;
    EXPECT_EQ(file->GetResourceIdOf(made.Get(), id), 0);
    EXPECT_EQ(file->GetResourceTypeOf(made.Get(), type), 0);
    EXPECT_EQ(id, 9);
    EXPECT_EQ(type, kOther);

    // A record read through the file is handed back to its segment: it can
    // be deleted at once.
    EXPECT_EQ(file->DeleteResource(made.Get()), 0);
    EXPECT_EQ(Read(*file, kOther, 9), "<none>");
    EXPECT_EQ(file->Close(false), 0);
    EXPECT_FALSE(file->IsOpen());
    EXPECT_EQ(file->Reopen(), 0);
    EXPECT_EQ(Read(*file, kOBJD, 0x8000), "new bytes");
}

TEST_F(PersistResourceFile, IndexesNamesOfTheNamedTypes) {
    auto file = NewPackage("user/Index.package");
    ASSERT_EQ(Write(*file, kOBJD, 0x8000, "Sofa", "a"), 0);
    ASSERT_EQ(Write(*file, kOther, 0x8000, "Lamp", "b"), 0);  // another type: not indexed
    ASSERT_EQ(Write(*file, kSTR, 300, "  Texts  ", "c"), 0);
    ASSERT_EQ(Write(*file, kSTR, 301, "   ", "d"), 0);  // only white space: no name
    ASSERT_EQ(Write(*file, kOBJD, 0x8001, "Sofa1", "e"), 0);

    cXKString name;
    EXPECT_TRUE(file->GetResourceName(kOBJD, 0x8000, name));
    EXPECT_STREQ(name.CStr(), "Sofa");
    EXPECT_FALSE(file->GetResourceName(kOther, 0x8000, name));
    EXPECT_FALSE(file->GetResourceName(kSTR, 301, name));
    uint16_t id = 0;
    EXPECT_TRUE(file->GetResourceId(kSTR, Text("Texts"), id));
    EXPECT_EQ(id, 300);
    EXPECT_FALSE(file->GetResourceId(kSTR, Text(""), id));
    cJBRefPtr<cIQHMemoryRecord> record;
    ASSERT_TRUE(file->OpenResourceByName(kOBJD, Text("Sofa1"), reinterpret_cast<cIQHMemoryRecord**>(record.ReceiveInto())));
    EXPECT_EQ(Payload(*record), "e");

    cXKString unique("Sofa");
    file->MakeUniqueName(kOBJD, unique);
    EXPECT_STREQ(unique.CStr(), "Sofa2");
    cXKString fresh("Table");
    file->MakeUniqueName(kOBJD, fresh);
    EXPECT_STREQ(fresh.CStr(), "Table");

    // Writing drops the index: the next lookup sees the new name.
    ASSERT_EQ(Write(*file, kOBJD, 0x8000, "Armchair", "a"), 0);
    EXPECT_TRUE(file->GetResourceName(kOBJD, 0x8000, name));
    EXPECT_STREQ(name.CStr(), "Armchair");
    EXPECT_FALSE(file->GetResourceId(kOBJD, Text("Sofa"), id));
    // A purge of the game's caches lets go of names nobody holds; the
    // index still answers.
    host.system->PurgeGameCaches();
    EXPECT_TRUE(file->GetResourceId(kOBJD, Text("Armchair"), id));
}

TEST_F(PersistResourceFile, OpensCreatesAndDeletesFiles) {
    const std::string path = host.P("user/Lots/Lot1.package");
    fs::create_directories(host.P("user/Lots"));
    auto file = NewFile();
    EXPECT_EQ(file->Open(Text(path), 0), -98);  // no such group, no creation asked
    EXPECT_FALSE(file->IsOpen());
    EXPECT_EQ(file->Open(Text(path), 2), 0);  // open without segments
    EXPECT_FALSE(file->IsWritable());
    EXPECT_EQ(Write(*file, kOther, 1, "n", "x"), -96);
    cXKString text;
    EXPECT_EQ(file->GetFilePath(text), -98);

    EXPECT_EQ(file->CreateFile(Text(path)), 0);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(file->CreateFile(Text(path)), -1);  // existed; still mounted
    EXPECT_NE(host.Mounted("Lot1.package"), nullptr);
    ASSERT_EQ(Write(*file, kOther, 1, "n", "x"), 0);

    ASSERT_EQ(file->GetFilePath(text), 0);
    EXPECT_EQ(std::string(text.CStr()), "+" + path);
    file->GetPathWithoutExtension(text);
    EXPECT_EQ(std::string(text.CStr()), host.P("user/Lots/Lot1"));
    ASSERT_EQ(file->GetName(text), 0);
    EXPECT_STREQ(text.CStr(), "Lot1");
    file->SetName("Seaside house");
    ASSERT_EQ(file->GetName(text), 0);
    EXPECT_STREQ(text.CStr(), "Seaside house");

    // A loaded resource of the group is let go when its file is deleted.
    const cJBResourceKey key{kOther, file->GetGroup(), 1, 0};
    cJBRefPtr<cIJBPersistResource> raw(new cJBPersistResource);
    raw->SetKey(key);
    ASSERT_TRUE(host.system->AddResource(raw.Get()));
    EXPECT_EQ(file->DeleteFile(Text(path)), 0);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(host.system->IsResourceLoaded(key));
    EXPECT_EQ(host.Mounted("Lot1.package"), nullptr);
    EXPECT_EQ(file->DeleteFile(Text(path)), -98);
}

TEST_F(PersistResourceFile, DeletingKeepsInstalledPackagesOnDisk) {
    WritePackage(host.P("data0/Res/Objects/Installed.package"), {});
    auto file = NewFile();
    const std::string path = host.P("data0/Res/Objects/Installed.package");
    EXPECT_EQ(file->DeleteFile(Text(path)), 0);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(host.Mounted("Installed.package"), nullptr);
}

TEST_F(PersistResourceFile, FolderResourcesSurviveAReleasingClose) {
    fs::create_directories(host.P("user/Shared.files"));
    std::ofstream(host.P("user/Shared.files/00000001.STR_")) << "loose";
    ASSERT_TRUE(host.system->MountFolder(kQHMountClassUserData, Text(host.P("user/")), false, nullptr, nullptr,
                                         nullptr));
    auto file = NewFile();
    ASSERT_EQ(file->OpenGroup(host.system->GetLocalGroupId("shared"), 4), 0);
    EXPECT_EQ(file->GetKind(), kQHMountClassUserData);
    // A loose file shorter than a name field is all name and no payload.
    EXPECT_EQ(Read(*file, kSTR, 1), "");
    EXPECT_EQ(file->Close(true), 0);
    EXPECT_EQ(Read(*file, kSTR, 1), "");
    cJBRefPtr<cIQHMemoryRecord> record;
    ASSERT_TRUE(file->OpenResourceById(kSTR, 1, reinterpret_cast<cIQHMemoryRecord**>(record.ReceiveInto())));
    cXKString name;
    EXPECT_TRUE(record->GetName(name));
    EXPECT_STREQ(name.CStr(), "loose");
}

// ---------------------------------------------------------------- segment names

class PersistSegmentNames : public PersistResourceFile {
protected:
    // A name-map record: a count, then group, instance and a serial string
    // per entry (the count may claim more than follows).
    static std::string NameMap(uint32_t count, const std::vector<std::pair<uint32_t, std::string>>& entries) {
        std::string bytes;
        auto word = [&bytes](uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
        word(count);
        for (const auto& [instance, name] : entries) {
            word(5);
            word(instance);
            word(static_cast<uint32_t>(name.size()));
            bytes += name;
        }
        return bytes;
    }
    static cJBResourceKey NameKey(uint32_t type) { return Key(kQHNameMapType, kQHNameMapGroup, type); }
    std::string NameOf(cIJBPersistDBSegment* segment, const cJBResourceKey& key) {
        cIJBString* name = nullptr;
        if (!host.system->GetResourceName(segment, key, &name))
            return "<none>";
        std::string text = name->CStr();
        name->Release();
        return text;
    }
};

TEST_F(PersistSegmentNames, ComeFromNameMapsAndFromMemory) {
    WritePackage(host.P("data0/named.package"),
                 {{NameKey(kOBJD), NameMap(2, {{1, "first"}, {2, "second"}})},
                  {Key(kQHNameMapType, kQHNameMapGroup, kOBJD, 1), NameMap(1, {{2, "later"}})},
                  {NameKey(kOther), NameMap(1, {{1, "other"}})}});
    ASSERT_TRUE(host.system->MountPackageFile(Text(host.P("data0/named.package"))));
    cIJBPersistDBSegment* named = host.Mounted("named.package");
    EXPECT_EQ(NameOf(named, Key(kOBJD, 5, 1)), "first");
    EXPECT_EQ(NameOf(named, Key(kOBJD, 5, 2)), "later");  // the later record of the type wins
    EXPECT_EQ(NameOf(named, Key(kOther, 5, 1)), "other");
    EXPECT_EQ(NameOf(named, Key(kOther, 5, 2)), "<none>");

    WritePackage(host.P("user/plain.package"), {});
    ASSERT_TRUE(host.system->MountPackageFile(Text(host.P("user/plain.package"))));
    cIJBPersistDBSegment* plain = host.Mounted("plain.package");
    EXPECT_EQ(NameOf(plain, Key(kOBJD, 5, 1)), "<none>");
    ASSERT_TRUE(host.system->SetResourceName(plain, Key(kOBJD, 5, 1), Text("set")));
    EXPECT_EQ(NameOf(plain, Key(kOBJD, 5, 1)), "set");
    ASSERT_TRUE(host.system->SaveResourceNames(plain));
    host.Stop();
    host.Start();
    ASSERT_TRUE(host.system->MountPackageFile(Text(host.P("user/plain.package"))));
    EXPECT_EQ(NameOf(host.Mounted("plain.package"), Key(kOBJD, 5, 1)), "set");
}

TEST_F(PersistSegmentNames, ACorruptMapKeepsWhatWasReadBeforeIt) {
    WritePackage(host.P("data0/bad.package"),
                 {{NameKey(kOBJD), NameMap(1, {{1, "good"}})},
                  {NameKey(kOther), NameMap(1000000, {{1, "claims a million"}})},
                  {NameKey(0x7E570003), NameMap(2, {{1, "one of two"}})}});
    ASSERT_TRUE(host.system->MountPackageFile(Text(host.P("data0/bad.package"))));
    cIJBPersistDBSegment* bad = host.Mounted("bad.package");
    EXPECT_FALSE(host.system->LoadSegmentNames(bad));
    EXPECT_EQ(NameOf(bad, Key(kOBJD, 5, 1)), "good");
    EXPECT_EQ(NameOf(bad, Key(kOther, 5, 1)), "<none>");
}

TEST_F(PersistSegmentNames, LooseFilesAreNamedAfterTheirFiles) {
    fs::create_directories(host.P("user/Loose.files"));
    std::ofstream(host.P("user/Loose.files/00000001.STR_")) << "a";
    ASSERT_TRUE(host.system->MountFolder(kQHMountClassUserData, Text(host.P("user/")), false, nullptr, nullptr,
                                         nullptr));
    cIJBPersistDBSegment* folder = host.Mounted("Loose.files/");
    const uint32_t group = host.system->GetLocalGroupId("loose");
    EXPECT_EQ(NameOf(folder, Key(kSTR, group, 1)), "00000001");
    ASSERT_TRUE(host.system->SetResourceName(folder, Key(kSTR, group, 1), Text("in memory")));
    EXPECT_EQ(NameOf(folder, Key(kSTR, group, 1)), "00000001");
    EXPECT_EQ(NameOf(folder, Key(kSTR, group, 2)), "<none>");
}

}  // namespace persist_resource_file_tests
