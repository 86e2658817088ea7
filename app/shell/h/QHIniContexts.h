#pragma once
// An INI file whose sections may carry variants for named contexts: with the
// context "lowmem", a section [lowmem-Display] overrides [Display]. Contexts
// come from the constructor and from the "iniContext" switch (a ";" list),
// in priority order.

#include <string>
#include <vector>

#include "framework/io/h/XKIniFile.h"

class cIJBCommandLine;
class cIJBString;

// Gives the installed game data folder; false when it is not known. Values
// taken from a context section have "%GameDataDir%" replaced by it.
using QHGameDataDirProvider = bool (*)(cIJBString& out);
void SetIniGameDataDirProvider(QHGameDataDirProvider provider);

class cXKIniFileDerived final : public cXKIniFile {
public:
    // The command line defaults to the framework's (none before it starts).
    cXKIniFileDerived(const char* path, const char* context = nullptr,
                      const cIJBCommandLine* commandLine = nullptr);
    ~cXKIniFileDerived() override;

    bool GetValue(const char* section, const char* key, cIJBString& out) override;
    // Enumerates the first context section that exists, and no other;
    // the plain section when none does.
    bool EnumKeys(const char* section, XKIniEnumCallback callback, void* user) override;
    bool HasSectionInContexts(const char* section);

    const std::vector<std::string>& GetContexts() const { return mContexts; }

private:
    std::vector<std::string> mContexts;
};
