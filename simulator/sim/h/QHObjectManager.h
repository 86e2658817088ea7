#pragma once
// The object manager: the owner of every live object and person on the
// loaded lot. It numbers them with 16-bit ids (id n in table entry n - 1),
// creates, registers and removes them, keeps one 32-bit scheduling word per
// id (low half the sleep countdown, high half scheduling flags), runs trees
// by name on request and holds the dialog queue and the object groups.
// Lookups hand objects out without a reference.

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <utility>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"

class cIJBString;
class cIQHObjectInstance;
class cIQHPersonData;
class cIQHObjectType;
class cXKIStream;
class cXKOStream;

constexpr uint32_t kQHCLSID_cQHObjectModule = 0x4F626A4D;  // "ObjM"
constexpr uint32_t kJBIID_cIQHObjectManager = 0x9B3648F8;

// Scheduling flags of an id word (passed without the shift).
constexpr uint32_t kQHIdFlagActive = 1;
constexpr uint32_t kQHIdFlagErrorPending = 4;

// Object state flags the module sets.
constexpr uint32_t kQHStateRemoved = 0x10000;
constexpr uint32_t kQHStateBeingDeleted = 0x20000;

// Every registered object in run order (the table holds the references).
using QHObjectRunList = std::list<cIQHObjectInstance*>;
using QHPersonList = std::vector<cIQHPersonData*>;
// An object group: the ids of its members.
using QHObjectGroup = std::vector<int16_t>;
// The entries of an object index record: ids in ascending order, each with
// its values. Kept as one sorted array rather than a tree, because searches
// for the objects that offer a function walk a whole record per call, while
// entries change only as objects come and go (mostly with rising ids, which
// append).
class cQHObjectIndexEntries {
public:
    using value_type = std::pair<int16_t, std::vector<int16_t>>;
    using const_iterator = std::vector<value_type>::const_iterator;

    // The values of id; an id not yet listed is inserted in order with none.
    std::vector<int16_t>& operator[](int16_t id) {
        const std::size_t at = Find(id);
        if (at == mEntries.size() || mEntries[at].first != id)
            mEntries.insert(mEntries.begin() + static_cast<std::ptrdiff_t>(at), value_type(id, {}));
        return mEntries[at].second;
    }
    // The number of entries removed (0 or 1).
    std::size_t erase(int16_t id) {
        const std::size_t at = Find(id);
        if (at == mEntries.size() || mEntries[at].first != id)
            return 0;
        mEntries.erase(mEntries.begin() + static_cast<std::ptrdiff_t>(at));
        return 1;
    }
    std::size_t count(int16_t id) const {
        const std::size_t at = Find(id);
        return at < mEntries.size() && mEntries[at].first == id ? 1 : 0;
    }
    std::size_t size() const { return mEntries.size(); }
    bool empty() const { return mEntries.empty(); }
    void clear() { mEntries.clear(); }
    const_iterator begin() const { return mEntries.begin(); }
    const_iterator end() const { return mEntries.end(); }

private:
    // The first place whose id is not below id.
    std::size_t Find(int16_t id) const {
        if (mEntries.empty() || mEntries.back().first < id)
            return mEntries.size();
        std::size_t low = 0, high = mEntries.size();
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (mEntries[middle].first < id)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }

    std::vector<value_type> mEntries;
};

// One record of an object index: the ids of the objects in it, each with
// its values.
struct sQHObjectIndexRecord {
    uint32_t header = 0;
    cQHObjectIndexEntries entries;
};

class cIQHObjectManager : public cIJBUnknown {
public:
    virtual bool Init() = 0;
    virtual void Shutdown() = 0;
    virtual bool SaveLotState(cIJBUnknown* database) = 0;
    virtual bool LoadLotState(cIJBUnknown* database) = 0;
    virtual bool LoadLotStep(cIJBUnknown* database, bool* done) = 0;
    virtual void RefreshGlobalObjects(uint32_t mask) = 0;
    virtual void ResetObjects() = 0;
    virtual void FinishObjectLoad(int32_t version) = 0;
    virtual bool AddListener(uint32_t key, cIJBUnknown* listener) = 0;
    virtual bool QueryListener(uint32_t key, uint32_t iid, void** out) = 0;
    virtual bool RemoveListener(uint32_t key) = 0;
    virtual int16_t AddObject(cIQHObjectInstance* object, bool asLoaded) = 0;
    virtual bool CreateObjectInstance(uint32_t iid, void** out, cIQHObjectType* definition,
                                      cIQHObjectInstance* groupLeader) = 0;
    virtual int16_t CreateObject(cIQHObjectType* definition, int32_t reserved, cIJBUnknown* placement,
                                 bool loading) = 0;
    virtual void DeleteObject(int16_t id) = 0;
    virtual void RemoveObject(int16_t id, bool keepData) = 0;
    virtual void RequestObjectRemoval(int16_t id) = 0;
    virtual void RemoveOffLotObjects() = 0;
    virtual void ProcessRemovedObjects() = 0;
    virtual bool HasObjectsOfGuid(uint32_t guid) = 0;
    virtual void RemoveObjectsOfGuid(uint32_t guid) = 0;
    virtual void ClearObjects() = 0;
    virtual bool UpdateHousekeeping(bool skipRemovals) = 0;
    virtual void UpdatePersons() = 0;
    virtual void UpdateSelectablePersons() = 0;
    virtual void UpdateObjectsDaily() = 0;
    // Null for ids below 1 or beyond the table; even removed objects.
    virtual cIQHObjectInstance* GetObjectById(int16_t id) = 0;
    // As GetObjectById, but null for removed objects and those being deleted.
    virtual cIQHObjectInstance* GetLiveObject(int16_t id) = 0;
    virtual const QHObjectRunList* GetRunList() = 0;
    // Record n of the entry-point index (null out of range).
    virtual const sQHObjectIndexRecord* GetEntryPointIndex(int32_t n) = 0;
    virtual std::vector<cIQHObjectInstance*>* GetObjectTable() = 0;
    virtual std::vector<cIQHObjectInstance*>* GetObjectsOfDefinition(cIQHObjectType* definition) = 0;
    virtual void RebuildSelectablePersons() = 0;
    virtual bool HasPlacedSelectablePerson() = 0;
    virtual bool AreAllPersonsGone() = 0;
    virtual int32_t GetNeighborhoodState() = 0;
    virtual cIJBUnknown* GetSelectedPerson() = 0;
    virtual void SetSelectedPerson(cIJBUnknown* person) = 0;
    virtual void SelectNextPerson() = 0;
    virtual cIQHObjectInstance* GetFirstObjectOfDefinitionGuid(uint32_t guid) = 0;
    virtual cIJBUnknown* FindPersonByDefinitionGuid(uint32_t guid) = 0;
    virtual int32_t GetObjectTableSize() = 0;
    virtual const QHPersonList* GetPersons() = 0;
    virtual const QHPersonList* GetSelectablePersons() = 0;
    virtual std::vector<cIQHObjectInstance*>* GetType13And18Objects() = 0;
    virtual void CollectAdvertisers(uint32_t mask, int32_t row, void* out) = 0;
    virtual void GetAdvertiserCounts(void* out, int32_t row) = 0;
    virtual void ForgetObjectInPersons(cIQHObjectInstance* object) = 0;
    virtual void RunEntryPointOnAll(int32_t entry) = 0;
    virtual void* GetGlobalRoutingSlots() = 0;
    virtual cIJBUnknown* GetRoomGraph() = 0;
    virtual void RunNamedTreeOnAll(const cIJBString& name, int16_t p1, int16_t p2, int16_t p3, int16_t p4) = 0;
    virtual void RaiseLotEvent(int32_t kind, int16_t p1, int16_t p2, int16_t p3, int16_t p4) = 0;
    virtual void RunNamedTreeOnInventories(const cIJBString& name, int16_t p1, int16_t p2, int16_t p3,
                                           int16_t p4) = 0;
    virtual void RaiseInventoryEvent(int32_t kind, int16_t p1, int16_t p2, int16_t p3, int16_t p4) = 0;
    virtual bool SubscribeObject(cIQHObjectInstance* object, uint32_t messageId, const cIJBString& treeName) = 0;
    virtual bool UnsubscribeObject(cIQHObjectInstance* object, uint32_t messageId) = 0;
    virtual bool RunNamedTreeOnObject(cIQHObjectInstance* object, const cIJBString& name, int16_t p1, int16_t p2,
                                      int16_t p3, int16_t p4) = 0;
    virtual cIQHObjectInstance* GetObjectOfRecord(cIJBUnknown* record, cIQHObjectInstance** out) = 0;
    virtual void ForwardObjectId(cIJBUnknown* target, cIQHObjectInstance* object) = 0;
    virtual bool GetPersonDataOfRecord(cIJBUnknown* record, void** out) = 0;
    virtual void ForwardPersonObject(cIJBUnknown* value, cIJBUnknown* person) = 0;
    virtual void ComputeLotTotals(int32_t* sumA, int32_t* sumB, bool* flag1, bool* flag2, bool* flag3,
                                  bool* flag4) = 0;
    virtual void AccumulateLotCounters(cIJBUnknown* record) = 0;
    virtual void AddWatchedObject(cIQHObjectInstance* object) = 0;
    virtual void RemoveWatchedObject(cIQHObjectInstance* object) = 0;
    virtual bool HasWatchedObjects() = 0;
    virtual void CopyWatchedObjects(std::vector<cIQHObjectInstance*>& out) = 0;
    // The sleep countdown (low half of the id word).
    virtual void SetIdValue(int16_t id, int16_t value) = 0;
    virtual void WakeObject(int16_t id) = 0;
    virtual int16_t GetIdValue(int16_t id) = 0;
    virtual void SetIdFlags(int16_t id, uint32_t mask, bool on) = 0;
    virtual bool TestIdFlags(int16_t id, uint32_t mask) = 0;
    virtual cIJBUnknown* FindDialogOfObject(cIQHObjectInstance* object) = 0;
    virtual bool QueueDialog(int32_t kind, cIJBUnknown* data) = 0;
    virtual bool QueueServiceDialog(cIJBUnknown* record) = 0;
    virtual bool HasReadyDialog() = 0;
    virtual void SetDialogQueueEnabled(bool enabled) = 0;
    virtual bool IsDialogQueueEnabled() = 0;
    virtual uint32_t WallDirectionsAtTile(uint32_t tileLocation, int32_t facing) = 0;
    virtual QHObjectGroup* GetGroup(int32_t key) = 0;
    virtual int32_t CreateGroup() = 0;
    virtual bool RemoveGroup(int32_t key) = 0;
    virtual bool TestObjectTree(int16_t id, const cIJBString& treeName, int16_t parameter, bool skipContents) = 0;
    // The new package instance, 0 on failure.
    virtual int32_t SaveObjectPackage(int16_t id, uint32_t group, cIJBUnknown* database, uint32_t flags) = 0;
    // The root object's id, 0 on failure.
    virtual int16_t LoadObjectPackage(int32_t instance, uint32_t group, cIJBUnknown* database, uint32_t flags) = 0;
    virtual bool ReadObjectPackageGuids(int32_t instance, uint32_t group, cIJBUnknown* database,
                                        std::vector<uint32_t>& out) = 0;
    virtual bool DeleteObjectPackage(int32_t instance, uint32_t group, cIJBUnknown* database) = 0;
    virtual JBWord Identity92(JBWord value) = 0;
    virtual JBWord Identity93(JBWord value) = 0;
    virtual void ResetTables() = 0;
    virtual void ClearListeners() = 0;
    virtual bool TryCreateObject(uint32_t iid, void** out, cIQHObjectType* definition,
                                 cIQHObjectInstance* groupLeader) = 0;
    virtual void OnObjectCreated(cIQHObjectInstance* object) = 0;
    virtual void OnObjectAdded(cIQHObjectInstance* object) = 0;
    virtual void OnObjectRegistered(cIQHObjectInstance* object) = 0;
    virtual void OnObjectUnregistered(cIQHObjectInstance* object) = 0;
    virtual bool IsBusy() = 0;
    virtual bool OnLotLoading(cIJBUnknown* database) = 0;
    virtual bool OnLotLoaded(cIJBUnknown* database) = 0;
    virtual bool OnLotSaving(cIJBUnknown* database) = 0;
    virtual bool OnLotSaved(cIJBUnknown* database) = 0;
    virtual void ProcessDeferredRemovals() = 0;
    virtual void RaiseNoSelectablePersons(bool raise) = 0;
    virtual bool ProcessDialogQueue() = 0;
    // The deleting destructor's slot.
    virtual void DeleteSelf() = 0;
    virtual uint32_t GetClassId() = 0;
    virtual bool LoadObjectIndex(cXKIStream& stream, int32_t version) = 0;
    virtual bool SaveObjectIndex(cXKOStream& stream) = 0;
    virtual bool SaveObjectsToDatabase(cIJBUnknown* database) = 0;
    virtual bool LoadIdTable(cXKIStream& stream, int32_t version) = 0;
    virtual bool SaveIdTable(cXKOStream& stream) = 0;
    virtual bool LoadGroups(cXKIStream& stream) = 0;
    virtual bool SaveGroups(cXKOStream& stream) = 0;
    virtual void ClearGroups() = 0;
    virtual void OnPersonRemoved(cIJBUnknown* person) = 0;
    // Appended behind the slots above, which keep their places: the id
    // words themselves (id n at n - 1, as GetObjectTable holds its object),
    // for the object scheduler to test and count down in place; null when
    // the manager lends none. The vector stays where it is while its
    // contents move.
    virtual std::vector<uint32_t>* GetIdWordTable() { return nullptr; }
    // The run-list place of the object with this id (as GetObjectById finds
    // it): true with *at set while the object is in the run list. A walk
    // over the run list continues from there instead of searching the list
    // for the object it stopped at. The module keeps every object's place
    // as objects come and go, so this is constant time; this fallback scans.
    virtual bool FindInRunList(int16_t id, QHObjectRunList::const_iterator* at) {
        const QHObjectRunList* list = GetRunList();
        cIQHObjectInstance* object = list ? GetObjectById(id) : nullptr;
        if (!object)
            return false;
        for (auto it = list->begin(); it != list->end(); ++it)
            if (*it == object) {
                *at = it;
                return true;
            }
        return false;
    }

protected:
    virtual ~cIQHObjectManager() = default;
};
