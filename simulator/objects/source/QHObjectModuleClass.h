#pragma once
// The object module's class, shared by its source files.

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/objects/h/QHObjectModule.h"
#include "simulator/sim/h/QHObjectManager.h"

class cIQHObjectDefinition;
class cIQHObjectFolder;
class cIQHRoomGraph;

class cQHObjectModule final : public cIQHObjectManager, public cIJBMessageTarget {
public:
    cQHObjectModule();
    cQHObjectModule(const cQHObjectModule&) = delete;
    cQHObjectModule& operator=(const cQHObjectModule&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    bool DoMessage(cIJBMessage* message) override;

    bool Init() override;
    void Shutdown() override;
    bool SaveLotState(cIJBUnknown* database) override;
    bool LoadLotState(cIJBUnknown* database) override;
    bool LoadLotStep(cIJBUnknown* database, bool* done) override;
    void RefreshGlobalObjects(uint32_t mask) override;
    void ResetObjects() override;
    void FinishObjectLoad(int32_t version) override;
    bool AddListener(uint32_t key, cIJBUnknown* listener) override;
    bool QueryListener(uint32_t key, uint32_t iid, void** out) override;
    bool RemoveListener(uint32_t key) override;
    int16_t AddObject(cIQHObjectInstance* object, bool asLoaded) override;
    bool CreateObjectInstance(uint32_t iid, void** out, cIQHObjectType* definition,
                              cIQHObjectInstance* groupLeader) override;
    int16_t CreateObject(cIQHObjectType* definition, int32_t reserved, cIJBUnknown* placement, bool loading) override;
    void DeleteObject(int16_t id) override;
    void RemoveObject(int16_t id, bool keepData) override;
    void RequestObjectRemoval(int16_t id) override;
    void RemoveOffLotObjects() override;
    void ProcessRemovedObjects() override;
    bool HasObjectsOfGuid(uint32_t guid) override;
    void RemoveObjectsOfGuid(uint32_t guid) override;
    void ClearObjects() override;
    bool UpdateHousekeeping(bool skipRemovals) override;
    void UpdatePersons() override;
    void UpdateSelectablePersons() override;
    void UpdateObjectsDaily() override;
    cIQHObjectInstance* GetObjectById(int16_t id) override;
    cIQHObjectInstance* GetLiveObject(int16_t id) override;
    const QHObjectRunList* GetRunList() override { return &mRunList; }
    const sQHObjectIndexRecord* GetEntryPointIndex(int32_t n) override;
    std::vector<cIQHObjectInstance*>* GetObjectTable() override { return &mTable; }
    std::vector<uint32_t>* GetIdWordTable() override { return &mIdWords; }
    bool FindInRunList(int16_t id, QHObjectRunList::const_iterator* at) override;
    std::vector<cIQHObjectInstance*>* GetObjectsOfDefinition(cIQHObjectType* definition) override;
    void RebuildSelectablePersons() override;
    bool HasPlacedSelectablePerson() override;
    bool AreAllPersonsGone() override;
    int32_t GetNeighborhoodState() override;
    cIJBUnknown* GetSelectedPerson() override;
    void SetSelectedPerson(cIJBUnknown* person) override;
    void SelectNextPerson() override;
    cIQHObjectInstance* GetFirstObjectOfDefinitionGuid(uint32_t guid) override;
    cIJBUnknown* FindPersonByDefinitionGuid(uint32_t guid) override;
    int32_t GetObjectTableSize() override { return static_cast<int32_t>(mTable.size()); }
    const QHPersonList* GetPersons() override { return &mPersons; }
    const QHPersonList* GetSelectablePersons() override { return &mSelectable; }
    std::vector<cIQHObjectInstance*>* GetType13And18Objects() override { return &mType13And18; }
    void CollectAdvertisers(uint32_t mask, int32_t row, void* out) override;
    void GetAdvertiserCounts(void* out, int32_t row) override;
    void ForgetObjectInPersons(cIQHObjectInstance* object) override;
    void RunEntryPointOnAll(int32_t entry) override;
    void* GetGlobalRoutingSlots() override { return &mGlobalRoutingSlots; }
    cIJBUnknown* GetRoomGraph() override;
    void RunNamedTreeOnAll(const cIJBString& name, int16_t p1, int16_t p2, int16_t p3, int16_t p4) override;
    void RaiseLotEvent(int32_t kind, int16_t p1, int16_t p2, int16_t p3, int16_t p4) override;
    void RunNamedTreeOnInventories(const cIJBString& name, int16_t p1, int16_t p2, int16_t p3, int16_t p4) override;
    void RaiseInventoryEvent(int32_t kind, int16_t p1, int16_t p2, int16_t p3, int16_t p4) override;
    bool SubscribeObject(cIQHObjectInstance* object, uint32_t messageId, const cIJBString& treeName) override;
    bool UnsubscribeObject(cIQHObjectInstance* object, uint32_t messageId) override;
    bool RunNamedTreeOnObject(cIQHObjectInstance* object, const cIJBString& name, int16_t p1, int16_t p2,
                              int16_t p3, int16_t p4) override;
    cIQHObjectInstance* GetObjectOfRecord(cIJBUnknown* record, cIQHObjectInstance** out) override;
    void ForwardObjectId(cIJBUnknown* target, cIQHObjectInstance* object) override;
    bool GetPersonDataOfRecord(cIJBUnknown* record, void** out) override;
    void ForwardPersonObject(cIJBUnknown* value, cIJBUnknown* person) override;
    void ComputeLotTotals(int32_t* sumA, int32_t* sumB, bool* flag1, bool* flag2, bool* flag3, bool* flag4) override;
    void AccumulateLotCounters(cIJBUnknown* record) override;
    void AddWatchedObject(cIQHObjectInstance* object) override;
    void RemoveWatchedObject(cIQHObjectInstance* object) override;
    bool HasWatchedObjects() override { return !mWatch.empty(); }
    void CopyWatchedObjects(std::vector<cIQHObjectInstance*>& out) override;
    void SetIdValue(int16_t id, int16_t value) override;
    void WakeObject(int16_t id) override;
    int16_t GetIdValue(int16_t id) override;
    void SetIdFlags(int16_t id, uint32_t mask, bool on) override;
    bool TestIdFlags(int16_t id, uint32_t mask) override;
    cIJBUnknown* FindDialogOfObject(cIQHObjectInstance* object) override;
    bool QueueDialog(int32_t kind, cIJBUnknown* data) override;
    bool QueueServiceDialog(cIJBUnknown* record) override;
    bool HasReadyDialog() override;
    void SetDialogQueueEnabled(bool enabled) override { mDialogQueueEnabled = enabled; }
    bool IsDialogQueueEnabled() override { return mDialogQueueEnabled; }
    uint32_t WallDirectionsAtTile(uint32_t tileLocation, int32_t facing) override;
    QHObjectGroup* GetGroup(int32_t key) override;
    int32_t CreateGroup() override;
    bool RemoveGroup(int32_t key) override;
    bool TestObjectTree(int16_t id, const cIJBString& treeName, int16_t parameter, bool skipContents) override;
    int32_t SaveObjectPackage(int16_t id, uint32_t group, cIJBUnknown* database, uint32_t flags) override;
    int16_t LoadObjectPackage(int32_t instance, uint32_t group, cIJBUnknown* database, uint32_t flags) override;
    bool ReadObjectPackageGuids(int32_t instance, uint32_t group, cIJBUnknown* database,
                                std::vector<uint32_t>& out) override;
    bool DeleteObjectPackage(int32_t instance, uint32_t group, cIJBUnknown* database) override;
    JBWord Identity92(JBWord value) override { return value; }
    JBWord Identity93(JBWord value) override { return value; }
    void ResetTables() override;
    void ClearListeners() override;
    bool TryCreateObject(uint32_t iid, void** out, cIQHObjectType* definition,
                         cIQHObjectInstance* groupLeader) override;
    void OnObjectCreated(cIQHObjectInstance* object) override;
    void OnObjectAdded(cIQHObjectInstance* object) override;
    void OnObjectRegistered(cIQHObjectInstance* object) override;
    void OnObjectUnregistered(cIQHObjectInstance* object) override;
    bool IsBusy() override;
    bool OnLotLoading(cIJBUnknown* database) override;
    bool OnLotLoaded(cIJBUnknown* database) override;
    bool OnLotSaving(cIJBUnknown* database) override;
    bool OnLotSaved(cIJBUnknown* database) override;
    void ProcessDeferredRemovals() override;
    void RaiseNoSelectablePersons(bool raise) override;
    bool ProcessDialogQueue() override;
    void DeleteSelf() override { delete this; }
    uint32_t GetClassId() override { return kQHCLSID_cQHObjectModule; }
    bool LoadObjectIndex(cXKIStream& stream, int32_t version) override;
    bool SaveObjectIndex(cXKOStream& stream) override;
    bool SaveObjectsToDatabase(cIJBUnknown* database) override;
    bool LoadIdTable(cXKIStream& stream, int32_t version) override;
    bool SaveIdTable(cXKOStream& stream) override;
    bool LoadGroups(cXKIStream& stream) override;
    bool SaveGroups(cXKOStream& stream) override;
    void ClearGroups() override { mGroups.clear(); }
    void OnPersonRemoved(cIJBUnknown* person) override;

    // ---- Internal operations.
    // Registers under id (0: the lowest free id); 0 when no id is left or the
    // requested id is taken or out of range.
    int16_t RegisterObject(cIQHObjectInstance* object, int16_t id, bool asLoaded);
    void UnregisterObject(cIQHObjectInstance* object);
    void DestroyObject(int16_t id, bool partOfGroup, bool resetPersons);
    // Enters object into the records of the entry points it has; reindex
    // also takes it out of those it no longer has.
    void IndexEntryPoints(cIQHObjectInstance* object, bool reindex);
    void UnindexEntryPoints(int16_t id);

private:
    ~cQHObjectModule();

    struct sSubscriptionTree {
        std::string name;
    };

    uint32_t* IdWord(int16_t id);
    // The definition registry of the application, or null.
    cIQHObjectFolder* Folder();
    bool IsPlaceholderDefinition(cIQHObjectType* type);
    // Sends (or posts) a message of type with data 1 (and more words).
    void Send(uint32_t type, JBWord data1, bool post = false);
    void SendWithInterface(uint32_t type, cIJBUnknown* payload);
    void Subscribe(uint32_t messageId);
    void DropSubscriptions(int16_t id);
    void RunSubscriptions(cIJBMessage* message);
    void DefinitionChanged(cIJBMessage* message);
    void MarkContentsRemoved(cIQHObjectInstance* object);
    // The objects held in object's slots, directly or not; each once.
    void CollectContents(cIQHObjectInstance* object, std::vector<int16_t>& out, bool withPersons);
    void FailLoad();
    // The routing slots of the global holder's slot resource, in its record
    // order.
    void LoadGlobalRoutingSlots();
    bool ReadLotRecord(cIJBUnknown* database, uint32_t instance, cJBRefPtr<cXKMemoryStream>& out, bool& present);

    uint32_t mRefs = 0;
    bool mInitialised = false;
    bool mDialogQueueEnabled = true;
    bool mInDialogQueue = false;
    int32_t mLoadedVersion = -1;
    uint32_t mLoadStep = 0;
    cJBRefPtr<cXKMemoryStream> mLoadRecord;
    std::deque<int16_t> mStaging;
    std::vector<cIQHObjectInstance*> mTable;  // each held
    std::vector<uint32_t> mIdWords;
    std::size_t mFreeHint = 0;  // every table entry below it is taken
    QHObjectRunList mRunList;
    std::vector<QHObjectRunList::iterator> mRunPositions;  // parallel to the table
    std::vector<cIQHObjectInstance*> mWatch;               // each held
    std::deque<int16_t> mRemovedQueue;
    std::vector<int16_t> mDeferredRemovals;
    // The waiting mark of RequestObjectRemoval, kept here while the object
    // has no pending-bits word of its own.
    std::set<int16_t> mWaiting;
    std::map<uint32_t, std::vector<cIQHObjectInstance*>> mByGuid;
    QHPersonList mPersons;
    QHPersonList mSelectable;
    std::vector<cIQHObjectInstance*> mType13And18;
    std::vector<cJBRefPtr<cIJBUnknown>> mGlobalRoutingSlots;
    std::vector<std::pair<cJBRefPtr<cIJBUnknown>, int16_t>> mDialogs;  // request and owner id
    std::map<uint32_t, std::pair<cJBRefPtr<cIJBUnknown>, cJBRefPtr<cIQHObjectModuleListener>>> mListeners;
    std::set<uint32_t> mMessageIds;
    std::set<uint32_t> mSubscribedIds;  // those subscribed with the server
    std::map<int32_t, QHObjectGroup> mGroups;
    cJBRefPtr<cIQHRoomGraph> mRoomGraph;
    std::vector<sQHObjectIndexRecord> mEntryPointIndex = std::vector<sQHObjectIndexRecord>(57);
    std::map<int16_t, std::set<uint32_t>> mSubscriptionsByObject;
    std::map<uint32_t, std::map<int16_t, std::string>> mSubscriptionsByMessage;
};
