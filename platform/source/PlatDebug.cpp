#include "platform/h/PlatDebug.h"

#include "platform/source/PlatEnvLock.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace plat {

namespace {

void WriteAll(int fd, const char* text, size_t left) {
    while (left > 0) {
        ssize_t n = ::write(fd, text, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        text += n;
        left -= static_cast<size_t>(n);
    }
}

// Copies an environment value into a fixed buffer (no allocation on the
// logging path). Returns the value's full length, or -1 when it is not set;
// the copy is cut to the buffer.
long CopyEnv(const char* name, char* buffer, size_t size) {
    EnvLock lock;
    const char* value = getenv(name);
    if (!value) {
        buffer[0] = '\0';
        return -1;
    }
    const size_t length = strlen(value);
    const size_t kept = length < size ? length : size - 1;
    memcpy(buffer, value, kept);
    buffer[kept] = '\0';
    return static_cast<long>(length);
}

}  // namespace

void DebuggerOutput(const char* text) {
    if (!text)
        return;
    // Unbuffered write(2) calls keep lines from several threads whole as far as
    // the system allows, and nothing is buffered that a crash could lose.
    WriteAll(STDERR_FILENO, text, strlen(text));
}

void AppendDebugOutputFile(const char* text) {
    if (!text)
        return;
    char path[512];
    const long pathLength = CopyEnv("XKSTD_OUTPUT_FILE_PATH", path, sizeof path);
    if (pathLength < 1 || pathLength > 511)
        return;
    for (char* c = path; *c; ++c)
        if (*c == '\\')
            *c = '/';
    char prefix[128];
    CopyEnv("XKSTD_OUTPUT_PREFIX", prefix, sizeof prefix);
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    if (prefix[0])
        WriteAll(fd, prefix, strlen(prefix));
    WriteAll(fd, text, strlen(text));
    ::close(fd);
}

uint32_t CurrentProcessId() { return static_cast<uint32_t>(::getpid()); }

void DebugBreak() { ::raise(SIGTRAP); }

}  // namespace plat
