#include <algorithm>
#include <vector>

#include "framework/diagnostics/h/XKDebug.h"
#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKDirectory.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocalizedString.h"
#include "persist/framework/h/JBDBSegmentDirectoryFiles.h"
#include "persist/game/h/QHPersistDBSegment.h"
#include "persist/game/source/QHSegmentTypeRanks.h"

namespace {

// Status bit of records the overlay handed out: their Commit and Abort come
// back to the edited segment, which passes them on to the overlay.
constexpr uint8_t kOverlayRecord = 1;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The overlay is a plain folder segment whose record operations the edited
// segment calls directly while it holds its own lock: the overlay is
// reachable only through it.
class cOverlaySegment final : public cJBDBSegmentDirectoryFiles {
public:
    using cJBDBSegmentDirectoryFiles::DoAbortRecord;
    using cJBDBSegmentDirectoryFiles::DoCloseRecord;
    using cJBDBSegmentDirectoryFiles::DoDeleteRecord;
    using cJBDBSegmentDirectoryFiles::DoGetRecordSize;
    using cJBDBSegmentDirectoryFiles::DoHasRecord;
    using cJBDBSegmentDirectoryFiles::DoOpenRecord;
    using cJBDBSegmentDirectoryFiles::DoOpenRecordCreate;
    using cJBDBSegmentDirectoryFiles::DoReadRecord;
    using cJBDBSegmentDirectoryFiles::DoWriteRecord;
};

bool IsDirectType(const cJBResourceKey& key) { return key.type == kQHCompressedDirectoryType; }

// Reads the whole record from its start into bytes.
bool ReadAll(cIJBPersistDBRecord& record, std::vector<uint8_t>& bytes) {
    const uint32_t size = record.GetSize();
    if (size == 0xFFFFFFFFu || !record.SetPosition(0))
        return false;
    bytes.resize(size);
    return size == 0 || record.Read(bytes.data(), size);
}

// ---------------------------------------------------------------- editable

class cQHEditableDBSegmentDirectoryFiles : public cJBDBSegmentDirectoryFiles, public cIQHPersistDBSegmentEdit {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHPersistDBSegmentEdit*>(this), iid, out,
                                 {kJBIID_cIQHPersistDBSegmentEdit}) ||
               cJBDBSegmentDirectoryFiles::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBDBSegmentDirectoryFiles::AddRef(); }
    uint32_t Release() override { return cJBDBSegmentDirectoryFiles::Release(); }
    cIJBPersistDBSegment* GetSegment() override { return this; }

    bool BeginEdit() override {
        ScopedLock guard(mLock);
        if (mOverlay)
            return true;
        mDeleted.clear();
        mDeletedUnsorted = false;
        cXKString path;
        GetPath(path);
        if (path.Length() == 0)
            return false;
        cXKString overlayPath(path);
        if (IsSeparator(path.Data()[path.Length() - 1])) {
            overlayPath.AppendChars(".0/", 3);
        } else {
            overlayPath.AppendChars(".0", 2);
            if (PathMatchesAttributes(overlayPath, kJBPathDirectory))
                RemoveDirectoryTree(overlayPath, true);
            else
                DeleteFilePath(overlayPath);
        }
        // An edit session needs its overlay folder; it is made here rather
        // than expected to exist.
        EnsureDirectory(overlayPath);

        cJBRefPtr<cOverlaySegment> overlay(new cOverlaySegment);
        if (!overlay->Init())
            return false;
        overlay->GetTypeMap()->CopyFrom(GetTypeMap());
        overlay->SetHexNames(GetHexNamesAtStart(), GetHexNamesAtEnd());
        overlay->SetHashedNames(GetHashedNames());
        overlay->SetDefaultGroup(GetDefaultGroup());
        overlay->SetMatchWithoutInstanceHigh(GetMatchWithoutInstanceHigh());
        overlay->SetFallBackToInstanceLow(GetFallBackToInstanceLow());
        overlay->SetFileNamer(GetFileNamer());
        if (mKeyTranslator)
            overlay->SetKeyTranslator(mKeyTranslator);
        if (!overlay->SetPath(overlayPath) || !overlay->Open(true, true)) {
            overlay->Shutdown();
            return false;
        }
        mOverlay = overlay.Detach();
        return true;
    }

    bool IsEditing() override { return mOverlay != nullptr; }

    bool IsClean() override { return mOverlay && mOverlay->GetRecordCount(nullptr) == 0; }

    bool CommitEdits() override {
        ScopedLock guard(mLock);
        if (!mOverlay)
            return true;
        for (const cJBResourceKey& key : mDeleted)
            cJBDBSegmentDirectoryFiles::DoDeleteRecord(key);
        JBResourceKeyList keys;
        mOverlay->GetRecordKeys(keys, nullptr);
        std::vector<uint8_t> bytes;
        for (const cJBResourceKey& key : keys) {
            cIJBPersistDBRecord* edited = nullptr;
            if (!mOverlay->DoOpenRecord(key, &edited, kJBRecordAccessRead) || !edited)
                continue;
            cIJBPersistDBRecord* target = nullptr;
            const bool opened = cJBDBSegmentDirectoryFiles::DoHasRecord(key)
                                    ? cJBDBSegmentDirectoryFiles::DoOpenRecord(key, &target, kJBRecordAccessWrite)
                                    : cJBDBSegmentDirectoryFiles::DoOpenRecordCreate(key, &target);
            if (opened && target) {
                // A copy that fails leaves the folder's file as it was.
                if (ReadAll(*edited, bytes) &&
                    (bytes.empty() || target->Write(bytes.data(), static_cast<uint32_t>(bytes.size()))))
                    cJBDBSegmentDirectoryFiles::DoCloseRecord(target);
                else
                    cJBDBSegmentDirectoryFiles::DoAbortRecord(target);
                target->Release();
            }
            mOverlay->DoCloseRecord(edited);
            edited->Release();
        }
        return DiscardEdits(true);
    }

    bool DiscardEdits(bool afterCommit) override {
        cOverlaySegment* overlay;
        JBResourceKeyList keys;
        {
            ScopedLock guard(mLock);
            overlay = std::exchange(mOverlay, nullptr);
            if (!overlay)
                return false;
            mDeleted.clear();
            mDeletedUnsorted = false;
        }
        if (!afterCommit) {
            // Later reads must see the folder's own records again.
            overlay->GetRecordKeys(keys, nullptr);
            if (cIJBPersistResourceManager* manager = GetResourceManager())
                for (const cJBResourceKey& key : keys)
                    manager->ReleaseResource(key);
        }
        cXKString path;
        overlay->GetPath(path);
        overlay->Close();
        overlay->Shutdown();
        overlay->Release();
        if (path.Length() > 1 && IsSeparator(path.Data()[path.Length() - 1]))
            path.Resize(path.Length() - 1);
        if (path.Length()) {
            if (PathMatchesAttributes(path, kJBPathDirectory))
                RemoveDirectoryTree(path, true);
            else
                DeleteFilePath(path);
        }
        if (!afterCommit)
            if (cIQHPersistSystem* persist = GetPersistSystem())
                persist->ReindexSegment(this);
        return true;
    }

    void SetRemoveIfEmpty(bool on) override { mRemoveIfEmpty = on; }

protected:
    ~cQHEditableDBSegmentDirectoryFiles() override {
        // Edits that nobody ended are not committed by destruction.
        if (cOverlaySegment* overlay = std::exchange(mOverlay, nullptr))
            overlay->Release();
    }

    // ---- record operations while editing

    bool IsDeleted(const cJBResourceKey& key) {
        SortDeleted();
        return std::binary_search(mDeleted.begin(), mDeleted.end(), key);
    }
    void SortDeleted() {
        if (mDeletedUnsorted) {
            std::sort(mDeleted.begin(), mDeleted.end());
            mDeletedUnsorted = false;
        }
    }
    // Makes a record of the overlay come back here.
    void Adopt(cIJBPersistDBRecord* record) {
        record->SetStatus(kOverlayRecord, true);
        record->SetSegment(this);
    }

    bool DoHasRecord(const cJBResourceKey& key) override {
        if (!mOverlay || IsDirectType(key))
            return cJBDBSegmentDirectoryFiles::DoHasRecord(key);
        if (IsDeleted(key))
            return false;
        return mOverlay->DoHasRecord(key) || cJBDBSegmentDirectoryFiles::DoHasRecord(key);
    }

    int32_t DoGetRecordSize(const cJBResourceKey& key) override {
        if (mOverlay && !IsDirectType(key) && mOverlay->DoHasRecord(key))
            return mOverlay->DoGetRecordSize(key);
        return cJBDBSegmentDirectoryFiles::DoGetRecordSize(key);
    }

    int32_t DoReadRecord(const cJBResourceKey& key, void* buffer, uint32_t& size) override {
        if (!mOverlay || IsDirectType(key))
            return cJBDBSegmentDirectoryFiles::DoReadRecord(key, buffer, size);
        if (IsDeleted(key)) {
            size = 0;
            return -1;
        }
        if (mOverlay->DoHasRecord(key))
            return mOverlay->DoReadRecord(key, buffer, size);
        return cJBDBSegmentDirectoryFiles::DoReadRecord(key, buffer, size);
    }

    bool DoOpenRecord(const cJBResourceKey& key, cIJBPersistDBRecord** out, uint32_t access) override {
        if (!mOverlay || IsDirectType(key))
            return cJBDBSegmentDirectoryFiles::DoOpenRecord(key, out, access);
        if (!out || IsDeleted(key))
            return false;
        if (mOverlay->DoHasRecord(key)) {
            if (!mOverlay->DoOpenRecord(key, out, access))
                return false;
            Adopt(*out);
            return true;
        }
        if (!(access & kJBRecordAccessWrite))
            return cJBDBSegmentDirectoryFiles::DoOpenRecord(key, out, access);
        // The first write of a folder record while editing starts from a copy
        // of its bytes in the overlay.
        if (!mOverlay->DoOpenRecordCreate(key, out))
            return false;
        cIJBPersistDBRecord* original = nullptr;
        if (cJBDBSegmentDirectoryFiles::DoOpenRecord(key, &original, kJBRecordAccessRead) && original) {
            std::vector<uint8_t> bytes;
            if (ReadAll(*original, bytes) && !bytes.empty())
                (*out)->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
            cJBDBSegmentDirectoryFiles::DoCloseRecord(original);
            original->Release();
        }
        (*out)->SetPosition(0);
        Adopt(*out);
        return true;
    }

    bool DoOpenRecordCreate(const cJBResourceKey& key, cIJBPersistDBRecord** out) override {
        if (!mOverlay || IsDirectType(key))
            return cJBDBSegmentDirectoryFiles::DoOpenRecordCreate(key, out);
        if (!mOverlay->DoOpenRecordCreate(key, out))
            return false;
        Adopt(*out);
        auto at = std::find(mDeleted.begin(), mDeleted.end(), key);
        if (at != mDeleted.end()) {
            *at = mDeleted.back();
            mDeleted.pop_back();
            mDeletedUnsorted = true;
        }
        return true;
    }

    bool DoCloseRecord(cIJBPersistDBRecord* record) override { return GiveBack(record, true); }
    bool DoAbortRecord(cIJBPersistDBRecord* record) override { return GiveBack(record, false); }

    bool GiveBack(cIJBPersistDBRecord* record, bool keep) {
        if (!record)
            return false;
        if (mOverlay && record->TestStatus(kOverlayRecord) && !IsDirectType(*record->GetKey())) {
            record->SetSegment(static_cast<cIJBPersistDBSegment*>(mOverlay));
            return keep ? mOverlay->DoCloseRecord(record) : mOverlay->DoAbortRecord(record);
        }
        return keep ? cJBDBSegmentDirectoryFiles::DoCloseRecord(record)
                    : cJBDBSegmentDirectoryFiles::DoAbortRecord(record);
    }

    bool DoWriteRecord(const cJBResourceKey& key, const void* data, uint32_t size) override {
        if (mOverlay && !IsDirectType(key))
            return mOverlay->DoWriteRecord(key, data, size);
        return cJBDBSegmentDirectoryFiles::DoWriteRecord(key, data, size);
    }

    bool DoDeleteRecord(const cJBResourceKey& key) override {
        if (!mOverlay || IsDirectType(key))
            return cJBDBSegmentDirectoryFiles::DoDeleteRecord(key);
        mOverlay->DoDeleteRecord(key);
        if (!DoHasRecord(key) || IsDeleted(key))
            return false;
        mDeleted.insert(std::upper_bound(mDeleted.begin(), mDeleted.end(), key), key);
        return true;
    }

    uint32_t DoGetRecordKeys(JBResourceKeyList& out, cIJBPersistDBKeyFilter* filter) override {
        if (!mOverlay)
            return cJBDBSegmentDirectoryFiles::DoGetRecordKeys(out, filter);
        JBResourceKeyList own, edited;
        cJBDBSegmentDirectoryFiles::DoGetRecordKeys(own, filter);
        mOverlay->GetRecordKeys(edited, filter);
        std::sort(edited.begin(), edited.end());
        SortDeleted();
        const std::size_t before = out.size();
        for (const cJBResourceKey& key : own)
            if (!std::binary_search(mDeleted.begin(), mDeleted.end(), key) &&
                !std::binary_search(edited.begin(), edited.end(), key))
                out.push_back(key);
        out.insert(out.end(), edited.begin(), edited.end());
        return static_cast<uint32_t>(out.size() - before);
    }

    uint32_t DoGetRecordCount(cIJBPersistDBKeyFilter* filter) override {
        if (!mOverlay)
            return cJBDBSegmentDirectoryFiles::DoGetRecordCount(filter);
        JBResourceKeyList keys;
        return DoGetRecordKeys(keys, filter);
    }

public:
    bool Flush() override { return mOverlay ? mOverlay->Flush() : true; }

private:
    std::vector<cJBResourceKey> mDeleted;
    bool mDeletedUnsorted = false;
    bool mRemoveIfEmpty = false;
    cOverlaySegment* mOverlay = nullptr;  // held
};

// ---------------------------------------------------------------- registered class

class cQHPersistDBSegmentDirectoryFiles final : public cQHEditableDBSegmentDirectoryFiles,
                                                public cIQHPersistDBSegment {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHPersistDBSegment*>(this), iid, out, {kJBIID_cIQHPersistDBSegment}) ||
               cQHEditableDBSegmentDirectoryFiles::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cQHEditableDBSegmentDirectoryFiles::AddRef(); }
    uint32_t Release() override { return cQHEditableDBSegmentDirectoryFiles::Release(); }
    cIJBPersistDBSegment* GetSegment() override { return this; }

    uint32_t GetDefaultGroup() override { return cJBDBSegmentDirectoryFiles::GetDefaultGroup(); }
    void SetDefaultGroup(uint32_t group) override { cJBDBSegmentDirectoryFiles::SetDefaultGroup(group); }
    uint32_t GetMountClass() override { return mMountClass; }
    void SetMountClass(uint32_t mountClass) override { mMountClass = mountClass; }
    // Folders keep their keys as they are named.
    void AddKeyMapperA(cIQHPersistDBKeyMapper*) override {}
    void AddKeyMapperB(cIQHPersistDBKeyMapper*) override {}
    bool MapKeyB(const cJBResourceKey& in, cJBResourceKey& out) override {
        out = in;
        return false;
    }
    bool MapKeyA(const cJBResourceKey& in, cJBResourceKey& out) override {
        out = in;
        return false;
    }
    bool SetTypeRank(uint32_t type, int32_t rank) override { return mRanks.Set(type, rank); }
    int32_t GetTypeRank(uint32_t type) override { return mRanks.Get(type); }

    // Edits that nobody ended are committed when the segment closes.
    bool Close() override {
        CommitEdits();
        return cJBDBSegmentDirectoryFiles::Close();
    }

    // The text holds file names: it is an argument, never the format.
    void LogError(const char* text) override {
        cXKDebugMessage(8, ".\\h\\QHPersistDBSegment", 374).Log("Production", 2, "%s", text ? text : "");
    }

private:
    ~cQHPersistDBSegmentDirectoryFiles() override = default;

    uint32_t mMountClass = 0;
    cQHSegmentTypeRanks mRanks;
};

}  // namespace

bool QHCreatePersistDBSegmentDirectoryFiles(uint32_t iid, void** out) {
    cJBRefPtr<cIQHPersistDBSegment> segment(new cQHPersistDBSegmentDirectoryFiles);
    return segment->QueryInterface(iid, out);
}
