#pragma once
// Text for a watching debugger. Nothing here waits or allocates, so it is
// safe from any thread and from failure paths.

namespace plat {

// Writes the text unchanged (no newline added) to the debugger output, which
// is the standard error stream. A null text writes nothing.
void DebuggerOutput(const char* text);

}  // namespace plat
