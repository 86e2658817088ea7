#include <set>
#include <string>
#include <vector>

#include "framework/glue/h/JBWinProc.h"
#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKDirectory.h"
#include "framework/io/h/XKFilePath.h"
#include "framework/kernel/h/JBAppService.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/kernel/h/JBUserFolders.h"
#include "framework/diagnostics/h/XKDebug.h"
#include "framework/text/h/JBCommandLine.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/source/QHObjectFolderClass.h"
#include "persist/game/source/QHObjectFolderShared.h"

using namespace qhfolder;

namespace {

constexpr const char* kNoUnlockingOption = "noStupidIFFUnlocking";

bool NoUnlocking() {
    if (ReadProperty(kNoUnlockingOption, false))
        return true;
    cIQHAppService* app = GetAppService();
    if (!app || !app->IsTestingCheatsEnabled())
        return false;
    cIJBFrameWork* framework = GetFrameWork();
    const cIJBCommandLine* commandLine = framework ? framework->GetCommandLine() : nullptr;
    return commandLine && commandLine->HasSwitch(kNoUnlockingOption);
}

// The name a neighbourhood message carries, or false.
bool NameOf(cIJBMessage* message, std::string& out) {
    cIJBString* name = nullptr;
    if (!message->GetString(kJBIID_cIJBString, reinterpret_cast<void**>(&name)) || !name)
        return false;
    out.assign(name->Data(), name->Length());
    name->Release();
    return true;
}

template <class T>
T* InterfaceOf(cIJBMessage* message, uint32_t iid) {
    cIJBUnknown* object = message->GetInterface();
    T* out = nullptr;
    if (!object || !object->QueryInterface(iid, reinterpret_cast<void**>(&out)) || !out)
        return nullptr;
    out->Release();  // the message keeps the object alive
    return out;
}

}  // namespace

bool cQHObjectFolder::DoMessage(cIJBMessage* message) {
    cIJBMessage* checked = nullptr;
    if (!message || !message->QueryInterface(kJBIID_cIJBMessage, reinterpret_cast<void**>(&checked)) || !checked)
        return false;
    checked->Release();
    std::string name;
    switch (message->GetType()) {
    case kQHMsgNeighbourhoodAnnounced:
        if (NameOf(message, name))
            mNeighbourhoods[name];
        return true;
    case kQHMsgNeighbourhoodSelected:
        if (NameOf(message, name)) {
            SelectNeighbourhood(name);
            if (mCurrent->index.Empty())
                LoadNeighbourhood(name);
            SendNotice(kQHMsgObjectFolderChanged, false);
        }
        return true;
    case kQHMsgNeighbourhoodUnloaded:
        if (NameOf(message, name))
            UnloadNeighbourhood(name);
        return true;
    case kQHMsgResourcesReloaded:
        if (message->HasData1() && message->GetData1() == 0)
            OnResourcesReloaded();
        return true;
    case kQHMsgTreeFinderChanged:
        if (cIQHTreeFinder* finder = InterfaceOf<cIQHTreeFinder>(message, kJBIID_cIQHTreeFinder))
            OnTreeFinderChanged(finder);
        return true;
    case kQHMsgResourceFileChanged:
        if (cIQHResourceFile* file = InterfaceOf<cIQHResourceFile>(message, kJBIID_cIQHResourceFile))
            OnResourceFileChanged(file);
        return true;
    case kQHMsgCatalogRebuilt:
        ++mRebuildCount;
        return false;
    default:
        return false;
    }
}

void cQHObjectFolder::LoadNeighbourhood(const std::string& name) {
    cIQHPersistSystem* system = PersistSystem();
    cIJBPersistResourceManager* manager = system ? system->GetResourceManager() : nullptr;
    if (!manager)
        return;
    const bool noUnlocking = NoUnlocking();
    cXKString folder;
    if (!MakeUserCharactersPathFromString(cXKString(name.c_str()), &folder, true, static_cast<uint32_t>(-1)))
        return;
    cXKDirectory directory(folder, false, false, false);
    directory.SetPattern(cXKString("*.package"), false);
    XKStringList files;
    directory.ListFiles(files);
    std::set<uint32_t> groups;
    for (const cXKString& file : files) {
        cXKString full(folder);
        full.AppendString(file);
        cXKFilePath path(full);
        cXKString where, stem;
        path.GetDriveAndDirectory(where);
        MakeDirectoryPath(where, '/');
        path.GetName(stem);
        cJBRefPtr<cIQHPersistDBSegment> segment;
        sQHOpenSegmentRequest request;
        request.interfaceId = kJBIID_cIQHPersistDBSegment;
        request.out = reinterpret_cast<void**>(segment.ReceiveInto());
        request.mountClass = kQHMountClassUserData;
        request.folder = where.CStr();
        request.name = stem.CStr();
        request.kind = kQHSegmentKindPackage;
        request.appendExtension = true;
        if (!system->OpenSegment(request) || !segment)
            continue;
        if (!noUnlocking)
            system->MakeSegmentWritable(segment->GetSegment());
        groups.insert(system->GetLocalGroupIdOfString(stem));
    }
    std::vector<uint32_t> empty;
    for (uint32_t group : groups) {
        JBObjectTypeSet loaded;
        LoadGroupObjects(group, &loaded, false);
        if (loaded.empty())
            empty.push_back(group);
    }
    // A package that yields no type is put away, but the user's file stays
    // where it is: it may belong to content that is not installed now.
    for (uint32_t group : empty) {
        JBSegmentList segments;
        system->GetGroupSegments(group, segments);
        for (auto& segment : segments) {
            cXKString path;
            segment->GetPath(path);
            segment->Close();
            segment->Shutdown();
            manager->RemoveSegment(segment.Get());
            cXKDebugMessage(8, __FILE__, __LINE__)
                .Log("Production", 2,
                     "cQHObjectFolder::LoadNeighbourhood: %s holds no object; unmounted and kept.\n", path.CStr());
        }
    }
}

void cQHObjectFolder::UnloadNeighbourhood(const std::string& name) {
    auto it = mNeighbourhoods.find(name);
    if (it == mNeighbourhoods.end())
        return;
    for (TypeRef& type : it->second.list) {
        ReleaseRegistration(type.Get());
        Unbind(type.Get());
    }
    const bool current = mCurrent == &it->second;
    mNeighbourhoods.erase(it);
    if (current)
        SetCurrent(nullptr);
}

void cQHObjectFolder::OnResourcesReloaded() {
    cIQHPersistSystem* system = PersistSystem();
    if (!mCurrent || !system)
        return;
    std::vector<cIQHObjectType*> gone;
    for (TypeRef& type : mCurrent->list) {
        const cJBResourceKey key{kQHTypeOBJD, type->GetGroup(),
                                 static_cast<uint32_t>(static_cast<int32_t>(type->GetInstance())), 0};
        cJBRefPtr<cIQHObjectDefinition> objd;
        if (system->GetResource(key, kJBIID_cIQHObjectDefinition, objd.ReceiveInto(), 0, 0) && objd)
            type->SetDefinition(objd.Get());
        else
            gone.push_back(type.Get());
    }
    for (cIQHObjectType* type : gone)
        RemoveDefinition(type);
}

void cQHObjectFolder::OnTreeFinderChanged(cIQHTreeFinder* changed) {
    auto matches = [&](cIQHObjectType* type) {
        cIQHTreeFinder* own = type->GetTreeProvider();
        if (!own)
            return false;
        if (own->GetPrivateSource() == changed->GetPrivateSource())
            return true;
        cIQHResourceFile* semi = own->GetSemiGlobalSource();
        return semi && semi == changed->GetSemiGlobalSource();
    };
    for (TypeRef& type : mGlobalList)
        if (matches(type.Get()))
            type->SetInteractionTable(nullptr);
    if (mCurrent)
        for (TypeRef& type : mCurrent->list)
            if (matches(type.Get()))
                type->SetInteractionTable(nullptr);
}

void cQHObjectFolder::OnResourceFileChanged(cIQHResourceFile* file) {
    auto uses = [&](cIQHObjectType* type) {
        cIQHTreeFinder* finder = type->GetTreeProvider();
        return finder && (finder->GetPrivateSource() == file || finder->GetSemiGlobalSource() == file ||
                          finder->GetGlobalSource() == file);
    };
    for (TypeRef& type : mGlobalList)
        if (uses(type.Get())) {
            type->SetEntryTree0(-1);
            type->SetEntryTree1(-1);
        }
    if (mCurrent)
        for (TypeRef& type : mCurrent->list)
            if (uses(type.Get()))
                LinkToTemplate(type.Get());
}
