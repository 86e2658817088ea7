#include "platform/h/PlatModule.h"

#include <dlfcn.h>

#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/h/PlatFile.h"
#include "platform/h/PlatProcess.h"

namespace plat {

struct Module {
    enum class Kind { Program, Builtin, Shared };
    explicit Module(Kind k) : kind(k) {}
    Kind kind;
    void* library = nullptr;                  // dlopen handle (program and shared)
    const BuiltinExport* exports = nullptr;  // built-in modules
    std::size_t exportCount = 0;
    std::string path;
};

namespace {

struct BuiltinModule {
    std::string name;
    const BuiltinExport* exports;
    std::size_t count;
};

struct Registry {
    std::mutex lock;
    std::vector<BuiltinModule> modules;
    std::vector<std::pair<std::string, ExportedFunction>> programExports;
};

Registry& GetRegistry() {
    // Never destroyed: modules may be freed by exit-time destructors.
    static Registry* registry = new Registry;
    return *registry;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    }
    return true;
}

std::string_view FileNameOf(std::string_view path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

BuiltinModule* FindBuiltin(Registry& registry, std::string_view name) {
    for (BuiltinModule& m : registry.modules) {
        if (EqualsNoCase(m.name, name))
            return &m;
    }
    return nullptr;
}

ExportedFunction ToFunction(void* symbol) { return reinterpret_cast<ExportedFunction>(symbol); }

}  // namespace

void RegisterBuiltinModule(const char* name, const BuiltinExport* exports, std::size_t count) {
    if (!name)
        return;
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    std::string_view fileName = FileNameOf(name);
    if (BuiltinModule* existing = FindBuiltin(registry, fileName)) {
        existing->exports = exports;
        existing->count = count;
        return;
    }
    registry.modules.push_back(BuiltinModule{std::string(fileName), exports, count});
}

void UnregisterBuiltinModule(const char* name) {
    if (!name)
        return;
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    std::string_view fileName = FileNameOf(name);
    for (auto it = registry.modules.begin(); it != registry.modules.end(); ++it) {
        if (EqualsNoCase(it->name, fileName)) {
            registry.modules.erase(it);
            return;
        }
    }
}

void RegisterProgramExport(const char* name, ExportedFunction function) {
    if (!name)
        return;
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    for (auto& entry : registry.programExports) {
        if (entry.first == name) {
            entry.second = function;
            return;
        }
    }
    registry.programExports.emplace_back(name, function);
}

Module* LoadModule(const std::string& path, std::string* errorText) {
    if (errorText)
        errorText->clear();
    if (path.empty()) {
        if (errorText)
            *errorText = "empty module path";
        return nullptr;
    }
    {
        Registry& registry = GetRegistry();
        std::lock_guard<std::mutex> guard(registry.lock);
        if (BuiltinModule* builtin = FindBuiltin(registry, FileNameOf(path))) {
            Module* module = new Module(Module::Kind::Builtin);
            module->exports = builtin->exports;
            module->exportCount = builtin->count;
            module->path = path;
            return module;
        }
    }
    // A bare name goes through the system's library search, as a module name
    // without a folder does on the original platform.
    const bool bare = path.find_first_of("/\\") == std::string::npos;
    const std::string systemPath = bare ? path : ToSystemPath(path);
    void* library = nullptr;
    try {
        library = dlopen(systemPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    } catch (...) {
        library = nullptr;
    }
    if (!library) {
        if (errorText) {
            const char* reason = dlerror();
            *errorText = reason ? reason : "the module could not be loaded";
        }
        return nullptr;
    }
    Module* module = new Module(Module::Kind::Shared);
    module->library = library;
    module->path = path;
    return module;
}

bool FreeModule(Module* module) {
    if (!module)
        return false;
    switch (module->kind) {
    case Module::Kind::Program:
        return true;
    case Module::Kind::Shared:
        dlclose(module->library);
        break;
    case Module::Kind::Builtin:
        break;
    }
    delete module;
    return true;
}

ExportedFunction GetExport(Module* module, const char* name) {
    if (!module || !name)
        return nullptr;
    switch (module->kind) {
    case Module::Kind::Builtin:
        for (std::size_t i = 0; i < module->exportCount; ++i) {
            if (module->exports[i].name && std::string_view(module->exports[i].name) == name)
                return module->exports[i].function;
        }
        return nullptr;
    case Module::Kind::Program: {
        // The executable exports its entry points (it is linked with its
        // dynamic symbols); the registered table only stands in where a
        // build leaves them out.
        if (module->library)
            if (ExportedFunction found = ToFunction(dlsym(module->library, name)))
                return found;
        Registry& registry = GetRegistry();
        std::lock_guard<std::mutex> guard(registry.lock);
        for (const auto& entry : registry.programExports) {
            if (entry.first == name)
                return entry.second;
        }
        return nullptr;
    }
    case Module::Kind::Shared:
        return ToFunction(dlsym(module->library, name));
    }
    return nullptr;
}

Module* GetProgramModule() {
    static Module* program = [] {
        Module* m = new Module(Module::Kind::Program);
        m->library = dlopen(nullptr, RTLD_NOW);
        GetExecutablePath(m->path);
        return m;
    }();
    return program;
}

std::string GetModulePath(Module* module) { return module ? module->path : std::string(); }

}  // namespace plat
