#include "persist/framework/h/JBDBSegmentPackedFolder.h"

#include <new>
#include <unordered_map>
#include <vector>

#include "framework/io/h/XKDirectory.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/framework/h/JBDBSegment.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"

namespace {

class cJBDBSegmentPackedFolder final : public cIJBDBSegmentPackedFolder, public cJBDBSegment {
public:
    cJBDBSegmentPackedFolder() : mPattern("*.dat") { mIndex.reserve(100); }

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBDBSegmentPackedFolder*>(this), iid, out,
                                 {kJBIID_cIJBDBSegmentPackedFolder}) ||
               cJBDBSegment::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBDBSegment::AddRef(); }
    uint32_t Release() override { return cJBDBSegment::Release(); }

    // ---- segment
    bool Shutdown() override {
        cJBDBSegmentHold hold(*this);
        if (mOpen)
            Close();
        mInitialised = false;
        return cJBDBSegment::Shutdown();
    }
    bool Open(bool read, bool write) override;
    bool SetOpenMode(bool, bool) override { return false; }
    bool IsOpen() override { return mOpen; }
    bool IsOpenForWrite() override { return false; }
    bool Close() override {
        cJBDBSegmentHold hold(*this);
        for (cIJBPersistDBSegment* segment : mSegments) {
            segment->Close();
            segment->Shutdown();
            segment->Release();
        }
        mSegments.clear();
        for (cIJBPersistDBSegment* segment : mExtra)
            segment->Release();
        mExtra.clear();
        mIndex.clear();
        mOpen = false;
        return true;
    }
    bool Flush() override { return true; }
    bool GetPath(cIJBString& out) override {
        cJBDBSegmentHold hold(*this);
        out.AssignString(mPath);
        return true;
    }
    bool SetPath(const cIJBString& path) override {
        cJBDBSegmentHold hold(*this);
        if (mOpen)
            return false;
        mPath.AssignString(path);
        return true;
    }

    // ---- folder
    cIJBPersistDBSegment* GetFolderSegment() override { return static_cast<cIJBPersistDBSegment*>(this); }
    int32_t MergeInto(const cIJBString& path, cIJBPersistDBKeyFilter* filter) override;
    uint32_t CopyRecordsInto(cIJBPersistDBSegment* target, cIJBPersistDBKeyFilter* filter) override {
        cJBDBSegmentHold hold(*this);
        uint32_t total = 0;
        for (cIJBPersistDBSegment* segment : mSegments) {
            cJBRefPtr<cIJBPersistDBSegmentPackedFile> packed;
            if (segment->QueryInterface(kJBIID_cIJBPersistDBSegmentPackedFile, packed.ReceiveInto()))
                total += packed->CopyRecordsFrom(target, filter, false, true);
        }
        return total;
    }
    bool FindSegmentForKey(const cJBResourceKey& key, cIJBPersistDBSegment** out) override {
        cJBDBSegmentHold hold(*this);
        cIJBPersistDBSegment* segment = Holder(key);
        if (!out || !segment)
            return false;
        segment->AddRef();
        *out = segment;
        return true;
    }
    uint32_t GetSegmentCount() override {
        cJBDBSegmentHold hold(*this);
        return static_cast<uint32_t>(mSegments.size());
    }
    cIJBPersistDBSegment* GetSegment(uint32_t index) override {
        cJBDBSegmentHold hold(*this);
        return index < mSegments.size() ? mSegments[index] : nullptr;
    }
    bool SetSegmentForKey(const cJBResourceKey& key, cIJBPersistDBSegment* segment) override {
        cJBDBSegmentHold hold(*this);
        if (!segment)
            return false;
        // A segment the folder did not open is held while the index may
        // name it.
        bool known = false;
        for (cIJBPersistDBSegment* s : mSegments)
            known = known || s == segment;
        for (cIJBPersistDBSegment* s : mExtra)
            known = known || s == segment;
        if (!known) {
            segment->AddRef();
            mExtra.push_back(segment);
        }
        mIndex[key] = segment;
        return true;
    }
    uint32_t RemoveKey(const cJBResourceKey& key) override {
        cJBDBSegmentHold hold(*this);
        return static_cast<uint32_t>(mIndex.erase(key));
    }

protected:
    ~cJBDBSegmentPackedFolder() override { Close(); }

    bool DoHasRecord(const cJBResourceKey& key) override {
        cIJBPersistDBSegment* segment = Holder(key);
        return segment && segment->HasRecord(key);
    }
    int32_t DoGetRecordSize(const cJBResourceKey& key) override {
        cIJBPersistDBSegment* segment = Holder(key);
        return segment ? segment->GetRecordSize(key) : kJBRecordSizeUnknown;
    }
    bool DoOpenRecord(const cJBResourceKey& key, cIJBPersistDBRecord** out, uint32_t access) override {
        cIJBPersistDBSegment* segment = Holder(key);
        return segment && segment->OpenRecord(key, out, access);
    }
    bool DoOpenRecordCreate(const cJBResourceKey&, cIJBPersistDBRecord**) override { return false; }
    bool DoCloseRecord(cIJBPersistDBRecord* record) override {
        cIJBPersistDBSegment* segment = record ? Holder(*record->GetKey()) : nullptr;
        return segment && segment->CloseRecord(record);
    }
    bool DoAbortRecord(cIJBPersistDBRecord* record) override {
        cIJBPersistDBSegment* segment = record ? Holder(*record->GetKey()) : nullptr;
        return segment && segment->AbortRecord(record);
    }
    bool DoDeleteRecord(const cJBResourceKey&) override { return false; }
    int32_t DoReadRecord(const cJBResourceKey& key, void* buffer, uint32_t& size) override {
        cIJBPersistDBSegment* segment = Holder(key);
        if (!segment) {
            size = 0;
            return -1;
        }
        return segment->ReadRecord(key, buffer, size);
    }
    bool DoWriteRecord(const cJBResourceKey&, const void*, uint32_t) override { return false; }
    uint32_t DoGetRecordCount(cIJBPersistDBKeyFilter*) override { return static_cast<uint32_t>(mIndex.size()); }
    uint32_t DoGetRecordKeys(JBResourceKeyList& out, cIJBPersistDBKeyFilter* filter) override {
        uint32_t total = 0;
        for (cIJBPersistDBSegment* segment : mSegments)
            total += segment->GetRecordKeys(out, filter);
        return total;
    }
    uint32_t DoGetFileStamp() override { return 0; }

private:
    cIJBPersistDBSegment* Holder(const cJBResourceKey& key) {
        if (!mOpen)
            return nullptr;
        auto it = mIndex.find(key);
        return it == mIndex.end() ? nullptr : it->second;
    }

    cXKString mPath;
    cXKString mPattern;
    bool mOpen = false;
    std::vector<cIJBPersistDBSegment*> mSegments;  // held, in opening order
    std::vector<cIJBPersistDBSegment*> mExtra;     // held, named by SetSegmentForKey
    std::unordered_map<cJBResourceKey, cIJBPersistDBSegment*, cJBResourceKeyHash> mIndex;
};

// A package segment through the component object when there is one; null
// when the component object cannot make it.
cIJBPersistDBSegment* NewPackage(bool& refused) {
    refused = false;
    if (cIJBCOM* com = GetCOM()) {
        cIJBPersistDBSegment* segment = nullptr;
        if (!com->GetClassObject(kJBCLSID_cJBDBSegmentPackedFile, kJBIID_cIJBPersistDBSegment,
                                 reinterpret_cast<void**>(&segment)) ||
            !segment) {
            refused = true;
            return nullptr;
        }
        return segment;
    }
    auto* segment = static_cast<cIJBPersistDBSegment*>(JBCreateDBSegmentPackedFile());
    if (segment)
        segment->AddRef();
    return segment;
}

bool cJBDBSegmentPackedFolder::Open(bool read, bool write) {
    cJBDBSegmentHold hold(*this);
    if (!read || write || mPath.Length() == 0 || mOpen || !mInitialised)
        return false;
    XKStringList files;
    cXKDirectory directory;
    directory.SetPattern(mPattern, false);
    directory.CollectFilesRecursive(mPath, files, true);
    for (const cXKString& file : files) {
        bool refused = false;
        cIJBPersistDBSegment* segment = NewPackage(refused);
        if (refused)
            return false;
        if (!segment)
            continue;
        const uint32_t id = mSegmentId;
        if (!segment->SetPath(file) || !segment->SetSegmentID(id) || !segment->Init() || !segment->Open(true, false)) {
            segment->Shutdown();
            segment->Release();
            continue;
        }
        mSegments.push_back(segment);
        JBResourceKeyList keys;
        segment->GetRecordKeys(keys, nullptr);
        for (const cJBResourceKey& key : keys)
            mIndex[key] = segment;
    }
    mOpen = !mSegments.empty();
    return mOpen;
}

int32_t cJBDBSegmentPackedFolder::MergeInto(const cIJBString& path, cIJBPersistDBKeyFilter* filter) {
    cJBRefPtr<cJBDBSegmentPackedFile> target(new cJBDBSegmentPackedFile);
    if (!target || !target->Init() || !target->SetPath(path) || !target->Open(true, true))
        return -1;
    const uint32_t count = CopyRecordsInto(target->GetSegment(), filter);
    target->Close();
    target->CloseAndForget();
    return static_cast<int32_t>(count);
}

}  // namespace

cIJBUnknown* JBCreateDBSegmentPackedFolder() {
    auto* folder = new cJBDBSegmentPackedFolder;
    return folder ? static_cast<cIJBPersistDBSegment*>(folder) : nullptr;
}
