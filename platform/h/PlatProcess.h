#pragma once
// Starting other programs (always with an argument vector, never through a
// shell), opening web addresses, and finding program files.

#include <string>

namespace plat {

// Runs path with argv (null-terminated; argv[0] is by convention the program
// name; a null argv means just the program) and waits for it. The result is
// its exit status, 128 + signal number when a signal ended it, and -1 when it
// could not be started. A '\' in path is taken as '/'.
int RunAndWait(const char* path, const char* const* argv);

// Starts path with argv in its own session with standard input from
// /dev/null, and does not wait for it; nothing is left behind when it ends.
// False when it could not be started.
bool StartDetached(const char* path, const char* const* argv);

// Hands an http:, https: or mailto: address (scheme in any case) to the
// desktop's opener (xdg-open); anything else is refused. True once the opener
// was started.
bool OpenUrl(const char* url);
// Tests point the opener at a program of their own; null restores xdg-open.
void SetUrlOpenerForTesting(const char* program);

// The running program's full path; false when the system does not tell.
bool GetExecutablePath(std::string& out);

// The current directory first, then the folders of $PATH; out receives the
// full path of the first file (not folder) named fileName.
bool FindInSearchPath(const char* fileName, std::string& out);

}  // namespace plat
