// The persistence system's operations on single records and resources: the
// string-table keys, listener events around loads, typed resources and
// resource files, the choice of a segment for a key, record copies, cache
// purges and the edit mode of a list of segments.

#include <cstring>
#include <set>
#include <utility>

#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKFile.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBDBSegment.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/framework/h/JBDBSegmentDirectoryFiles.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/game/h/QHAgingResourceCache.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "persist/game/h/QHPersistDBSegment.h"
#include "persist/game/h/QHResourceFile.h"
#include "persist/game/source/QHPersistSystemClass.h"
#include "platform/h/PlatFile.h"
#include "platform/h/PlatThread.h"

namespace {

const cJBResourceKey kNoKey{};

// Scratch space of record copies: on the stack for small records.
class cScratch {
public:
    explicit cScratch(uint32_t size) : mData(size < sizeof mSmall ? mSmall : nullptr) {
        if (!mData) {
            mHeap.resize(size);
            mData = mHeap.data();
        }
    }
    uint8_t* Data() { return mData; }

private:
    uint8_t mSmall[2048];
    std::vector<uint8_t> mHeap;
    uint8_t* mData;
};

}  // namespace

// ---------------------------------------------------------------- helpers

namespace {

// Accepts keys of a type and/or a group, each once when unique is set;
// with neither a type nor a group nothing.
class cKeyFilter final : public cJBUnknownImplOf<cIJBPersistDBKeyFilter> {
public:
    cKeyFilter(uint32_t type, bool byType, uint32_t group, bool byGroup, bool unique)
        : mType(type), mGroup(group), mByType(byType), mByGroup(byGroup), mUnique(unique) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBPersistDBKeyFilter*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBPersistDBKeyFilter});
    }
    bool Accept(const cJBResourceKey& key) override {
        if ((!mByType && !mByGroup) || (mByType && key.type != mType) || (mByGroup && key.group != mGroup))
            return false;
        return !mUnique || mSeen.insert(key).second;
    }

private:
    std::set<cJBResourceKey> mSeen;
    uint32_t mType;
    uint32_t mGroup;
    bool mByType;
    bool mByGroup;
    bool mUnique;
};

}  // namespace

cIJBPersistDBKeyFilter* QHNewKeyFilter(uint32_t type, bool byType, uint32_t group, bool byGroup, bool unique) {
    return new cKeyFilter(type, byType, group, byGroup, unique);
}

bool QHIsPackage(cIJBUnknown* segment) {
    return JBQueryRef<cIJBPersistDBSegmentPackedFile>(segment, kJBIID_cIJBPersistDBSegmentPackedFile).Get() != nullptr;
}

// ---------------------------------------------------------------- resources

bool cQHPersistSystem::GetResource(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t option1,
                                   uint32_t option2) {
    if (key.type == kQHTableStringType || key.type == kQHTableCommentType) {
        cIQHStringFactory* factory =
            key.type == kQHTableStringType ? mStringTableFactory.Get() : mStringTableFactory2.Get();
        return factory && factory->CreateString(key, iid, out, option1, option2);
    }
    return cJBPersistService::GetResource(key, iid, out, option1, option2);
}

bool cQHPersistSystem::GetResourceFromSegment(const cJBResourceKey& key, uint32_t iid, void** out,
                                              uint32_t option1, uint32_t option2, cIJBPersistDBSegment* segment) {
    if (key.type == kQHTableStringType || key.type == kQHTableCommentType) {
        cIQHStringFactory* factory =
            key.type == kQHTableStringType ? mStringTableFactory.Get() : mStringTableFactory2.Get();
        return factory && factory->CreateString(key, iid, out, option1, option2);
    }
    return cJBPersistService::GetResourceFromSegment(key, iid, out, option1, option2, segment);
}

bool cQHPersistSystem::LoadResourceUncached(const cJBResourceKey& key, uint32_t iid, void** out,
                                            uint32_t option1, uint32_t option2) {
    if (key.type == kQHTableStringType || key.type == kQHTableCommentType) {
        cIQHStringFactory* factory =
            key.type == kQHTableStringType ? mStringTableFactory.Get() : mStringTableFactory2.Get();
        return factory && factory->DoCreateString(key, iid, out, option1, option2);
    }
    return cJBPersistService::LoadResourceUncached(key, iid, out, option1, option2);
}

uint32_t cQHPersistSystem::GetRecordKeysOfType(JBResourceKeyList& out, uint32_t type) {
    // A key several segments hold is listed once.
    cJBRefPtr<cIJBPersistDBKeyFilter> filter(QHNewKeyFilter(type, true, 0, false, true));
    return GetRecordKeys(out, filter.Get());
}

bool cQHPersistSystem::FindCached(const cJBResourceKey& key, uint32_t iid, void** out) {
    Notify(kQHEventCacheLookup, key);
    const bool found = cJBPersistService::FindCached(key, iid, out);
    Notify(found ? kQHEventCacheFound : kQHEventCacheMissed, key);
    return found;
}

bool cQHPersistSystem::LoadResource(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t option1,
                                    uint32_t option2, cIJBPersistDBSegment* segment) {
    Notify(kQHEventLoadBegin, key);
    const bool ok = cJBPersistService::LoadResource(key, iid, out, option1, option2, segment);
    Notify(kQHEventLoadEnd, key);
    return ok;
}

bool cQHPersistSystem::OpenRecord(const cJBResourceKey& key, cIJBPersistDBRecord** out, bool write) {
    Notify(kQHEventOpenRecordBegin, key);
    const bool ok = cJBPersistService::OpenRecord(key, out, write);
    Notify(kQHEventOpenRecordEnd, key);
    return ok;
}

bool cQHPersistSystem::FindRecordStamp(const cJBResourceKey& key, uint32_t& stamp) {
    cIJBPersistDBSegment* segment = nullptr;
    if (!FindSegmentWithRecord(key, &segment) || !segment)
        return false;
    const bool ok = segment->GetRecordStamp(key, stamp);
    segment->Release();
    return ok;
}

int32_t cQHPersistSystem::FetchTypedResource(uint32_t type, cIQHResourceFile* file, uint32_t instance,
                                             uint32_t iid, void** out) {
    if (!file || !out)
        return -97;
    const cJBResourceKey key{type, file->GetGroup(), instance & 0xFFFF, 0};
    if (GetResource(key, iid, out, 0, 0))
        return 0;
    return HasRecord(key) ? -1 : -98;
}

bool cQHPersistSystem::SaveResourceToSegment(cIJBPersistResource* resource, cIJBPersistDBSegment* segment) {
    if (!resource)
        return false;
    cJBResourceKey key;
    resource->GetKey(key);
    ReleaseResource(key);
    cJBRefPtr<cIJBPersistDBSegment> target(segment);
    if (!target && (!FindBestSegmentInGroup(key, kJBIID_cIJBPersistDBSegment, target.ReceiveInto()) || !target))
        return false;
    if (!IsSegmentWritable(target.Get()))
        return false;
    Notify(kQHEventSaveBegin, key);
    const bool saved = SaveResource(resource, key, target.Get());
    Notify(saved ? kQHEventSaveWritten : kQHEventSaveFailed, key);
    NoteRecordWritten(target.Get(), key, true);
    // A lost save is reported: callers that save and flush rely on it.
    return saved;
}

bool cQHPersistSystem::DeleteResource(const cJBResourceKey& key) {
    cIJBPersistDBSegment* segment = nullptr;
    if (FindSegmentWithRecord(key, &segment) && segment)
        segment->DeleteRecord(key);
    if (segment)
        segment->Release();
    ReleaseResource(key);
    return true;
}

bool cQHPersistSystem::OpenSegmentWithStrings(uint32_t iid, void** out, uint32_t mountClass,
                                              const cIJBString& folder, const cIJBString& name, int32_t kind,
                                              bool appendExtension) {
    sQHOpenSegmentRequest request;
    request.interfaceId = iid;
    request.out = out;
    request.mountClass = mountClass;
    request.folder = folder.CStr();
    request.name = name.CStr();
    request.kind = kind;
    request.appendExtension = appendExtension;
    return OpenSegment(request);
}

// ---------------------------------------------------------------- segments for a key

void cQHPersistSystem::MakeSegmentWritable(cIJBPersistDBSegment* segment) {
    if (!segment || JBQueryRef<cIJBPersistDBSegmentDirectoryFiles>(segment, kJBIID_cIJBPersistDBSegmentDirectoryFiles))
        return;
    if (IsSegmentWritable(segment))
        return;
    segment->Flush();
    segment->Close();
    cXKString path;
    segment->GetPath(path);
    FileAttributeOp(path, kJBPathWritable, true);
    segment->SetOpenMode(true, true);
}

bool cQHPersistSystem::GetSegmentPath(cIJBPersistDBSegment* segment, cIJBString& out) {
    if (auto package = JBQueryRef<cIJBPersistDBSegmentPackedFile>(segment, kJBIID_cIJBPersistDBSegmentPackedFile))
        return package->GetPath(out);
    if (auto folder = JBQueryRef<cIJBPersistDBSegmentDirectoryFiles>(segment, kJBIID_cIJBPersistDBSegmentDirectoryFiles))
        return folder->GetPath(out);
    return false;
}

int32_t cQHPersistSystem::GetSegmentScore(cIJBPersistDBSegment* segment, const cJBResourceKey& key) {
    if (!segment || !SegmentHasGroup(segment, key.group))
        return 0;
    if (auto game = JBQueryRef<cIQHPersistDBSegment>(segment, kJBIID_cIQHPersistDBSegment)) {
        int32_t rank = game->GetTypeRank(key.type);
        if (rank == 2)
            // String tables of a string package win only for the few tables
            // that the package exists to replace.
            return (key.instance == 147 || key.instance == 301 || key.instance == 302) ? 3 : 0;
        if (rank != -1)
            return rank;
        rank = game->GetTypeRank(0xFFFFFFFF);
        if (rank != -1)
            return rank;
    }
    return segment->HasRecord(key) ? 4 : 1;
}

cIJBPersistDBSegment* cQHPersistSystem::ChooseBest(const SegmentRefs& segments, const cJBResourceKey& key) {
    // The highest score wins (as unsigned values); among equal scores a
    // package wins over what is not one, else the first stays.
    cIJBPersistDBSegment* best = nullptr;
    uint32_t bestScore = 0;
    bool bestIsPackage = false;
    for (const auto& segment : segments) {
        const uint32_t score = static_cast<uint32_t>(GetSegmentScore(segment.Get(), key));
        const bool package = QHIsPackage(segment.Get());
        if (score > bestScore || (score == bestScore && !bestIsPackage && package)) {
            best = segment.Get();
            bestScore = score;
            bestIsPackage = package;
        }
    }
    return best;
}

bool cQHPersistSystem::GetBestSegment(const cJBResourceKey& key, uint32_t iid, void** out) {
    ScopedLock hold(mSegmentLock);
    const SegmentRefs segments(mSegments.begin(), mSegments.end());
    cIJBPersistDBSegment* best = ChooseBest(segments, key);
    return best && best->QueryInterface(iid, out);
}

// ---------------------------------------------------------------- copies

bool cQHPersistSystem::CopyRecord(const cJBResourceKey& sourceKey, cIJBPersistDBSegment* source,
                                  const cJBResourceKey& destinationKey, cIJBPersistDBSegment* destination) {
    if (!source || !destination)
        return false;
    auto from = JBQueryRef<cIJBPersistDBSegmentPackedFile>(source, kJBIID_cIJBPersistDBSegmentPackedFile);
    auto to = JBQueryRef<cIJBPersistDBSegmentPackedFile>(destination, kJBIID_cIJBPersistDBSegmentPackedFile);
    if (from && to) {
        // Between packages the stored bytes move as they are, compressed or
        // not.
        const bool compressed = from->IsRecordCompressed(sourceKey);
        const int32_t stored = from->GetRecordStoredSize(sourceKey);
        if (stored < 0)
            return false;
        const int32_t size = source->GetRecordSize(sourceKey);
        cScratch scratch(static_cast<uint32_t>(stored));
        uint32_t length = static_cast<uint32_t>(stored);
        if (from->ReadRecordRaw(sourceKey, scratch.Data(), length) != stored || length != static_cast<uint32_t>(stored))
            return false;
        if (!to->WriteRecordRaw(destinationKey, scratch.Data(), length))
            return false;
        to->SetRecordCompressed(destinationKey, compressed, size < 0 ? 0 : static_cast<uint32_t>(size));
        return true;
    }

    cIJBPersistDBRecord* reader = nullptr;
    if (!source->OpenRecord(sourceKey, &reader, kJBRecordAccessRead) || !reader) {
        if (reader)
            reader->Release();
        return false;
    }
    bool ok = false;
    cIJBPersistDBRecord* writer = nullptr;
    if (destination->OpenRecordCreate(destinationKey, &writer) && writer) {
        const uint32_t size = reader->GetSize();
        cScratch scratch(size);
        bool copied = reader->SetPosition(0) && (size == 0 || reader->Read(scratch.Data(), size)) &&
                      (size == 0 || writer->Write(scratch.Data(), size));
        if (copied && destination->CloseRecord(writer))
            ok = true;
        else
            destination->AbortRecord(writer);
    }
    if (writer)
        writer->Release();
    reader->Commit();
    reader->Release();
    return ok;
}

bool cQHPersistSystem::CopySegmentRecords(cIJBPersistDBSegment* destination, cIJBPersistDBSegment* source,
                                          cIQHPersistDBKeyMapper* mapper, cIJBPersistDBKeyFilter* filter) {
    if (!destination || !source)
        return false;
    JBResourceKeyList keys;
    source->GetRecordKeys(keys, filter);
    if (keys.empty())
        return false;
    for (const cJBResourceKey& key : keys) {
        cJBResourceKey mapped = key;
        if (mapper)
            mapper->MapKey(key, mapped);
        if (!CopyRecord(key, source, mapped, destination))
            return false;
    }
    destination->Flush();
    return true;
}

// ---------------------------------------------------------------- caches

void cQHPersistSystem::PurgeGameCaches() {
    Notify(kQHEventPurgeBegin, kNoKey);
    for (int index : {1, 2, 0})
        if (mCaches[index])
            mCaches[index]->PurgeRepeatedly();
    QHPurgeResourceFileTokens();
    Notify(kQHEventPurgeEnd, kNoKey);
}

void cQHPersistSystem::TrimCaches() {
    Notify(kQHEventPurgeBegin, kNoKey);
    for (int index : {2, 1, 0})
        if (mAgingCaches[index])
            mAgingCaches[index]->Purge(1, false, kQHPurgeUnlimited);
    Notify(kQHEventPurgeEnd, kNoKey);
}

// ---------------------------------------------------------------- edits

bool cQHPersistSystem::BeginEditOfSegments(const JBSegmentList& segments) {
    for (const auto& segment : segments) {
        auto edit = JBQueryRef<cIQHPersistDBSegmentEdit>(segment.Get(), kJBIID_cIQHPersistDBSegmentEdit);
        if (edit && !edit->IsEditing() && !edit->BeginEdit())
            return false;
    }
    return true;
}

bool cQHPersistSystem::DiscardEditOfSegments(const JBSegmentList& segments) {
    NotifySegmentRemoval();
    for (const auto& segment : segments) {
        auto edit = JBQueryRef<cIQHPersistDBSegmentEdit>(segment.Get(), kJBIID_cIQHPersistDBSegmentEdit);
        if (edit && edit->IsEditing() && !edit->DiscardEdits(false))
            return false;
    }
    return true;
}

namespace {

bool ReadWholeFile(const cIJBString& path, std::vector<uint8_t>& bytes) {
    cJBRefPtr<cXKFile> file(new cXKFile(path));
    int64_t length = 0;
    if (!file->Open(kJBFileAccessRead, kJBFileOpenExisting, kJBFileShareReadWrite) || !file->Length64(length) ||
        length < 0 || length > 0x7FFFFFFF)
        return false;
    try {
        bytes.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const bool ok = length == 0 || file->ReadExact(bytes.data(), static_cast<uint32_t>(length));
    file->Close();
    return ok;
}

// The bytes go to a temporary file beside the target, which then replaces
// it in one rename: a failure half-way never leaves a cut package.
bool ReplaceFile(const cIJBString& path, const std::vector<uint8_t>& bytes) {
    cXKString folder, temp;
    GetPathDirectory(path, folder);
    GetPathFileName(path, temp, true);
    temp.AppendCStr("~");
    const cXKString extension(".tmp");
    if (!MakeTempFilePathIn(folder, temp, &extension))
        return false;
    bool written = false;
    {
        cJBRefPtr<cXKFile> file(new cXKFile(temp));
        if (file->Open(kJBFileAccessWrite, kJBFileCreateAlways, kJBFileShareRead)) {
            written = bytes.empty() || file->WriteExact(bytes.data(), static_cast<uint32_t>(bytes.size()));
            written = file->FlushToDisk() && written;
            written = file->Close() && written;
        }
    }
    if (written && plat::MoveFile(temp.CStr(), path.CStr(), plat::kMoveFileReplaceExisting))
        return true;
    DeleteFilePath(temp);
    return false;
}

}  // namespace

void cQHPersistSystem::RestoreBackup(cIJBPersistDBSegment* segment, const std::vector<uint8_t>& bytes) {
    cXKString path;
    segment->GetPath(path);
    // What the failed commit left in memory is dropped, not written again.
    if (auto package = JBQueryRef<cIJBPersistDBSegmentPackedFile>(segment, kJBIID_cIJBPersistDBSegmentPackedFile))
        package->Revert();
    segment->Close();
    ReplaceFile(path, bytes);
    segment->Open(true, true);
}

bool cQHPersistSystem::CommitEditOfSegments(const JBSegmentList& segments, bool guardLowDisk) {
    NotifySegmentRemoval();
    bool backup = false;
    if (guardLowDisk && !segments.empty() && segments.front()) {
        cXKString path;
        segments.front()->GetPath(path);
        backup = GetDiskFreeSpaceByPath(path) < kQHLowDiskBytes;
    }
    struct Backup {
        cJBRefPtr<cIJBPersistDBSegment> segment;
        std::vector<uint8_t> bytes;
    };
    std::vector<Backup> backups;
    bool ok = true;
    for (const auto& segment : segments) {
        auto edit = JBQueryRef<cIQHPersistDBSegmentEdit>(segment.Get(), kJBIID_cIQHPersistDBSegmentEdit);
        if (!edit || !edit->IsEditing())
            continue;
        if (backup && !edit->IsClean() && QHIsPackage(segment.Get())) {
            cXKString path;
            segment->GetPath(path);
            Backup kept{segment, {}};
            if (!ReadWholeFile(path, kept.bytes)) {
                ok = false;
                break;
            }
            backups.push_back(std::move(kept));
        }
        if (!edit->CommitEdits()) {
            ok = false;
            break;
        }
    }
    if (!ok) {
        DiscardEditOfSegments(segments);
        for (Backup& kept : backups)
            RestoreBackup(kept.segment.Get(), kept.bytes);
    }
    return ok;
}

// ---------------------------------------------------------------- names and writes

bool QHReadNameMapRecord(cIJBPersistDBSerialRecord& record, QHNameMap& names) {
    uint32_t count = 0;
    // Every entry holds at least its group and instance: a count the bytes
    // left cannot hold is corrupt and reads nothing.
    if (!record.ReadUint32(count) || record.GetPosition() > record.GetSize() ||
        static_cast<uint64_t>(count) * 8 > record.GetSize() - record.GetPosition())
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t group = 0;
        uint32_t instance = 0;
        cJBRefPtr<cIJBString> name(new cXKString);
        if (!record.ReadUint32(group) || !record.ReadUint32(instance) || !record.ReadString(*name))
            return false;
        names[{group, instance}] = name;
    }
    return true;
}

bool cQHPersistSystem::LoadSegmentNames(cIJBPersistDBSegment* segment) {
    ScopedLock hold(mSegmentLock);
    NameTable& table = mResourceNames[segment->GetSegmentID()];
    table.clear();
    JBResourceKeyList keys;
    cJBRefPtr<cIJBPersistDBKeyFilter> filter(QHNewKeyFilter(kQHNameMapType, true, kQHNameMapGroup, true, false));
    segment->GetRecordKeys(keys, filter.Get());
    for (const cJBResourceKey& key : keys) {
        cIJBPersistDBRecord* record = nullptr;
        if (!segment->OpenRecord(key, &record, kJBRecordAccessRead) || !record) {
            if (record)
                record->Release();
            return false;
        }
        auto serial = JBQueryRef<cIJBPersistDBSerialRecord>(record, kJBIID_cIJBPersistDBSerialRecord);
        const bool ok = serial && QHReadNameMapRecord(*serial, table[key.instance]);
        serial.Reset();
        segment->CloseRecord(record);
        record->Release();
        if (!ok)
            return false;
    }
    return true;
}

bool cQHPersistSystem::SetResourceName(cIJBPersistDBSegment* segment, const cJBResourceKey& key,
                                       const cIJBString& name) {
    if (!segment)
        return false;
    ScopedLock hold(mSegmentLock);
    if (mResourceNames.find(segment->GetSegmentID()) == mResourceNames.end())
        LoadSegmentNames(segment);
    mResourceNames[segment->GetSegmentID()][key.type][{key.group, key.instance}] =
        cJBRefPtr<cIJBString>(new cXKString(name));
    return true;
}

bool cQHPersistSystem::GetResourceName(cIJBPersistDBSegment* segment, const cJBResourceKey& key,
                                       cIJBString** out) {
    if (!segment || !out)
        return false;
    // A folder of loose files names a resource after its file.
    if (auto folder = JBQueryRef<cIJBPersistDBSegmentDirectoryFiles>(segment, kJBIID_cIJBPersistDBSegmentDirectoryFiles)) {
        cXKString file;
        if (!folder->GetFileNameOfKey(key, file))
            return false;
        auto* name = new cXKString(QHPathName(file.CStr()).c_str());
        name->AddRef();
        *out = name;
        return true;
    }
    ScopedLock hold(mSegmentLock);
    auto table = mResourceNames.find(segment->GetSegmentID());
    if (table == mResourceNames.end()) {
        LoadSegmentNames(segment);
        table = mResourceNames.find(segment->GetSegmentID());
    }
    auto type = table->second.find(key.type);
    if (type == table->second.end())
        return false;
    auto it = type->second.find({key.group, key.instance});
    if (it == type->second.end())
        return false;
    it->second->AddRef();
    *out = it->second.Get();
    return true;
}

bool cQHPersistSystem::SaveResourceNames(cIJBPersistDBSegment* segment) {
    if (!segment)
        return false;
    NameTable table;
    {
        ScopedLock hold(mSegmentLock);
        auto it = mResourceNames.find(segment->GetSegmentID());
        if (it == mResourceNames.end())
            return true;
        table = it->second;
    }
    for (const auto& [type, names] : table) {
        // Opening for writing makes the record or replaces what it held.
        const cJBResourceKey key{kQHNameMapType, kQHNameMapGroup, type, 0};
        cIJBPersistDBRecord* record = nullptr;
        if (!segment->OpenRecord(key, &record, kJBRecordAccessWrite) || !record) {
            if (record)
                record->Release();
            return false;
        }
        auto serial = JBQueryRef<cIJBPersistDBSerialRecord>(record, kJBIID_cIJBPersistDBSerialRecord);
        bool ok = serial && record->SetLength(0) && serial->WriteUint32(static_cast<uint32_t>(names.size()));
        for (auto it = names.begin(); ok && it != names.end(); ++it)
            ok = serial->WriteUint32(it->first.first) && serial->WriteUint32(it->first.second) &&
                 serial->WriteString(*it->second);
        serial.Reset();
        if (ok)
            ok = segment->CloseRecord(record);
        else
            segment->AbortRecord(record);
        record->Release();
        if (!ok)
            return false;
    }
    ReindexSegment(segment);
    return true;
}

bool cQHPersistSystem::NoteRecordWritten(cIJBPersistDBSegment* segment, const cJBResourceKey& key, bool known) {
    if (known && SegmentHasGroup(segment, key.group))
        return true;
    return ReindexSegment(segment);
}

// ---------------------------------------------------------------- typed resources

bool cQHPersistSystem::OpenTypedRecord(cIQHResourceFile* file, uint32_t type, uint32_t instance, uint32_t iid,
                                       void** out, int32_t* error) {
    int32_t code = -97;
    bool ok = false;
    if (file && out) {
        cIQHMemoryRecord* record = nullptr;
        if (!file->OpenResourceById(type, static_cast<uint16_t>(instance), &record) || !record) {
            code = -98;
        } else {
            ok = record->QueryInterface(iid, out);
            code = ok ? 0 : -92;
        }
        if (record)
            record->Release();
    }
    if (error)
        *error = code;
    return ok;
}

bool cQHPersistSystem::CreateMemoryRecord(uint32_t iid, void** out) {
    cIJBUnknown* record = QHCreateMemoryRecord();
    if (!record)
        return false;
    record->AddRef();
    const bool ok = record->QueryInterface(iid, out);
    record->Release();
    return ok;
}

bool cQHPersistSystem::AddRecordToResourceFile(cIQHResourceFile* file, cIQHMemoryRecord* record, uint32_t type,
                                               uint32_t instance, const char* name) {
    if (!file || !record)
        return false;
    const cXKString text(name ? name : "");
    if (file->WriteResource(record, type, static_cast<uint16_t>(instance), text, 1) != 0)
        return false;
    if (file->SaveResource(record) == 0)
        return true;
    file->DeleteResource(record);
    return false;
}

int32_t cQHPersistSystem::SaveTypedResource(cIJBStreamable* resource, cIQHResourceFile* file, uint32_t instance) {
    if (!resource || !file)
        return -97;
    cJBRefPtr<cIQHMemoryRecord> record;
    if (!CreateMemoryRecord(kQHIID_cIQHMemoryRecord, record.ReceiveInto()) || !record)
        return -1;
    const uint32_t type = resource->GetClassId();
    const cJBResourceKey key{type, file->GetGroup(), instance & 0xFFFF, 0};
    record->SetKey(key);
    Notify(kQHEventTypedWriteBegin, key);
    cXKOStream* stream = record->GetOutputStream();
    const bool wrote = stream && resource->Write(*stream);
    Notify(wrote ? kQHEventTypedWritten : kQHEventTypedWriteFailed, key);
    return wrote && AddRecordToResourceFile(file, record.Get(), type, instance, nullptr) ? 0 : -1;
}

int32_t cQHPersistSystem::LoadTypedResource(cIJBStreamable* resource, cIQHResourceFile* file, uint32_t instance,
                                            cIJBUnknown* context) {
    if (!resource)
        return -97;
    const uint32_t type = resource->GetClassId();
    cJBRefPtr<cIQHMemoryRecord> record;
    int32_t error = 0;
    if (!OpenTypedRecord(file, type, instance, kQHIID_cIQHMemoryRecord, record.ReceiveInto(), &error) || !record)
        return error ? error : -1;
    cXKIStream* stream = record->GetInputStream();
    if (!stream)
        return -91;
    if (context)
        stream->SetContext(context);
    const cJBResourceKey key{type, file->GetGroup(),
                             static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(instance))), 0};
    Notify(kQHEventLoadBegin, key);
    const bool read = resource->Read(*stream);
    Notify(kQHEventLoadEnd, key);
    if (context)
        stream->SetContext(nullptr);
    return read ? 0 : -91;
}

bool cQHPersistSystem::GetStringTable(const cJBResourceKey& key, uint32_t iid, void** out) {
    if (IsResourceLoaded(key))
        return GetResource(key, iid, out, 0, 0);
    cIJBCOM* com = GetCOM();
    cJBRefPtr<cIQHStringTableView> view;
    if (!com || !com->GetClassObject(kQHCLSID_cQHStringTableView, kJBIID_cIQHStringTableView, view.ReceiveInto()) ||
        !view)
        return false;
    if (view->Load(key.group, key.instance) != 0)
        return false;
    AddResource(view->GetResource());
    return view->QueryInterface(iid, out);
}
