#pragma once
// The neighbourhood's objects as the lot catalog calls them: the lot
// description, the family (FAMI), the lot's simulation data (SIMI), the
// neighbour data object that reads and saves record objects beside an owner
// (the exchange manifest and id map among them, QHExchange.h), the lot,
// family and person managers and the person data objects. The
// neighbourhood and the simulator implement them; slots the catalog does not call are spare placeholders with
// empty bodies until their owners declare them.

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"
#include "persist/game/h/QHFamily.h"
#include "persist/game/h/QHLotDescription.h"
#include "persist/game/h/QHNeighborhood.h"

class cIJBPersistDBSegment;

class cIJBPersistResource;
class cIJBStreamable;
class cIJBString;

constexpr uint32_t kQHCLSID_cQHLotSimData = 0x53494D49;  // SIMI
constexpr uint32_t kJBIID_cIQHLotSimData = 0x7A3E555D;
constexpr uint32_t kQHCLSID_cQHChildResourceSaver = 0x4DB5C310;
constexpr uint32_t kJBIID_cIQHChildResourceSaver = 0x6DB5BF23;
constexpr uint32_t kQHCLSID_cQHLot = 0x0BF999E7;
constexpr uint32_t kJBIID_cIQHLot = 0x6BF97E03;

// A lot's simulation data (SIMI); loaded as a typed resource.
class cIQHLotSimData : public cIJBUnknown {
public:
    virtual void Spare3() {}
    virtual void Spare4() {}
    virtual void Spare5() {}
    virtual void Spare6() {}
    virtual void Spare7() {}
    virtual void Spare8() {}
    virtual void Spare9() {}
    virtual void Spare10() {}
    virtual void Spare11() {}
    virtual void Spare12() {}
    virtual void Spare13() {}
    virtual void Spare14() {}
    virtual void Spare15() {}
    virtual void Spare16() {}
    virtual void Spare17() {}
    virtual void Spare18() {}
    virtual void Spare19() {}
    virtual void Spare20() {}
    virtual void Spare21() {}
    virtual void Spare22() {}
    virtual void Spare23() {}
    virtual void Spare24() {}
    virtual void Spare25() {}
    virtual void Spare26() {}
    virtual void Spare27() {}
    virtual void Spare28() {}
    virtual void Spare29() {}
    virtual void Spare30() {}
    virtual void Spare31() {}
    virtual void Spare32() {}
    virtual void Spare33() {}
    virtual void Spare34() {}
    virtual void Spare35() {}
    virtual void Spare36() {}
    virtual void Spare37() {}
    virtual void Spare38() {}
    virtual void Spare39() {}
    virtual int32_t GetValue(int32_t which) = 0;  // slot 40

protected:
    ~cIQHLotSimData() = default;
};

// Opens, loads and saves the child objects stored as resources beside an
// owner (an object answering the game segment interface).
class cIQHChildResourceSaver : public cIJBUnknown {
public:
    // The child of the type (instance 1 of the owner's group), asked for iid.
    virtual bool OpenChild(cIJBUnknown* owner, uint32_t typeId, uint32_t iid, void** out) = 0;
    virtual bool LoadChildren(cIJBUnknown* owner) = 0;
    virtual bool SaveTree(cIJBUnknown* owner) = 0;

protected:
    virtual ~cIQHChildResourceSaver() = default;
};

class cIQHInventory;
class cIQHLotDescription;

// A lot's placement on the neighbourhood (class kQHCLSID_cQHLot): its
// position and facing in neighbourhood cells, value A (the lot id), value B
// (the resident person id), a description text, and the lot description it
// holds (size, kind, flags, name). Every setter marks the description
// changed. Slots keep their order; the names of slots 4, 6, 16 and 17 are
// the ones their first callers use.
class cIQHLot : public cIJBUnknown {
public:
    virtual void SetLot(cIQHLotDescription*) {}  // slot 3
    // No reference added; null without a description.
    virtual cIQHLotDescription* GetDescription() = 0;  // slot 4
    // A new placement with a reference for the caller; null when unsupported.
    virtual cIQHLot* Clone() { return nullptr; }
    // The package name (the name of the lot's own package group).
    virtual void SetFileName(const cIJBString& name) = 0;  // slot 6
    virtual void SetName(const char*) {}
    virtual const char* GetName() = 0;  // slot 8
    virtual void SetPosition(int32_t, int32_t) {}
    virtual void GetPosition(int32_t& x, int32_t& y) { x = y = 0; }
    virtual void GetFootprintSize(int32_t& width, int32_t& height) { width = height = 0; }
    // {x, y, x + width, y + height} with the footprint size.
    virtual void GetBounds(sQHLotBounds& out) { out = sQHLotBounds{}; }
    virtual void GetUsableBounds(sQHLotBounds& out) { out = sQHLotBounds{}; }
    virtual void SetElevation(float) {}
    virtual float GetElevation() { return 0.0f; }
    // Value A: the lot id (-1 at construction).
    virtual void SetId(int32_t lotId) = 0;  // slot 16
    virtual int32_t GetId() = 0;  // slot 17
    // The held description's name.
    virtual const char* GetLotName() { return ""; }
    virtual void SetFacing(uint8_t) {}
    virtual uint8_t GetFacing() { return 0; }
    virtual uint8_t GetRelativeFacing() { return 0; }
    virtual cIJBStreamable* GetStreamableInterface() { return nullptr; }
    virtual cIJBPersistResource* GetResourceInterface() { return nullptr; }
    virtual bool HasStoredResources() { return false; }
    virtual void SetDescriptionText(const cIJBString&) {}
    virtual const char* GetDescriptionText() { return ""; }
    virtual bool StoreTexts(int32_t, uint32_t) { return false; }
    virtual bool LoadTexts(int32_t, uint32_t) { return false; }
    virtual bool GetTextList(int32_t, uint32_t, uint32_t, void**) { return false; }
    // The held description's kind (also the lot type).
    virtual uint32_t GetLotKind() { return 0; }
    // Value B: the resident person id, 0 for nobody.
    virtual int32_t GetValueB() { return 0; }
    virtual void SetValueB(int32_t) {}

protected:
    ~cIQHLot() = default;
};

class cIQHNeighbourPersonData;

// The neighbourhood's person data (the application service's component 18,
// kept there as this interface). Objects are handed out without a reference.
class cIQHPersonManager : public cIJBUnknown {
public:
    virtual void Spare3() {}
    virtual void Spare4() {}
    virtual void Spare5() {}
    virtual void Spare6() {}
    virtual void Spare7() {}
    virtual void Spare8() {}
    virtual void Spare9() {}
    virtual void Spare10() {}
    virtual void Spare11() {}
    virtual void Spare12() {}
    virtual void Spare13() {}
    virtual void Spare14() {}
    virtual void Spare15() {}
    // The data of the neighbour id; create: made when missing.
    virtual cIQHNeighbourPersonData* GetPersonData(int32_t neighbourId, int32_t create) = 0;  // slot 16
    // Null when there is none.
    virtual cIQHNeighbourPersonData* FindPersonData(int32_t neighbourId) = 0;  // slot 17
    virtual void Spare18() {}
    virtual void Spare19() {}
    // New data for a person whose type has the GUID; out gets a reference.
    virtual bool MakePersonData(cIQHNeighbourPersonData** out, uint32_t typeGuid, int32_t a, int32_t b, int32_t c) = 0;  // slot 20
    virtual void Spare21() {}
    // Takes person data back into the neighbourhood.
    virtual void TakePersonData(cIQHNeighbourPersonData* data, int32_t mode) = 0;  // slot 22
    // Drops the persons of the neighbour ids from the neighbourhood.
    virtual void RemovePersons(const std::vector<int32_t>& neighbourIds, int32_t mode) = 0;  // slot 23

protected:
    ~cIQHPersonManager() = default;
};

// The texts of a person's data: its caption is made of two of them.
class cIQHPersonTexts : public cIJBUnknown {
public:
    virtual void Spare3() {}
    virtual void Spare4() {}
    virtual void Spare5() {}
    virtual void Spare6() {}
    virtual void Spare7() {}
    virtual void Spare8() {}
    virtual void SetCaption(const char* text) = 0;  // slot 9
    virtual void Spare10() {}
    virtual void Spare11() {}
    virtual void Spare12() {}
    virtual void Spare13() {}
    virtual void Spare14() {}
    virtual void Spare15() {}
    virtual void Spare16() {}
    virtual void Spare17() {}
    virtual void Spare18() {}
    virtual void Spare19() {}
    virtual void Spare20() {}
    virtual void Spare21() {}
    virtual void Spare22() {}
    virtual void Spare23() {}
    virtual const char* GetPrimaryText() = 0;  // slot 24
    virtual void Spare25() {}
    virtual void Spare26() {}
    virtual void Spare27() {}
    virtual void Spare28() {}
    virtual void Spare29() {}
    virtual void Spare30() {}
    virtual void Spare31() {}
    virtual void Spare32() {}
    virtual void Spare33() {}
    virtual void Spare34() {}
    virtual void Spare35() {}
    virtual void Spare36() {}
    virtual void Spare37() {}
    virtual void Spare38() {}
    virtual void Spare39() {}
    virtual void Spare40() {}
    virtual void Spare41() {}
    virtual void Spare42() {}
    virtual void Spare43() {}
    virtual void Spare44() {}
    virtual void Spare45() {}
    virtual void Spare46() {}
    virtual void Spare47() {}
    virtual void Spare48() {}
    virtual const char* GetSecondaryText() = 0;  // slot 49

protected:
    ~cIQHPersonTexts() = default;
};

// The neighbourhood's data of one person.
class cIQHNeighbourPersonData : public cIJBUnknown {
public:
    virtual void Spare3() {}
    virtual void Spare4() {}
    // The type of the record that keeps the person's data in a lot package
    // (the lot's group, the neighbour id).
    virtual uint32_t GetRecordType() = 0;  // slot 5
    virtual void Spare6() {}
    virtual void Spare7() {}
    virtual int16_t GetNeighbourId() = 0;  // slot 8
    virtual void Spare9() {}
    // No reference added.
    virtual cIQHPersonTexts* GetTexts() = 0;  // slot 10
    virtual void Spare11() {}
    virtual void Spare12() {}
    virtual void Spare13() {}
    virtual void Spare14() {}
    // The GUID of the person's object type.
    virtual uint32_t GetPersonId() = 0;  // slot 15
    // A numbered 16-bit field (kQHPersonFamilyField holds the family id).
    virtual int16_t GetField(int32_t index) = 0;  // slot 16

protected:
    ~cIQHNeighbourPersonData() = default;
};

constexpr int32_t kQHPersonFamilyField = 61;
