#pragma once
// Loadable modules and their exported functions. Besides shared libraries
// loaded from files, a table of built-in modules lets the program offer its
// own functions under a module name, and the program module itself answers
// the functions it registered as exported, so look-up by name works the same
// whether a component is a file or linked in.

#include <cstddef>
#include <string>

namespace plat {

// An opaque handle; null means no module.
struct Module;
using ExportedFunction = void (*)();

struct BuiltinExport {
    const char* name;
    ExportedFunction function;
};

// Registers a built-in module under a file name (compared without regard to
// ASCII case and to any folder in the path asked for). The export table is
// not copied and must outlive the registration. A second registration of the
// same name replaces the first. Loading a built-in module never touches the
// file system.
void RegisterBuiltinModule(const char* name, const BuiltinExport* exports, std::size_t count);
void UnregisterBuiltinModule(const char* name);

// Offers one of the program's own functions under a name, as if the
// executable exported it. A second registration of a name replaces it.
void RegisterProgramExport(const char* name, ExportedFunction function);

// Loads a module: a registered built-in module when the file name matches
// one, else a shared library (`\` taken as `/`, a case-insensitive match
// where the exact path is missing; a bare file name goes through the
// system's library search). Each successful load must be paired with one
// FreeModule. Null on failure, with the reason in errorText when given.
Module* LoadModule(const std::string& path, std::string* errorText = nullptr);
// Releases one load; the module goes away with its last one. False for null.
bool FreeModule(Module* module);
// The named export, or null. For the program module: the executable's
// dynamic symbols first, then the registered program exports.
ExportedFunction GetExport(Module* module, const char* name);
// The running program itself; never freed.
Module* GetProgramModule();
// The path the module was loaded by (the executable's for the program).
std::string GetModulePath(Module* module);

}  // namespace plat
