#pragma once
// The scripting library's two directors. The first offers the Lua universe
// (kJBCLSID_cJBLua5MainState), the plain state wrapper (kJBCLSID_cJBLua5) and
// the command table (kJBCLSID_cJBLua5CommandTable);
// the second is filled by the window library with its online transfer
// dialog, and is empty until that library exists.

#include <cstdint>

class cJBCOMDirector;

constexpr uint32_t kJBDirectorID_Script = 0xAB27E940;
constexpr uint32_t kJBDirectorID_ScriptB = 0xCDE2EEFC;

// Static objects built on first use.
cJBCOMDirector* GetScriptDirector();
cJBCOMDirector* GetScriptDirectorB();
