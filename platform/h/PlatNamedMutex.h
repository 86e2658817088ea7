#pragma once
// Named mutexes: one lock shared by every handle of the same name in this
// process and, through a locked file, by every process of the same user. The
// game uses them as single-instance guards.

#include <cstdint>
#include <string>

namespace plat {

// The folder that holds the lock files. Chosen in this order: the folder set
// here, the environment variable K2G_LOCK_DIR, $XDG_RUNTIME_DIR, else a
// private folder /tmp/kyns2game-<uid>. Tests give each run its own folder so
// parallel runs do not hold each other's locks. A null or empty folder goes
// back to the default choice; mutexes already open keep their file.
void SetNamedObjectFolder(const char* folder);

// The folder in use, made when missing; false when none can be used.
bool NamedObjectFolder(std::string& out);

// Makes path a folder with mode 0700 when it does not exist. False when it is
// not a folder (a symbolic link counts as not one), is owned by another user,
// or cannot be made private.
bool EnsurePrivateFolder(const std::string& path);

// The lock file name that stands for a mutex name: letters, digits, '-' and
// '_' stay, every other byte becomes %XX, so no name can leave the folder or
// meet another name's file. Very long names end in a hash.
std::string NamedObjectFileName(const char* name);

// A named mutex with the usual ownership rules: the thread that takes it owns
// it and may take it again (each take needs an Unlock); a thread that ends
// while owning it leaves it abandoned, and the next taker gets it. A process
// that dies releases it. A null or empty name makes a mutex private to this
// object.
class NamedMutex {
public:
    explicit NamedMutex(const char* name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // False when the lock file could not be opened; every other call then
    // fails too.
    bool IsValid() const;

    bool Lock();     // waits without limit; false only on failure
    bool TryLock();  // false when another thread or process owns it
    bool Unlock();   // false when the calling thread does not own it

    struct Shared;  // one per name in the process, shared by its handles

private:
    Shared* mShared;
};

}  // namespace plat
