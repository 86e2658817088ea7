#pragma once
// The framework file: a counted object over an open file with a path, the
// modes it was opened with, optional read and write buffers, a logical
// position and the code of the last failure.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"
#include "framework/system/h/JBMemory.h"
#include "framework/text/h/JBString.h"

constexpr uint32_t kJBIID_cIJBFile = 0xE0203645;
// Class id of the path-less file made by CreatePathlessFile.
constexpr uint32_t kJBCLSID_cXKFile = 0xEB0ABB55;

// Access bits of Open.
constexpr uint32_t kJBFileAccessRead = 0x1;
constexpr uint32_t kJBFileAccessWrite = 0x2;
// Creation modes of Open.
constexpr uint32_t kJBFileCreateNew = 0;         // fails when the file exists
constexpr uint32_t kJBFileCreateAlways = 1;      // creates or empties
constexpr uint32_t kJBFileOpenExisting = 2;
constexpr uint32_t kJBFileOpenAlways = 3;        // opens or creates
constexpr uint32_t kJBFileTruncateExisting = 4;
// Share bits of Open (kept and reported; nothing here locks files).
constexpr uint32_t kJBFileShareRead = 0x1;
constexpr uint32_t kJBFileShareReadWrite = 0x2;
// Seek origins.
constexpr int32_t kJBFileSeekBegin = 0;
constexpr int32_t kJBFileSeekCurrent = 1;
constexpr int32_t kJBFileSeekEnd = 2;

// Last-error codes of a file. Any other value is a system error code
// (platform/h/PlatError.h).
constexpr uint32_t kJBFileErrorNone = 0x20000000;
constexpr uint32_t kJBFileErrorAlreadyExisted = 0x20000001;
constexpr uint32_t kJBFileErrorAccessDenied = 0x20000002;

// GetLength's failure answer (also given for a file of 4 GiB - 1 or more).
constexpr uint32_t kJBFileBadLength = 0xFFFFFFFFu;
// Largest read or write buffer.
constexpr uint32_t kJBFileMaxBufferSize = 2048000;

class cIJBFile : public cIJBUnknown {
public:
    virtual bool Open(uint32_t access, uint32_t creation, uint32_t share) = 0;
    virtual bool IsOpen() = 0;
    // Writes out buffered bytes and closes; false when not open or when the
    // buffered bytes could not be written.
    virtual bool Close() = 0;
    // -1 when closed (or past 2 GiB).
    virtual int32_t GetPosition() = 0;
    // A closed file answers the size found by path.
    virtual uint32_t GetLength() = 0;
    virtual bool SetLength(uint32_t length) = 0;
    virtual int32_t SeekToStart() = 0;
    virtual int32_t SeekToEnd() = 0;
    virtual int32_t SeekRelative(int32_t offset) = 0;
    virtual int32_t SeekTo(int32_t position) = 0;
    // Returns the new position; -1 when closed or when the target does not
    // fit the 32-bit answer.
    virtual int32_t Seek(int32_t offset, int32_t origin) = 0;
    virtual bool ReadExact(void* buffer, uint32_t n) = 0;
    // n becomes the count delivered; fewer than asked with true is the end.
    virtual bool Read(void* buffer, uint32_t& n) = 0;
    virtual bool WriteExact(const void* buffer, uint32_t n) = 0;
    virtual bool Write(const void* buffer, uint32_t& n) = 0;
    virtual bool Flush() = 0;
    virtual bool FlushToDisk() = 0;
    virtual bool Remove() = 0;
    // Closes and moves the file; the path changes only when the move worked.
    virtual bool Rename(const cIJBString& newPath) = 0;
    virtual bool Exists() = 0;
    virtual bool CopyFromFile(cIJBFile* file, bool overwrite) = 0;
    virtual bool CopyFromPath(const cIJBString& path, bool overwrite) = 0;
    // The stored path; no reference is added.
    virtual cIJBString* GetPath() = 0;
    virtual void GetPathText(cIJBString& out) = 0;
    virtual const char* GetPathCStr() = 0;
    virtual void SetPathCStr(const char* path) = 0;  // null is ignored
    virtual void SetPathString(const cIJBString& path) = 0;
    // The three values given to Open; false when closed.
    virtual bool GetModes(uint32_t& access, uint32_t& creation, uint32_t& share) = 0;
    virtual void GetBufferSizes(uint32_t& readSize, uint32_t& writeSize) = 0;
    // -1 and other negative sizes mean unbuffered; sizes are made even, at
    // least 4 and at most kJBFileMaxBufferSize.
    virtual bool SetBufferSizes(int32_t readSize, int32_t writeSize) = 0;

protected:
    // Objects are destroyed by their last Release.
    virtual ~cIJBFile() = default;
};

class cXKFile : public cIJBFile, public cJBHeapObject {
public:
    cXKFile();
    explicit cXKFile(const cIJBString& path);
    explicit cXKFile(const char* path);  // null leaves the path empty
    cXKFile(const cXKFile&) = delete;
    cXKFile& operator=(const cXKFile&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    bool Open(uint32_t access, uint32_t creation, uint32_t share) override;
    bool IsOpen() override;
    bool Close() override;
    int32_t GetPosition() override;
    uint32_t GetLength() override;
    bool SetLength(uint32_t length) override;
    int32_t SeekToStart() override;
    int32_t SeekToEnd() override;
    int32_t SeekRelative(int32_t offset) override;
    int32_t SeekTo(int32_t position) override;
    int32_t Seek(int32_t offset, int32_t origin) override;
    bool ReadExact(void* buffer, uint32_t n) override;
    bool Read(void* buffer, uint32_t& n) override;
    bool WriteExact(const void* buffer, uint32_t n) override;
    bool Write(const void* buffer, uint32_t& n) override;
    bool Flush() override;
    bool FlushToDisk() override;
    bool Remove() override;
    bool Rename(const cIJBString& newPath) override;
    bool Exists() override;
    bool CopyFromFile(cIJBFile* file, bool overwrite) override;
    bool CopyFromPath(const cIJBString& path, bool overwrite) override;
    cIJBString* GetPath() override;
    void GetPathText(cIJBString& out) override;
    const char* GetPathCStr() override;
    void SetPathCStr(const char* path) override;
    void SetPathString(const cIJBString& path) override;
    bool GetModes(uint32_t& access, uint32_t& creation, uint32_t& share) override;
    void GetBufferSizes(uint32_t& readSize, uint32_t& writeSize) override;
    bool SetBufferSizes(int32_t readSize, int32_t writeSize) override;

    // The code of the last failure (kJBFileErrorNone until something fails).
    uint32_t GetErrorCode() const { return mError; }
    uint32_t GetRefCount() const { return mRefCount; }

    // Position and length without the 32-bit limits of the interface, for
    // stores whose offsets run past 2 GiB.
    int64_t Position64() const { return mPosition; }
    bool Length64(int64_t& length);
    // Moves to an absolute position; false (position kept or read back)
    // when the move fails or when buffered bytes could not be written out.
    bool SeekTo64(int64_t position);
    // Exactly n bytes at offset without moving the position; bytes waiting
    // in the write buffer are written out first.
    bool ReadAt64(int64_t offset, void* buffer, uint32_t n);
    // Bytes that waited in the write buffer and were lost because writing
    // them out failed. A write into the buffer reports success before its
    // bytes reach the file, so a store that must not commit lost bytes
    // compares this count before it commits.
    uint64_t GetDroppedBytes() const { return mDroppedBytes; }

protected:
    ~cXKFile() override;

private:
    bool WriteOutBuffer();
    bool SyncHandleToPosition();
    bool MoveHandleTo(int64_t target);
    void ReadBackPosition();
    void AfterTransfer(bool ok, uint32_t moved);
    void RecordError();
    void RecordErrorCode(uint32_t code);
    int32_t SeekFrom(int64_t target);
    bool EnsureBuffer(char*& buffer, uint32_t size);

    cXKString mPath;
    bool mOpen = false;
    bool mLengthCached = false;
    int mHandle = -1;
    uint32_t mAccess = 0;
    uint32_t mCreation = 0;
    uint32_t mShare = 0;
    uint32_t mRefCount = 0;
    uint32_t mError = kJBFileErrorNone;
    uint32_t mCachedLength = 0;
    int64_t mPosition = 0;        // where the next read or write takes place
    int64_t mSystemPosition = 0;  // where the handle stands
    uint32_t mReadSize = 0;
    char* mReadBuffer = nullptr;
    int64_t mReadStart = 0;
    uint32_t mReadCount = 0;
    uint32_t mWriteSize = 0;
    char* mWriteBuffer = nullptr;
    int64_t mWriteStart = 0;
    uint32_t mWriteCount = 0;
    uint64_t mDroppedBytes = 0;
};

// Creates a path-less file and answers the interface iid of it (the factory
// registered under kJBCLSID_cXKFile). The file is deleted again when it does
// not answer iid.
bool CreatePathlessFile(uint32_t iid, void** out);
