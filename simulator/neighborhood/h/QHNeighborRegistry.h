#pragma once
// The neighbour registry of a neighbourhood: one stored person description
// per person of the neighbourhood, keyed by its 16-bit neighbour id. It
// hands out and recycles neighbour ids, loads and saves the descriptions of
// the neighbourhood's group, removes persons with their relationship
// entries and character packages, keeps the families' ids and friends in
// step with the persons, and numbers new user characters.
//
// The registry's record (type 0xCC2A6A34) holds only the user character
// counter; the persons are resources of their own (type 0xAACE2EFB).

#include <cstdint>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBPersistKey.h"

class cIJBPersistResource;
class cIJBString;
class cIQHFamily;
class cIQHNeighbourRegistry;
class cIQHObjectType;
class cIQHPersonDescription;

constexpr uint32_t kQHCLSID_cQHNeighborRegistry = 0xCC2A6A34;
constexpr uint32_t kQHTypeNeighborRegistry = 0xCC2A6A34;
constexpr uint32_t kJBIID_cIQHNeighborRegistry = 0xCC2A6A30;
constexpr uint32_t kQHNeighborRegistryVersion = 194;

// Neighbour ids are 16-bit: person data 31 and the owner records' keys
// carry them.
constexpr int32_t kQHFirstNeighbourId = 1;
constexpr int32_t kQHLastNeighbourId = 32767;
// User character numbers run from 0 to 31999.
constexpr int16_t kQHUserCharacterLimit = 32000;

// Messages the registry sends (data1 = the neighbour id) and receives.
constexpr uint32_t kQHMsgNeighbourRecordRemoved = 156;
constexpr uint32_t kQHMsgHomelessPersonDeleting = 157;
constexpr uint32_t kQHMsgPersonRemoving = 158;
constexpr uint32_t kQHMsgNeighbourRefresh = 168;

// Person data the registry reads and writes.
constexpr int32_t kQHNeighbourDataFamily = 61;
constexpr int32_t kQHNeighbourDataLot = 67;
constexpr int32_t kQHNeighbourDataFlags = 68;
constexpr int32_t kQHNeighbourDataDeleted = 165;

// What a new user character is cloned from and with.
struct sQHUserCharacterRequest {
    // The GUID of the definition the character is cloned from; 0 or -1 for
    // the default character.
    uint32_t category = 0;
    const cIJBString* displayName = nullptr;
    bool edit = false;
    uint32_t guid = 0;
};

class cIQHNeighborRegistry : public cIJBStreamable {
public:
    // Delivery of the refresh message.
    virtual bool Subscribe() = 0;
    virtual bool Unsubscribe() = 0;
    // Replaces the records by the group's stored ones; with rebuild, drops
    // the persons whose definition is neither a person nor type 17.
    virtual bool Load(uint32_t group, bool rebuild) = 0;
    virtual void ReleaseAll() = 0;
    // False when no segment holds the registry's key; then nothing changes.
    virtual bool Save(bool force) = 0;
    virtual bool IsDirty() = 0;
    virtual void MarkDirty() = 0;
    virtual void Idle() = 0;
    // Answers about a person by kind (0 if it has none).
    virtual int32_t Query(int32_t id, int32_t kind) = 0;
    // The smallest id above afterId (0 when none); without includeAll,
    // persons whose definition has type 17 are passed over.
    virtual int32_t NextRecordId(int32_t afterId, bool includeAll) = 0;
    // No reference added; null for ids <= 0 and unknown ids.
    virtual cIQHPersonDescription* GetRecord(int32_t id, bool includeUnloaded) = 0;
    // Null for 0.
    virtual cIQHPersonDescription* FindByIdentity(uint32_t identity) = 0;
    // Replaces out by the ids in ascending order.
    virtual void CollectRecordIds(std::vector<int32_t>& out, bool includeAll) = 0;
    // Asks for the person's friend count and its family's friends again.
    virtual void TouchRecord(cIQHPersonDescription* record) = 0;
    // 0 and the new person's record in *out, or -1.
    virtual int32_t CreateUserCharacter(const sQHUserCharacterRequest& request, cIQHPersonDescription** out) = 0;
    // 0, or -1 when refused or the package could not be deleted.
    virtual int32_t DeleteHomelessPerson(cIQHPersonDescription* record) = 0;
    virtual int32_t RemovePerson(cIQHPersonDescription* record) = 0;
    // Removes the listed resources; false when any could not be removed.
    virtual bool RemoveRecords(const std::vector<cJBResourceKey>& keys) = 0;
    virtual void DeletePersonsOfLot(int32_t lotId) = 0;
    virtual void SyncFamilyIds() = 0;
    virtual void RefreshFamilyFriends(cIQHFamily* family) = 0;
    // The identity values of the family's friends; their count.
    virtual int32_t ListFamilyFriends(cIQHFamily* family, std::vector<uint32_t>& out, bool withKin) = 0;
    virtual void UpdateFriendCount(cIQHPersonDescription* record) = 0;
    // A record for the definition's person under the next free id; null when
    // none is free or nothing can be made. No reference added.
    virtual cIQHPersonDescription* CreateRecord(cIQHObjectType* definition) = 0;
    virtual void EnsureOwnerRecords() = 0;
    virtual void Idle2() = 0;
    // 0 when empty.
    virtual int32_t GetLastRecordId() = 0;
    // The registry's resource interface.
    virtual cIJBPersistResource* ThisPlus4OrNull() = 0;

protected:
    virtual ~cIQHNeighborRegistry() = default;

public:
    // The persons whose definition is a person definition.
    virtual int32_t CountPersons() = 0;
    // The friend count of the person, updated first when asked for.
    virtual int32_t GetRecordFriendCount(cIQHPersonDescription* record) = 0;
};

// A new registry with no reference yet.
cIJBUnknown* QHCreateNeighborRegistry();
// The behaviour machine's neighbour table that a registry object also is,
// for the component table to serve; null for any other object. No
// reference is added.
cIQHNeighbourRegistry* QHNeighbourTableOf(cIJBUnknown* registry);
