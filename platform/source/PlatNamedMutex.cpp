#include "platform/h/PlatNamedMutex.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/h/PlatEnv.h"
#include "platform/h/PlatError.h"
#include "platform/h/PlatThread.h"

namespace plat {

namespace {

constexpr uint32_t kErrorNotOwner = 288;
constexpr std::size_t kMaxEncodedName = 200;

}  // namespace

// One record per name in this process, shared by every handle of the name.
struct NamedMutex::Shared {
    std::string path;      // empty for a private mutex
    int fd = -1;
    bool valid = false;
    uint32_t handles = 0;
    Thread* owner = nullptr;  // counted, so an ended owner can be recognised
    uint32_t recursion = 0;
    std::condition_variable released;
};

namespace {

// Guards the registry, the folder choice and every shared record.
constinit std::mutex gRegistryMutex;

std::map<std::string, NamedMutex::Shared*>& Registry();

void ForgetInheritedLocks() {
    // A forked child shares the parent's open lock files; unlocking them here
    // would release the parent's lock. The child closes them and starts
    // afresh: handles it inherited stop working.
    for (auto& entry : Registry()) {
        NamedMutex::Shared* shared = entry.second;
        if (shared->fd >= 0)
            close(shared->fd);
        shared->fd = -1;
        shared->valid = false;
        shared->owner = nullptr;  // that thread does not exist in the child
        shared->recursion = 0;
    }
    Registry().clear();
}

void PrepareFork() { gRegistryMutex.lock(); }
void AfterForkParent() { gRegistryMutex.unlock(); }
void AfterForkChild() {
    ForgetInheritedLocks();
    gRegistryMutex.unlock();
}

// Built on first use and never destroyed: a thread may still close a handle
// while the process exits.
std::map<std::string, NamedMutex::Shared*>& Registry() {
    static auto* registry = [] {
        pthread_atfork(PrepareFork, AfterForkParent, AfterForkChild);
        return new std::map<std::string, NamedMutex::Shared*>;
    }();
    return *registry;
}

std::string& FolderOverride() {
    static auto* folder = new std::string;
    return *folder;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder given to us (by a call or the environment) is used as it is, made
// when missing.
bool UseGivenFolder(const std::string& path) {
    if (path.empty())
        return false;
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return IsFolder(path);
}

bool ChooseFolderLocked(std::string& out) {
    if (!FolderOverride().empty()) {
        out = FolderOverride();
        return UseGivenFolder(out);
    }
    std::string value;
    if (GetEnv("K2G_LOCK_DIR", value) && !value.empty()) {
        out = value;
        return UseGivenFolder(out);
    }
    if (GetEnv("XDG_RUNTIME_DIR", value) && !value.empty() && IsFolder(value)) {
        out = value;
        return true;
    }
    out = "/tmp/kyns2game-" + std::to_string(static_cast<unsigned long>(getuid()));
    return EnsurePrivateFolder(out);
}

uint64_t Fnv1a64(const char* text) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        hash ^= *p;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

int OpenLockFile(const std::string& path) {
    int fd;
    do {
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return -1;
    }
    // Someone else's file in a shared folder could be held to lock us out.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        SetLastError(kErrorAccessDenied);
        return -1;
    }
    return fd;
}

int Flock(int fd, int operation) {
    int rc;
    do {
        rc = flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// The owner's thread ended without unlocking: the mutex is abandoned. The
// process still holds the file lock, which passes to the next taker.
bool OwnerEndedLocked(NamedMutex::Shared& shared) {
    return shared.owner && shared.owner->HasEnded();
}

void TakeOwnershipLocked(NamedMutex::Shared& shared, Thread& me) {
    if (shared.owner)
        shared.owner->Release();
    me.AddRef();
    shared.owner = &me;
    shared.recursion = 1;
}

// Leaves the mutex without an owner and wakes the threads that wait for it.
void DropOwnershipLocked(NamedMutex::Shared& shared) {
    shared.owner->Release();
    shared.owner = nullptr;
    shared.recursion = 0;
    shared.released.notify_all();
}

// What Lock and TryLock settle before they may have to wait, under the
// registry lock: an invalid mutex fails, the owner enters again, and the
// mutex of an owner that ended is taken over.
enum class Claim { kFailed, kTaken, kBusy, kFree };

Claim ClaimLocked(NamedMutex::Shared& shared, Thread& me) {
    if (!shared.valid) {
        SetLastError(kErrorInvalidHandle);
        return Claim::kFailed;
    }
    if (shared.owner == &me) {
        ++shared.recursion;
        return Claim::kTaken;
    }
    if (OwnerEndedLocked(shared)) {
        TakeOwnershipLocked(shared, me);
        return Claim::kTaken;
    }
    return shared.owner ? Claim::kBusy : Claim::kFree;
}

}  // namespace

void SetNamedObjectFolder(const char* folder) {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    FolderOverride() = folder ? folder : "";
}

bool NamedObjectFolder(std::string& out) {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    return ChooseFolderLocked(out);
}

bool EnsurePrivateFolder(const std::string& path) {
    if (path.empty())
        return false;
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

std::string NamedObjectFileName(const char* name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name ? name : ""); *p; ++p) {
        const unsigned char c = *p;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    if (encoded.size() > kMaxEncodedName) {
        // Keep the file name within every file system's limit; the hash of
        // the whole name keeps long names apart.
        std::size_t n = kMaxEncodedName - 20;
        if (encoded[n - 1] == '%')  // never cut an escape in two
            n -= 1;
        else if (encoded[n - 2] == '%')
            n -= 2;
        encoded.resize(n);
        const uint64_t hash = Fnv1a64(name);
        encoded += '~';
        for (int shift = 60; shift >= 0; shift -= 4)
            encoded += kHex[(hash >> shift) & 15];
    }
    return encoded + ".lock";
}

NamedMutex::NamedMutex(const char* name) : mShared(nullptr) {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    if (!name || !*name) {
        mShared = new Shared;
        mShared->valid = true;
        mShared->handles = 1;
        return;
    }
    std::string folder;
    std::string path;
    if (ChooseFolderLocked(folder))
        path = folder + "/" + NamedObjectFileName(name);
    else
        SetLastError(kErrorPathNotFound);

    auto& registry = Registry();
    if (!path.empty()) {
        auto found = registry.find(path);
        if (found != registry.end()) {
            mShared = found->second;
            ++mShared->handles;
            SetLastError(kErrorAlreadyExists);
            return;
        }
    }
    mShared = new Shared;
    mShared->handles = 1;
    if (path.empty())
        return;
    mShared->fd = OpenLockFile(path);
    if (mShared->fd < 0)
        return;
    mShared->valid = true;
    mShared->path = path;
    registry[path] = mShared;
}

NamedMutex::~NamedMutex() {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    if (--mShared->handles > 0)
        return;
    if (mShared->owner)
        mShared->owner->Release();
    if (mShared->fd >= 0)
        close(mShared->fd);  // also drops the file lock
    auto& registry = Registry();
    auto found = registry.find(mShared->path);
    if (!mShared->path.empty() && found != registry.end() && found->second == mShared)
        registry.erase(found);
    delete mShared;
}

bool NamedMutex::IsValid() const {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    return mShared->valid;
}

bool NamedMutex::Lock() {
    Thread& me = CurrentThread();
    std::unique_lock<std::mutex> lock(gRegistryMutex);
    Shared& shared = *mShared;
    for (;;) {
        const Claim claim = ClaimLocked(shared, me);
        if (claim == Claim::kFailed)
            return false;
        if (claim == Claim::kTaken)
            return true;
        if (claim == Claim::kFree)
            break;
        // Wakes on an Unlock; the time limit notices an owner that ended.
        shared.released.wait_for(lock, std::chrono::milliseconds(50));
    }
    // The file lock is taken outside the registry lock: other threads of the
    // process see this thread as the owner and wait for it.
    TakeOwnershipLocked(shared, me);
    if (shared.fd < 0)
        return true;
    const int fd = shared.fd;
    lock.unlock();
    const int rc = Flock(fd, LOCK_EX);
    const int err = errno;
    lock.lock();
    if (rc != 0) {
        DropOwnershipLocked(shared);
        SetLastErrorFromErrno(err);
        return false;
    }
    return true;
}

bool NamedMutex::TryLock() {
    Thread& me = CurrentThread();
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    Shared& shared = *mShared;
    switch (ClaimLocked(shared, me)) {
    case Claim::kFailed: return false;
    case Claim::kTaken: return true;
    case Claim::kBusy: SetLastError(kErrorBusy); return false;
    case Claim::kFree: break;
    }
    if (shared.fd >= 0 && Flock(shared.fd, LOCK_EX | LOCK_NB) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    TakeOwnershipLocked(shared, me);
    return true;
}

bool NamedMutex::Unlock() {
    Thread& me = CurrentThread();
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    Shared& shared = *mShared;
    if (!shared.valid || shared.owner != &me) {
        SetLastError(kErrorNotOwner);
        return false;
    }
    if (--shared.recursion > 0)
        return true;
    if (shared.fd >= 0)
        Flock(shared.fd, LOCK_UN);
    DropOwnershipLocked(shared);
    return true;
}

}  // namespace plat
