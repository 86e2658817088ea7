#pragma once
// The application's lot component as the simulation asks it: what it keeps
// of the loaded lot. The application implements it; tests use fakes.

#include <cstdint>

class cIQHLotComponent {
public:
    // The families' members changed.
    virtual void RefreshFamilies() = 0;
    virtual int32_t GetObjectCount() = 0;
    virtual int32_t GetHouseSquareFeet() = 0;
    virtual int32_t GetHouseSize() = 0;

protected:
    ~cIQHLotComponent() = default;
};
