#pragma once
// A neighbourhood manager for tests: it lives as a member or a static of
// the test (references are counted but never free it) and answers real
// descriptors built from what the test sets, so the shared queries over
// the current neighbourhood and lot run their own code.

#include <cstdint>

#include "framework/kernel/h/JBPersistKey.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHLotDescription.h"
#include "persist/game/h/QHNeighbourhoodObjects.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/neighborhood/h/QHNeighborhoodLot.h"
#include "simulator/sim/h/QHTuning.h"

namespace simfake {

class cFakeNeighborhoodManager : public cIQHNeighborhoodManager {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != kJBIID_cIJBUnknown && iid != kJBIID_cIQHNeighborhoodManager))
            return false;
        *out = static_cast<cIQHNeighborhoodManager*>(this);
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++mRefs; }
    uint32_t Release() override { return mRefs > 1 ? --mRefs : (mRefs = 1); }

    uint32_t GetState() override { return state; }
    cIQHDescribedRecord* GetCurrentNeighborhood() override { return mNeighborhood.Get(); }
    cIQHLot* GetCurrentLot() override { return mLot.Get(); }
    // 0 without a lot, as when there is no manager at all.
    int32_t GetCurrentLotId() override { return mLot ? mLot->GetId() : 0; }

    // Makes a neighbourhood current (id 1): its kind, package group and
    // folder name.
    void SetNeighborhood(uint32_t kind, uint32_t group, const char* folder = "N001") {
        void* out = nullptr;
        cIJBUnknown* made = QHCreateDescribedRecord();
        if (!made || !made->QueryInterface(kJBIID_cIQHDescribedRecord, &out))
            return;
        mNeighborhood = cJBRefPtr<cIQHDescribedRecord>::Adopt(static_cast<cIQHDescribedRecord*>(out));
        mNeighborhood->SetValueA(1);
        mNeighborhood->SetKind(kind);
        mNeighborhood->SetFurtherA(folder);
        mNeighborhood->SetRecordKey(cJBResourceKey{0xAC8A7A2E, group, 1, 0});
    }
    void ClearNeighborhood() { mNeighborhood = nullptr; }

    // Makes a lot current: its id (-1 is the empty lot) and its own name.
    void SetLot(int32_t id, const char* name = "") {
        void* out = nullptr;
        cIJBUnknown* made = QHCreateNeighborhoodLot();
        if (!made || !made->QueryInterface(kJBIID_cIQHLot, &out))
            return;
        mLot = cJBRefPtr<cIQHLot>::Adopt(static_cast<cIQHLot*>(out));
        mLot->SetId(id);
        if (cIQHLotDescription* description = mLot->GetDescription())
            description->SetName(name);
    }
    void ClearLot() { mLot = nullptr; }

    uint32_t state = kQHStateStartup;

protected:
    ~cFakeNeighborhoodManager() = default;

private:
    uint32_t mRefs = 1;
    cJBRefPtr<cIQHDescribedRecord> mNeighborhood;
    cJBRefPtr<cIQHLot> mLot;
};

}  // namespace simfake
