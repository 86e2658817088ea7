#pragma once
// An object manager for the behaviour machine's tests: objects by id over a
// vector (id n at index n - 1, null for a free id) with one 32-bit id word
// each (low half the sleep countdown, high half the scheduling flags). Every
// other operation gives its missing answer. Counted but never deleted, and
// it holds no reference on its objects: tests own both.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/sim/h/QHObjectManager.h"

namespace simfake {

class cFakeObjectManager final : public cIQHObjectManager {
public:
    // Puts object under id (growing the table), with id word 0x0000FFFF.
    void Put(int16_t id, cIQHObjectInstance* object) {
        if (id < 1)
            return;
        const auto index = static_cast<std::size_t>(id - 1);
        if (objects.size() <= index) {
            objects.resize(index + 1, nullptr);
            idWords.resize(index + 1, 0);
        }
        objects[index] = object;
        idWords[index] = 0x0000FFFF;
    }

    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != kJBIID_cIQHObjectManager && iid != kJBIID_cIJBUnknown))
            return false;
        *out = static_cast<cIQHObjectManager*>(this);
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return refs ? --refs : 0; }
    uint32_t GetClassId() override { return kQHCLSID_cQHObjectModule; }
    cIQHObjectInstance* GetObjectById(int16_t id) override {
        return id >= 1 && static_cast<std::size_t>(id) <= objects.size() ? objects[static_cast<std::size_t>(id - 1)]
                                                                         : nullptr;
    }
    cIQHObjectInstance* GetLiveObject(int16_t id) override {
        cIQHObjectInstance* object = GetObjectById(id);
        return object && !object->TestStateFlags(kQHStateRemoved | kQHStateBeingDeleted) ? object : nullptr;
    }
    int32_t GetObjectTableSize() override { return static_cast<int32_t>(objects.size()); }
    std::vector<cIQHObjectInstance*>* GetObjectTable() override { return &objects; }
    std::vector<uint32_t>* GetIdWordTable() override { return lendIdWords ? &idWords : nullptr; }
    void SetIdValue(int16_t id, int16_t value) override {
        if (uint32_t* word = Word(id))
            *word = (*word & 0xFFFF0000u) | static_cast<uint16_t>(value);
    }
    void WakeObject(int16_t id) override {
        ++wakes;
        SetIdValue(id, -2);
    }
    int16_t GetIdValue(int16_t id) override {
        const uint32_t* word = Word(id);
        return word ? static_cast<int16_t>(*word & 0xFFFF) : static_cast<int16_t>(0);
    }
    void SetIdFlags(int16_t id, uint32_t mask, bool on) override {
        if (uint32_t* word = Word(id)) {
            *word &= ~(mask << 16);
            if (on)
                *word |= mask << 16;
        }
    }
    bool TestIdFlags(int16_t id, uint32_t mask) override {
        const uint32_t* word = Word(id);
        return word && (*word & (mask << 16)) != 0;
    }

    bool Init() override { return false; }
    void Shutdown() override {}
    bool SaveLotState(cIJBUnknown*) override { return false; }
    bool LoadLotState(cIJBUnknown*) override { return false; }
    bool LoadLotStep(cIJBUnknown*, bool*) override { return false; }
    void RefreshGlobalObjects(uint32_t) override {}
    void ResetObjects() override {}
    void FinishObjectLoad(int32_t) override {}
    bool AddListener(uint32_t, cIJBUnknown*) override { return false; }
    bool QueryListener(uint32_t, uint32_t, void**) override { return false; }
    bool RemoveListener(uint32_t) override { return false; }
    int16_t AddObject(cIQHObjectInstance*, bool) override { return 0; }
    bool CreateObjectInstance(uint32_t, void**, cIQHObjectType*, cIQHObjectInstance*) override { return false; }
    int16_t CreateObject(cIQHObjectType* type, int32_t reserved, cIJBUnknown*, bool) override {
        created.push_back(type);
        return create ? create(type, reserved) : createdObject;
    }
    void DeleteObject(int16_t id) override { deleted.push_back(id); }
    void RemoveObject(int16_t id, bool keepData) override { removals.push_back({id, keepData}); }
    void RequestObjectRemoval(int16_t) override {}
    void RemoveOffLotObjects() override {}
    void ProcessRemovedObjects() override {}
    bool HasObjectsOfGuid(uint32_t) override { return false; }
    void RemoveObjectsOfGuid(uint32_t) override {}
    void ClearObjects() override {}
    bool UpdateHousekeeping(bool) override { return false; }
    void UpdatePersons() override {}
    void UpdateSelectablePersons() override {}
    void UpdateObjectsDaily() override {}
    const QHObjectRunList* GetRunList() override { return runList.empty() ? nullptr : &runList; }
    const sQHObjectIndexRecord* GetEntryPointIndex(int32_t n) override {
        auto it = entryPoints.find(n);
        return it == entryPoints.end() ? nullptr : &it->second;
    }
    std::vector<cIQHObjectInstance*>* GetObjectsOfDefinition(cIQHObjectType* type) override {
        auto it = ofDefinition.find(type);
        return it == ofDefinition.end() ? nullptr : &it->second;
    }
    void RebuildSelectablePersons() override {}
    bool HasPlacedSelectablePerson() override { return placedSelectablePerson; }
    bool AreAllPersonsGone() override { return false; }
    int32_t GetNeighborhoodState() override { return 0; }
    cIJBUnknown* GetSelectedPerson() override { return selectedPerson; }
    void SetSelectedPerson(cIJBUnknown*) override {}
    void SelectNextPerson() override {}
    cIQHObjectInstance* GetFirstObjectOfDefinitionGuid(uint32_t guid) override {
        if (auto it = firstOfGuid.find(guid); it != firstOfGuid.end())
            return it->second;
        for (cIQHObjectInstance* object : objects)
            if (object && object->GetObjectDefinition() && object->GetObjectDefinition()->Field202() == guid)
                return object;
        return nullptr;
    }
    cIJBUnknown* FindPersonByDefinitionGuid(uint32_t guid) override {
        auto it = personsByGuid.find(guid);
        return it == personsByGuid.end() ? nullptr : it->second;
    }
    const QHPersonList* GetPersons() override { return persons.empty() ? nullptr : &persons; }
    const QHPersonList* GetSelectablePersons() override { return nullptr; }
    std::vector<cIQHObjectInstance*>* GetType13And18Objects() override { return kind13And18.empty() ? nullptr : &kind13And18; }
    void CollectAdvertisers(uint32_t, int32_t, void*) override {}
    void GetAdvertiserCounts(void*, int32_t) override {}
    void ForgetObjectInPersons(cIQHObjectInstance*) override {}
    void RunEntryPointOnAll(int32_t) override {}
    void* GetGlobalRoutingSlots() override { return &globalRoutingSlots; }
    cIJBUnknown* GetRoomGraph() override { return nullptr; }
    void RunNamedTreeOnAll(const cIJBString& name, int16_t p1, int16_t p2, int16_t, int16_t) override {
        namedTreeRuns.push_back({std::string(name.Data(), name.Length()), p1, p2});
    }
    void RaiseLotEvent(int32_t, int16_t, int16_t, int16_t, int16_t) override {}
    void RunNamedTreeOnInventories(const cIJBString&, int16_t, int16_t, int16_t, int16_t) override {}
    void RaiseInventoryEvent(int32_t, int16_t, int16_t, int16_t, int16_t) override {}
    bool SubscribeObject(cIQHObjectInstance*, uint32_t, const cIJBString&) override { return false; }
    bool UnsubscribeObject(cIQHObjectInstance*, uint32_t) override { return false; }
    bool RunNamedTreeOnObject(cIQHObjectInstance*, const cIJBString&, int16_t, int16_t, int16_t, int16_t) override { return false; }
    cIQHObjectInstance* GetObjectOfRecord(cIJBUnknown*, cIQHObjectInstance**) override { return nullptr; }
    void ForwardObjectId(cIJBUnknown*, cIQHObjectInstance*) override {}
    bool GetPersonDataOfRecord(cIJBUnknown*, void**) override { return false; }
    void ForwardPersonObject(cIJBUnknown*, cIJBUnknown*) override {}
    void ComputeLotTotals(int32_t* a, int32_t* b, bool* m1, bool* m2, bool* m3, bool* flag) override {
        *a = lotSums[0];
        *b = lotSums[1];
        *m1 = lotMarks[0];
        *m2 = lotMarks[1];
        *m3 = lotMarks[2];
        *flag = lotMarks[3];
    }
    void AccumulateLotCounters(cIJBUnknown* record) override {
        if (lotCounters)
            lotCounters(record);
    }
    int32_t lotSums[2] = {};
    bool lotMarks[4] = {};
    std::function<void(cIJBUnknown*)> lotCounters;
    void AddWatchedObject(cIQHObjectInstance*) override {}
    void RemoveWatchedObject(cIQHObjectInstance*) override {}
    bool HasWatchedObjects() override { return false; }
    void CopyWatchedObjects(std::vector<cIQHObjectInstance*>&) override {}
    cIJBUnknown* FindDialogOfObject(cIQHObjectInstance*) override { return dialog; }
    bool QueueDialog(int32_t, cIJBUnknown*) override { return false; }
    bool QueueServiceDialog(cIJBUnknown*) override {
        ++serviceDialogs;
        return false;
    }
    bool HasReadyDialog() override { return false; }
    void SetDialogQueueEnabled(bool) override {}
    bool IsDialogQueueEnabled() override { return false; }
    uint32_t WallDirectionsAtTile(uint32_t, int32_t) override { return wallDirections; }
    QHObjectGroup* GetGroup(int32_t key) override {
        auto it = groups.find(key);
        return it == groups.end() ? nullptr : &it->second;
    }
    int32_t CreateGroup() override { return 0; }
    bool RemoveGroup(int32_t) override { return false; }
    bool TestObjectTree(int16_t, const cIJBString&, int16_t, bool) override { return false; }
    // Packages answer the scripted values and are recorded as text.
    int32_t SaveObjectPackage(int16_t id, uint32_t group, cIJBUnknown*, uint32_t flags) override {
        packageCalls.push_back("save " + std::to_string(id) + " " + std::to_string(group) + " " +
                               std::to_string(flags));
        return savedPackage;
    }
    int16_t LoadObjectPackage(int32_t instance, uint32_t group, cIJBUnknown*, uint32_t) override {
        packageCalls.push_back("load " + std::to_string(instance) + " " + std::to_string(group));
        return loadedObject;
    }
    bool ReadObjectPackageGuids(int32_t, uint32_t, cIJBUnknown*, std::vector<uint32_t>&) override { return false; }
    bool DeleteObjectPackage(int32_t instance, uint32_t group, cIJBUnknown*) override {
        packageCalls.push_back("delete " + std::to_string(instance) + " " + std::to_string(group));
        return true;
    }
    JBWord Identity92(JBWord) override { return 0; }
    JBWord Identity93(JBWord) override { return 0; }
    void ResetTables() override {}
    void ClearListeners() override {}
    bool TryCreateObject(uint32_t, void**, cIQHObjectType*, cIQHObjectInstance*) override { return false; }
    void OnObjectCreated(cIQHObjectInstance*) override {}
    void OnObjectAdded(cIQHObjectInstance*) override {}
    void OnObjectRegistered(cIQHObjectInstance*) override {}
    void OnObjectUnregistered(cIQHObjectInstance*) override {}
    bool IsBusy() override { return false; }
    bool OnLotLoading(cIJBUnknown*) override { return false; }
    bool OnLotLoaded(cIJBUnknown*) override { return false; }
    bool OnLotSaving(cIJBUnknown*) override { return false; }
    bool OnLotSaved(cIJBUnknown*) override { return false; }
    void ProcessDeferredRemovals() override {}
    void RaiseNoSelectablePersons(bool) override {}
    bool ProcessDialogQueue() override { return false; }
    void DeleteSelf() override {}
    bool LoadObjectIndex(cXKIStream&, int32_t) override { return false; }
    bool SaveObjectIndex(cXKOStream&) override { return false; }
    bool SaveObjectsToDatabase(cIJBUnknown*) override { return false; }
    bool LoadIdTable(cXKIStream&, int32_t) override { return false; }
    bool SaveIdTable(cXKOStream&) override { return false; }
    bool LoadGroups(cXKIStream&) override { return false; }
    bool SaveGroups(cXKOStream&) override { return false; }
    void ClearGroups() override {}
    void OnPersonRemoved(cIJBUnknown*) override {}

    std::vector<cIQHObjectInstance*> objects;
    std::vector<uint32_t> idWords;
    // Whether GetIdWordTable lends idWords (the scheduler then reads them in
    // place) or the scheduler goes through the calls.
    bool lendIdWords = true;
    std::vector<cJBRefPtr<cIJBUnknown>> globalRoutingSlots;
    uint32_t wallDirections = 0;
    std::vector<std::string> packageCalls;
    int32_t savedPackage = 0;
    int16_t loadedObject = 0;
    std::vector<cIQHObjectType*> created;
    int16_t createdObject = 0;
    int32_t wakes = 0;
    // The trees run on every object: name and the first two values.
    struct sNamedRun {
        std::string name;
        int16_t p1;
        int16_t p2;
    };
    std::vector<sNamedRun> namedTreeRuns;
    // What the presence check of the simulation step finds.
    bool placedSelectablePerson = false;
    // The request FindDialogOfObject answers, and the requests posted.
    cIJBUnknown* dialog = nullptr;
    int32_t serviceDialogs = 0;
    uint32_t refs = 0;
    // The ids DeleteObject was asked for, in order.
    std::vector<int16_t> deleted;
    // What the lookups answer; empty lists answer null.
    QHObjectRunList runList;
    QHPersonList persons;
    // Answers of the person and definition lookups (not held).
    cIJBUnknown* selectedPerson = nullptr;
    std::map<uint32_t, cIJBUnknown*> personsByGuid;
    std::map<uint32_t, cIQHObjectInstance*> firstOfGuid;
    std::vector<cIQHObjectInstance*> kind13And18;
    std::map<int32_t, sQHObjectIndexRecord> entryPoints;
    std::map<cIQHObjectType*, std::vector<cIQHObjectInstance*>> ofDefinition;
    std::map<int32_t, QHObjectGroup> groups;
    // CreateObject's answer (definition, moving-in flag); none: 0.
    std::function<int16_t(cIQHObjectType*, int32_t)> create;
    // The ids RemoveObject was asked for, with the keep-data flag.
    std::vector<std::pair<int16_t, bool>> removals;

private:
    uint32_t* Word(int16_t id) {
        return id >= 1 && static_cast<std::size_t>(id) <= idWords.size() ? &idWords[static_cast<std::size_t>(id - 1)]
                                                                          : nullptr;
    }
};

}  // namespace simfake
