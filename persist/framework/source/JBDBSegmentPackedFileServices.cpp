// The package segment's own services: configuration, raw record access,
// compression marks, copies between segments, import and export of records
// as files, counts and statistics.

#include <algorithm>
#include <memory>
#include <set>

#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKDirectory.h"
#include "framework/io/h/XKFile.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/framework/h/JBDBRecord.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/framework/source/JBDBPackedFileState.h"
#include "platform/h/PlatFile.h"

using namespace k2gpacked;

namespace {

cJBRefPtr<cIJBPersistDBSegmentPackedFile> PackedOf(cIJBPersistDBSegment* segment) {
    cJBRefPtr<cIJBPersistDBSegmentPackedFile> packed;
    if (segment)
        segment->QueryInterface(kJBIID_cIJBPersistDBSegmentPackedFile, packed.ReceiveInto());
    return packed;
}

// Copies one record from source to target: compressed packed records travel
// as they are stored, everything else is read and written whole.
bool CopyRecord(cIJBPersistDBSegment* source, cIJBPersistDBSegment* target, const cJBResourceKey& key) {
    if (!source->HasRecord(key))
        return false;
    cJBRefPtr<cIJBPersistDBSegmentPackedFile> from = PackedOf(source);
    cJBRefPtr<cIJBPersistDBSegmentPackedFile> to = PackedOf(target);
    if (from && to && from->IsRecordCompressed(key)) {
        const int32_t stored = from->GetRecordStoredSize(key);
        const int32_t size = source->GetRecordSize(key);
        if (stored < 0 || size < 0)
            return false;
        std::vector<uint8_t> bytes(static_cast<size_t>(stored));
        uint32_t got = static_cast<uint32_t>(stored);
        return from->ReadRecordRaw(key, bytes.data(), got) == stored && got == static_cast<uint32_t>(stored) &&
               to->WriteRecordRaw(key, bytes.data(), got) &&
               to->SetRecordCompressed(key, true, static_cast<uint32_t>(size));
    }
    const int32_t size = source->GetRecordSize(key);
    if (size < 0)
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    uint32_t got = static_cast<uint32_t>(size);
    if (size && (source->ReadRecord(key, bytes.data(), got) != size || got != static_cast<uint32_t>(size)))
        return false;
    return target->WriteRecord(key, bytes.data(), got);
}

}  // namespace

// ---------------------------------------------------------------- configuration

uint32_t cJBDBSegmentPackedFile::GetBaseOffset() { return mBaseOffset; }

bool cJBDBSegmentPackedFile::SetBaseOffset(uint32_t offset) {
    cJBDBSegmentHold hold(*this);
    if (mAccess)
        return false;
    if (mIndex)
        ResetContents();
    mBaseOffset = offset;
    return true;
}

bool cJBDBSegmentPackedFile::GetFileUserVersion(uint32_t& major, uint32_t& minor) {
    cJBDBSegmentHold hold(*this);
    major = mHeader.userVersionMajor;
    minor = mHeader.userVersionMinor;
    return true;
}

bool cJBDBSegmentPackedFile::GetUserVersion(uint32_t& major, uint32_t& minor) {
    cJBDBSegmentHold hold(*this);
    major = mUserVersionMajor;
    minor = mUserVersionMinor;
    return true;
}

bool cJBDBSegmentPackedFile::SetUserVersion(uint32_t major, uint32_t minor) {
    cJBDBSegmentHold hold(*this);
    mUserVersionMajor = major;
    mUserVersionMinor = minor;
    return true;
}

bool cJBDBSegmentPackedFile::GetDates(uint32_t& created, uint32_t& modified) {
    cJBDBSegmentHold hold(*this);
    if (!EnsureOpen())
        return false;
    created = mHeader.dateCreated;
    modified = mHeader.dateModified;
    return true;
}

bool cJBDBSegmentPackedFile::SetFileBufferSizes(int32_t readSize, int32_t writeSize) {
    cJBDBSegmentHold hold(*this);
    mReadBufferSize = readSize;
    mWriteBufferSize = writeSize;
    return !mFile || mFile->SetBufferSizes(readSize, writeSize);
}

bool cJBDBSegmentPackedFile::SetOptions(uint32_t options) {
    cJBDBSegmentHold hold(*this);
    mOptions = options;
    return true;
}

bool cJBDBSegmentPackedFile::SetCompactionThreshold(float threshold) {
    mCompactionThreshold = threshold;
    return true;
}

bool cJBDBSegmentPackedFile::SetAcceptBadHoleTable(bool accept) {
    mAcceptBadHoleTable = accept;
    return true;
}

bool cJBDBSegmentPackedFile::SetResetUnreadableFile(bool reset) {
    mResetUnreadableFile = reset;
    return true;
}

bool cJBDBSegmentPackedFile::SetCompressAll(bool on) {
    cJBDBSegmentHold hold(*this);
    mCompressAll = on;
    return true;
}

bool cJBDBSegmentPackedFile::SetCompressType(uint32_t type, bool add) {
    cJBDBSegmentHold hold(*this);
    if (add)
        mState->compressTypes.insert(type);
    else
        mState->compressTypes.erase(type);
    return true;
}

bool cJBDBSegmentPackedFile::SetCompressGroup(uint32_t group, bool add) {
    cJBDBSegmentHold hold(*this);
    if (add)
        mState->compressGroups.insert(group);
    else
        mState->compressGroups.erase(group);
    return true;
}

bool cJBDBSegmentPackedFile::SetMatchAnyHigh(bool on) {
    mMatchAnyHigh = on;
    return true;
}

bool cJBDBSegmentPackedFile::SetMatchZeroHigh(bool on) {
    mMatchZeroHigh = on;
    return true;
}

bool cJBDBSegmentPackedFile::Reserved44() { return false; }

cXKFile* cJBDBSegmentPackedFile::GetFile() { return mFile; }

uint32_t cJBDBSegmentPackedFile::GetIndexMinorVersion() { return mHeader.indexMinorVersion; }

// ---------------------------------------------------------------- records

bool cJBDBSegmentPackedFile::IsRecordOpen(const cJBResourceKey& key) {
    cJBDBSegmentHold hold(*this);
    return mState->openRecords.count(key) != 0;
}

bool cJBDBSegmentPackedFile::CreateRecordFile(cIJBPersistDBRecord* record, cIJBFile** out) {
    cJBDBSegmentHold hold(*this);
    if (!record || !out || !FindOpenRecord(*record->GetKey(), record, nullptr))
        return false;
    cJBRefPtr<cIJBUnknown> adaptor(JBCreateRecordFile());
    cJBRefPtr<cIJBDBRecordFile> holder;
    if (!adaptor || !adaptor->QueryInterface(kJBIID_cIJBDBRecordFile, holder.ReceiveInto()))
        return false;
    holder->SetRecord(record);
    return adaptor->QueryInterface(kJBIID_cIJBFile, reinterpret_cast<void**>(out));
}

int32_t cJBDBSegmentPackedFile::GetRecordStoredSize(const cJBResourceKey& key) {
    cJBDBSegmentHold hold(*this);
    if (!EnsureOpen())
        return -1;
    const sJBPackedIndexEntry* e = Lookup(key);
    return e ? SizeAnswer(e->storedSize) : -1;
}

int32_t cJBDBSegmentPackedFile::ReadRecordRaw(const cJBResourceKey& key, void* buffer, uint32_t& size) {
    cJBDBSegmentHold hold(*this);
    const uint32_t room = size;
    size = 0;
    if (!EnsureOpen())
        return -1;
    const sJBPackedIndexEntry* found = Lookup(key);
    if (!found)
        return -1;
    sJBPackedIndexEntry e = *found;
    if (!buffer)
        return SizeAnswer(e.storedSize);
    e.storedSize = std::min(room, e.storedSize);
    if (!ReadStored(e, buffer))
        return -1;
    size = e.storedSize;
    return SizeAnswer(size);
}

bool cJBDBSegmentPackedFile::WriteRecordRaw(const cJBResourceKey& key, const void* data, uint32_t size) {
    cJBDBSegmentHold hold(*this);
    if (!EnsureOpen() || !(mAccess & 2) || mState->openRecords.count(key) || (size && !data))
        return false;
    return StoreBytes(key, data, size, false);
}

int64_t cJBDBSegmentPackedFile::GetRecordOffset(const cJBResourceKey& key) {
    cJBDBSegmentHold hold(*this);
    if (!EnsureOpen())
        return -1;
    const sJBPackedIndexEntry* e = Lookup(key);
    return e ? static_cast<int64_t>(e->offset) : -1;
}

bool cJBDBSegmentPackedFile::IsRecordCompressed(const cJBResourceKey& key) {
    cJBDBSegmentHold hold(*this);
    if (!EnsureOpen())
        return false;
    const sJBPackedIndexEntry* e = Lookup(key);
    return e && e->IsCompressed();
}

bool cJBDBSegmentPackedFile::SetRecordCompressed(const cJBResourceKey& key, bool compressed, uint32_t size) {
    cJBDBSegmentHold hold(*this);
    if (!EnsureOpen() || !(mAccess & 2) || !MakeWritable())
        return false;
    sJBPackedIndexEntry* e = mIndex->FindForChange(key, mMatchAnyHigh, mMatchZeroHigh);
    if (!e)
        return false;
    const uint32_t uncompressed = compressed ? std::min(size, kJBPackedSizeMask) : e->storedSize;
    e->sizeWord = (e->sizeWord & kJBPackedCommittedBit) | (uncompressed & kJBPackedSizeMask);
    mIndexModified = true;
    return true;
}

int32_t cJBDBSegmentPackedFile::GetRecordCompressedSize(const cJBResourceKey& key) {
    cJBDBSegmentHold hold(*this);
    if (!EnsureOpen())
        return -1;
    const sJBPackedIndexEntry* e = Lookup(key);
    return e && e->IsCompressed() ? SizeAnswer(e->storedSize) : -1;
}

bool cJBDBSegmentPackedFile::IsRecordCommitted(const cJBResourceKey& key) {
    cJBDBSegmentHold hold(*this);
    if (!EnsureOpen())
        return false;
    const sJBPackedIndexEntry* e = Lookup(key);
    return e && e->IsCommitted();
}

bool cJBDBSegmentPackedFile::VerifyCompressedRecords() {
    cJBDBSegmentHold hold(*this);
    if (!EnsureOpen())
        return false;
    JBResourceKeyList keys;
    mIndex->ListKeys(&keys, nullptr);
    for (const cJBResourceKey& key : keys) {
        const sJBPackedIndexEntry* e = Lookup(key);
        if (!e || !e->IsCompressed())
            continue;
        cIJBPersistDBRecord* record = nullptr;
        if (!DoOpenRecord(key, &record, kJBRecordAccessRead) || !record)
            return false;
        record->Commit();
        record->Release();
    }
    return IsOpen();
}

// ---------------------------------------------------------------- counts

bool cJBDBSegmentPackedFile::SetKeyCounting(bool on) {
    cJBDBSegmentHold hold(*this);
    mKeyCounting = on;
    mState->typeCounts.clear();
    mState->groupCounts.clear();
    if (on && mIndex) {
        std::vector<sJBPackedTransferEntry> entries;
        mIndex->ExportTransferEntries(entries, nullptr);
        for (const sJBPackedTransferEntry& t : entries)
            Count(t.key, 1);
    }
    return true;
}

uint32_t cJBDBSegmentPackedFile::GetTypeCount() {
    cJBDBSegmentHold hold(*this);
    if (mKeyCounting)
        return static_cast<uint32_t>(mState->typeCounts.size());
    std::set<uint32_t> types;
    if (mIndex)
        mIndex->CollectTypes(types);
    for (const auto& [key, record] : mState->openRecords)
        types.insert(key.type);
    return static_cast<uint32_t>(types.size());
}

uint32_t cJBDBSegmentPackedFile::GetGroupCount() {
    cJBDBSegmentHold hold(*this);
    if (mKeyCounting)
        return static_cast<uint32_t>(mState->groupCounts.size());
    std::set<uint32_t> groups;
    if (mIndex)
        mIndex->CollectGroups(groups);
    for (const auto& [key, record] : mState->openRecords)
        groups.insert(key.group);
    return static_cast<uint32_t>(groups.size());
}

bool cJBDBSegmentPackedFile::GetHoleStatistics(uint32_t& count, uint32_t& total) {
    cJBDBSegmentHold hold(*this);
    count = total = 0;
    if (!mAccess)
        return false;
    for (int set : {kFree, kPending})
        for (const auto& [offset, size] : mState->holes[set]) {
            ++count;
            total += size;
        }
    return true;
}

bool cJBDBSegmentPackedFile::GetStatistics(PackedSegmentStatistics& out) {
    cJBDBSegmentHold hold(*this);
    out = PackedSegmentStatistics{};
    if (!EnsureOpen())
        return false;
    out.fileLength = static_cast<uint32_t>(PackageLength());
    out.storedBytes = mIndex->GetTotalStoredSize();
    out.uncompressedBytes = mIndex->GetTotalUncompressedSize();
    if (const sJBPackedIndexEntry* d = mIndex->Find(kJBPackedDirectoryKey, false, false)) {
        out.directoryStoredSize = d->storedSize;
        out.directoryUncompressedSize = d->UncompressedSize();
        out.storedBytes -= d->storedSize;
        out.uncompressedBytes -= d->UncompressedSize();
    }
    out.indexOffset = mHeader.indexOffset;
    out.indexSize = mHeader.indexSize;
    out.holeTableOffset = mHeader.holeOffset;
    out.holeTableSize = mHeader.holeSize;
    for (const auto& [offset, size] : mState->holes[kFree]) {
        out.freeHoles.push_back({offset, size});
        out.freeTotal += size;
    }
    for (const auto& [offset, size] : mState->holes[kPending]) {
        out.pendingHoles.push_back({offset, size});
        out.pendingTotal += size;
    }
    return true;
}

// ---------------------------------------------------------------- copies

uint32_t cJBDBSegmentPackedFile::CopyRecordsFrom(cIJBPersistDBSegment* segment, cIJBPersistDBKeyFilter* filter,
                                                 bool intoThis, bool keepSource) {
    if (!segment)
        return 0;
    cJBDBSegmentHold hold(*this);
    cJBDBSegmentHold other(*segment);
    cIJBPersistDBSegment* source = intoThis ? segment : GetSegment();
    cIJBPersistDBSegment* target = intoThis ? GetSegment() : segment;
    JBResourceKeyList keys;
    source->GetRecordKeys(keys, filter);
    uint32_t copied = 0;
    for (const cJBResourceKey& key : keys) {
        if (!CopyRecord(source, target, key))
            continue;
        ++copied;
        if (!keepSource)
            source->DeleteRecord(key);
    }
    return copied;
}

int32_t cJBDBSegmentPackedFile::CopyRecordsWithPackage(const cIJBString& path, cIJBPersistDBKeyFilter* filter,
                                                       bool intoThis, bool keepSource) {
    cJBDBSegmentHold hold(*this);
    cJBRefPtr<cJBDBSegmentPackedFile> other(new cJBDBSegmentPackedFile);
    other->SetKeyTranslator(mKeyTranslator);
    other->Init();
    other->SetPath(path);
    if (!other->Open(true, !intoThis || !keepSource))
        return -1;
    cIJBPersistDBSegment* source = intoThis ? other->GetSegment() : GetSegment();
    cIJBPersistDBSegment* target = intoThis ? GetSegment() : other->GetSegment();
    JBResourceKeyList keys;
    source->GetRecordKeys(keys, filter);
    JBResourceKeyList copied;
    {
        cJBDBSegmentHold held(*other);
        for (const cJBResourceKey& key : keys)
            if (CopyRecord(source, target, key))
                copied.push_back(key);
    }
    // The source gives its records up only once the target holds them on
    // disk.
    if (!keepSource && target->Flush())
        for (const cJBResourceKey& key : copied)
            source->DeleteRecord(key);
    other->Close();
    other->CloseAndForget();
    return static_cast<int32_t>(copied.size());
}

// ---------------------------------------------------------------- files

bool cJBDBSegmentPackedFile::ImportRecordFromFile(const cJBResourceKey& key, const cIJBString& path) {
    cJBDBSegmentHold hold(*this);
    if (!EnsureOpen() || !(mAccess & 2) || mState->openRecords.count(key) || !MakeWritable())
        return false;
    cJBRefPtr<cXKFile> file(new cXKFile(path));
    int64_t length = 0;
    if (!file->Open(kJBFileAccessRead, kJBFileOpenExisting, kJBFileShareRead) || !file->Length64(length) ||
        static_cast<uint64_t>(length) > kMaxFileLength)
        return false;
    const uint32_t size = static_cast<uint32_t>(length);
    if (ShouldCompress(key, size)) {
        std::vector<uint8_t> bytes(size);
        if (!file->ReadAt64(0, bytes.data(), size))
            return false;
        return StoreBytes(key, bytes.data(), size, true);
    }
    if (size == 0)
        return StoreBytes(key, nullptr, 0, false);
    uint32_t offset = 0;
    if (!AllocateForWrite(offset, size))
        return false;
    std::vector<uint8_t> step(kCopyStep);
    bool ok = true;
    for (uint32_t done = 0; ok && done < size;) {
        const uint32_t take = std::min(kCopyStep, size - done);
        ok = file->ReadAt64(done, step.data(), take) && WriteAt(step.data(), offset + done, take);
        done += take;
    }
    if (!ok) {
        FreeSpace(offset, size, true);
        return false;
    }
    return ReplaceEntry(key, {offset, size, size});
}

// The record goes to a temporary file beside path, which replaces path only
// once it is complete: an existing file is never emptied or lost.
bool cJBDBSegmentPackedFile::ExportRecordToFile(const cJBResourceKey& key, const cIJBString& path) {
    cJBDBSegmentHold hold(*this);
    if (!EnsureOpen() || DoGetRecordSize(key) < 0)
        return false;
    cXKString full;
    if (!MakeAbsolutePath(full, path, nullptr))
        return false;
    cXKString folder;
    GetPathDirectory(full, folder);
    if (folder.Length() && !EnsureDirectory(folder))
        return false;
    cXKString temp("ExportRecord_");
    if (!MakeTempFilePathIn(folder, temp, nullptr))
        return false;
    cIJBPersistDBRecord* record = nullptr;
    bool ok = DoOpenRecord(key, &record, kJBRecordAccessRead) && record;
    if (ok) {
        cJBRefPtr<cXKFile> file(new cXKFile(temp));
        ok = file->Open(kJBFileAccessRead | kJBFileAccessWrite, kJBFileOpenExisting, kJBFileShareRead);
        const uint32_t size = record->GetSize();
        std::vector<uint8_t> step(kCopyStep);
        for (uint32_t done = 0; ok && done < size;) {
            const uint32_t take = std::min(kCopyStep, size - done);
            ok = record->Read(step.data(), take) && file->WriteExact(step.data(), take);
            done += take;
        }
        ok = ok && file->Flush() && file->FlushToDisk();
        if (file->IsOpen() && !file->Close())
            ok = false;
        record->Commit();
        record->Release();
    }
    if (ok) {
        if (PathExists(full))
            plat::CopyFileMode(full.CStr(), temp.CStr());
        ok = plat::MoveFile(temp.CStr(), full.CStr(), plat::kMoveFileReplaceExisting);
    }
    if (!ok)
        DeleteFilePath(temp);
    return ok;
}

// ---------------------------------------------------------------- raw access

bool cJBDBSegmentPackedFile::SeekTo(uint32_t offset) {
    cJBDBSegmentHold hold(*this);
    return EnsureOpen() && mFile->SeekTo64(static_cast<int64_t>(mBaseOffset) + offset);
}

bool cJBDBSegmentPackedFile::ReadAt(void* buffer, uint32_t offset, uint32_t size) {
    cJBDBSegmentHold hold(*this);
    if (!EnsureOpen())
        return false;
    return size == 0 || mFile->ReadAt64(static_cast<int64_t>(mBaseOffset) + offset, buffer, size);
}

bool cJBDBSegmentPackedFile::ReadAvailableAt(void* buffer, uint32_t offset, uint32_t& size) {
    cJBDBSegmentHold hold(*this);
    const uint32_t want = size;
    size = 0;
    int64_t length = 0;
    if (!EnsureOpen() || !mFile->Length64(length))
        return false;
    const int64_t at = static_cast<int64_t>(mBaseOffset) + offset;
    if (at >= length)
        return true;
    const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(want, length - at));
    if (n && !mFile->ReadAt64(at, buffer, n))
        return false;
    size = n;
    return true;
}

bool cJBDBSegmentPackedFile::WriteAt(const void* buffer, uint32_t offset, uint32_t size) {
    cJBDBSegmentHold hold(*this);
    if (!EnsureOpen() || !(mAccess & 2))
        return false;
    const uint64_t at = static_cast<uint64_t>(mBaseOffset) + offset;
    if (at + size > kMaxFileLength)
        return false;
    if (size == 0)
        return true;
    if (!mFile->SeekTo64(static_cast<int64_t>(at)) || !mFile->WriteExact(buffer, size))
        return false;
    mFileLength = std::max(mFileLength, at + size);
    return true;
}
