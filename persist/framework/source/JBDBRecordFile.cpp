#include <cstdint>
#include <utility>

#include "framework/io/h/XKFile.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/framework/h/JBDBRecord.h"

namespace {

// One open record seen as a framework file, for code written against files
// (importers, exporters). The operations that need a file of the file system
// do nothing and fail.
class cJBDBRecordFile final : public cIJBDBRecordFile, public cIJBFile, public cJBHeapObject {
public:
    cJBDBRecordFile() = default;

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBDBRecordFile*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBDBRecordFile}) ||
               JBAnswerInterface(static_cast<cIJBFile*>(this), iid, out, {kJBIID_cIJBFile});
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        if (mRefCount > 1)
            return --mRefCount;
        // Closing may reach back into the adaptor; the count keeps it alive.
        mRefCount = 1;
        Close();
        delete this;
        return 0;
    }

    void SetRecord(cIJBPersistDBRecord* record) override {
        if (record)
            record->AddRef();
        if (cIJBPersistDBRecord* old = std::exchange(mRecord, record))
            old->Release();
    }
    cIJBPersistDBRecord* GetRecord() override { return mRecord; }

    // cIJBFile
    bool Open(uint32_t, uint32_t, uint32_t) override { return false; }
    bool IsOpen() override { return mRecord != nullptr; }
    bool Close() override {
        cIJBPersistDBRecord* record = std::exchange(mRecord, nullptr);
        if (!record)
            return false;
        record->Commit();
        record->Release();
        return true;
    }
    int32_t GetPosition() override { return mRecord ? static_cast<int32_t>(mRecord->GetPosition()) : -1; }
    uint32_t GetLength() override { return mRecord ? mRecord->GetSize() : 0; }
    bool SetLength(uint32_t length) override { return mRecord && mRecord->SetLength(length); }
    int32_t SeekToStart() override { return SeekTo(0); }
    int32_t SeekToEnd() override { return mRecord ? SeekTo(static_cast<int32_t>(mRecord->GetSize())) : -1; }
    int32_t SeekRelative(int32_t offset) override {
        return mRecord ? SeekFrom(static_cast<int64_t>(mRecord->GetPosition()) + offset) : -1;
    }
    int32_t SeekTo(int32_t position) override { return SeekFrom(position); }
    int32_t Seek(int32_t offset, int32_t origin) override {
        if (!mRecord)
            return -1;
        switch (origin) {
        case kJBFileSeekBegin:
            return SeekFrom(offset);
        case kJBFileSeekCurrent:
            return SeekFrom(static_cast<int64_t>(mRecord->GetPosition()) + offset);
        case kJBFileSeekEnd:
            return SeekFrom(static_cast<int64_t>(mRecord->GetSize()) + offset);
        default:
            return -1;
        }
    }
    bool ReadExact(void* buffer, uint32_t n) override { return mRecord && mRecord->Read(buffer, n); }
    bool Read(void* buffer, uint32_t& n) override {
        if (!mRecord) {
            n = 0;
            return false;
        }
        const uint32_t size = mRecord->GetSize();
        const uint32_t position = mRecord->GetPosition();
        const uint32_t left = position < size ? size - position : 0;
        if (n > left)
            n = left;
        if (n == 0)
            return true;
        if (!mRecord->Read(buffer, n)) {
            n = 0;
            return false;
        }
        return true;
    }
    bool WriteExact(const void* buffer, uint32_t n) override { return mRecord && mRecord->Write(buffer, n); }
    bool Write(const void* buffer, uint32_t& n) override {
        if (!mRecord || !mRecord->Write(buffer, n))
            n = 0;
        return true;
    }
    bool Flush() override { return mRecord != nullptr; }
    bool FlushToDisk() override { return false; }
    bool Remove() override { return false; }
    bool Rename(const cIJBString&) override { return false; }
    bool Exists() override { return mRecord != nullptr; }
    bool CopyFromFile(cIJBFile*, bool) override { return false; }
    bool CopyFromPath(const cIJBString&, bool) override { return false; }
    cIJBString* GetPath() override { return &mPath; }
    void GetPathText(cIJBString& out) override { out.SetCStr(""); }
    const char* GetPathCStr() override { return ""; }
    void SetPathCStr(const char*) override {}
    void SetPathString(const cIJBString&) override {}
    bool GetModes(uint32_t& access, uint32_t& creation, uint32_t& share) override {
        if (!mRecord)
            return false;
        const uint8_t flags = mRecord->GetAccessFlags();
        access = (flags & kJBRecordAccessWrite) ? kJBFileAccessWrite : kJBFileAccessRead;
        creation = kJBFileCreateAlways;
        share = kJBFileShareRead | kJBFileShareReadWrite;
        return true;
    }
    void GetBufferSizes(uint32_t& readSize, uint32_t& writeSize) override { readSize = writeSize = 0; }
    bool SetBufferSizes(int32_t, int32_t) override { return false; }

private:
    ~cJBDBRecordFile() override { SetRecord(nullptr); }

    int32_t SeekFrom(int64_t target) {
        if (!mRecord || target < 0 || target > 0x7FFFFFFF ||
            !mRecord->SetPosition(static_cast<uint32_t>(target)))
            return -1;
        return static_cast<int32_t>(target);
    }

    uint32_t mRefCount = 0;
    cIJBPersistDBRecord* mRecord = nullptr;  // held
    cXKString mPath;
};

}  // namespace

cIJBUnknown* JBCreateRecordFile() { return static_cast<cIJBDBRecordFile*>(new cJBDBRecordFile); }
