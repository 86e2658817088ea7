#pragma once
// A lot as the neighbourhood describes it: its size in tiles, kind, road
// sides, base facing, flags, name, description and the terrain heights at
// its tile corners.

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"

class cIJBPersistResource;
class cIJBStreamable;
class cIJBString;

constexpr uint32_t kQHCLSID_cQHLotDescription = 0x6C589723;
constexpr uint32_t kJBIID_cIQHLotDescription = 0x6C58971C;

// A lot: its size, kind, road sides, name, description and flags.
class cIQHLotDescription : public cIJBUnknown {
public:
    virtual cIQHLotDescription* Clone() = 0;
    virtual void SetSize(int32_t width, int32_t height) = 0;
    virtual void GetSize(int32_t& width, int32_t& height) = 0;
    virtual void GetUsableSize(int32_t& width, int32_t& height) = 0;
    virtual void SetKind(uint32_t kind) = 0;
    virtual uint32_t GetKind() = 0;
    virtual void SetBaseFacing(uint8_t facing) = 0;
    virtual uint8_t GetBaseFacing() = 0;
    virtual void SetRoadSide(int32_t side, bool on) = 0;
    virtual bool HasRoadSide(int32_t side) = 0;
    virtual bool SetCornerHeights(const std::vector<float>& heights) = 0;
    virtual bool GetCornerHeights(std::vector<float>& out) = 0;
    virtual void SetNameString(const cIJBString& name) = 0;
    virtual void SetName(const char* name) = 0;
    virtual const char* GetName() = 0;
    virtual void SetDescription(const cIJBString& text) = 0;
    virtual const char* GetDescription() = 0;
    virtual void SetFlags(uint32_t mask) = 0;
    virtual void ClearFlags(uint32_t mask) = 0;
    virtual bool HasFlags(uint32_t mask) = 0;
    virtual uint32_t GetFlags() = 0;
    // No reference added.
    virtual cIJBStreamable* GetStreamableInterface() = 0;
    virtual cIJBPersistResource* GetResourceInterface() = 0;

protected:
    ~cIQHLotDescription() = default;
};
