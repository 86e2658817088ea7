#pragma once
// Text for a watching debugger, and a breakpoint. Nothing here waits for a person or allocates, so it is safe from any thread
// and from failure paths.

#include <cstdint>

namespace plat {

// Writes the text unchanged (no newline added) to the debugger output, which
// is the standard error stream. A null text writes nothing.
void DebuggerOutput(const char* text);

// Appends the text to the debug output file, when one is named: the file is
// the value of XKSTD_OUTPUT_FILE_PATH when it has 1 to 511 characters (a
// longer value names no file), opened for appending (created when missing)
// and closed again for every text, so that nothing is lost when the program
// dies. The value of XKSTD_OUTPUT_PREFIX, cut to 127 characters, is written
// first when it is not empty. No newline is added. A file that cannot be
// opened is skipped without notice.
void AppendDebugOutputFile(const char* text);

// The system's id of the running process.
uint32_t CurrentProcessId();

// Stops in the debugger when one is attached; without one the breakpoint
// signal ends the program through the crash handling, as an unhandled
// breakpoint would.
void DebugBreak();

}  // namespace plat
