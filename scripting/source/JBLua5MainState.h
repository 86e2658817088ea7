#pragma once
// The creation callbacks of the scripting library's classes.

#include <cstdint>

// A new universe object (no state yet), answering iid into out.
bool JBLua5CreateMainState(uint32_t iid, void** out);
// A new detached wrapper, answering iid into out.
bool JBLua5CreateWrapper(uint32_t iid, void** out);
// A new command table, answering iid into out.
bool JBLua5CreateCommandTable(uint32_t iid, void** out);
