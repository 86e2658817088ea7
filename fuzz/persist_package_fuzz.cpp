// Package files come from downloads and the user's folders. Any bytes, as a
// package and embedded in a larger file, must be refused or read inside the
// file: every key listed, every record read raw and decoded. A copy that
// opens for writing takes one more record and a Flush, after which every
// other key reads as before and the file passes the independent checker.
// The same bytes also serve as the index cache record of a small package.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/io/h/JBHash.h"
#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/tests/PackageChecker.h"
#include "persist/tests/PersistTestSupport.h"
#include "platform/h/PlatFile.h"

namespace {

using k2gfuzz::Check;
using k2gpackage::Bytes;

// A record's bytes, or one byte 0xEE plus a marker when it cannot be read.
using Reads = std::map<cJBResourceKey, Bytes>;

const cJBResourceKey kAdded{0x46555A5A, 0x7F000001, 0xADDED, 0};

Bytes FileOf(const std::string& path) {
    Bytes out;
    FILE* f = std::fopen(path.c_str(), "rb");
    Check(static_cast<bool>(f));
    for (int c; (c = std::fgetc(f)) != EOF;)
        out.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return out;
}

cJBRefPtr<cJBDBSegmentPackedFile> Open(const std::string& path, bool write,
                                       cIJBPersistDBSegment* cache = nullptr) {
    cJBRefPtr<cJBDBSegmentPackedFile> p(new cJBDBSegmentPackedFile);
    p->Init();
    if (cache)
        p->SetCacheSegment(cache);
    cXKString text(path.c_str());
    p->SetPath(text);
    if (!p->Open(true, write))
        return nullptr;
    return p;
}

Bytes ReadOne(cJBDBSegmentPackedFile& p, const cJBResourceKey& key) {
    const int32_t size = p.GetRecordSize(key);
    if (size < 0 || size > (1 << 25))
        return Bytes{0xEE, 1};
    Bytes bytes(static_cast<size_t>(size));
    uint32_t n = static_cast<uint32_t>(size);
    if (p.ReadRecord(key, bytes.data(), n) != size || n != static_cast<uint32_t>(size))
        return Bytes{0xEE, 2};
    // The record interface gives the same bytes.
    cIJBPersistDBRecord* record = nullptr;
    if (p.OpenRecord(key, &record, kJBRecordAccessRead)) {
        Check(record->GetSize() == static_cast<uint32_t>(size));
        Bytes again(bytes.size());
        Check(again.empty() || record->Read(again.data(), static_cast<uint32_t>(again.size())));
        Check(again == bytes);
        Check(record->Commit());
        record->Release();
    }
    return bytes;
}

Reads ReadAll(cJBDBSegmentPackedFile& p) {
    Reads out;
    JBResourceKeyList keys;
    const uint32_t listed = p.GetRecordKeys(keys, nullptr);
    Check(listed == keys.size());
    Check(p.GetRecordCount(nullptr) >= listed);
    for (const cJBResourceKey& key : keys) {
        Check(key.type != 0xE86B1EEF);
        const int32_t stored = p.GetRecordStoredSize(key);
        Check(stored >= 0 || stored == -1);
        if (stored > 0 && stored < (1 << 24)) {
            Bytes raw(static_cast<size_t>(stored));
            uint32_t n = static_cast<uint32_t>(stored);
            const int32_t got = p.ReadRecordRaw(key, raw.data(), n);
            Check(got == -1 || got == stored);
        }
        if (!out.count(key))
            out[key] = ReadOne(p, key);
    }
    PackedSegmentStatistics stats;
    Check(p.GetStatistics(stats));
    p.VerifyCompressedRecords();
    return out;
}

// Reads the package at path, then writes one record into a copy and checks
// that nothing else changed.
void Exercise(const std::string& folder, const Bytes& file, cIJBPersistDBSegment* cache = nullptr) {
    const std::string path = folder + "/input.package";
    k2gfuzz::WriteInput(path, file.data(), file.size());
    Reads before;
    if (cJBRefPtr<cJBDBSegmentPackedFile> reader = Open(path, false, cache))
        before = ReadAll(*reader);
    else
        return;

    cJBRefPtr<cJBDBSegmentPackedFile> writer = Open(path, true, cache);
    if (!writer) {
        // Refused for writing: the file stays as it was.
        Check(FileOf(path) == file);
        return;
    }
    const uint32_t base = writer->GetBaseOffset();
    Check(writer->WriteRecord(kAdded, "added record", 12));
    Check(writer->Flush());
    writer = nullptr;

    cJBRefPtr<cJBDBSegmentPackedFile> after = Open(path, false);
    Check(static_cast<bool>(after));
    Reads now = ReadAll(*after);
    Check(now[kAdded] == Bytes{'a', 'd', 'd', 'e', 'd', ' ', 'r', 'e', 'c', 'o', 'r', 'd'});
    now.erase(kAdded);
    before.erase(kAdded);
    Check(now == before);
    after = nullptr;

    const k2gpackage::PackageView view = k2gpackage::InspectPackage(FileOf(path), base);
    Check(view.error.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& folder = k2gfuzz::RunFolder("persist_package_fuzz");
    const Bytes input(data, data + size);
    Exercise(folder, input);

    // Embedded after other bytes and the marker.
    Bytes embedded(100, 'x');
    embedded.push_back(static_cast<uint8_t>(~0xB4u));
    const char rest[] = "2G-EMBEDDED-PKG";
    embedded.insert(embedded.end(), rest, rest + 15);
    embedded.insert(embedded.end(), input.begin(), input.end());
    Exercise(folder, embedded);

    // As the index cache record of a small package: the stamp is made to
    // match, so that everything after it is what the cache offers.
    {
        const std::string path = folder + "/cached.package";
        std::remove(path.c_str());
        {
            cJBRefPtr<cJBDBSegmentPackedFile> p = Open(path, true);
            Check(static_cast<bool>(p));
            for (uint32_t i = 0; i < 5; ++i)
                Check(p->WriteRecord({1, 2, i, 0}, "0123456789abcdef", 6 + i));
            Check(p->Close());
        }
        cJBRefPtr<k2gpersist::cTestSegment> cache(new k2gpersist::cTestSegment);
        cache->Open(true, true);
        Bytes record = input;
        plat::FileInformation info;
        Check(plat::GetFileInformation(path, info));
        const uint32_t stamp =
            static_cast<uint32_t>(info.modificationTime) + (static_cast<uint32_t>(info.size % 65536) << 16);
        if (record.size() >= 8)
            for (int i = 0; i < 4; ++i)
                record[4 + i] = static_cast<uint8_t>(stamp >> (8 * i));
        cXKString text(path.c_str());
        cache->stored[{0x086D4A89, 0, HashCRC32(text.CStr(), true), 0}] = record;
        const Bytes file = FileOf(path);
        // Answers before the package opens come from the cache; reads stay
        // inside the file whatever it says.
        cJBRefPtr<cJBDBSegmentPackedFile> p(new cJBDBSegmentPackedFile);
        p->Init();
        p->SetCacheSegment(cache.Get());
        p->SetPath(text);
        p->HasRecord({1, 2, 3, 0});
        p->GetRecordCount(nullptr);
        p->SetOpenMode(true, false);
        ReadAll(*p);
        p = nullptr;
        cache->stored[{0x086D4A89, 0, HashCRC32(text.CStr(), true), 0}] = record;
        Exercise(folder, file, cache.Get());
        std::remove(path.c_str());
    }
    std::remove((folder + "/input.package").c_str());
    return 0;
}
