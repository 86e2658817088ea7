#pragma once
// The families of a neighbourhood: a family record (FAMI, group = the
// neighbourhood's, instance = the family id) and the directory that keeps
// the loaded neighbourhood's families.

#include <cstdint>
#include <set>
#include <vector>

#include "framework/io/h/XKStream.h"

class cIJBPersistResource;
class cIJBString;
class cIQHFamilyHistory;
class cIQHPersonDescription;

constexpr uint32_t kQHCLSID_cQHFamily = 0x46414D49;  // FAMI
constexpr uint32_t kJBIID_cIQHFamily = 0x7AB5BCBB;
constexpr uint32_t kQHCLSID_cQHFamilyDirectory = 0x2C1E46AE;
constexpr uint32_t kJBIID_cIQHFamilyDirectory = 0x0C1E4682;

// A family of the neighbourhood (the FAMI record): its members, home and
// current lot, creation order, funds, friends, flags, names and history.
class cIQHFamily : public cIJBStreamable {
public:
    // Empties the names.
    virtual bool SetFamilyId(int32_t id) = 0;
    // Appends unless present; removal keeps the others' order.
    virtual void AddMember(int32_t personId) = 0;
    virtual void RemoveMember(int32_t personId) = 0;
    virtual void AddCharacterInventory(uint32_t guid) = 0;
    virtual void AddToInventory(cIJBUnknown* object) = 0;
    virtual void RemoveFromInventory(cIJBUnknown* item) = 0;
    // Appends the items with a reference each.
    virtual void GetInventoryItems(std::vector<cIJBUnknown*>& out) = 0;
    // items: null counts the whole inventory.
    virtual int32_t CountOutfits(uint8_t ageMask, uint8_t genderMask, uint16_t categoryMask,
                                 const std::vector<cIJBUnknown*>* items) = 0;
    virtual uint8_t GetFriendsStale() = 0;
    virtual void SetFriendsStale(uint8_t stale) = 0;
    virtual int32_t GetMemberCount() = 0;
    // Null outside the members.
    virtual int32_t* GetMemberEntry(int32_t index) = 0;
    // 0 outside the members.
    virtual int32_t GetMember(int32_t index) = 0;
    virtual int32_t* FindMember(int32_t personId) = 0;
    virtual bool HasMember(int32_t personId) = 0;
    virtual bool HasPersonObject(cIJBUnknown* object) = 0;
    // The resource key; no reference added.
    virtual cIJBPersistResource* GetResource() = 0;
    virtual bool LoadNames(int32_t familyId) = 0;
    virtual bool LoadInventory(int32_t familyId) = 0;
    // Saves the record, then the names and the history.
    virtual bool SaveNames() = 0;
    virtual bool SaveInventory(bool force) = 0;
    // Clears what an earlier family of the same id left in storage.
    virtual bool DeleteStoredData() = 0;
    virtual const cIJBString& GetName() = 0;
    virtual void SetName(const cIJBString& name) = 0;
    virtual const cIJBString& GetDescription() = 0;
    virtual void SetDescription(const cIJBString& text) = 0;
    virtual int32_t GetFamilyId() = 0;
    // The home lot; 0 for none.
    virtual int32_t GetLotId() = 0;
    virtual void SetLotId(int32_t lotId) = 0;
    virtual int32_t GetCurrentLotId() = 0;
    virtual void SetCurrentLotId(int32_t lotId) = 0;
    virtual uint32_t GetUniqueId(bool create) = 0;
    virtual void SetUniqueId(uint32_t id) = 0;
    virtual int32_t GetSequenceNumber() = 0;
    virtual void SetSequenceNumber(int32_t n) = 0;
    virtual int32_t GetFunds() = 0;
    virtual void SetFunds(int32_t funds) = 0;
    virtual int32_t GetLastSavedFunds() = 0;
    virtual void SetLastSavedFunds(int32_t funds) = 0;
    virtual uint32_t GetNeighborhoodKind() = 0;
    virtual void SetNeighborhoodKind(uint32_t kind) = 0;
    virtual int32_t GetHomeLotValue() = 0;
    virtual int32_t GetTotalWorth() = 0;
    virtual int32_t GetFriendCount() = 0;
    virtual void AddFriend(int32_t personId) = 0;
    virtual void ClearFriends() = 0;
    virtual void GetFriends(std::set<int32_t>& out) = 0;
    // Null only when none can be made. No reference added.
    virtual cIQHFamilyHistory* GetHistory() = 0;
    virtual void SetFlag1(uint8_t on) = 0;
    virtual uint8_t GetFlag1() = 0;
    virtual void SetFlag8(uint8_t on) = 0;
    virtual uint8_t GetFlag8() = 0;
    virtual void SetFlag2(uint8_t on) = 0;
    virtual uint8_t GetFlag2() = 0;
    virtual void SetFlag4(uint8_t on) = 0;
    virtual uint8_t GetFlag4() = 0;
    virtual bool DeleteStoredResources() = 0;
    // ---- what the behaviour machine's global calls also ask of a family.
    // Its assets beyond its funds (its charge value); 0 for a family that
    // keeps none.
    virtual int32_t GetChargeValue() { return 0; }
    // Keeps the value a tree hands to a family it makes; its meaning is the
    // family's own.
    virtual void SetStartValue(int32_t) {}

protected:
    virtual ~cIQHFamily() = default;
};

// The families of the loaded neighbourhood (the application service's family
// table, kept there as this interface), sorted by creation order, newest
// first. Families are handed out without a reference. Ids 1 to 32751 are
// ordinary families; a caller may ask for one above 32750; id 0 is the
// "Default" family, never removed.
class cIQHFamilyDirectory : public cIJBUnknown {
public:
    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    virtual bool LoadFamilies(uint32_t group) = 0;
    virtual void UnloadAll() = 0;
    // Deletes the removed families from storage and saves the others.
    virtual bool CommitRemovals() = 0;
    // Funds plus the home lot's value.
    virtual int32_t SumOfFamilyValues(cIQHFamily* family) = 0;
    // Adds today's snapshot of the current lot's family to its history.
    virtual void RecordSnapshot() = 0;
    // The first family whose home lot is the lot; null when none is.
    virtual cIQHFamily* FindFamilyByLot(int32_t lotId) = 0;
    // -2: the family with the smallest ordinary id.
    virtual cIQHFamily* FindFamily(int32_t familyId) = 0;
    // out may be null; an id above 32750 is taken as it is.
    virtual bool CreateFamily(cIQHFamily** out, int32_t requestedId) = 0;
    // 0, or -1 for a family that cannot go (none, "Default", one with a home).
    virtual int32_t RemoveFamily(cIQHFamily* family) = 0;
    virtual void RemoveEmptyFamilies() = 0;
    virtual int32_t GetFamilyCount() = 0;
    // The person by its neighbour record; 0 or -1.
    virtual int32_t AddMember(cIQHPersonDescription* person, cIQHFamily* family, cIQHFamily* previous) = 0;
    // family null: the person's own (its data 61).
    virtual int32_t RemoveMember(cIQHPersonDescription* person, cIQHFamily* family) = 0;
    virtual void CollectFamilyIds(std::vector<int16_t>& out) = 0;
    virtual void CollectHomelessFamilyIds(std::vector<int16_t>& out) = 0;
    virtual bool SetFamilyLot(int32_t familyId, int32_t lotId) = 0;
    virtual int32_t CountMembers(int32_t familyId, bool withExtras) = 0;

protected:
    virtual ~cIQHFamilyDirectory() = default;
};
