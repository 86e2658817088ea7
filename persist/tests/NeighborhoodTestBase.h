#pragma once
// A neighbourhood that answers every operation with nothing (no lots, no
// records, false): tests derive from it and answer only what they need.

#include <cstdint>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHNeighborhood.h"

namespace persistfake {

class cNullNeighborhood : public cJBUnknownImplOf<cIQHNeighborhood> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHNeighborhood*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHNeighborhood});
    }
    bool Write(cXKOStream&) override { return false; }
    bool Read(cXKIStream&) override { return false; }
    uint32_t GetClassId() override { return kQHCLSID_cQHNeighborhood; }
    bool Init(cIJBUnknown*) override { return true; }
    bool Shutdown() override { return true; }
    bool Save() override { return false; }
    bool IsFlagSet() override { return false; }
    void SetFlag() override {}
    cIQHNeighborhood* GetMainNeighborhood() override { return nullptr; }
    void SetMainNeighborhood(cIQHNeighborhood*) override {}
    cIJBUnknown* GetLotRegistry() override { return nullptr; }
    void SetLotRegistry(cIJBUnknown*) override {}
    cIJBUnknown* GetOwner() override { return nullptr; }
    cIJBPersistResource* GetResource() override { return nullptr; }
    void MoveInFamily(cIQHFamily*, cIJBUnknown*, cIJBUnknown*) override {}
    bool LoadLots() override { return true; }
    void UnloadLots() override {}
    bool SaveLots() override { return true; }
    bool OnLotRemoved(int32_t) override { return false; }
    bool SaveLot(cIQHLot*) override { return false; }
    bool GetLotValue(sQHLotValueRequest& request) override {
        request.value = 0;
        request.flagA = request.flagB = false;
        return true;
    }
    uint16_t GetValue(int32_t) override { return 0; }
    void SetValue(int32_t, uint16_t) override {}
    void FinishMoveIn() override {}
    void CheckLotObjects(cIJBString&) override {}
    void RestorePersonData(cIJBUnknown*) override {}
    void StorePersonData(cIJBUnknown*) override {}
    bool GetDefaultIdEntry(int32_t, int32_t&, int32_t&) override { return false; }
    int32_t GetDefaultIdCount() override { return 0; }
    int32_t GetLayoutHistoryFillValue() override { return 0; }
    float GetYardScoreMultiplier() override { return 0.0f; }
    float GetLotSizeWeight() override { return 0.0f; }
    void SaveOwnerRecords() override {}
    cIQHInventory* GetNeighborhoodRecord() override { return nullptr; }
    cIQHInventory* GetLotRecord(int32_t) override { return nullptr; }
    cIQHInventory* GetKind2Record(int32_t) override { return nullptr; }
    cIQHInventory* GetKind3Record(int32_t) override { return nullptr; }
    void ClearLotRecords() override {}
    void ClearKind2Records() override {}
    void ClearKind3Records() override {}
    void BroadcastToRecords(int32_t) override {}
    void LotRecordsBegin(QHOwnerRecordPos& out) override { out = mEmpty.begin(); }
    void LotRecordsEnd(QHOwnerRecordPos& out) override { out = mEmpty.end(); }
    void Kind2RecordsBegin(QHOwnerRecordPos& out) override { out = mEmpty.begin(); }
    void Kind2RecordsEnd(QHOwnerRecordPos& out) override { out = mEmpty.end(); }
    void Kind3RecordsBegin(QHOwnerRecordPos& out) override { out = mEmpty.begin(); }
    void Kind3RecordsEnd(QHOwnerRecordPos& out) override { out = mEmpty.end(); }
    float GetTerrainCellSize() override { return 10.0f; }
    void SetTerrainSize(uint32_t, uint32_t) override {}
    uint32_t GetTerrainWidth() override { return 0; }
    uint32_t GetTerrainHeight() override { return 0; }
    cIQHLot* GetFirstLot() override { return nullptr; }
    cIQHLot* GetNextLot() override { return nullptr; }
    cIQHLot* FindLotByName(const char*) override { return nullptr; }
    cIQHLot* GetLot(int32_t) override { return nullptr; }
    cIQHLot* FindLotAt(const sQHLotBounds&) override { return nullptr; }
    void FindLotsIn(const sQHLotBounds&, std::vector<int32_t>& outIds) override { outIds.clear(); }
    bool AddLot(cIQHLot*) override { return false; }
    bool RemoveLot(int32_t) override { return false; }
    bool RenameLot(cIQHLot*, const char*) override { return false; }
    void SetTerrainType(const char*) override {}
    const char* GetTerrainType() override { return ""; }
    void ShowRelationshipArches(cIQHFamily*) override {}
    void ClearLotHighlights() override {}
    int32_t NextFreeLotNumber() override { return 0; }
    bool FormatLotName(cIJBString&, int32_t, cIJBUnknown*) override { return false; }
    bool FormatLotNameForLot(cIJBString&, cIQHLot*, cIJBUnknown*) override { return false; }
    bool GetSavedFlag() override { return false; }
    void SetSavedFlag(bool) override {}
    cIQHStringTable* GetTextList() override { return nullptr; }
    int32_t BumpCounter(int32_t) override { return 0; }
    bool GetRecordText(int32_t, cIJBString&) override { return false; }

private:
    QHOwnerRecordMap mEmpty;
};

}  // namespace persistfake
