#include "platform/h/PlatDebug.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

namespace plat {

void DebuggerOutput(const char* text) {
    if (!text)
        return;
    // Unbuffered write(2) calls keep lines from several threads whole as far as
    // the system allows, and nothing is buffered that a crash could lose.
    size_t left = strlen(text);
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        text += n;
        left -= static_cast<size_t>(n);
    }
}

}  // namespace plat
