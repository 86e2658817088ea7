#include "platform/h/PlatDir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/h/PlatEnv.h"
#include "platform/h/PlatError.h"
#include "platform/h/PlatFile.h"

namespace plat {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Greedy match with one backtracking point: the last '*' seen. Linear in
// practice and never exponential, whatever the pattern.
bool MatchWildcard(std::string_view text, std::string_view pattern, bool ignoreCase) {
    auto same = [ignoreCase](char a, char b) { return ignoreCase ? LowerAscii(a) == LowerAscii(b) : a == b; };
    size_t t = 0, p = 0;
    size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            if (p + 1 == pattern.size())
                return true;  // a final star takes the rest at once
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], text[t]))) {
            ++p;
            ++t;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

namespace {

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

uint32_t AttributesOf(const struct stat& st, bool isLink, std::string_view name) {
    uint32_t attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= kAttributeDirectory;
    else
        attributes |= kAttributeArchive;
    if (!(st.st_mode & S_IWUSR))
        attributes |= kAttributeReadOnly;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..")
        attributes |= kAttributeHidden;
    if (isLink)
        attributes |= kAttributeReparsePoint;
    return attributes;
}

void FillFromStat(FindData& out, const struct stat& st, bool isLink) {
    out.attributes = AttributesOf(st, isLink, out.name);
    out.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    out.creationTime = st.st_ctim.tv_sec;
    out.modificationTime = st.st_mtim.tv_sec;
    out.accessTime = st.st_atim.tv_sec;
}

// Describes one entry of an open folder. A link reports the kind of its
// target; a dangling link is a file-like entry of its own.
bool DescribeAt(int dirFd, const std::string& name, FindData& out) {
    struct stat st;
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    out.name = name;
    if (S_ISLNK(st.st_mode)) {
        struct stat target;
        if (fstatat(dirFd, name.c_str(), &target, 0) == 0) {
            FillFromStat(out, target, true);
            return true;
        }
    }
    FillFromStat(out, st, S_ISLNK(st.st_mode));
    return true;
}

// Folder entries first as NTFS gives them, then by name without case, ties
// by bytes, so that a listing is the same on every run.
bool ListOrder(const FindData& a, const FindData& b) {
    auto rank = [](const std::string& n) { return n == "." ? 0 : n == ".." ? 1 : 2; };
    int ra = rank(a.name), rb = rank(b.name);
    if (ra != rb)
        return ra < rb;
    size_t n = std::min(a.name.size(), b.name.size());
    for (size_t i = 0; i < n; ++i) {
        char ca = LowerAscii(a.name[i]), cb = LowerAscii(b.name[i]);
        if (ca != cb)
            return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb);
    }
    if (a.name.size() != b.name.size())
        return a.name.size() < b.name.size();
    return a.name < b.name;
}

uint32_t FolderError(int err) {
    if (err == ENOENT || err == ENOTDIR)
        return kErrorPathNotFound;
    return ErrorFromErrno(err);
}

std::string StripTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

}  // namespace

bool MatchFileName(std::string_view name, std::string_view pattern) {
    if (MatchWildcard(name, pattern, true))
        return true;
    // "name.*" also names "name": the old short-name rule that "*.*" lists
    // everything, files without an extension included.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos)
        return MatchWildcard(name, pattern.substr(0, pattern.size() - 2), true);
    return false;
}

struct FindFile::State {
    std::vector<FindData> entries;
    size_t next = 0;
};

FindFile::FindFile() = default;
FindFile::~FindFile() = default;

bool FindFile::IsOpen() const { return mState != nullptr; }

void FindFile::Close() { mState.reset(); }

bool FindFile::First(std::string_view pattern, FindData& out) {
    Close();
    size_t cut = pattern.find_last_of("\\/");
    std::string_view folder = cut == std::string_view::npos ? std::string_view() : pattern.substr(0, cut + 1);
    std::string_view last = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
    if (last.empty()) {
        SetLastError(pattern.empty() ? kErrorPathNotFound : kErrorFileNotFound);
        return false;
    }

    auto state = std::make_unique<State>();
    if (HasWildcard(last)) {
        std::string systemFolder = folder.empty() ? std::string(".") : ToSystemPath(folder);
        DIR* dir = opendir(systemFolder.c_str());
        if (!dir) {
            SetLastError(FolderError(errno));
            return false;
        }
        bool isRoot = StripTrailingSeparators(systemFolder) == "/";
        int dirFd = dirfd(dir);
        while (struct dirent* e = readdir(dir)) {
            std::string name = e->d_name;
            if (isRoot && (name == "." || name == ".."))
                continue;
            if (!MatchFileName(name, last))
                continue;
            FindData data;
            if (DescribeAt(dirFd, name, data))
                state->entries.push_back(std::move(data));
        }
        closedir(dir);
        std::sort(state->entries.begin(), state->entries.end(), ListOrder);
    } else {
        std::string full = ToSystemPath(pattern);
        FindData data;
        std::string folderPath = StripTrailingSeparators(full);
        size_t slash = folderPath.find_last_of('/');
        std::string parent = slash == std::string::npos ? std::string(".")
                             : slash == 0             ? std::string("/")
                                                      : folderPath.substr(0, slash);
        std::string name = slash == std::string::npos ? folderPath : folderPath.substr(slash + 1);
        int dirFd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0) {
            SetLastError(FolderError(errno));
            return false;
        }
        bool found = DescribeAt(dirFd, name, data);
        close(dirFd);
        if (found)
            state->entries.push_back(std::move(data));
    }

    if (state->entries.empty()) {
        SetLastError(kErrorFileNotFound);
        return false;
    }
    mState = std::move(state);
    return Next(out);
}

bool FindFile::Next(FindData& out) {
    if (!mState) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    if (mState->next >= mState->entries.size()) {
        SetLastError(kErrorNoMoreFiles);
        return false;
    }
    out = mState->entries[mState->next++];
    return true;
}

bool CreateDirectory(std::string_view path) {
    if (path.empty()) {
        SetLastError(kErrorPathNotFound);
        return false;
    }
    std::string system = StripTrailingSeparators(ToSystemPath(path));
    if (mkdir(system.c_str(), 0777) != 0) {
        int err = errno;
        SetLastError(err == EEXIST ? kErrorAlreadyExists : FolderError(err));
        return false;
    }
    return true;
}

bool RemoveDirectory(std::string_view path) {
    if (path.empty()) {
        SetLastError(kErrorPathNotFound);
        return false;
    }
    std::string system = StripTrailingSeparators(ToSystemPath(path));
    struct stat st;
    if (lstat(system.c_str(), &st) != 0) {
        int err = errno;
        SetLastError(err == ENOENT ? kErrorFileNotFound : FolderError(err));
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        // A link to a folder goes as a whole; its target stays untouched.
        struct stat target;
        if (stat(system.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) {
            SetLastError(kErrorDirectory);
            return false;
        }
        if (unlink(system.c_str()) != 0) {
            SetLastErrorFromErrno(errno);
            return false;
        }
        return true;
    }
    if (!S_ISDIR(st.st_mode)) {
        SetLastError(kErrorDirectory);
        return false;
    }
    if (rmdir(system.c_str()) != 0) {
        int err = errno;
        SetLastError(err == ENOTEMPTY || err == EEXIST ? kErrorDirNotEmpty : ErrorFromErrno(err));
        return false;
    }
    return true;
}

namespace {

bool AbsoluteEnv(const char* name, std::string& out) {
    std::string value;
    if (!GetEnv(name, value) || value.empty() || value[0] != '/')
        return false;
    out = StripTrailingSeparators(value);
    return true;
}

bool UnderHome(const char* rest, std::string& out) {
    std::string home;
    if (!AbsoluteEnv("HOME", home))
        return false;
    out = home == "/" ? "/" + std::string(rest) : home + "/" + rest;
    return true;
}

bool DataHome(std::string& out) {
    return AbsoluteEnv("XDG_DATA_HOME", out) || UnderHome(".local/share", out);
}

}  // namespace

bool GetSpecialFolder(SpecialFolder folder, std::string& out) {
    std::string path;
    bool ok = false;
    switch (folder) {
    case SpecialFolder::Desktop:
        ok = AbsoluteEnv("XDG_DESKTOP_DIR", path) || UnderHome("Desktop", path);
        break;
    case SpecialFolder::Documents:
        ok = AbsoluteEnv("XDG_DOCUMENTS_DIR", path) || UnderHome("Documents", path);
        break;
    case SpecialFolder::Music:
        ok = AbsoluteEnv("XDG_MUSIC_DIR", path) || UnderHome("Music", path);
        break;
    case SpecialFolder::ApplicationData:
        ok = DataHome(path);
        break;
    case SpecialFolder::LocalApplicationData:
        ok = AbsoluteEnv("XDG_CONFIG_HOME", path) || UnderHome(".config", path);
        break;
    case SpecialFolder::Fonts:
        ok = DataHome(path);
        if (ok)
            path += "/fonts";
        break;
    case SpecialFolder::Trash:
        ok = DataHome(path);
        if (ok)
            path += "/Trash";
        break;
    case SpecialFolder::Programs:
        ok = DataHome(path);
        if (ok)
            path += "/applications";
        break;
    }
    if (!ok) {
        SetLastError(kErrorPathNotFound);
        return false;
    }
    out = std::move(path);
    return true;
}

bool GetVolumeInformation(std::string_view path, VolumeInfo& out) {
    std::string system = path.empty() ? std::string("/") : ToSystemPath(path);
    struct statvfs vfs;
    if (statvfs(system.c_str(), &vfs) != 0) {
        SetLastError(FolderError(errno));
        return false;
    }
    out.label.clear();
    out.folderTimesTrusted = true;
    out.totalBytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    return true;
}

}  // namespace plat
