#pragma once
// An inventory: two lists of tokens. The singular list keeps one token per
// thing (at most 32767), in order; the counted list one token per (GUID,
// key) whose property 0 is the count and property 1 the key. Singular
// tokens may carry the archived state of a real object, kept under the
// inventory's owner group. Positions are 0-based; a search answers the
// list's size when it finds nothing. The neighbourhood, lots and families
// create inventories; behaviour trees reach them through the inventory
// primitive.

#include <cstdint>
#include <vector>

#include "framework/io/h/XKStream.h"

class cIQHInventoryToken;

constexpr uint32_t kQHCLSID_cQHInventory = 0x0ABA73AF;
constexpr uint32_t kJBIID_cIQHInventory = 0x0ABA72B8;
// The most tokens a singular list holds, and the largest count.
constexpr int32_t kQHInventoryMaxTokens = 32767;
constexpr int32_t kQHInventoryMaxCount = 32767;

class cIQHInventory : public cIJBStreamable {
public:
    virtual void Init(int16_t scopeKind, int16_t scopeId) = 0;
    virtual int16_t GetScopeKind() = 0;
    virtual int16_t GetScopeId() = 0;
    virtual void ClearSingular(bool deleteInstanceData) = 0;
    virtual void ClearCounted() = 0;
    virtual void SetSingularDirty(bool dirty) = 0;
    virtual void SetCountedDirty(bool dirty) = 0;
    virtual bool IsSingularDirty() = 0;
    virtual bool IsCountedDirty() = 0;
    // Appends the token (one reference taken) without the size check.
    virtual bool AddSingularToken(cIQHInventoryToken* token) = 0;
    // False when the list is full.
    virtual bool AddNewSingularToken(uint32_t guid, uint16_t flags) = 0;
    virtual bool RemoveSingularByGuid(uint32_t guid) = 0;
    // Removes every token of the GUID that matches (value, mask); a removed
    // token's instance data goes with it when the inventory has an owner
    // group. True when one was removed.
    virtual bool RemoveSingularMatching(uint32_t guid, uint16_t value, uint16_t mask) = 0;
    virtual bool RemoveMarkedSingular() = 0;
    virtual bool RemoveSingularAt(int32_t index) = 0;
    // Null outside the list; no reference added.
    virtual cIQHInventoryToken* GetSingularAt(int32_t index) = 0;
    virtual bool MoveSingularUp(int32_t index) = 0;
    virtual bool MoveSingularDown(int32_t index) = 0;
    // start is one past the current token (see the searches' rules).
    virtual int32_t FindSingular(int32_t start, uint16_t value, uint16_t mask, bool backwards) = 0;
    virtual int32_t FindSingularByGuid(int32_t start, uint32_t guid, uint16_t value, uint16_t mask,
                                       bool backwards) = 0;
    virtual cIQHInventoryToken* const* SingularBegin() = 0;
    virtual cIQHInventoryToken* const* SingularEnd() = 0;
    virtual int32_t CountSingular(uint16_t value, uint16_t mask) = 0;
    virtual int32_t GetSingularCount() = 0;
    virtual bool AddCountedToken(cIQHInventoryToken* token) = 0;
    // False for a count below 1; counts stop at 32767.
    virtual bool AddCounted(uint32_t guid, int16_t key, uint16_t flags, int32_t count) = 0;
    // False for a count below 1 or no such token; a count at least the
    // token's removes it.
    virtual bool RemoveCounted(uint32_t guid, int16_t key, int32_t count) = 0;
    virtual bool RemoveCountedEntry(uint32_t guid, int16_t key) = 0;
    virtual bool RemoveCountedAt(int32_t index) = 0;
    virtual int32_t FindCounted(uint32_t guid, int16_t key) = 0;
    // The first token after start (from the first for a negative start)
    // with the key.
    virtual int32_t FindCountedByKey(int16_t key, int32_t start) = 0;
    virtual cIQHInventoryToken* GetCountedAt(int32_t index) = 0;
    virtual bool MoveCountedUp(int32_t index) = 0;
    virtual bool MoveCountedDown(int32_t index) = 0;
    virtual cIQHInventoryToken* const* CountedBegin() = 0;
    virtual cIQHInventoryToken* const* CountedEnd() = 0;
    virtual int32_t GetCountedCount() = 0;
    virtual void SetOwnerGroup(uint32_t group) = 0;
    // The group that keeps the instance data; 0 for none.
    virtual uint32_t GetOwnerGroup() = 0;
    virtual int32_t RepairInstanceIds(std::vector<int32_t>& usedIds, int32_t& duplicates, int32_t& missing,
                                      int32_t& raisedBy) = 0;
    // Appends a copy of other's singular token at index; false outside
    // other's list, when this list is full or the instance data cannot be
    // copied.
    virtual bool CopySingularFrom(cIQHInventory* other, int32_t index, bool withProperties,
                                  bool withInstanceData) = 0;
    // Adds the count of other's counted token at index as AddCounted does;
    // false outside other's list.
    virtual bool AddCountedFrom(cIQHInventory* other, int32_t index) = 0;

protected:
    virtual ~cIQHInventory() = default;
};
