#include "simulator/behaviour/h/QHTreeFinder.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "framework/io/h/XKFile.h"
#include "framework/io/h/XKTextFile.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBPersistKey.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHPersistSystem.h"
#include "simulator/behaviour/h/QHBehaviorTree.h"
#include "simulator/behaviour/h/QHTreeListing.h"
#include "simulator/behaviour/source/QHBehaviourShared.h"
#include "simulator/sim/h/QHSimulatorSystem.h"

int32_t QHScopeOfTreeId(int16_t treeId) {
    if (treeId >= 256 && treeId <= 4095)
        return kQHScopeGlobal;
    if (treeId >= 4096 && treeId <= 8191)
        return kQHScopePrivate;
    if (treeId >= 8192 && treeId <= 10000)
        return kQHScopeSemiGlobal;
    return kQHScopePrimitives;
}

namespace {

struct Breakpoint {
    cXKString source;
    int32_t treeId;
    int32_t node;
};

// One list for the whole program (main thread only), as the editor expects
// breakpoints to follow a tree into every finder that reaches it.
std::vector<Breakpoint>& Breakpoints() {
    static std::vector<Breakpoint> list;
    return list;
}
cXKString& BreakpointPath() {
    static cXKString path;
    return path;
}

// Program-wide scratch lists of TreeClosureVersion, reused by every call.
std::vector<int16_t>& ClosureWork() {
    static std::vector<int16_t> list;
    return list;
}
std::vector<int16_t>& ClosureDone() {
    static std::vector<int16_t> list;
    return list;
}

class cQHTreeFinder final : public cJBUnknownImplOf<cIQHTreeFinder> {
public:
    ~cQHTreeFinder() override {
        for (cIQHResourceFile* source : {mGlobal, mSemiGlobal, mPrivate})
            if (source)
                source->Release();
        if (mProvider)
            mProvider->Release();
    }

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHTreeFinder*>(this), iid, out, {1, kJBIID_cIQHTreeFinder});
    }

    bool Init(int32_t ownerId, cIQHPrimitiveDescriber* provider, cIQHResourceFile* globalSource,
              cIQHResourceFile* privateSource, cIQHResourceFile* semiGlobalSource) override {
        mOwnerId = ownerId;
        if (provider != mProvider) {
            if (provider)
                provider->AddRef();
            if (mProvider)
                mProvider->Release();
            mProvider = provider;
        }
        if (globalSource)
            SetGlobalSource(globalSource->GetGroup(), globalSource);
        if (privateSource)
            SetPrivateSource(privateSource->GetGroup(), privateSource);
        if (semiGlobalSource)
            SetSemiGlobalSource(semiGlobalSource->GetGroup(), semiGlobalSource);
        ApplyAllBreakpoints();
        return true;
    }
    bool RefreshBreakpoints(int16_t treeId) override;
    void ApplyAllBreakpoints() override;
    void SetGlobalSource(uint32_t group, cIQHResourceFile* source) override {
        Set(mGlobal, mGlobalGroup, group, source);
    }
    void SetSemiGlobalSource(uint32_t group, cIQHResourceFile* source) override {
        Set(mSemiGlobal, mSemiGlobalGroup, group, source);
    }
    void SetPrivateSource(uint32_t group, cIQHResourceFile* source) override {
        Set(mPrivate, mPrivateGroup, group, source);
    }
    uint32_t GetGlobalGroup() override { return mGlobalGroup; }
    uint32_t GetSemiGlobalGroup() override { return mSemiGlobalGroup; }
    uint32_t GetPrivateGroup() override { return mPrivateGroup; }
    uint32_t GroupForId(int16_t treeId) override { return GroupForScope(QHScopeOfTreeId(treeId)); }
    uint32_t GroupForScope(int32_t scope) override {
        switch (scope) {
        case kQHScopeGlobal: return mGlobalGroup;
        case kQHScopePrivate: return mPrivateGroup;
        case kQHScopeSemiGlobal: return mSemiGlobalGroup;
        default: return 0;
        }
    }
    cIQHResourceFile* GetGlobalSource() override { return mGlobal; }
    cIQHResourceFile* GetSemiGlobalSource() override { return mSemiGlobal; }
    cIQHResourceFile* GetPrivateSource() override { return mPrivate; }
    cIQHResourceFile* SourceForId(int16_t treeId) override { return SourceForScope(QHScopeOfTreeId(treeId)); }
    cIQHResourceFile* SourceForScope(int32_t scope) override {
        switch (scope) {
        case kQHScopeGlobal: return mGlobal;
        case kQHScopePrivate: return mPrivate;
        case kQHScopeSemiGlobal: return mSemiGlobal;
        default: return nullptr;
        }
    }
    bool GetGlobalSourceName(cIJBString& out) override { return NameOf(mGlobal, out); }
    bool GetSemiGlobalSourceName(cIJBString& out) override { return NameOf(mSemiGlobal, out); }
    bool GetPrivateSourceName(cIJBString& out) override { return NameOf(mPrivate, out); }
    bool GetSourceNameForId(int16_t treeId, cIJBString& out) override { return NameOf(SourceForId(treeId), out); }
    cIQHBehaviorTree* GetTree(int16_t treeId) override;
    bool CreateTree(int16_t treeId, uint32_t iid, void** out, const cIJBString& name) override;
    bool DiscardTree(int16_t treeId) override {
        cIJBPersistResourceManager* manager = GetPersistServiceShared();
        if (manager && QHScopeOfTreeId(treeId) != kQHScopePrimitives)
            manager->ReleaseResource(KeyOf(kQHTypeBHAV, treeId));
        QHInvalidateTrees();
        return true;
    }
    bool SaveTree(int16_t treeId) override;
    bool ReloadTree(int16_t treeId) override {
        DiscardTree(treeId);
        return GetTree(treeId) != nullptr;
    }
    void DropCachedTrees() override {}
    bool GetConstants(int16_t constantsId, uint32_t iid, void** out) override {
        cIQHSimulatorSystem* system = GetKynSystem();
        return system && system->GetResourceObject(KeyOf(kQHTypeBCON, constantsId), iid, out);
    }
    int32_t TreeClosureVersion(int16_t treeId) override;
    int16_t FindTreeByName(const cIJBString& name, bool skipGlobal, bool skipSemiGlobal) override;
    void DescribeNode(int16_t treeId, cIQHTreeNode* node, cIJBString& out) override {
        cXKString text(out.CStr());
        if (mProvider)
            mProvider->Describe(this, node, text, treeId);
        else
            text.SetCStr("");
        if (text.Length() == 0 && node)
            QHDescribeNodeFallback(this, node, text);
        out.AssignString(text);
    }
    void DescribeNodeName(int16_t, cIQHTreeNode* node, cIJBString& out) override {
        if (mProvider)
            mProvider->DescribeName(this, node, out);
        else
            out.SetCStr("");
    }
    void GetTreeName(int16_t treeId, cIJBString& out) override;
    void GetConstantsName(int16_t constantsId, cIJBString& out) override {
        out.SetCStr("");
        cIQHBehaviorConstants* constants = nullptr;
        if (GetConstants(constantsId, kJBIID_cIQHBehaviorConstants, reinterpret_cast<void**>(&constants))) {
            constants->GetName(out);
            constants->Release();
        }
    }
    uint16_t PrimitiveNameCount() override;
    cIQHPrimitiveDescriber* GetNodeInfoProvider() override { return mProvider; }
    int32_t GetOwnerId() override { return mOwnerId; }
    bool LookupSourceString(uint32_t tableId, uint32_t index, cIJBString& out) override;
    void SetBreakpoint(int16_t treeId, uint8_t node, bool on) override;
    void LoadBreakpoints(const cIJBString& path) override;
    void Reserved42() override {}
    void DumpTrees(cIQHTreeDumpOptions* options) override {
        if (options)
            QHDumpTrees(*options, this);
    }
    int32_t FirstIdOfScope(int32_t scope) override {
        switch (scope) {
        case kQHScopeGlobal: return 256;
        case kQHScopePrivate: return 4096;
        case kQHScopeSemiGlobal: return 8192;
        default: return 0;
        }
    }
    int32_t LastIdOfScope(int32_t scope) override {
        switch (scope) {
        case kQHScopeGlobal: return 4095;
        case kQHScopePrivate: return 8191;
        case kQHScopeSemiGlobal: return 10000;
        default: return 0;
        }
    }
    void ScopeName(int32_t scope, cIJBString& out) override {
        static const char* const names[] = {"Primitives", "Global", "Private", "Semi-global"};
        out.SetCStr(scope >= 0 && scope <= 3 ? names[scope] : "unknown");
    }
    int32_t ScopeOfId(int16_t treeId) override { return QHScopeOfTreeId(treeId); }
    cIQHTreeFinder* GetSelf() override { return this; }
    cIQHTreeFinder* GetSelfB() override { return this; }

private:
    static void Set(cIQHResourceFile*& slot, uint32_t& slotGroup, uint32_t group, cIQHResourceFile* source) {
        if (source == slot)
            return;
        // Ids of this scope may name other trees now.
        QHInvalidateTrees();
        if (source)
            source->AddRef();
        if (slot)
            slot->Release();
        slot = source;
        slotGroup = group;
    }
    static bool NameOf(cIQHResourceFile* source, cIJBString& out) {
        if (!source)
            return false;
        source->GetName(out);
        return out.Length() != 0;
    }
    cJBResourceKey KeyOf(uint32_t type, int16_t id) {
        cJBResourceKey key;
        key.type = type;
        key.group = GroupForId(id);
        key.instance = static_cast<uint32_t>(static_cast<int32_t>(id));
        return key;
    }

    int32_t mOwnerId = 0;
    cIQHPrimitiveDescriber* mProvider = nullptr;
    cIQHResourceFile* mGlobal = nullptr;
    cIQHResourceFile* mSemiGlobal = nullptr;
    cIQHResourceFile* mPrivate = nullptr;
    uint32_t mGlobalGroup = 0;
    uint32_t mSemiGlobalGroup = 0;
    uint32_t mPrivateGroup = 0;
};

cIQHBehaviorTree* cQHTreeFinder::GetTree(int16_t treeId) {
    if (QHScopeOfTreeId(treeId) == kQHScopePrimitives)
        return nullptr;
    cIQHSimulatorSystem* system = GetKynSystem();
    cIQHBehaviorTree* tree = nullptr;
    if (!system || !system->GetResourceObject(KeyOf(kQHTypeBHAV, treeId), kJBIID_cIQHBehaviorTree,
                                              reinterpret_cast<void**>(&tree)) || !tree)
        return nullptr;
    tree->SetNodeInfoProvider(mProvider);
    // The simulator system's cache keeps the tree alive, not the caller.
    tree->Release();
    return tree;
}

int32_t cQHTreeFinder::TreeClosureVersion(int16_t treeId) {
    std::vector<int16_t>& work = ClosureWork();
    std::vector<int16_t>& done = ClosureDone();
    work.assign(1, treeId);
    done.clear();
    while (!work.empty()) {
        const int16_t id = work.back();
        work.pop_back();
        if (std::find(done.begin(), done.end(), id) != done.end())
            continue;
        done.push_back(id);
        if (cIQHBehaviorTree* tree = GetTree(id)) {
            for (uint32_t i = 0; cIQHTreeNode* node = tree->GetNode(i); ++i)
                if (node->GetOpcode() > 255)
                    work.push_back(static_cast<int16_t>(node->GetOpcode()));
        }
    }
    // Sums wrap around in 32 bits.
    cIQHBehaviorTree* root = GetTree(treeId);
    uint32_t sum = root ? static_cast<uint32_t>(root->GetTreeVersion()) << 16 : 0;
    for (int16_t id : done)
        if (cIQHBehaviorTree* tree = GetTree(id))
            sum += static_cast<uint32_t>(tree->GetTreeVersion());
    return static_cast<int32_t>(sum);
}

bool cQHTreeFinder::CreateTree(int16_t treeId, uint32_t iid, void** out, const cIJBString& name) {
    cIJBPersistResourceManager* manager = GetPersistServiceShared();
    if (!manager || QHScopeOfTreeId(treeId) == kQHScopePrimitives)
        return false;
    cIQHBehaviorTree* tree = nullptr;
    if (!manager->CreateResourceWithKey(KeyOf(kQHTypeBHAV, treeId), kJBIID_cIQHBehaviorTree,
                                        reinterpret_cast<void**>(&tree), 0, 0) || !tree)
        return false;
    QHInvalidateTrees();
    tree->SetNodeInfoProvider(mProvider);
    tree->SetName(name);
    const bool answered = tree->QueryInterface(iid, out);
    tree->Release();
    return answered;
}

bool cQHTreeFinder::SaveTree(int16_t treeId) {
    cIQHBehaviorTree* tree = GetTree(treeId);
    if (!tree)
        return false;
    const cJBResourceKey key = KeyOf(kQHTypeBHAV, treeId);
    cJBRefPtr<cIJBPersistResource> resource;
    if (tree->QueryInterface(kJBIID_cIJBPersistResource, resource.ReceiveInto()))
        resource->SetKey(key);
    return QHWriteRecord(key, *tree);
}

uint16_t cQHTreeFinder::PrimitiveNameCount() {
    cIQHPersistSystem* persist = GetPersistSystem();
    cJBRefPtr<cIQHStringTableView> view;
    constexpr cJBResourceKey kPrimitiveNames{0x53545223, 0x7FE59FD0, 139, 0};  // STR#
    if (!persist || !persist->GetStringTable(kPrimitiveNames, kJBIID_cIQHStringTableView, view.ReceiveInto()) || !view)
        return 0;
    return static_cast<uint16_t>(view->GetCount());
}

bool cQHTreeFinder::LookupSourceString(uint32_t tableId, uint32_t index, cIJBString& out) {
    cIJBCOM* com = GetCOM();
    cJBRefPtr<cIQHStringTableView> view;
    if (!mPrivate || !com ||
        !com->GetClassObject(kQHCLSID_cQHStringTableView, kJBIID_cIQHStringTableView, view.ReceiveInto()) || !view ||
        view->Bind(mPrivate, tableId) != 0)
        return false;
    return view->GetString(out, index);
}

int16_t cQHTreeFinder::FindTreeByName(const cIJBString& name, bool skipGlobal, bool skipSemiGlobal) {
    cIQHResourceFile* order[] = {mPrivate, skipSemiGlobal ? nullptr : mSemiGlobal, skipGlobal ? nullptr : mGlobal};
    for (cIQHResourceFile* source : order) {
        uint16_t id = 0;
        if (source && source->GetResourceId(kQHTypeBHAV, name, id) && id != 0)
            return static_cast<int16_t>(id);
    }
    return 0;
}

void cQHTreeFinder::GetTreeName(int16_t treeId, cIJBString& out) {
    out.SetCStr("");
    if (treeId <= 255) {
        if (mProvider)
            mProvider->GetLabel139(treeId, out);
        return;
    }
    if (treeId == 0x7FFF) {
        out.SetCStr("***error***");
        return;
    }
    if (cIQHBehaviorTree* tree = GetTree(treeId)) {
        out.CopyString(*tree->NameString());
        return;
    }
    cIQHResourceFile* source = SourceForId(treeId);
    if (source && source->IsOpen() && !source->GetResourceName(kQHTypeBHAV, static_cast<uint16_t>(treeId), out))
        out.SetCStr("");
}

bool cQHTreeFinder::RefreshBreakpoints(int16_t treeId) {
    cIQHResourceFile* source = SourceForId(treeId);
    cIQHBehaviorTree* tree = source ? GetTree(treeId) : nullptr;
    if (!tree)
        return false;
    for (uint32_t i = 0; cIQHTreeNode* node = tree->GetNode(i); ++i)
        node->SetBreakpoint(false);
    cXKString name;
    source->GetName(name);
    // The nodes held, not a count field a short read may have left behind.
    int32_t held = 0;
    while (tree->GetNode(static_cast<uint32_t>(held)))
        ++held;
    bool removed = false;
    std::vector<Breakpoint>& list = Breakpoints();
    for (std::size_t i = 0; i < list.size();) {
        Breakpoint& b = list[i];
        if (b.treeId != treeId || !b.source.EqualsString(name, false)) {
            ++i;
            continue;
        }
        if (b.node < 0 || b.node >= held) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
            continue;
        }
        tree->GetNode(static_cast<uint32_t>(b.node))->SetBreakpoint(true);
        ++i;
    }
    return removed;
}

void cQHTreeFinder::ApplyAllBreakpoints() {
    for (cIQHResourceFile* source : {mGlobal, mPrivate, mSemiGlobal}) {
        if (!source)
            continue;
        cXKString name;
        source->GetName(name);
        bool again = true;
        // Each restart follows a removal, so the scan ends.
        while (again && !Breakpoints().empty()) {
            again = false;
            for (std::size_t i = 0; i < Breakpoints().size(); ++i) {
                const Breakpoint b = Breakpoints()[i];
                if (!b.source.EqualsString(name, false))
                    continue;
                cIQHBehaviorTree* tree = GetTree(static_cast<int16_t>(b.treeId));
                if (tree && b.node >= 0 && b.node < tree->GetNodeCount() &&
                    RefreshBreakpoints(static_cast<int16_t>(b.treeId))) {
                    again = true;
                    break;
                }
            }
        }
    }
}

void cQHTreeFinder::SetBreakpoint(int16_t treeId, uint8_t node, bool on) {
    cXKString name;
    if (cIQHResourceFile* source = SourceForId(treeId))
        source->GetName(name);
    std::vector<Breakpoint>& list = Breakpoints();
    std::size_t at = list.size();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].treeId == treeId && list[i].node == node && list[i].source.EqualsString(name, false)) {
            at = i;
            break;
        }
    if (at == list.size() && on)
        list.push_back({name, treeId, node});
    else if (at != list.size() && !on)
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
    RefreshBreakpoints(treeId);
}

int32_t LeadingInteger(const cIJBString& line) {
    return static_cast<int32_t>(std::strtol(line.CStr(), nullptr, 10));
}

void cQHTreeFinder::LoadBreakpoints(const cIJBString& path) {
    BreakpointPath().CopyString(path);
    std::vector<Breakpoint>& list = Breakpoints();
    list.clear();
    cJBRefPtr<cXKTextFile> holder(new cXKTextFile(path));
    cXKTextFile& file = *holder;
    if (!file.Open(kJBFileAccessRead, kJBFileOpenExisting, kJBFileShareRead))
        return;
    cXKString line;
    if (!file.ReadLine(line))
        return;
    const int32_t count = LeadingInteger(line);
    // A count beyond the lines present reads what is there.
    for (int32_t i = 0; i < count; ++i) {
        Breakpoint b{cXKString(), 0, 0};
        cXKString tree, node;
        if (!file.ReadLine(b.source) || !file.ReadLine(tree) || !file.ReadLine(node))
            break;
        b.treeId = LeadingInteger(tree);
        b.node = LeadingInteger(node);
        list.push_back(b);
    }
}

}  // namespace

cIJBUnknown* QHCreateTreeFinder() {
    return static_cast<cIQHTreeFinder*>(new cQHTreeFinder);
}

void QHClearBreakpoints() {
    Breakpoints().clear();
    BreakpointPath().SetCStr("");
}

uint32_t QHBreakpointCount() {
    return static_cast<uint32_t>(Breakpoints().size());
}
