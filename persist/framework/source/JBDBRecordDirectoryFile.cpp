#include "persist/framework/h/JBDBRecordDirectoryFile.h"

#include <string_view>
#include <utility>

#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKFile.h"
#include "framework/system/h/JBRefCount.h"
#include "platform/h/PlatFile.h"

namespace {

constexpr int32_t kBufferSize = 4096;

std::string_view View(const cIJBString& s) { return std::string_view(s.Data(), s.Length()); }

cXKFile* NewFile(const cIJBString& path) {
    auto* file = new cXKFile(path);
    file->AddRef();
    return file;
}

bool NewString(cIJBString** out, const char* chars, uint32_t n) {
    if (!out)
        return false;
    auto* s = new cXKString(chars, n);
    s->AddRef();
    *out = s;
    return true;
}

// Where the name begins: after the last separator.
uint32_t NameStart(const cIJBString& path) {
    uint32_t at = path.Length();
    while (at > 0 && path.Data()[at - 1] != '\\' && path.Data()[at - 1] != '/')
        --at;
    return at;
}

}  // namespace

cJBDBRecordDirectoryFile::cJBDBRecordDirectoryFile(cIJBPersistDBSegment* segment) : cJBDBRecord({}, 0) {
    SetSegment(segment);
}

cJBDBRecordDirectoryFile::~cJBDBRecordDirectoryFile() {
    if (mOpen)
        AbortFile();
    ReleaseContents();
}

void cJBDBRecordDirectoryFile::ReleaseContents() {
    if (cXKFile* file = std::exchange(mFile, nullptr)) {
        file->Close();
        file->Release();
    }
}

bool cJBDBRecordDirectoryFile::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(static_cast<cIJBPersistDBRecordDirectoryFile*>(this), iid, out,
                             {kJBIID_cIJBPersistDBRecordDirectoryFile}) ||
           cJBDBRecord::QueryInterface(iid, out);
}

uint32_t cJBDBRecordDirectoryFile::AddRef() { return cJBDBRecord::AddRef(); }
uint32_t cJBDBRecordDirectoryFile::Release() { return cJBDBRecord::Release(); }

cXKFile* cJBDBRecordDirectoryFile::Active() const { return mOpen ? mFile : nullptr; }

void cJBDBRecordDirectoryFile::DropTemp() {
    if (mTempPath.Length())
        DeleteFilePath(mTempPath);
    mTempPath.SetCStr("");
}

bool cJBDBRecordDirectoryFile::Open(const cJBResourceKey& key, const cIJBString& path, int32_t kind) {
    const bool writes = kind == kJBFileRecordWrite || kind == kJBFileRecordCreate;
    SetAccess(kind == kJBFileRecordRead ? kJBRecordAccessRead : writes ? kJBRecordAccessWrite : 0);
    if (mOpen)
        return false;
    mKind = kind;
    mPath.AssignString(path);
    ReleaseContents();

    if (kind == kJBFileRecordRead) {
        mFile = NewFile(path);
        mFile->SetBufferSizes(kBufferSize, -1);
        if (!mFile->Open(kJBFileAccessRead, kJBFileOpenExisting, kJBFileShareRead)) {
            ReleaseContents();
            return false;
        }
    } else if (writes) {
        // A replacement needs a target it may write; a creation needs none.
        if (kind == kJBFileRecordWrite ? !CanWriteFile(path) : PathExists(path))
            return false;
        cXKString folder;
        GetPathDirectory(path, folder);
        cXKString temp(kJBFileRecordTempPrefix);
        const cXKString extension(kJBFileRecordTempExtension);
        if (!MakeTempFilePathIn(folder, temp, &extension))
            return false;
        mTempPath = temp;
        if (kind == kJBFileRecordWrite)
            plat::CopyFileMode(View(path), View(mTempPath));
        mFile = NewFile(mTempPath);
        mFile->SetBufferSizes(-1, kBufferSize);
        if (!mFile->Open(kJBFileAccessRead | kJBFileAccessWrite, kJBFileCreateAlways, kJBFileShareRead)) {
            ReleaseContents();
            DropTemp();
            return false;
        }
    } else {
        return false;
    }
    SetKey(key);
    mOpen = true;
    return true;
}

bool cJBDBRecordDirectoryFile::CommitFile() {
    if (!mOpen)
        return false;
    mOpen = false;
    const int32_t kind = std::exchange(mKind, kJBFileRecordNone);
    if (kind == kJBFileRecordRead) {
        ReleaseContents();
        return true;
    }
    // The bytes must be on the disk before the name points at them.
    bool ok = mFile->Flush() && mFile->FlushToDisk();
    ok = mFile->Close() && ok;
    ReleaseContents();
    if (ok) {
        const uint32_t flags = kind == kJBFileRecordWrite ? plat::kMoveFileReplaceExisting : 0;
        ok = plat::MoveFile(View(mTempPath), View(mPath), flags);
    }
    if (ok)
        mTempPath.SetCStr("");
    else
        DropTemp();
    return ok;
}

bool cJBDBRecordDirectoryFile::AbortFile() {
    if (!mOpen)
        return false;
    mOpen = false;
    const int32_t kind = std::exchange(mKind, kJBFileRecordNone);
    ReleaseContents();
    DropTemp();
    return kind == kJBFileRecordWrite || kind == kJBFileRecordCreate;
}

uint32_t cJBDBRecordDirectoryFile::GetSize() {
    cXKFile* file = Active();
    return file ? file->GetLength() : 0xFFFFFFFFu;
}

bool cJBDBRecordDirectoryFile::Read(void* buffer, uint32_t n) {
    cXKFile* file = Active();
    return file && mKind == kJBFileRecordRead && file->ReadExact(buffer, n);
}

bool cJBDBRecordDirectoryFile::Write(const void* buffer, uint32_t n) {
    cXKFile* file = Active();
    return file && mKind != kJBFileRecordRead && file->WriteExact(buffer, n);
}

uint32_t cJBDBRecordDirectoryFile::ReadAvailable(void* buffer, uint32_t n) {
    cXKFile* file = Active();
    if (!file || mKind != kJBFileRecordRead)
        return 0;
    uint32_t got = n;
    return file->Read(buffer, got) ? got : 0;
}

uint32_t cJBDBRecordDirectoryFile::WriteCounted(const void* buffer, uint32_t n) {
    cXKFile* file = Active();
    if (!file || mKind == kJBFileRecordRead)
        return 0;
    uint32_t put = n;
    return file->Write(buffer, put) ? put : 0;
}

bool cJBDBRecordDirectoryFile::GetPosition(uint32_t& position) {
    cXKFile* file = Active();
    position = 0;
    if (!file)
        return false;
    position = static_cast<uint32_t>(file->GetPosition());
    return true;
}

uint32_t cJBDBRecordDirectoryFile::GetPosition() {
    cXKFile* file = Active();
    return file ? static_cast<uint32_t>(file->GetPosition()) : 0xFFFFFFFFu;
}

bool cJBDBRecordDirectoryFile::SeekAbsolute(int64_t target) {
    cXKFile* file = Active();
    if (!file || target < 0 || target > static_cast<int64_t>(file->GetLength()) || target > INT32_MAX)
        return false;
    return file->SeekTo(static_cast<int32_t>(target)) == target;
}

bool cJBDBRecordDirectoryFile::Seek(uint32_t position, uint32_t origin) {
    cXKFile* file = Active();
    if (!file)
        return false;
    switch (origin) {
    case 0:
        return SeekAbsolute(position);
    case 1:
        return SeekAbsolute(static_cast<int64_t>(file->GetPosition()) + position);
    case 2:
        return SeekAbsolute(static_cast<int64_t>(file->GetLength()) + position);
    default:
        return false;
    }
}

bool cJBDBRecordDirectoryFile::SetPosition(uint32_t position) { return SeekAbsolute(position); }

bool cJBDBRecordDirectoryFile::Skip(uint32_t n) { return Seek(n, 1); }

bool cJBDBRecordDirectoryFile::SeekBy(int32_t delta) {
    cXKFile* file = Active();
    return file && SeekAbsolute(static_cast<int64_t>(file->GetPosition()) + delta);
}

bool cJBDBRecordDirectoryFile::SetLength(uint32_t size) {
    cXKFile* file = Active();
    if (!file || mKind == kJBFileRecordRead || !file->SetLength(size))
        return false;
    // A shorter record must not leave the position past its end.
    if (static_cast<uint32_t>(file->GetPosition()) > size)
        file->SeekTo(static_cast<int32_t>(size));
    return true;
}

bool cJBDBRecordDirectoryFile::Flush() {
    cXKFile* file = Active();
    if (!file)
        return false;
    return mKind == kJBFileRecordRead || file->Flush();
}

bool cJBDBRecordDirectoryFile::GetPathString(cIJBString** out) {
    return mOpen && NewString(out, mPath.Data(), mPath.Length());
}

bool cJBDBRecordDirectoryFile::GetFileName(cIJBString** out) {
    if (!mOpen)
        return false;
    const uint32_t start = NameStart(mPath);
    return NewString(out, mPath.Data() + start, mPath.Length() - start);
}

bool cJBDBRecordDirectoryFile::GetExtension(cIJBString** out) {
    if (!mOpen)
        return false;
    const uint32_t start = NameStart(mPath);
    uint32_t dot = mPath.Length();
    while (dot > start && mPath.Data()[dot - 1] != '.')
        --dot;
    if (dot == start)
        return NewString(out, "", 0);
    return NewString(out, mPath.Data() + dot, mPath.Length() - dot);
}
