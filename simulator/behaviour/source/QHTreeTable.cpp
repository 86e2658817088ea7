#include "simulator/behaviour/h/QHTreeTable.h"

#include <algorithm>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHResourceFile.h"
#include "persist/game/h/QHStringTable.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/behaviour/source/QHBehaviourShared.h"
#include "simulator/sim/h/QHSimulatorSystem.h"

namespace {

// Flag bits of an entry.
enum : uint32_t {
    kVisitors = 0x1,
    kCanJoin = 0x2,
    kRunImmediate = 0x4,
    kChildren = 0x10,  // stored inverted
    kBit5 = 0x20,
    kAdults = 0x40,  // stored inverted
    kDebugOnly = 0x80,
    kAutoFirstSelect = 0x100,
    kToddlers = 0x200,
    kElders = 0x400,
    kTeens = 0x800,
    kBit12 = 0x1000,
    kBit13 = 0x2000,
    kAllowSubQueue = 0x4000,
    kTypeSubQueue = 0x8000,
    kBabies = 0x10000,
    kParentalControl = 0x20000,
    kAffectsOwnership = 0x40000,
    kResetMotiveDecay = 0x80000,
    kAllowOnSelf = 0x100000,
    kOverrideDisable = 0x200000,
    kBit22 = 0x400000,
    kPreferredByFurious = 0x800000,
};

constexpr float kDefaultAttenuation = 0.02f;

// ---------------------------------------------------------------- entries

class cQHTreeTableEntry final : public cJBUnknownImplOf<cIQHTreeTableEntry> {
public:
    cQHTreeTableEntry() { Reset(0); }

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHTreeTableEntry*>(this), iid, out,
                                 {1, kQHCLSID_cQHTreeTableEntry, kJBIID_cIJBStreamable, kJBIID_cIQHTreeTableEntry});
    }

    bool Write(cXKOStream& stream) override;
    bool Read(cXKIStream& stream) override;
    uint32_t GetClassId() override { return 0; }
    void Reset(int32_t motiveCount) override {
        mCheck = mAction = 0;
        mUIDisplayType = 0;
        const std::size_t n = motiveCount > 0 ? static_cast<std::size_t>(motiveCount) : 0;
        for (int g = 0; g < kQHTreeTableGroups; ++g) {
            mAds[g].assign(n, cQHAdRecord{});
            mCounts[g] = static_cast<int32_t>(n);
        }
        mAttenuationCode = 3;
        mCustomAttenuation = 0.0f;
        mFlags = 0;
        mIndex = 0;
        mThreshold = 50;
        mJoinIndex = -1;
        mFacialType = 2;
        mMultiplier = 0.5f;
        mName.SetCStr("");
        mIconTableIndex = 1;
        mIconGuid = 0;
        mPairs.clear();
    }
    void CopyFrom(cIQHTreeTableEntry* other) override;
    int32_t GetIndex() override { return mIndex; }
    void SetIndex(int32_t index) override { mIndex = index; }
    uint8_t GetVisitors() override { return Bit(kVisitors); }
    void SetVisitors(uint8_t on) override { SetBit(kVisitors, on); }
    uint8_t GetCanJoin() override { return Bit(kCanJoin); }
    void SetCanJoin(uint8_t on) override { SetBit(kCanJoin, on); }
    uint8_t GetRunImmediate() override { return Bit(kRunImmediate); }
    void SetRunImmediate(uint8_t on) override { SetBit(kRunImmediate, on); }
    uint8_t GetChildren() override { return !Bit(kChildren); }
    void SetChildren(uint8_t on) override { SetBit(kChildren, !on); }
    uint8_t GetAdults() override { return !Bit(kAdults); }
    void SetAdults(uint8_t on) override { SetBit(kAdults, !on); }
    uint8_t GetBabies() override { return Bit(kBabies); }
    void SetBabies(uint8_t on) override { SetBit(kBabies, on); }
    uint8_t GetTeens() override { return Bit(kTeens); }
    void SetTeens(uint8_t on) override { SetBit(kTeens, on); }
    uint8_t GetElders() override { return Bit(kElders); }
    void SetElders(uint8_t on) override { SetBit(kElders, on); }
    uint8_t GetToddlers() override { return Bit(kToddlers); }
    void SetToddlers(uint8_t on) override { SetBit(kToddlers, on); }
    uint8_t GetBit12() override { return Bit(kBit12); }
    void SetBit12(uint8_t on) override { SetBit(kBit12, on); }
    uint8_t GetBit13() override { return Bit(kBit13); }
    void SetBit13(uint8_t on) override { SetBit(kBit13, on); }
    uint32_t GetAvailabilityMask() override { return (mFlags ^ 0x50) & 0x13E51; }
    uint8_t GetAllowSubQueue() override { return Bit(kAllowSubQueue); }
    void SetAllowSubQueue(uint8_t on) override { SetBit(kAllowSubQueue, on); }
    uint8_t GetAllowOnSelf() override { return Bit(kAllowOnSelf); }
    void SetAllowOnSelf(uint8_t on) override { SetBit(kAllowOnSelf, on); }
    uint8_t GetOverrideDisable() override { return Bit(kOverrideDisable); }
    void SetOverrideDisable(uint8_t on) override { SetBit(kOverrideDisable, on); }
    uint8_t GetPreferredByFurious() override { return Bit(kPreferredByFurious); }
    void SetPreferredByFurious(uint8_t on) override { SetBit(kPreferredByFurious, on); }
    uint8_t GetTypeSubQueue() override { return Bit(kTypeSubQueue); }
    void SetTypeSubQueue(uint8_t on) override { SetBit(kTypeSubQueue, on); }
    uint8_t GetResetMotiveDecay() override { return Bit(kResetMotiveDecay); }
    void SetResetMotiveDecay(uint8_t on) override { SetBit(kResetMotiveDecay, on); }
    int16_t GetUIDisplayType() override { return mUIDisplayType; }
    void SetUIDisplayType(int16_t type) override { mUIDisplayType = type; }
    uint8_t GetParentalControl() override { return Bit(kParentalControl); }
    void SetParentalControl(uint8_t on) override { SetBit(kParentalControl, on); }
    uint8_t GetBit5() override { return Bit(kBit5); }
    void SetBit5(uint8_t on) override { SetBit(kBit5, on); }
    int32_t GetJoinIndex() override { return mJoinIndex; }
    void SetJoinIndex(int32_t index) override { mJoinIndex = index; }
    uint8_t GetDebugOnly() override { return Bit(kDebugOnly); }
    void SetDebugOnly(uint8_t on) override { SetBit(kDebugOnly, on); }
    uint8_t GetAutoFirstSelect() override { return Bit(kAutoFirstSelect); }
    void SetAutoFirstSelect(uint8_t on) override { SetBit(kAutoFirstSelect, on); }
    bool IsAutonomyThresholdHigh() override { return mThreshold >= 100; }
    int32_t GetFacialAnimationType() override { return mFacialType; }
    void SetFacialAnimationType(int32_t type) override { mFacialType = type; }
    int32_t GetIconTableIndex() override { return mIconTableIndex; }
    void SetIconTableIndex(int32_t index) override { mIconTableIndex = index; }
    int32_t GetIconGuid() override { return mIconGuid; }
    void SetIconGuid(int32_t guid) override { mIconGuid = guid; }
    uint8_t GetBit22() override { return Bit(kBit22); }
    void SetBit22(uint8_t on) override { SetBit(kBit22, on); }

    // Group 7 is asked for like the others but holds nothing; groups
    // outside 0-7 answer nothing even with fallback.
    int32_t GetAdCount(int32_t group, bool fallback) override {
        if (group < 0 || group > kQHTreeTableGroups)
            return 0;
        const int32_t count = group < kQHTreeTableGroups ? mCounts[group] : 0;
        return count == 0 && fallback ? mCounts[0] : count;
    }
    bool HasAd(int32_t motive, int32_t group) override {
        if (group < 0 || group >= kQHTreeTableGroups || mCounts[group] == 0)
            return false;
        if (motive == 1 || motive == 2 || motive == 10 || motive == 11 || motive == 12)
            return false;
        const cQHAdRecord* ad = Ad(motive, group);
        return ad && (ad->range > 0 || (ad->range == 0 && ad->min > 0));
    }
    cQHAdRecord* GetAd(int32_t motive, int32_t group, bool fallback) override {
        if (group < 0 || group > kQHTreeTableGroups)
            return nullptr;
        int32_t used = group;
        if (fallback && GetAdCount(group, false) == 0)
            used = 0;
        return used < kQHTreeTableGroups ? Ad(motive, used) : nullptr;
    }
    cQHAdRecord* GetAdB(int32_t motive, int32_t group, bool fallback) override {
        return GetAd(motive, group, fallback);
    }
    void EnsureAd(int32_t motive, int32_t group) override {
        if (group < 0 || group >= kQHTreeTableGroups || motive < 0)
            return;
        if (mAds[group].size() < static_cast<std::size_t>(motive) + 1)
            mAds[group].resize(static_cast<std::size_t>(motive) + 1);
        mCounts[group] = std::max(mCounts[group], motive + 1);
    }
    void SetAd(int32_t motive, const cQHAdRecord& record, int32_t group) override {
        EnsureAd(motive, group);
        if (cQHAdRecord* ad = Ad(motive, group))
            *ad = record;
    }
    void GetAdList(int32_t group, cQHAdList& out) override {
        if (group >= 0 && group < kQHTreeTableGroups)
            out = mAds[group];
        else
            out.clear();
    }
    void SetPair(int32_t position, int32_t value, int16_t value16) override {
        if (position < 0)
            return;
        if (mPairs.size() < static_cast<std::size_t>(position) + 1)
            mPairs.resize(static_cast<std::size_t>(position) + 1);
        mPairs[position] = {value, value16};
    }
    bool PairEquals(int32_t value, int16_t value16, int32_t position) override {
        return position >= 0 && static_cast<std::size_t>(position) < mPairs.size() &&
               mPairs[position].value == value && mPairs[position].value16 == value16;
    }
    void ClearPairs() override { mPairs.clear(); }
    int16_t GetActionTree() override { return mAction; }
    void SetActionTree(int16_t tree) override { mAction = tree; }
    int16_t GetCheckTree() override { return mCheck; }
    void SetCheckTree(int16_t tree) override { mCheck = tree; }
    int32_t GetAttenuationCode() override { return mAttenuationCode; }
    void SetAttenuationCode(int32_t code) override { mAttenuationCode = code; }
    float GetMemoryIterativeMultiplier() override { return mMultiplier; }
    void SetMemoryIterativeMultiplier(float value) override { mMultiplier = value; }
    float GetAttenuation(bool visitor) override;
    void SetCustomAttenuation(float value) override {
        mCustomAttenuation = value;
        mAttenuationCode = 0;
    }
    float GetCustomAttenuation() override { return mCustomAttenuation; }
    int32_t GetAutonomyThreshold() override { return mThreshold; }
    void SetAutonomyThreshold(int32_t value) override { mThreshold = value; }
    void GetName(cIJBString& out) override { out.CopyString(mName); }
    cIJBString* GetNameString() override { return &mName; }
    void SetName(const cIJBString& name) override { mName.CopyString(name); }
    uint32_t GetFlags() override { return mFlags; }
    void SetFlags(uint32_t flags) override { mFlags = flags; }
    int32_t Dump(cXKOStream& text, int32_t lineCount) override;
    int16_t GetAdRange(int32_t motive, int32_t group, bool fallback) override {
        const cQHAdRecord* ad = GetAd(motive, group, fallback);
        return ad ? ad->range : 0;
    }
    int16_t GetAdMin(int32_t motive, int32_t group, bool fallback) override {
        const cQHAdRecord* ad = GetAd(motive, group, fallback);
        return ad ? ad->min : 0;
    }
    cQHAdRecord* GetAdC(int32_t motive, int32_t group, bool fallback) override {
        return GetAd(motive, group, fallback);
    }
    uint8_t GetAffectsOwnership() override { return Bit(kAffectsOwnership); }
    void SetAffectsOwnership(uint8_t on) override { SetBit(kAffectsOwnership, on); }
    cIQHTreeTableEntry* GetSelf() override { return this; }
    cIQHTreeTableEntry* GetSelfB() override { return this; }
    void Destroy() override { delete this; }

private:
    struct Pair {
        int32_t value = 0;
        int16_t value16 = 0;
    };
    uint8_t Bit(uint32_t mask) const { return (mFlags & mask) ? 1 : 0; }
    void SetBit(uint32_t mask, bool on) { mFlags = on ? mFlags | mask : mFlags & ~mask; }
    // The record of a motive below the group's count, or null (also for
    // group 7, the babies' group, which holds nothing).
    cQHAdRecord* Ad(int32_t motive, int32_t group) {
        if (group < 0 || group >= kQHTreeTableGroups || motive < 0 || motive >= mCounts[group] || static_cast<std::size_t>(motive) >= mAds[group].size())
            return nullptr;
        return &mAds[group][motive];
    }
    // Records are read one by one: the count becomes the number read.
    bool ReadAds(cXKIStream& stream, int32_t group, int32_t count) {
        mAds[group].clear();
        mCounts[group] = 0;
        for (int32_t i = 0; i < count; ++i) {
            cQHAdRecord ad;
            if (!stream.ReadInt16(&ad.min) || !stream.ReadInt16(&ad.range) || !stream.ReadInt16(&ad.personality))
                return false;
            mAds[group].push_back(ad);
            mCounts[group] = i + 1;
        }
        return true;
    }

    int16_t mCheck = 0;
    int16_t mAction = 0;
    int16_t mUIDisplayType = 0;
    int32_t mCounts[kQHTreeTableGroups] = {};
    cQHAdList mAds[kQHTreeTableGroups];
    int32_t mAttenuationCode = 3;
    float mCustomAttenuation = 0.0f;
    uint32_t mFlags = 0;
    int32_t mIndex = 0;
    int32_t mThreshold = 50;
    int32_t mJoinIndex = -1;
    int32_t mFacialType = 2;
    float mMultiplier = 0.5f;
    cXKString mName;
    int32_t mIconTableIndex = 1;
    int32_t mIconGuid = 0;
    std::vector<Pair> mPairs;
};

bool cQHTreeTableEntry::Read(cXKIStream& stream) {
    const int32_t version = QHGetStreamVersion(stream, static_cast<int32_t>(kQHTreeTableVersion));
    Reset(0);
    if (!stream.ReadInt16(&mAction) || !stream.ReadInt16(&mCheck))
        return false;
    if (version <= 67) {
        int32_t count = 0;
        if (!stream.ReadInt32(&count) || !stream.ReadUInt32(&mFlags) || !stream.ReadInt32(&mIndex) ||
            !stream.ReadInt32(&mAttenuationCode) || !stream.ReadFloat(&mCustomAttenuation) ||
            !stream.ReadInt32(&mThreshold) || !stream.ReadInt32(&mJoinIndex))
            return false;
        return ReadAds(stream, 0, count);
    }
    int32_t counts[kQHTreeTableGroups] = {};
    for (int32_t& count : counts)
        if (!stream.ReadInt32(&count))
            return false;
    if (!stream.ReadUInt32(&mFlags) || !stream.ReadInt32(&mIndex) || !stream.ReadInt32(&mAttenuationCode) ||
        !stream.ReadFloat(&mCustomAttenuation) || !stream.ReadInt32(&mThreshold) || !stream.ReadInt32(&mJoinIndex))
        return false;
    if (version >= 69 && !stream.ReadInt16(&mUIDisplayType))
        return false;
    mFacialType = 3;
    if (version >= 70 && !stream.ReadInt32(&mFacialType))
        return false;
    if (version >= 74 && !stream.ReadFloat(&mMultiplier))
        return false;
    if (version >= 76 && (!stream.ReadInt32(&mIconGuid) || !stream.ReadInt32(&mIconTableIndex)))
        return false;
    for (int32_t g = 0; g < kQHTreeTableGroups; ++g)
        if (!ReadAds(stream, g, counts[g]))
            return false;
    return true;
}

bool cQHTreeTableEntry::Write(cXKOStream& stream) {
    if (!stream.WriteInt16(mAction) || !stream.WriteInt16(mCheck))
        return false;
    for (int32_t g = 0; g < kQHTreeTableGroups; ++g)
        if (!stream.WriteInt32(static_cast<int32_t>(mAds[g].size())))
            return false;
    if (!stream.WriteUInt32(mFlags) || !stream.WriteInt32(mIndex) || !stream.WriteInt32(mAttenuationCode) ||
        !stream.WriteFloat(mCustomAttenuation) || !stream.WriteInt32(mThreshold) || !stream.WriteInt32(mJoinIndex) ||
        !stream.WriteInt16(mUIDisplayType) || !stream.WriteInt32(mFacialType) || !stream.WriteFloat(mMultiplier) ||
        !stream.WriteInt32(mIconGuid) || !stream.WriteInt32(mIconTableIndex))
        return false;
    for (const cQHAdList& ads : mAds)
        for (const cQHAdRecord& ad : ads)
            if (!stream.WriteInt16(ad.min) || !stream.WriteInt16(ad.range) || !stream.WriteInt16(ad.personality))
                return false;
    return true;
}

void cQHTreeTableEntry::CopyFrom(cIQHTreeTableEntry* other) {
    if (!other || other == this)
        return;
    if (cQHTreeTableEntry* same = dynamic_cast<cQHTreeTableEntry*>(other)) {
        // Every stored field; the pair list is the caller's scratch and stays.
        std::vector<Pair> pairs = std::move(mPairs);
        mCheck = same->mCheck;
        mAction = same->mAction;
        mUIDisplayType = same->mUIDisplayType;
        for (int g = 0; g < kQHTreeTableGroups; ++g) {
            mCounts[g] = same->mCounts[g];
            mAds[g] = same->mAds[g];
        }
        mAttenuationCode = same->mAttenuationCode;
        mCustomAttenuation = same->mCustomAttenuation;
        mFlags = same->mFlags;
        mIndex = same->mIndex;
        mThreshold = same->mThreshold;
        mJoinIndex = same->mJoinIndex;
        mFacialType = same->mFacialType;
        mMultiplier = same->mMultiplier;
        mName.CopyString(same->mName);
        mIconTableIndex = same->mIconTableIndex;
        mIconGuid = same->mIconGuid;
        mPairs = std::move(pairs);
        return;
    }
    // Another implementation: read through its operations, empty groups
    // taking group 0's advertisements.
    mCheck = other->GetCheckTree();
    mAction = other->GetActionTree();
    for (int32_t g = 0; g < kQHTreeTableGroups; ++g) {
        const int32_t count = std::max(0, other->GetAdCount(g, true));
        mAds[g].assign(static_cast<std::size_t>(count), cQHAdRecord{});
        mCounts[g] = count;
        for (int32_t m = 0; m < count; ++m)
            if (const cQHAdRecord* ad = other->GetAd(m, g, true))
                mAds[g][m] = *ad;
    }
    mIndex = other->GetIndex();
    mAttenuationCode = other->GetAttenuationCode();
    mCustomAttenuation = other->GetCustomAttenuation();
    mFlags = other->GetFlags();
    mJoinIndex = other->GetJoinIndex();
    other->GetName(mName);
    mUIDisplayType = other->GetUIDisplayType();
    mFacialType = other->GetFacialAnimationType();
    mThreshold = other->GetAutonomyThreshold();
    mMultiplier = other->GetMemoryIterativeMultiplier();
    mIconGuid = other->GetIconGuid();
    mIconTableIndex = other->GetIconTableIndex();
}

float cQHTreeTableEntry::GetAttenuation(bool visitor) {
    cIQHSimulatorSystem* system = GetKynSystem();
    if (!system)
        return kDefaultAttenuation;
    uint32_t tunable = 0;
    switch (mAttenuationCode) {
    case 0: return mCustomAttenuation;
    case 1: return 0.0f;
    case 2: tunable = kQHTunableLowAttenuation; break;
    case 3: tunable = visitor ? kQHTunableVisitorModerateAttenuation : kQHTunableModerateAttenuation; break;
    case 4: tunable = visitor ? kQHTunableVisitorHighAttenuation : kQHTunableHighAttenuation; break;
    default: return kDefaultAttenuation;
    }
    float value = 0.0f;
    return system->GetTunable(tunable, &value) ? value : 0.0f;
}

bool Text(cXKOStream& out, const char* text) {
    return out.WriteCString(text);
}
bool Flag(cXKOStream& out, uint8_t on) {
    return out.WriteCString(on ? "true" : "false");
}

int32_t cQHTreeTableEntry::Dump(cXKOStream& out, int32_t lineCount) {
    Text(out, "Index\t");
    out.WriteInt32(mIndex);
    Text(out, "\tName\t");
    out.WriteString(mName);
    Text(out, "\tCheck Tree\t");
    out.WriteInt16(mCheck);
    Text(out, "\tAction Tree\t");
    out.WriteInt16(mAction);
    Text(out, "\n");
    Text(out, "Attenuation\t");
    out.WriteInt32(mAttenuationCode);
    Text(out, "\tCustom Attenuation\t");
    out.WriteFloat(mCustomAttenuation);
    Text(out, "\tAutonomy Threshold\t");
    out.WriteInt32(mThreshold);
    Text(out, "\tMem Iterative Mult\t");
    out.WriteFloat(mMultiplier);
    Text(out, "\tFacial Anim Type\t");
    out.WriteInt32(mFacialType);
    Text(out, "\tAffects Ownership\t");
    Flag(out, GetAffectsOwnership());
    Text(out, "\n");
    Text(out, "UI Display type\t");
    out.WriteInt16(mUIDisplayType);
    Text(out, "\tCan Join\t");
    Flag(out, GetCanJoin());
    Text(out, "\tJoin Index\t");
    out.WriteInt32(mJoinIndex);
    Text(out, "\tIcon table Index\t");
    out.WriteInt32(mIconTableIndex);
    Text(out, "\tIcon GUID\t");
    out.WriteInt32(mIconGuid);
    Text(out, "\tPreferred by Furious\t");
    Flag(out, GetPreferredByFurious());
    Text(out, "\n");
    Text(out, "Avail to:\t\t\tFlags\n");
    const struct {
        const char* avail;
        uint8_t availOn;
        const char* flag;
        uint8_t flagOn;
    } rows[] = {
        {"Visitors\t", GetVisitors(), "\t\tAllow SubQueue\t", GetAllowSubQueue()},
        {"Teens\t", GetTeens(), "\t\tType SubQueue\t", GetTypeSubQueue()},
        {"Elders\t", GetElders(), "\t\tAllow On Self\t", GetAllowOnSelf()},
        {"Toddlers\t", GetToddlers(), "\t\tOverride Disable\t", GetOverrideDisable()},
        {"Children\t", GetChildren(), "\t\tReset Motive Decay\t", GetResetMotiveDecay()},
        {"Adults\t", GetAdults(), "\t\tParental Control\t", GetParentalControl()},
        {"Babies\t", GetBabies(), "\t\tRun Immediate\t", GetRunImmediate()},
    };
    for (const auto& row : rows) {
        Text(out, row.avail);
        Flag(out, row.availOn);
        Text(out, row.flag);
        Flag(out, row.flagOn);
        Text(out, "\n");
    }
    Text(out, "\t");
    Text(out, "\t\tDebug Only\t");
    Flag(out, GetDebugOnly());
    Text(out, "\n");
    Text(out, "\t");
    Text(out, "\t\tAuto First Select\t");
    Flag(out, GetAutoFirstSelect());
    Text(out, "\n");
    Text(out, "Ad Values\tShopping\t\t\tMood\t\t\tEnergy\t\t\tComfort\t\t\tHunger\t\t\tHygiene\t\t\tBladder\t\t\t"
              "Environment\t\t\tSocial\t\t\tFun\n");
    Text(out, "\t");
    for (int i = 0; i < 9; ++i)
        Text(out, "Min\tRange\tPersonality\t");
    Text(out, "\n");
    static const char* const groups[] = {"Adult\t", "Child\t", "Toddler\t", "Teen\t", "Elder\t"};
    int32_t written = 0;
    for (int32_t g = 0; g < 5; ++g) {
        if (mCounts[g] == 0)
            continue;
        Text(out, groups[g]);
        for (int32_t m = 0; m < mCounts[g]; ++m) {
            if (m == 1 || m == 2 || m == 4 || m == 10 || m == 11 || m == 12)
                continue;
            const cQHAdRecord* ad = Ad(m, g);
            const cQHAdRecord zero;
            if (!ad)
                ad = &zero;
            out.WriteInt16(ad->min);
            Text(out, "\t");
            out.WriteInt16(ad->range);
            Text(out, "\t");
            out.WriteInt16(ad->personality);
            Text(out, "\t");
        }
        Text(out, "\n");
        ++written;
    }
    Text(out, "\n");
    return lineCount + 15 + written + 1;
}

// ---------------------------------------------------------------- tables

cQHTreeTableEntry* NewEntry(int32_t motiveCount) {
    cQHTreeTableEntry* entry = new cQHTreeTableEntry;
    entry->AddRef();
    entry->Reset(motiveCount);
    return entry;
}

class cQHTreeTable final : public cQHKeyedResource<cIQHTreeTable> {
public:
    explicit cQHTreeTable(int32_t motiveCount) : cQHKeyedResource(kQHTypeTTAB), mMotiveCount(motiveCount) {}
    ~cQHTreeTable() override {
        RemoveAll();
        if (mContext)
            mContext->Release();
    }

    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == kJBIID_cIQHTreeTable || iid == kJBIID_cIJBStreamable || iid == 1)
            return AnswerMain(out);
        return AnswerResource(iid, out);
    }

    bool Write(cXKOStream& stream) override;
    bool Read(cXKIStream& stream) override;
    uint32_t GetClassId() override { return kQHCLSID_cQHTreeTable; }
    bool Init(uint32_t motiveCount) override {
        mMotiveCount = static_cast<int32_t>(motiveCount);
        if (mContext) {
            mContext->Release();
            mContext = nullptr;
        }
        mDirty = 0;
        mKey.group = 0;
        mKey.instance = 0;
        mKey.type = kQHTypeTTAB;
        return true;
    }
    uint32_t GetTableId() override { return mKey.instance; }
    uint32_t GetMotiveCount() override { return static_cast<uint32_t>(mMotiveCount); }
    uint32_t GetEntryCount() override { return static_cast<uint32_t>(mEntries.size()); }
    uint8_t IsDirty() override { return mDirty; }
    void SetDirty(uint8_t dirty) override { mDirty = dirty; }
    cIQHTreeTableEntry* GetEntry(int32_t position) override {
        return position >= 0 && static_cast<std::size_t>(position) < mEntries.size() ? mEntries[position] : nullptr;
    }
    cIQHTreeTableEntry* FindEntryByIndex(int32_t index) override {
        for (cQHTreeTableEntry* entry : mEntries)
            if (entry->GetIndex() == index)
                return entry;
        return nullptr;
    }
    cIQHTreeTableEntry* FindEntryByTrees(int16_t checkTree, int16_t actionTree) override {
        for (cQHTreeTableEntry* entry : mEntries)
            if (entry->GetCheckTree() == checkTree && entry->GetActionTree() == actionTree)
                return entry;
        return nullptr;
    }
    bool AddEntry(int16_t checkTree, int16_t actionTree) override {
        if (FindEntryByTrees(checkTree, actionTree))
            return false;
        int32_t largest = -1;
        for (cQHTreeTableEntry* entry : mEntries)
            largest = std::max(largest, entry->GetIndex());
        cQHTreeTableEntry* entry = NewEntry(mMotiveCount);
        entry->SetCheckTree(checkTree);
        entry->SetActionTree(actionTree);
        entry->SetIndex(largest + 1);
        mEntries.push_back(entry);
        return true;
    }
    bool RemoveEntry(cIQHTreeTableEntry* entry) override {
        auto it = std::find(mEntries.begin(), mEntries.end(), entry);
        if (it == mEntries.end())
            return false;
        cQHTreeTableEntry* found = *it;
        found->ClearPairs();
        mEntries.erase(it);
        found->Release();
        return true;
    }
    void ClearEntryPairs() override {
        for (cQHTreeTableEntry* entry : mEntries)
            entry->ClearPairs();
    }
    int32_t Dump(cXKOStream& text, int32_t lineCount) override {
        text.WriteCString("\nTable Name\t");
        text.WriteString(mName);
        text.WriteCString("\n");
        lineCount += 2;
        for (cQHTreeTableEntry* entry : mEntries)
            lineCount = entry->Dump(text, lineCount);
        text.WriteCString("\n");
        return lineCount + 1;
    }
    bool GetName(cIJBString& out) override {
        out.CopyString(mName);
        return true;
    }
    void SetName(const cIJBString& name) override { mName.CopyString(name); }
    bool LoadFromRecord(cIJBPersistDBRecord* record) override;
    bool SaveToRecord(cIJBPersistDBRecord* record) override;
    cIJBPersistResource* GetRecordInterface() override { return this; }
    cIQHTreeTable* GetSelf() override { return this; }
    cIQHTreeTable* GetSelfB() override { return this; }

    // Names from the companion string table, else from the action trees.
    void NameEntries();

private:
    void RemoveAll() {
        for (cQHTreeTableEntry* entry : mEntries)
            entry->Release();
        mEntries.clear();
    }
    // Resource files work only inside a running persistence system.
    cIQHResourceFile* Context() {
        if (!mContext && GetPersistSystem()) {
            cJBRefPtr<cIJBUnknown> holder(QHCreateResourceFile());
            holder->QueryInterface(kJBIID_cIQHResourceFile, reinterpret_cast<void**>(&mContext));
            if (mContext)
                mContext->OpenGroup(mKey.group, 0);
        }
        return mContext;
    }
    // The companion string table: the loaded one when the resource cache
    // has it, else a table bound to its key, which reads the record lazily.
    cJBRefPtr<cIQHStringTable> Names() {
        cJBRefPtr<cIQHStringTable> names;
        const cJBResourceKey key{kQHTypeTTAs, mKey.group, mKey.instance, 0};
        cIJBPersistResourceManager* manager = GetPersistServiceShared();
        if (!manager)
            return names;
        if (manager->IsResourceLoaded(key) &&
            manager->GetResource(key, kJBIID_cIQHStringTable, names.ReceiveInto(), 0, 0))
            return names;
        cJBRefPtr<cIJBUnknown> holder(QHCreateStringTable());
        if (holder->QueryInterface(kJBIID_cIQHStringTable, names.ReceiveInto()))
            names->SetTableKey(key);
        return names;
    }

    uint8_t mDirty = 0;
    int32_t mMotiveCount = 0;
    std::vector<cQHTreeTableEntry*> mEntries;
    cXKString mName;
    cIQHResourceFile* mContext = nullptr;
};

bool cQHTreeTable::Read(cXKIStream& stream) {
    int16_t first = 0, second = 0, count = 0;
    uint32_t version = 0;
    if (!stream.ReadInt16(&first) || !stream.ReadInt16(&second))
        return false;
    const bool current = first == -1 && second == -1;
    if (current) {
        uint32_t reserved = 0;
        if (!stream.ReadUInt32(&version) || !stream.ReadUInt32(&reserved) || !stream.ReadInt16(&count))
            return false;
    } else {
        count = first;
        version = static_cast<uint32_t>(static_cast<int32_t>(second));
        if (second < 8)
            return false;
        uint8_t ignored = 0;
        if (second >= 9 && !stream.ReadUInt8(&ignored))
            return false;
    }
    cQHVersionScope scope(stream, static_cast<int32_t>(version));
    for (int32_t i = 0; i < count; ++i) {
        cQHTreeTableEntry* entry = NewEntry(0);
        if (!entry->Read(stream)) {
            entry->Release();
            return false;
        }
        mEntries.push_back(entry);
    }
    if (current && static_cast<int32_t>(version) >= 71 && !stream.ReadString(mName))
        return false;
    return true;
}

bool cQHTreeTable::Write(cXKOStream& stream) {
    cQHVersionScope scope(stream, static_cast<int32_t>(kQHTreeTableVersion));
    if (!stream.WriteInt16(-1) || !stream.WriteInt16(-1) || !stream.WriteUInt32(kQHTreeTableVersion) ||
        !stream.WriteUInt32(0) || !stream.WriteInt16(static_cast<int16_t>(mEntries.size())))
        return false;
    for (int16_t i = 0; i < static_cast<int16_t>(mEntries.size()); ++i)
        if (!mEntries[static_cast<std::size_t>(i)]->Write(stream))
            return false;
    return stream.WriteString(mName);
}

void cQHTreeTable::NameEntries() {
    cJBRefPtr<cIQHStringTable> names = Names();
    for (cQHTreeTableEntry* entry : mEntries) {
        cXKString name;
        if (names)
            names->GetString(name, entry->GetIndex() + 1, kQHCurrentLanguage);
        if (name.Length() == 0) {
            if (cIQHResourceFile* context = Context())
                context->GetResourceName(kQHTypeBHAV, static_cast<uint16_t>(entry->GetActionTree()), name);
            if (name.Length() == 0)
                name.Format("?%d", entry->GetActionTree());
        }
        entry->SetName(name);
    }
}

bool cQHTreeTable::LoadFromRecord(cIJBPersistDBRecord* record) {
    if (!record)
        return false;
    if (const cJBResourceKey* key = record->GetKey())
        mKey = *key;
    if (mContext) {
        mContext->Release();
        mContext = nullptr;
    }
    cXKIStream* stream = nullptr;
    if (!record->QueryInterface(kJBIID_cXKIStream, reinterpret_cast<void**>(&stream)) || !stream)
        return false;
    if (QHReadNameField(*stream, mName)) {
        RemoveAll();
        // A short or old table keeps the entries read so far.
        Read(*stream);
    }
    stream->Release();
    NameEntries();
    return true;
}

bool cQHTreeTable::SaveToRecord(cIJBPersistDBRecord* record) {
    if (!record)
        return false;
    cXKOStream* stream = nullptr;
    if (!record->QueryInterface(kJBIID_cXKOStream, reinterpret_cast<void**>(&stream)) || !stream)
        return false;
    const bool written = QHWriteNameField(*stream, mName) && Write(*stream);
    stream->Release();
    if (!written)
        return false;
    cJBRefPtr<cIQHStringTable> names = Names();
    if (!names)
        return true;
    // Entry names go to string index + 1; Debug Only entries are marked in
    // the comment.
    std::vector<bool> used;
    for (cQHTreeTableEntry* entry : mEntries) {
        const int32_t at = entry->GetIndex() + 1;
        if (at < 1)
            continue;
        names->SetString(*entry->GetNameString(), at, 0);
        if (entry->GetDebugOnly()) {
            cXKString comment;
            names->GetComment(comment, at);
            if (comment.Length() == 0 || comment.CStr()[0] != '!') {
                comment.InsertChars(0, "!", 1);
                names->SetComment(comment, at);
            }
        }
        if (used.size() < static_cast<std::size_t>(at) + 1)
            used.resize(static_cast<std::size_t>(at) + 1);
        used[at] = true;
    }
    const int32_t count = names->GetCount(0);
    for (int32_t i = 1; i <= count; ++i) {
        if (static_cast<std::size_t>(i) < used.size() && used[i])
            continue;
        names->SetString(cXKString(), i, 0);
        names->SetComment(cXKString(), i);
    }
    names->Save();
    return true;
}

// ---------------------------------------------------------------- factory

class cQHTreeTableFactory final : public cJBResourceFactory {
public:
    // Reads and writes go through the record's own stream parts.
    bool ReadResource(cIJBPersistResource* resource, cIJBPersistDBRecord* record) override {
        cJBRefPtr<cIQHTreeTable> table;
        return resource && resource->QueryInterface(kJBIID_cIQHTreeTable, table.ReceiveInto()) &&
               table->LoadFromRecord(record);
    }
    bool WriteResource(cIJBPersistResource* resource, cIJBPersistDBRecord* record) override {
        cJBRefPtr<cIQHTreeTable> table;
        return resource && resource->QueryInterface(kJBIID_cIQHTreeTable, table.ReceiveInto()) &&
               table->SaveToRecord(record);
    }

protected:
    bool DoCreateResource(uint32_t type, uint32_t iid, void** out) override {
        if (type != kQHTypeTTAB)
            return false;
        cJBRefPtr<cIQHTreeTable> table(new cQHTreeTable(kQHTreeTableFactoryMotives));
        table->Init(kQHTreeTableFactoryMotives);
        return table->QueryInterface(iid, out);
    }
    bool DoReadResource(cIJBPersistResource*, cIJBPersistDBSerialRecord*) override { return false; }
    bool DoWriteResource(cIJBPersistResource*, cIJBPersistDBSerialRecord*) override { return false; }
};

}  // namespace

cIJBUnknown* QHCreateTreeTable() {
    return static_cast<cIQHTreeTable*>(new cQHTreeTable(0));
}
cIJBUnknown* QHCreateTreeTableEntry() {
    return static_cast<cIQHTreeTableEntry*>(new cQHTreeTableEntry);
}
cIJBUnknown* QHCreateTreeTableFactory() {
    return static_cast<cIJBResourceFactory*>(new cQHTreeTableFactory);
}
