#pragma once
// Tree tables (TTAB): the interactions an object offers, each a check tree
// and an action tree with who may use it, how strongly it advertises each
// motive and how that falls off with distance. The table's interface is
// declared with the object folder; this header adds the entry, the
// advertisement record and the table's resource factory.

#include <cstdint>
#include <vector>

#include "persist/game/h/QHBehaviourResources.h"

class cIJBString;

constexpr uint32_t kQHCLSID_cQHTreeTable = 0x54544142;
constexpr uint32_t kQHCLSID_cQHTreeTableEntry = 0x1B5A2044;
constexpr uint32_t kQHCLSID_cQHTreeTableFactory = 0xABA91DE9;
constexpr uint32_t kJBIID_cIQHTreeTableEntry = 0xFB5A203A;
constexpr uint32_t kQHTypeTTAs = 0x54544173;

// The version of every table written.
constexpr uint32_t kQHTreeTableVersion = 81;
// Age groups an entry keeps advertisements for.
constexpr int32_t kQHTreeTableGroups = 7;
// Motive slots a table made by its resource factory gives a new entry.
constexpr int32_t kQHTreeTableFactoryMotives = 16;

// One motive advertisement; its position in a group's list is the motive.
struct cQHAdRecord {
    int16_t personality = 0;
    int16_t min = 0;
    int16_t range = 0;
};
using cQHAdList = std::vector<cQHAdRecord>;

class cIQHTreeTableEntry : public cIJBStreamable {
public:
    virtual void Reset(int32_t motiveCount) = 0;
    virtual void CopyFrom(cIQHTreeTableEntry* other) = 0;
    virtual int32_t GetIndex() = 0;
    virtual void SetIndex(int32_t index) = 0;
    virtual uint8_t GetVisitors() = 0;
    virtual void SetVisitors(uint8_t on) = 0;
    virtual uint8_t GetCanJoin() = 0;
    virtual void SetCanJoin(uint8_t on) = 0;
    virtual uint8_t GetRunImmediate() = 0;
    virtual void SetRunImmediate(uint8_t on) = 0;
    virtual uint8_t GetChildren() = 0;
    virtual void SetChildren(uint8_t on) = 0;
    virtual uint8_t GetAdults() = 0;
    virtual void SetAdults(uint8_t on) = 0;
    virtual uint8_t GetBabies() = 0;
    virtual void SetBabies(uint8_t on) = 0;
    virtual uint8_t GetTeens() = 0;
    virtual void SetTeens(uint8_t on) = 0;
    virtual uint8_t GetElders() = 0;
    virtual void SetElders(uint8_t on) = 0;
    virtual uint8_t GetToddlers() = 0;
    virtual void SetToddlers(uint8_t on) = 0;
    virtual uint8_t GetBit12() = 0;
    virtual void SetBit12(uint8_t on) = 0;
    virtual uint8_t GetBit13() = 0;
    virtual void SetBit13(uint8_t on) = 0;
    // Availability bits, the two inverted ones turned: a set bit is always
    // "available".
    virtual uint32_t GetAvailabilityMask() = 0;
    virtual uint8_t GetAllowSubQueue() = 0;
    virtual void SetAllowSubQueue(uint8_t on) = 0;
    virtual uint8_t GetAllowOnSelf() = 0;
    virtual void SetAllowOnSelf(uint8_t on) = 0;
    virtual uint8_t GetOverrideDisable() = 0;
    virtual void SetOverrideDisable(uint8_t on) = 0;
    virtual uint8_t GetPreferredByFurious() = 0;
    virtual void SetPreferredByFurious(uint8_t on) = 0;
    virtual uint8_t GetTypeSubQueue() = 0;
    virtual void SetTypeSubQueue(uint8_t on) = 0;
    virtual uint8_t GetResetMotiveDecay() = 0;
    virtual void SetResetMotiveDecay(uint8_t on) = 0;
    virtual int16_t GetUIDisplayType() = 0;
    virtual void SetUIDisplayType(int16_t type) = 0;
    virtual uint8_t GetParentalControl() = 0;
    virtual void SetParentalControl(uint8_t on) = 0;
    virtual uint8_t GetBit5() = 0;
    virtual void SetBit5(uint8_t on) = 0;
    virtual int32_t GetJoinIndex() = 0;
    virtual void SetJoinIndex(int32_t index) = 0;
    virtual uint8_t GetDebugOnly() = 0;
    virtual void SetDebugOnly(uint8_t on) = 0;
    virtual uint8_t GetAutoFirstSelect() = 0;
    virtual void SetAutoFirstSelect(uint8_t on) = 0;
    virtual bool IsAutonomyThresholdHigh() = 0;
    virtual int32_t GetFacialAnimationType() = 0;
    virtual void SetFacialAnimationType(int32_t type) = 0;
    virtual int32_t GetIconTableIndex() = 0;
    virtual void SetIconTableIndex(int32_t index) = 0;
    virtual int32_t GetIconGuid() = 0;
    virtual void SetIconGuid(int32_t guid) = 0;
    virtual uint8_t GetBit22() = 0;
    virtual void SetBit22(uint8_t on) = 0;
    // With fallback, an empty group reports group 0's.
    virtual int32_t GetAdCount(int32_t group, bool fallback) = 0;
    virtual bool HasAd(int32_t motive, int32_t group) = 0;
    virtual cQHAdRecord* GetAd(int32_t motive, int32_t group, bool fallback) = 0;
    virtual cQHAdRecord* GetAdB(int32_t motive, int32_t group, bool fallback) = 0;
    virtual void EnsureAd(int32_t motive, int32_t group) = 0;
    virtual void SetAd(int32_t motive, const cQHAdRecord& record, int32_t group) = 0;
    virtual void GetAdList(int32_t group, cQHAdList& out) = 0;
    virtual void SetPair(int32_t position, int32_t value, int16_t value16) = 0;
    virtual bool PairEquals(int32_t value, int16_t value16, int32_t position) = 0;
    virtual void ClearPairs() = 0;
    virtual int16_t GetActionTree() = 0;
    virtual void SetActionTree(int16_t tree) = 0;
    virtual int16_t GetCheckTree() = 0;
    virtual void SetCheckTree(int16_t tree) = 0;
    virtual int32_t GetAttenuationCode() = 0;
    virtual void SetAttenuationCode(int32_t code) = 0;
    virtual float GetMemoryIterativeMultiplier() = 0;
    virtual void SetMemoryIterativeMultiplier(float value) = 0;
    virtual float GetAttenuation(bool visitor) = 0;
    // Also makes the attenuation code 0 (custom).
    virtual void SetCustomAttenuation(float value) = 0;
    virtual float GetCustomAttenuation() = 0;
    virtual int32_t GetAutonomyThreshold() = 0;
    virtual void SetAutonomyThreshold(int32_t value) = 0;
    virtual void GetName(cIJBString& out) = 0;
    virtual cIJBString* GetNameString() = 0;
    virtual void SetName(const cIJBString& name) = 0;
    virtual uint32_t GetFlags() = 0;
    virtual void SetFlags(uint32_t flags) = 0;
    virtual int32_t Dump(cXKOStream& text, int32_t lineCount) = 0;
    virtual int16_t GetAdRange(int32_t motive, int32_t group, bool fallback) = 0;
    virtual int16_t GetAdMin(int32_t motive, int32_t group, bool fallback) = 0;
    virtual cQHAdRecord* GetAdC(int32_t motive, int32_t group, bool fallback) = 0;
    virtual uint8_t GetAffectsOwnership() = 0;
    virtual void SetAffectsOwnership(uint8_t on) = 0;
    virtual cIQHTreeTableEntry* GetSelf() = 0;
    virtual cIQHTreeTableEntry* GetSelfB() = 0;
    virtual void Destroy() = 0;

protected:
    virtual ~cIQHTreeTableEntry() = default;
};

// New objects (count 0): a table by class id has motive count 0, an entry
// motive count 0; the factory's tables have 16.
cIJBUnknown* QHCreateTreeTable();
cIJBUnknown* QHCreateTreeTableEntry();
cIJBUnknown* QHCreateTreeTableFactory();
