#include "framework/io/h/JBPath.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "framework/io/h/XKFile.h"
#include "framework/system/h/JBMemory.h"
#include "framework/text/h/JBString.h"
#include "platform/h/PlatClock.h"
#include "platform/h/PlatDir.h"
#include "platform/h/PlatError.h"
#include "platform/h/PlatFile.h"

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string_view View(const cIJBString& s) { return std::string_view(s.Data(), s.Length()); }

std::string_view View(const char* s) { return s ? std::string_view(s) : std::string_view(); }

void Store(cIJBString& out, std::string_view text) {
    out.SetChars(text.data(), static_cast<uint32_t>(text.size()));
}

std::string Lowered(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = Lower(c);
    return r;
}

bool HasDrive(std::string_view path) { return path.size() >= 2 && path[1] == ':'; }

struct Parts {
    std::string_view drive, dir, name, ext;
};

Parts Split(std::string_view path) {
    Parts p;
    std::string_view rest = path;
    if (HasDrive(path)) {
        p.drive = path.substr(0, 2);
        rest = path.substr(2);
    }
    size_t lastSep = rest.find_last_of("\\/");
    std::string_view file = rest;
    if (lastSep != std::string_view::npos) {
        p.dir = rest.substr(0, lastSep + 1);
        file = rest.substr(lastSep + 1);
    }
    size_t dot = file.rfind('.');
    if (dot != std::string_view::npos) {
        p.name = file.substr(0, dot);
        p.ext = file.substr(dot);
    } else {
        p.name = file;
    }
    return p;
}

std::string Join(std::string_view drive, std::string_view dir, std::string_view name,
                 std::string_view ext) {
    std::string r;
    if (!drive.empty()) {
        r += drive[0];
        r += ':';
    }
    if (!dir.empty()) {
        r += dir;
        if (!IsSep(dir.back()))
            r += '\\';
    }
    r += name;
    if (!ext.empty()) {
        if (ext[0] != '.')
            r += '.';
        r += ext;
    }
    return r;
}

// Copies as much of text as fits into a buffer of `bytes` bytes.
void CopyCut(char* out, uint32_t bytes, std::string_view text) {
    if (!out || bytes == 0)
        return;
    size_t n = std::min<size_t>(text.size(), bytes - 1);
    if (n)
        std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

bool IsDriveComponent(std::string_view c) { return c.size() == 2 && IsLetter(c[0]) && c[1] == ':'; }

// The resolver of ResolvePathAgainstBase without its output rules: the
// folded text, or false.
bool Resolve(std::string_view path, std::string_view base, std::string& result) {
    if (base.size() > kJBMaxPathLength)
        return false;
    std::string work(base);
    if (!work.empty() && !IsSep(work.back()))
        work += '\\';
    work += path;
    if (work.size() > kJBMaxPathLength)
        return false;

    struct Component {
        std::string_view text;
        char sep;  // 0 for the last component without a separator
    };
    std::vector<Component> kept;
    size_t pos = 0;
    while (pos < work.size()) {
        size_t end = pos;
        while (end < work.size() && !IsSep(work[end]))
            ++end;
        std::string_view text(work.data() + pos, end - pos);
        char sep = end < work.size() ? work[end] : 0;
        pos = end < work.size() ? end + 1 : end;
        if (text == ".")
            continue;
        if (text == "..") {
            // Above a drive or a root there is nothing to go up to.
            if (kept.empty() || kept.back().text.empty() || IsDriveComponent(kept.back().text))
                return false;
            kept.pop_back();
            continue;
        }
        kept.push_back({text, sep});
    }

    result.clear();
    for (const Component& c : kept) {
        result += c.text;
        if (c.sep)
            result += c.sep;
    }
    bool onlySeparators = !result.empty() && result.find_first_not_of("\\/") == std::string::npos;
    if (!result.empty() && IsSep(result.back()) && !onlySeparators)
        result.pop_back();
    if (IsDriveComponent(result))
        result += '\\';
    if (!path.empty() && IsSep(path.back()) && (result.empty() || !IsSep(result.back())))
        result += '\\';
    return true;
}

char* Deliver(const std::string& result, char* out, uint32_t maxLength) {
    if (!out) {
        char* block = static_cast<char*>(JBMemAlloc(result.size() + 1));
        if (!block)
            return nullptr;
        std::memcpy(block, result.c_str(), result.size() + 1);
        return block;
    }
    if (result.size() + 1 > maxLength)
        return nullptr;
    std::memcpy(out, result.c_str(), result.size() + 1);
    return out;
}

bool FullPath(std::string_view path, std::string& result) {
    std::string base;
    std::string_view rest = path;
    if (path.size() >= 2 && IsSep(path[0]) && IsSep(path[1])) {
        base = "\\\\";
        rest = path.substr(2);
    } else if (!path.empty() && IsSep(path[0])) {
        // One leading separator: the root of the file system.
        base.assign(1, path[0]);
        rest = path.substr(1);
    } else if (path.size() >= 2 && IsLetter(path[0]) && path[1] == ':') {
        rest = path.substr(2);
        if (rest.empty() || !IsSep(rest[0]))
            return false;  // drives have no current folder here
        base = std::string(1, Upper(path[0])) + ":\\";
        rest = rest.substr(1);
    } else {
        std::error_code ec;
        std::filesystem::path cwd = std::filesystem::current_path(ec);
        if (ec)
            return false;
        base = cwd.string();
        if (base.size() > kJBMaxPathLength)
            return false;
        if (base.empty() || !IsSep(base.back()))
            base += '\\';
    }
    return Resolve(rest, base, result);
}

bool IsAbsoluteClean(std::string_view path) {
    bool absolute = (!path.empty() && IsSep(path[0])) ||
                    (path.size() >= 3 && IsLetter(path[0]) && path[1] == ':' && IsSep(path[2]));
    if (!absolute)
        return false;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find_first_of("\\/", pos);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view c = path.substr(pos, end - pos);
        if (c == "." || c == "..")
            return false;
        pos = end + 1;
    }
    return true;
}

bool StartsWith(std::string_view prefix, std::string_view path) {
    if (prefix.empty())
        return true;
    if (path.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = prefix[i], b = path[i];
        if (IsSep(a)) {
            if (!IsSep(b))
                return false;
        } else if (Lower(a) != Lower(b)) {
            return false;
        }
    }
    return IsSep(prefix.back()) || path.size() == prefix.size() || IsSep(path[prefix.size()]);
}

bool IsShortcutName(std::string_view path) {
    if (path.size() < 4)
        return false;
    return Lowered(path.substr(path.size() - 4)) == ".lnk";
}

uint32_t AttributeBitFor(uint32_t flag) {
    switch (flag) {
    case kJBPathArchive:
        return plat::kFileAttributeArchive;
    case kJBPathHidden:
        return plat::kFileAttributeHidden;
    case kJBPathSystem:
        return plat::kFileAttributeSystem;
    case kJBPathReadOnly:
        return plat::kFileAttributeReadonly;
    default:
        return 0;
    }
}

}  // namespace

// ---- Path texts -----------------------------------------------------------

void SplitPathParts(const char* path, char* drive, char* dir, char* name, char* ext) {
    Parts p = Split(View(path));
    CopyCut(drive, kJBPathDriveBytes, p.drive);
    CopyCut(dir, kJBPathPartBytes, p.dir);
    CopyCut(name, kJBPathPartBytes, p.name);
    CopyCut(ext, kJBPathPartBytes, p.ext);
}

void MakePathParts(char* buffer, const char* drive, const char* dir, const char* name,
                   const char* ext, uint32_t bufferBytes) {
    CopyCut(buffer, bufferBytes, Join(View(drive), View(dir), View(name), View(ext)));
}

void SplitPath(const cIJBString& path, cIJBString* drive, cIJBString* dir, cIJBString* name,
               cIJBString* ext) {
    // The parts point into path, which may be one of the outputs.
    std::string copy(View(path));
    Parts p = Split(copy);
    if (drive)
        Store(*drive, p.drive);
    if (dir)
        Store(*dir, p.dir);
    if (name)
        Store(*name, p.name);
    if (ext)
        Store(*ext, p.ext);
}

void MakePath(cIJBString& out, const cIJBString* drive, const cIJBString* dir,
              const cIJBString* name, const cIJBString* ext) {
    std::string r = Join(drive ? View(*drive) : std::string_view(), dir ? View(*dir) : std::string_view(),
                         name ? View(*name) : std::string_view(), ext ? View(*ext) : std::string_view());
    Store(out, r);
}

bool GetPathDirectory(const cIJBString& path, cIJBString& out) {
    std::string copy(View(path));
    Parts p = Split(copy);
    std::string r(p.drive);
    r += p.dir;
    Store(out, r);
    return !r.empty();
}

bool GetPathFileName(const cIJBString& path, cIJBString& out, bool withExtension) {
    std::string copy(View(path));
    Parts p = Split(copy);
    std::string r(p.name);
    if (withExtension)
        r += p.ext;
    Store(out, r);
    return !r.empty();
}

bool GetPathExtension(const cIJBString& path, cIJBString& out) {
    std::string copy(View(path));
    std::string r(Split(copy).ext);
    Store(out, r);
    return !r.empty();
}

bool GetDriveRoot(const cIJBString& path, cIJBString& out) {
    std::string copy(View(path));
    Parts p = Split(copy);
    if (p.drive.empty())
        return false;
    std::string r(p.drive);
    r += '\\';
    Store(out, r);
    return true;
}

bool SplitPathComponents(const char* path, JBPathComponent* slots, uint32_t& count) {
    uint32_t capacity = count;
    count = 0;
    std::string_view p = View(path);
    if (!slots || capacity == 0 || p.empty())
        return false;

    auto put = [&](std::string_view text) {
        if (text.empty() || text.size() > 254)
            return false;
        std::memcpy(slots[count], text.data(), text.size());
        size_t n = text.size();
        if (!IsSep(text.back()))
            slots[count][n++] = '\\';
        slots[count][n] = '\0';
        ++count;
        return true;
    };

    size_t pos = p.size();
    while (pos > 0) {
        if (count + 1 == capacity) {
            if (!put(p.substr(0, pos)))
                break;
            return true;
        }
        size_t bodyEnd = IsSep(p[pos - 1]) ? pos - 1 : pos;
        size_t start = bodyEnd;
        while (start > 0 && !IsSep(p[start - 1]))
            --start;
        if (start == bodyEnd && p.substr(0, bodyEnd).find_first_not_of("\\/") == std::string_view::npos)
            start = 0;  // the leading separators: the root
        else if (start == bodyEnd)
            break;      // an empty component between two separators
        if (!put(p.substr(start, pos - start)))
            break;
        pos = start;
    }
    if (pos == 0)
        return true;
    count = 0;
    return false;
}

char* ResolvePathAgainstBase(char* out, const char* path, uint32_t maxLength, const char* base) {
    if (!path)
        return nullptr;
    std::string result;
    if (!Resolve(path, View(base), result))
        return nullptr;
    return Deliver(result, out, maxLength);
}

char* GetFullPathText(char* out, const char* path, uint32_t maxLength) {
    if (!path)
        return nullptr;
    std::string result;
    if (!FullPath(path, result))
        return nullptr;
    return Deliver(result, out, maxLength);
}

bool GetFullPath(cIJBString& out, const cIJBString& path) {
    std::string result;
    if (!FullPath(View(path), result) || result.size() + 1 > kJBMaxPathLength)
        return false;
    Store(out, result);
    return true;
}

bool ResolvePathToString(cIJBString& out, const cIJBString& path, const cIJBString* base) {
    std::string result;
    if (!Resolve(View(path), base ? View(*base) : std::string_view(), result) ||
        result.size() + 1 > kJBMaxPathLength)
        return false;
    Store(out, result);
    return true;
}

bool MakeAbsolutePath(cIJBString& out, const cIJBString& path, const cIJBString* base) {
    if (IsAbsoluteClean(View(path))) {
        std::string copy(View(path));
        Store(out, copy);
        return true;
    }
    if (base && base->Length() > 0)
        return ResolvePathToString(out, path, base);
    return GetFullPath(out, path);
}

bool IsAbsoluteCleanPath(const cIJBString& path) { return IsAbsoluteClean(View(path)); }

bool IsAbsoluteCleanPath(const char* path) { return IsAbsoluteClean(View(path)); }

bool IsValidFileNameChar(char c) { return std::strchr("\"*/:<>?\\|", c) == nullptr || c == '\0'; }

bool PathStartsWith(const cIJBString& prefix, const cIJBString& path) {
    return StartsWith(View(prefix), View(path));
}

bool PathStartsWith(const char* prefix, const char* path) { return StartsWith(View(prefix), View(path)); }

bool WildcardMatch(const char* text, const char* pattern) {
    return plat::MatchWildcard(View(text), View(pattern), false);
}

bool WildcardMatchMaybeNoCase(const char* text, const char* pattern, bool caseSensitive) {
    return plat::MatchWildcard(View(text), View(pattern), !caseSensitive);
}

bool WildcardMatchMaybeNoCase(const cIJBString& text, const cIJBString& pattern, bool caseSensitive) {
    return plat::MatchWildcard(View(text), View(pattern), !caseSensitive);
}

void MakeDirectoryPath(cIJBString& path, char separator) {
    std::string r(View(path));
    for (char& c : r)
        if (IsSep(c))
            c = separator;
    if (r.empty() || !IsSep(r.back()))
        r += separator;
    Store(path, r);
}

void TruncateTextBytes(cIJBString& text, uint32_t maxBytes) {
    uint32_t length = text.Length();
    if (length <= maxBytes)
        return;
    const char* data = text.Data();
    uint32_t cut = maxBytes;
    // Back up over continuation bytes so that no character is split.
    while (cut > 0 && (static_cast<unsigned char>(data[cut]) & 0xC0) == 0x80)
        --cut;
    text.Resize(cut);
}

// ---- The file system --------------------------------------------------------

bool PathExists(const cIJBString& path) {
    return plat::GetFileAttributes(View(path)) != plat::kInvalidFileAttributes;
}

bool PathMatchesAttributes(const cIJBString& path, uint32_t flags) {
    uint32_t attributes = plat::GetFileAttributes(View(path));
    if (attributes == plat::kInvalidFileAttributes)
        return false;
    attributes &= 0xFF;
    if ((flags & kJBPathWritable) && (attributes & plat::kFileAttributeReadonly))
        return false;
    if ((flags & kJBPathDirectory) && !(attributes & plat::kFileAttributeDirectory))
        return false;
    if ((flags & kJBPathShortcut) && !(flags & kJBPathNoShortcutCheck)) {
        std::string copy(View(path));
        if (ResolveShortcut(copy.c_str(), nullptr, 0) == 0)
            return false;
    }
    if ((flags & kJBPathArchive) && !(attributes & plat::kFileAttributeArchive))
        return false;
    if ((flags & kJBPathHidden) && !(attributes & plat::kFileAttributeHidden))
        return false;
    if ((flags & kJBPathSystem) && !(attributes & plat::kFileAttributeSystem))
        return false;
    if ((flags & kJBPathReadOnly) && !(attributes & plat::kFileAttributeReadonly))
        return false;
    return true;
}

bool FileAttributeOp(const cIJBString& path, uint32_t flags, bool on) {
    uint32_t attributes = plat::GetFileAttributes(View(path));
    if (attributes == plat::kInvalidFileAttributes)
        return false;
    if (flags & (kJBPathDirectory | kJBPathShortcut))
        return false;
    uint32_t changed = attributes;
    if (flags & kJBPathWritable) {
        if (on)
            changed &= ~plat::kFileAttributeReadonly;
        else
            changed |= plat::kFileAttributeReadonly;
    }
    for (uint32_t flag : {kJBPathArchive, kJBPathHidden, kJBPathSystem, kJBPathReadOnly}) {
        if (!(flags & flag))
            continue;
        if (on)
            changed |= AttributeBitFor(flag);
        else
            changed &= ~AttributeBitFor(flag);
    }
    if (changed == attributes)
        return true;
    return plat::SetFileAttributes(View(path), changed);
}

bool DeleteFilePath(const cIJBString& path) { return plat::DeleteFile(View(path)); }

bool MoveFilePath(const cIJBString& from, const cIJBString& to) {
    return plat::MoveFile(View(from), View(to), plat::kMoveFileCopyAllowed);
}

bool CopyFilePath(const cIJBString& from, const cIJBString& to, bool overwrite) {
    return plat::CopyFile(View(from), View(to), !overwrite);
}

int32_t GetFileSizeByPath(const cIJBString& path) {
    plat::FindFile find;
    plat::FindData data;
    if (!find.First(View(path), data))
        return -1;
    if (data.size > 0x7FFFFFFFu) {
        plat::SetLastError(plat::kErrorFileTooLarge);
        return -1;
    }
    return static_cast<int32_t>(data.size);
}

bool TruncateFileByPath(const cIJBString& path, bool truncate) {
    uint32_t access = plat::kGenericRead | (truncate ? plat::kGenericWrite : 0);
    plat::FileHandle file = plat::CreateFile(View(path), access,
                                             plat::kFileShareRead | plat::kFileShareWrite,
                                             plat::kOpenAlways);
    if (file == plat::kInvalidFileHandle)
        return false;
    bool ok = true;
    if (truncate)
        ok = plat::SetFilePointer(file, 0, plat::kFileBegin, nullptr) && plat::SetEndOfFile(file);
    plat::CloseFile(file);
    return ok;
}

int64_t GetFileTimeByPath(const cIJBString& path, int kind) {
    int64_t creation = 0, modification = 0, access = 0;
    if (kind < kJBFileTimeCreation || kind > kJBFileTimeAccess)
        return 0;
    if (!plat::GetFileTimes(View(path), &creation, &modification, &access))
        return 0;
    return kind == kJBFileTimeCreation ? creation : kind == kJBFileTimeModification ? modification : access;
}

bool SetFileTimeByPath(const cIJBString& path, int kind, int64_t time) {
    if (kind == kJBFileTimeModification)
        return plat::SetFileTimes(View(path), &time, nullptr);
    if (kind == kJBFileTimeAccess)
        return plat::SetFileTimes(View(path), nullptr, &time);
    return false;
}

bool GetTempDirectory(cIJBString& out) {
    std::string dir = plat::GetTempPath();
    if (dir.empty())
        return false;
    Store(out, dir);
    return true;
}

bool GetVolumeLabel(const cIJBString&, cIJBString&) { return false; }

uint64_t GetDiskFreeSpaceByPath(const cIJBString& path) {
    std::string where(View(path));
    if (HasDrive(where))
        where = "/";
    // The nearest folder that exists holds what the path would be written to.
    while (!where.empty() && plat::GetFileAttributes(where) == plat::kInvalidFileAttributes) {
        size_t cut = where.find_last_of("\\/");
        if (cut == std::string::npos)
            where.clear();
        else
            where.resize(cut == 0 ? 1 : cut);
        if (where.size() == 1 && IsSep(where[0]))
            break;
    }
    if (where.empty())
        where = ".";
    uint64_t freeBytes = 0;
    if (!plat::GetDiskFreeSpace(where, &freeBytes, nullptr, nullptr))
        return 0;
    return freeBytes;
}

bool MakeTempFilePathIn(const cIJBString& directory, cIJBString& prefix, const cIJBString* ext) {
    int64_t now = plat::WallSeconds();
    std::string dir(View(directory));
    std::string extension = ext ? std::string(View(*ext)) : std::string(".tmp");
    cXKString cut(prefix);
    TruncateTextBytes(cut, 244);
    std::string name = cut.Length() ? std::string(View(cut)) : std::string("XK_");

    for (int64_t i = 0; i < 10000; ++i) {
        char number[24];
        std::snprintf(number, sizeof number, "%lld", static_cast<long long>(now - i));
        std::string candidate = dir + name + number + extension;
        cXKFile* file = new cXKFile(candidate.c_str());
        file->AddRef();
        bool opened = file->Open(kJBFileAccessRead | kJBFileAccessWrite, kJBFileCreateNew, 0);
        uint32_t error = file->GetErrorCode();
        if (opened)
            file->Close();
        file->Release();
        if (opened) {
            Store(prefix, candidate);
            return true;
        }
        // Only a name that is taken is worth another try; a missing or
        // unwritable folder fails the same way ten thousand times.
        if (error != plat::kErrorFileExists && error != plat::kErrorAlreadyExists &&
            error != kJBFileErrorAlreadyExisted)
            return false;
    }
    return false;
}

bool MakeTempFilePath(cIJBString& prefix, const cIJBString* ext) {
    cXKString dir;
    if (!GetTempDirectory(dir))
        return false;
    return MakeTempFilePathIn(dir, prefix, ext);
}

bool CanWriteFile(const cIJBString& path) {
    if (PathExists(path)) {
        cXKFile* file = new cXKFile(path);
        file->AddRef();
        bool opened = file->Open(kJBFileAccessWrite, kJBFileOpenExisting, kJBFileShareRead);
        if (opened)
            file->Close();
        file->Release();
        return opened;
    }
    bool created = TruncateFileByPath(path, false);
    if (created)
        DeleteFilePath(path);
    return created;
}

int32_t ResolveShortcut(const char* path, char* out, uint32_t maxLength) {
    (void)out;
    (void)maxLength;
    if (!path || !IsShortcutName(path))
        return 0;
    // There is no shell-link service to ask: a shortcut never resolves.
    return -1;
}

bool ResolveShortcutWide(const char16_t* path, char16_t* out, uint32_t maxLength) {
    (void)path;
    (void)out;
    (void)maxLength;
    return false;
}
