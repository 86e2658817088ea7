#include "platform/h/PlatFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/h/PlatEnv.h"
#include "platform/h/PlatError.h"

namespace plat {

namespace {

std::atomic<uint64_t> gReadCalls{0};

// The write fault switch: the bytes still allowed while armed.
std::atomic<bool> gFaultArmed{false};
std::mutex gFaultLock;
uint64_t gFaultLeft = 0;

// False (with the error set) when an armed fault forbids an operation that
// writes `bytes` bytes; a zero-byte operation is forbidden once the budget is
// spent. A write that does not fit spends what is left, so nothing passes
// after it.
bool FaultAllows(uint64_t bytes) {
    if (!gFaultArmed.load(std::memory_order_acquire))
        return true;
    std::lock_guard<std::mutex> hold(gFaultLock);
    if (gFaultLeft == 0 || bytes > gFaultLeft) {
        gFaultLeft = 0;
        SetLastError(kErrorIoDevice);
        return false;
    }
    gFaultLeft -= bytes;
    return true;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

// Position of the last component, ignoring trailing separators.
std::string_view LastComponent(std::string_view p) {
    while (p.size() > 1 && p.back() == '/')
        p.remove_suffix(1);
    size_t slash = p.rfind('/');
    return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

std::string ParentOf(const std::string& p) {
    std::string_view v(p);
    while (v.size() > 1 && v.back() == '/')
        v.remove_suffix(1);
    size_t slash = v.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    if (slash == 0)
        return "/";
    return std::string(v.substr(0, slash));
}

// ENOENT is split the way callers expect: the file is missing from an
// existing folder, or the folder itself is missing.
void FailPath(const std::string& systemPath, int err) {
    if (err == ENOENT) {
        struct stat st;
        std::string parent = ParentOf(systemPath);
        bool folder = ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        SetLastError(folder ? kErrorFileNotFound : kErrorPathNotFound);
        return;
    }
    SetLastErrorFromErrno(err);
}

// The error of a path call that failed, or of an empty path, which names
// nothing. Always false, so that callers can return it.
bool FailPathCall(const std::string& systemPath) {
    if (systemPath.empty())
        SetLastError(kErrorPathNotFound);
    else
        FailPath(systemPath, errno);
    return false;
}

// A handle that was never opened gets the Win32 answer instead of EBADF.
bool CheckHandle(FileHandle file) {
    if (file < 0) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    return true;
}

// Reads and writes also refuse a missing buffer for a non-empty transfer.
bool CheckTransfer(FileHandle file, const void* buffer, uint32_t n) {
    if (!CheckHandle(file))
        return false;
    if (n != 0 && !buffer) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    return true;
}

bool IsReadOnlyFile(const struct stat& st) { return S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0; }

uint32_t AttributesOf(std::string_view systemPath, const struct stat& target, bool link) {
    uint32_t a = S_ISDIR(target.st_mode) ? kFileAttributeDirectory : kFileAttributeArchive;
    if ((target.st_mode & S_IWUSR) == 0)
        a |= kFileAttributeReadonly;
    std::string_view name = LastComponent(systemPath);
    if (name.size() > 1 && name[0] == '.' && name != "..")
        a |= kFileAttributeHidden;
    if (link)
        a |= kFileAttributeReparsePoint;
    return a;
}

// Reads the status of a path without following a final link, and of its
// target; a dangling link reports the link itself.
bool StatPath(const std::string& sp, struct stat& target, bool& link) {
    struct stat own;
    if (::lstat(sp.c_str(), &own) != 0)
        return false;
    link = S_ISLNK(own.st_mode);
    if (!link || ::stat(sp.c_str(), &target) != 0)
        target = own;
    return true;
}

bool WriteAll(int fd, const char* data, size_t n, size_t* done) {
    size_t total = 0;
    while (total < n) {
        ssize_t w = ::write(fd, data + total, n - total);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            if (done)
                *done = total;
            return false;
        }
        total += static_cast<size_t>(w);
    }
    if (done)
        *done = total;
    return true;
}

// Renames without replacing an existing target. File systems without the
// no-replace rename fall back to link and unlink, which also refuse an
// existing target without a window between test and rename.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) && ::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST)
        return false;
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// The copy goes to a temporary file beside the target and is renamed into
// place, so an interrupted copy never leaves a truncated target.
bool CopySystemPaths(const std::string& from, const std::string& to, bool failIfExists) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        FailPath(from, errno);
        return false;
    }
    struct stat src;
    if (::fstat(in, &src) != 0 || S_ISDIR(src.st_mode)) {
        if (S_ISDIR(src.st_mode))
            SetLastError(kErrorAccessDenied);
        else
            SetLastErrorFromErrno(errno);
        ::close(in);
        return false;
    }
    struct stat dst;
    if (::lstat(to.c_str(), &dst) == 0) {
        if (failIfExists || S_ISDIR(dst.st_mode) || IsReadOnlyFile(dst)) {
            SetLastError(failIfExists ? kErrorFileExists : kErrorAccessDenied);
            ::close(in);
            return false;
        }
    }

    std::string tmp = ParentOf(to);
    if (tmp.back() != '/')
        tmp += '/';
    tmp += '.';
    tmp += LastComponent(to);
    tmp += ".XXXXXX";
    int out = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (out < 0) {
        FailPath(to, errno);
        ::close(in);
        return false;
    }

    bool ok = true;
    int err = 0;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t r = ::read(in, buffer.data(), buffer.size());
        if (r < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            err = errno;
            break;
        }
        if (r == 0)
            break;
        if (!WriteAll(out, buffer.data(), static_cast<size_t>(r), nullptr)) {
            ok = false;
            err = errno;
            break;
        }
    }
    if (ok) {
        struct timespec times[2] = {src.st_atim, src.st_mtim};
        ::futimens(out, times);
        if (::fchmod(out, src.st_mode & 07777) != 0 || ::fsync(out) != 0) {
            ok = false;
            err = errno;
        }
    }
    if (::close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    ::close(in);
    if (ok) {
        ok = failIfExists ? RenameNoReplace(tmp, to) : ::rename(tmp.c_str(), to.c_str()) == 0;
        if (!ok)
            err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        if (err == EEXIST)
            SetLastError(kErrorFileExists);
        else
            SetLastErrorFromErrno(err);
    }
    return ok;
}

}  // namespace

bool ResolveRealPath(std::string_view path, std::string& out) {
    out.clear();
    const std::string system = ToSystemPath(path);
    if (system.empty())
        return false;
    char* real = ::realpath(system.c_str(), nullptr);
    if (!real)
        return false;
    out = real;
    ::free(real);
    return true;
}

std::string ToSystemPath(std::string_view path) {
    std::string p(path);
    for (char& c : p)
        if (c == '\\')
            c = '/';
    struct stat st;
    if (p.empty() || ::lstat(p.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR))
        return p;

    std::string out;
    out.reserve(p.size());
    bool matching = true;
    size_t i = 0;
    while (i < p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos)
            j = p.size();
        std::string_view comp(p.data() + i, j - i);
        if (matching && !comp.empty() && comp != "." && comp != "..") {
            std::string candidate = out;
            candidate += comp;
            if (::lstat(candidate.c_str(), &st) == 0) {
                out = std::move(candidate);
            } else {
                // Among several names that differ only in case, the smallest
                // one wins so that the answer does not depend on folder order.
                std::string best;
                if (DIR* d = ::opendir(out.empty() ? "." : out.c_str())) {
                    while (struct dirent* e = ::readdir(d)) {
                        std::string_view name(e->d_name);
                        if (EqualNoCase(name, comp) && (best.empty() || name < best))
                            best = name;
                    }
                    ::closedir(d);
                }
                if (best.empty()) {
                    matching = false;
                    out += comp;
                } else {
                    out += best;
                }
            }
        } else {
            out += comp;
        }
        while (j < p.size() && p[j] == '/') {
            out += '/';
            ++j;
        }
        i = j;
    }
    return out;
}

FileHandle CreateFile(std::string_view path, uint32_t access, uint32_t share, uint32_t disposition) {
    (void)share;
    if (disposition < kCreateNew || disposition > kTruncateExisting) {
        SetLastError(kErrorInvalidParameter);
        return kInvalidFileHandle;
    }
    std::string sp = ToSystemPath(path);
    if (sp.empty()) {
        SetLastError(kErrorPathNotFound);
        return kInvalidFileHandle;
    }
    bool write = (access & kGenericWrite) != 0;
    bool read = (access & kGenericRead) != 0;
    int flags = (write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY) | O_CLOEXEC;
    bool truncates = disposition == kCreateAlways || disposition == kTruncateExisting;
    if ((write || disposition != kOpenExisting) && !FaultAllows(0))
        return kInvalidFileHandle;

    // Folders are not files, and a read-only file refuses writers even to a
    // user (such as root) whom the system would let through.
    auto refuseExisting = [&](const struct stat& st) {
        if (S_ISDIR(st.st_mode) || ((write || truncates) && IsReadOnlyFile(st))) {
            SetLastError(kErrorAccessDenied);
            return true;
        }
        return false;
    };

    int fd = -1;
    bool existed = false;
    struct stat st;
    if (disposition == kCreateNew) {
        fd = ::open(sp.c_str(), flags | O_CREAT | O_EXCL, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                SetLastError(kErrorFileExists);
            else
                FailPath(sp, errno);
            return kInvalidFileHandle;
        }
    } else if (disposition == kCreateAlways || disposition == kOpenAlways) {
        // Exclusive creation first tells whether the file was there; the loop
        // covers a file that vanishes between the two opens.
        for (int attempt = 0; fd < 0; ++attempt) {
            fd = ::open(sp.c_str(), flags | O_CREAT | O_EXCL, 0666);
            if (fd >= 0)
                break;
            if (errno != EEXIST || attempt == 8) {
                FailPath(sp, errno);
                return kInvalidFileHandle;
            }
            if (::stat(sp.c_str(), &st) == 0 && refuseExisting(st))
                return kInvalidFileHandle;
            fd = ::open(sp.c_str(), flags | (truncates ? O_TRUNC : 0));
            if (fd >= 0) {
                existed = true;
                break;
            }
            if (errno != ENOENT) {
                FailPath(sp, errno);
                return kInvalidFileHandle;
            }
        }
    } else {
        if (::stat(sp.c_str(), &st) == 0 && refuseExisting(st))
            return kInvalidFileHandle;
        fd = ::open(sp.c_str(), flags | (truncates ? O_TRUNC : 0));
        if (fd < 0) {
            FailPath(sp, errno);
            return kInvalidFileHandle;
        }
    }
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        SetLastError(kErrorAccessDenied);
        return kInvalidFileHandle;
    }
    SetLastError(existed ? kErrorAlreadyExists : kErrorSuccess);
    return fd;
}

bool CloseFile(FileHandle file) {
    if (!CheckHandle(file))
        return false;
    // The descriptor is gone even when close reports an error; never retry.
    if (::close(file) != 0 && errno != EINTR) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

namespace {

// Reads until n bytes arrived or the end; step reads from an offset into
// the request.
template <class Step>
bool ReadLoop(FileHandle file, void* buffer, uint32_t n, uint32_t* read, Step step) {
    gReadCalls.fetch_add(1, std::memory_order_relaxed);
    if (read)
        *read = 0;
    if (!CheckTransfer(file, buffer, n))
        return false;
    char* out = static_cast<char*>(buffer);
    uint32_t total = 0;
    while (total < n) {
        ssize_t r = step(out + total, n - total, total);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            SetLastErrorFromErrno(errno);
            if (read)
                *read = total;
            return false;
        }
        if (r == 0)
            break;
        total += static_cast<uint32_t>(r);
    }
    if (read)
        *read = total;
    return true;
}

}  // namespace

bool ReadFile(FileHandle file, void* buffer, uint32_t n, uint32_t* read) {
    return ReadLoop(file, buffer, n, read,
                    [&](char* at, uint32_t want, uint32_t) { return ::read(file, at, want); });
}

bool ReadFileAt(FileHandle file, void* buffer, uint32_t n, uint64_t offset, uint32_t* read) {
    if (offset > static_cast<uint64_t>(INT64_MAX) - n) {
        if (read)
            *read = 0;
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    return ReadLoop(file, buffer, n, read, [&](char* at, uint32_t want, uint32_t done) {
        return ::pread(file, at, want, static_cast<off_t>(offset + done));
    });
}

bool WriteFile(FileHandle file, const void* buffer, uint32_t n, uint32_t* written) {
    if (written)
        *written = 0;
    if (!CheckTransfer(file, buffer, n))
        return false;
    if (!FaultAllows(n))
        return false;
    size_t done = 0;
    bool ok = WriteAll(file, static_cast<const char*>(buffer), n, &done);
    if (!ok)
        SetLastErrorFromErrno(errno);
    if (written)
        *written = static_cast<uint32_t>(done);
    return ok;
}

bool SetFilePointer(FileHandle file, int64_t distance, uint32_t origin, int64_t* newPosition) {
    if (!CheckHandle(file))
        return false;
    int whence = origin == kFileBegin ? SEEK_SET : origin == kFileCurrent ? SEEK_CUR : origin == kFileEnd ? SEEK_END : -1;
    if (whence < 0) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    off_t r = ::lseek(file, static_cast<off_t>(distance), whence);
    if (r < 0) {
        SetLastError(errno == EINVAL ? kErrorNegativeSeek : ErrorFromErrno(errno));
        return false;
    }
    if (newPosition)
        *newPosition = static_cast<int64_t>(r);
    return true;
}

bool SetEndOfFile(FileHandle file) {
    if (!CheckHandle(file) || !FaultAllows(0))
        return false;
    off_t pos = ::lseek(file, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(file, pos) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

bool FlushFileBuffers(FileHandle file) {
    if (!CheckHandle(file) || !FaultAllows(0))
        return false;
    if (::fsync(file) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

bool GetFileSize(FileHandle file, uint64_t* size) {
    struct stat st;
    if (file < 0 || ::fstat(file, &st) != 0) {
        SetLastError(file < 0 ? kErrorInvalidHandle : ErrorFromErrno(errno));
        return false;
    }
    if (size)
        *size = static_cast<uint64_t>(st.st_size);
    return true;
}

uint64_t GetFileReadCallCount() { return gReadCalls.load(std::memory_order_relaxed); }

uint32_t GetFileAttributes(std::string_view path) {
    std::string sp = ToSystemPath(path);
    struct stat st;
    bool link = false;
    if (sp.empty() || !StatPath(sp, st, link)) {
        FailPathCall(sp);
        return kInvalidFileAttributes;
    }
    return AttributesOf(sp, st, link);
}

bool CopyFileMode(std::string_view from, std::string_view to) {
    std::string sf = ToSystemPath(from), st = ToSystemPath(to);
    struct stat info;
    if (sf.empty() || ::stat(sf.c_str(), &info) != 0)
        return FailPathCall(sf);
    if (st.empty() || ::chmod(st.c_str(), info.st_mode & 07777) != 0)
        return FailPathCall(st);
    return true;
}

bool SetFileAttributes(std::string_view path, uint32_t attributes) {
    std::string sp = ToSystemPath(path);
    struct stat st;
    if (sp.empty() || ::stat(sp.c_str(), &st) != 0)
        return FailPathCall(sp);
    mode_t mode = st.st_mode & 07777;
    mode_t wanted = (attributes & kFileAttributeReadonly) ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH))
                                                           : (mode | S_IWUSR);
    if (wanted != mode && ::chmod(sp.c_str(), wanted) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

bool GetFileInformation(std::string_view path, FileInformation& out) {
    std::string sp = ToSystemPath(path);
    struct stat st;
    bool link = false;
    if (sp.empty() || !StatPath(sp, st, link))
        return FailPathCall(sp);
    out.attributes = AttributesOf(sp, st, link);
    out.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    out.creationTime = st.st_ctim.tv_sec;
    out.modificationTime = st.st_mtim.tv_sec;
    out.accessTime = st.st_atim.tv_sec;
    return true;
}

bool DeleteFile(std::string_view path) {
    if (!FaultAllows(0))
        return false;
    std::string sp = ToSystemPath(path);
    struct stat st;
    if (sp.empty() || ::lstat(sp.c_str(), &st) != 0)
        return FailPathCall(sp);
    if (S_ISDIR(st.st_mode) || IsReadOnlyFile(st)) {
        SetLastError(kErrorAccessDenied);
        return false;
    }
    if (::unlink(sp.c_str()) != 0) {
        FailPath(sp, errno);
        return false;
    }
    return true;
}

bool MoveFile(std::string_view from, std::string_view to, uint32_t flags) {
    if (!FaultAllows(0))
        return false;
    std::string sf = ToSystemPath(from);
    std::string st = ToSystemPath(to);
    struct stat src;
    if (sf.empty() || st.empty() || ::lstat(sf.c_str(), &src) != 0) {
        if (sf.empty() || st.empty())
            SetLastError(kErrorPathNotFound);
        else
            FailPath(sf, errno);
        return false;
    }
    bool replace = (flags & kMoveFileReplaceExisting) != 0;
    if (replace) {
        struct stat dst;
        if (::lstat(st.c_str(), &dst) == 0 && (S_ISDIR(dst.st_mode) || IsReadOnlyFile(dst))) {
            SetLastError(kErrorAccessDenied);
            return false;
        }
    }
    bool ok = replace ? ::rename(sf.c_str(), st.c_str()) == 0 : RenameNoReplace(sf, st);
    if (ok)
        return true;
    if (errno == EXDEV) {
        if ((flags & kMoveFileCopyAllowed) == 0 || !S_ISREG(src.st_mode)) {
            SetLastError(kErrorNotSameDevice);
            return false;
        }
        if (!CopySystemPaths(sf, st, !replace)) {
            if (GetLastError() == kErrorFileExists)
                SetLastError(kErrorAlreadyExists);
            return false;
        }
        if (::unlink(sf.c_str()) != 0) {
            int err = errno;
            ::unlink(st.c_str());
            SetLastErrorFromErrno(err);
            return false;
        }
        return true;
    }
    FailPath(errno == ENOENT ? st : sf, errno);
    return false;
}

bool CopyFile(std::string_view from, std::string_view to, bool failIfExists) {
    std::string sf = ToSystemPath(from);
    std::string st = ToSystemPath(to);
    if (sf.empty() || st.empty()) {
        SetLastError(kErrorPathNotFound);
        return false;
    }
    return CopySystemPaths(sf, st, failIfExists);
}

namespace {
std::atomic<bool> gFreeSpaceOverridden{false};
std::atomic<uint64_t> gFreeSpaceOverride{0};
}  // namespace

void SetDiskFreeSpaceOverride(uint64_t bytes) {
    gFreeSpaceOverride.store(bytes, std::memory_order_relaxed);
    gFreeSpaceOverridden.store(true, std::memory_order_relaxed);
}

void ClearDiskFreeSpaceOverride() { gFreeSpaceOverridden.store(false, std::memory_order_relaxed); }

bool GetDiskFreeSpace(std::string_view path, uint64_t* freeToCaller, uint64_t* totalBytes, uint64_t* totalFree) {
    std::string sp = ToSystemPath(path);
    struct statvfs vs;
    if (sp.empty() || ::statvfs(sp.c_str(), &vs) != 0)
        return FailPathCall(sp);
    uint64_t unit = vs.f_frsize ? vs.f_frsize : vs.f_bsize;
    if (freeToCaller)
        *freeToCaller = static_cast<uint64_t>(vs.f_bavail) * unit;
    if (totalBytes)
        *totalBytes = static_cast<uint64_t>(vs.f_blocks) * unit;
    if (totalFree)
        *totalFree = static_cast<uint64_t>(vs.f_bfree) * unit;
    if (gFreeSpaceOverridden.load(std::memory_order_relaxed)) {
        const uint64_t figure = gFreeSpaceOverride.load(std::memory_order_relaxed);
        if (freeToCaller)
            *freeToCaller = figure;
        if (totalFree)
            *totalFree = figure;
    }
    return true;
}

bool FlushFolder(std::string_view path) {
    if (!FaultAllows(0))
        return false;
    std::string sp = ToSystemPath(path);
    if (sp.empty()) {
        SetLastError(kErrorPathNotFound);
        return false;
    }
    int fd = ::open(sp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        FailPath(sp, errno);
        return false;
    }
    // Some file systems cannot sync a folder; their entries are durable by
    // other means, so EINVAL is not a failure.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    const int err = errno;
    ::close(fd);
    if (!ok)
        SetLastErrorFromErrno(err);
    return ok;
}

void ArmWriteFault(uint64_t bytes) {
    std::lock_guard<std::mutex> hold(gFaultLock);
    gFaultLeft = bytes;
    gFaultArmed.store(true, std::memory_order_release);
}

void DisarmWriteFault() {
    std::lock_guard<std::mutex> hold(gFaultLock);
    gFaultArmed.store(false, std::memory_order_release);
    gFaultLeft = 0;
}

bool WriteFaultTripped() {
    std::lock_guard<std::mutex> hold(gFaultLock);
    return gFaultArmed.load(std::memory_order_relaxed) && gFaultLeft == 0;
}

std::string GetTempPath() {
    std::string out;
    if (!GetEnv("TMPDIR", out) || out.empty())
        out = "/tmp";
    if (out.back() != '/')
        out += '/';
    return out;
}

bool GetFileTimes(std::string_view path, int64_t* creation, int64_t* modification, int64_t* access) {
    std::string sp = ToSystemPath(path);
    struct stat st;
    if (sp.empty() || ::stat(sp.c_str(), &st) != 0)
        return FailPathCall(sp);
    if (creation)
        *creation = st.st_ctim.tv_sec;
    if (modification)
        *modification = st.st_mtim.tv_sec;
    if (access)
        *access = st.st_atim.tv_sec;
    return true;
}

bool SetFileTimes(std::string_view path, const int64_t* modification, const int64_t* access) {
    std::string sp = ToSystemPath(path);
    struct timespec times[2];
    times[0].tv_sec = access ? static_cast<time_t>(*access) : 0;
    times[0].tv_nsec = access ? 0 : UTIME_OMIT;
    times[1].tv_sec = modification ? static_cast<time_t>(*modification) : 0;
    times[1].tv_nsec = modification ? 0 : UTIME_OMIT;
    if (sp.empty() || ::utimensat(AT_FDCWD, sp.c_str(), times, 0) != 0)
        return FailPathCall(sp);
    return true;
}

}  // namespace plat
