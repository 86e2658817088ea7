#pragma once
// The id table of a lot package: for each lot, family and person the package
// uses, the id the same thing has (or will have) in a neighbourhood, kept in
// the package's group as instance 2 (resource type 0x6E9C59CF). One object
// answers three interfaces that share their first slots
// (cIQHExchangeResource): the table itself, its family map
// (cIQHExchangeIdMap) and its person map (cIQHExchangeManifest), so the
// family registry and the behaviour calls that read exchange tables read
// this one too. The owner is the exchange resource's delegate, the group id
// its group value, the attached objects its participants.

#include <cstdint>
#include <vector>

#include "persist/game/h/QHExchange.h"

constexpr uint32_t kQHCLSID_cQHLotIdTable = 0x6E9C59CF;
constexpr uint32_t kQHTypeLotIdTable = 0x6E9C59CF;
constexpr uint32_t kJBIID_cIQHLotIdTable = 0x4E9C59C7;
constexpr uint32_t kQHLotIdTableVersion = 2;
// The instance a lot package keeps its table under.
constexpr uint32_t kQHLotIdTableInstance = 2;

class cIQHLotIdTable : public cIQHExchangeResource {
public:
    // Adds the lot with no mapping (-1) unless present.
    virtual void AddLotEntry(int32_t id) = 0;
    // Appends the lot ids, ascending.
    virtual void GetLotEntries(std::vector<int32_t>& out) = 0;
    // Only for a lot that was added.
    virtual bool MapLot(int32_t id, int32_t newId) = 0;
    // True when the lot is present and mapped; out is written whenever the
    // lot is present.
    virtual bool FindMappedLot(int32_t id, int32_t& newId) = 0;
    // One pair kept apart from the maps (not saved).
    virtual void SetSingle(int32_t key, int32_t value) = 0;
    virtual bool FindSingle(int32_t key, int32_t& value) = 0;
    // A map kept apart (not saved); the first value of a key stays.
    virtual void AddExtra(int32_t key, int32_t value) = 0;
    virtual bool FindExtra(int32_t key, int32_t& value) = 0;
    // The same object's other interfaces; no reference added.
    virtual cIQHExchangeIdMap* GetFamilyIdMap() = 0;
    virtual cIQHExchangeManifest* GetPersonIdMap() = 0;

protected:
    ~cIQHLotIdTable() override = default;
};
