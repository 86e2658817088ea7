#include "app/shell/h/QHIniContexts.h"

#include <atomic>

#include "framework/kernel/h/JBFrameWork.h"
#include "framework/text/h/JBCommandLine.h"
#include "framework/text/h/JBString.h"

namespace {

std::atomic<QHGameDataDirProvider> gDataDirProvider{nullptr};

constexpr const char kGameDataDirToken[] = "%GameDataDir%";

std::string ContextSection(const std::string& context, const char* section) {
    return context + "-" + section;
}

void ReplaceAll(std::string& text, const std::string& token, const std::string& with) {
    std::size_t pos = 0;
    while ((pos = text.find(token, pos)) != std::string::npos) {
        text.replace(pos, token.size(), with);
        pos += with.size();  // never rescan the inserted path
    }
}

}  // namespace

void SetIniGameDataDirProvider(QHGameDataDirProvider provider) {
    gDataDirProvider.store(provider, std::memory_order_relaxed);
}

cXKIniFileDerived::cXKIniFileDerived(const char* path, const char* context,
                                     const cIJBCommandLine* commandLine)
    : cXKIniFile(path) {
    if (context && *context)
        mContexts.emplace_back(context);
    if (!commandLine) {
        if (cIJBFrameWork* fw = GetFrameWork())
            commandLine = fw->GetCommandLine();
    }
    cXKString list;
    if (commandLine && commandLine->FindSwitch("iniContext", list, true)) {
        const std::string text = list.CStr();
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find(';', start);
            if (end == std::string::npos)
                end = text.size();
            if (end > start)
                mContexts.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }
}

cXKIniFileDerived::~cXKIniFileDerived() = default;

bool cXKIniFileDerived::GetValue(const char* section, const char* key, cIJBString& out) {
    for (const std::string& context : mContexts) {
        cXKString value;
        if (!cXKIniFile::GetValue(ContextSection(context, section).c_str(), key, value))
            continue;
        std::string text = value.CStr();
        if (text.find(kGameDataDirToken) != std::string::npos) {
            cXKString dataDir;
            QHGameDataDirProvider provider = gDataDirProvider.load(std::memory_order_relaxed);
            if (provider && provider(dataDir))
                ReplaceAll(text, kGameDataDirToken, dataDir.CStr());
        }
        out.SetCStr(text.c_str());
        return true;
    }
    return cXKIniFile::GetValue(section, key, out);
}

bool cXKIniFileDerived::EnumKeys(const char* section, XKIniEnumCallback callback, void* user) {
    for (const std::string& context : mContexts) {
        const std::string name = ContextSection(context, section);
        if (cXKIniFile::HasSection(name.c_str()))
            return cXKIniFile::EnumKeys(name.c_str(), callback, user);
    }
    return cXKIniFile::EnumKeys(section, callback, user);
}

bool cXKIniFileDerived::HasSectionInContexts(const char* section) {
    for (const std::string& context : mContexts)
        if (cXKIniFile::HasSection(ContextSection(context, section).c_str()))
            return true;
    return cXKIniFile::HasSection(section);
}
