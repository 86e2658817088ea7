#include <atomic>
#include <string>

#include "app/shell/h/QHAppProperties.h"
#include "app/shell/h/QHUserDirectories.h"
#include "framework/diagnostics/h/JBPropertyDocument.h"
#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/diagnostics/h/XKDebug.h"
#include "framework/diagnostics/h/JBLog.h"
#include "framework/glue/h/JBWinProc.h"
#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKDirectory.h"
#include "framework/io/h/XKFile.h"
#include "framework/io/h/XKStream.h"
#include "framework/io/h/XKTextFile.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/text/h/JBCommandLine.h"
#include "framework/text/h/JBString.h"
#include "platform/h/PlatDir.h"
#include "platform/h/PlatFile.h"

namespace {

std::atomic<const sQHPropertyDocumentCodec*> gCodec{nullptr};

constexpr const char kRevision[] = "propertyRevision";

// The property files are XML property-set documents.
bool ReadXmlPropertyFile(const char* path, cXKPropertyHolderBase& into) {
    cIQHPropertySetDocument* doc = QHCreatePropertySetXMLDocument();
    if (!doc)
        return false;
    auto* in = new cXKIFileStream(cXKString(path), true, true);
    in->AddRef();
    const bool ok = !in->IsEnd() && doc->Read(*in, into, false);
    in->Release();
    doc->Release();
    return ok;
}

// The new text goes to a file beside the old one, which it then replaces:
// a failed write never leaves the user with half a settings file.
bool WriteXmlPropertyFile(const char* path, cXKPropertyHolderBase& from) {
    cIQHPropertySetDocument* doc = QHCreatePropertySetXMLDocument();
    if (!doc)
        return false;
    const std::string temporary = std::string(path) + ".new";
    auto* out = new cXKOFileStream(temporary.c_str(), true, true, false, false);
    out->AddRef();
    bool ok = !out->IsEnd() && doc->Write(*out, from, false) && out->Flush() && !out->IsEnd();
    out->Release();  // closes the file
    doc->Release();
    ok = ok && plat::MoveFile(temporary, path, plat::kMoveFileReplaceExisting);
    if (!ok)
        plat::DeleteFile(temporary);
    return ok;
}

const sQHPropertyDocumentCodec kXmlCodec{&ReadXmlPropertyFile, &WriteXmlPropertyFile};

const sQHPropertyDocumentCodec* Codec() {
    const sQHPropertyDocumentCodec* codec = gCodec.load(std::memory_order_relaxed);
    return codec ? codec : &kXmlCodec;
}

// A new empty named set with one reference; the scratch holders keep the
// target untouched until a whole file has been read.
cXKPropertyHolderBase* NewHolder() {
    auto* holder = new cJBPropertySetString();
    holder->AddRef();
    return holder;
}

struct HolderRef {
    cXKPropertyHolderBase* p = NewHolder();
    HolderRef() = default;
    HolderRef(const HolderRef&) = delete;
    HolderRef& operator=(const HolderRef&) = delete;
    ~HolderRef() { p->Release(); }
    cXKPropertyHolderBase& operator*() const { return *p; }
};

bool Exists(const std::string& path) { return !path.empty() && PathExists(cXKString(path.c_str())); }

// Makes the folder that holds path when it is missing, each new level with
// the permissions of the folder it is made in. True when the folder exists.
bool MakeFolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos || slash == 0)
        return true;
    const std::string folder = path.substr(0, slash);
    if (DirectoryExists(cXKString(folder.c_str())))
        return true;
    if (!MakeFolderOf(folder) || !plat::CreateDirectory(folder))
        return DirectoryExists(cXKString(folder.c_str()));
    const std::size_t parentEnd = folder.find_last_of("/\\");
    if (parentEnd != std::string::npos && parentEnd > 0)
        plat::CopyFileMode(folder.substr(0, parentEnd), folder);
    return true;
}

// The first folder of the directory's list that exists.
std::string FirstExistingFolder(uint32_t directoryId) {
    JBDirectoryList list;
    // Pass-through flag, skip-overrides flag, data-set mask: every data set,
    // base game first.
    if (!GetUserDirectoryList(directoryId, &list, 1, 0, kDataSetsAll))
        return {};
    for (const std::string& folder : list)
        if (Exists(folder))
            return folder;
    return {};
}

// Property lists name files relative to the configuration folder unless a
// name is a plain absolute path; one that steps through "." components is
// kept below the folder. A leading "/" is absolute here too.
bool IsAbsoluteCleanPath(const std::string& path) {
    const bool absolute =
        (path.size() >= 3 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':' &&
         path[2] == '\\') ||
        (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') || (!path.empty() && path[0] == '/');
    return absolute && path.find("\\.") == std::string::npos && path.find("/.") == std::string::npos;
}

void Trim(std::string& s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) {
        s.clear();
        return;
    }
    s = s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

void SetPropertyDocumentCodec(const sQHPropertyDocumentCodec* codec) {
    gCodec.store(codec, std::memory_order_relaxed);
}

bool cQHPropertyManager::CaseLess::operator()(const std::string& a, const std::string& b) const {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    return a.size() < b.size();
}

cQHPropertyManager::cQHPropertyManager(bool enabled) : mSaveEnabled(enabled), mLoadUserEnabled(enabled) {
    if (cIJBFrameWork* fw = GetFrameWork())
        fw->FindService(kQHServiceID_Properties, kJBIID_cXKPropertyHolderBase,
                        reinterpret_cast<void**>(&mProperties));
}

cQHPropertyManager::cQHPropertyManager(bool enabled, cXKPropertyHolderBase* properties,
                                       const cIJBCommandLine* commandLine)
    : mSaveEnabled(enabled), mLoadUserEnabled(enabled), mProperties(properties), mCommandLine(commandLine) {
    if (mProperties)
        mProperties->AddRef();
}

cQHPropertyManager::~cQHPropertyManager() {
    if (mProperties)
        mProperties->Release();
}

const cIJBCommandLine* cQHPropertyManager::CommandLine() const {
    if (mCommandLine)
        return mCommandLine;
    cIJBFrameWork* fw = GetFrameWork();
    return fw ? fw->GetCommandLine() : nullptr;
}

void cQHPropertyManager::FindPropertyFiles() {
    cXKString userConfig;
    GetUserDirectory(kDirUserConfig, &userConfig, 1, 0, kDataSetsAll);
    SetPropertyFolders(FirstExistingFolder(kDirConfig), userConfig.CStr(), FirstExistingFolder(kDirLocale));
}

void cQHPropertyManager::SetPropertyFolders(const std::string& configFolder, const std::string& userConfigFolder,
                                            const std::string& localeFolder) {
    mConfigFolder = configFolder;
    mSavedPropsPath = configFolder + "savedProps.txt";
    mUserSavedPropsPath = configFolder + "userSavedProps.txt";
    mGlobalPropsPath = configFolder + "globalProps.xml";
    mUserPropsPath = userConfigFolder + "userProps.xml";
    mLocaleGlobalPropsPath = localeFolder.empty() ? std::string() : localeFolder + "Config/globalProps.xml";
}

bool cQHPropertyManager::LoadPropertyFile(cXKPropertyHolderBase& target, const std::string& path) {
    const sQHPropertyDocumentCodec* codec = Codec();
    if (!Exists(path) || !codec->read)
        return false;
    HolderRef scratch;
    if (!codec->read(path.c_str(), *scratch))
        return false;
    CopyAllProperties(*scratch, target);
    return true;
}

void cQHPropertyManager::LoadProperties() {
    const cIJBCommandLine* commandLine = CommandLine();
    if (commandLine) {
        if (commandLine->HasSwitch("propsNoSave") || commandLine->HasSwitch("cardConfig"))
            mSaveEnabled = false;
        if (commandLine->HasSwitch("propsNoLoad") || commandLine->HasSwitch("cardConfig"))
            mLoadUserEnabled = false;
    }
    HolderRef scratch;
    cXKString list;
    if (commandLine && commandLine->FindSwitch("propertyList", list, true)) {
        LoadPropertyList(*scratch, list.CStr());
    } else {
        LoadPropertyFile(*scratch, mGlobalPropsPath);
        if (mLoadUserEnabled)
            LoadUserProperties(*scratch, mUserPropsPath);
    }
    if (mProperties)
        CopyAllProperties(*scratch, *mProperties);
}

void cQHPropertyManager::LoadPropertyList(cXKPropertyHolderBase& target, const std::string& list) {
    cXKString rest(list.c_str());
    cXKString token;
    while (XKStringNextToken(rest, ';', token)) {
        std::string path = token.CStr();
        if (path.empty())
            continue;
        if (!IsAbsoluteCleanPath(path))
            path = mConfigFolder + path;
        LoadPropertyFile(target, path);
    }
}

bool cQHPropertyManager::LoadUserProperties(cXKPropertyHolderBase& target, const std::string& path) {
    HolderRef scratch;
    if (!LoadPropertyFile(*scratch, path))
        return false;
    // A release that raises the revision discards every user's old settings.
    AnyUint32 wanted;
    if (target.CopyPropertyTo(kRevision, wanted)) {
        AnyUint32 found;
        if (!(*scratch).CopyPropertyTo(kRevision, found) || found.Get() != wanted.Get())
            return false;
    }
    BuildSavedNameSet(mSavedNames);
    CopySelectedProperties(*scratch, target, mSavedNames);
    return true;
}

void cQHPropertyManager::LoadLocaleGlobalProperties() {
    HolderRef scratch;
    LoadPropertyFile(*scratch, mLocaleGlobalPropsPath);
    (*scratch).RemoveProperty(kRevision);
    if (mProperties)
        CopyAllProperties(*scratch, *mProperties);
}

bool cQHPropertyManager::LoadGlobalPropertiesInto(cXKPropertyHolderBase& target) {
    return LoadPropertyFile(target, mGlobalPropsPath);
}

void cQHPropertyManager::ReadNameList(const std::string& path, NameSet& names) {
    names.clear();
    if (path.empty())
        return;
    auto* file = new cXKTextFile(path.c_str());
    file->AddRef();
    if (file->Open(kJBFileAccessRead, kJBFileOpenExisting, kJBFileShareRead)) {
        cXKString line;
        while (file->ReadLine(line)) {
            std::string name = line.CStr();
            Trim(name);
            if (name.empty() || name[0] == '#')
                continue;
            try {
                names.insert(name);
            } catch (const std::bad_alloc&) {
                // One name that cannot be kept does not lose the others.
            }
        }
    }
    file->Release();
}

void cQHPropertyManager::BuildSavedNameSet(NameSet& names) {
    if (!names.empty())
        return;
    ReadNameList(mSavedPropsPath, names);
    NameSet more;
    ReadNameList(mUserSavedPropsPath, more);
    names.insert(more.begin(), more.end());
}

void cQHPropertyManager::SaveProperties() {
    if (!mSaveEnabled || !mProperties)
        return;
    BuildSavedNameSet(mSavedNames);
    if (mSavedNames.empty())
        return;
    HolderRef scratch;
    CopySelectedProperties(*mProperties, *scratch, mSavedNames);
    const cXKString path(mUserPropsPath.c_str());
    if (PathExists(path) && PathMatchesAttributes(path, kJBPathReadOnly))
        return;  // the user made it read-only: keep it as it is
    const sQHPropertyDocumentCodec* codec = Codec();
    if (!codec->write)
        return;
    // A fresh installation has no user configuration folder yet.
    MakeFolderOf(mUserPropsPath);
    if (!codec->write(mUserPropsPath.c_str(), *scratch))
        XK_DEBUG_LOG("QHApp", kJBLogError, "cQHPropertyManager::SaveProperties: Could not write %s.\n",
                     mUserPropsPath.c_str());
}

void cQHPropertyManager::CopyAllProperties(cXKPropertyHolderBase& source, cXKPropertyHolderBase& target) {
    std::string name;
    Any* value = nullptr;
    for (bool more = source.First(&name, &value); more; more = source.Next(&name, &value))
        if (value)
            target.SetProperty(name.c_str(), *value);
}

void cQHPropertyManager::CopySelectedProperties(cXKPropertyHolderBase& source, cXKPropertyHolderBase& target,
                                                const NameSet& names) {
    std::string name;
    Any* value = nullptr;
    for (bool more = source.First(&name, &value); more; more = source.Next(&name, &value))
        if (value && names.count(name))
            target.SetProperty(name.c_str(), *value);
}
