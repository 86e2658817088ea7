#pragma once
// What the numbered global calls reach beyond the object module: the
// neighbourhood manager (travel, the current lot and neighbourhood), the lot
// registry's records that travel messages carry, a person's router, and the
// wants and fears service's counters and actions. The neighbourhood, people
// and want libraries implement them and hand them down through the
// behaviour machine's component table (QHVMServices.h); tests install
// fakes. A missing service answers every lookup with none.

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"

class cIJBString;
class cIQHObjectInstance;
class cIQHPersonDescription;
struct sQHWantFearEntry;
class cIQHFamily;
class cIQHFamilyDirectory;
class cIQHLot;
class cIQHNeighborhood;

// The neighbourhood manager as the global calls see it.
class cIQHNeighbourhoodManager {
public:
    // Whether a lot change may be requested now.
    virtual bool CanTravel() = 0;
    // The current lot record: whether a lot is loaded and its id; false when
    // there is no record.
    virtual bool GetCurrentLotRecord(bool& loaded, int16_t& lotId) = 0;
    virtual bool IsNeighbourhoodViewActive() = 0;
    // The current neighbourhood's kind and resource group; false when none
    // is loaded.
    virtual bool GetCurrentNeighbourhood(uint32_t& kind, uint32_t& group) = 0;
    // Saves the current neighbourhood with the flags (0x40 before travel).
    virtual void SaveCurrentNeighbourhood(uint32_t flags) = 0;
    // The id of the current family; 0 when there is none.
    virtual int32_t GetCurrentFamilyId() = 0;
    // The name of the current lot's record; false when there is none.
    virtual bool GetCurrentLotName(cIJBString& out) = 0;
    // False without a current neighbourhood.
    virtual bool GetNeighbourhoodName(cIJBString& out) = 0;
    // The household of the current lot; null when it has none. No reference
    // added.
    virtual cIQHFamily* GetCurrentLotFamily() = 0;
    // The neighbourhood's families; null without a neighbourhood.
    virtual cIQHFamilyDirectory* GetFamilyDirectory() = 0;
    // The resource source of the neighbourhood's records (0xD0590041); null
    // without one. No reference added.
    virtual cIJBUnknown* GetResourceSource() = 0;
    // The want simulator's notice that a person's wants cannot be kept up
    // (the want-controller object is missing); what follows is the
    // manager's own.
    virtual void WantsNotice() {}
    // The current lot's descriptor; null without one. No reference added.
    virtual cIQHLot* GetCurrentLot() { return nullptr; }
    // Whether a household's earlier lot is remembered for a later request.
    virtual bool HasRememberedLot() { return false; }
    // The neighbourhood of the current view; null without one.
    virtual cIQHNeighborhood* GetCurrentNeighborhood() { return nullptr; }

protected:
    ~cIQHNeighbourhoodManager() = default;
};

// The lot registry of the open neighbourhood group (class 0xF05F6B60): it
// opens the main neighbourhood with its dependents, indexes every lot id to
// its lot and the neighbourhood holding it, marks neighbourhoods dirty and
// saves and closes them together. The global calls' lookups follow its own
// operations. Getters add no reference.
constexpr uint32_t kQHCLSID_cQHLotRegistry = 0xF05F6B60;
constexpr uint32_t kJBIID_cIQHLotRegistry = 0xF05F6B5A;

class cIQHLot;
class cIQHNeighborhood;
class cIQHInventory;

class cIQHLotRegistry : public cIJBUnknown {
public:
    // descriptor: a neighbourhood descriptor of the group.
    virtual bool Open(cIJBUnknown*, cIQHNeighborhood*) { return false; }
    virtual bool OpenGroup(cIJBUnknown*) { return false; }
    virtual bool Close() { return false; }
    virtual bool Save() { return false; }
    virtual cIQHNeighborhood* GetCurrent() { return nullptr; }
    virtual cIQHNeighborhood* GetMain() { return nullptr; }
    virtual void RebuildLotIndex() {}
    virtual void RebuildLotIndexExcept(int32_t) {}
    virtual void IndexLot(int32_t) {}
    virtual void RemoveNeighborhood(uint32_t) {}
    virtual void MarkNeighborhoodDirty(uint32_t) {}
    virtual void MarkLotDirty(int32_t) {}
    virtual cIQHNeighborhood* GetNeighborhoodOfLot(int32_t) { return nullptr; }
    virtual cIQHNeighborhood* GetNeighborhood(uint32_t) { return nullptr; }
    virtual cIQHInventory* GetLotRecordForUpdate(int32_t) { return nullptr; }
    virtual cIQHLot* GetLotDescriptor(int32_t) { return nullptr; }
    virtual cIQHLot* GetFirstLot() { return nullptr; }
    virtual cIQHLot* GetNextLot() { return nullptr; }
    virtual int32_t GetNextLotId(int32_t) { return 0; }

    // The global calls' lookups. Lot ids are unsigned 16-bit here. No
    // reference added; null when there is no such lot.
    virtual cIJBUnknown* GetLotRecord(int32_t lotId) = 0;
    // The lot's name; false when there is no such lot.
    virtual bool GetLotName(int32_t lotId, cIJBString& out) = 0;
    // The funds the lot's saved simulator state holds; false when the lot
    // or its saved state is missing.
    virtual bool GetSavedLotFunds(int32_t lotId, int32_t& funds) = 0;

protected:
    ~cIQHLotRegistry() = default;
};

// A person's router component, asked of the person's object by component
// class and interface.
constexpr uint32_t kQHCLSID_cQHRouter = 0xBC66BAEC;
constexpr uint32_t kJBIID_cIQHRouter = 0x3C66BAF1;

class cIQHRouter : public cIJBUnknown {
public:
    virtual bool HasRouteSteps() = 0;
    // The render clock's millisecond time the router last recorded.
    virtual uint32_t GetRecordedTime() = 0;
    // Null when it routes to no object; no reference added.
    virtual cIQHObjectInstance* GetTargetObject() = 0;
    // Keeps {tree id, a, b, c} as its pending request; false when refused.
    virtual bool SetPendingRequest(const int16_t request[4]) = 0;
    // When the router's person is free to be moved, queues on it the
    // interaction that moves it out of the way, with priority
    // max(priority, 1); true when it was queued. The attempt is reported to
    // the person's object module either way.
    virtual bool RequestStepAside(int32_t priority) = 0;
    // Told when its person stops (the person's stop hook); the router has
    // nothing to do then.
    virtual void OnOwnerStopped(int32_t argument) = 0;
    // Told when its person resumes after the world changed under it (the
    // person's resume hook) and after a load: the routes are marked stale so
    // that a walk in progress plans again.
    virtual void OnLoaded() = 0;
    // Drops every route and the turn in progress: what the router does when
    // its person is reset.
    virtual void StopRouting() = 0;
    // Remembers an object id the router is responsible for (its temporary
    // objects).
    virtual void AddTemporaryObject(int16_t objectId) = 0;
    // Binds the router to the object it belongs to (the object's component
    // list, whose queries answer for the object). The router holds the owner
    // until the object detaches it at teardown; null unbinds.
    virtual void SetOwner(cIJBUnknown* owner) = 0;

protected:
    ~cIQHRouter() = default;
};

// The wants and fears of the neighbours: three counts per neighbour and the
// actions trees take on them.
class cIQHWantsAndFears {
public:
    // Both counts; false when the neighbour has none stored (the caller then
    // uses its defaults).
    virtual bool GetWantCounts(int16_t neighbourId, int32_t& first, int32_t& second) = 0;
    virtual void SetWantCounts(int16_t neighbourId, int32_t first, int32_t second) = 0;
    virtual bool GetThirdWantCount(int16_t neighbourId, int32_t& third) = 0;
    virtual void SetThirdWantCount(int16_t neighbourId, int32_t third) = 0;
    virtual void SetWantLevel(int16_t neighbourId, int32_t level) = 0;
    virtual void RefreshWants(int16_t neighbourId) = 0;
    virtual void AddWantObject(cIQHObjectInstance* person, int32_t value, int32_t flags) = 0;
    virtual void AddWantNeighbour(cIQHPersonDescription* neighbour, int32_t value, int32_t flags) = 0;
    virtual void ClearWants(int16_t neighbourId) = 0;
    virtual void LockWants(int16_t neighbourId, int32_t seconds) = 0;
    virtual void LockFears(int16_t neighbourId, int32_t seconds) = 0;
    virtual void RerollWants(int16_t neighbourId, int32_t a, int32_t b) = 0;
    // The neighbour's wants (fears false) or fears, in order.
    virtual void GetWantFearEntries(int16_t, bool, std::vector<sQHWantFearEntry>&) {}

protected:
    ~cIQHWantsAndFears() = default;
};

// A person model's outfits, asked of the person's scene object. The
// character library implements it.
struct JBGuid;
constexpr uint32_t kJBIID_cIQHPersonOutfits = 0x1A34F3F4;

class cIQHPersonOutfits : public cIJBUnknown {
public:
    virtual bool ApplyOutfitGuid(const JBGuid& guid) = 0;
    virtual bool RestoreOutfit() = 0;
    virtual bool ReloadCharacterFile() = 0;
    virtual bool ApplyFaceGuid(const JBGuid& guid, bool flag) = 0;
    virtual void Reserved7() {}
    virtual void Reserved8() {}
    virtual bool PickRandomOutfit(int32_t category) = 0;
    virtual bool SwitchOutfitCategory(int32_t category) = 0;
    virtual bool RebuildModel(int32_t age, int32_t flags, int32_t extra) = 0;
    // Whether the model may change now (a model being built may not).
    virtual bool CanChange() { return true; }

protected:
    ~cIQHPersonOutfits() = default;
};
