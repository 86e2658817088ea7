#include <vector>

#include "framework/io/h/JBPath.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocalizedString.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/game/h/QHPersistDBSegment.h"
#include "persist/game/source/QHSegmentTypeRanks.h"

namespace {

// Accepts every key.
class cAllKeys final : public cIJBPersistDBKeyFilter {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBPersistDBKeyFilter*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBPersistDBKeyFilter});
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    bool Accept(const cJBResourceKey&) override { return true; }
};

// ---------------------------------------------------------------- editable

// While editing, changes stay in memory: Flush writes nothing, so the file
// keeps its last committed state until CommitEdits, and DiscardEdits reverts
// to it.
class cQHEditableDBSegmentPackedFile : public cJBDBSegmentPackedFile, public cIQHPersistDBSegmentEdit {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHPersistDBSegmentEdit*>(this), iid, out,
                                 {kJBIID_cIQHPersistDBSegmentEdit}) ||
               cJBDBSegmentPackedFile::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBDBSegmentPackedFile::AddRef(); }
    uint32_t Release() override { return cJBDBSegmentPackedFile::Release(); }
    cIJBPersistDBSegment* GetSegment() override { return cJBDBSegmentPackedFile::GetSegment(); }

    bool BeginEdit() override {
        if (!cJBDBSegmentPackedFile::Flush())
            return false;
        mEditing = true;
        return true;
    }
    bool IsEditing() override { return mEditing; }
    bool IsClean() override { return !IsModified(); }
    bool CommitEdits() override {
        mEditing = false;
        const bool flushed = cJBDBSegmentPackedFile::Flush();
        if (mCompactionDeferred) {
            mCompactionDeferred = false;
            cJBDBSegmentPackedFile::Compact();
        }
        return flushed;
    }
    bool DiscardEdits(bool afterCommit) override {
        if (afterCommit)
            return true;
        if (!mEditing)
            return false;
        mEditing = false;
        const bool reverted = Revert();
        if (mRemoveIfEmpty) {
            cAllKeys all;
            JBResourceKeyList keys;
            if (GetRecordKeys(keys, &all) == 0) {
                // A package made for the edit and left empty goes away.
                cXKString path;
                GetPath(path);
                Close();
                CloseAndForget();
                if (cIJBPersistResourceManager* manager = GetResourceManager())
                    manager->RemoveSegment(this);
                DeleteFilePath(path);
            }
        }
        return reverted;
    }
    void SetRemoveIfEmpty(bool on) override { mRemoveIfEmpty = on; }

    // Closing ends an edit: what it changed is written.
    bool Close() override {
        mEditing = false;
        return cJBDBSegmentPackedFile::Close();
    }
    bool Flush() override {
        if (mEditing && !IsCompacting())
            return true;
        return cJBDBSegmentPackedFile::Flush();
    }
    bool Compact() override {
        if (mEditing) {
            mCompactionDeferred = true;
            return true;
        }
        return cJBDBSegmentPackedFile::Compact();
    }

protected:
    ~cQHEditableDBSegmentPackedFile() override = default;

private:
    bool mEditing = false;
    bool mRemoveIfEmpty = false;
    bool mCompactionDeferred = false;
};

// ---------------------------------------------------------------- registered class

class cQHPersistDBSegmentPackedFile final : public cQHEditableDBSegmentPackedFile,
                                            public cIQHPersistDBSegment,
                                            public cIQHPersistDBSegmentPackedFile {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHPersistDBSegment*>(this), iid, out, {kJBIID_cIQHPersistDBSegment}) ||
               JBAnswerInterface(static_cast<cIQHPersistDBSegmentPackedFile*>(this), iid, out,
                                 {kJBIID_cIQHPersistDBSegmentPackedFile}) ||
               cQHEditableDBSegmentPackedFile::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cQHEditableDBSegmentPackedFile::AddRef(); }
    uint32_t Release() override { return cQHEditableDBSegmentPackedFile::Release(); }
    cIJBPersistDBSegment* GetSegment() override { return cQHEditableDBSegmentPackedFile::GetSegment(); }

    // A package holding the marker record keeps its keys as they are.
    bool Open(bool read, bool write) override {
        ScopedLock guard(GetLock());
        if (!cQHEditableDBSegmentPackedFile::Open(read, write))
            return false;
        mKeysUnmapped = DoHasRecord(kQHMarkerRecordKey);
        return true;
    }

    bool CloseAndForget() override {
        {
            ScopedLock guard(GetLock());
            Drop(mMappersA);
            Drop(mMappersB);
        }
        return cQHEditableDBSegmentPackedFile::CloseAndForget();
    }

    // Records written into a package may bring groups the persistence
    // system's group index does not know of yet.
    bool CloseRecord(cIJBPersistDBRecord* record) override {
        const uint8_t access = record ? record->GetAccessFlags() : 0;
        const cJBResourceKey key = record ? *record->GetKey() : cJBResourceKey{};
        const bool closed = cQHEditableDBSegmentPackedFile::CloseRecord(record);
        if (access & kJBRecordAccessWrite)
            if (cIQHPersistSystem* persist = GetPersistSystem())
                persist->NoteRecordWritten(this, key, true);
        return closed;
    }

    uint32_t GetDefaultGroup() override { return mDefaultGroup; }
    void SetDefaultGroup(uint32_t group) override { mDefaultGroup = group; }
    uint32_t GetMountClass() override { return mMountClass; }
    void SetMountClass(uint32_t mountClass) override { mMountClass = mountClass; }
    void AddKeyMapperA(cIQHPersistDBKeyMapper* mapper) override { Add(mMappersA, mapper); }
    void AddKeyMapperB(cIQHPersistDBKeyMapper* mapper) override { Add(mMappersB, mapper); }
    bool MapKeyB(const cJBResourceKey& in, cJBResourceKey& out) override { return MapKey(mMappersB, in, out); }
    bool MapKeyA(const cJBResourceKey& in, cJBResourceKey& out) override { return MapKey(mMappersA, in, out); }
    bool SetTypeRank(uint32_t type, int32_t rank) override { return mRanks.Set(type, rank); }
    int32_t GetTypeRank(uint32_t type) override { return mRanks.Get(type); }
    int32_t GetGroupAssignment() override { return mGroupAssignment; }
    void SetGroupAssignment(int32_t assignment) override { mGroupAssignment = assignment; }

private:
    using MapperList = std::vector<cIQHPersistDBKeyMapper*>;  // each held

    ~cQHPersistDBSegmentPackedFile() override {
        Drop(mMappersA);
        Drop(mMappersB);
    }

    void Add(MapperList& list, cIQHPersistDBKeyMapper* mapper) {
        if (!mapper)
            return;
        ScopedLock guard(GetLock());
        mapper->AddRef();
        list.push_back(mapper);
    }
    static void Drop(MapperList& list) {
        MapperList dropped;
        dropped.swap(list);
        for (cIQHPersistDBKeyMapper* mapper : dropped)
            mapper->Release();
    }
    // The mapper added last is asked first; the first that maps ends it.
    bool MapKey(const MapperList& list, const cJBResourceKey& in, cJBResourceKey& out) {
        ScopedLock guard(GetLock());
        if (mKeysUnmapped || list.empty()) {
            out = in;
            return mKeysUnmapped;
        }
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if ((*it)->MapKey(in, out))
                return true;
        return false;
    }

    uint32_t mDefaultGroup = 0;
    uint32_t mMountClass = 0;
    int32_t mGroupAssignment = 0;
    bool mKeysUnmapped = false;
    MapperList mMappersA;
    MapperList mMappersB;
    cQHSegmentTypeRanks mRanks;
};

}  // namespace

bool QHCreatePersistDBSegmentPackedFile(uint32_t iid, void** out) {
    cJBRefPtr<cIQHPersistDBSegment> segment(new cQHPersistDBSegmentPackedFile);
    return segment->QueryInterface(iid, out);
}
