#pragma once
// The house of the loaded lot: its name (the HOUS record) and the keeper of
// the simulator's lot values. On a new day, when live mode begins, after an
// object was created on the lot and just before the lot is saved it
// recomputes the objects value, architecture value, lot price and the
// house globals, and marks the household with three facts about the lot.
// It also builds the house summary.

#include <cstdint>

#include "framework/io/h/XKStream.h"

class cIJBString;

constexpr uint32_t kQHCLSID_cQHHouse = 0x484F5553;  // HOUS
constexpr uint32_t kQHTypeHouse = 0x484F5553;
constexpr uint32_t kJBIID_cIQHHouse = 0x1AA137F4;
constexpr uint32_t kJBIID_cIQHHouseSummary = 0x1AA13888;
constexpr uint32_t kQHHouseVersion = 81;

// The messages the house answers.
constexpr uint32_t kQHMsgDayPassed = 137;
constexpr uint32_t kQHMsgLiveModeBegun = 139;
constexpr uint32_t kQHMsgObjectCreatedOnLot = 143;
constexpr uint32_t kQHMsgLotAboutToSave = 0xCD94C8EE;
// Person data 32: the mark every new person on the lot gets unless it
// already carries it.
constexpr int32_t kQHPersonDataNewOnLotMark = 32;

// Eight values filled by CreateSummary: B the household's member count, E
// the lot's level count, F its size class (0 below 40 tiles wide, 1 below
// 50, else 2), G and H the object manager's part; A, C and D 0.
class cIQHHouseSummary : public cIJBUnknown {
public:
    virtual int32_t GetA() = 0;
    virtual int32_t GetC() = 0;
    virtual int32_t GetD() = 0;
    virtual int32_t GetE() = 0;
    virtual int32_t GetF() = 0;
    virtual int32_t GetH() = 0;
    virtual int32_t GetB() = 0;
    virtual int32_t GetG() = 0;
    virtual void SetA(int32_t v) = 0;
    virtual void SetB(int32_t v) = 0;
    virtual void SetC(int32_t v) = 0;
    virtual void SetD(int32_t v) = 0;
    virtual void SetE(int32_t v) = 0;
    virtual void SetF(int32_t v) = 0;
    virtual void SetG(int32_t v) = 0;
    virtual void SetH(int32_t v) = 0;

protected:
    virtual ~cIQHHouseSummary() = default;
};

class cIQHHouse : public cIJBStreamable {
public:
    // Delivery of the house's messages.
    virtual bool Subscribe() = 0;
    virtual bool Unsubscribe() = 0;
    virtual const cIJBString& GetName() = 0;
    virtual void SetName(const cIJBString& name) = 0;
    // A new summary with a reference for the caller.
    virtual bool CreateSummary(cIQHHouseSummary** out) = 0;
    virtual void UpdateHouseValues() = 0;

protected:
    virtual ~cIQHHouse() = default;
};

// A new house with no reference yet.
cIJBUnknown* QHCreateHouse();
// The price of a lot of the bounds (in neighbourhood cells): 100 times the
// rounded 6.5% of its area in tenths of cells, less 1000.
int32_t QHLotPriceOfBounds(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
