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

class cIQHDescribedRecord;
class cIQHLot;
class cIQHNeighborhood;

constexpr uint32_t kJBIID_cIQHNeighborhoodManager = 0xABEA1C19;
constexpr uint32_t kQHCLSID_cQHNeighborhoodManager = 0x0BEA1C24;

// The manager's states, as GetState answers them.
constexpr uint32_t kQHStateStartup = 0xCBEA28F9;
constexpr uint32_t kQHStateEnteringChooser = 0x2C1805BE;
constexpr uint32_t kQHStateChooser = 0xEBF16BA7;
constexpr uint32_t kQHStateEnteringNeighborhood = 0x0C18059A;
constexpr uint32_t kQHStateNeighborhood = 0xABEA28C7;
constexpr uint32_t kQHStateNeighborhoodAlt = 0x0CB20B77;
constexpr uint32_t kQHStateLeavingNeighborhood = 0xCC18134A;
constexpr uint32_t kQHStateLoadingLot = 0x2C1805B0;
constexpr uint32_t kQHStateLot = 0x0BEA28C2;
constexpr uint32_t kQHStateLeavingLot = 0xCC181346;
constexpr uint32_t kQHStateAsking = 0x6D0A6F70;
constexpr uint32_t kQHStateShuttingDown = 0x0C18069D;
constexpr uint32_t kQHStateShutDown = 0x0BEC20C2;

// Where a household was, so that a later request can take it back there.
// Copied in and out as a whole.
struct sQHRememberedLot {
    bool valid = false;
    bool sameLot = false;
    int32_t neighborhoodId = 0;
    int32_t lotId = 0;
    int32_t simulatorValue = 0;
    bool kynSystemValue = false;
};

// The game's top-level state machine: which neighbourhood and lot are
// loaded, and the gates on view changes and saving. The application
// service holds the one manager (its member 16); the primitives, the
// simulator and the cheats call it through this interface. Descriptors and
// families are answered without a reference. A manager of a test answers
// only what it overrides; the rest reads as "nothing loaded".
class cIQHNeighborhoodManager : public cIJBUnknown {
public:
    virtual bool Init() { return true; }
    virtual bool Shutdown() { return true; }
    virtual uint32_t GetState() { return kQHStateStartup; }
    virtual cIQHDescribedRecord* GetCurrentNeighborhood() { return nullptr; }
    virtual cIQHDescribedRecord* GetRequestedNeighborhood() { return nullptr; }
    virtual cIQHLot* GetCurrentLot() { return nullptr; }
    virtual cIQHLot* GetLoadedLot() { return nullptr; }
    // The persistence group of the current lot's package; 0 without a lot.
    virtual uint32_t GetCurrentLotGroup() { return 0; }
    virtual int32_t GetCurrentLotId() { return -1; }
    virtual cIQHLot* GetPendingLot() { return nullptr; }
    // The household of the remembered lot, else of the current one.
    virtual cIQHFamily* GetCurrentLotFamily() { return nullptr; }
    virtual cIQHFamily* GetCurrentLotFamilyAlias() { return nullptr; }
    virtual int32_t GetRequestData() { return -1; }
    virtual cIQHDescribedRecord* GetPreviousNeighborhood() { return nullptr; }
    virtual bool IsCurrentLotKindOne() { return false; }
    virtual bool IsCharacterCreationLot() { return false; }
    virtual bool GetIgnoreWindowClose() { return false; }
    virtual void SetIgnoreWindowClose(bool) {}
    // Whether a view change (a lot or neighbourhood request) may be asked now.
    virtual bool CanChangeView() { return false; }
    virtual bool CanSave() { return false; }
    virtual bool HasRememberedLot() { return false; }
    virtual int32_t GetRememberedLotId() { return 0; }
    virtual void GetRememberedLot(sQHRememberedLot& out) { out = sQHRememberedLot{}; }
    virtual void SetRememberedLot(const sQHRememberedLot&) {}
    // The household's name; the manager writes "*undefined*" without one.
    virtual void GetCurrentFamilyName(cIJBString&) {}
    // Null makes the empty neighbourhood current.
    virtual void SetCurrentNeighborhood(cIQHDescribedRecord*) {}
    // Named resource caches of the persistence system; false and null while
    // there is none. No reference added.
    virtual bool RegisterCache(uint32_t, cIJBUnknown*) { return false; }
    virtual cIJBUnknown* GetCache(uint32_t) { return nullptr; }

    // ---- What the behaviour machine and the simulator ask beyond the
    // manager's own table.
    // Whether the neighbourhood view is the active view.
    virtual bool IsNeighborhoodViewActive() { return false; }
    // Saves the current neighbourhood with the flags (0x40 before travel).
    virtual void SaveCurrentNeighborhood(uint32_t) {}
    // The neighbourhood's families; null without a neighbourhood.
    virtual cIQHFamilyDirectory* GetFamilyDirectory() { return nullptr; }
    // The want simulator's notice that a person's wants cannot be kept up
    // (the want-controller object is missing); what follows is the
    // manager's own.
    virtual void WantsNotice() {}
    // The mode flag the object module reads when it places objects.
    virtual bool GetModeFlag() { return false; }

protected:
    virtual ~cIQHNeighborhoodManager() = default;
};

// The id of the lot cache and of the shared resource cache of the
// neighbourhood's records.
constexpr uint32_t kQHLotResourceCache = 0x5058FFB2;
constexpr uint32_t kQHSharedResourceCache = 0xD0590041;

// Questions over the current descriptors that several callers share.
// The current lot's id and whether a lot is loaded (the empty lot has id
// -1); false without a manager or a current lot.
bool QHGetCurrentLotRecord(cIQHNeighborhoodManager* manager, bool& loaded, int16_t& lotId);
// The current neighbourhood's kind and package group; false without one
// (the empty neighbourhood has id -1).
bool QHGetCurrentNeighborhoodKindAndGroup(cIQHNeighborhoodManager* manager, uint32_t& kind, uint32_t& group);
// The current neighbourhood's folder name ("N001"); false without one.
bool QHGetCurrentNeighborhoodName(cIQHNeighborhoodManager* manager, cIJBString& out);
// The current lot's own name; false without a lot.
bool QHGetCurrentLotName(cIQHNeighborhoodManager* manager, cIJBString& out);
// The id of the current lot's household; 0 when there is none.
int32_t QHGetCurrentFamilyId(cIQHNeighborhoodManager* manager);

// The lot registry of the open neighbourhood group (class 0xF05F6B60): it
// opens the main neighbourhood with its dependents, indexes every lot id to
// its lot and the neighbourhood holding it, marks neighbourhoods dirty and
// saves and closes them together. The global calls' lookups follow its own
// operations. Getters add no reference.
constexpr uint32_t kQHCLSID_cQHLotRegistry = 0xF05F6B60;
constexpr uint32_t kJBIID_cIQHLotRegistry = 0xF05F6B5A;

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
