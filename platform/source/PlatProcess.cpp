#include "platform/h/PlatProcess.h"

#include "platform/h/PlatEnv.h"
#include "platform/source/PlatEnvLock.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

namespace plat {

namespace {

std::string ToSlashes(const char* path) {
    std::string p(path);
    for (char& c : p)
        if (c == '\\')
            c = '/';
    return p;
}

// Owns the spawn attributes: the child starts with no blocked signals and
// every signal at its default, whatever this process did to its own.
class SpawnSetup {
public:
    explicit SpawnSetup(bool detached) {
        posix_spawnattr_init(&mAttr);
        posix_spawn_file_actions_init(&mActions);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&mAttr, &none);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigdefault(&mAttr, &all);
        if (detached) {
            // Its own session: a Ctrl-C or hang-up meant for us does not reach it.
            flags |= POSIX_SPAWN_SETSID;
            posix_spawn_file_actions_addopen(&mActions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        }
        posix_spawnattr_setflags(&mAttr, flags);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&mActions);
        posix_spawnattr_destroy(&mAttr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // false when the program could not be started (glibc reports a failed
    // exec as the spawn's own error).
    bool Spawn(const std::string& path, const char* const* argv, bool searchPath, pid_t& pid) {
        const char* fallback[] = {path.c_str(), nullptr};
        if (!argv || !argv[0])
            argv = fallback;
        char* const* av = const_cast<char* const*>(argv);
        EnvLock lock;
        const int rc = searchPath
            ? posix_spawnp(&pid, path.c_str(), &mActions, &mAttr, av, environ)
            : posix_spawn(&pid, path.c_str(), &mActions, &mAttr, av, environ);
        return rc == 0;
    }

private:
    posix_spawnattr_t mAttr;
    posix_spawn_file_actions_t mActions;
};

int WaitForExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

bool SpawnDetached(const std::string& path, const char* const* argv, bool searchPath) {
    SpawnSetup setup(true);
    pid_t pid = 0;
    if (!setup.Spawn(path, argv, searchPath, pid))
        return false;
    // A finished child must be reaped or it stays a zombie until we exit.
    // Catching SIGCHLD would take the signal from every other user of child
    // processes, and a double fork is not safe in a threaded process, so a
    // small detached thread waits for exactly this child instead.
    try {
        std::thread([pid] { WaitForExit(pid); }).detach();
    } catch (...) {
        // No thread to spare: the child still runs; it is reaped when we exit.
    }
    return true;
}

std::mutex gOpenerLock;
std::string gOpener;  // empty: xdg-open

bool HasScheme(const char* url, const char* scheme) {
    return strncasecmp(url, scheme, strlen(scheme)) == 0;
}

bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

}  // namespace

int RunAndWait(const char* path, const char* const* argv) {
    if (!path || !*path)
        return -1;
    SpawnSetup setup(false);
    pid_t pid = 0;
    if (!setup.Spawn(ToSlashes(path), argv, false, pid))
        return -1;
    return WaitForExit(pid);
}

bool StartDetached(const char* path, const char* const* argv) {
    if (!path || !*path)
        return false;
    return SpawnDetached(ToSlashes(path), argv, false);
}

bool OpenUrl(const char* url) {
    if (!url || !(HasScheme(url, "http:") || HasScheme(url, "https:") || HasScheme(url, "mailto:")))
        return false;
    std::string opener;
    {
        std::lock_guard<std::mutex> lock(gOpenerLock);
        opener = gOpener.empty() ? std::string("xdg-open") : gOpener;
    }
    const char* argv[] = {opener.c_str(), url, nullptr};
    return SpawnDetached(opener, argv, opener.find('/') == std::string::npos);
}

void SetUrlOpenerForTesting(const char* program) {
    std::lock_guard<std::mutex> lock(gOpenerLock);
    gOpener = program ? program : "";
}

bool GetExecutablePath(std::string& out) {
    out.clear();
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (static_cast<size_t>(n) < buffer.size()) {
            out.assign(buffer.data(), static_cast<size_t>(n));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool FindInSearchPath(const char* fileName, std::string& out) {
    out.clear();
    if (!fileName || !*fileName)
        return false;
    const std::string name = ToSlashes(fileName);
    if (name[0] == '/') {
        if (!IsFile(name))
            return false;
        out = name;
        return true;
    }
    std::vector<char> cwd(PATH_MAX);
    while (!getcwd(cwd.data(), cwd.size())) {
        if (errno != ERANGE) {
            cwd.clear();
            break;
        }
        cwd.resize(cwd.size() * 2);
    }
    if (!cwd.empty()) {
        const std::string candidate = Join(cwd.data(), name);
        if (IsFile(candidate)) {
            out = candidate;
            return true;
        }
    }
    std::string path;
    if (!GetEnv("PATH", path))
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t colon = path.find(':', start);
        if (colon == std::string::npos)
            colon = path.size();
        std::string dir = path.substr(start, colon - start);
        start = colon + 1;
        if (dir.empty())
            continue;  // the current directory, already looked at
        if (dir[0] != '/' && !cwd.empty())
            dir = Join(cwd.data(), dir);
        const std::string candidate = Join(dir, name);
        if (IsFile(candidate)) {
            out = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace plat
