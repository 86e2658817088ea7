#pragma once
// Loadable modules and their exported functions. Besides shared libraries
// loaded from files, a table of built-in modules lets the program offer its
// own functions under a module name, and the program module itself answers
// the functions it registered as exported, so look-up by name works the same
// whether a component is a file or linked in.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// Bitmap resources of modules: a table of device-independent bitmaps (an
// information header, its palette and the rows, as a bitmap resource holds
// them) by module and id. The program or a test registers them; the table is
// empty by default, and a missing resource is a clean failure.
//
// Registers a copy of the bytes, replacing what the id held.
void RegisterBitmapResource(Module* module, uint32_t id, const void* bytes, std::size_t size);
// False when the id holds nothing.
bool UnregisterBitmapResource(Module* module, uint32_t id);
// A copy of the bytes; false (out emptied) when there is no such resource.
bool FindBitmapResource(Module* module, uint32_t id, std::vector<uint8_t>& out);
// The resource's size in bytes, 0 when there is none.
std::size_t SizeofBitmapResource(Module* module, uint32_t id);

// A bitmap loaded as a device-independent section: rows bottom-up, each
// padded to a multiple of 4 bytes, in the resource's own depth.
struct BitmapSection {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t bitsPerPixel = 0;
    uint32_t rowBytes = 0;
    std::vector<uint8_t> rows;       // height * rowBytes, the bottom row first
    std::vector<uint32_t> palette;   // 0x00RRGGBB entries, for 8 bits and fewer
};
// Loads an uncompressed bitmap resource of 1, 4, 8, 16, 24 or 32 bits; false
// for a missing resource, a compressed one, or bytes that do not hold what
// the header says.
bool LoadBitmapSection(Module* module, uint32_t id, BitmapSection& out);

}  // namespace plat
