#pragma once
// Slots of an object: the places where it holds other objects (containment),
// where a person stands to use it (routing) and where a person looks or aims
// (targeting). A slot resource ("SLOT") stores them as versioned records; an
// object type turns the records into run-time slots of the three kinds when
// it needs them.

#include <cstdint>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"

class cIJBPersistResource;
class cIJBString;
class cIQHResourceFile;

constexpr uint32_t kQHCLSID_cQHSlotResource = 0xFBA4DA52;
constexpr uint32_t kQHCLSID_cQHContainmentSlot = 0xFBA4DA53;
constexpr uint32_t kQHCLSID_cQHRoutingSlot = 0xFBA4DA54;
constexpr uint32_t kQHCLSID_cQHSlotRecord = 0xFBA4DA56;
constexpr uint32_t kQHCLSID_cQHTargetingSlot = 0xFBA4DA58;
constexpr uint32_t kQHCLSID_cQHSlotLegacyRecord = 0xFBA4DA59;
constexpr uint32_t kJBIID_cIQHSlot = 0xFBA4DA4C;
constexpr uint32_t kJBIID_cIQHContainmentSlot = 0xFBA4DA4D;
constexpr uint32_t kJBIID_cIQHRoutingSlot = 0xFBA4DA4F;
constexpr uint32_t kJBIID_cIQHSlotRecord = 0xFBA4DA50;
constexpr uint32_t kJBIID_cIQHSlotResource = 0xFBA4DA51;
constexpr uint32_t kJBIID_cIQHTargetingSlot = 0xFBA4DA57;
constexpr uint32_t kJBIID_cIQHSlotLegacyRecord = 0xFBA4DA59;

// The record type of slot resources in packages, and the newest layout.
constexpr uint32_t kQHTypeSLOT = 0x534C4F54;
constexpr int32_t kQHSlotVersion = 71;
// The owner's text list that names the slots of an object type.
constexpr int16_t kQHSlotNameList = 257;

// Record types that become run-time slots; others are skipped.
constexpr int16_t kQHSlotTypeContainment = 0;
constexpr int16_t kQHSlotTypeRouting = 3;
constexpr int16_t kQHSlotTypeTargeting = 4;

// Facing modes of a routing slot besides the eight directions 0..7.
constexpr int32_t kQHFacingModeA = -3;
constexpr int32_t kQHFacingModeB = -2;
constexpr int32_t kQHFacingModeC = -1;

// One stored slot record. Reads take their layout from the version in the
// stream's context (the slot resource installs it); writes use the newest.
class cIQHSlotRecord : public cIJBStreamable {
public:
    virtual int16_t GetType() = 0;
    virtual float GetOffsetX() = 0;
    virtual float GetOffsetY() = 0;
    virtual float GetOffsetZ() = 0;
    virtual int32_t GetSecondWord() = 0;
    virtual int32_t GetThirdWord() = 0;
    virtual int32_t GetSlotId() = 0;
    virtual void SetType(int16_t type) = 0;
    virtual void SetOffsetX(float value) = 0;
    virtual void SetOffsetY(float value) = 0;
    virtual void SetOffsetZ(float value) = 0;
    virtual void SetSecondWord(int32_t value) = 0;
    virtual void SetThirdWord(int32_t value) = 0;
    virtual void SetSlotId(int32_t value) = 0;
    virtual int32_t GetCountWord() = 0;
    virtual int32_t GetHeightClass() = 0;
    virtual void SetCountWord(int32_t value) = 0;
    virtual void SetHeightClass(int32_t value) = 0;
    // i 0..2; 0 outside.
    virtual int32_t GetWord(int32_t i) = 0;
    virtual int32_t GetFlags() = 0;
    virtual int32_t GetTargetSlot() = 0;
    // Ignored outside 0..2.
    virtual void SetWord(int32_t i, int32_t value) = 0;
    virtual void SetFlags(int32_t value) = 0;
    virtual void SetTargetSlot(int32_t value) = 0;
    virtual float GetDistanceA() = 0;
    virtual float GetDistanceB() = 0;
    virtual float GetDistanceC() = 0;
    virtual void SetDistanceA(float value) = 0;
    virtual void SetDistanceB(float value) = 0;
    virtual void SetDistanceC(float value) = 0;
    virtual float GetRadius() = 0;
    virtual int32_t GetFacing() = 0;
    virtual float GetScale() = 0;
    virtual void SetRadius(float value) = 0;
    virtual void SetFacing(int32_t value) = 0;
    virtual void SetScale(float value) = 0;

protected:
    virtual ~cIQHSlotRecord() = default;
};

// What every run-time slot has: a position, an id and two words.
class cIQHSlot : public cIJBUnknown {
public:
    virtual bool CopyFrom(cIQHSlotRecord* record) = 0;
    virtual float GetX() = 0;
    virtual float GetY() = 0;
    virtual float GetZ() = 0;
    virtual int32_t GetSlotId() = 0;
    virtual int32_t GetWord1() = 0;
    virtual int32_t GetWord2() = 0;
    virtual void SetX(float value) = 0;
    virtual void SetY(float value) = 0;
    virtual void SetZ(float value) = 0;
    virtual void SetSlotId(int32_t value) = 0;
    virtual void SetWord1(int32_t value) = 0;
    virtual void SetWord2(int32_t value) = 0;

protected:
    virtual ~cIQHSlot() = default;
};

class cIQHContainmentSlot : public cIJBUnknown {
public:
    virtual cIQHSlot* GetSlot() = 0;  // no reference added
    virtual int16_t GetHeldWord() = 0;
    virtual int32_t GetHeightClass() = 0;
    virtual int32_t GetCountWord() = 0;
    virtual bool GetWord1Bit0() = 0;
    virtual void SetHeldWord(int16_t value) = 0;
    // Moves the slot to the height of the class (see the source).
    virtual void SetHeightClass(int32_t heightClass) = 0;
    virtual void SetCountWord(int32_t value) = 0;
    // 13 gives all bits, else 1 << (class - 1).
    virtual uint32_t HeightClassMask(int32_t heightClass) = 0;

protected:
    virtual ~cIQHContainmentSlot() = default;
};

// Where a person stands to use the object. Flag bits 0..7 are the allowed
// directions; the others are switches read one by one.
class cIQHRoutingSlot : public cIJBUnknown {
public:
    virtual cIQHSlot* GetSlot() = 0;  // no reference added
    virtual int32_t GetFlags() = 0;
    // An exact position: no direction allowed and no multi-position mark in
    // word 1.
    virtual bool IsUndirected() = 0;
    virtual void ClearDirections() = 0;
    virtual bool HasDirection(int32_t direction) = 0;
    virtual void AddDirection(int32_t direction) = 0;
    virtual bool IsFacingModeA() = 0;
    virtual void SetFacingModeA() = 0;
    virtual bool IsFacingModeB() = 0;
    virtual void SetFacingModeB() = 0;
    virtual bool IsFacingModeC() = 0;
    virtual void SetFacingModeC() = 0;
    virtual int32_t GetFacing() = 0;
    // Directions 0..7 only.
    virtual void SetFacing(int32_t direction) = 0;
    virtual bool GetFlag11() = 0;
    virtual void SetFlag11(bool on) = 0;
    virtual bool DropsWallPreference() = 0;  // bit 19
    virtual void SetDropsWallPreference(bool on) = 0;
    virtual bool GetFlag26() = 0;
    virtual void SetFlag26(bool on) = 0;
    virtual bool SubtractsReach() = 0;  // bit 27
    virtual void SetSubtractsReach(bool on) = 0;
    virtual bool SearchesAllDirections() = 0;  // bit 20
    virtual void SetSearchesAllDirections(bool on) = 0;
    virtual void SetRandomized(bool on) = 0;  // bit 13
    virtual bool IsRandomized() = 0;
    // Bit 18 clear.
    virtual void SetPrefersCurrentPosition(bool on) = 0;
    virtual bool PrefersCurrentPosition() = 0;
    virtual void SetFlag14(bool on) = 0;
    virtual bool GetFlag14() = 0;
    virtual void SetFlag15(bool on) = 0;
    virtual bool GetFlag15() = 0;
    virtual void SetFlag24(bool on) = 0;
    virtual bool GetFlag24() = 0;
    virtual void SetUsesAlternateLocation(bool on) = 0;  // bit 16
    virtual bool UsesAlternateLocation() = 0;
    virtual void SetFlag21(bool on) = 0;
    virtual bool GetFlag21() = 0;
    virtual bool GetFlag22() = 0;
    virtual bool GetFlag23() = 0;
    // Bits 21 and 25: the slot is a containment slot of the target.
    virtual bool BothBits21And25() = 0;
    virtual float GetDistanceA() = 0;  // minimum
    virtual float GetDistanceB() = 0;  // maximum
    virtual float GetDistanceC() = 0;  // preferred
    virtual float GetScale() = 0;
    virtual float GetRadius() = 0;
    virtual void SetRadius(float value) = 0;
    virtual void SetDistances(float a, float b, float c) = 0;
    virtual void SetScale(float value) = 0;
    // Callers pass 0..2.
    virtual int32_t GetWord(int32_t i) = 0;
    virtual void SetWord(int32_t i, int32_t value) = 0;
    virtual int32_t GetTargetSlot() = 0;
    virtual bool GetFlag12() = 0;
    // The lowest allowed direction, 0 when none is.
    virtual int32_t FirstDirection() = 0;
    virtual bool IgnoresTargetFacing() = 0;  // bit 9

protected:
    virtual ~cIQHRoutingSlot() = default;
};

class cIQHTargetingSlot : public cIJBUnknown {
public:
    virtual cIQHSlot* GetSlot() = 0;  // no reference added

protected:
    virtual ~cIQHTargetingSlot() = default;
};

// An old record that object loaders read past and drop.
class cIQHSlotLegacyRecord : public cIJBStreamable {
public:
    virtual void SetValue1(int32_t value) = 0;
    virtual int32_t GetValue1() = 0;
    virtual void SetValue2(int32_t value) = 0;
    virtual int32_t GetValue2() = 0;
    virtual void SetFlag(bool on) = 0;
    virtual bool GetFlag() = 0;
    virtual void SetText(const cIJBString& text) = 0;
    virtual const cIJBString& GetText() = 0;

protected:
    virtual ~cIQHSlotLegacyRecord() = default;
};

using JBSlotRecordList = std::vector<cJBRefPtr<cIQHSlotRecord>>;
using JBContainmentSlotList = std::vector<cJBRefPtr<cIQHContainmentSlot>>;
using JBRoutingSlotList = std::vector<cJBRefPtr<cIQHRoutingSlot>>;
using JBTargetingSlotList = std::vector<cJBRefPtr<cIQHTargetingSlot>>;

// What BuildSlots makes: the slots of each kind go to its list when one is
// given.
struct sQHSlotRequest {
    int16_t instance = 0;
    JBContainmentSlotList* containment = nullptr;
    JBRoutingSlotList* routing = nullptr;
    JBTargetingSlotList* targeting = nullptr;
};

class cIQHSlotResource : public cIJBStreamable {
public:
    // The owner's package holds the resource and the text list of slot names.
    virtual bool SetOwner(cIQHResourceFile* owner, int16_t nameList) = 0;
    // The slot's name from the owner's text list; "" when there is none.
    virtual void GetSlotName(cIQHSlot* slot, cIJBString& out) = 0;
    virtual bool BuildSlots(const sQHSlotRequest& request) = 0;
    virtual bool LoadFromOwner(int16_t instance) = 0;
    virtual bool StoreToOwner(int16_t instance, const JBSlotRecordList& records) = 0;
    virtual JBSlotRecordList& GetRecords() = 0;
    virtual void ClearRecords() = 0;
    virtual cIJBPersistResource* GetResourcePart() = 0;  // no reference added

protected:
    virtual ~cIQHSlotResource() = default;
};

// New objects with a count of 0.
cIJBUnknown* QHCreateSlotResource();
cIJBUnknown* QHCreateSlotRecord();
cIJBUnknown* QHCreateContainmentSlot();
cIJBUnknown* QHCreateRoutingSlot();
cIJBUnknown* QHCreateTargetingSlot();
cIJBUnknown* QHCreateSlotLegacyRecord();
