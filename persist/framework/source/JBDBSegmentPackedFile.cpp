#include "persist/framework/h/JBDBSegmentPackedFile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/io/h/JBHash.h"
#include "framework/io/h/JBRefPack.h"
#include "framework/io/h/XKFile.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/framework/h/JBDBRecord.h"
#include "persist/framework/source/JBDBPackedFileState.h"
#include "platform/h/PlatFile.h"

using namespace k2gpacked;

// ---------------------------------------------------------------- header

namespace k2gpacked {

void EncodeHeader(const PackedFileHeader& h, uint8_t* out) {
    std::memcpy(out, h.magic, 4);
    const uint32_t words[] = {h.majorVersion,      h.minorVersion, h.userVersionMajor, h.userVersionMinor,
                              h.flags,             h.dateCreated,  h.dateModified,     h.indexMajorVersion,
                              h.indexCount,        h.indexOffset,  h.indexSize,        h.holeCount,
                              h.holeOffset,        h.holeSize,     h.indexMinorVersion};
    for (size_t i = 0; i < std::size(words); ++i)
        Put32(out + 4 + 4 * i, words[i]);
    std::memcpy(out + 64, h.reserved, sizeof h.reserved);
}

void DecodeHeader(const uint8_t* in, PackedFileHeader& h) {
    std::memcpy(h.magic, in, 4);
    uint32_t* words[] = {&h.majorVersion,      &h.minorVersion, &h.userVersionMajor, &h.userVersionMinor,
                         &h.flags,             &h.dateCreated,  &h.dateModified,     &h.indexMajorVersion,
                         &h.indexCount,        &h.indexOffset,  &h.indexSize,        &h.holeCount,
                         &h.holeOffset,        &h.holeSize,     &h.indexMinorVersion};
    for (size_t i = 0; i < std::size(words); ++i)
        *words[i] = Get32(in + 4 + 4 * i);
    std::memcpy(h.reserved, in + 64, sizeof h.reserved);
}

bool CheckHeader(PackedFileHeader& h, uint64_t length) {
    if (h.majorVersion == 0 || (h.majorVersion == 1 && h.minorVersion == 0))
        h.indexMinorVersion = 1;
    return std::memcmp(h.magic, "DBPF", 4) == 0 && h.majorVersion < 2 && h.indexCount < kMaxHeaderCount &&
           h.indexOffset < length && static_cast<uint64_t>(h.indexOffset) + h.indexSize <= length &&
           h.holeCount < kMaxHeaderCount && h.holeOffset < length &&
           static_cast<uint64_t>(h.holeOffset) + h.holeSize <= length &&
           (h.indexMinorVersion == 1 || h.indexMinorVersion == 2);
}

}  // namespace k2gpacked

namespace {

// The marker that precedes a package embedded in another file, kept with its
// first byte complemented so that the program's own files never hold it.
constexpr uint8_t kHiddenMarker[16] = {0xB4, '2', 'G', '-', 'E', 'M', 'B', 'E', 'D', 'D', 'E', 'D', '-', 'P', 'K', 'G'};

// Finds the position after the embedded-package marker that is followed by
// "DBPF"; 0 when there is none.
uint32_t FindEmbeddedBase(cXKFile& file, uint64_t length) {
    if (length <= 16)
        return 0;
    uint8_t marker[16];
    std::memcpy(marker, kHiddenMarker, 16);
    marker[0] = static_cast<uint8_t>(~marker[0]);
    constexpr uint32_t kChunk = 65536;
    std::vector<uint8_t> buffer(kChunk);
    for (uint64_t at = 0; at + 16 <= length;) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kChunk, length - at));
        if (!file.ReadAt64(static_cast<int64_t>(at), buffer.data(), n))
            return 0;
        for (uint32_t i = 0; i + 16 <= n; ++i) {
            const void* hit = std::memchr(buffer.data() + i, marker[0], n - 15 - i);
            if (!hit)
                break;
            i = static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - buffer.data());
            if (std::memcmp(buffer.data() + i, marker, 16) != 0)
                continue;
            const uint64_t after = at + i + 16;
            uint8_t magic[4];
            if (after + 4 <= length && after < kMaxFileLength && file.ReadAt64(static_cast<int64_t>(after), magic, 4) &&
                std::memcmp(magic, "DBPF", 4) == 0)
                return static_cast<uint32_t>(after);
        }
        if (at + n >= length)
            break;
        at += n - 15;
    }
    return 0;
}

}  // namespace

// A window record over a stored range, reading through its package.
class cJBDBRecordPackedWindow final : public cJBDBRecordFileWindow {
public:
    cJBDBRecordPackedWindow(const cJBResourceKey& key, uint32_t offset, uint32_t size, cJBDBSegmentPackedFile* owner)
        : cJBDBRecordFileWindow(key, offset, size), mRangeOffset(offset), mRangeSize(size), mOwner(owner) {}

    uint32_t RangeOffset() const { return mRangeOffset; }
    uint32_t RangeSize() const { return mRangeSize; }

protected:
    ~cJBDBRecordPackedWindow() override = default;
    // The record keeps its segment (and so the owner) alive while it can
    // read; a record taken back refuses reads before this is reached.
    bool ReadAt(void* buffer, uint32_t offset, uint32_t size) override {
        return mOwner->ReadAt(buffer, offset, size);
    }

private:
    uint32_t mRangeOffset;
    uint32_t mRangeSize;
    cJBDBSegmentPackedFile* mOwner;
};

// ---------------------------------------------------------------- life

cJBDBSegmentPackedFile::cJBDBSegmentPackedFile() : mState(new sState) {}

cJBDBSegmentPackedFile::~cJBDBSegmentPackedFile() {
    if (mAccess)
        CloseFile(true);
    ResetContents();
    if (cXKFile* file = std::exchange(mFile, nullptr))
        file->Release();
    delete mState;
}

cIJBUnknown* JBCreateDBSegmentPackedFile() {
    auto* segment = new cJBDBSegmentPackedFile;
    return segment ? static_cast<cIJBPersistDBSegment*>(segment) : nullptr;
}

bool cJBDBSegmentPackedFile::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(static_cast<cIJBPersistDBSegmentPackedFile*>(this), iid, out,
                             {kJBIID_cIJBPersistDBSegmentPackedFile}) ||
           cJBDBSegment::QueryInterface(iid, out);
}

uint32_t cJBDBSegmentPackedFile::AddRef() { return cJBDBSegment::AddRef(); }
uint32_t cJBDBSegmentPackedFile::Release() { return cJBDBSegment::Release(); }

cIJBPersistDBSegment* cJBDBSegmentPackedFile::GetSegment() { return static_cast<cIJBPersistDBSegment*>(this); }

bool cJBDBSegmentPackedFile::Init() { return cJBDBSegment::Init(); }

bool cJBDBSegmentPackedFile::Shutdown() {
    CloseAndForget();
    return cJBDBSegment::Shutdown();
}

bool cJBDBSegmentPackedFile::CloseAndForget() {
    cJBDBSegmentHold hold(*this);
    if (!mInitialised)
        return false;
    mInitialised = false;
    if (mAccess)
        Close();
    ResetContents();
    mState->compressTypes.clear();
    mState->compressGroups.clear();
    return cJBDBSegment::Shutdown();
}

bool cJBDBSegmentPackedFile::GetPath(cIJBString& out) {
    cJBDBSegmentHold hold(*this);
    out.AssignString(mPath);
    return true;
}

bool cJBDBSegmentPackedFile::SetPath(const cIJBString& path) {
    cJBDBSegmentHold hold(*this);
    if (mAccess)
        return false;
    mPath.AssignString(path);
    // A cache loaded for another path does not describe this one.
    if (mIndex)
        ResetContents();
    mFileStamp = 0;
    return true;
}

bool cJBDBSegmentPackedFile::SetOpenMode(bool read, bool write) {
    cJBDBSegmentHold hold(*this);
    mRequestedRead = read || write;
    mRequestedWrite = write;
    return true;
}

bool cJBDBSegmentPackedFile::IsOpen() { return mAccess != 0; }
bool cJBDBSegmentPackedFile::IsOpenForWrite() { return (mAccess & 2) != 0; }

bool cJBDBSegmentPackedFile::Open(bool read, bool write) {
    cJBDBSegmentHold hold(*this);
    return OpenFile(read, write);
}

bool cJBDBSegmentPackedFile::Close() {
    cJBDBSegmentHold hold(*this);
    const bool ok = mAccess ? CloseFile(true) : true;
    ResetContents();
    return ok;
}

bool cJBDBSegmentPackedFile::EnsureOpen() {
    if (mAccess || !mRequestedRead)
        return mAccess != 0;
    if (mRequestedWrite && Open(true, true))
        return true;
    return Open(true, false);
}

uint64_t cJBDBSegmentPackedFile::PackageLength() const {
    return mFileLength > mBaseOffset ? mFileLength - mBaseOffset : 0;
}

void cJBDBSegmentPackedFile::ResetContents() {
    delete std::exchange(mIndex, nullptr);
    for (HoleSet& set : mState->holes)
        set.clear();
    mState->loadedHoles.clear();
    mState->typeCounts.clear();
    mState->groupCounts.clear();
    mIndexModified = mHeaderModified = mHolesModified = mHoleTableWritten = false;
    mIndexFromCache = mCacheUnverified = false;
}

// ---------------------------------------------------------------- open

bool cJBDBSegmentPackedFile::OpenFile(bool read, bool write) {
    if (mAccess || mPath.Length() == 0 || !mInitialised || (!read && !write))
        return false;
    auto* file = new cXKFile(mPath);
    if (!file)
        return false;
    file->AddRef();
    if (mReadBufferSize != -1 || mWriteBufferSize != -1)
        file->SetBufferSizes(mReadBufferSize, mWriteBufferSize);
    const bool opened = write ? file->Open(kJBFileAccessRead | kJBFileAccessWrite, kJBFileOpenAlways, kJBFileShareRead)
                              : file->Open(kJBFileAccessRead, kJBFileOpenExisting, kJBFileShareRead);
    int64_t length = 0;
    if (!opened || !file->Length64(length) || static_cast<uint64_t>(length) > kMaxFileLength) {
        file->Release();
        return false;
    }
    if (cXKFile* old = std::exchange(mFile, file))
        old->Release();
    mAccess = write ? 3 : 1;
    mFileLength = static_cast<uint64_t>(length);
    mDroppedAtOpen = file->GetDroppedBytes();
    mFileStamp = 0;

    auto fail = [&] {
        mFile->Close();
        mAccess = 0;
        ResetContents();
        return false;
    };

    if (length == 0) {
        // Only an empty file becomes a new package; a file that holds
        // anything else is never overwritten.
        if (!write)
            return fail();
        ResetContents();
        if (!WriteFreshHeader())
            return fail();
    } else {
        bool loaded = false;
        if (mIndex && mCacheUnverified) {
            // An index taken from the cache before the file was open counts
            // only when the file's header is the one the cache was made for.
            uint8_t bytes[kJBPackedHeaderSize];
            loaded = mBaseOffset == 0 && mFileLength >= kJBPackedHeaderSize &&
                     mFile->ReadAt64(0, bytes, kJBPackedHeaderSize) &&
                     std::memcmp(bytes, mState->headerBytes, kJBPackedHeaderSize) == 0 &&
                     mIndex->CheckRanges(kJBPackedHeaderSize, PackageLength());
            mCacheUnverified = false;
            if (!loaded)
                ResetContents();
        } else if (mIndex) {
            ResetContents();
        }
        if (!loaded)
            loaded = LoadIndexCache(false);
        if (!loaded) {
            ResetContents();
            loaded = ReadPackage(mFileLength);
        }
        if (!loaded)
            return fail();
    }

    if (write) {
        if (!CrossCheck(PackageLength()))
            return fail();
        // Trailing bytes nothing refers to (what an interrupted flush
        // appended) go.
        uint64_t end = kJBPackedHeaderSize;
        end = std::max(end, mIndex->GetEndOfData());
        if (mHeader.indexCount)
            end = std::max<uint64_t>(end, static_cast<uint64_t>(mHeader.indexOffset) + mHeader.indexSize);
        if (mHeader.holeCount)
            end = std::max<uint64_t>(end, static_cast<uint64_t>(mHeader.holeOffset) + mHeader.holeSize);
        if (!mState->holes[kFree].empty()) {
            const auto& last = *mState->holes[kFree].rbegin();
            end = std::max<uint64_t>(end, static_cast<uint64_t>(last.first) + last.second);
        }
        if (PackageLength() > end && SetFileLength(mBaseOffset + end)) {
            WriteIndexCache();
            return true;
        }
    }
    if (!mIndexFromCache)
        WriteIndexCache();
    return true;
}

bool cJBDBSegmentPackedFile::WriteFreshHeader() {
    mBaseOffset = 0;
    mHeader = PackedFileHeader{};
    mHeader.userVersionMajor = mUserVersionMajor;
    mHeader.userVersionMinor = mUserVersionMinor;
    EncodeHeader(mHeader, mState->headerBytes);
    if (!mFile->SeekTo64(0) || !mFile->WriteExact(mState->headerBytes, kJBPackedHeaderSize) ||
        !mFile->Flush() || !mFile->SetLength(kJBPackedHeaderSize) || !mFile->FlushToDisk())
        return false;
    mFileLength = kJBPackedHeaderSize;
    mIndex = JBNewPackedMapIndex();
    return mIndex != nullptr;
}

bool cJBDBSegmentPackedFile::ReadHeaderAt(uint32_t base, uint64_t fileLength, PackedFileHeader& header) {
    if (fileLength < kJBPackedHeaderSize || base > fileLength - kJBPackedHeaderSize)
        return false;
    uint8_t bytes[kJBPackedHeaderSize];
    if (!mFile->ReadAt64(base, bytes, kJBPackedHeaderSize))
        return false;
    DecodeHeader(bytes, header);
    if (!CheckHeader(header, fileLength - base))
        return false;
    std::memcpy(mState->headerBytes, bytes, kJBPackedHeaderSize);
    return true;
}

bool cJBDBSegmentPackedFile::ReadPackage(uint64_t fileLength) {
    PackedFileHeader header;
    uint32_t base = mBaseOffset;
    if (!ReadHeaderAt(base, fileLength, header)) {
        base = FindEmbeddedBase(*mFile, fileLength);
        if (base == 0 || !ReadHeaderAt(base, fileLength, header))
            return false;
    }
    const uint64_t length = fileLength - base;

    // The index, bounded by its own size field and the file.
    const uint32_t entryWords = header.indexMinorVersion == 2 ? 6 : 5;
    std::vector<sJBPackedTransferEntry> entries;
    if (header.indexCount) {
        const uint64_t bytes = static_cast<uint64_t>(header.indexCount) * entryWords * 4;
        if (bytes > header.indexSize || header.indexOffset + bytes > length)
            return false;
        std::vector<uint8_t> raw(bytes);
        if (!mFile->ReadAt64(static_cast<int64_t>(base) + header.indexOffset, raw.data(), static_cast<uint32_t>(bytes)))
            return false;
        entries.resize(header.indexCount);
        for (uint32_t i = 0; i < header.indexCount; ++i) {
            const uint8_t* w = raw.data() + static_cast<size_t>(i) * entryWords * 4;
            sJBPackedTransferEntry& t = entries[i];
            const cJBResourceKey fileKey{Get32(w), Get32(w + 4), Get32(w + 8), entryWords == 6 ? Get32(w + 12) : 0};
            t.key = JBPackedToResourceKey(mKeyTranslator, fileKey);
            t.entry.offset = Get32(w + (entryWords - 2) * 4);
            t.entry.storedSize = Get32(w + (entryWords - 1) * 4);
            t.entry.sizeWord = (t.entry.storedSize & kJBPackedSizeMask) | kJBPackedCommittedBit;
        }
    }

    // The hole table.
    mState->loadedHoles.clear();
    if (header.holeCount) {
        const uint64_t bytes = static_cast<uint64_t>(header.holeCount) * 8;
        const bool sane = bytes <= header.holeSize;
        const bool accepted = sane && header.holeCount == header.holeSize / 8 &&
                              (header.holeOffset == 0 || header.holeOffset >= kJBPackedHeaderSize) &&
                              header.holeOffset < length;
        if (!accepted && !mAcceptBadHoleTable)
            return false;
        if (sane) {
            std::vector<uint8_t> raw(bytes);
            if (!mFile->ReadAt64(static_cast<int64_t>(base) + header.holeOffset, raw.data(),
                                 static_cast<uint32_t>(bytes)))
                return false;
            for (uint32_t i = 0; i < header.holeCount; ++i)
                mState->loadedHoles.push_back({Get32(raw.data() + 8 * i), Get32(raw.data() + 8 * i + 4)});
        }
    }

    // The compressed-records directory marks the compressed entries. Lookups
    // go through a copy sorted by key; every entry of a listed key is marked.
    const cJBResourceKey directoryKey = kJBPackedDirectoryKey;
    const sJBPackedTransferEntry* directory = nullptr;
    for (const sJBPackedTransferEntry& t : entries)
        if (t.key == directoryKey) {
            directory = &t;
            break;
        }
    if (directory && directory->entry.storedSize) {
        const sJBPackedIndexEntry& d = directory->entry;
        if (d.offset < kJBPackedHeaderSize || static_cast<uint64_t>(d.offset) + d.storedSize > length)
            return false;
        std::vector<uint8_t> raw(d.storedSize);
        if (!mFile->ReadAt64(static_cast<int64_t>(base) + d.offset, raw.data(), d.storedSize))
            return false;
        std::vector<uint32_t> order(entries.size());
        for (uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return entries[a].key < entries[b].key; });
        const uint32_t step = header.indexMinorVersion == 2 ? 20 : 16;
        for (uint32_t at = 0; at + step <= raw.size(); at += step) {
            const uint8_t* w = raw.data() + at;
            const cJBResourceKey fileKey{Get32(w), Get32(w + 4), Get32(w + 8), step == 20 ? Get32(w + 12) : 0};
            const cJBResourceKey key = JBPackedToResourceKey(mKeyTranslator, fileKey);
            uint32_t size = Get32(w + step - 4);
            // A size no record may have marks the entry unreadable; nothing
            // of that size is ever allocated.
            if (size > kMaxCompressedRecordSize)
                size = kJBPackedSizeMask;
            if (key == directoryKey)
                continue;
            auto it = std::lower_bound(order.begin(), order.end(), key,
                                       [&](uint32_t i, const cJBResourceKey& k) { return entries[i].key < k; });
            for (; it != order.end() && entries[*it].key == key; ++it)
                entries[*it].entry.sizeWord = size | kJBPackedCommittedBit;
        }
    }

    cJBDBPackedIndex* index = JBBuildPackedReadIndex(entries);
    if (!index)
        return false;
    delete std::exchange(mIndex, index);
    mHeader = header;
    mBaseOffset = base;
    for (const PackedRange& hole : mState->loadedHoles)
        if (!(mAccess & 2))
            AddHole(kFree, hole.offset, hole.size);
    mIndexModified = mHeaderModified = mHolesModified = false;
    mIndexFromCache = false;
    if (mKeyCounting)
        SetKeyCounting(true);
    return true;
}

// The ranges a write-opened package must keep apart before anything may be
// written into it. Overlapping records, index or hole table refuse the open;
// bad holes are dropped with their table (the space leaks until the next
// compaction, nothing is overwritten).
bool cJBDBSegmentPackedFile::CrossCheck(uint64_t length) {
    struct sUse {
        uint64_t offset;
        uint64_t size;
        cJBResourceKey key;
        bool record;
    };
    std::vector<sUse> uses;
    std::vector<sJBPackedTransferEntry> entries;
    mIndex->ExportTransferEntries(entries, nullptr);
    for (const sJBPackedTransferEntry& t : entries)
        if (t.entry.storedSize)
            uses.push_back({t.entry.offset, t.entry.storedSize, t.key, true});
    if (mHeader.indexCount && mHeader.indexSize)
        uses.push_back({mHeader.indexOffset, mHeader.indexSize, {}, false});
    else
        mHeader.indexCount = mHeader.indexOffset = mHeader.indexSize = 0;
    if (mHeader.holeCount && mHeader.holeSize)
        uses.push_back({mHeader.holeOffset, mHeader.holeSize, {}, false});
    else
        mHeader.holeCount = mHeader.holeOffset = mHeader.holeSize = 0;
    for (const sUse& u : uses)
        if (u.offset < kJBPackedHeaderSize || u.offset + u.size > length)
            return false;
    std::sort(uses.begin(), uses.end(), [](const sUse& a, const sUse& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.size < b.size;
    });
    for (size_t i = 1; i < uses.size(); ++i) {
        const sUse& a = uses[i - 1];
        const sUse& b = uses[i];
        // One key listed twice with the same range is one record.
        if (a.record && b.record && a.offset == b.offset && a.size == b.size && a.key == b.key)
            continue;
        if (b.offset < a.offset + a.size)
            return false;
    }

    // Holes: inside the package, past the header, apart from each other and
    // from everything in use.
    std::vector<PackedRange> holes = mState->loadedHoles;
    for (const auto& [offset, size] : mState->holes[kFree])
        holes.push_back({offset, size});
    std::sort(holes.begin(), holes.end(), [](const PackedRange& a, const PackedRange& b) { return a.offset < b.offset; });
    bool good = true;
    uint64_t previousEnd = 0;
    size_t u = 0;
    for (const PackedRange& h : holes) {
        const uint64_t start = h.offset;
        const uint64_t end = start + h.size;
        if (h.size == 0 || start < kJBPackedHeaderSize || end > length || start < previousEnd) {
            good = false;
            break;
        }
        while (u < uses.size() && uses[u].offset + uses[u].size <= start)
            ++u;
        if (u < uses.size() && uses[u].offset < end) {
            good = false;
            break;
        }
        previousEnd = end;
    }
    mState->holes[kFree].clear();
    mState->loadedHoles.clear();
    if (good) {
        for (const PackedRange& h : holes)
            AddHole(kFree, h.offset, h.size);
    } else {
        // The table's own range stays referenced by the committed header, so
        // it stays out of the holes too; a new table is written at Flush.
        mHolesModified = true;
    }
    return true;
}

// ---------------------------------------------------------------- close

bool cJBDBSegmentPackedFile::CloseFile(bool flush) {
    if (!mAccess)
        return true;
    // Records still open come back; those opened for writing are stored.
    while (!mState->openRecords.empty()) {
        cJBDBRecord* record = mState->openRecords.begin()->second;
        if (!TakeBack(record->GetRecord(), (mAccess & 2) != 0)) {
            // Never loop on a record that would not come back.
            auto it = mState->openRecords.begin();
            cJBDBRecord* held = it->second;
            mState->openRecords.erase(it);
            held->Detach();
            held->Release();
        }
    }
    const bool modified = IsModified();
    bool ok = true;
    bool flushed = false;
    if (flush && (mAccess & 2) && modified) {
        ok = Flush();
        flushed = ok;
    }
    if (!mFile->Close())
        ok = false;
    mAccess = 0;
    mFileStamp = 0;
    if (flushed)
        WriteIndexCache();
    ResetContents();
    return ok;
}

// ---------------------------------------------------------------- index cache

cJBResourceKey cJBDBSegmentPackedFile::IndexCacheKey() {
    return {kJBPackedIndexCacheType, 0, HashCRC32(mPath.CStr(), true), 0};
}

uint32_t cJBDBSegmentPackedFile::ComputeFileStamp() {
    plat::FileInformation info;
    if (!plat::GetFileInformation(mPath.CStr(), info))
        return 0;
    uint64_t length = info.size;
    int64_t open = 0;
    if (mAccess && mFile->Length64(open))
        length = static_cast<uint64_t>(open);
    return static_cast<uint32_t>(info.modificationTime) + (static_cast<uint32_t>(length % 65536) << 16);
}

bool cJBDBSegmentPackedFile::LoadIndexCache(bool beforeOpen) {
    if (!mCacheSegment || mBaseOffset != 0 || mPath.Length() == 0)
        return false;
    const cJBResourceKey key = IndexCacheKey();
    cIJBPersistDBRecord* record = nullptr;
    if (!mCacheSegment->OpenRecord(key, &record, kJBRecordAccessRead) || !record)
        return false;
    bool ok = false;
    do {
        const uint64_t total = record->GetSize();
        uint8_t head[8 + kJBPackedHeaderSize];
        if (total < sizeof head + 4 || !record->Read(head, sizeof head))
            break;
        const uint32_t stamp = ComputeFileStamp();
        if (Get32(head) != kIndexCacheVersion || stamp == 0 || Get32(head + 4) != stamp)
            break;
        PackedFileHeader header;
        DecodeHeader(head + 8, header);
        plat::FileInformation info;
        if (!plat::GetFileInformation(mPath.CStr(), info) || info.size > kMaxFileLength ||
            !CheckHeader(header, info.size))
            break;
        if (!beforeOpen) {
            uint8_t bytes[kJBPackedHeaderSize];
            if (!mFile->ReadAt64(0, bytes, kJBPackedHeaderSize) ||
                std::memcmp(bytes, head + 8, kJBPackedHeaderSize) != 0)
                break;
        }
        const uint64_t entryBytes = static_cast<uint64_t>(header.indexCount) * sizeof(sJBPackedTransferEntry);
        if (entryBytes + sizeof head + 4 > total)
            break;
        std::vector<uint8_t> raw(entryBytes);
        if (entryBytes && !record->Read(raw.data(), static_cast<uint32_t>(entryBytes)))
            break;
        std::vector<sJBPackedTransferEntry> entries(header.indexCount);
        for (uint32_t i = 0; i < header.indexCount; ++i) {
            const uint8_t* w = raw.data() + static_cast<size_t>(i) * 28;
            sJBPackedTransferEntry& t = entries[i];
            t.key = JBPackedToResourceKey(mKeyTranslator, {Get32(w), Get32(w + 4), Get32(w + 8), Get32(w + 12)});
            t.entry = {Get32(w + 16), Get32(w + 20), Get32(w + 24) | kJBPackedCommittedBit};
            if ((t.entry.sizeWord & kJBPackedSizeMask) > kMaxCompressedRecordSize && t.entry.IsCompressed())
                t.entry.sizeWord = kJBPackedSizeMask | kJBPackedCommittedBit;
        }
        uint8_t countBytes[4];
        if (!record->Read(countBytes, 4))
            break;
        const uint32_t holeCount = Get32(countBytes);
        if (static_cast<uint64_t>(holeCount) * 8 > total - entryBytes - sizeof head - 4)
            break;
        std::vector<uint8_t> holes(static_cast<size_t>(holeCount) * 8);
        if (holeCount && !record->Read(holes.data(), holeCount * 8))
            break;
        cJBDBPackedIndex* index = JBBuildPackedReadIndex(entries);
        if (!index)
            break;
        if (!index->CheckRanges(kJBPackedHeaderSize, info.size)) {
            delete index;
            break;
        }
        ResetContents();
        mIndex = index;
        mHeader = header;
        std::memcpy(mState->headerBytes, head + 8, kJBPackedHeaderSize);
        for (uint32_t i = 0; i < holeCount; ++i) {
            const uint32_t offset = Get32(holes.data() + 8 * i);
            const uint32_t size = Get32(holes.data() + 8 * i + 4);
            if (!beforeOpen && (mAccess & 2))
                mState->loadedHoles.push_back({offset, size});
            else
                AddHole(kFree, offset, size);
        }
        mIndexFromCache = true;
        mCacheUnverified = beforeOpen;
        mFileStamp = stamp;
        if (mKeyCounting)
            SetKeyCounting(true);
        ok = true;
    } while (false);
    record->Abort();
    record->Release();
    return ok;
}

void cJBDBSegmentPackedFile::WriteIndexCache() {
    if (!mCacheSegment || mBaseOffset != 0 || !mIndex || mPath.Length() == 0)
        return;
    mFileStamp = 0;
    const uint32_t stamp = ComputeFileStamp();
    if (stamp == 0)
        return;
    std::vector<uint8_t> bytes;
    Append32(bytes, kIndexCacheVersion);
    Append32(bytes, stamp);
    bytes.insert(bytes.end(), mState->headerBytes, mState->headerBytes + kJBPackedHeaderSize);
    std::vector<sJBPackedTransferEntry> entries;
    mIndex->ExportTransferEntries(entries, mKeyTranslator);
    for (const sJBPackedTransferEntry& t : entries)
        for (uint32_t w : {t.key.type, t.key.group, t.key.instance, t.key.instanceHigh, t.entry.offset,
                           t.entry.storedSize, t.entry.sizeWord})
            Append32(bytes, w);
    Append32(bytes, static_cast<uint32_t>(mState->holes[kFree].size()));
    for (const auto& [offset, size] : mState->holes[kFree]) {
        Append32(bytes, offset);
        Append32(bytes, size);
    }
    cIJBPersistDBRecord* record = nullptr;
    if (!mCacheSegment->OpenRecord(IndexCacheKey(), &record, kJBRecordAccessWrite) || !record)
        return;
    const bool ok = record->SetLength(0) && record->SetPosition(0) &&
                    record->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (ok)
        record->Commit();
    else
        record->Abort();
    record->Release();
    mFileStamp = stamp;
}

// ---------------------------------------------------------------- records

const sJBPackedIndexEntry* cJBDBSegmentPackedFile::Lookup(const cJBResourceKey& key) {
    return mIndex ? mIndex->Find(key, mMatchAnyHigh, mMatchZeroHigh) : nullptr;
}

bool cJBDBSegmentPackedFile::MakeWritable() {
    if (!mIndex)
        return false;
    if (mIndex->IsWritable())
        return true;
    cJBDBPackedIndex* map = JBNewPackedMapIndex();
    if (!map)
        return false;
    try {
        std::vector<sJBPackedTransferEntry> entries;
        mIndex->ExportTransferEntries(entries, mKeyTranslator);
        map->LoadTransferEntries(entries.data(), static_cast<uint32_t>(entries.size()), mKeyTranslator);
    } catch (const std::bad_alloc&) {
        delete map;
        return false;
    }
    delete std::exchange(mIndex, map);
    return true;
}

// The open record of key that is this object (any of key when record is
// null); writable tells whether any open record of the key writes.
cJBDBRecord* cJBDBSegmentPackedFile::FindOpenRecord(const cJBResourceKey& key, cIJBPersistDBRecord* record,
                                                    bool* writable) {
    cJBDBRecord* found = nullptr;
    if (writable)
        *writable = false;
    auto range = mState->openRecords.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        if (writable && (it->second->GetAccessFlags() & kJBRecordAccessWrite))
            *writable = true;
        if (!found && (!record || it->second->GetRecord() == record))
            found = it->second;
    }
    return found;
}

bool cJBDBSegmentPackedFile::HandOut(cJBDBRecord* record, const cJBResourceKey& key, cIJBPersistDBRecord** out) {
    record->SetSegment(static_cast<cIJBPersistDBSegment*>(this));
    record->SetByteOrder(true);
    record->AddRef();  // the segment's
    mState->openRecords.emplace(key, record);
    *out = record->GetRecord();
    record->AddRef();  // the caller's
    return true;
}

bool cJBDBSegmentPackedFile::TakeBack(cIJBPersistDBRecord* record, bool keep) {
    if (!record || !mAccess)
        return false;
    const cJBResourceKey key = *record->GetKey();
    auto range = mState->openRecords.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second->GetRecord() != record)
            continue;
        cJBDBRecord* held = it->second;
        bool ok = true;
        if (keep && (held->GetAccessFlags() & kJBRecordAccessWrite) && (mAccess & 2))
            ok = CommitWriteRecord(*held, key);
        mState->openRecords.erase(it);
        held->Detach();
        held->Release();
        return ok;
    }
    return false;
}

bool cJBDBSegmentPackedFile::ReadStored(const sJBPackedIndexEntry& entry, void* buffer) {
    if (entry.storedSize == 0)
        return true;
    if (entry.offset < kJBPackedHeaderSize || static_cast<uint64_t>(entry.offset) + entry.storedSize > PackageLength())
        return false;
    return mFile->ReadAt64(static_cast<int64_t>(mBaseOffset) + entry.offset, buffer, entry.storedSize);
}

// Expands a compressed record into output (its uncompressed size). The
// stored bytes are a length word and one RefPack block; every size is checked
// before anything is read or allocated.
bool cJBDBSegmentPackedFile::Decompress(const sJBPackedIndexEntry& entry, void* output) {
    const uint32_t stored = entry.storedSize;
    const uint32_t size = entry.UncompressedSize();
    if (size > kMaxCompressedRecordSize || stored < 7 || stored > kMaxCompressedRecordSize)
        return false;
    uint8_t local[3072];
    std::vector<uint8_t> heap;
    uint8_t* bytes = local;
    if (stored > sizeof local) {
        heap.resize(stored);
        bytes = heap.data();
    }
    if (!ReadStored(entry, bytes))
        return false;
    const uint32_t length = Get32(bytes);
    if (length > stored || length < 7 || length > kMaxCompressedRecordSize)
        return false;
    if (!((bytes[4] == 0x10 || bytes[4] == 0x11) && bytes[5] == 0xFB))
        return false;
    if (RefPackDecompressedSize(bytes + 4, length - 4) != size)
        return false;
    return RefPackDecompress(bytes + 4, length - 4, nullptr, output, size) == static_cast<int32_t>(size);
}

bool cJBDBSegmentPackedFile::ShouldCompress(const cJBResourceKey& key, uint32_t size) {
    if (size < kMinCompressSize || size > kMaxCompressSize || key.type == kJBPackedDirectoryType)
        return false;
    return mCompressAll || mState->compressTypes.count(key.type) || mState->compressGroups.count(key.group);
}

void cJBDBSegmentPackedFile::Count(const cJBResourceKey& key, int delta) {
    if (!mKeyCounting)
        return;
    for (auto* counts : {&mState->typeCounts, &mState->groupCounts}) {
        const uint32_t id = counts == &mState->typeCounts ? key.type : key.group;
        uint32_t& n = (*counts)[id];
        if (delta > 0) {
            n += static_cast<uint32_t>(delta);
        } else if (n <= static_cast<uint32_t>(-delta)) {
            counts->erase(id);
        } else {
            n -= static_cast<uint32_t>(-delta);
        }
    }
}

// Puts the new entry of key in place of the old one, whose range is freed (at
// once when it was never committed). The new bytes are on disk already, so a
// failed write never costs the key its old record.
bool cJBDBSegmentPackedFile::ReplaceEntry(const cJBResourceKey& key, const sJBPackedIndexEntry& entry) {
    sJBPackedIndexEntry old;
    cJBResourceKey removedKey;
    if (mIndex->Remove(key, &old, mMatchAnyHigh, mMatchZeroHigh, &removedKey)) {
        Count(removedKey, -1);
        FreeSpace(old.offset, old.storedSize, !old.IsCommitted());
    }
    mIndex->Insert(key, entry);
    Count(key, 1);
    mIndexModified = true;
    return true;
}

// Stores bytes under key: compressed when the policy allows it and it pays,
// else as they are.
bool cJBDBSegmentPackedFile::StoreBytes(const cJBResourceKey& key, const void* data, uint32_t size, bool mayCompress) {
    if (!MakeWritable())
        return false;
    if (size == 0)
        return ReplaceEntry(key, {0, 0, 0});
    std::vector<uint8_t> packed;
    const void* stored = data;
    uint32_t storedSize = size;
    if (mayCompress && ShouldCompress(key, size)) {
        cXKRefPackCodec codec;
        codec.SetOption(size > kQuickCompressSize ? 1 : 0);
        packed.resize(codec.GetMaxCompressedSize(size));
        uint32_t length = 0;
        // Kept only when it is below 0.8 of the record, length word included.
        if (codec.Compress(data, size, packed.data(), &length) && static_cast<uint64_t>(length) * 5 < uint64_t{size} * 4) {
            stored = packed.data();
            storedSize = length;
        }
    }
    uint32_t offset = 0;
    if (!AllocateForWrite(offset, storedSize))
        return false;
    if (!WriteAt(stored, offset, storedSize)) {
        FreeSpace(offset, storedSize, true);
        return false;
    }
    return ReplaceEntry(key, {offset, storedSize, size});
}

bool cJBDBSegmentPackedFile::CommitWriteRecord(cJBDBRecord& record, const cJBResourceKey& key) {
    auto* buffer = dynamic_cast<cJBDBRecordWriteBuffer*>(&record);
    if (!buffer || !MakeWritable())
        return false;
    const uint32_t size = buffer->GetSize();
    if (buffer->GetBytes().size() == size)
        return StoreBytes(key, buffer->GetBytes().data(), size, true);
    // The record moved to its temporary file.
    if (ShouldCompress(key, size)) {
        std::vector<uint8_t> whole(size);
        if (!buffer->SetPosition(0) || !buffer->Read(whole.data(), size))
            return false;
        return StoreBytes(key, whole.data(), size, true);
    }
    uint32_t offset = 0;
    if (!AllocateForWrite(offset, size))
        return false;
    std::vector<uint8_t> step(kCopyStep);
    bool ok = buffer->SetPosition(0);
    for (uint32_t done = 0; ok && done < size;) {
        const uint32_t take = std::min(kCopyStep, size - done);
        ok = buffer->Read(step.data(), take) && WriteAt(step.data(), offset + done, take);
        done += take;
    }
    if (!ok) {
        FreeSpace(offset, size, true);
        return false;
    }
    return ReplaceEntry(key, {offset, size, size});
}

// ---------------------------------------------------------------- Do operations

// Questions about keys may be answered from the index cache before the
// package opens (read-only answers); else the package opens.
void cJBDBSegmentPackedFile::EnsureIndex() {
    if (mIndex)
        return;
    if (!mAccess)
        LoadIndexCache(true);
    if (!mIndex)
        EnsureOpen();
}

bool cJBDBSegmentPackedFile::DoHasRecord(const cJBResourceKey& key) {
    EnsureIndex();
    if (!mIndex)
        return false;
    return Lookup(key) || mState->openRecords.count(key) != 0;
}

int32_t cJBDBSegmentPackedFile::DoGetRecordSize(const cJBResourceKey& key) {
    if (!EnsureOpen())
        return kJBRecordSizeUnknown;
    if (mAccess & 2) {
        if (cJBDBRecord* open = FindOpenRecord(key, nullptr, nullptr)) {
            const uint32_t size = open->GetSize();
            if (size != 0xFFFFFFFFu)
                return SizeAnswer(size);
        }
    }
    const sJBPackedIndexEntry* e = Lookup(key);
    if (!e)
        return kJBRecordSizeUnknown;
    return SizeAnswer(e->IsCompressed() ? e->UncompressedSize() : e->storedSize);
}

bool cJBDBSegmentPackedFile::DoOpenRecord(const cJBResourceKey& key, cIJBPersistDBRecord** out, uint32_t access) {
    if (!out || !EnsureOpen())
        return false;
    if (access & kJBRecordAccessWrite)
        return OpenRecordForWrite(key, out);
    bool writable = false;
    if (cJBDBRecord* open = FindOpenRecord(key, nullptr, &writable)) {
        if (writable)
            return false;
        // Readers of one key share its bytes.
        if (auto* block = dynamic_cast<cJBDBRecordMemoryBlock*>(open)) {
            if (!block->GetBlock())
                return false;
            return HandOut(new cJBDBRecordMemoryBlock(key, block->GetBlock()), key, out);
        }
        if (auto* window = dynamic_cast<cJBDBRecordPackedWindow*>(open))
            return HandOut(new cJBDBRecordPackedWindow(key, window->RangeOffset(), window->RangeSize(), this), key,
                           out);
        return false;
    }
    const sJBPackedIndexEntry* found = Lookup(key);
    if (!found)
        return false;
    const sJBPackedIndexEntry e = *found;
    if (!e.IsCompressed() && e.storedSize > mMemoryRecordLimit) {
        if (e.offset < kJBPackedHeaderSize || static_cast<uint64_t>(e.offset) + e.storedSize > PackageLength())
            return false;
        return HandOut(new cJBDBRecordPackedWindow(key, e.offset, e.storedSize, this), key, out);
    }
    const uint32_t size = e.IsCompressed() ? e.UncompressedSize() : e.storedSize;
    if (e.IsCompressed() && size > kMaxCompressedRecordSize)
        return false;
    if (!e.IsCompressed() &&
        (e.storedSize && (e.offset < kJBPackedHeaderSize ||
                          static_cast<uint64_t>(e.offset) + e.storedSize > PackageLength())))
        return false;
    cJBDBMemoryBlock* block = cJBDBMemoryBlock::Create(size);
    if (!block)
        return false;
    const bool ok = e.IsCompressed() ? Decompress(e, block->Data()) : ReadStored(e, block->Data());
    if (!ok) {
        block->Release();
        return false;
    }
    auto* record = new cJBDBRecordMemoryBlock(key, block);
    block->Release();
    return HandOut(record, key, out);
}

bool cJBDBSegmentPackedFile::DoOpenRecordCreate(const cJBResourceKey& key, cIJBPersistDBRecord** out) {
    if (!out || !EnsureOpen() || !(mAccess & 2) || Lookup(key) || mState->openRecords.count(key))
        return false;
    return HandOut(new cJBDBRecordWriteBuffer(key, kJBRecordAccessWrite), key, out);
}

bool cJBDBSegmentPackedFile::OpenRecordForWrite(const cJBResourceKey& key, cIJBPersistDBRecord** out) {
    cJBDBSegmentHold hold(*this);
    if (!out || !EnsureOpen() || !(mAccess & 2) || mState->openRecords.count(key))
        return false;
    const sJBPackedIndexEntry* found = Lookup(key);
    if (!found)
        return DoOpenRecordCreate(key, out);
    const sJBPackedIndexEntry e = *found;
    cJBRefPtr<cJBDBRecordWriteBuffer> buffer(new cJBDBRecordWriteBuffer(key, kJBRecordAccessReadWrite));
    if (e.IsCompressed()) {
        const uint32_t size = e.UncompressedSize();
        if (size > kMaxCompressedRecordSize)
            return false;
        std::vector<uint8_t> bytes(size);
        if (!Decompress(e, bytes.data()) || !buffer->LoadFrom(bytes.data(), size))
            return false;
    } else if (e.storedSize) {
        if (e.offset < kJBPackedHeaderSize || static_cast<uint64_t>(e.offset) + e.storedSize > PackageLength())
            return false;
        cJBRefPtr<cJBDBRecordPackedWindow> window(new cJBDBRecordPackedWindow(key, e.offset, e.storedSize, this));
        if (!buffer->LoadFrom(*window->GetRecord()))
            return false;
    }
    if (!buffer->SetPosition(0))
        return false;
    return HandOut(buffer.Get(), key, out);
}

bool cJBDBSegmentPackedFile::DoCloseRecord(cIJBPersistDBRecord* record) { return TakeBack(record, true); }
bool cJBDBSegmentPackedFile::DoAbortRecord(cIJBPersistDBRecord* record) { return TakeBack(record, false); }

bool cJBDBSegmentPackedFile::DoDeleteRecord(const cJBResourceKey& key) {
    if (!EnsureOpen() || !(mAccess & 2) || mState->openRecords.count(key) || !MakeWritable())
        return false;
    sJBPackedIndexEntry old;
    cJBResourceKey removedKey;
    if (!mIndex->Remove(key, &old, mMatchAnyHigh, mMatchZeroHigh, &removedKey))
        return false;
    Count(removedKey, -1);
    FreeSpace(old.offset, old.storedSize, !old.IsCommitted());
    mIndexModified = true;
    return true;
}

int32_t cJBDBSegmentPackedFile::DoReadRecord(const cJBResourceKey& key, void* buffer, uint32_t& size) {
    const uint32_t room = size;
    size = 0;
    if (!EnsureOpen())
        return -1;
    bool writable = false;
    if ((mAccess & 2) && FindOpenRecord(key, nullptr, &writable) && writable)
        return -1;
    const sJBPackedIndexEntry* found = Lookup(key);
    if (!found)
        return -1;
    const sJBPackedIndexEntry e = *found;
    const uint32_t total = e.IsCompressed() ? e.UncompressedSize() : e.storedSize;
    if (!buffer)
        return SizeAnswer(total);
    if (e.IsCompressed()) {
        if (room < total || !Decompress(e, buffer))
            return -1;
        size = total;
        return SizeAnswer(total);
    }
    sJBPackedIndexEntry part = e;
    part.storedSize = std::min(room, e.storedSize);
    if (!ReadStored(part, buffer))
        return -1;
    size = part.storedSize;
    return SizeAnswer(size);
}

bool cJBDBSegmentPackedFile::DoWriteRecord(const cJBResourceKey& key, const void* data, uint32_t size) {
    if (!EnsureOpen() || !(mAccess & 2) || mState->openRecords.count(key) || (size && !data))
        return false;
    return StoreBytes(key, data, size, true);
}

uint32_t cJBDBSegmentPackedFile::DoGetRecordCount(cIJBPersistDBKeyFilter* filter) {
    EnsureIndex();
    if (!mIndex)
        return 0;
    return filter ? mIndex->ListKeys(nullptr, filter) : mIndex->GetCount();
}

uint32_t cJBDBSegmentPackedFile::DoGetRecordKeys(JBResourceKeyList& out, cIJBPersistDBKeyFilter* filter) {
    EnsureIndex();
    return mIndex ? mIndex->ListKeys(&out, filter) : 0;
}

uint32_t cJBDBSegmentPackedFile::DoGetFileStamp() {
    if (IsModified())
        return 0;
    if (mFileStamp == 0)
        mFileStamp = ComputeFileStamp();
    return mFileStamp;
}

bool cJBDBSegmentPackedFile::DoGetRecordStamp(const cJBResourceKey& key, uint32_t& out) {
    if (!DoHasRecord(key))
        return false;
    out = DoGetFileStamp();
    return true;
}
