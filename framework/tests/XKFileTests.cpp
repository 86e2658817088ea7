#include "framework/io/h/XKFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "platform/h/PlatError.h"
#include "platform/h/PlatFile.h"
#include "testsupport/K2GTestSupport.h"

namespace {

namespace fs = std::filesystem;

class XKFileTest : public ::testing::Test, protected k2gtest::TempFolder {
protected:
    XKFileTest() : TempFolder("xkfile") {}
    cJBRefPtr<cXKFile> Make(const std::string& rel) { return cJBRefPtr<cXKFile>(new cXKFile(P(rel).c_str())); }
};

TEST(XKFile, InterfacesCountsAndThePathlessFactory) {
    void* out = nullptr;
    ASSERT_TRUE(CreatePathlessFile(kJBIID_cIJBFile, &out));
    cIJBFile* file = static_cast<cIJBFile*>(out);
    EXPECT_STREQ(file->GetPathCStr(), "");
    EXPECT_FALSE(file->IsOpen());
    EXPECT_EQ(file->GetPosition(), -1);

    void* unknown = nullptr;
    ASSERT_TRUE(file->QueryInterface(kJBIID_cIJBUnknown, &unknown));
    EXPECT_EQ(unknown, out);
    EXPECT_FALSE(file->QueryInterface(0x12345678, &unknown));
    EXPECT_EQ(unknown, out);
    EXPECT_EQ(file->Release(), 1u);
    file->SetPathCStr("a\\b.txt");
    file->SetPathCStr(nullptr);
    EXPECT_STREQ(file->GetPath()->CStr(), "a\\b.txt");
    cXKString text;
    file->GetPathText(text);
    EXPECT_STREQ(text.CStr(), "a\\b.txt");
    EXPECT_EQ(file->Release(), 0u);

    // An id the file does not answer leaves nothing behind (the sanitizer
    // reports a leak otherwise).
    out = nullptr;
    EXPECT_FALSE(CreatePathlessFile(0x12345678, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(CreatePathlessFile(kJBIID_cIJBFile, nullptr));

    cXKFile* fresh = new cXKFile(static_cast<const char*>(nullptr));
    EXPECT_EQ(fresh->GetRefCount(), 0u);
    EXPECT_EQ(fresh->GetErrorCode(), kJBFileErrorNone);
    EXPECT_EQ(fresh->Release(), 0u);  // deletes at a count below 2
}

TEST_F(XKFileTest, OpenRecordsTheOutcomeAndKeepsTheFirstModes) {
    Put("there.txt", "12345");
    Put("ro.txt", "r");
    fs::permissions(P("ro.txt"), fs::perms::owner_read);
    struct Case {
        const char* name;
        uint32_t access;
        uint32_t creation;
        bool opens;
        uint32_t error;
    } cases[] = {
        {"there.txt", kJBFileAccessRead, kJBFileCreateNew, false, plat::kErrorFileExists},
        {"there.txt", kJBFileAccessWrite, kJBFileOpenAlways, true, kJBFileErrorAlreadyExisted},
        {"there.txt", kJBFileAccessWrite, kJBFileCreateAlways, true, kJBFileErrorAlreadyExisted},
        {"new.txt", kJBFileAccessWrite, kJBFileOpenAlways, true, kJBFileErrorNone},
        {"missing.txt", kJBFileAccessRead, kJBFileOpenExisting, false, plat::kErrorFileNotFound},
        {"no/missing.txt", kJBFileAccessRead, kJBFileOpenExisting, false, plat::kErrorPathNotFound},
        {"ro.txt", kJBFileAccessWrite, kJBFileOpenExisting, false, kJBFileErrorAccessDenied},
        {"there.txt", kJBFileAccessRead, 5, false, kJBFileErrorNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = Make(c.name);
        EXPECT_EQ(file->Open(c.access, c.creation, kJBFileShareRead), c.opens);
        EXPECT_EQ(file->GetErrorCode(), c.error);
        EXPECT_EQ(file->IsOpen(), c.opens);
    }

    auto file = Make("THERE.TXT");
    ASSERT_TRUE(file->Open(kJBFileAccessRead, kJBFileOpenExisting, kJBFileShareRead));
    EXPECT_TRUE(file->Open(kJBFileAccessWrite, kJBFileCreateAlways, 0));
    uint32_t access = 0, creation = 0, share = 0;
    ASSERT_TRUE(file->GetModes(access, creation, share));
    EXPECT_EQ(access, kJBFileAccessRead);
    EXPECT_EQ(creation, kJBFileOpenExisting);
    EXPECT_EQ(share, kJBFileShareRead);
    EXPECT_TRUE(file->Close());
    EXPECT_FALSE(file->GetModes(access, creation, share));
    EXPECT_FALSE(file->Close());
}

TEST_F(XKFileTest, ClosedFilesAnswerFromTheFileSystem) {
    Put("five.bin", "12345");
    auto file = Make("five.bin");
    char buffer[4];
    uint32_t n = 4;
    EXPECT_EQ(file->GetPosition(), -1);
    EXPECT_EQ(file->GetLength(), 5u);
    EXPECT_EQ(file->Seek(0, kJBFileSeekBegin), -1);
    EXPECT_FALSE(file->Read(buffer, n));
    EXPECT_FALSE(file->Write(buffer, n));
    EXPECT_FALSE(file->Flush());
    EXPECT_FALSE(file->SetLength(1));
    EXPECT_EQ(Make("absent")->GetLength(), kJBFileBadLength);
}

TEST_F(XKFileTest, BufferSizesAreNormalised) {
    struct Case {
        int32_t read, write;
        uint32_t wantRead, wantWrite;
    } cases[] = {
        {3, 5000000, 4, 2048000}, {-1, 0, 0, 0},  {7, 4097, 6, 4096},
        {1, 2, 4, 4},             {-5, 100, 0, 100}, {2048001, 2047999, 2048000, 2047998},
    };
    auto file = Make("x");
    for (const Case& c : cases) {
        EXPECT_TRUE(file->SetBufferSizes(c.read, c.write));
        uint32_t r = 0, w = 0;
        file->GetBufferSizes(r, w);
        EXPECT_EQ(r, c.wantRead) << c.read;
        EXPECT_EQ(w, c.wantWrite) << c.write;
    }
}

TEST_F(XKFileTest, ReadsInsideTheBufferedWindowStayOffTheSystem) {
    std::string bytes;
    for (int i = 0; i < 30000; ++i)
        bytes += static_cast<char>('a' + i % 26);
    Put("abc.txt", bytes);
    auto file = Make("abc.txt");
    ASSERT_TRUE(file->SetBufferSizes(4096, 0));
    ASSERT_TRUE(file->Open(kJBFileAccessRead, kJBFileOpenExisting, kJBFileShareRead));

    uint64_t before = plat::GetFileReadCallCount();
    char buffer[16] = {};
    ASSERT_TRUE(file->ReadExact(buffer, 10));
    EXPECT_EQ(file->SeekTo(5), 5);
    ASSERT_TRUE(file->ReadExact(buffer, 5));
    EXPECT_EQ(std::string(buffer, 5), "fghij");
    EXPECT_EQ(file->SeekRelative(-3), 7);
    ASSERT_TRUE(file->ReadExact(buffer, 3));
    EXPECT_EQ(std::string(buffer, 3), "hij");
    EXPECT_EQ(plat::GetFileReadCallCount() - before, 1u);

    // A read of more than twice the buffer goes straight to the caller.
    // What the window holds is copied first; a rest of more than twice the
    // buffer then goes straight to the caller.
    std::vector<char> big(20000);
    before = plat::GetFileReadCallCount();
    uint32_t n = static_cast<uint32_t>(big.size());
    ASSERT_TRUE(file->Read(big.data(), n));
    EXPECT_EQ(n, 20000u);
    EXPECT_EQ(std::string(big.data(), n), bytes.substr(10, 20000));
    EXPECT_EQ(plat::GetFileReadCallCount() - before, 1u);
    // The end delivers what is left.
    EXPECT_EQ(file->SeekTo(29990), 29990);
    n = 100;
    ASSERT_TRUE(file->Read(big.data(), n));
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(std::string(big.data(), n), bytes.substr(29990));
    EXPECT_EQ(file->SeekToEnd(), 30000);
    n = 100;
    EXPECT_TRUE(file->Read(big.data(), n));
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(file->ReadExact(big.data(), 1));
}

TEST_F(XKFileTest, WriteAfterABufferedReadLandsAtTheLogicalPosition) {
    Put("digits.txt", "0123456789");
    auto file = Make("digits.txt");
    ASSERT_TRUE(file->SetBufferSizes(4096, 4096));
    ASSERT_TRUE(file->Open(kJBFileAccessRead | kJBFileAccessWrite, kJBFileOpenExisting, 0));
    char buffer[8] = {};
    ASSERT_TRUE(file->ReadExact(buffer, 3));
    ASSERT_TRUE(file->WriteExact("XY", 2));
    EXPECT_EQ(file->GetPosition(), 5);
    ASSERT_TRUE(file->ReadExact(buffer, 5));
    EXPECT_EQ(std::string(buffer, 5), "56789");
    EXPECT_TRUE(file->Close());
    EXPECT_EQ(Get("digits.txt"), "012XY56789");
}

TEST_F(XKFileTest, LengthCountsBufferedBytesPastTheEnd) {
    auto file = Make("grow.bin");
    ASSERT_TRUE(file->SetBufferSizes(0, 4096));
    ASSERT_TRUE(file->Open(kJBFileAccessWrite, kJBFileCreateAlways, 0));
    std::string hundred(100, 'h');
    ASSERT_TRUE(file->WriteExact(hundred.data(), 100));
    EXPECT_EQ(fs::file_size(P("grow.bin")), 0u);
    EXPECT_EQ(file->GetLength(), 100u);
    EXPECT_TRUE(file->Flush());
    EXPECT_EQ(fs::file_size(P("grow.bin")), 100u);
    EXPECT_TRUE(file->SetLength(40));
    EXPECT_EQ(file->GetPosition(), 40);
    EXPECT_EQ(file->GetLength(), 40u);
    EXPECT_TRUE(file->Close());
    EXPECT_EQ(Get("grow.bin"), std::string(40, 'h'));

    // A read-only file caches its length until it is closed.
    auto reader = Make("grow.bin");
    ASSERT_TRUE(reader->Open(kJBFileAccessRead, kJBFileOpenExisting, kJBFileShareReadWrite));
    EXPECT_EQ(reader->GetLength(), 40u);
    Put("grow.bin", "short");
    EXPECT_EQ(reader->GetLength(), 40u);
    EXPECT_TRUE(reader->Close());
    EXPECT_EQ(reader->GetLength(), 5u);
}

// Random reads, writes, seeks and truncations checked against a plain model
// of the file, for several buffer shapes: the buffered windows must never
// change what the caller sees or what reaches the disk.
TEST_F(XKFileTest, BufferShapesNeverChangeTheBytes) {
    const std::pair<int32_t, int32_t> shapes[] = {{0, 0}, {4, 4}, {16, 0}, {0, 16}, {8, 32}, {4096, 4096}};
    for (auto [readSize, writeSize] : shapes) {
        SCOPED_TRACE(testing::Message() << readSize << "/" << writeSize);
        std::mt19937 random(static_cast<uint32_t>(readSize * 31 + writeSize));
        std::string model = "The quick brown fox jumps over the lazy dog";
        Put("model.bin", model);
        int64_t position = 0;
        auto file = Make("model.bin");
        ASSERT_TRUE(file->SetBufferSizes(readSize, writeSize));
        ASSERT_TRUE(file->Open(kJBFileAccessRead | kJBFileAccessWrite, kJBFileOpenExisting, 0));
        for (int step = 0; step < 3000; ++step) {
            switch (random() % 7) {
            case 0:
            case 1: {
                uint32_t n = random() % 40;
                std::vector<char> got(n + 1);
                uint32_t count = n;
                ASSERT_TRUE(file->Read(got.data(), count));
                uint32_t expect = position >= static_cast<int64_t>(model.size())
                                      ? 0
                                      : std::min<uint32_t>(n, static_cast<uint32_t>(model.size() - position));
                ASSERT_EQ(count, expect) << step;
                ASSERT_EQ(std::string(got.data(), count), expect ? model.substr(position, expect) : "") << step;
                position += count;
                break;
            }
            case 2:
            case 3: {
                uint32_t n = random() % 40;
                std::string bytes;
                for (uint32_t i = 0; i < n; ++i)
                    bytes += static_cast<char>('A' + random() % 26);
                ASSERT_TRUE(file->WriteExact(bytes.data(), n));
                if (n != 0) {
                    if (static_cast<int64_t>(model.size()) < position + n)
                        model.resize(position + n, '\0');
                    model.replace(position, n, bytes);
                }
                position += n;
                break;
            }
            case 4: {
                int32_t origin = static_cast<int32_t>(random() % 3);
                int64_t base = origin == 0 ? 0 : origin == 1 ? position : static_cast<int64_t>(model.size());
                int64_t target = random() % (model.size() + 20);
                ASSERT_EQ(file->Seek(static_cast<int32_t>(target - base), origin), target) << step;
                position = target;
                break;
            }
            case 5:
                ASSERT_EQ(file->GetLength(), model.size()) << step;
                ASSERT_EQ(file->GetPosition(), position) << step;
                break;
            default:
                if (random() % 8 == 0) {
                    uint32_t length = random() % (model.size() + 10);
                    ASSERT_TRUE(file->SetLength(length));
                    model.resize(length, '\0');
                    position = length;
                } else {
                    ASSERT_TRUE(file->Flush());
                }
                break;
            }
        }
        ASSERT_TRUE(file->Close());
        EXPECT_EQ(Get("model.bin"), model);
    }
}

TEST_F(XKFileTest, FailedFinalWritesAreReported) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    auto buffered = cJBRefPtr<cXKFile>(new cXKFile("/dev/full"));
    ASSERT_TRUE(buffered->SetBufferSizes(0, 4096));
    ASSERT_TRUE(buffered->Open(kJBFileAccessWrite, kJBFileOpenExisting, 0));
    EXPECT_TRUE(buffered->WriteExact("pending", 7));
    EXPECT_FALSE(buffered->Close());
    EXPECT_EQ(buffered->GetErrorCode(), plat::kErrorDiskFull);
    EXPECT_FALSE(buffered->IsOpen());

    auto direct = cJBRefPtr<cXKFile>(new cXKFile("/dev/full"));
    ASSERT_TRUE(direct->Open(kJBFileAccessWrite, kJBFileOpenExisting, 0));
    uint32_t n = 3;
    EXPECT_FALSE(direct->Write("abc", n));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(direct->GetErrorCode(), plat::kErrorDiskFull);
    EXPECT_TRUE(direct->Close());
}

// Positions past 2 GiB are reached without the 32-bit interface; a read at
// an offset sees bytes still in the write buffer; bytes a buffer loses on a
// failed write-out are counted, so that a store can refuse to commit them.
TEST_F(XKFileTest, SixtyFourBitPositionsAndLostBufferedBytes) {
    auto file = Make("big.bin");
    ASSERT_TRUE(file->SetBufferSizes(0, 4096));
    ASSERT_TRUE(file->Open(kJBFileAccessRead | kJBFileAccessWrite, kJBFileCreateAlways, 0));
    const int64_t far = 0x90000000ll;
    ASSERT_TRUE(file->SeekTo64(far));
    EXPECT_EQ(file->GetPosition(), -1);
    ASSERT_TRUE(file->WriteExact("tail", 4));
    char buffer[4] = {};
    ASSERT_TRUE(file->ReadAt64(far, buffer, 4));
    EXPECT_EQ(std::string(buffer, 4), "tail");
    EXPECT_FALSE(file->ReadAt64(far + 2, buffer, 4));
    int64_t length = 0;
    ASSERT_TRUE(file->Length64(length));
    EXPECT_EQ(length, far + 4);
    EXPECT_EQ(file->GetLength(), far + 4);
    ASSERT_TRUE(file->SetLength(0));

    ASSERT_TRUE(file->SeekTo64(0));
    ASSERT_TRUE(file->WriteExact("lost", 4));
    EXPECT_EQ(file->GetDroppedBytes(), 0u);
    plat::ArmWriteFault(0);
    EXPECT_FALSE(file->SeekTo64(100));
    plat::DisarmWriteFault();
    EXPECT_EQ(file->GetDroppedBytes(), 4u);
    EXPECT_TRUE(file->Close());
}

TEST_F(XKFileTest, PathOperationsRecordErrorsAndKeepTheirPath) {
    Put("a.txt", "A");
    Put("b.txt", "B");
    auto file = Make("a.txt");
    ASSERT_TRUE(file->Open(kJBFileAccessRead, kJBFileOpenExisting, 0));
    EXPECT_TRUE(file->Exists());

    // A failed rename keeps the old path, so Remove cannot hit b.txt.
    cXKString target(P("b.txt").c_str());
    EXPECT_FALSE(file->Rename(target));
    EXPECT_FALSE(file->IsOpen());
    EXPECT_EQ(file->GetErrorCode(), kJBFileErrorAlreadyExisted);
    EXPECT_EQ(std::string(file->GetPathCStr()), P("a.txt"));
    cXKString moved(P("c.txt").c_str());
    EXPECT_TRUE(file->Rename(moved));
    EXPECT_EQ(std::string(file->GetPathCStr()), P("c.txt"));
    EXPECT_EQ(Get("c.txt"), "A");
    EXPECT_EQ(Get("b.txt"), "B");

    cXKString source(P("b.txt").c_str());
    EXPECT_FALSE(file->CopyFromPath(source, false));
    EXPECT_EQ(file->GetErrorCode(), plat::kErrorFileExists);
    auto other = Make("b.txt");
    EXPECT_TRUE(file->CopyFromFile(other.Get(), true));
    EXPECT_EQ(Get("c.txt"), "B");

    ASSERT_TRUE(file->Open(kJBFileAccessRead, kJBFileOpenExisting, 0));
    EXPECT_TRUE(file->Remove());
    EXPECT_FALSE(file->IsOpen());
    EXPECT_FALSE(fs::exists(P("c.txt")));
    EXPECT_FALSE(file->Exists());
    EXPECT_EQ(file->GetErrorCode(), plat::kErrorFileNotFound);
    EXPECT_FALSE(file->Remove());
    EXPECT_TRUE(fs::exists(P("b.txt")));
}

TEST_F(XKFileTest, SeeksBeforeTheStartFailOnTheHandle) {
    Put("s.bin", "0123456789");
    auto file = Make("s.bin");
    ASSERT_TRUE(file->Open(kJBFileAccessRead, kJBFileOpenExisting, 0));
    EXPECT_EQ(file->SeekTo(4), 4);
    EXPECT_EQ(file->SeekRelative(-10), 4);
    EXPECT_EQ(file->GetErrorCode(), plat::kErrorNegativeSeek);
    EXPECT_EQ(file->Seek(0, 3), -1);
    EXPECT_EQ(file->GetPosition(), 4);
    // Positions that do not fit the 32-bit answer are refused, not wrapped.
    EXPECT_EQ(file->Seek(0x7FFFFFFF, kJBFileSeekEnd), -1);
    EXPECT_EQ(file->GetErrorCode(), plat::kErrorFileTooLarge);
    EXPECT_EQ(file->GetPosition(), 4);
}

}  // namespace
