#pragma once
// What the simulation asks of the application's neighbourhood manager and
// of the lot component beside it, beyond the plain state values the
// component table carries: the current neighbourhood's name, kind and
// group, the household of the current lot, the database the neighbourhood's
// records come from, and the lot's own counts. The application implements
// them; tests use fakes.

#include <cstdint>

class cIJBString;
class cIJBUnknown;
class cIQHFamily;
class cIQHFamilyDirectory;

class cIQHNeighbourhoodManager {
public:
    // False without a current neighbourhood.
    virtual bool GetNeighbourhoodName(cIJBString& out) = 0;
    virtual int32_t GetNeighbourhoodKind() = 0;
    virtual uint32_t GetNeighbourhoodGroup() = 0;
    // The household of the current lot; null when it has none. No reference
    // added.
    virtual cIQHFamily* GetCurrentLotFamily() = 0;
    // The neighbourhood's families; null without a neighbourhood.
    virtual cIQHFamilyDirectory* GetFamilyDirectory() = 0;
    // The resource source of the neighbourhood's records (0xD0590041); null
    // without one. No reference added.
    virtual cIJBUnknown* GetResourceSource() = 0;

protected:
    ~cIQHNeighbourhoodManager() = default;
};

// The application's lot component: what it keeps of the loaded lot.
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
