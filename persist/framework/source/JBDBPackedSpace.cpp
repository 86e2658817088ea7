// Free space of a package, the writes of Flush and compaction.
//
// Three hole sets: free (may be allocated now), pending (freed since the last
// Flush but still used by the committed state on disk; deferred reuse only)
// and written (what the last hole table write listed). Until the new header
// is on disk, nothing the committed header refers to is written or cut, so an
// interrupted Flush leaves the last committed state readable.

#include <algorithm>
#include <cstring>

#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKFile.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/framework/source/JBDBPackedFileState.h"
#include "platform/h/PlatFile.h"

using namespace k2gpacked;

namespace {

uint64_t Total(const HoleSet& set) {
    uint64_t total = 0;
    for (const auto& [offset, size] : set)
        total += size;
    return total;
}

}  // namespace

// ---------------------------------------------------------------- holes

void cJBDBSegmentPackedFile::AddHole(int which, uint32_t offset, uint32_t size) {
    // The header's bytes and empty ranges are never free space.
    if (size == 0 || offset < kJBPackedHeaderSize)
        return;
    HoleSet& set = mState->holes[which];
    uint64_t start = offset;
    uint64_t end = start + size;
    auto next = set.lower_bound(offset);
    // A range that overlaps one already listed would let two writes share
    // bytes: it is not entered (its space leaks until a compaction).
    if (next != set.end() && next->first < end && next->first != end)
        return;
    if (next != set.begin()) {
        auto before = std::prev(next);
        if (static_cast<uint64_t>(before->first) + before->second > start)
            return;
    }
    if (next != set.end() && next->first == end) {
        end += next->second;
        next = set.erase(next);
    }
    if (next != set.begin()) {
        auto before = std::prev(next);
        if (static_cast<uint64_t>(before->first) + before->second == start) {
            start = before->first;
            set.erase(before);
        }
    }
    set.emplace(static_cast<uint32_t>(start), static_cast<uint32_t>(end - start));
}

void cJBDBSegmentPackedFile::FreeSpace(uint32_t offset, uint32_t size, bool immediate) {
    if (offset == 0 || size == 0)
        return;
    const bool deferred = (mOptions & kJBPackedOptionDeferReuse) && !immediate;
    AddHole(deferred ? kPending : kFree, offset, size);
    mHolesModified = true;
}

bool cJBDBSegmentPackedFile::AllocateSpace(uint32_t& offset, uint32_t size) {
    if (!(mAccess & 2) || size == 0)
        return false;
    const uint64_t length = PackageLength();
    HoleSet& free = mState->holes[kFree];
    if ((mOptions & kJBPackedOptionReuseHoles) && !free.empty()) {
        // Best fit: the smallest hole that holds size, the first on a tie.
        auto best = free.end();
        for (auto it = free.begin(); it != free.end();) {
            const uint64_t end = static_cast<uint64_t>(it->first) + it->second;
            if (it->first >= length || end > length) {
                it = free.erase(it);
                mHolesModified = true;
                continue;
            }
            if (it->second >= size && (best == free.end() || it->second < best->second))
                best = it;
            ++it;
        }
        if (best != free.end()) {
            offset = best->first;
            const uint32_t rest = best->second - size;
            free.erase(best);
            if (rest)
                free.emplace(offset + size, rest);
            mHolesModified = true;
            return true;
        }
        // A last hole that reaches the end grows with the file.
        if (!free.empty()) {
            auto last = std::prev(free.end());
            if (static_cast<uint64_t>(last->first) + last->second == length &&
                mBaseOffset + static_cast<uint64_t>(last->first) + size <= kMaxFileLength) {
                offset = last->first;
                free.erase(last);
                mFileLength = mBaseOffset + static_cast<uint64_t>(offset) + size;
                mHolesModified = true;
                return true;
            }
        }
    }
    // The file grows as the bytes are written; a failed write frees the range
    // again, and what lies past the end of the committed state is cut at the
    // next write-open.
    if (mFileLength + size > kMaxFileLength || length + size > 0xFFFFFFFFull)
        return false;
    offset = static_cast<uint32_t>(length);
    mFileLength += size;
    return true;
}

bool cJBDBSegmentPackedFile::AllocateForWrite(uint32_t& offset, uint32_t size) {
    cJBDBSegmentHold hold(*this);
    if (!EnsureOpen() || !(mAccess & 2))
        return false;
    if ((mOptions & kJBPackedOptionReuseHoles) && (mOptions & kJBPackedOptionMarkBusy)) {
        // Rewriting in place: the file says "BUSY" until the next header.
        if (!mHeaderModified) {
            if (!WriteAt("BUSY", 0, 4))
                return false;
            mHeaderModified = true;
        }
        if (mHeader.holeOffset && mHeader.holeSize) {
            AddHole(kFree, mHeader.holeOffset, mHeader.holeSize);
            mHeader.holeCount = mHeader.holeOffset = mHeader.holeSize = 0;
            mHolesModified = mHeaderModified = true;
        }
        if (mHeader.indexOffset && mHeader.indexSize) {
            AddHole(kFree, mHeader.indexOffset, mHeader.indexSize);
            mHeader.indexCount = mHeader.indexOffset = mHeader.indexSize = 0;
            mIndexModified = mHeaderModified = true;
            mHolesModified = true;
        }
    }
    return AllocateSpace(offset, size);
}

bool cJBDBSegmentPackedFile::AddFreeRange(uint32_t offset, uint32_t size) {
    cJBDBSegmentHold hold(*this);
    if (size == 0)
        return true;
    AddHole(kFree, offset, size);
    mHolesModified = true;
    return true;
}

void cJBDBSegmentPackedFile::ReleaseIndexRange() {
    if (mHeader.indexOffset && mHeader.indexSize) {
        AddHole((mOptions & kJBPackedOptionDeferReuse) ? kPending : kFree, mHeader.indexOffset, mHeader.indexSize);
        mHolesModified = true;
    }
    mHeader.indexCount = mHeader.indexOffset = mHeader.indexSize = 0;
}

void cJBDBSegmentPackedFile::ReleaseHoleTableRange() {
    if (mHeader.holeOffset && mHeader.holeSize) {
        AddHole((mOptions & kJBPackedOptionDeferReuse) ? kPending : kFree, mHeader.holeOffset, mHeader.holeSize);
        mHolesModified = true;
    }
    mHeader.holeCount = mHeader.holeOffset = mHeader.holeSize = 0;
}

bool cJBDBSegmentPackedFile::SetFileLength(uint64_t length) {
    if (length > kMaxFileLength || !mFile->Flush() || !mFile->SetLength(static_cast<uint32_t>(length)))
        return false;
    mFileLength = length;
    return true;
}

// ---------------------------------------------------------------- flush

bool cJBDBSegmentPackedFile::IsModified() { return mIndexModified || mHolesModified || mHeaderModified; }

bool cJBDBSegmentPackedFile::WriteCompressedDirectory() {
    if (!MakeWritable())
        return false;
    const cJBResourceKey key = kJBPackedDirectoryKey;
    sJBPackedIndexEntry old;
    if (mIndex->Remove(key, &old, false, false, nullptr)) {
        Count(key, -1);
        FreeSpace(old.offset, old.storedSize, !old.IsCommitted());
    }
    std::vector<uint32_t> words;
    mIndex->ExportCompressedDirectory(words, mKeyTranslator, mHeader.indexMinorVersion);
    if (words.empty())
        return true;
    std::vector<uint8_t> bytes(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
        Put32(bytes.data() + 4 * i, words[i]);
    return StoreBytes(key, bytes.data(), static_cast<uint32_t>(bytes.size()), false);
}

bool cJBDBSegmentPackedFile::WriteIndex() {
    const uint32_t entryWords = mHeader.indexMinorVersion == 2 ? 6 : 5;
    const uint64_t newSize = static_cast<uint64_t>(mIndex->GetCount()) * entryWords * 4;
    mHeaderModified = true;
    if (newSize == 0) {
        ReleaseIndexRange();
        return true;
    }
    if (newSize > 0xFFFFFFFFull)
        return false;
    uint32_t offset = mHeader.indexOffset;
    if (newSize != mHeader.indexSize || (mOptions & kJBPackedOptionDeferReuse) || offset == 0) {
        ReleaseIndexRange();
        if (!AllocateSpace(offset, static_cast<uint32_t>(newSize)))
            return false;
    }
    std::vector<uint32_t> words;
    mIndex->ExportFileEntries(words, mKeyTranslator, mHeader.indexMinorVersion);
    std::vector<uint8_t> bytes(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
        Put32(bytes.data() + 4 * i, words[i]);
    mHeader.indexCount = mIndex->GetCount();
    mHeader.indexOffset = offset;
    mHeader.indexSize = static_cast<uint32_t>(newSize);
    if (!WriteAt(bytes.data(), offset, static_cast<uint32_t>(newSize))) {
        FreeSpace(offset, static_cast<uint32_t>(newSize), true);
        mHeader.indexCount = mHeader.indexOffset = mHeader.indexSize = 0;
        return false;
    }
    return true;
}

bool cJBDBSegmentPackedFile::WriteHoleTable() {
    mHoleTableWritten = false;
    mHeaderModified = true;
    HoleSet& free = mState->holes[kFree];
    HoleSet& pending = mState->holes[kPending];
    // A free hole that reaches the end of the file is cut off; the committed
    // state never refers to free space.
    if (!free.empty()) {
        auto last = std::prev(free.end());
        if (static_cast<uint64_t>(last->first) + last->second >= PackageLength() &&
            SetFileLength(mBaseOffset + static_cast<uint64_t>(last->first)))
            free.erase(last);
    }
    if ((free.size() + pending.size()) * 8 != mHeader.holeSize || (mOptions & kJBPackedOptionDeferReuse) ||
        mHeader.holeOffset == 0) {
        ReleaseHoleTableRange();
        // Counted after the release, which may add a hole; the allocation
        // can only keep or lower the count, so the table fits what it
        // reserves (any surplus stays unlisted until a compaction).
        const uint64_t reserve = static_cast<uint64_t>(free.size() + pending.size()) * 8;
        if (reserve) {
            uint32_t offset = 0;
            if (reserve > 0xFFFFFFFFull || !AllocateSpace(offset, static_cast<uint32_t>(reserve))) {
                mHeader.holeCount = mHeader.holeOffset = mHeader.holeSize = 0;
                return false;
            }
            mHeader.holeOffset = offset;
            mHeader.holeSize = static_cast<uint32_t>(reserve);
        }
    }
    const uint32_t reserved = mHeader.holeSize;
    HoleSet& written = mState->holes[kWritten];
    written = free;
    for (const auto& [offset, size] : pending)
        AddHole(kWritten, offset, size);
    std::vector<uint8_t> bytes;
    bytes.reserve(written.size() * 8);
    for (const auto& [offset, size] : written) {
        Append32(bytes, offset);
        Append32(bytes, size);
    }
    if (bytes.size() > reserved) {
        mHeader.holeCount = mHeader.holeOffset = mHeader.holeSize = 0;
        return false;
    }
    mHeader.holeCount = static_cast<uint32_t>(written.size());
    mHeader.holeSize = static_cast<uint32_t>(bytes.size());
    if (mHeader.holeCount == 0)
        mHeader.holeOffset = 0;
    if (!bytes.empty() && !WriteAt(bytes.data(), mHeader.holeOffset, static_cast<uint32_t>(bytes.size()))) {
        FreeSpace(mHeader.holeOffset, reserved, true);
        mHeader.holeCount = mHeader.holeOffset = mHeader.holeSize = 0;
        return false;
    }
    mHoleTableWritten = true;
    return true;
}

bool cJBDBSegmentPackedFile::WriteHeader() {
    std::memcpy(mHeader.magic, "DBPF", 4);
    mHeader.majorVersion = 1;
    mHeader.minorVersion = 1;
    mHeader.userVersionMinor = mUserVersionMinor;
    mHeader.dateCreated = 0;
    mHeader.dateModified = 0;
    uint8_t bytes[kJBPackedHeaderSize];
    EncodeHeader(mHeader, bytes);
    // One write: the header lies in the file's first sector, which the disk
    // writes whole.
    if (!WriteAt(bytes, 0, kJBPackedHeaderSize))
        return false;
    std::memcpy(mState->headerBytes, bytes, kJBPackedHeaderSize);
    return true;
}

bool cJBDBSegmentPackedFile::Flush() {
    cJBDBSegmentHold hold(*this);
    return FlushLocked();
}

bool cJBDBSegmentPackedFile::FlushLocked() {
    if (!(mAccess & 2) || !mIndex || !IsModified())
        return true;
    // Bytes a buffered write lost would be committed by the header.
    if (mFile->GetDroppedBytes() != mDroppedAtOpen)
        return false;

    std::vector<sJBPackedTransferEntry> entries;
    uint32_t minor = 1;
    {
        bool high = false;
        if (mIndex->IsWritable()) {
            mIndex->ExportTransferEntries(entries, nullptr);
            for (const sJBPackedTransferEntry& t : entries)
                high = high || t.key.instanceHigh != 0;
        } else {
            high = mHeader.indexMinorVersion == 2;
        }
        minor = high ? 2 : 1;
    }
    if (minor != mHeader.indexMinorVersion) {
        mHeader.indexMinorVersion = minor;
        mIndexModified = true;
    }
    if (mIndexModified && !WriteCompressedDirectory())
        return false;

    if ((mOptions & kJBPackedOptionCompactOnFlush) && !mCompacting && NeedsCompaction()) {
        if (CompactLocked())
            return true;
        // A compaction that failed leaves the package as it was; the flush
        // goes on in place when the segment is still open for it.
        if (!(mAccess & 2) || !mIndex)
            return false;
        if (!IsModified())
            return true;
    }

    if (mIndexModified && !WriteIndex())
        return false;
    if (mHolesModified && !WriteHoleTable())
        return false;
    if (!mFile->Flush() || !mFile->FlushToDisk() || mFile->GetDroppedBytes() != mDroppedAtOpen)
        return false;
    const bool headerWritten = WriteHeader();
    const bool durable = headerWritten && mFile->Flush() && mFile->FlushToDisk();
    if (!durable) {
        // The new header may be on disk or not: both states stay intact,
        // since every entry counts as committed from here on and the pending
        // holes stay pending.
        mIndex->MarkAllCommitted();
        return false;
    }
    if (mHoleTableWritten) {
        mState->holes[kFree] = mState->holes[kWritten];
        mState->holes[kPending].clear();
    }
    mState->holes[kWritten].clear();
    mHoleTableWritten = false;
    mIndexModified = mHolesModified = mHeaderModified = false;
    mIndex->MarkAllCommitted();
    mFileStamp = 0;
    return true;
}

// ---------------------------------------------------------------- compaction

bool cJBDBSegmentPackedFile::NeedsCompaction() {
    cJBDBSegmentHold hold(*this);
    if (!mState->openRecords.empty() || !EnsureOpen())
        return false;
    const uint64_t free = Total(mState->holes[kFree]) + Total(mState->holes[kPending]);
    const uint64_t length = PackageLength();
    if (free >= length)
        return false;
    return static_cast<double>(free) / static_cast<double>(length - free) > mCompactionThreshold;
}

bool cJBDBSegmentPackedFile::Compact() {
    cJBDBSegmentHold hold(*this);
    return CompactLocked();
}

bool cJBDBSegmentPackedFile::CompactLocked() {
    if (mCompacting || !EnsureOpen())
        return false;
    HoleSet& free = mState->holes[kFree];
    HoleSet& pending = mState->holes[kPending];
    // Pending holes count as free space here but stay pending: a compaction
    // that fails must not hand the committed state's bytes out.
    if (free.empty() && pending.empty()) {
        if (mHeader.holeCount == 0)
            return true;
        ReleaseHoleTableRange();
        mHeaderModified = true;
        if (free.empty() && pending.empty())
            return true;
    }
    if (!(mAccess & 2) || !mState->openRecords.empty())
        return false;

    if (mIndex->IsEmpty()) {
        // Nothing to keep: a header alone, then the file is cut to it.
        free.clear();
        pending.clear();
        mHeader.indexCount = mHeader.indexOffset = mHeader.indexSize = 0;
        mHeader.holeCount = mHeader.holeOffset = mHeader.holeSize = 0;
        mHeaderModified = true;
        mHolesModified = false;
        mCompacting = true;
        bool ok = FlushLocked();
        mCompacting = false;
        ok = ok && SetFileLength(mBaseOffset + kJBPackedHeaderSize);
        return ok;
    }

    // A package inside a larger file is not rewritten into a file of its
    // own: the renamed copy would drop the bytes before it.
    if (mBaseOffset != 0)
        return false;

    cXKString folder;
    GetPathDirectory(mPath, folder);
    cXKString temp("TempDBSegmentPackedFile_");
    if (!MakeTempFilePathIn(folder, temp, nullptr))
        return false;

    mCompacting = true;
    const int32_t readSize = mReadBufferSize;
    const int32_t writeSize = mWriteBufferSize;
    const uint32_t options = mOptions;
    bool ok = false;
    bool reopened = true;
    cJBRefPtr<cJBDBSegmentPackedFile> copy(new cJBDBSegmentPackedFile);
    copy->SetFileBufferSizes(4096, 65536);
    copy->SetKeyTranslator(mKeyTranslator);
    copy->SetCompressAll(false);
    copy->Init();
    copy->SetPath(temp);
    if (copy->Open(true, true)) {
        // The new file keeps what the header carries besides the layout.
        copy->mHeader.userVersionMajor = mHeader.userVersionMajor;
        copy->mHeader.flags = mHeader.flags;
        copy->mHeader.indexMajorVersion = mHeader.indexMajorVersion;
        std::memcpy(copy->mHeader.reserved, mHeader.reserved, sizeof mHeader.reserved);
        copy->mUserVersionMinor = mUserVersionMinor;
        copy->mHeaderModified = true;
        SetFileBufferSizes(4096, 65536);
        // The whole data area is reserved first, so the copies are laid out
        // front to back.
        const uint64_t total = mIndex->GetTotalStoredSize();
        uint32_t area = 0;
        bool reserved = total == 0;
        if (total && total <= 0xFFFFFFFFull && copy->AllocateForWrite(area, static_cast<uint32_t>(total))) {
            copy->FreeSpace(area, static_cast<uint32_t>(total), true);
            reserved = true;
        }
        const uint32_t expected = mIndex->ListKeys(nullptr, nullptr);
        ok = reserved && CopyRecordsFrom(copy->GetSegment(), nullptr, false, true) == expected;
        if (ok) {
            copy->SetOptions(kJBPackedOptionReuseHoles);
            ok = copy->Close();
        }
    }
    if (ok) {
        // This segment's own state goes to its file first, so that a failed
        // rename still leaves the package current.
        mOptions &= ~kJBPackedOptionCompactOnFlush;
        Close();
        if (mCacheSegment)
            mCacheSegment->DeleteRecord(IndexCacheKey());
        plat::CopyFileMode(mPath.CStr(), temp.CStr());
        // One rename replaces the package: it never goes missing, and a
        // failure leaves it untouched.
        ok = plat::MoveFile(temp.CStr(), mPath.CStr(), plat::kMoveFileReplaceExisting);
        if (ok)
            plat::FlushFolder(folder.Length() ? folder.CStr() : ".");
        reopened = Open(true, true);
        ok = ok && reopened;
        mOptions = options;
    }
    if (copy->IsOpen())
        copy->CloseFile(false);
    copy = nullptr;
    if (reopened && mFile)
        SetFileBufferSizes(readSize, writeSize);
    mReadBufferSize = readSize;
    mWriteBufferSize = writeSize;
    if (PathExists(temp))
        DeleteFilePath(temp);
    mCompacting = false;
    return ok;
}

bool cJBDBSegmentPackedFile::Revert() {
    cJBDBSegmentHold hold(*this);
    if (!IsModified())
        return true;
    if (!(mOptions & kJBPackedOptionDeferReuse))
        return false;
    const uint32_t access = mAccess;
    CloseFile(false);
    ResetContents();
    return access && Open(true, (access & 2) != 0);
}
