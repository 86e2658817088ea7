#pragma once
// The live object of one loaded neighbourhood (resource NGBH): its lots, the
// owner records of the neighbourhood, its lots, families and neighbours, the
// terrain size and type, sixteen general values, the saved flag and the
// rules by which lots are named, saved and valued. The simulator's
// neighbourhood library implements it; the lot catalog and the neighbourhood
// manager call it. A dependent neighbourhood forwards the family and
// neighbour records, the counter and the text list to its main one.

#include <cstdint>
#include <map>
#include <vector>

#include "framework/io/h/XKStream.h"

class cIJBPersistResource;
class cIJBString;
class cIQHFamily;
class cIQHInventory;
class cIQHLot;
class cIQHStringTable;

constexpr uint32_t kQHCLSID_cQHNeighborhood = 0x4E474248;  // NGBH
constexpr uint32_t kQHTypeNeighborhood = 0x4E474248;
constexpr uint32_t kJBIID_cIQHNeighborhood = 0x7AA51C46;
constexpr int32_t kQHNeighborhoodVersion = 194;

// Owner kinds of the per-owner records.
constexpr int16_t kQHOwnerNeighborhood = 0;
constexpr int16_t kQHOwnerLot = 1;
constexpr int16_t kQHOwnerFamily = 2;
constexpr int16_t kQHOwnerNeighbour = 3;

// Lot flags (on the lot's description).
constexpr uint32_t kQHLotFlagNotPlaceable = 16;
constexpr uint32_t kQHLotFlagChanged = 32;
constexpr uint32_t kQHLotFlagOwned = 64;

// Framework messages the neighbourhood reacts to or sends.
constexpr uint32_t kQHMsgOwnerLeftLots = 158;
constexpr uint32_t kQHMsgFamilyRemoved = 164;
constexpr uint32_t kQHMsgLotAdded = 174;
constexpr uint32_t kQHMsgLotRemoving = 175;
constexpr uint32_t kQHMsgLotRemoved = 176;

// A rectangle in neighbourhood cells: x0 <= x1, y0 <= y1.
struct sQHLotBounds {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// GetLotValue's request and answer.
struct sQHLotValueRequest {
    int32_t lotId = 0;
    int32_t value = 0;
    bool flagA = false;
    bool flagB = false;
    bool applyFactor = false;
};

// Owner records by key; the map holds one reference each.
using QHOwnerRecordMap = std::map<int16_t, cIQHInventory*>;
using QHOwnerRecordPos = QHOwnerRecordMap::const_iterator;

class cIQHNeighborhood : public cIJBStreamable {
public:
    // owner: the neighbourhood's descriptor; true when already initialised.
    virtual bool Init(cIJBUnknown* owner) = 0;
    virtual bool Shutdown() = 0;
    virtual bool Save() = 0;
    virtual bool IsFlagSet() = 0;
    virtual void SetFlag() = 0;
    // Plain references; no reference added by the getters.
    virtual cIQHNeighborhood* GetMainNeighborhood() = 0;
    virtual void SetMainNeighborhood(cIQHNeighborhood* main) = 0;
    virtual cIJBUnknown* GetLotRegistry() = 0;
    virtual void SetLotRegistry(cIJBUnknown* registry) = 0;
    virtual cIJBUnknown* GetOwner() = 0;
    virtual cIJBPersistResource* GetResource() = 0;
    virtual void MoveInFamily(cIQHFamily* family, cIJBUnknown* simulator, cIJBUnknown* objectModule) = 0;
    virtual bool LoadLots() = 0;
    virtual void UnloadLots() = 0;
    virtual bool SaveLots() = 0;
    virtual bool OnLotRemoved(int32_t lotId) = 0;
    virtual bool SaveLot(cIQHLot* lot) = 0;
    virtual bool GetLotValue(sQHLotValueRequest& request) = 0;
    virtual uint16_t GetValue(int32_t index) = 0;
    virtual void SetValue(int32_t index, uint16_t value) = 0;
    virtual void FinishMoveIn() = 0;
    virtual void CheckLotObjects(cIJBString& report) = 0;
    // person: an object answering the person data interface.
    virtual void RestorePersonData(cIJBUnknown* person) = 0;
    virtual void StorePersonData(cIJBUnknown* person) = 0;
    virtual bool GetDefaultIdEntry(int32_t index, int32_t& id, int32_t& kind) = 0;
    virtual int32_t GetDefaultIdCount() = 0;
    virtual int32_t GetLayoutHistoryFillValue() = 0;
    virtual float GetYardScoreMultiplier() = 0;
    virtual float GetLotSizeWeight() = 0;
    virtual void SaveOwnerRecords() = 0;
    // Owner records: no reference added; null when one cannot be made.
    virtual cIQHInventory* GetNeighborhoodRecord() = 0;
    virtual cIQHInventory* GetLotRecord(int32_t lotId) = 0;
    virtual cIQHInventory* GetKind2Record(int32_t familyId) = 0;
    virtual cIQHInventory* GetKind3Record(int32_t neighbourId) = 0;
    virtual void ClearLotRecords() = 0;
    virtual void ClearKind2Records() = 0;
    virtual void ClearKind3Records() = 0;
    virtual void BroadcastToRecords(int32_t value) = 0;
    virtual void LotRecordsBegin(QHOwnerRecordPos& out) = 0;
    virtual void LotRecordsEnd(QHOwnerRecordPos& out) = 0;
    virtual void Kind2RecordsBegin(QHOwnerRecordPos& out) = 0;
    virtual void Kind2RecordsEnd(QHOwnerRecordPos& out) = 0;
    virtual void Kind3RecordsBegin(QHOwnerRecordPos& out) = 0;
    virtual void Kind3RecordsEnd(QHOwnerRecordPos& out) = 0;
    virtual float GetTerrainCellSize() = 0;
    virtual void SetTerrainSize(uint32_t width, uint32_t height) = 0;
    virtual uint32_t GetTerrainWidth() = 0;
    virtual uint32_t GetTerrainHeight() = 0;
    // Lots: no reference added; null at the end or when absent.
    virtual cIQHLot* GetFirstLot() = 0;
    virtual cIQHLot* GetNextLot() = 0;
    // "*12" names lot 12.
    virtual cIQHLot* FindLotByName(const char* name) = 0;
    virtual cIQHLot* GetLot(int32_t lotId) = 0;
    virtual cIQHLot* FindLotAt(const sQHLotBounds& rect) = 0;
    virtual void FindLotsIn(const sQHLotBounds& rect, std::vector<int32_t>& outIds) = 0;
    virtual bool AddLot(cIQHLot* lot) = 0;
    virtual bool RemoveLot(int32_t lotId) = 0;
    virtual bool RenameLot(cIQHLot* lot, const char* newName) = 0;
    virtual void SetTerrainType(const char* text) = 0;
    virtual const char* GetTerrainType() = 0;
    virtual void ShowRelationshipArches(cIQHFamily* family) = 0;
    virtual void ClearLotHighlights() = 0;
    virtual int32_t NextFreeLotNumber() = 0;
    // descriptor: the neighbourhood descriptor whose folder name prefixes the
    // name; null for the current neighbourhood's.
    virtual bool FormatLotName(cIJBString& out, int32_t lotNumber, cIJBUnknown* descriptor) = 0;
    virtual bool FormatLotNameForLot(cIJBString& out, cIQHLot* lot, cIJBUnknown* descriptor) = 0;
    virtual bool GetSavedFlag() = 0;
    virtual void SetSavedFlag(bool saved) = 0;
    // No reference added.
    virtual cIQHStringTable* GetTextList() = 0;
    virtual int32_t BumpCounter(int32_t increment) = 0;
    virtual bool GetRecordText(int32_t key, cIJBString& out) = 0;

protected:
    virtual ~cIQHNeighborhood() = default;
};
