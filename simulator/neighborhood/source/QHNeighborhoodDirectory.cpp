#include "simulator/neighborhood/h/QHNeighborhoodDirectory.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/diagnostics/h/XKDebug.h"
#include "framework/glue/h/JBWinProc.h"
#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKDirectory.h"
#include "framework/io/h/XKStream.h"
#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "platform/h/PlatFile.h"
#include "simulator/neighborhood/h/QHNeighborhoodNames.h"
#include "simulator/sim/h/QHTuning.h"

namespace {

// The application object's property holder.
constexpr uint32_t kQHAppPropertiesService = 0x0AC1887E;

std::string Lower(const char* text) {
    std::string out = text ? text : "";
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

struct sNoCase {
    bool operator()(const std::string& a, const std::string& b) const { return Lower(a.c_str()) < Lower(b.c_str()); }
};

struct sGroup {
    cIQHDescribedRecord* primary = nullptr;
    std::vector<cIQHDescribedRecord*> members;
};

const char* FolderOf(cIQHDescribedRecord* d) { return d->GetFurtherA().CStr(); }
int32_t IdOf(cIQHDescribedRecord* d) { return d->GetValueA(); }
uint32_t GroupOf(cIQHDescribedRecord* d) {
    cJBResourceKey key;
    d->GetRecordKey(key);
    return key.group;
}

cIJBPersistResource* ResourceOf(cIQHDescribedRecord* d) {
    cIJBPersistResource* resource = nullptr;
    if (d->QueryInterface(kJBIID_cIJBPersistResource, reinterpret_cast<void**>(&resource)) && resource)
        resource->Release();  // the descriptor keeps it alive
    return resource;
}

bool UserBase(cXKString& out) {
    if (!GetUserDirectory(kQHDirNeighborhoodFolders, &out, 1, 0, static_cast<JBWord>(-1)) || out.Length() == 0)
        return false;
    const char last = out.CStr()[out.Length() - 1];
    if (last != '/' && last != '\\')
        out.AppendChars("/", 1);
    return true;
}

std::string Join(const cXKString& base, const std::string& a, const std::string& b = "") {
    std::string path = base.CStr();
    path += a;
    if (!b.empty())
        path += "/" + b;
    return path;
}

bool Exists(const std::string& path) {
    cXKString text;
    text.SetCStr(path.c_str());
    return PathExists(text);
}

// The real path of an existing entry lies strictly inside the real base.
bool InsideBase(const std::string& path, const cXKString& base) {
    std::string real, realBase;
    if (!plat::ResolveRealPath(path, real) || !plat::ResolveRealPath(base.CStr(), realBase))
        return false;
    if (!realBase.empty() && realBase.back() != '/')
        realBase += '/';
    return real.size() > realBase.size() && real.compare(0, realBase.size(), realBase) == 0;
}

// The application properties that list visited neighbourhoods by package
// name; a removed neighbourhood leaves all of them.
void ForgetVisited(const std::string& packageName) {
    cIJBFrameWork* framework = GetFrameWork();
    cXKPropertyHolderBase* holder = nullptr;
    if (!framework ||
        !framework->FindService(kQHAppPropertiesService, kJBIID_cXKPropertyHolderBase,
                                reinterpret_cast<void**>(&holder)) ||
        !holder)
        return;
    std::vector<std::string> names = {"visitedNeighborhoods", "visitedNeighborhoodsNoCollege",
                                      "visitedNeighborhoodsNoDowntown"};
    for (int ep = 1; ep <= 4; ++ep)
        names.push_back("visitedNeighborhoodsNoNeighborhoodForEP" + std::to_string(ep));
    for (const std::string& name : names)
        if (Any* value = holder->GetProperty(name.c_str()); value && value->GetTypeId() == AnyStringSet::kTypeId)
            static_cast<AnyStringSet*>(value)->Erase(packageName);
    holder->Release();
}

std::string Stem(const std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

void Send(uint32_t type, const char* text, bool withData, int32_t data) {
    cIJBMessageServer* server = GetMessageServer();
    cIJBMessage* message = JBNewMessage(type);
    if (!message)
        return;
    if (text) {
        cXKString* string = new cXKString;
        string->SetCStr(text);
        message->SetString(string);
    }
    if (withData)
        message->SetData1(static_cast<JBWord>(data));
    if (server)
        server->Send(message);
    message->Release();
}

class cQHNeighborhoodDirectory final : public cJBPersistResource,
                                       public cIQHNeighborhoodDirectory,
                                       public cIJBStreamable {
public:
    cQHNeighborhoodDirectory() { mCursor = mById.end(); }

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHNeighborhoodDirectory*>(this), iid, out,
                                 {kJBIID_cIQHNeighborhoodDirectory}) ||
               JBAnswerInterface(static_cast<cIJBStreamable*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBStreamable}) ||
               cJBPersistResource::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBPersistResource::AddRef(); }
    uint32_t Release() override { return cJBPersistResource::Release(); }

    // ------------------------------------------------------------ record
    bool Write(cXKOStream& s) override {
        return s.WriteUInt32(kQHNeighborhoodDirectoryVersion) && s.WriteUInt32(kQHMaxContentLevel);
    }
    // A directory written by a later content level is refused.
    bool Read(cXKIStream& s) override {
        int32_t version = 0;
        uint32_t level = 0;
        if (!s.ReadInt32(&version))
            return false;
        if (version > 1 && (!s.ReadUInt32(&level) || level > kQHMaxContentLevel))
            return false;
        return true;
    }
    uint32_t GetClassId() override { return kQHCLSID_cQHNeighborhoodDirectory; }

    // ------------------------------------------------------------ registry
    void Refresh() override {
        cXKString base;
        const bool haveBase = UserBase(base);
        cIJBPersistResourceManager* manager = GetResourceManager();
        cIQHPersistSystem* persist = GetPersistSystem();
        std::vector<cJBRefPtr<cIQHDescribedRecord>> renamed;
        JBResourceKeyList keys;
        if (manager)
            manager->GetRecordKeysOfType(keys, kQHTypeNeighborhoodDescriptor);
        for (const cJBResourceKey& key : keys) {
            cJBRefPtr<cIQHDescribedRecord> d;
            if (!persist || !persist->GetResource(key, kJBIID_cIQHDescribedRecord, d.ReceiveInto(), 0, 0) || !d)
                continue;
            d->LoadTexts();
            cJBRefPtr<cIJBPersistDBSegment> segment;
            cXKString path;
            if (!haveBase || !manager->FindSegmentWithRecord(key, reinterpret_cast<cIJBPersistDBSegment**>(segment.ReceiveInto())) || !segment ||
                !segment->GetPath(path))
                continue;
            const std::string folder = FirstFolderBelow(path.CStr(), base.CStr());
            if (folder.empty())
                continue;
            if (Lower(folder.c_str()) == Lower(FolderOf(d.Get()))) {
                AddIfPackaged(d.Get(), base);
            } else {
                // Renamed on disk: the spelling found there wins.
                d->SetFurtherA(folder.c_str());
                renamed.push_back(d);
            }
        }
        for (auto& d : renamed)
            AddIfPackaged(d.Get(), base);

        // The tutorial is always there, hidden.
        cJBRefPtr<cIJBUnknown> made(QHCreateDescribedRecord());
        cJBRefPtr<cIQHDescribedRecord> tutorial;
        if (made->QueryInterface(kJBIID_cIQHDescribedRecord, tutorial.ReceiveInto()) && tutorial) {
            tutorial->SetName("Tutorial");
            tutorial->SetFurtherA("Tutorial");
            tutorial->SetValueA(0);
            tutorial->SetFlagsMask(kQHDescriptorHidden, true);
            const uint32_t group = persist ? persist->GetLocalGroupId("Tutorial_Neighborhood") : 0;
            tutorial->SetRecordKey(cJBResourceKey{kQHTypeNeighborhoodDescriptor, group, 1, 0});
            AddNeighborhood(tutorial.Get());
        }
        LoadTemplates();
    }
    void Clear() override {
        for (auto& [id, d] : mById)
            d->Release();
        mById.clear();
        for (auto& [name, group] : mGroups) {
            group.primary->Release();
            for (auto* m : group.members)
                m->Release();
        }
        mGroups.clear();
        mNextId = 1;
        mCursor = mById.end();
        for (auto* t : mTemplates)
            t->Release();
        mTemplates.clear();
    }
    bool SaveAll() override {
        cIQHPersistSystem* persist = GetPersistSystem();
        cIJBPersistResourceManager* manager = GetResourceManager();
        if (!persist || !manager)
            return false;
        JBSegmentList segments;
        persist->GetGroupSegments(mKey.group, segments);
        for (auto& [id, d] : mById)
            if (!d->TestFlagsMask(kQHDescriptorHidden))
                persist->GetGroupSegments(GroupOf(d), segments);
        persist->BeginEditOfSegments(segments);
        bool ok = manager->SaveResource(this, mKey, nullptr);
        if (!ok)
            return false;
        for (auto& [id, d] : mById) {
            if (d->TestFlagsMask(kQHDescriptorHidden))
                continue;
            d->SetRecordKey(cJBResourceKey{kQHTypeNeighborhoodDescriptor, GroupOf(d), 1, 0});
            cIJBPersistResource* resource = ResourceOf(d);
            ok = resource && persist->SaveResourceToSegment(resource, nullptr) && ok;
        }
        return persist->CommitEditOfSegments(segments, true) && ok;
    }
    cIJBPersistResource* GetResource() override { return this; }
    cIQHDescribedRecord* GetFirst() override {
        mCursor = mById.begin();
        return GetNext();
    }
    cIQHDescribedRecord* GetNext() override {
        while (mCursor != mById.end()) {
            cIQHDescribedRecord* d = (mCursor++)->second;
            if (!d->TestFlagsMask(kQHDescriptorHidden))
                return d;
        }
        return nullptr;
    }
    cIQHDescribedRecord* FindById(int32_t id) override {
        auto it = mById.find(id);
        return it == mById.end() ? nullptr : it->second;
    }
    cIQHDescribedRecord* FindByName(const char* folderName) override {
        auto it = mGroups.find(folderName ? folderName : "");
        return it == mGroups.end() ? nullptr : it->second.primary;
    }
    cIQHDescribedRecord* FindByDisplayName(const char* text) override {
        const std::string wanted = Lower(text);
        for (auto& [id, d] : mById)
            if (Lower(d->GetName().CStr()) == wanted)
                return d;
        return nullptr;
    }
    bool GetGroupMembers(const char* folderName, std::vector<cIQHDescribedRecord*>& out) override {
        auto it = mGroups.find(folderName ? folderName : "");
        if (it == mGroups.end())
            return false;
        out = it->second.members;
        return !out.empty();
    }
    int32_t CountMembers(const char* folderName, int32_t kind, int32_t contentLevel) override {
        auto it = mGroups.find(folderName ? folderName : "");
        if (it == mGroups.end())
            return 0;
        int32_t count = 0;
        for (auto* m : it->second.members)
            if ((kind == 0 || static_cast<int32_t>(m->GetKind()) == kind) &&
                (contentLevel == -1 || static_cast<int32_t>(m->GetValueB()) == contentLevel))
                ++count;
        return count;
    }
    // The list holds no references: templates live as long as the directory.
    bool GetTemplates(std::vector<cIQHDescribedRecord*>& out, int32_t kind) override {
        if (kind == 0)
            out = mTemplates;
        else
            for (auto* t : mTemplates)
                if (static_cast<int32_t>(t->GetKind()) == kind)
                    out.push_back(t);
        return !out.empty();
    }
    bool Open(const cJBResourceKey& key, uint32_t segmentArgument) override {
        cXKString base;
        if (cIQHPersistSystem* persist = GetPersistSystem(); persist && UserBase(base)) {
            cJBRefPtr<cIJBPersistDBSegment> segment;
            sQHOpenSegmentRequest request;
            request.interfaceId = kJBIID_cIJBPersistDBSegment;
            request.out = reinterpret_cast<void**>(segment.ReceiveInto());
            request.mountClass = kQHMountClassUserData;
            request.folder = base.CStr();
            request.name = "Neighborhoods";
            request.kind = static_cast<int32_t>(segmentArgument);
            persist->OpenSegment(request);
        }
        mKey = key;
        Refresh();
        return true;
    }
    void FindFreeName(cIJBString& out) override {
        char name[16];
        int32_t n = 1;
        for (;; ++n) {
            std::snprintf(name, sizeof name, "N%03d", n);
            if (mGroups.find(name) == mGroups.end())
                break;
        }
        ++n;
        cXKString base;
        if (UserBase(base))
            while (Exists(Join(base, name)))
                std::snprintf(name, sizeof name, "N%03d", n++);
        out.SetCStr(name);
    }
    bool AddNeighborhood(cIQHDescribedRecord* d) override {
        if (!d)
            return false;
        const std::string folder = FolderOf(d);
        if (!QHIsSafePathName(folder.c_str())) {
            XK_DEBUG_LOG("Neighborhood", 1, "cQHNeighborhoodDirectory::AddNeighborhood: folder name is not a file name.\n");
            return false;
        }
        auto group = mGroups.find(folder);
        if (group != mGroups.end() &&
            (group->second.primary == d ||
             std::find(group->second.members.begin(), group->second.members.end(), d) != group->second.members.end()))
            return false;
        if (IdOf(d) == -1 || (IdOf(d) == 0 && folder != "Tutorial"))
            d->SetValueA(mNextId++);
        while (mById.count(IdOf(d)))
            d->SetValueA(mNextId++);
        d->AddRef();
        mById[IdOf(d)] = d;
        d->AddRef();
        if (group == mGroups.end()) {
            mGroups[folder].primary = d;
        } else if (d->GetKind() == 1) {
            group->second.members.push_back(group->second.primary);
            group->second.primary = d;
        } else {
            group->second.members.push_back(d);
        }
        cXKString base;
        if (UserBase(base))
            for (const char* sub : {"Lots", "Characters"}) {
                cXKString path;
                path.SetCStr(Join(base, folder, sub).c_str());
                CreateDirectoryTree(path);
            }
        Send(kQHMsgNeighborhoodAdded, folder.c_str(), false, 0);
        return true;
    }
    bool RemoveNeighborhood(cIQHDescribedRecord* d) override {
        if (!d)
            return false;
        cJBRefPtr<cIQHDescribedRecord> keep(d);
        const std::string folder = FolderOf(d);
        const bool main = d->GetKind() == 1;
        if (main)
            Send(kQHMsgMainNeighborhoodRemoved, folder.c_str(), false, 0);
        else
            Send(kQHMsgNeighborhoodRemoved, nullptr, true, IdOf(d));
        DeleteFiles(d, main);
        Unregister(d);
        return true;
    }
    bool ForgetNeighborhood(cIQHDescribedRecord* d) override {
        if (!d || FindById(IdOf(d)) != d)
            return false;
        cJBRefPtr<cIQHDescribedRecord> keep(d);
        Unregister(d);
        return true;
    }

private:
    // Out of the id index and out of its folder's group (a main one with
    // its whole group).
    void Unregister(cIQHDescribedRecord* d) {
        const std::string folder = FolderOf(d);
        const bool main = d->GetKind() == 1;
        Erase(IdOf(d), d);
        auto group = mGroups.find(folder);
        if (group == mGroups.end())
            return;
        if (main) {
            for (auto* m : group->second.members) {
                Erase(IdOf(m), m);
                m->Release();
            }
            group->second.primary->Release();
            mGroups.erase(group);
        } else {
            auto& members = group->second.members;
            if (auto it = std::find(members.begin(), members.end(), d); it != members.end()) {
                (*it)->Release();
                members.erase(it);
            }
        }
    }

    ~cQHNeighborhoodDirectory() override { Clear(); }

    void Erase(int32_t id, cIQHDescribedRecord* d) {
        auto it = mById.find(id);
        if (it != mById.end() && it->second == d) {
            if (mCursor == it)
                ++mCursor;
            it->second->Release();
            mById.erase(it);
        }
    }
    // The first folder name of path below base (both compared in their
    // system form); "" when path does not lie below base.
    static std::string FirstFolderBelow(const char* path, const char* base) {
        const std::string p = plat::ToSystemPath(path), b = plat::ToSystemPath(base);
        std::string prefix = b;
        if (!prefix.empty() && prefix.back() != '/')
            prefix += '/';
        if (Lower(p.c_str()).compare(0, prefix.size(), Lower(prefix.c_str())) != 0 || p.size() <= prefix.size())
            return "";
        const std::string rest = p.substr(prefix.size());
        const std::size_t slash = rest.find('/');
        return slash == std::string::npos ? "" : rest.substr(0, slash);
    }
    void AddIfPackaged(cIQHDescribedRecord* d, const cXKString& base) {
        const std::string folder = FolderOf(d);
        if (QHIsSafePathName(folder.c_str()) && Exists(Join(base, folder, folder + "_Neighborhood.package")))
            AddNeighborhood(d);
    }
    // Every package of every neighbourhood folder of the game data, each
    // with its descriptor.
    void LoadTemplates() {
        cIQHPersistSystem* persist = GetPersistSystem();
        JBDirectoryList folders;
        if (!persist || !GetUserDirectoryList(kQHDirNeighborhoodTemplates, &folders, 1, 0, static_cast<JBWord>(-1)))
            return;
        for (const auto& root : folders) {
            cXKDirectory subs(root.c_str(), false, false, false);
            cXKString pattern;
            pattern.SetCStr("*.*");
            subs.SetPattern(pattern, true);
            for (uint32_t i = 0; i < subs.GetEntryCount(); ++i) {
                const sXKDirectoryEntry* sub = subs.GetEntry(i);
                if (!sub || sub->kind != kXKDirEntryFolder || !QHIsSafePathName(sub->name.CStr()))
                    continue;
                std::string folder = subs.GetPath().CStr();
                folder += sub->name.CStr();
                cXKDirectory files(folder.c_str(), false, false, false);
                pattern.SetCStr("*.package");
                files.SetPattern(pattern, true);
                for (uint32_t j = 0; j < files.GetEntryCount(); ++j) {
                    const sXKDirectoryEntry* file = files.GetEntry(j);
                    if (!file || file->kind != kXKDirEntryFile)
                        continue;
                    cXKString path;
                    path.SetCStr((std::string(files.GetPath().CStr()) + file->name.CStr()).c_str());
                    std::set<uint32_t> groups;
                    if (!persist->MountFolderCollectGroups(path, groups) && !persist->MountPackageFile(path))
                        continue;
                    std::string stem = file->name.CStr();
                    stem = stem.substr(0, stem.rfind('.'));
                    const uint32_t group = persist->GetLocalGroupId(stem.c_str());
                    cJBRefPtr<cIQHDescribedRecord> d;
                    if (!persist->GetResource(cJBResourceKey{kQHTypeNeighborhoodDescriptor, group, 1, 0},
                                              kJBIID_cIQHDescribedRecord, d.ReceiveInto(), 0, 0) ||
                        !d)
                        continue;
                    d->LoadTexts();
                    d->SetFlagsMask(kQHDescriptorTemplate, true);
                    if (Lower(FolderOf(d.Get())) != Lower(sub->name.CStr()))
                        d->SetFurtherA(sub->name.CStr());
                    d->AddRef();
                    mTemplates.push_back(d.Get());
                }
            }
        }
    }
    // Deletes the neighbourhood's files; every delete runs only on a path
    // whose real path lies inside the user "Neighborhoods" folder, and
    // never through a link.
    void DeleteFiles(cIQHDescribedRecord* d, bool main) {
        cXKString base;
        const std::string folder = FolderOf(d);
        if (!UserBase(base) || !QHIsSafePathName(folder.c_str()))
            return;
        cIQHPersistSystem* persist = GetPersistSystem();
        if (main) {
            for (const char* sub : {"Lots", "Characters", "Thumbnails", ""}) {
                const std::string path = *sub ? Join(base, folder, sub) : Join(base, folder);
                if (!Exists(path) || !InsideBase(path, base))
                    continue;
                cXKString text;
                text.SetCStr(path.c_str());
                ClosePackages(persist, path, *sub == 0);
                RemoveDirectoryTree(text, true);
            }
            return;
        }
        // A dependent neighbourhood is the one package that holds its
        // descriptor, with its picture files beside it.
        cIJBPersistResourceManager* manager = GetResourceManager();
        cJBRefPtr<cIJBPersistDBSegment> segment;
        cXKString packagePath;
        const cJBResourceKey key{kQHTypeNeighborhoodDescriptor, GroupOf(d), 1, 0};
        if (!manager || !manager->FindSegmentWithRecord(key, reinterpret_cast<cIJBPersistDBSegment**>(segment.ReceiveInto())) || !segment ||
            !segment->GetPath(packagePath))
            return;
        const std::string package = plat::ToSystemPath(packagePath.CStr());
        const std::size_t slash = package.rfind('/');
        const std::size_t dot = package.rfind('.');
        if (slash == std::string::npos || dot == std::string::npos || dot < slash)
            return;
        const std::string stem = package.substr(0, dot);
        segment.Reset();
        ForgetVisited(package.substr(slash + 1, dot - slash - 1));
        for (const char* extension : {".package", ".png", ".reia"}) {
            const std::string path = stem + extension;
            if (!Exists(path) || !InsideBase(path, base))
                continue;
            cXKString text;
            text.SetCStr(path.c_str());
            if (persist && std::strcmp(extension, ".package") == 0)
                persist->DeleteGroupOfFile(text, true);
            if (Exists(path))
                plat::DeleteFile(path);
        }
    }
    static void ClosePackages(cIQHPersistSystem* persist, const std::string& folder, bool visited) {
        cXKDirectory packages(folder.c_str(), false, false, false);
        cXKString pattern;
        pattern.SetCStr("*.package");
        packages.SetPattern(pattern, true);
        for (uint32_t i = 0; i < packages.GetEntryCount(); ++i)
            if (const sXKDirectoryEntry* entry = packages.GetEntry(i)) {
                cXKString path;
                path.SetCStr((std::string(packages.GetPath().CStr()) + entry->name.CStr()).c_str());
                if (persist)
                    persist->DeleteGroupOfFile(path, true);
                if (visited)
                    ForgetVisited(Stem(entry->name.CStr()));
            }
    }

    std::map<int32_t, cIQHDescribedRecord*> mById;
    std::map<std::string, sGroup, sNoCase> mGroups;
    int32_t mNextId = 1;
    std::map<int32_t, cIQHDescribedRecord*>::iterator mCursor;
    std::vector<cIQHDescribedRecord*> mTemplates;
};

}  // namespace

cIJBUnknown* QHCreateNeighborhoodDirectory() {
    return static_cast<cIQHNeighborhoodDirectory*>(new cQHNeighborhoodDirectory);
}
