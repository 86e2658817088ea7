#include "persist/framework/h/JBDBSegmentDirectoryFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/io/h/JBHash.h"
#include "framework/system/h/XKCallbackThread.h"
#include "persist/framework/h/JBDBRecordDirectoryFile.h"
#include "persist/tests/PersistFolderTestSupport.h"

namespace persist_folder_segment_tests {

using namespace k2gpersist;

class FolderSegment : public ::testing::Test, public k2gtest::TempFolder {
protected:
    FolderSegment() : k2gtest::TempFolder("folderseg") {}

    // A new, initialised segment on the temporary folder (or a folder in
    // it) with wav and xml mapped; count 1 for the test.
    cJBRefPtr<cLoggingFolder> Make(const std::string& rel = "", uint32_t group = 0) {
        cJBRefPtr<cLoggingFolder> segment(new cLoggingFolder);
        segment->Init();
        segment->SetDefaultGroup(group);
        segment->AddTypeExtension(kWav, cXKString("wav"));
        segment->AddTypeExtension(kXml, cXKString("xml"));
        EXPECT_TRUE(segment->SetPath(cXKString(rel.empty() ? Path() : P(rel))));
        return segment;
    }
    static std::string ReadKey(cIJBPersistDBSegment& segment, const cJBResourceKey& key) {
        cIJBPersistDBRecord* record = nullptr;
        if (!segment.OpenRecord(key, &record, kJBRecordAccessRead) || !record)
            return "<none>";
        std::string bytes(record->GetSize(), '\0');
        const bool ok = bytes.empty() || record->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
        record->Commit();
        record->Release();
        return ok ? bytes : "<failed>";
    }
    static bool WriteKey(cIJBPersistDBSegment& segment, const cJBResourceKey& key, const std::string& bytes,
                         bool create, bool keep = true) {
        cIJBPersistDBRecord* record = nullptr;
        if (!(create ? segment.OpenRecordCreate(key, &record) : segment.OpenRecord(key, &record, 2)) || !record)
            return false;
        const bool ok = record->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        const bool stored = keep ? record->Commit() : record->Abort();
        record->Release();
        return ok && stored;
    }
    std::vector<std::string> TempFiles() const {
        std::vector<std::string> out;
        for (const std::string& name : FolderNames())
            if (name.rfind(kJBFileRecordTempPrefix, 0) == 0)
                out.push_back(name);
        return out;
    }
};

// ---------------------------------------------------------------- names

struct NameCase {
    const char* what;
    bool atStart, atEnd, hashed;
    const char* name;
    const char* extension;
    bool ok;
    cJBResourceKey key;
};

TEST_F(FolderSegment, FileNamesGiveKeysByTheNameScheme) {
    const uint32_t crc = HashCRC24("Door", false) | 0xFF000000u;
    const NameCase cases[] = {
        {"hex at start", true, false, false, "0000001a", "wav", true, {kWav, 0xA000, 0x1A, 0}},
        {"16 digits carry the group", true, false, false, "0000001a0000b00c", "wav", true, {kWav, 0xB00C, 0x1A, 0}},
        {"15 digits keep the default group", true, false, false, "0000001a0000b00", "wav", true,
         {kWav, 0xA000, 0x1A, 0}},
        {"hex at end", false, true, false, "door_0000001a", "wav", true, {kWav, 0xA000, 0x1A, 0}},
        {"16 at end", false, true, false, "x0000001a0000b00c", "xml", true, {kXml, 0xB00C, 0x1A, 0}},
        {"start falls back to end", true, true, false, "door_0000001a", "wav", true, {kWav, 0xA000, 0x1A, 0}},
        {"8-character hex extension", true, false, false, "0000001a", "4e524546", true,
         {0x4E524546, 0xA000, 0x1A, 0}},
        {"extension case and dot", true, false, false, "0000001a", ".WAV", true, {kWav, 0xA000, 0x1A, 0}},
        {"any 8 characters are a type", true, false, false, "0000001a", "zzzzzzzz", true, {0, 0xA000, 0x1A, 0}},
        {"hashed as listed", true, false, true, "Door", "wav", true, {kWav, 0xA000, crc, 0}},
        {"unmapped extension", true, false, false, "0000001a", "txt", false, {}},
        {"7 digits", true, false, false, "0000001g", "wav", false, {}},
        {"no hex, no hash", true, true, false, "door", "wav", false, {}},
    };
    auto segment = Make("", 0xA000);
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        segment->SetHexNames(c.atStart, c.atEnd);
        segment->SetHashedNames(c.hashed);
        cJBResourceKey key;
        ASSERT_EQ(segment->KeyFromFileName(cXKString(c.name), cXKString(c.extension), key), c.ok);
        if (c.ok) {
            EXPECT_EQ(key, c.key);
        }
        cXKString file(c.name);
        file.AppendCStr(".");
        file.AppendCStr(c.extension);
        EXPECT_EQ(segment->IsResourceFileName(file), c.ok);
    }
}

TEST_F(FolderSegment, KeysGiveFileNamesThatReadBack) {
    auto segment = Make("", 0xA000);
    for (const cJBResourceKey& key : {Key(kWav, 0xA000, 0x1A), Key(kXml, 0xB00C, 0xABCDEF01)}) {
        cXKString name, extension;
        ASSERT_TRUE(segment->GetFileNameFromKey(key, name, extension));
        cJBResourceKey back;
        ASSERT_TRUE(segment->KeyFromFileName(name, extension, back));
        EXPECT_EQ(back, key);
    }
    cXKString name, extension;
    segment->GetFileNameFromKey(Key(kXml, 0xB00C, 0x1A), name, extension);
    EXPECT_EQ(Text(name), "0000001a0000b00c");
    EXPECT_FALSE(segment->GetFileNameFromKey(Key(0x777, 0xA000, 1), name, extension));
    EXPECT_EQ(segment->errors,
              std::vector<std::string>{"cJBDBSegmentDirectoryFiles::GetFileNameFromKey: Unrecognized resource type.\n"});
}

struct ConfigCase {
    const char* value;
    std::vector<std::pair<uint32_t, std::string>> entries;
    bool hashed;
};

TEST_F(FolderSegment, ConfigurationValuesAddTypeExtensions) {
    const ConfigCase cases[] = {
        {"2026e5a1:WAV, d0c0b0a:xml:filenameasinstanceid", {{0x0D0C0B0A, "xml"}, {kWav, "wav"}}, true},
        {" \twav\t ,1:png", {{0, "wav"}, {1, "png"}}, false},
        {"1:a,,2:b", {{1, "a"}}, false},          // an empty item ends the list
        {"1:,2:b", {{1, ""}}, false},             // so does an empty extension, once added
        {"1:a,1:A,1:a", {{1, "a"}}, false},       // pairs already held are not added again
        {"5:xml:filenameasinstanceid2", {{5, "xml"}}, true},
        {"", {}, false},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.value);
        cJBRefPtr<cLoggingFolder> segment(new cLoggingFolder);
        segment->ApplyTypeConfiguration(c.value);
        cIJBResourceTypeMap* copy = nullptr;
        ASSERT_TRUE(segment->CopyTypeMap(&copy));
        std::vector<std::pair<uint32_t, std::string>> entries;
        for (const auto& [type, extension] : static_cast<cJBResourceTypeMap*>(copy)->Entries())
            entries.emplace_back(type, Text(extension));
        copy->Release();
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(segment->GetHashedNames(), c.hashed);
    }
}

// ---------------------------------------------------------------- opening

TEST_F(FolderSegment, OpenListsTheFilesAndKeepsTheFirstOfDuplicateKeys) {
    Put("0000001a.wav", "first");
    Put("0000001a00000000.wav", "second");
    Put("00000002.xml", "<x/>");
    Put("readme.txt", "ignored");
    Put("sub/00000003.wav", "in a sub-folder");
    Put("back\\00000004.wav", "a name the paths would split");
    auto segment = Make();
    ASSERT_TRUE(segment->Open(true, false));
    EXPECT_EQ(Keys(*segment), (std::vector<cJBResourceKey>{Key(kXml, 0, 2), Key(kWav, 0, 0x1A)}));
    EXPECT_EQ(ReadKey(*segment, Key(kWav, 0, 0x1A)), "first");
    ASSERT_EQ(segment->errors.size(), 1u);
    EXPECT_EQ(segment->errors[0], "cJBDBSegmentDirectoryFiles::BuildKeyList: Duplicate resource key encountered: \"" +
                                      Path() + "\\0000001a00000000.wav\" conflicts with existing \"0000001a.wav\"\n");

    cXKString name, full;
    EXPECT_TRUE(segment->GetFileNameOfKey(Key(kXml, 0, 2), name));
    EXPECT_EQ(Text(name), "00000002.xml");
    EXPECT_TRUE(segment->GetFullPathOfKey(Key(kXml, 0, 2), full));
    EXPECT_EQ(Text(full), Path() + "\\00000002.xml");
    cXKString a, b;
    cIJBString* names[] = {&a, &b, nullptr};
    EXPECT_EQ(segment->GetFileNames(nullptr, 0), 2u);
    EXPECT_EQ(segment->GetFileNames(names, 3), 2u);
    EXPECT_EQ(Sorted({Text(a), Text(b)}), (std::vector<std::string>{"00000002.xml", "0000001a.wav"}));
    EXPECT_EQ(segment->GetRecordSize(Key(kWav, 0, 0x1A)), 5);
    EXPECT_EQ(segment->GetRecordSize(Key(kWav, 0, 9)), -1);
}

TEST_F(FolderSegment, AFolderThatCannotBeListedLeavesTheSegmentClosed) {
    auto segment = Make("missing");
    EXPECT_FALSE(segment->Open(true, true));
    EXPECT_FALSE(segment->IsOpen());
    EXPECT_EQ(segment->errors, std::vector<std::string>{"cJBDBSegmentDirectoryFiles::BuildKeyList: Directory doesn't "
                                                        "exist: \"" + P("missing") + "\\\"\n"});
    Put("missing/00000001.wav", "now");
    EXPECT_TRUE(segment->Open(true, false));
    EXPECT_TRUE(segment->HasRecord(Key(kWav, 0, 1)));

    cJBRefPtr<cLoggingFolder> bare(new cLoggingFolder);
    EXPECT_FALSE(bare->SetPath(cXKString("")));
    EXPECT_FALSE(bare->Open(true, false));  // not initialised
    EXPECT_EQ(bare->errors,
              std::vector<std::string>{"cJBDBSegmentDirectoryFiles::Open: Unable to open for one of various reasons.\n"});
}

TEST_F(FolderSegment, ADeferredOpenRunsAtTheFirstRecordOperation) {
    Put("00000001.wav", "x");
    auto segment = Make();
    segment->SetOpenMode(true, true);
    EXPECT_FALSE(segment->IsOpen());
    EXPECT_TRUE(segment->HasRecord(Key(kWav, 0, 1)));
    EXPECT_TRUE(segment->IsOpenForWrite());
}

TEST_F(FolderSegment, SegmentIdBecomesTheDefaultGroupOnlyWhileThereIsNone) {
    auto segment = Make();
    segment->SetSegmentID(0x55);
    EXPECT_EQ(segment->GetDefaultGroup(), 0x55u);
    segment->SetSegmentID(0x66);
    EXPECT_EQ(segment->GetDefaultGroup(), 0x55u);
    EXPECT_EQ(segment->GetSegmentID(), 0x66u);
}

// ---------------------------------------------------------------- records

TEST_F(FolderSegment, WritesReplaceTheFileOnlyAtCommit) {
    Put("00000001.wav", "old contents");
    auto segment = Make();
    ASSERT_TRUE(segment->Open(true, true));
    const cJBResourceKey key = Key(kWav, 0, 1);

    cIJBPersistDBRecord* record = nullptr;
    ASSERT_TRUE(segment->OpenRecord(key, &record, kJBRecordAccessWrite));
    ASSERT_TRUE(record->Write("new", 3));
    EXPECT_EQ(Get("00000001.wav"), "old contents");  // untouched while open
    EXPECT_EQ(segment->GetRecordSize(key), 3);
    uint32_t size = 100;
    EXPECT_EQ(segment->ReadRecord(key, nullptr, size), -1);  // open for writing
    cIJBPersistDBRecord* second = nullptr;
    EXPECT_FALSE(segment->OpenRecord(key, &second, kJBRecordAccessRead));
    EXPECT_FALSE(segment->DeleteRecord(key));
    ASSERT_TRUE(record->Abort());
    record->Release();
    EXPECT_EQ(Get("00000001.wav"), "old contents");
    EXPECT_TRUE(TempFiles().empty());

    EXPECT_TRUE(WriteKey(*segment, key, "new", false));
    EXPECT_EQ(Get("00000001.wav"), "new");  // a shorter file
    EXPECT_TRUE(TempFiles().empty());
    char buffer[8] = {};
    size = sizeof buffer;
    EXPECT_EQ(segment->ReadRecord(key, buffer, size), 3);
    EXPECT_EQ(size, 3u);
    size = 2;
    EXPECT_EQ(segment->ReadRecord(key, buffer, size), 2);
    size = 9;
    EXPECT_EQ(segment->ReadRecord(key, nullptr, size), 3);
    EXPECT_EQ(size, 0u);

    // A key that is not listed cannot be written over, only created.
    EXPECT_FALSE(WriteKey(*segment, Key(kWav, 0, 2), "x", false));
}

TEST_F(FolderSegment, ATargetThatCannotBeWrittenFailsAtOpen) {
    Put("00000001.wav", "keep");
    std::filesystem::permissions(P("00000001.wav"), std::filesystem::perms::owner_read,
                                 std::filesystem::perm_options::replace);
    auto segment = Make();
    ASSERT_TRUE(segment->Open(true, true));
    cIJBPersistDBRecord* record = nullptr;
    if (!CanWriteFile(cXKString(P("00000001.wav")))) {  // root writes anything
        EXPECT_FALSE(segment->OpenRecord(Key(kWav, 0, 1), &record, kJBRecordAccessWrite));
    }
    EXPECT_EQ(ReadKey(*segment, Key(kWav, 0, 1)), "keep");
}

TEST_F(FolderSegment, CreatedRecordsMakeNewFilesAndAnAbortedOneLeavesNothing) {
    Put("00000001.wav", "there");
    auto segment = Make();
    ASSERT_TRUE(segment->Open(true, true));
    EXPECT_FALSE(WriteKey(*segment, Key(kWav, 0, 1), "x", true));  // the file exists
    EXPECT_EQ(Get("00000001.wav"), "there");

    EXPECT_TRUE(WriteKey(*segment, Key(kXml, 0, 7), "<dropped/>", true, false));
    EXPECT_FALSE(segment->HasRecord(Key(kXml, 0, 7)));
    EXPECT_EQ(Sorted(FolderNames()), (std::vector<std::string>{"00000001.wav"}));

    EXPECT_TRUE(WriteKey(*segment, Key(kXml, 0x44, 7), "<kept/>", true));
    EXPECT_EQ(Get("0000000700000044.xml"), "<kept/>");
    EXPECT_EQ(ReadKey(*segment, Key(kXml, 0x44, 7)), "<kept/>");

    cJBResourceKey unique;
    ASSERT_TRUE(segment->MakeUniqueKey(kWav, unique));
    EXPECT_EQ(unique, Key(kWav, 0, 2));  // 00000001.wav is there
    unique.instanceHigh = 9;
    ASSERT_TRUE(segment->MakeUniqueKey(kWav, unique));
    EXPECT_EQ(unique, Key(kWav, 0, 3, 9));
}

TEST_F(FolderSegment, ARecordStillOpenAtCloseIsCommitted) {
    auto segment = Make();
    ASSERT_TRUE(segment->Open(true, true));
    cIJBPersistDBRecord* record = nullptr;
    ASSERT_TRUE(segment->OpenRecordCreate(Key(kWav, 0, 5), &record));
    record->Write("late", 4);
    EXPECT_TRUE(segment->Close());
    EXPECT_FALSE(record->Commit());  // the segment took it back already
    record->Release();
    EXPECT_EQ(Get("00000005.wav"), "late");
}

TEST_F(FolderSegment, DeleteRemovesTheFileUnlessTheRecordIsOpen) {
    Put("00000001.wav", "x");
    auto segment = Make();
    ASSERT_TRUE(segment->Open(true, false));
    cIJBPersistDBRecord* record = nullptr;
    ASSERT_TRUE(segment->OpenRecord(Key(kWav, 0, 1), &record, kJBRecordAccessRead));
    EXPECT_FALSE(segment->DeleteRecord(Key(kWav, 0, 1)));
    EXPECT_EQ(Get("00000001.wav"), "x");
    record->Commit();
    record->Release();
    EXPECT_TRUE(segment->DeleteRecord(Key(kWav, 0, 1)));
    EXPECT_TRUE(FolderNames().empty());
    EXPECT_FALSE(segment->DeleteRecord(Key(kWav, 0, 1)));
    EXPECT_EQ(segment->errors.back(),
              "cJBDBSegmentDirectoryFiles::DoDeleteRecord: Attempting to delete an unknown record.\n");
}

TEST_F(FolderSegment, RecordStampsFollowSizeAndTime) {
    Put("00000001.wav", "12345");
    auto segment = Make();
    ASSERT_TRUE(segment->Open(true, true));
    const int64_t time = GetFileTimeByPath(cXKString(P("00000001.wav")), kJBFileTimeModification);
    uint32_t stamp = 0;
    ASSERT_TRUE(segment->GetRecordStamp(Key(kWav, 0, 1), stamp));
    EXPECT_EQ(stamp, 5u ^ static_cast<uint32_t>(time));
    EXPECT_FALSE(segment->GetRecordStamp(Key(kWav, 0, 2), stamp));
}

// ---------------------------------------------------------------- lookups

// Stored files carry instance-high 5 in their keys.
class cHighTranslator final : public cJBCountedSlotsOf<cHighTranslator, cIJBPersistDBKeyTranslator> {
public:
    bool ToFileKey(const cJBResourceKey& in, cJBResourceKey& out) override {
        out = in;
        out.instanceHigh = 0;
        return true;
    }
    bool ToResourceKey(const cJBResourceKey& in, cJBResourceKey& out) override {
        out = in;
        out.instanceHigh = 5;
        return true;
    }
};

TEST_F(FolderSegment, LookupsWithoutInstanceHighUseAnInstanceCache) {
    Put("00000010.wav");
    Put("00000010.xml");
    auto segment = Make();
    cJBRefPtr<cHighTranslator> translator(new cHighTranslator);
    segment->SetKeyTranslator(translator.Get());
    segment->SetMatchWithoutInstanceHigh(true);
    ASSERT_TRUE(segment->Open(true, false));
    EXPECT_TRUE(segment->HasRecord(Key(kWav, 0, 0x10, 5)));
    EXPECT_TRUE(segment->HasRecord(Key(kWav, 0, 0x10)));
    EXPECT_TRUE(segment->HasRecord(Key(kXml, 0, 0x10)));  // the cached high word
    EXPECT_FALSE(segment->HasRecord(Key(kWav, 0, 0x11)));

    // A miss is cached too, until a refresh lists a file of the instance.
    Put("00000011.wav");
    ASSERT_TRUE(segment->Refresh());
    EXPECT_TRUE(segment->HasRecord(Key(kWav, 0, 0x11)));

    segment->SetMatchWithoutInstanceHigh(false);
    EXPECT_FALSE(segment->HasRecord(Key(kWav, 0, 0x10)));
}

TEST_F(FolderSegment, LookupsCanFallBackToInstanceHighZero) {
    Put("00000010.wav");
    auto segment = Make();
    ASSERT_TRUE(segment->Open(true, false));
    EXPECT_FALSE(segment->HasRecord(Key(kWav, 0, 0x10, 7)));
    segment->SetFallBackToInstanceLow(true);
    EXPECT_TRUE(segment->HasRecord(Key(kWav, 0, 0x10, 7)));
    EXPECT_EQ(ReadKey(*segment, Key(kWav, 0, 0x10, 7)), "");
}

// ---------------------------------------------------------------- key lists

class FolderKeyList : public FolderSegment {
protected:
    void SetUp() override {
        Put("f/00000001.wav", "1");
        Put("f/00000002.xml", "2");
        SetAge(P("f"), 100);
    }
    // Opens a fresh segment on f with the cache.
    cJBRefPtr<cLoggingFolder> OpenWithCache() {
        auto segment = Make("f");
        segment->SetCacheSegment(cache.Get());
        EXPECT_TRUE(segment->Open(true, false));
        return segment;
    }
    cJBResourceKey RecordKey() const {
        std::string path = P("f") + "\\";
        for (char& c : path)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return Key(kJBKeyListRecordType, 0, HashCRC32(path.c_str(), false));
    }
    cJBRefPtr<cTestSegment> cache = NewSegment();
};

TEST_F(FolderKeyList, ASettledFolderIsReadBackFromItsKeyList) {
    auto first = OpenWithCache();
    EXPECT_FALSE(first->OpenedFromKeyList());
    ASSERT_EQ(cache->stored.count(RecordKey()), 1u);
    const Bytes written = cache->stored[RecordKey()];

    auto second = OpenWithCache();
    EXPECT_TRUE(second->OpenedFromKeyList());
    EXPECT_EQ(Keys(*second), Keys(*first));
    EXPECT_EQ(ReadKey(*second, Key(kXml, 0, 2)), "2");

    // A changed folder is listed again and its record rewritten.
    Put("f/00000003.wav", "3");
    SetAge(P("f"), 50);
    auto third = OpenWithCache();
    EXPECT_FALSE(third->OpenedFromKeyList());
    EXPECT_TRUE(third->HasRecord(Key(kWav, 0, 3)));
    EXPECT_NE(cache->stored[RecordKey()], written);
    EXPECT_TRUE(OpenWithCache()->OpenedFromKeyList());
}

TEST_F(FolderKeyList, AFolderChangedWithinTheLastSecondsIsNotCached) {
    Put("f/00000003.wav", "3");  // the folder's time is now
    OpenWithCache();
    EXPECT_EQ(cache->stored.count(RecordKey()), 0u);
}

TEST_F(FolderKeyList, MalformedKeyListsAreIgnored) {
    OpenWithCache();
    const Bytes good = cache->stored[RecordKey()];
    auto word = [](Bytes& b, std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // The first entry's name starts at byte 24.
    auto named = [&](const std::string& name) {
        Bytes b(good.begin(), good.begin() + 8);
        word(b, 4, 1);
        Bytes entry(16);
        word(entry, 0, kWav);
        word(entry, 12, static_cast<uint32_t>(name.size()));
        b.insert(b.end(), entry.begin(), entry.end());
        b.insert(b.end(), name.begin(), name.end());
        return b;
    };
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"count beyond the bytes", [&] { Bytes b = good; word(b, 4, 0x10000000); return b; }()},
        {"name length beyond the bytes", [&] { Bytes b = good; word(b, 20, 0x7FFFFFFF); return b; }()},
        {"cut short", Bytes(good.begin(), good.end() - 3)},
        {"path outside the folder", named("../00000009.wav")},
        {"back-slash", named("..\\x.wav")},
        {"dot-dot", named("..")},
        {"empty name", named("")},
        {"zero byte", named(std::string("a\0b", 3))},
        {"too short", Bytes(good.begin(), good.begin() + 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cache->stored[RecordKey()] = c.bytes;
        auto segment = OpenWithCache();
        EXPECT_FALSE(segment->OpenedFromKeyList());
        EXPECT_EQ(Keys(*segment), (std::vector<cJBResourceKey>{Key(kXml, 0, 2), Key(kWav, 0, 1)}));
        EXPECT_EQ(cache->stored[RecordKey()], good);  // rewritten
    }
}

// ---------------------------------------------------------------- refresh

TEST_F(FolderSegment, RefreshFollowsTheFolderButKeepsOpenRecords) {
    Put("00000001.wav", "1");
    Put("00000002.wav", "2");
    Put("00000003.wav", "3");
    auto segment = Make();
    ASSERT_TRUE(segment->Open(true, true));
    EXPECT_FALSE(segment->Refresh());

    cIJBPersistDBRecord* record = nullptr;
    ASSERT_TRUE(segment->OpenRecord(Key(kWav, 0, 2), &record, kJBRecordAccessRead));
    std::filesystem::remove(P("00000001.wav"));
    std::filesystem::remove(P("00000002.wav"));
    Put("0000000A.WAV", "copied in");
    Put("notes.txt");
    EXPECT_TRUE(segment->Refresh());
    EXPECT_EQ(Keys(*segment), (std::vector<cJBResourceKey>{Key(kWav, 0, 2), Key(kWav, 0, 3), Key(kWav, 0, 0xA)}));
    cXKString name;
    segment->GetFileNameOfKey(Key(kWav, 0, 0xA), name);
    EXPECT_EQ(Text(name), "0000000a.wav");  // added under its lower-cased name
    EXPECT_EQ(ReadKey(*segment, Key(kWav, 0, 0xA)), "copied in");
    record->Commit();
    record->Release();
    EXPECT_TRUE(segment->Refresh());
    EXPECT_FALSE(segment->HasRecord(Key(kWav, 0, 2)));
}

TEST_F(FolderSegment, RefreshComparesOnlyWhenBothSidesHoldNames) {
    Put("a/readme.txt");
    auto empty = Make("a");
    ASSERT_TRUE(empty->Open(true, false));
    Put("a/00000001.wav");
    EXPECT_FALSE(empty->Refresh());
    EXPECT_EQ(empty->GetRecordCount(nullptr), 0u);

    Put("b/00000001.wav");
    auto full = Make("b");
    ASSERT_TRUE(full->Open(true, false));
    std::filesystem::remove(P("b/00000001.wav"));
    EXPECT_FALSE(full->Refresh());
    EXPECT_EQ(full->GetRecordCount(nullptr), 1u);
}

TEST_F(FolderSegment, HashedNamesOfRefreshedFilesAreLowerCased) {
    Put("Door.wav");
    auto segment = Make();
    segment->SetHashedNames(true);
    ASSERT_TRUE(segment->Open(true, false));
    const uint32_t listed = HashCRC24("Door", false) | 0xFF000000u;
    const uint32_t lowered = HashCRC24("door", false) | 0xFF000000u;
    EXPECT_TRUE(segment->HasRecord(Key(kWav, 0, listed)));
    Put("Window.wav");
    EXPECT_TRUE(segment->Refresh());
    EXPECT_TRUE(segment->HasRecord(Key(kWav, 0, HashCRC24("window", false) | 0xFF000000u)));
    EXPECT_TRUE(segment->HasRecord(Key(kWav, 0, listed)));
    EXPECT_FALSE(segment->HasRecord(Key(kWav, 0, lowered)));
}

TEST_F(FolderSegment, TheRefreshTimerHoldsTheSegmentUntilItFires) {
    // The callback service's thread starts under the virtual clock, so its
    // due times follow it.
    plat::ScopedVirtualClock clock;
    cFrameWorkHost host;
    Put("00000001.wav");
    auto segment = Make();
    ASSERT_TRUE(segment->Open(true, false));
    const uint32_t before = segment->Count();
    // The first wait uses the interval in force (120 seconds); the given one
    // (at least 15) counts from then on.
    segment->SetAutoRefresh(true, 1);
    EXPECT_TRUE(segment->GetAutoRefresh());
    EXPECT_EQ(segment->Count(), before + 1);

    Put("00000002.wav");
    plat::AdvanceVirtualClock(241ull * 1000000000ull);
    // A new callback wakes the thread, which then finds the segment's due.
    host.CallbackThread()->AddCallback([](JBWord) {}, 0, 0, true, false);
    EXPECT_TRUE(k2gtest::Eventually([&] { return segment->HasRecord(Key(kWav, 0, 2)); }));
    // Refresh armed the timer again; switching off lets the segment go.
    EXPECT_TRUE(k2gtest::Eventually([&] { return segment->Count() == before + 1; }));
    segment->SetAutoRefresh(false, 0);
    EXPECT_EQ(segment->Count(), before);
    segment->Shutdown();
}

TEST_F(FolderSegment, CloseKeepsTheTypeMapAndShutdownResetsTheSegment) {
    Put("00000001.wav");
    auto segment = Make();
    segment->SetHexNames(false, true);
    ASSERT_TRUE(segment->Open(true, false));
    segment->Close();
    EXPECT_EQ(segment->GetRecordCount(nullptr), 0u);
    EXPECT_EQ(segment->GetTypeMap()->GetCount(), 2u);
    ASSERT_TRUE(segment->Open(true, false));
    EXPECT_TRUE(segment->HasRecord(Key(kWav, 0, 1)));

    EXPECT_TRUE(segment->Shutdown());
    EXPECT_FALSE(segment->IsOpen());
    EXPECT_EQ(segment->GetTypeMap()->GetCount(), 0u);
    EXPECT_EQ(Text(*segment->GetPathString()), "");
    EXPECT_TRUE(segment->GetHexNamesAtStart());
    EXPECT_FALSE(segment->GetHexNamesAtEnd());
    EXPECT_FALSE(segment->Open(true, false));
}

}  // namespace persist_folder_segment_tests
