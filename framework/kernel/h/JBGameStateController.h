#pragma once
// The game's top-level state machine as every library calls it: which
// neighbourhood and lot are loaded (the application service's neighbourhood
// manager). The application shell's controller implements it; libraries
// below the shell only call it.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBString;
class cIQHFamily;
class cIQHLot;
class cIQHNeighborhood;

constexpr uint32_t kQHIID_cIQHGameStateController = 0xABEA1C19;

// Where a household was, so that a later request can take it back there.
struct sQHRememberedLot {
    bool valid = false;
    bool sameLot = false;
    int32_t neighborhoodId = 0;
    int32_t lotId = 0;
    int32_t simulatorValue = 0;
    bool kynSystemValue = false;
};

// The game's top-level state machine: which neighbourhood and lot are loaded.
class cIQHGameStateController : public cIJBUnknown {
public:
    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    virtual uint32_t GetState() = 0;
    virtual cIQHNeighborhood* GetCurrentNeighborhood() = 0;
    virtual cIQHNeighborhood* GetRequestedNeighborhood() = 0;
    virtual cIQHLot* GetCurrentLot() = 0;
    virtual cIQHLot* GetLoadedLot() = 0;
    // The persistence group of the current lot's package; 0 without a lot.
    virtual uint32_t GetCurrentLotGroup() = 0;
    virtual int32_t GetCurrentLotId() = 0;
    virtual cIQHLot* GetPendingLot() = 0;
    virtual cIQHFamily* GetCurrentLotFamily() = 0;
    virtual cIQHFamily* GetCurrentLotFamilyAlias() = 0;
    virtual int32_t GetRequestData() = 0;
    virtual cIQHNeighborhood* GetPreviousNeighborhood() = 0;
    virtual bool IsCurrentLotKindOne() = 0;
    virtual bool IsCharacterCreationLot() = 0;
    virtual bool GetIgnoreWindowClose() = 0;
    virtual void SetIgnoreWindowClose(bool ignore) = 0;
    virtual bool CanChangeView() = 0;
    virtual bool CanSave() = 0;
    virtual bool HasRememberedLot() = 0;
    virtual int32_t GetRememberedLotId() = 0;
    virtual void GetRememberedLot(sQHRememberedLot& out) = 0;
    virtual void SetRememberedLot(const sQHRememberedLot& record) = 0;
    // "*undefined*" without a household.
    virtual void GetCurrentFamilyName(cIJBString& out) = 0;
    virtual void SetCurrentNeighborhood(cIQHNeighborhood* neighborhood) = 0;
    // Named resource caches of the persistence system; false and null while
    // there is none.
    virtual bool RegisterCache(uint32_t id, cIJBUnknown* cache) = 0;
    virtual cIJBUnknown* GetCache(uint32_t id) = 0;
    virtual ~cIQHGameStateController() = default;
};
