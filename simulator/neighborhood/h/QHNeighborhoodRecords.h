#pragma once
// The small records of the neighbourhood library: the lot package id table
// (interface cIQHLotIdTable in persist/game/h/QHLotIdTable.h) and the
// new-neighbourhood request the creation dialog and the "createNeighborhood"
// command post to the neighbourhood manager.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBString;

constexpr uint32_t kQHCLSID_cQHNewNeighborhoodRequest = 0xCD9E27E2;
constexpr uint32_t kJBIID_cIQHNewNeighborhoodRequest = 0x8D9E27B3;
// The message the request travels in, as its second (interface) slot.
constexpr uint32_t kQHMsgNewNeighborhood = 0x6C968570;

// Neighbourhood kinds.
constexpr int32_t kQHNeighborhoodMain = 1;
constexpr int32_t kQHNeighborhoodUniversity = 2;
constexpr int32_t kQHNeighborhoodDowntown = 3;
constexpr int32_t kQHNeighborhoodSuburb = 4;

class cIQHNewNeighborhoodRequest : public cIJBUnknown {
public:
    virtual void SetName(const cIJBString& text) = 0;
    virtual void SetTemplatePath(const cIJBString& text) = 0;
    virtual void SetDescription(const cIJBString& text) = 0;
    // The references are held; setting the same object changes nothing.
    virtual void SetPreview(cIJBUnknown* object) = 0;
    virtual void SetTerrainType(const cIJBString& text) = 0;
    virtual void SetKind(int32_t kind) = 0;
    virtual void SetContentLevel(int32_t level) = 0;
    virtual void SetTerrainSource(cIJBUnknown* object) = 0;
    virtual const cIJBString& GetName() = 0;
    virtual const cIJBString& GetTemplatePath() = 0;
    virtual const cIJBString& GetDescription() = 0;
    // No reference added.
    virtual cIJBUnknown* GetPreview() = 0;
    virtual const cIJBString& GetTerrainType() = 0;
    virtual int32_t GetKind() = 0;
    virtual int32_t GetContentLevel() = 0;
    virtual cIJBUnknown* GetTerrainSource() = 0;

protected:
    virtual ~cIQHNewNeighborhoodRequest() = default;
};

// New objects with no reference yet.
cIJBUnknown* QHCreateLotIdTable();
cIJBUnknown* QHCreateNewNeighborhoodRequest();
