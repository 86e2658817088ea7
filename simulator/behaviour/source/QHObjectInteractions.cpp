// The object operations that start trees for others or bring the object's
// behaviour state back into a known shape: the interaction pushes, a named
// tree run on an object and what it holds, another object's message tree,
// the state reset, the interaction-table override, the daily value loss and
// the object's passage through the lot store.
#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/glue/h/JBTaggedValue.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHMultiTileObject.h"
#include "simulator/behaviour/h/QHMultiTilePartList.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHObjectStore.h"
#include "simulator/behaviour/h/QHSceneObject.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulatorSystem.h"
#include "simulator/sim/h/QHSlots.h"

namespace {

constexpr int32_t kParameterBlock = 8;
// Interaction pushes hand the tree four parameters.
constexpr int32_t kPushParameters = 4;
constexpr int16_t kRunKindImmediate = 4;
constexpr int32_t kEntryInitial = 0;
constexpr int32_t kEntryMain = 1;
constexpr int32_t kEntryMessage = 36;
constexpr uint32_t kTypeTTAB = 0x54544142;
constexpr uint32_t kGlobalGroup = 0x7FD46CD0;
constexpr uint32_t kMessageTableOverridden = 163;
constexpr uint32_t kMessageSceneObjectMoved = 0xAF6129B0;
constexpr uint32_t kMessageSceneObjectKept = 0xCF6FB24C;
constexpr int32_t kKindSceneRefresh = 19;
// Held objects are visited at most once per walk: a containment cycle from
// a damaged lot must not recurse without end.
constexpr std::size_t kMaxHeldWalk = 4096;

// Data words a state reset keeps.
constexpr int32_t kKeptWords[] = {1, 19, 21, 24, 29, 41, 45, 46, 47, 55, 67, 79, 80, 81, 105, 106, 107};

cIQHObjectStore* gStore = nullptr;
// The ids reached by the running walk over held objects.
std::vector<int16_t>* gHeldWalk = nullptr;
// The multi-tile group's definition data by the part's definition; null
// when the registry has no group entry.
cIQHObjectDefinition* (*gGroupDefinition)(cIQHObjectType*) = nullptr;

cIQHObjectManager* ManagerOf(cIQHObjectManager* own) { return own ? own : QHGetObjectManager(); }

void Post(uint32_t type, cIJBUnknown* object, JBWord data1, const void* data2, bool atOnce) {
    cIJBMessageServer* server = GetMessageServer();
    cJBRefPtr<cIJBMessage> message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(type));
    if (!server || !message)
        return;
    message->SetInterface(object);
    message->SetData1(data1);
    if (data2)
        message->SetData2Ptr(data2);
    if (atOnce)
        server->Send(message.Get());
    else
        server->Post(message.Get(), false);
}

// The object itself as the store's persistable.
class cObjectPersistable final : public cIQHPersistable {
public:
    explicit cObjectPersistable(cIQHObjectInstance* object) : mObject(object) {}
    bool QueryInterface(uint32_t iid, void** out) override { return mObject->QueryInterface(iid, out); }
    uint32_t AddRef() override { return mObject->AddRef(); }
    uint32_t Release() override { return mObject->Release(); }
    bool Save(cXKOStream& stream) override { return mObject->Save(stream); }
    bool Load(cXKIStream& stream) override { return mObject->Load(stream); }
    uint32_t GetSaveTag() override { return mObject->GetSaveTag(); }

private:
    cIQHObjectInstance* mObject;
};

// Portals stored before version 132 carry a list of 32-bit values after
// the part's record; the adapter reads the record through the part list
// and drops the list.
class cPortalAdapter final : public cIQHPersistable {
public:
    explicit cPortalAdapter(cIQHObjectInstance* object) {
        if (object)
            object->QueryInterface(kJBIID_cIQHMultiTilePartList, reinterpret_cast<void**>(&mParts));
    }
    cPortalAdapter(const cPortalAdapter&) = delete;
    cPortalAdapter& operator=(const cPortalAdapter&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != kJBIID_cIJBUnknown && iid != kJBIID_cIQHPersistable))
            return false;
        *out = static_cast<cIQHPersistable*>(this);
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++mRefs; }
    uint32_t Release() override {
        if (--mRefs == 0) {
            delete this;
            return 0;
        }
        return mRefs;
    }
    bool Save(cXKOStream&) override { return false; }
    bool Load(cXKIStream& stream) override {
        if (!mParts || !mParts->Load(stream))
            return false;
        int32_t count = 0;
        if (!stream.ReadInt32(&count))
            return false;
        int32_t dropped = 0;
        for (int32_t i = 0; i < count; ++i)
            if (!stream.ReadInt32(&dropped))
                return false;
        return true;
    }
    uint32_t GetSaveTag() override { return kQHSaveTagPortal; }

private:
    ~cPortalAdapter() {
        if (mParts)
            mParts->Release();
    }
    uint32_t mRefs = 0;
    cIQHMultiTilePartList* mParts = nullptr;  // held
};

cJBResourceKey DataTablesKey(cIJBUnknown* context, int16_t id) {
    return {kQHTypeObjectDataTables, gStore->GetGroupId(context), static_cast<uint32_t>(static_cast<uint16_t>(id)),
            kQHDataTablesHighInstance};
}

}  // namespace

void QHSetObjectStore(cIQHObjectStore* store) { gStore = store; }
cIQHObjectStore* QHGetObjectStore() { return gStore; }

cIQHPersistable* QHNewPortalAdapter(cIQHObjectInstance* object) {
    auto* adapter = new cPortalAdapter(object);
    adapter->AddRef();
    return adapter;
}

void QHSetGroupDefinitionQuery(cIQHObjectDefinition* (*query)(cIQHObjectType* definition)) {
    gGroupDefinition = query;
}

cIQHObjectDefinition* QHGroupDefinitionOf(cIQHObjectType* definition) {
    if (!definition)
        return nullptr;
    if (gGroupDefinition)
        return gGroupDefinition(definition);
    cIJBUnknown* registry = QHGetDefinitionRegistry();
    cJBRefPtr<cIQHObjectFolder> folder;
    if (!registry || !registry->QueryInterface(kJBIID_cIQHObjectFolder, folder.ReceiveInto()) || !folder)
        return nullptr;
    cIQHObjectType* master = folder->FindMultiTileMaster(definition);
    return master && master != definition ? master->GetDefinition() : nullptr;
}

cIQHObjectInstance* cQHObjectInstance::GetLeadObject() {
    return this;
}

cIQHObjectInstance* cQHObjectInstance::GetGroupPartner() {
    return this;
}

bool cQHObjectInstance::PushInteractionTree(cIQHObjectInstance* target, const int16_t* parameters,
                                            cIQHTreeFinder* source, uint16_t treeId, bool followUp,
                                            int16_t runKind) {
    NoticeActivity(mObjectId);
    const int16_t targetId = target ? target->GetObjectId() : 0;
    if (!PushTree(source, parameters, parameters ? kPushParameters : 0, static_cast<int16_t>(treeId), 0, mObjectId,
                  targetId, runKind))
        return false;
    cQHTreeStackFrame* top = GetTopFrame();
    if (!top)
        QHRaiseVMError(kQHVMErrorMissingFrame);
    top->SetStackObjectId(targetId);
    AddObjectUser(target, followUp);
    return true;
}

bool cQHObjectInstance::PushInteractionTree2(cIQHObjectInstance* target, const int16_t* parameters, uint16_t treeId,
                                             bool followUp, int16_t runKind) {
    NoticeActivity(mObjectId);
    const int16_t targetId = target ? target->GetObjectId() : 0;
    const bool pushed = PushTree(target ? target->GetTreeSource() : nullptr, parameters,
                                 parameters ? kPushParameters : 0, static_cast<int16_t>(treeId), 0, mObjectId,
                                 targetId, runKind);
    if (pushed) {
        cQHTreeStackFrame* top = GetTopFrame();
        if (!top)
            QHRaiseVMError(kQHVMErrorMissingFrame);
        top->SetStackObjectId(targetId);
    }
    AddObjectUser(target, followUp);
    return pushed;
}

void cQHObjectInstance::RunTreeOnSelfAndHeld(const cIJBString& name, bool onSelf, bool onHeld,
                                             const int16_t* parameters) {
    // One walk shares the ids it has reached, so that a containment cycle
    // from a damaged lot ends.
    std::vector<int16_t> own;
    const bool outermost = gHeldWalk == nullptr;
    if (outermost)
        gHeldWalk = &own;
    struct cWalkEnd {
        bool outermost;
        ~cWalkEnd() {
            if (outermost)
                gHeldWalk = nullptr;
        }
    } end{outermost};
    std::vector<int16_t>& visited = *gHeldWalk;
    if (std::find(visited.begin(), visited.end(), mObjectId) == visited.end())
        visited.push_back(mObjectId);
    cJBRefPtr<cIQHObjectInstance> hold(this);
    if (onSelf) {
        cIQHTreeFinder* source = GetTreeSource();
        const int16_t tree = source ? source->FindTreeByName(name, false, false) : 0;
        if (tree != 0)
            RunTreeImmediately(source, 0, tree, mObjectId, kRunKindImmediate, parameters,
                               parameters ? kParameterBlock : 0, 0, 0);
    }
    if (!onHeld)
        return;
    cIQHObjectManager* manager = ManagerOf(mOwnerModule);
    for (int32_t i = 0; manager && i < GetSlotCount(); ++i) {
        cIJBUnknown* entry = GetSlotEntry(i);
        cJBRefPtr<cIQHContainmentSlot> slot;
        if (!entry || !entry->QueryInterface(kJBIID_cIQHContainmentSlot, slot.ReceiveInto()) || !slot)
            continue;
        const int16_t id = slot->GetHeldWord();
        if (id == 0 || std::find(visited.begin(), visited.end(), id) != visited.end() ||
            visited.size() >= kMaxHeldWalk)
            continue;
        if (cIQHObjectInstance* held = manager->GetObjectById(id)) {
            visited.push_back(id);
            held->RunTreeOnSelfAndHeld(name, true, true, parameters);
        }
    }
}

void cQHObjectInstance::RunTreeOnOther(cIQHObjectInstance* other, const int16_t* parameters) {
    if (!other)
        return;
    const int16_t tree = other->GetFunctionTableValue8(kEntryMessage);
    if (tree == 0)
        return;
    RunTreeImmediately(other->GetTreeSource(), other->GetObjectId(), tree, mObjectId, kRunKindImmediate, parameters,
                       parameters ? kParameterBlock : 0, 0, 0);
}

void cQHObjectInstance::ResetState(int32_t stepNow, bool offer, bool clearAttributes, int32_t entryFlag) {
    if (offer && (mComponents.OfferReset(stepNow != 0 ? 1 : 0) || ResetOverride()))
        return;
    int32_t location[2] = {mLocation[0], mLocation[1]};
    int16_t level = static_cast<int16_t>(mLevel);
    int16_t container = GetContainerId();
    int16_t slot = GetContainerSlot();
    bool placed = mPlaced != 0;
    GetPlacement(location, &level, &container, &slot, &placed);

    int16_t kept[kQHObjectDataCount];
    std::memcpy(kept, mData, sizeof(mData));
    std::fill(std::begin(mData), std::end(mData), static_cast<int16_t>(0));
    for (int32_t word : kKeptWords)
        mData[word] = kept[word];
    mData[kQHDataOwnId] = mObjectId;
    mData[71] = 0;
    for (int32_t word : {57, 72, 73, 74, 75})
        mData[word] = 255;
    mData[58] = DefinitionField(49);
    if (clearAttributes) {
        std::fill(mAttributes.begin(), mAttributes.end(), static_cast<int16_t>(0));
        std::fill(mSemiAttributes.begin(), mSemiAttributes.end(), static_cast<int16_t>(0));
    }
    std::fill(std::begin(mTemps), std::end(mTemps), static_cast<int16_t>(0));
    std::fill(std::begin(mExtraWords), std::end(mExtraWords), static_cast<int16_t>(0));
    if (cIQHSceneObject* scene = SceneObject()) {
        cJBRefPtr<cIQHObjectEffects> effects;
        if (scene->GetSceneExtension(kJBIID_cIQHObjectEffects, effects.ReceiveInto(), 0) && effects)
            effects->ClearEffects(0);
        FlushEvents();
    }
    PushTreeSimple(GetTreeSource(), GetFunctionTableValue8(kEntryMain), mObjectId);
    SetLocation(location, level, 0);
    mData[kQHDataContainerId] = container;
    mData[kQHDataContainerSlot] = slot;
    mData[23] = 2;
    if (DefinitionField(12) != 0) {
        mData[kQHDataPlacementSurface] = DefinitionField(6);
        mData[kQHDataWallAdjacency] = DefinitionField(3);
        mData[kQHDataPlacementFlags] = DefinitionField(5);
        mData[kQHDataObjectFlags3] = DefinitionField(4);
    }
    mData[78] = DefinitionField(13);
    mData[kQHDataDisplayValue] = static_cast<int16_t>(GetDefinitionField45());
    UpdateElapsedTime();
    if (cIQHObjectManager* manager = ManagerOf(mOwnerModule))
        manager->SetIdValue(mObjectId, -1);
    if (!IsDefinitionFlag10()) {
        const int16_t parameters[kParameterBlock] = {static_cast<int16_t>(entryFlag != 0 ? 1 : 0)};
        RunEntryPoint(kEntryInitial, 0, parameters, 0, false);
        mComponents.NotifyReset();
        // A definition without a main tree leaves nothing to step.
        if (stepNow != 0 && GetTopFrame())
            RunBehaviourStep(0, true, 1);
        PublishObjectMarks();
    }
    mComponents.NotifyResetDone();
}

bool cQHObjectInstance::OverrideTreeTable(uint8_t instance, uint8_t scope, uint8_t notice) {
    cJBRefPtr<cIQHTreeTable> table;
    if (instance != 0) {
        cIQHTreeFinder* finder = GetTreeSource();
        uint32_t group = kGlobalGroup;
        if (scope == 0)
            group = finder ? finder->GetPrivateGroup() : 0;
        else if (scope == 1)
            group = finder ? finder->GetSemiGlobalGroup() : 0;
        if (cIQHSimulatorSystem* system = GetKynSystem())
            system->GetResourceObject({kTypeTTAB, group, instance, 0}, kJBIID_cIQHTreeTable, table.ReceiveInto());
    }
    const bool changed = table.Get() != mTableOverride;
    // The previous table stays alive until the message has been handled.
    cJBRefPtr<cIQHTreeTable> previous = cJBRefPtr<cIQHTreeTable>::Adopt(mTableOverride);
    mTableOverride = table.Get();
    if (mTableOverride)
        mTableOverride->AddRef();
    mData[107] = mTableOverride ? static_cast<int16_t>(scope * 256 + instance) : 0;
    if (changed)
        Post(kMessageTableOverridden, static_cast<cIQHObjectInstance*>(this), notice, previous.Get(), true);
    return changed;
}

void cQHObjectInstance::DepreciateValue() {
    UpdateElapsedTime();
    cIQHObjectDefinition* definition = mDefinition;
    if (IsDefinitionFlag10()) {
        cJBRefPtr<cIQHMultiTilePartList> parts;
        if (!QueryInterface(kJBIID_cIQHMultiTilePartList, parts.ReceiveInto()) || !parts ||
            parts->GetLead() != parts.Get())
            return;
        definition = QHGroupDefinitionOf(mRecord);
        if (!definition)
            return;
    }
    if (definition && definition->GetFieldValue(37) == 0) {
        const int32_t loss = definition->GetFieldValue(35) != 0 ? definition->GetFieldValue(35)
                                                                : definition->GetFieldValue(36);
        int16_t value = static_cast<int16_t>(mData[41] - loss);
        if (value < definition->GetFieldValue(38))
            value = static_cast<int16_t>(definition->GetFieldValue(38));
        mData[41] = value;
    }
    mData[83] = static_cast<int16_t>(mData[83] - 1);
}

bool cQHObjectInstance::LoadFromStore(cIJBUnknown* context, int32_t version) {
    if (!gStore)
        return true;
    const int32_t kind = GetObjectKind();
    if (version < kQHPortalRecordVersion && (kind == 8 || kind == 9 || kind == 10 || kind == 12)) {
        cJBRefPtr<cIQHPersistable> adapter = cJBRefPtr<cIQHPersistable>::Adopt(QHNewPortalAdapter(this));
        gStore->ReadObject(adapter.Get(), context, mObjectId, version);
    } else {
        cObjectPersistable self(this);
        gStore->ReadObject(&self, context, mObjectId, version);
    }
    if (mDataTables) {
        cIJBUnknown* old = mDataTables;
        mDataTables = nullptr;
        old->Release();
    }
    cIJBUnknown* tables = nullptr;
    if (gStore->OpenResource(DataTablesKey(context, mObjectId), kJBIID_cIQHDataTables,
                             reinterpret_cast<void**>(&tables)))
        mDataTables = tables;
    mComponents.NotifyStoreLoaded(reinterpret_cast<JBWord>(context));
    return true;
}

bool cQHObjectInstance::SaveToStore(cIJBUnknown* context) {
    if (!gStore)
        return true;
    cObjectPersistable self(this);
    gStore->WriteObject(&self, context, mObjectId);
    const cJBResourceKey key = DataTablesKey(context, mObjectId);
    cJBRefPtr<cIQHDataTables> tables;
    if (mDataTables)
        mDataTables->QueryInterface(kJBIID_cIQHDataTables, tables.ReceiveInto());
    if (!tables || tables->IsEmpty()) {
        gStore->RemoveResource(key);
    } else if (tables->IsModified()) {
        tables->SetKey(key);
        gStore->StoreResource(tables.Get());
        tables->SetModified(false);
    }
    mComponents.NotifyStoreSaved(reinterpret_cast<JBWord>(context));
    return true;
}

void cQHObjectInstance::RefreshKind19(int32_t keep) {
    cIQHSceneObject* scene = GetObjectKind() == kKindSceneRefresh ? SceneObject() : nullptr;
    if (!scene)
        return;
    if (IsInWorld()) {
        if (!keep)
            scene->SetSceneObjectState(true, 0);
        Post(keep ? kMessageSceneObjectKept : kMessageSceneObjectMoved, static_cast<cIQHObjectInstance*>(this), 0,
             nullptr, false);
    } else if (!keep) {
        scene->SetSceneObjectState(false, 0);
    }
}
