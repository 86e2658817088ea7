#pragma once
// Moving persons between neighbourhoods: the exchange manifest (who moves,
// who comes along as a relative, the id tables) and the exchange id map
// (ids to new ids), both resources with a list of participants, and the
// participant interface that the family tree, the person property table and
// the neighbourhood's resources answer to take part in a move.

#include <cstdint>
#include <vector>

#include "persist/framework/h/JBPersistResource.h"

constexpr uint32_t kJBIID_cIQHExchangeResource = 0x6DB5BF2E;
constexpr uint32_t kJBIID_cIQHExchangeManifest = 0x0DB5C0C2;
constexpr uint32_t kJBIID_cIQHExchangeIdMap = 0x6DB6F3FF;
constexpr uint32_t kJBIID_cIQHExchangeParticipant = 0x8DB5BF48;
constexpr uint32_t kQHCLSID_cQHExchangeManifest = 0x2DB5C0F4;
constexpr uint32_t kQHCLSID_cQHExchangeIdMap = 0x6DB6F410;
// Package types are the class ids.
constexpr uint32_t kQHTypeExchangeManifest = 0x2DB5C0F4;
constexpr uint32_t kQHTypeExchangeIdMap = 0x6DB6F410;
// "No value": the group value before it is set, an absent first-table
// entry, an id map entry not yet mapped.
constexpr uint32_t kQHExchangeNone = 0xFFFFFFFF;

// What the manifest and the id map share: the resource key, a delegate
// (usually the exchange package's database segment), a group value (the
// exchange package's group) and the participants.
class cIQHExchangeResource : public cIJBPersistResource {
public:
    // Forwarded to the delegate; false when none is held.
    virtual bool QueryDelegate(uint32_t iid, void** out) = 0;
    virtual void SetDelegate(cIJBUnknown* object) = 0;
    virtual uint32_t GetGroupValue() = 0;
    virtual void SetGroupValue(uint32_t value) = 0;
    // Appends with a reference; duplicates are allowed.
    virtual void AddParticipant(cIJBUnknown* object) = 0;
    // Removes the first element holding exactly this object.
    virtual void RemoveParticipant(cIJBUnknown* object) = 0;
    virtual void ClearParticipants() = 0;
    // Appends in list order; no references added.
    virtual void GetParticipants(std::vector<cIJBUnknown*>& out) = 0;
    virtual uint32_t GetTypeCode() = 0;
    virtual cIJBUnknown* Self() = 0;

protected:
    ~cIQHExchangeResource() override = default;
};

class cIQHExchangeManifest : public cIQHExchangeResource {
public:
    virtual void AddExtraId(uint32_t id) = 0;  // kept free of duplicates
    virtual void GetExtraIds(std::vector<uint32_t>& out) = 0;  // replaces out
    // Chosen persons; selecting a related person moves it.
    virtual void Select(uint32_t id) = 0;
    // Persons pulled in by participants; ignored for a selected id.
    virtual void AddRelated(uint32_t id) = 0;
    virtual void RemovePerson(uint32_t id) = 0;
    virtual bool IsSelected(uint32_t id) = 0;
    virtual bool Contains(uint32_t id) = 0;
    // Ascending; GetAll lists the selected ids, then the related ones.
    virtual void GetSelected(std::vector<uint32_t>& out) = 0;
    virtual void GetAll(std::vector<uint32_t>& out) = 0;
    // The person id translation participants use on import; only for ids
    // of either set.
    virtual bool SetSecond(uint32_t id, uint32_t value) = 0;
    virtual bool LookupSecond(uint32_t id, uint32_t& out) = 0;
    // kQHExchangeNone when absent.
    virtual uint32_t LookupFirst(uint32_t id) = 0;
    // Only for ids of either set, and only the first assignment.
    virtual bool SetFirst(uint32_t id, uint32_t value) = 0;
    // Only for ids that are a value of the first table.
    virtual bool SetThird(uint32_t id, uint32_t value) = 0;
    virtual bool LookupThird(uint32_t id, uint32_t& out) = 0;

protected:
    ~cIQHExchangeManifest() override = default;
};

class cIQHExchangeIdMap : public cIQHExchangeResource {
public:
    // Inserts the id with no mapping unless present.
    virtual void AddUnmapped(uint32_t id) = 0;
    virtual void GetIds(std::vector<uint32_t>& out) = 0;  // appends, ascending
    virtual bool SetMapping(uint32_t id, uint32_t value) = 0;  // present ids only
    // True when present and mapped; out receives the value when present.
    virtual bool Lookup(uint32_t id, uint32_t& out) = 0;
    // Holds the object's manifest interface; a null object changes nothing.
    virtual void SetManifest(cIJBUnknown* object) = 0;
    virtual bool QueryManifest(uint32_t iid, void** out) = 0;

protected:
    ~cIQHExchangeIdMap() override = default;
};

// A resource taking part in a move. Each operation asks the resource it is
// given for the interface it needs and answers false without one.
class cIQHExchangeParticipant : public cIJBUnknown {
public:
    // Widens the set of persons that move.
    virtual bool AddRelated(cIQHExchangeResource* exchange) = 0;
    // Writes the participant's part into the exchange package.
    virtual bool Export(cIQHExchangeResource* exchange) = 0;
    // Takes it back in, translating ids.
    virtual bool Import(cIQHExchangeResource* exchange) = 0;

protected:
    ~cIQHExchangeParticipant() = default;
};
