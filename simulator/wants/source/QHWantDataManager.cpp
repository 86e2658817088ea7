// The want data manager: loads the want definitions and trees, answers
// them by id and reloads them when a watched folder changes.

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/diagnostics/h/JBPropertyDocument.h"
#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/glue/h/JBWinProc.h"
#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKFile.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHPropertySetResource.h"
#include "simulator/wants/h/QHWantData.h"
#include "simulator/wants/h/QHWantFolders.h"
#include "simulator/wants/h/QHWantServices.h"
#include "simulator/wants/source/QHWantDataManager.h"

namespace {

constexpr uint32_t kDataDirectory = 0x4DD1E035;
constexpr uint32_t kDefinitionsFolder = 0x0D7EB18B;
constexpr uint32_t kDefinitionsSegment = 0x4DD1CDC1;
constexpr uint32_t kTreesFolder = 0x0D7EBAF1;
constexpr uint32_t kTreesSegment = 0x4DD1CDC4;
constexpr const char* kLooseExtension = "xml";
constexpr uint32_t kEveryDataSet = 0xFFFFFFFF;
// A tree document larger than this is not read: want trees are a few
// hundred kilobytes at most.
constexpr uint32_t kMaxTreeBytes = 64u << 20;

class cQHWantDataManager;

// The resource factory of want definitions, a part of the manager that
// shares its count.
class cWantFactory final : public cJBResourceFactory {
public:
    explicit cWantFactory(cIJBUnknown& owner) : mOwner(owner) {}
    bool QueryInterface(uint32_t iid, void** out) override { return mOwner.QueryInterface(iid, out); }
    uint32_t AddRef() override { return mOwner.AddRef(); }
    uint32_t Release() override { return mOwner.Release(); }

protected:
    bool DoCreateResource(uint32_t type, uint32_t iid, void** out) override {
        if (type != kQHWantDefinitionType)
            return false;
        cJBRefPtr<cIQHWantDefinition> definition;
        definition = cJBRefPtr<cIQHWantDefinition>(QHCreateWantDefinition());
        auto resource = JBQueryRef<cIJBPersistResource>(definition.Get(), kJBIID_cIJBPersistResource);
        if (!resource)
            return false;
        resource->SetType(kQHWantDefinitionType);
        return definition->QueryInterface(iid, out);
    }

    bool DoReadResource(cIJBPersistResource* resource, cIJBPersistDBSerialRecord* serial) override {
        cIJBPersistDBRecord* record = serial ? serial->GetRecord() : nullptr;
        if (!resource || !record || !record->GetKey() || record->GetKey()->type != kQHWantDefinitionType)
            return false;
        auto stream = JBQueryRef<cXKIStream>(record, kJBIID_cXKIStream);
        auto definition = JBQueryRef<cIQHWantDefinition>(resource, kQHIID_cIQHWantDefinition);
        if (!stream || !definition)
            return false;
        auto factory = cJBRefPtr<cIJBResourceFactory>::Adopt(QHCreatePropertySetFactory());
        if (!factory)
            return false;
        // A property-set resource reads the record: it tells the binary
        // document from the XML one by the first word.
        cJBRefPtr<cIQHPropertySetDocument> document;
        if (!factory->CreateResource(kQHTypeNamedPropertySetXml, kQHIID_cIQHPropertySetDocument,
                                     document.ReceiveInto(), 0, 0) ||
            !document)
            return false;
        cJBRefPtr<cJBPropertySetString> properties(new cJBPropertySetString);
        if (!document->Read(*stream, *properties, false))
            return false;
        definition->ReadProperties(*properties);
        return true;
    }

    bool DoWriteResource(cIJBPersistResource* resource, cIJBPersistDBSerialRecord* serial) override {
        cIJBPersistDBRecord* record = serial ? serial->GetRecord() : nullptr;
        auto stream = JBQueryRef<cXKOStream>(record, kJBIID_cXKOStream);
        auto definition = JBQueryRef<cIQHWantDefinition>(resource, kQHIID_cIQHWantDefinition);
        if (!stream || !definition)
            return false;
        cJBRefPtr<cJBPropertySetString> properties(new cJBPropertySetString);
        definition->WriteProperties(*properties);
        auto document = cJBRefPtr<cIQHPropertySetDocument>::Adopt(QHCreatePropertySetXMLDocument());
        return document && document->Write(*stream, *properties, false);
    }

private:
    ~cWantFactory() override = default;
    friend class cQHWantDataManager;
    cIJBUnknown& mOwner;
};

class cQHWantDataManager final : public cIQHWantDataManager, public cIJBMessageTarget, public cJBHeapObject {
public:
    cQHWantDataManager() : mFactory(new cWantFactory(*static_cast<cIQHWantDataManager*>(this))) {}
    cQHWantDataManager(const cQHWantDataManager&) = delete;
    cQHWantDataManager& operator=(const cQHWantDataManager&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out)
            return false;
        if (iid == kJBIID_cIJBUnknown || iid == kQHIID_cIQHWantDataManager)
            *out = static_cast<cIQHWantDataManager*>(this);
        else if (iid == kJBIID_cIJBResourceFactory)
            *out = static_cast<cIJBResourceFactory*>(mFactory);
        else if (iid == kJBIID_cIJBMessageTarget)
            *out = static_cast<cIJBMessageTarget*>(this);
        else
            return false;
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return mRefCount.fetch_add(1) + 1; }
    uint32_t Release() override {
        const uint32_t before = mRefCount.fetch_sub(1);
        if (before <= 1) {
            delete this;
            return 0;
        }
        return before - 1;
    }

    bool Load() override;
    bool Unload() override;
    cIQHWantTreeNode* GetTree(uint32_t treeID) override {
        auto it = mTrees.find(treeID);
        return it == mTrees.end() ? nullptr : it->second;
    }
    const QHWantTreeMap& GetTreeMap() override { return mTrees; }
    const QHWantDefinitionMap& GetDefinitionMap() override { return mDefinitions; }
    bool LoadTestTree(int32_t n) override;
    void Reload() override {
        QHGetWantServices().Reset();
        Unload();
        Load();
    }
    bool AddTree(uint32_t treeID, cIQHWantTreeNode* root) override {
        if (!root || mTrees.count(treeID))
            return false;
        root->AddRef();
        mTrees[treeID] = root;
        return true;
    }
    void RemoveTree(uint32_t treeID, cIQHWantTreeNode* root) override {
        auto it = mTrees.find(treeID);
        if (it == mTrees.end() || it->second != root)
            return;
        mTrees.erase(it);
        root->Release();
    }
    cIQHWantDefinition* FindDefinition(uint32_t wantID) override {
        auto it = mDefinitions.find(wantID);
        return it == mDefinitions.end() ? nullptr : it->second;
    }

    bool DoMessage(cIJBMessage* message) override;

    bool IsReloadPending() const { return mReloadPending.load(); }

private:
    ~cQHWantDataManager() override {
        // Unload is expected before; whatever is left is let go here.
        ClearTrees();
        ClearDefinitions();
        QHCloseWantSegments(mWantSegments);
        QHCloseWantSegments(mTreeSegments);
        QHStopWantWatchers(mWantWatchers);
        QHStopWantWatchers(mTreeWatchers);
        delete mFactory;
    }
    void ClearTrees() {
        for (auto& [id, root] : mTrees) {
            root->Clear();
            root->Release();
        }
        mTrees.clear();
    }
    void ClearDefinitions() {
        for (auto& [id, definition] : mDefinitions)
            definition->Release();
        mDefinitions.clear();
    }
    void LoadDefinitions(cIJBPersistResourceManager& manager);
    void LoadTrees(cIJBPersistResourceManager& manager);

    std::atomic<uint32_t> mRefCount{0};
    bool mLoaded = false;
    std::atomic<bool> mReloadPending{false};
    QHWantSegmentList mWantSegments;
    QHWantSegmentList mTreeSegments;
    QHWantWatcherList mWantWatchers;
    QHWantWatcherList mTreeWatchers;
    QHWantTreeMap mTrees;
    QHWantDefinitionMap mDefinitions;
    cWantFactory* mFactory;
};

bool cQHWantDataManager::Load() {
    if (mLoaded)
        return true;
    mLoaded = true;
    cIJBPersistResourceManager* manager = GetResourceManager();
    if (!manager)
        return false;
    manager->RegisterFactory(kQHCLSID_cQHWantFactory, kQHWantDefinitionType, mFactory);
    QHOpenWantPackage(kDataDirectory, "Wants.package", mWantSegments);
    if (QHOpenWantFolder(kDefinitionsFolder, kDefinitionsSegment, kLooseExtension, kQHWantDefinitionType,
                         mWantSegments))
        QHWatchWantFolders(kDefinitionsFolder, this, mWantWatchers);
    QHOpenWantPackage(kDataDirectory, "WantTrees.package", mTreeSegments);
    if (QHOpenWantFolder(kTreesFolder, kTreesSegment, kLooseExtension, kQHWantTreeType, mTreeSegments))
        QHWatchWantFolders(kTreesFolder, this, mTreeWatchers);
    // A node whose definition is missing is dropped: definitions first.
    LoadDefinitions(*manager);
    LoadTrees(*manager);
    if (cIJBMessageServer* server = GetMessageServer())
        server->Subscribe(this, kQHMsgWantReload);
    return true;
}

void cQHWantDataManager::LoadDefinitions(cIJBPersistResourceManager& manager) {
    JBResourceKeyList keys;
    manager.GetRecordKeysOfType(keys, kQHWantDefinitionType);
    for (const cJBResourceKey& key : keys) {
        cIQHWantDefinition* definition = nullptr;
        if (!manager.GetResource(key, kQHIID_cIQHWantDefinition, reinterpret_cast<void**>(&definition), 0, 0) ||
            !definition)
            continue;
        const uint32_t id = definition->GetID();
        auto [it, added] = mDefinitions.emplace(id, definition);
        if (!added) {
            // The last record of an id wins.
            it->second->Release();
            it->second = definition;
        }
    }
}

void cQHWantDataManager::LoadTrees(cIJBPersistResourceManager& manager) {
    JBResourceKeyList keys;
    manager.GetRecordKeysOfType(keys, kQHWantTreeType);
    std::vector<char> text;
    for (const cJBResourceKey& key : keys) {
        cIJBPersistDBRecord* record = nullptr;
        if (!manager.OpenRecord(key, &record, false) || !record)
            continue;
        const uint32_t size = record->GetSize();
        bool ok = size > 0 && size <= kMaxTreeBytes;
        if (ok) {
            text.resize(size);
            ok = record->SetPosition(0) && record->Read(text.data(), size);
        }
        manager.CloseRecord(key, record);
        if (record)
            record->Release();
        if (ok)
            QHReadWantTree(*this, text.data(), text.size());
    }
}

bool cQHWantDataManager::Unload() {
    if (!mLoaded)
        return true;
    mLoaded = false;
    if (cIJBMessageServer* server = GetMessageServer())
        server->Unsubscribe(this, kQHMsgWantReload);
    cIJBPersistResourceManager* manager = GetResourceManager();
    if (!manager)
        return false;
    manager->UnregisterFactory(kQHCLSID_cQHWantFactory);
    QHCloseWantSegments(mWantSegments);
    QHCloseWantSegments(mTreeSegments);
    ClearTrees();
    ClearDefinitions();
    QHStopWantWatchers(mWantWatchers);
    QHStopWantWatchers(mTreeWatchers);
    return true;
}

bool cQHWantDataManager::DoMessage(cIJBMessage* message) {
    if (!message)
        return false;
    const uint32_t type = message->GetType();
    if (type == kQHMsgWantFolderChanged) {
        // Watchers may report from their own threads: only the flag and the
        // post happen here, the reload runs when the post is delivered.
        if (mReloadPending.exchange(true))
            return true;
        cIJBMessageServer* server = GetMessageServer();
        cJBRefPtr<cIJBMessage> reload = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kQHMsgWantReload));
        if (!server || !reload || !server->Post(reload.Get(), false))
            mReloadPending.store(false);
        return true;
    }
    if (type == kQHMsgWantReload) {
        mReloadPending.store(false);
        cIQHWantServices& services = QHGetWantServices();
        services.Reset();
        // Holding a reference: the reset or a reload may drop others.
        AddRef();
        Unload();
        Load();
        std::vector<int16_t> persons;
        services.GetPersonNeighbourIds(persons);
        for (int16_t id : persons)
            services.RequestWantRefresh(id);
        Release();
        return true;
    }
    return false;
}

bool cQHWantDataManager::LoadTestTree(int32_t n) {
    ClearTrees();
    JBDirectoryList paths;
    if (!GetUserDirectoryList(kDataDirectory, &paths, 0, 0, kEveryDataSet) || paths.empty())
        return false;
    char name[64];
    std::snprintf(name, sizeof name, "Test%ctest%d", '\\', n);
    std::string folder = paths.front();
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    const std::string path = folder + name + "_tree.xml";
    cJBRefPtr<cXKFile> file(new cXKFile(path.c_str()));
    if (!file->Open(kJBFileAccessRead, kJBFileOpenExisting, kJBFileShareRead))
        return false;
    const uint32_t size = file->GetLength();
    std::vector<char> text;
    bool ok = size != kJBFileBadLength && size > 0 && size <= kMaxTreeBytes;
    if (ok) {
        text.resize(size);
        ok = file->ReadExact(text.data(), size);
    }
    file->Close();
    if (ok)
        QHReadWantTree(*this, text.data(), text.size());
    return !mTrees.empty();
}

}  // namespace

cIQHWantDataManager* QHCreateWantDataManager() {
    return new cQHWantDataManager();
}
