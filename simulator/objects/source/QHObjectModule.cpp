// The object module's table: ids, registration, creation, lookups, the id
// words, the watch list, listeners and groups.
#include "simulator/objects/source/QHObjectModuleClass.h"

#include "simulator/objects/h/QHRoomGraph.h"

#include <algorithm>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBUnknown.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHDialogRequest.h"
#include "simulator/behaviour/h/QHMultiTileObject.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHPerson.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/sim/h/QHSlots.h"

namespace {

constexpr uint32_t kIdWordAssigned = 0x0000FFFF;
constexpr uint32_t kIdFlagActive = 1;
constexpr int32_t kDataOwnIdCopy = 19;
constexpr int32_t kDataInitialValue = 41;
// The global slot resource's instance in the global holder.
constexpr int16_t kGlobalSlotInstance = 100;

// The module's own subscriptions, made at Init.
constexpr uint32_t kInitialMessageIds[] = {kQHMsgLevelChanged, kQHMsgWallChangedA,   kQHMsgWallChangedB,
                                           kQHMsgDefinitionsRefreshed, kQHMsgOffLotCheck, kQHMsgSelectionCheck,
                                           kQHMsgDefinitionChanged, kQHMsgRoomsChanged, kQHMsgRoomsRestored};

uint32_t GuidOf(cIQHObjectInstance* object) {
    cIQHObjectType* type = object ? object->GetObjectDefinition() : nullptr;
    return type ? type->Field202() : 0;
}

bool IsType13Or18(cIQHObjectInstance* object) {
    const int32_t kind = object->GetObjectKind();
    return kind == 13 || kind == 18;
}

template <class T>
void EraseOne(std::vector<T>& list, const T& value) {
    auto it = std::find(list.begin(), list.end(), value);
    if (it != list.end())
        list.erase(it);
}

}  // namespace

cQHObjectModule::cQHObjectModule() {
    mTable.reserve(1024);
    mIdWords.reserve(1024);
    mRunPositions.reserve(1024);
    mPersons.reserve(16);
    mSelectable.reserve(16);
    mType13And18.reserve(8);
    mMessageIds.insert(std::begin(kInitialMessageIds), std::end(kInitialMessageIds));
    mRoomGraph = cJBRefPtr<cIQHRoomGraph>(QHCreateRoomGraph(this));
}

cIJBUnknown* cQHObjectModule::GetRoomGraph() {
    return mRoomGraph.Get();
}

cQHObjectModule::~cQHObjectModule() {
    Shutdown();
}

bool cQHObjectModule::QueryInterface(uint32_t iid, void** out) {
    if (!out)
        return false;
    if (iid == kJBIID_cIJBUnknown || iid == kJBIID_cIJBMessageTarget)
        *out = static_cast<cIJBMessageTarget*>(this);
    else if (iid == kJBIID_cIQHObjectManager)
        *out = static_cast<cIQHObjectManager*>(this);
    else
        return false;
    AddRef();
    return true;
}

uint32_t cQHObjectModule::AddRef() {
    return ++mRefs;
}

uint32_t cQHObjectModule::Release() {
    if (mRefs == 0 || --mRefs == 0) {
        delete this;
        return 0;
    }
    return mRefs;
}

cIJBUnknown* QHCreateObjectModule() {
    return static_cast<cIQHObjectManager*>(new cQHObjectModule);
}

// ---- Life.

bool cQHObjectModule::Init() {
    if (!mInitialised) {
        mInitialised = true;
        for (uint32_t id : mMessageIds)
            Subscribe(id);
        ResetTables();
    }
    return true;
}

void cQHObjectModule::Shutdown() {
    if (!mSubscribedIds.empty()) {
        MessageIdsUnsubscribe(mSubscribedIds, this);
        mSubscribedIds.clear();
    }
    mDialogs.clear();
    if (mInitialised) {
        for (std::size_t i = 0; i < mTable.size(); ++i)
            if (mTable[i])
                UnregisterObject(mTable[i]);
        mByGuid.clear();
        for (cIQHObjectInstance*& object : mTable)
            if (cIQHObjectInstance* held = std::exchange(object, nullptr))
                held->Release();
        mTable.clear();
        mFreeHint = 0;
        mIdWords.clear();
        mRunPositions.clear();
        mSelectable.clear();
        mInitialised = false;
    }
    ClearListeners();
    ClearGroups();
    mRoomGraph->Clear();
    mLoadRecord.Reset();
    mStaging.clear();
    mLoadStep = 0;
    mLoadedVersion = -1;
}

void cQHObjectModule::ResetObjects() {
    ClearObjects();
    ResetTables();
}

void cQHObjectModule::ResetTables() {
    for (cIQHObjectInstance*& object : mTable)
        if (cIQHObjectInstance* held = std::exchange(object, nullptr))
            held->Release();
    mTable.clear();
    mIdWords.clear();
    mRunPositions.clear();
    mRunList.clear();
    mFreeHint = 0;
    // Emptied first, so that a reset never doubles them.
    LoadGlobalRoutingSlots();
}

void cQHObjectModule::LoadGlobalRoutingSlots() {
    mGlobalRoutingSlots.clear();
    cIQHObjectFolder* folder = Folder();
    cIQHResourceFile* holder = folder ? folder->GetGlobalResourceFile() : nullptr;
    cIJBCOM* com = GetCOM();
    void* made = nullptr;
    if (!holder || !com || !com->GetClassObject(kQHCLSID_cQHSlotResource, kJBIID_cIQHSlotResource, &made) || !made)
        return;
    cJBRefPtr<cIQHSlotResource> resource =
        cJBRefPtr<cIQHSlotResource>::Adopt(static_cast<cIQHSlotResource*>(made));
    if (!resource->SetOwner(holder, 0))
        return;
    JBRoutingSlotList routing;
    resource->BuildSlots({kGlobalSlotInstance, nullptr, &routing, nullptr});
    for (const cJBRefPtr<cIQHRoutingSlot>& slot : routing)
        if (slot)
            mGlobalRoutingSlots.emplace_back(slot.Get());
}

// ---- Helpers.

uint32_t* cQHObjectModule::IdWord(int16_t id) {
    return id >= 1 && static_cast<std::size_t>(id) <= mIdWords.size() ? &mIdWords[static_cast<std::size_t>(id - 1)]
                                                                      : nullptr;
}

cIQHObjectFolder* cQHObjectModule::Folder() {
    cIJBUnknown* registry = QHGetDefinitionRegistry();
    cIQHObjectFolder* folder = nullptr;
    if (!registry || !registry->QueryInterface(kJBIID_cIQHObjectFolder, reinterpret_cast<void**>(&folder)))
        return nullptr;
    folder->Release();  // the registry outlives every call
    return folder;
}

bool cQHObjectModule::IsPlaceholderDefinition(cIQHObjectType* type) {
    cIQHObjectFolder* folder = Folder();
    return type && folder && (type == folder->GetDefinition3C08965F() || type == folder->GetDefinition7FD96B54());
}

void cQHObjectModule::Send(uint32_t type, JBWord data1, bool post) {
    cJBRefPtr<cIJBMessageServer> server = cJBRefPtr<cIJBMessageServer>::Adopt(FetchMessageServer());
    if (!server)
        return;
    cJBRefPtr<cIJBMessage> message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(type));
    message->SetData1(data1);
    if (post)
        server->Post(message.Get(), false);
    else
        server->Send(message.Get());
}

void cQHObjectModule::SendWithInterface(uint32_t type, cIJBUnknown* payload) {
    cJBRefPtr<cIJBMessageServer> server = cJBRefPtr<cIJBMessageServer>::Adopt(FetchMessageServer());
    if (!server)
        return;
    cJBRefPtr<cIJBMessage> message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(type));
    message->SetInterface(payload);
    server->Send(message.Get());
}

void cQHObjectModule::Subscribe(uint32_t messageId) {
    mMessageIds.insert(messageId);
    if (mSubscribedIds.count(messageId))
        return;
    if (MessageIdsSubscribe({messageId}, this))
        mSubscribedIds.insert(messageId);
}

// ---- Listeners.

bool cQHObjectModule::AddListener(uint32_t key, cIJBUnknown* listener) {
    if (!listener || mListeners.count(key))
        return false;
    cJBRefPtr<cIQHObjectModuleListener> calls;
    listener->QueryInterface(kJBIID_cIQHObjectModuleListener, calls.ReceiveInto());
    mListeners.emplace(key, std::make_pair(cJBRefPtr<cIJBUnknown>(listener), std::move(calls)));
    return true;
}

bool cQHObjectModule::QueryListener(uint32_t key, uint32_t iid, void** out) {
    auto it = mListeners.find(key);
    return it != mListeners.end() && it->second.first->QueryInterface(iid, out);
}

bool cQHObjectModule::RemoveListener(uint32_t key) {
    return mListeners.erase(key) != 0;
}

void cQHObjectModule::ClearListeners() {
    mListeners.clear();
}

// A listener may add or remove listeners while it is called: each call walks
// a copy.
#define QH_FOR_EACH_LISTENER(listener)                                                             \
    std::vector<cJBRefPtr<cIQHObjectModuleListener>> listeners_;                                   \
    for (auto& entry_ : mListeners)                                                                \
        if (entry_.second.second)                                                                  \
            listeners_.push_back(entry_.second.second);                                            \
    for (auto& listener : listeners_)

bool cQHObjectModule::TryCreateObject(uint32_t iid, void** out, cIQHObjectType* definition,
                                      cIQHObjectInstance* groupLeader) {
    QH_FOR_EACH_LISTENER(listener) {
        if (listener->TryCreateObject(iid, out, definition, groupLeader))
            return true;
    }
    return false;
}

void cQHObjectModule::OnObjectCreated(cIQHObjectInstance* object) {
    QH_FOR_EACH_LISTENER(listener) listener->OnObjectCreated(object);
}

void cQHObjectModule::OnObjectAdded(cIQHObjectInstance* object) {
    QH_FOR_EACH_LISTENER(listener) listener->OnObjectAdded(object);
}

void cQHObjectModule::OnObjectRegistered(cIQHObjectInstance* object) {
    QH_FOR_EACH_LISTENER(listener) listener->OnObjectRegistered(object);
}

void cQHObjectModule::OnObjectUnregistered(cIQHObjectInstance* object) {
    QH_FOR_EACH_LISTENER(listener) listener->OnObjectUnregistered(object);
}

bool cQHObjectModule::IsBusy() {
    bool busy = false;
    QH_FOR_EACH_LISTENER(listener) busy = listener->IsBusy() || busy;
    return busy;
}

bool cQHObjectModule::OnLotLoading(cIJBUnknown* database) {
    bool any = false;
    QH_FOR_EACH_LISTENER(listener) any = listener->OnLotLoading(database) || any;
    return any;
}

bool cQHObjectModule::OnLotLoaded(cIJBUnknown* database) {
    bool any = false;
    QH_FOR_EACH_LISTENER(listener) any = listener->OnLotLoaded(database) || any;
    return any;
}

bool cQHObjectModule::OnLotSaving(cIJBUnknown* database) {
    bool any = false;
    QH_FOR_EACH_LISTENER(listener) any = listener->OnLotSaving(database) || any;
    return any;
}

bool cQHObjectModule::OnLotSaved(cIJBUnknown* database) {
    bool any = false;
    QH_FOR_EACH_LISTENER(listener) any = listener->OnLotSaved(database) || any;
    return any;
}

#undef QH_FOR_EACH_LISTENER

// ---- Registration.

int16_t cQHObjectModule::AddObject(cIQHObjectInstance* object, bool asLoaded) {
    return RegisterObject(object, 0, asLoaded);
}

int16_t cQHObjectModule::RegisterObject(cIQHObjectInstance* object, int16_t id, bool asLoaded) {
    if (!object)
        return 0;
    std::size_t index = 0;
    if (id == 0) {
        // No entry below the hint is free, so the scan still finds the
        // lowest free id.
        index = std::min(mFreeHint, mTable.size());
        while (index < mTable.size() && mTable[index])
            ++index;
        mFreeHint = index;
        if (index >= static_cast<std::size_t>(kQHMaxObjectId))
            return 0;  // every id is in use
    } else {
        if (id < 1)
            return 0;
        index = static_cast<std::size_t>(id - 1);
        if (index < mTable.size() && mTable[index])
            return 0;
    }
    if (index >= mTable.size()) {
        mTable.resize(index + 1, nullptr);
        mIdWords.resize(index + 1, 0);
        mRunPositions.resize(index + 1, mRunList.end());
    }
    const int16_t newId = static_cast<int16_t>(index + 1);
    object->AddRef();
    mTable[index] = object;
    mIdWords[index] = kIdWordAssigned;
    object->SetObjectId(newId);
    mRunPositions[index] = asLoaded ? mRunList.insert(mRunList.end(), object) : mRunList.insert(mRunList.begin(), object);

    cIQHPersonData* person = nullptr;
    if (object->QueryInterface(kJBIID_cIQHPersonData, reinterpret_cast<void**>(&person)) && person) {
        person->Release();  // the table holds the object
        mPersons.push_back(person);
    } else if (IsType13Or18(object)) {
        mType13And18.push_back(object);
    }
    mByGuid[GuidOf(object)].push_back(object);
    IndexEntryPoints(object, false);
    OnObjectRegistered(object);
    return newId;
}

void cQHObjectModule::UnregisterObject(cIQHObjectInstance* object) {
    const int16_t id = object ? object->GetObjectId() : 0;
    if (id < 1 || static_cast<std::size_t>(id) > mTable.size() || mTable[static_cast<std::size_t>(id - 1)] != object)
        return;
    const std::size_t index = static_cast<std::size_t>(id - 1);
    cJBRefPtr<cIQHObjectInstance> hold(object);  // until the clean-up is over
    mTable[index] = nullptr;
    mFreeHint = std::min(mFreeHint, index);
    object->Release();
    mRemovedQueue.erase(std::remove(mRemovedQueue.begin(), mRemovedQueue.end(), id), mRemovedQueue.end());
    EraseOne(mDeferredRemovals, id);
    mWaiting.erase(id);
    if (mRunPositions[index] != mRunList.end()) {
        mRunList.erase(mRunPositions[index]);
        mRunPositions[index] = mRunList.end();
    }
    mStaging.erase(std::remove(mStaging.begin(), mStaging.end(), id), mStaging.end());

    cIQHPersonData* person = nullptr;
    if (object->QueryInterface(kJBIID_cIQHPersonData, reinterpret_cast<void**>(&person)) && person) {
        person->Release();
        EraseOne(mPersons, person);
        RebuildSelectablePersons();
    } else {
        EraseOne(mType13And18, object);
    }
    UnindexEntryPoints(id);
    while (std::find(mWatch.begin(), mWatch.end(), object) != mWatch.end())
        RemoveWatchedObject(object);
    auto guid = mByGuid.find(GuidOf(object));
    if (guid != mByGuid.end())
        EraseOne(guid->second, object);
    for (std::size_t i = 0; i < mDialogs.size(); ++i)
        if (mDialogs[i].second == id) {
            // Its owner is gone: the request closes and leaves the queue at
            // its next pass.
            mDialogs[i].second = 0;
            cJBRefPtr<cIJBUnknown> request = mDialogs[i].first;
            static_cast<cIQHWinProcDialog*>(request.Get())->Close();
        }
    DropSubscriptions(id);
    OnObjectUnregistered(object);
    object->PrepareDelete();
    for (auto it = mGroups.begin(); it != mGroups.end();) {
        EraseOne(it->second, id);
        it = it->second.empty() ? mGroups.erase(it) : std::next(it);
    }
}

// ---- Creation.

bool cQHObjectModule::CreateObjectInstance(uint32_t iid, void** out, cIQHObjectType* definition,
                                           cIQHObjectInstance* groupLeader) {
    if (!out)
        return false;
    *out = nullptr;
    cJBRefPtr<cIQHObjectInstance> object;
    if (!TryCreateObject(kJBIID_cIQHObjectInstance, object.ReceiveInto(), definition, groupLeader) || !object) {
        object.Reset();
        cIQHObjectDefinition* data = definition ? definition->GetDefinition() : nullptr;
        if (!data)
            return false;
        if (definition->IsMultiTilePart()) {
            auto* part = new cQHMultiTileObject(definition, this);
            object = cJBRefPtr<cIQHObjectInstance>(part);
            if (cQHMultiTilePartList* lead = cQHMultiTilePartList::Of(groupLeader))
                part->Parts().SetLead(lead, true);
        } else {
            switch (data->GetFieldValue(kQHFieldObjectType)) {
            case 2: case 16: case 17:
                object = cJBRefPtr<cIQHObjectInstance>(QHCreatePerson(definition, this));
                break;
            case 8: case 9: case 10: case 12:
                return false;
            default:
                object = cJBRefPtr<cIQHObjectInstance>(new cQHObjectInstance(definition, this));
                break;
            }
        }
    }
    if (!object->QueryInterface(iid, out))
        return false;
    OnObjectCreated(object.Get());
    return true;
}

int16_t cQHObjectModule::CreateObject(cIQHObjectType* definition, int32_t, cIJBUnknown*, bool loading) {
    cIQHObjectDefinition* data = definition ? definition->GetDefinition() : nullptr;
    cIQHObjectFolder* folder = Folder();
    if (!data || !folder)
        return 0;
    cJBRefPtr<cIQHObjectInstance> object;
    // What was made: the one object, or every part of a multi-tile one (each
    // held by the table).
    std::vector<cIQHObjectInstance*> parts;
    if (data->IsSingleTile()) {
        if (!CreateObjectInstance(kJBIID_cIQHObjectInstance, object.ReceiveInto(), definition, nullptr) || !object)
            return 0;
        const int16_t id = AddObject(object.Get(), false);
        if (id == 0)
            return 0;
        object->SetObjectData(kDataOwnIdCopy, id);
        object->Initialize(0);
        object->NotifyComponentsReady();
        parts.push_back(object.Get());
    } else {
        if (!data->IsMultiTileMaster())
            return 0;
        bool failed = false;
        cIQHObjectType* firstDefinition = nullptr;
        for (int32_t n = 0; n < kQHMaxGroupParts; ++n) {
            cIQHObjectType* partDefinition = folder->FindMultiTileSubPart(definition, n);
            if (!partDefinition)
                break;
            if (partDefinition == firstDefinition)
                continue;
            cJBRefPtr<cIQHObjectInstance> part;
            if (!CreateObjectInstance(kJBIID_cIQHObjectInstance, part.ReceiveInto(), partDefinition, nullptr) ||
                !part) {
                failed = true;
                continue;
            }
            cQHMultiTilePartList* member = cQHMultiTilePartList::Of(part.Get());
            if (!member) {
                failed = true;  // a listener made something that cannot join a group
                continue;
            }
            if (object)
                member->SetLead(cQHMultiTilePartList::Of(object.Get()), true);
            if (AddObject(part.Get(), false) == 0) {
                member->Unlink();
                failed = true;
                continue;
            }
            part->Initialize(0);
            part->NotifyComponentsReady();
            parts.push_back(part.Get());
            if (!object) {
                object = part;
                firstDefinition = partDefinition;
            }
        }
        if (failed || !object) {
            // Whatever was made goes again, as one group through its first
            // part.
            if (object)
                DestroyObject(object->GetObjectId(), false, true);
            return 0;
        }
    }
    const int16_t id = object->GetObjectId();
    if (!loading) {
        // The initial placement pushes the main tree and runs the init
        // tree: without it a new object has no frame to step.
        const bool single = data->IsSingleTile();
        if (single)
            object->ResetState(1, true, true, 0);
        object->SetObjectData(kDataInitialValue, static_cast<int16_t>(data->GetFieldValue(18)));
        if (!single)
            object->ResetState(1, true, true, 0);
    }
    for (cIQHObjectInstance* part : parts) {
        part->ChangeStateFlags(kQHStateCreatedHere, true);
        SetIdFlags(part->GetObjectId(), kIdFlagActive, true);
    }
    Send(kQHMsgObjectAdded, static_cast<JBWord>(id));
    OnObjectAdded(object.Get());
    return id;
}

// ---- Lookups.

cIQHObjectInstance* cQHObjectModule::GetObjectById(int16_t id) {
    return id >= 1 && static_cast<std::size_t>(id) <= mTable.size() ? mTable[static_cast<std::size_t>(id - 1)]
                                                                    : nullptr;
}

bool cQHObjectModule::FindInRunList(int16_t id, QHObjectRunList::const_iterator* at) {
    if (id < 1 || static_cast<std::size_t>(id) > mTable.size() || !mTable[static_cast<std::size_t>(id - 1)])
        return false;
    const QHObjectRunList::iterator place = mRunPositions[static_cast<std::size_t>(id - 1)];
    if (place == mRunList.end())
        return false;
    *at = place;
    return true;
}

cIQHObjectInstance* cQHObjectModule::GetLiveObject(int16_t id) {
    cIQHObjectInstance* object = GetObjectById(id);
    return object && !object->TestStateFlags(kQHStateRemoved | kQHStateBeingDeleted) ? object : nullptr;
}

std::vector<cIQHObjectInstance*>* cQHObjectModule::GetObjectsOfDefinition(cIQHObjectType* definition) {
    return &mByGuid[definition ? definition->Field202() : 0];
}

bool cQHObjectModule::HasObjectsOfGuid(uint32_t guid) {
    auto it = mByGuid.find(guid);
    return it != mByGuid.end() && !it->second.empty();
}

cIQHObjectInstance* cQHObjectModule::GetFirstObjectOfDefinitionGuid(uint32_t guid) {
    cIQHObjectFolder* folder = Folder();
    cIQHObjectType* type = folder ? folder->FindByGUID(guid) : nullptr;
    if (!type)
        return nullptr;
    std::vector<cIQHObjectInstance*>* list = GetObjectsOfDefinition(type);
    return list->empty() ? nullptr : list->front();
}

cIJBUnknown* cQHObjectModule::FindPersonByDefinitionGuid(uint32_t guid) {
    for (cIQHPersonData* person : mPersons)
        if (GuidOf(person->GetPerson()) == guid)
            return person;
    return nullptr;
}

cIQHObjectInstance* cQHObjectModule::GetObjectOfRecord(cIJBUnknown* record, cIQHObjectInstance** out) {
    cIQHObjectInstance* object = nullptr;
    cJBRefPtr<cIQHObjectInstance> asObject;
    if (record && record->QueryInterface(kJBIID_cIQHObjectInstance, asObject.ReceiveInto()) && asObject)
        object = GetObjectById(asObject->GetObjectId());
    if (out)
        *out = object;
    return object;
}

void cQHObjectModule::ForwardObjectId(cIJBUnknown*, cIQHObjectInstance*) {}

bool cQHObjectModule::GetPersonDataOfRecord(cIJBUnknown* record, void** out) {
    cIQHObjectInstance* object = GetObjectOfRecord(record, nullptr);
    return object && out && object->QueryInterface(kJBIID_cIQHPersonData, out);
}

void cQHObjectModule::ForwardPersonObject(cIJBUnknown* value, cIJBUnknown* person) {
    cJBRefPtr<cIQHPersonData> data;
    if (person)
        person->QueryInterface(kJBIID_cIQHPersonData, data.ReceiveInto());
    ForwardObjectId(value, data ? data->GetPerson() : nullptr);
}

// ---- Id words.

void cQHObjectModule::SetIdValue(int16_t id, int16_t value) {
    if (uint32_t* word = IdWord(id))
        *word = (*word & 0xFFFF0000u) | static_cast<uint16_t>(value);
}

void cQHObjectModule::WakeObject(int16_t id) {
    SetIdValue(id, -2);
}

int16_t cQHObjectModule::GetIdValue(int16_t id) {
    const uint32_t* word = IdWord(id);
    return word ? static_cast<int16_t>(*word & 0xFFFF) : static_cast<int16_t>(0);
}

void cQHObjectModule::SetIdFlags(int16_t id, uint32_t mask, bool on) {
    if (uint32_t* word = IdWord(id)) {
        *word &= ~(mask << 16);
        if (on)
            *word |= mask << 16;
    }
}

bool cQHObjectModule::TestIdFlags(int16_t id, uint32_t mask) {
    const uint32_t* word = IdWord(id);
    return word && (*word & (mask << 16)) != 0;
}

// ---- Watch list.

void cQHObjectModule::AddWatchedObject(cIQHObjectInstance* object) {
    if (!object)
        return;
    object->AddRef();
    mWatch.push_back(object);
    Send(kQHMsgWatchListChanged, 0, true);
}

void cQHObjectModule::RemoveWatchedObject(cIQHObjectInstance* object) {
    auto it = std::find(mWatch.begin(), mWatch.end(), object);
    if (it == mWatch.end())
        return;
    mWatch.erase(it);
    Send(kQHMsgWatchListChanged, mWatch.empty() ? 1 : 0, true);
    object->Release();
}

void cQHObjectModule::CopyWatchedObjects(std::vector<cIQHObjectInstance*>& out) {
    out = mWatch;
}

// ---- Groups.

QHObjectGroup* cQHObjectModule::GetGroup(int32_t key) {
    auto it = mGroups.find(key);
    return it == mGroups.end() ? nullptr : &it->second;
}

int32_t cQHObjectModule::CreateGroup() {
    int32_t key = 0;
    while (mGroups.count(key))
        ++key;
    mGroups[key];
    return key;
}

bool cQHObjectModule::RemoveGroup(int32_t key) {
    return mGroups.erase(key) != 0;
}

// ---- Walks over every object.

void cQHObjectModule::UpdateObjectsDaily() {}

void cQHObjectModule::RunEntryPointOnAll(int32_t entry) {
    const QHObjectRunList objects = mRunList;
    for (cIQHObjectInstance* object : objects) {
        if (GetObjectById(object->GetObjectId()) != object)
            continue;
        const int16_t parameters[4] = {object->GetObjectId(), 0, 0, 0};
        object->RunEntryPoint(entry, 0, parameters, 0, false);
    }
}

bool cQHObjectModule::SaveObjectsToDatabase(cIJBUnknown* database) {
    for (cIQHObjectInstance* object : mRunList)
        object->SaveToStore(database);
    return true;
}

void cQHObjectModule::FinishObjectLoad(int32_t version) {
    std::set<int16_t> pending;
    for (cIQHObjectInstance* object : mRunList)
        pending.insert(object->GetObjectId());
    auto finish = [&](int16_t id) {
        pending.erase(id);
        if (cIQHObjectInstance* object = GetObjectById(id))
            object->FinishLoad(version, nullptr);
    };
    while (!pending.empty()) {
        std::vector<int16_t> ready;
        for (int16_t id : pending) {
            cIQHObjectInstance* object = GetObjectById(id);
            const int16_t container = object ? object->GetContainerId() : 0;
            if (!object || container == 0 || !pending.count(container))
                ready.push_back(id);
        }
        if (ready.empty()) {
            // What is left waits on a containment cycle: finish it in id
            // order.
            const std::vector<int16_t> rest(pending.begin(), pending.end());
            for (int16_t id : rest)
                finish(id);
            break;
        }
        for (int16_t id : ready)
            finish(id);
    }
}

bool cQHObjectModule::TestObjectTree(int16_t id, const cIJBString& treeName, int16_t parameter, bool skipContents) {
    cIQHObjectInstance* root = GetObjectById(id);
    if (!root)
        return false;
    std::vector<int16_t> ids{id};
    if (!skipContents)
        CollectContents(root, ids, true);
    for (int16_t each : ids) {
        cIQHObjectInstance* object = GetObjectById(each);
        if (!object)
            continue;
        if (object->GetObjectKind() == 2)
            return false;
        const int16_t parameters[4] = {parameter, 0, 0, 0};
        cIQHTreeFinder* source = object->GetTreeSource();
        const int16_t tree = source && treeName.Length() ? source->FindTreeByName(treeName, false, false) : 0;
        cQHTreeStack* stack = object->GetTreeStack();
        if (tree != 0 && stack && !stack->RunTreeImmediately(source, each, tree, each, 1, parameters, 4, 0, 0))
            return false;
    }
    return true;
}

void cQHObjectModule::CollectContents(cIQHObjectInstance* object, std::vector<int16_t>& out, bool withPersons) {
    std::set<int16_t> seen(out.begin(), out.end());
    seen.insert(object->GetObjectId());
    std::vector<cIQHObjectInstance*> work{object};
    while (!work.empty()) {
        cIQHObjectInstance* current = work.back();
        work.pop_back();
        const int32_t slots = current->GetSlotCount();
        for (int32_t slot = 0; slot < slots; ++slot) {
            cIQHObjectInstance* held = current->GetObjectInSlot(slot);
            if (!held || !seen.insert(held->GetObjectId()).second)
                continue;
            if (!withPersons && held->GetObjectKind() == 2)
                continue;
            out.push_back(held->GetObjectId());
            work.push_back(held);
        }
    }
}

uint32_t cQHObjectModule::WallDirectionsAtTile(uint32_t tileLocation, int32_t facing) {
    cIQHLotWorld* world = QHGetLotWorld();
    if (!world)
        return 0;
    // Sides 2, 4 and 8 of the tile; side 1 and the diagonals are not asked.
    uint32_t mask = 0;
    if (world->HasWallOnSide(tileLocation, 2))
        mask |= 0x01;
    if (world->HasWallOnSide(tileLocation, 4))
        mask |= 0x04;
    if (world->HasWallOnSide(tileLocation, 8))
        mask |= 0x10;
    const uint32_t turn = static_cast<uint32_t>(facing) & 7;
    if (turn != 0)
        mask = ((mask >> turn) | (mask << (8 - turn))) & 0xFF;
    return mask;
}

// ---- The entry-point index.

namespace {

// The entry points other code looks objects up by (24 is listed twice; the
// second time changes nothing).
constexpr int32_t kIndexedEntryPoints[] = {16, 17, 18, 19, 20, 21, 24, 25, 14, 28, 26, 29, 24, 31, 42, 44, 15};

}  // namespace

const sQHObjectIndexRecord* cQHObjectModule::GetEntryPointIndex(int32_t n) {
    return n >= 0 && static_cast<std::size_t>(n) < mEntryPointIndex.size() ? &mEntryPointIndex[static_cast<std::size_t>(n)]
                                                                           : nullptr;
}

void cQHObjectModule::IndexEntryPoints(cIQHObjectInstance* object, bool reindex) {
    const int16_t id = object->GetObjectId();
    for (int32_t n : kIndexedEntryPoints) {
        auto& entries = mEntryPointIndex[static_cast<std::size_t>(n)].entries;
        if (object->GetFunctionTableValue8(n) != 0 || object->GetFunctionTableValue9(n) != 0)
            entries[id];
        else if (reindex)
            entries.erase(id);
    }
}

void cQHObjectModule::UnindexEntryPoints(int16_t id) {
    for (int32_t n : kIndexedEntryPoints)
        mEntryPointIndex[static_cast<std::size_t>(n)].entries.erase(id);
}

// ---- The advertisement index needs the interaction tables' flag words,
// which the tables do not offer yet: it stays empty.

void cQHObjectModule::CollectAdvertisers(uint32_t, int32_t, void*) {}

void cQHObjectModule::GetAdvertiserCounts(void*, int32_t) {}
