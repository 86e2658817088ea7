#include "framework/io/h/XKFile.h"

#include <cstring>
#include <new>

#include "platform/h/PlatError.h"
#include "platform/h/PlatFile.h"

namespace {

constexpr int64_t kMaxPosition = 0x7FFFFFFF;

uint32_t NormaliseBufferSize(int32_t size) {
    if (size <= 0)
        return 0;
    if (size < 4)
        return 4;
    if (static_cast<uint32_t>(size) > kJBFileMaxBufferSize)
        return kJBFileMaxBufferSize;
    return static_cast<uint32_t>(size) & ~1u;
}

// Changes the size of a buffer that may not be allocated yet; a buffer that
// cannot grow is dropped and allocated again on first use.
void ResizeStorage(char*& buffer, uint32_t size) {
    if (!buffer)
        return;
    if (size == 0) {
        JBMemFree(buffer);
        buffer = nullptr;
        return;
    }
    void* grown = JBMemRealloc(buffer, size);
    if (!grown) {
        JBMemFree(buffer);
        buffer = nullptr;
        return;
    }
    buffer = static_cast<char*>(grown);
}

// How many of the n bytes of a write starting at start had reached the file
// when its position came to end.
uint32_t BytesLanded(int64_t start, int64_t end, uint32_t n) {
    const int64_t landed = end - start;
    return landed <= 0 ? 0 : landed >= n ? n : static_cast<uint32_t>(landed);
}

int32_t AsPosition(int64_t position) { return position > kMaxPosition ? -1 : static_cast<int32_t>(position); }

}  // namespace

cXKFile::cXKFile() = default;

cXKFile::cXKFile(const cIJBString& path) : mPath(path) {}

cXKFile::cXKFile(const char* path) {
    if (path)
        mPath.SetCStr(path);
}

cXKFile::~cXKFile() {
    if (mOpen)
        Close();
    JBMemFree(mReadBuffer);
    JBMemFree(mWriteBuffer);
}

bool cXKFile::QueryInterface(uint32_t iid, void** out) {
    if (!out || (iid != kJBIID_cIJBFile && iid != kJBIID_cIJBUnknown))
        return false;
    *out = static_cast<cIJBFile*>(this);
    AddRef();
    return true;
}

uint32_t cXKFile::AddRef() { return ++mRefCount; }

uint32_t cXKFile::Release() {
    if (mRefCount < 2) {
        delete this;
        return 0;
    }
    return --mRefCount;
}

void cXKFile::RecordErrorCode(uint32_t code) {
    switch (code) {
    case plat::kErrorSuccess: mError = kJBFileErrorNone; break;
    case plat::kErrorAccessDenied: mError = kJBFileErrorAccessDenied; break;
    case plat::kErrorAlreadyExists: mError = kJBFileErrorAlreadyExisted; break;
    default: mError = code; break;
    }
}

void cXKFile::RecordError() { RecordErrorCode(plat::GetLastError()); }

void cXKFile::ReadBackPosition() {
    int64_t position = 0;
    if (plat::SetFilePointer(mHandle, 0, plat::kFileCurrent, &position))
        mSystemPosition = position;
}

// Keeps the handle's position in step after a read or write on it: past the
// bytes moved, or read back (with the error recorded) after a failure.
void cXKFile::AfterTransfer(bool ok, uint32_t moved) {
    if (ok) {
        mSystemPosition += moved;
    } else {
        RecordError();
        ReadBackPosition();
    }
}

// Moves the handle to the logical position; only valid while nothing waits
// in the write buffer.
bool cXKFile::SyncHandleToPosition() {
    if (mPosition == mSystemPosition)
        return true;
    int64_t position = 0;
    if (!plat::SetFilePointer(mHandle, mPosition, plat::kFileBegin, &position)) {
        RecordError();
        ReadBackPosition();
        return false;
    }
    mSystemPosition = position;
    return true;
}

bool cXKFile::EnsureBuffer(char*& buffer, uint32_t size) {
    if (!buffer) {
        buffer = static_cast<char*>(JBMemAlloc(size));
        if (!buffer) {
            RecordErrorCode(plat::kErrorNotEnoughMemory);
            return false;
        }
    }
    return true;
}

bool cXKFile::WriteOutBuffer() {
    if (mWriteCount == 0) {
        mWriteStart = mSystemPosition;
        return true;
    }
    bool ok = true;
    if (mWriteStart != mSystemPosition) {
        int64_t position = 0;
        ok = plat::SetFilePointer(mHandle, mWriteStart, plat::kFileBegin, &position);
        if (ok)
            mSystemPosition = position;
    }
    uint32_t written = 0;
    if (ok)
        ok = plat::WriteFile(mHandle, mWriteBuffer, mWriteCount, &written);
    // On failure the bytes are dropped; the failure stays visible through
    // the error code so that Close and Flush callers can tell, and through
    // the dropped count for callers that learn of it later.
    if (!ok)
        mDroppedBytes += mWriteCount - (written < mWriteCount ? written : mWriteCount);
    AfterTransfer(ok, written);
    mWriteCount = 0;
    mWriteStart = mSystemPosition;
    return ok;
}

bool cXKFile::Open(uint32_t access, uint32_t creation, uint32_t share) {
    if (mOpen)
        return true;
    if (creation > kJBFileTruncateExisting)
        return false;
    uint32_t systemAccess = 0;
    if (access & kJBFileAccessRead)
        systemAccess |= plat::kGenericRead;
    if (access & kJBFileAccessWrite)
        systemAccess |= plat::kGenericWrite;
    uint32_t systemShare = 0;
    if (share & kJBFileShareRead)
        systemShare |= plat::kFileShareRead;
    if (share & kJBFileShareReadWrite)
        systemShare |= plat::kFileShareRead | plat::kFileShareWrite;
    // Shortcut files have no meaning on this system, so the path is always
    // opened as it stands.
    int handle = plat::CreateFile(mPath.CStr(), systemAccess, systemShare, creation + 1);
    if (handle == plat::kInvalidFileHandle) {
        RecordError();
        return false;
    }
    mHandle = handle;
    mOpen = true;
    if (creation == kJBFileCreateAlways || creation == kJBFileOpenAlways)
        RecordError();
    mAccess = access;
    mCreation = creation;
    mShare = share;
    mSystemPosition = 0;
    ReadBackPosition();
    mPosition = mSystemPosition;
    mReadCount = 0;
    mReadStart = mSystemPosition;
    mWriteCount = 0;
    mWriteStart = mSystemPosition;
    mLengthCached = false;
    return true;
}

bool cXKFile::IsOpen() { return mOpen; }

bool cXKFile::Close() {
    if (!mOpen)
        return false;
    bool ok = WriteOutBuffer();
    mReadCount = 0;
    mWriteCount = 0;
    if (!plat::CloseFile(mHandle)) {
        RecordError();
        ok = false;
    }
    mHandle = plat::kInvalidFileHandle;
    mAccess = mCreation = mShare = 0;
    mPosition = mSystemPosition = 0;
    mReadStart = mWriteStart = 0;
    mOpen = false;
    mLengthCached = false;
    return ok;
}

int32_t cXKFile::GetPosition() { return mOpen ? AsPosition(mPosition) : -1; }

bool cXKFile::Length64(int64_t& length) {
    if (!mOpen)
        return false;
    uint64_t size = 0;
    if (!plat::GetFileSize(mHandle, &size)) {
        RecordError();
        return false;
    }
    length = static_cast<int64_t>(size);
    // Bytes waiting in the write buffer may already reach past the end.
    if (mWriteCount != 0 && mPosition > length)
        length = mPosition;
    return true;
}

uint32_t cXKFile::GetLength() {
    if (!mOpen) {
        plat::FileInformation info;
        if (!plat::GetFileInformation(mPath.CStr(), info) || info.size >= kJBFileBadLength)
            return kJBFileBadLength;
        return static_cast<uint32_t>(info.size);
    }
    if (mLengthCached)
        return mCachedLength;
    int64_t length = 0;
    if (!Length64(length))
        return kJBFileBadLength;
    // A length that does not fit is reported as a failure, never wrapped.
    if (length >= static_cast<int64_t>(kJBFileBadLength)) {
        RecordErrorCode(plat::kErrorFileTooLarge);
        return kJBFileBadLength;
    }
    if ((mAccess & kJBFileAccessWrite) == 0) {
        mCachedLength = static_cast<uint32_t>(length);
        mLengthCached = true;
    }
    return static_cast<uint32_t>(length);
}

bool cXKFile::SetLength(uint32_t length) {
    if (!mOpen)
        return false;
    mReadCount = 0;
    WriteOutBuffer();
    mLengthCached = false;
    if (!MoveHandleTo(length))
        return false;
    if (!plat::SetEndOfFile(mHandle)) {
        RecordError();
        ReadBackPosition();
        mPosition = mSystemPosition;
        return false;
    }
    return true;
}

// Moves the handle and the logical position to target; on failure both are
// read back from the handle and the error is recorded.
bool cXKFile::MoveHandleTo(int64_t target) {
    int64_t position = 0;
    if (!plat::SetFilePointer(mHandle, target, plat::kFileBegin, &position)) {
        RecordError();
        ReadBackPosition();
        mPosition = mSystemPosition;
        return false;
    }
    mPosition = mSystemPosition = position;
    return true;
}

int32_t cXKFile::SeekToStart() { return Seek(0, kJBFileSeekBegin); }
int32_t cXKFile::SeekToEnd() { return Seek(0, kJBFileSeekEnd); }
int32_t cXKFile::SeekRelative(int32_t offset) { return Seek(offset, kJBFileSeekCurrent); }
int32_t cXKFile::SeekTo(int32_t position) { return Seek(position, kJBFileSeekBegin); }

int32_t cXKFile::Seek(int32_t offset, int32_t origin) {
    if (!mOpen)
        return -1;
    if (origin < kJBFileSeekBegin || origin > kJBFileSeekEnd) {
        RecordErrorCode(plat::kErrorInvalidParameter);
        return -1;
    }
    int64_t distance = offset;
    if (origin == kJBFileSeekCurrent && mPosition != mSystemPosition) {
        distance += mPosition;
        origin = kJBFileSeekBegin;
    }
    if (mReadCount != 0 && origin != kJBFileSeekEnd) {
        if (origin == kJBFileSeekCurrent) {
            distance += mPosition;
            origin = kJBFileSeekBegin;
        }
        // While a read window is held, a seek only moves the logical
        // position; the next read decides whether the handle must follow.
        if (distance >= 0)
            return SeekFrom(distance);
    }
    if ((origin == kJBFileSeekCurrent && distance == 0) || (origin == kJBFileSeekBegin && distance == mPosition))
        return AsPosition(mPosition);

    WriteOutBuffer();
    int64_t target = distance;
    if (origin == kJBFileSeekCurrent) {
        target += mSystemPosition;
    } else if (origin == kJBFileSeekEnd) {
        uint64_t size = 0;
        if (!plat::GetFileSize(mHandle, &size)) {
            RecordError();
            return -1;
        }
        target += static_cast<int64_t>(size);
    }
    if (target > kMaxPosition) {
        RecordErrorCode(plat::kErrorFileTooLarge);
        return -1;
    }
    int64_t position = 0;
    if (plat::SetFilePointer(mHandle, target, plat::kFileBegin, &position)) {
        mSystemPosition = position;
    } else {
        RecordError();
        ReadBackPosition();
    }
    mPosition = mSystemPosition;
    return AsPosition(mPosition);
}

// Moves only the logical position (a target inside or outside the held read
// window); positions beyond the 32-bit answer are refused.
int32_t cXKFile::SeekFrom(int64_t target) {
    if (target > kMaxPosition) {
        RecordErrorCode(plat::kErrorFileTooLarge);
        return -1;
    }
    mPosition = target;
    return static_cast<int32_t>(target);
}

bool cXKFile::SeekTo64(int64_t target) {
    if (!mOpen || target < 0)
        return false;
    if (target == mPosition)
        return true;
    if (mReadCount != 0 && mWriteCount == 0) {
        // As in Seek: the next read decides whether the handle follows.
        mPosition = target;
        return true;
    }
    if (!WriteOutBuffer()) {
        mPosition = mSystemPosition;
        return false;
    }
    return MoveHandleTo(target);
}

bool cXKFile::ReadAt64(int64_t offset, void* buffer, uint32_t n) {
    if (!mOpen || offset < 0 || (n != 0 && !buffer))
        return false;
    if (mWriteCount != 0 && !WriteOutBuffer())
        return false;
    uint32_t got = 0;
    if (!plat::ReadFileAt(mHandle, buffer, n, static_cast<uint64_t>(offset), &got)) {
        RecordError();
        return false;
    }
    if (got != n) {
        RecordErrorCode(plat::kErrorHandleEof);
        return false;
    }
    return true;
}

bool cXKFile::ReadExact(void* buffer, uint32_t n) {
    uint32_t count = n;
    return Read(buffer, count) && count == n;
}

bool cXKFile::Read(void* buffer, uint32_t& n) {
    if (!mOpen) {
        n = 0;
        return false;
    }
    if (n == 0)
        return true;
    uint32_t want = n;
    n = 0;
    if (!buffer) {
        RecordErrorCode(plat::kErrorInvalidParameter);
        return false;
    }
    if (mWriteCount != 0 && !WriteOutBuffer())
        return false;
    char* out = static_cast<char*>(buffer);

    if (mReadSize == 0) {
        if (!SyncHandleToPosition())
            return false;
        uint32_t got = 0;
        const bool ok = plat::ReadFile(mHandle, out, want, &got);
        AfterTransfer(ok, got);
        mPosition = mSystemPosition;
        n = got;
        return ok;
    }

    uint32_t done = 0;
    if (mReadCount != 0 && mPosition >= mReadStart && mPosition < mReadStart + mReadCount) {
        uint32_t available = static_cast<uint32_t>(mReadStart + mReadCount - mPosition);
        uint32_t k = available < want ? available : want;
        std::memcpy(out, mReadBuffer + (mPosition - mReadStart), k);
        mPosition += k;
        done = k;
    }
    while (done < want) {
        mReadCount = 0;
        if (!SyncHandleToPosition()) {
            n = done;
            return false;
        }
        uint32_t remaining = want - done;
        if (remaining > 2 * mReadSize) {
            // Large reads go straight into the caller's memory.
            uint32_t got = 0;
            const bool ok = plat::ReadFile(mHandle, out + done, remaining, &got);
            AfterTransfer(ok, got);
            mPosition = mSystemPosition;
            n = done + got;
            return ok;
        }
        if (!EnsureBuffer(mReadBuffer, mReadSize)) {
            n = done;
            return false;
        }
        uint32_t got = 0;
        if (!plat::ReadFile(mHandle, mReadBuffer, mReadSize, &got)) {
            RecordError();
            ReadBackPosition();
            n = done;
            return false;
        }
        if (got == 0)
            break;
        mReadStart = mSystemPosition;
        mReadCount = got;
        mSystemPosition += got;
        uint32_t k = got < remaining ? got : remaining;
        std::memcpy(out + done, mReadBuffer, k);
        mPosition += k;
        done += k;
    }
    n = done;
    return true;
}

bool cXKFile::WriteExact(const void* buffer, uint32_t n) {
    uint32_t count = n;
    return Write(buffer, count) && count == n;
}

bool cXKFile::Write(const void* buffer, uint32_t& n) {
    if (!mOpen) {
        n = 0;
        return false;
    }
    if (n == 0)
        return true;
    if (!buffer) {
        n = 0;
        RecordErrorCode(plat::kErrorInvalidParameter);
        return false;
    }
    // What the read window held is stale from here on, and the handle may
    // stand at the end of that window rather than at the logical position.
    mReadCount = 0;
    mLengthCached = false;
    if (mWriteCount == 0 && !SyncHandleToPosition()) {
        n = 0;
        return false;
    }
    const char* in = static_cast<const char*>(buffer);

    if (mWriteSize == 0) {
        uint32_t written = 0;
        const bool ok = plat::WriteFile(mHandle, in, n, &written);
        AfterTransfer(ok, written);
        mPosition = mSystemPosition;
        n = written;
        return ok;
    }

    const int64_t start = mPosition;
    uint32_t done = 0;
    while (done < n) {
        uint32_t remaining = n - done;
        if (mWriteCount == 0 && remaining >= mWriteSize) {
            // A block at least as large as the buffer gains nothing from it.
            uint32_t written = 0;
            const bool ok = plat::WriteFile(mHandle, in + done, remaining, &written);
            AfterTransfer(ok, written);
            mPosition = mSystemPosition;
            mWriteStart = mSystemPosition;
            if (!ok)
                n = BytesLanded(start, mPosition, n);
            return ok;
        }
        if (!EnsureBuffer(mWriteBuffer, mWriteSize)) {
            n = done;
            return false;
        }
        if (mWriteCount == 0)
            mWriteStart = mSystemPosition;
        uint32_t space = mWriteSize - mWriteCount;
        uint32_t k = remaining < space ? remaining : space;
        std::memcpy(mWriteBuffer + mWriteCount, in + done, k);
        mWriteCount += k;
        mPosition += k;
        done += k;
        if (mWriteCount == mWriteSize && !WriteOutBuffer()) {
            mPosition = mSystemPosition;
            n = BytesLanded(start, mPosition, n);
            return false;
        }
    }
    return true;
}

bool cXKFile::Flush() {
    if (!mOpen)
        return false;
    mLengthCached = false;
    return WriteOutBuffer();
}

bool cXKFile::FlushToDisk() {
    if (!mOpen)
        return false;
    if (!plat::FlushFileBuffers(mHandle)) {
        RecordError();
        return false;
    }
    return true;
}

bool cXKFile::Remove() {
    if (mOpen)
        Close();
    if (!plat::DeleteFile(mPath.CStr())) {
        RecordError();
        return false;
    }
    return true;
}

bool cXKFile::Rename(const cIJBString& newPath) {
    if (mOpen)
        Close();
    // The object keeps naming the file it had when the move fails, so that a
    // later Remove cannot hit an unrelated file at the new path.
    if (!plat::MoveFile(mPath.CStr(), newPath.CStr(), plat::kMoveFileCopyAllowed)) {
        RecordError();
        return false;
    }
    mPath.SetCStr(newPath.CStr());
    return true;
}

bool cXKFile::Exists() {
    if (plat::GetFileAttributes(mPath.CStr()) == plat::kInvalidFileAttributes) {
        RecordError();
        return false;
    }
    return true;
}

bool cXKFile::CopyFromFile(cIJBFile* file, bool overwrite) {
    const char* from = file ? file->GetPathCStr() : nullptr;
    if (!from) {
        RecordErrorCode(plat::kErrorInvalidParameter);
        return false;
    }
    if (!plat::CopyFile(from, mPath.CStr(), !overwrite)) {
        RecordError();
        return false;
    }
    return true;
}

bool cXKFile::CopyFromPath(const cIJBString& path, bool overwrite) {
    if (!plat::CopyFile(path.CStr(), mPath.CStr(), !overwrite)) {
        RecordError();
        return false;
    }
    return true;
}

cIJBString* cXKFile::GetPath() { return &mPath; }

void cXKFile::GetPathText(cIJBString& out) { out.SetCStr(mPath.CStr()); }

const char* cXKFile::GetPathCStr() { return mPath.CStr(); }

void cXKFile::SetPathCStr(const char* path) {
    if (path)
        mPath.SetCStr(path);
}

void cXKFile::SetPathString(const cIJBString& path) { mPath.SetCStr(path.CStr()); }

bool cXKFile::GetModes(uint32_t& access, uint32_t& creation, uint32_t& share) {
    if (!mOpen)
        return false;
    access = mAccess;
    creation = mCreation;
    share = mShare;
    return true;
}

void cXKFile::GetBufferSizes(uint32_t& readSize, uint32_t& writeSize) {
    readSize = mReadSize;
    writeSize = mWriteSize;
}

bool cXKFile::SetBufferSizes(int32_t readSize, int32_t writeSize) {
    uint32_t read = NormaliseBufferSize(readSize);
    uint32_t write = NormaliseBufferSize(writeSize);
    if (read != mReadSize) {
        if (read < mReadSize)
            mReadCount = 0;
        ResizeStorage(mReadBuffer, read);
        if (!mReadBuffer)
            mReadCount = 0;
        mReadSize = read;
    }
    if (write != mWriteSize) {
        // Bytes are written out whenever they might not fit the new storage.
        if (write < mWriteSize || mWriteCount != 0)
            WriteOutBuffer();
        ResizeStorage(mWriteBuffer, write);
        mWriteSize = write;
    }
    return true;
}

bool CreatePathlessFile(uint32_t iid, void** out) {
    if (!out)
        return false;
    cXKFile* file = nullptr;
    try {
        file = new cXKFile();
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!file->QueryInterface(iid, out)) {
        file->Release();
        return false;
    }
    return true;
}
