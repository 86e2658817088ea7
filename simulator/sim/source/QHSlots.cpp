#include "simulator/sim/h/QHSlots.h"

#include <cstdint>

#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHStringTable.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/sim/source/QHSimStreams.h"

namespace {

// Offsets, distances and scales of older layouts are in sixteenths of a tile.
constexpr float kSixteenth = 0.0625f;
constexpr uint32_t kMultiPositionBit = 0x20000;  // of word 1
constexpr int32_t kOldFacingModeABit = 0x200;
constexpr int32_t kOldFacingModeCBit = 0x400;

bool Bit(int32_t flags, int bit) { return (static_cast<uint32_t>(flags) >> bit & 1u) != 0; }
void PutBit(int32_t& flags, int bit, bool on) {
    const uint32_t mask = 1u << bit;
    flags = static_cast<int32_t>(on ? static_cast<uint32_t>(flags) | mask : static_cast<uint32_t>(flags) & ~mask);
}

// The bytes one record of a layout takes: every field has a fixed size.
uint64_t RecordBytes(int32_t v) {
    if (v <= 2)
        return 4 + 4 + (v >= 1 ? 4 : 2) + 2 + (v == 2 ? 2 : 0);
    uint64_t n = 2 + 12 + 16;         // type, offsets, three words and flags
    n += v >= 4 ? 4 : 0;              // target slot
    n += v >= 5 ? 12 + 8 : 0;         // distances, count word and second word
    n += v >= 7 ? 4 : 0;              // radius
    n += v >= 8 ? 4 : 0;              // height class
    n += v >= 9 ? 4 : 0;              // facing
    n += v >= 10 ? 4 : 0;             // scale
    n += v >= 64 ? 4 : 0;             // third word
    n += v >= 65 ? 4 : 0;             // slot id
    return n;
}

// ---------------------------------------------------------------- record

class cQHSlotRecord final : public cJBCountedSlotsOf<cQHSlotRecord, cIQHSlotRecord> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHSlotRecord*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBStreamable, kJBIID_cIQHSlotRecord});
    }

    // Always the newest layout.
    bool Write(cXKOStream& s) override {
        return s.WriteInt16(mType) && s.WriteFloat(mX) && s.WriteFloat(mY) && s.WriteFloat(mZ) &&
               s.WriteInt32(mWords[0]) && s.WriteInt32(mWords[1]) && s.WriteInt32(mWords[2]) &&
               s.WriteInt32(mFlags) && s.WriteInt32(mTargetSlot) && s.WriteFloat(mDistance[0]) &&
               s.WriteFloat(mDistance[1]) && s.WriteFloat(mDistance[2]) && s.WriteInt32(mCountWord) &&
               s.WriteInt32(mSecondWord) && s.WriteFloat(mRadius) && s.WriteInt32(mHeightClass) &&
               s.WriteInt32(mFacing) && s.WriteFloat(mScale) && s.WriteInt32(mThirdWord) && s.WriteInt32(mSlotId);
    }

    bool Read(cXKIStream& s) override {
        const int32_t v = QHGetStreamVersion(s, kQHSlotVersion);
        if (v < 0 || v > kQHSlotVersion)
            return false;
        // Read into a copy so that a record that breaks off changes nothing.
        cQHSlotRecord r(*this);
        if (!(v <= 2 ? r.ReadOldest(s, v) : r.ReadFields(s, v)))
            return false;
        if (v >= 8 && !s.ReadInt32(&r.mHeightClass))
            return false;
        if (v >= 9) {
            if (!s.ReadInt32(&r.mFacing))
                return false;
        } else if (Bit(r.mFlags, 9)) {
            r.mFacing = kQHFacingModeA;
            r.mFlags &= ~kOldFacingModeABit;
        } else if (Bit(r.mFlags, 10)) {
            r.mFacing = kQHFacingModeC;
            r.mFlags &= ~kOldFacingModeCBit;
        }
        if (v >= kQHSlotVersion) {
            if (!s.ReadFloat(&r.mScale))
                return false;
        } else if (v >= 10) {
            int32_t scale = 0;
            if (!s.ReadInt32(&scale))
                return false;
            r.mScale = static_cast<float>(scale) * kSixteenth;
        } else {
            r.mRadius *= kSixteenth;
        }
        r.mThirdWord = 0;
        if (v >= 64 && !s.ReadInt32(&r.mThirdWord))
            return false;
        r.mSlotId = -1;
        if (v >= 65 && !s.ReadInt32(&r.mSlotId))
            return false;
        CopyFields(r);
        return true;
    }
    uint32_t GetClassId() override { return 0; }

    int16_t GetType() override { return mType; }
    float GetOffsetX() override { return mX; }
    float GetOffsetY() override { return mY; }
    float GetOffsetZ() override { return mZ; }
    int32_t GetSecondWord() override { return mSecondWord; }
    int32_t GetThirdWord() override { return mThirdWord; }
    int32_t GetSlotId() override { return mSlotId; }
    void SetType(int16_t type) override { mType = type; }
    void SetOffsetX(float value) override { mX = value; }
    void SetOffsetY(float value) override { mY = value; }
    void SetOffsetZ(float value) override { mZ = value; }
    void SetSecondWord(int32_t value) override { mSecondWord = value; }
    void SetThirdWord(int32_t value) override { mThirdWord = value; }
    void SetSlotId(int32_t value) override { mSlotId = value; }
    int32_t GetCountWord() override { return mCountWord; }
    int32_t GetHeightClass() override { return mHeightClass; }
    void SetCountWord(int32_t value) override { mCountWord = value; }
    void SetHeightClass(int32_t value) override { mHeightClass = value; }
    int32_t GetWord(int32_t i) override { return i >= 0 && i < 3 ? mWords[i] : 0; }
    int32_t GetFlags() override { return mFlags; }
    int32_t GetTargetSlot() override { return mTargetSlot; }
    void SetWord(int32_t i, int32_t value) override {
        if (i >= 0 && i < 3)
            mWords[i] = value;
    }
    void SetFlags(int32_t value) override { mFlags = value; }
    void SetTargetSlot(int32_t value) override { mTargetSlot = value; }
    float GetDistanceA() override { return mDistance[0]; }
    float GetDistanceB() override { return mDistance[1]; }
    float GetDistanceC() override { return mDistance[2]; }
    void SetDistanceA(float value) override { mDistance[0] = value; }
    void SetDistanceB(float value) override { mDistance[1] = value; }
    void SetDistanceC(float value) override { mDistance[2] = value; }
    float GetRadius() override { return mRadius; }
    int32_t GetFacing() override { return mFacing; }
    float GetScale() override { return mScale; }
    void SetRadius(float value) override { mRadius = value; }
    void SetFacing(int32_t value) override { mFacing = value; }
    void SetScale(float value) override { mScale = value; }

    cQHSlotRecord() = default;
    ~cQHSlotRecord() override = default;

private:
    cQHSlotRecord(const cQHSlotRecord& other) : cJBCountedSlotsOf(other) { CopyFields(other); }
    void CopyFields(const cQHSlotRecord& o) {
        mType = o.mType;
        mX = o.mX;
        mY = o.mY;
        mZ = o.mZ;
        for (int i = 0; i < 3; ++i) {
            mWords[i] = o.mWords[i];
            mDistance[i] = o.mDistance[i];
        }
        mFlags = o.mFlags;
        mTargetSlot = o.mTargetSlot;
        mCountWord = o.mCountWord;
        mSecondWord = o.mSecondWord;
        mRadius = o.mRadius;
        mHeightClass = o.mHeightClass;
        mFacing = o.mFacing;
        mScale = o.mScale;
        mThirdWord = o.mThirdWord;
        mSlotId = o.mSlotId;
    }

    // Layouts 0 to 2: a position and a type.
    bool ReadOldest(cXKIStream& s, int32_t v) {
        if (!s.ReadFloat(&mX) || !s.ReadFloat(&mY))
            return false;
        mX *= kSixteenth;
        mY *= kSixteenth;
        if (v >= 1) {
            if (!s.ReadFloat(&mZ))
                return false;
        } else {
            int16_t z = 0;
            if (!s.ReadInt16(&z))
                return false;
            mZ = z;
        }
        int16_t discarded = 0;
        if (!s.ReadInt16(&mType) || (v == 2 && !s.ReadInt16(&discarded)))
            return false;
        mWords[0] = mWords[1] = mWords[2] = 0;
        mFlags = 0;
        return true;
    }

    // Layouts 3 to 71, up to the radius.
    bool ReadFields(cXKIStream& s, int32_t v) {
        if (!s.ReadInt16(&mType) || !s.ReadFloat(&mX) || !s.ReadFloat(&mY) || !s.ReadFloat(&mZ) ||
            !s.ReadInt32(&mWords[0]) || !s.ReadInt32(&mWords[1]) || !s.ReadInt32(&mWords[2]) ||
            !s.ReadInt32(&mFlags))
            return false;
        if (v < kQHSlotVersion) {
            mX *= kSixteenth;
            mY *= kSixteenth;
        }
        if (v >= 4 && !s.ReadInt32(&mTargetSlot))
            return false;
        if (v >= 5) {
            for (float& distance : mDistance) {
                if (v >= 67) {
                    if (!s.ReadFloat(&distance))
                        return false;
                    continue;
                }
                int32_t stored = 0;
                if (!s.ReadInt32(&stored))
                    return false;
                distance = static_cast<float>(stored) * (v >= 10 ? kSixteenth : 1.0f);
            }
            if (!s.ReadInt32(&mCountWord) || !s.ReadInt32(&mSecondWord))
                return false;
        }
        return v < 7 || s.ReadFloat(&mRadius);
    }

    int16_t mType = -1;
    float mX = 0.0f, mY = 0.0f, mZ = 0.0f;
    int32_t mWords[3] = {0, 0, 0};
    int32_t mFlags = 0;
    int32_t mTargetSlot = -1;
    float mDistance[3] = {1.0f, 1.0f, 1.0f};
    int32_t mCountWord = 0;
    int32_t mSecondWord = 0;
    float mRadius = 0.1875f;
    int32_t mHeightClass = 0;
    int32_t mFacing = kQHFacingModeB;
    float mScale = 1.0f;
    int32_t mThirdWord = 0;
    int32_t mSlotId = -1;
};

// ---------------------------------------------------------------- run-time slots

// The primary interface with the position, the id and the two words; Kind
// is the kind's own interface, answered under kKindIid.
template <class Derived, class Kind, uint32_t kKindIid>
class cQHSlotBase : public cJBCountedSlotsOf<Derived, cIQHSlot>, public Kind {
    using Counted = cJBCountedSlotsOf<Derived, cIQHSlot>;

public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHSlot*>(this), iid, out, {kJBIID_cIJBUnknown, kJBIID_cIQHSlot}) ||
               JBAnswerInterface(static_cast<Kind*>(this), iid, out, {kKindIid});
    }
    uint32_t AddRef() override { return Counted::AddRef(); }
    uint32_t Release() override { return Counted::Release(); }
    cIQHSlot* GetSlot() override { return this; }

    bool CopyFrom(cIQHSlotRecord* record) override {
        if (!record)
            return false;
        mX = record->GetOffsetX();
        mY = record->GetOffsetY();
        mZ = record->GetOffsetZ();
        mSlotId = -1;
        mSlotId = record->GetSlotId();
        mWord1 = record->GetSecondWord();
        mWord2 = record->GetThirdWord();
        return true;
    }
    float GetX() override { return mX; }
    float GetY() override { return mY; }
    float GetZ() override { return mZ; }
    int32_t GetSlotId() override { return mSlotId; }
    int32_t GetWord1() override { return mWord1; }
    int32_t GetWord2() override { return mWord2; }
    void SetX(float value) override { mX = value; }
    void SetY(float value) override { mY = value; }
    void SetZ(float value) override { mZ = value; }
    void SetSlotId(int32_t value) override { mSlotId = value; }
    void SetWord1(int32_t value) override { mWord1 = value; }
    void SetWord2(int32_t value) override { mWord2 = value; }

protected:
    float mX = 0.0f, mY = 0.0f, mZ = 0.0f;
    int32_t mSlotId = -1;
    int32_t mWord1 = 0;
    int32_t mWord2 = 0;
};

class cQHContainmentSlot final
    : public cQHSlotBase<cQHContainmentSlot, cIQHContainmentSlot, kJBIID_cIQHContainmentSlot> {
public:
    bool CopyFrom(cIQHSlotRecord* record) override {
        if (!cQHSlotBase::CopyFrom(record))
            return false;
        mHeldWord = 0;
        mCountWord = record->GetCountWord();
        SetHeightClass(record->GetHeightClass());
        return true;
    }
    int16_t GetHeldWord() override { return mHeldWord; }
    int32_t GetHeightClass() override { return mHeightClass; }
    int32_t GetCountWord() override { return mCountWord; }
    bool GetWord1Bit0() override { return (mWord1 & 1) != 0; }
    void SetHeldWord(int16_t value) override { mHeldWord = value; }
    // Each class stands at its own height; class 0 is told apart by the
    // height the slot already has.
    void SetHeightClass(int32_t heightClass) override {
        mHeightClass = heightClass;
        switch (heightClass) {
            case 0: mHeightClass = mZ == 0.0f ? 1 : 5; break;
            case 1: mZ = 0.0f; break;
            case 2: mZ = 2.5f; break;
            case 3:
            case 8: mZ = 4.15f; break;
            case 4: mZ = 5.15f; break;
            default: break;
        }
    }
    void SetCountWord(int32_t value) override { mCountWord = value; }
    // A class outside 1..32 has no bit of its own.
    uint32_t HeightClassMask(int32_t heightClass) override {
        if (heightClass == 13)
            return 0xFFFFFFFFu;
        return heightClass >= 1 && heightClass <= 32 ? 1u << (heightClass - 1) : 0;
    }

private:
    int16_t mHeldWord = 0;
    int32_t mHeightClass = 0;
    int32_t mCountWord = 50;
};

class cQHRoutingSlot final : public cQHSlotBase<cQHRoutingSlot, cIQHRoutingSlot, kJBIID_cIQHRoutingSlot> {
public:
    bool CopyFrom(cIQHSlotRecord* record) override {
        if (!cQHSlotBase::CopyFrom(record))
            return false;
        mFlags = record->GetFlags();
        for (int i = 0; i < 3; ++i)
            mWords[i] = record->GetWord(i);
        mTargetSlot = record->GetTargetSlot();
        mDistance[0] = record->GetDistanceA();
        mDistance[1] = record->GetDistanceB();
        mDistance[2] = record->GetDistanceC();
        mRadius = record->GetRadius();
        mFacing = record->GetFacing();
        mScale = record->GetScale();
        return true;
    }
    int32_t GetFlags() override { return mFlags; }
    bool IsUndirected() override {
        return (mFlags & 0xFF) == 0 && (static_cast<uint32_t>(mWord1) & kMultiPositionBit) == 0;
    }
    void ClearDirections() override { mFlags &= ~0xFF; }
    bool HasDirection(int32_t d) override { return d >= 0 && d < 32 && Bit(mFlags, d); }
    void AddDirection(int32_t d) override {
        if (d >= 0 && d < 8)
            PutBit(mFlags, d, true);
    }
    bool IsFacingModeA() override { return mFacing == kQHFacingModeA; }
    void SetFacingModeA() override { mFacing = kQHFacingModeA; }
    bool IsFacingModeB() override { return mFacing == kQHFacingModeB; }
    void SetFacingModeB() override { mFacing = kQHFacingModeB; }
    bool IsFacingModeC() override { return mFacing == kQHFacingModeC; }
    void SetFacingModeC() override { mFacing = kQHFacingModeC; }
    int32_t GetFacing() override { return mFacing; }
    void SetFacing(int32_t d) override {
        if (d >= 0 && d < 8)
            mFacing = d;
    }
    bool GetFlag11() override { return Bit(mFlags, 11); }
    void SetFlag11(bool on) override { PutBit(mFlags, 11, on); }
    bool DropsWallPreference() override { return Bit(mFlags, 19); }
    void SetDropsWallPreference(bool on) override { PutBit(mFlags, 19, on); }
    bool GetFlag26() override { return Bit(mFlags, 26); }
    void SetFlag26(bool on) override { PutBit(mFlags, 26, on); }
    bool SubtractsReach() override { return Bit(mFlags, 27); }
    void SetSubtractsReach(bool on) override { PutBit(mFlags, 27, on); }
    bool SearchesAllDirections() override { return Bit(mFlags, 20); }
    void SetSearchesAllDirections(bool on) override { PutBit(mFlags, 20, on); }
    void SetRandomized(bool on) override { PutBit(mFlags, 13, on); }
    bool IsRandomized() override { return Bit(mFlags, 13); }
    void SetPrefersCurrentPosition(bool on) override { PutBit(mFlags, 18, !on); }
    bool PrefersCurrentPosition() override { return !Bit(mFlags, 18); }
    void SetFlag14(bool on) override { PutBit(mFlags, 14, on); }
    bool GetFlag14() override { return Bit(mFlags, 14); }
    void SetFlag15(bool on) override { PutBit(mFlags, 15, on); }
    bool GetFlag15() override { return Bit(mFlags, 15); }
    void SetFlag24(bool on) override { PutBit(mFlags, 24, on); }
    bool GetFlag24() override { return Bit(mFlags, 24); }
    void SetUsesAlternateLocation(bool on) override { PutBit(mFlags, 16, on); }
    bool UsesAlternateLocation() override { return Bit(mFlags, 16); }
    void SetFlag21(bool on) override { PutBit(mFlags, 21, on); }
    bool GetFlag21() override { return Bit(mFlags, 21); }
    bool GetFlag22() override { return Bit(mFlags, 22); }
    bool GetFlag23() override { return Bit(mFlags, 23); }
    bool BothBits21And25() override { return Bit(mFlags, 21) && Bit(mFlags, 25); }
    float GetDistanceA() override { return mDistance[0]; }
    float GetDistanceB() override { return mDistance[1]; }
    float GetDistanceC() override { return mDistance[2]; }
    float GetScale() override { return mScale; }
    float GetRadius() override { return mRadius; }
    void SetRadius(float value) override { mRadius = value; }
    void SetDistances(float a, float b, float c) override {
        mDistance[0] = a;
        mDistance[1] = b;
        mDistance[2] = c;
    }
    void SetScale(float value) override { mScale = value; }
    int32_t GetWord(int32_t i) override { return i >= 0 && i < 3 ? mWords[i] : 0; }
    void SetWord(int32_t i, int32_t value) override {
        if (i >= 0 && i < 3)
            mWords[i] = value;
    }
    int32_t GetTargetSlot() override { return mTargetSlot; }
    bool GetFlag12() override { return Bit(mFlags, 12); }
    int32_t FirstDirection() override {
        for (int32_t d = 0; d < 8; ++d)
            if (Bit(mFlags, d))
                return d;
        return 0;
    }
    bool IgnoresTargetFacing() override { return Bit(mFlags, 9); }

private:
    int32_t mWords[3] = {0, 0, 0};
    int32_t mFlags = 0;
    int32_t mTargetSlot = -1;
    float mDistance[3] = {1.0f, 1.0f, 1.0f};
    float mRadius = 0.1875f;
    int32_t mFacing = kQHFacingModeB;
    float mScale = 1.0f;
};

class cQHTargetingSlot final
    : public cQHSlotBase<cQHTargetingSlot, cIQHTargetingSlot, kJBIID_cIQHTargetingSlot> {};

// ---------------------------------------------------------------- legacy record

class cQHSlotLegacyRecord final : public cJBCountedSlotsOf<cQHSlotLegacyRecord, cIQHSlotLegacyRecord> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHSlotLegacyRecord*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBStreamable, kJBIID_cIQHSlotLegacyRecord});
    }
    bool Write(cXKOStream& s) override {
        cQHVersionScope version(s, 1);
        return s.WriteInt32(mValue1) && s.WriteInt32(mValue2) && s.WriteInt32(mFlag ? 1 : 0) &&
               QHWriteCountedText(s, mText);
    }
    bool Read(cXKIStream& s) override {
        int32_t value1 = 0, value2 = 0, flag = 0;
        cXKString text;
        if (!s.ReadInt32(&value1) || !s.ReadInt32(&value2) || !s.ReadInt32(&flag) || !QHReadCountedText(s, text))
            return false;
        mValue1 = value1;
        mValue2 = value2;
        mFlag = flag != 0;
        mText = text;
        return true;
    }
    uint32_t GetClassId() override { return 0; }
    void SetValue1(int32_t value) override { mValue1 = value; }
    int32_t GetValue1() override { return mValue1; }
    void SetValue2(int32_t value) override { mValue2 = value; }
    int32_t GetValue2() override { return mValue2; }
    void SetFlag(bool on) override { mFlag = on; }
    bool GetFlag() override { return mFlag; }
    void SetText(const cIJBString& text) override { mText.AssignString(text); }
    const cIJBString& GetText() override { return mText; }

private:
    int32_t mValue1 = -1;
    int32_t mValue2 = -1;
    bool mFlag = false;
    cXKString mText;
};

// ---------------------------------------------------------------- resource

template <class I>
cJBRefPtr<I> New(cIJBUnknown* (*create)(), uint32_t iid) {
    cJBRefPtr<cIJBUnknown> held(create());
    cJBRefPtr<I> out;
    held->QueryInterface(iid, out.ReceiveInto());
    return out;
}

class cQHSlotResource final : public cJBPersistResource, public cIQHSlotResource {
public:
    cQHSlotResource() { mKey.type = kQHCLSID_cQHSlotResource; }

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHSlotResource*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBStreamable, kJBIID_cIQHSlotResource}) ||
               cJBPersistResource::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBPersistResource::AddRef(); }
    uint32_t Release() override { return cJBPersistResource::Release(); }

    bool Write(cXKOStream& s) override {
        cQHVersionScope version(s, kQHSlotVersion);
        bool ok = s.WriteUInt32(kQHTypeSLOT) && s.WriteUInt32(kQHSlotVersion) && s.WriteUInt32(0) &&
                  s.WriteUInt32(static_cast<uint32_t>(mRecords.size()));
        for (auto it = mRecords.begin(); ok && it != mRecords.end(); ++it)
            ok = (*it)->Write(s);
        return ok;
    }

    bool Read(cXKIStream& s) override {
        uint32_t type = 0, version = 0, ignored = 0, count = 0;
        if (!s.ReadUInt32(&type) || !s.ReadUInt32(&version) || !s.ReadUInt32(&ignored))
            return false;
        if (version == 0 || version > static_cast<uint32_t>(kQHSlotVersion))
            return false;
        const int32_t v = static_cast<int32_t>(version);
        cQHVersionScope scope(s, v);
        if (!s.ReadUInt32(&count) || !QHCountFits(s, count, RecordBytes(v)))
            return false;
        ClearRecords();
        for (uint32_t i = 0; i < count; ++i) {
            cJBRefPtr<cIQHSlotRecord> record = New<cIQHSlotRecord>(&QHCreateSlotRecord, kJBIID_cIQHSlotRecord);
            if (!record || !record->Read(s))
                return false;
            mRecords.push_back(record);
        }
        return true;
    }
    uint32_t GetClassId() override { return kQHTypeSLOT; }

    bool SetOwner(cIQHResourceFile* owner, int16_t nameList) override {
        mOwner = cJBRefPtr<cIQHResourceFile>(owner);
        mNameList = nameList;
        mNames.Reset();
        return true;
    }

    void GetSlotName(cIQHSlot* slot, cIJBString& out) override {
        if (!mNames && mNameList != 0 && mOwner) {
            mNames = New<cIQHStringTable>(&QHCreateStringTable, kJBIID_cIQHStringTable);
            if (mNames)
                mNames->Bind(mOwner.Get(), mNameList);
        }
        const int32_t id = slot ? slot->GetSlotId() : 0;
        if (mNames && id >= 1 && id <= mNames->GetCount(0))
            mNames->GetString(out, id, 0);
        else
            out.SetCStr("");
    }

    bool BuildSlots(const sQHSlotRequest& request) override {
        // A resource that was never loaded reads its records for this one
        // build and lets them go again.
        const bool selfLoaded = mKey.group == 0;
        if (selfLoaded && !LoadFromOwner(request.instance))
            return false;
        int32_t ordinal = 0;
        for (const cJBRefPtr<cIQHSlotRecord>& record : mRecords) {
            ++ordinal;
            switch (record->GetType()) {
                case kQHSlotTypeContainment:
                    Add(record.Get(), ordinal, &QHCreateContainmentSlot, kJBIID_cIQHContainmentSlot,
                        request.containment);
                    break;
                case kQHSlotTypeRouting:
                    Add(record.Get(), ordinal, &QHCreateRoutingSlot, kJBIID_cIQHRoutingSlot, request.routing);
                    break;
                case kQHSlotTypeTargeting:
                    Add(record.Get(), ordinal, &QHCreateTargetingSlot, kJBIID_cIQHTargetingSlot,
                        request.targeting);
                    break;
                default:
                    break;  // still counted: ids follow the records' places
            }
        }
        if (selfLoaded)
            ClearRecords();
        return true;
    }

    bool LoadFromOwner(int16_t instance) override {
        cIQHPersistSystem* persist = GetPersistSystem();
        return persist && mOwner &&
               persist->LoadTypedResource(this, mOwner.Get(), static_cast<uint16_t>(instance), nullptr) == 0;
    }

    bool StoreToOwner(int16_t instance, const JBSlotRecordList& records) override {
        if (&records != &mRecords) {
            const JBSlotRecordList copy = records;
            mRecords = copy;
        }
        cIQHPersistSystem* persist = GetPersistSystem();
        if (!persist || !mOwner ||
            persist->SaveTypedResource(this, mOwner.Get(), static_cast<uint16_t>(instance)) != 0)
            return false;
        // The stored resource answers lookups by its key from now on.
        mKey = {kQHCLSID_cQHSlotResource, mOwner->GetGroup(), static_cast<uint32_t>(static_cast<int32_t>(instance)),
                0};
        if (cIJBPersistResourceManager* manager = GetResourceManager())
            if (!manager->IsResourceLoaded(mKey))
                manager->AddResource(this);
        return true;
    }

    JBSlotRecordList& GetRecords() override { return mRecords; }
    void ClearRecords() override { mRecords.clear(); }
    cIJBPersistResource* GetResourcePart() override { return this; }

private:
    ~cQHSlotResource() override = default;

    template <class I>
    void Add(cIQHSlotRecord* record, int32_t ordinal, cIJBUnknown* (*create)(), uint32_t iid,
             std::vector<cJBRefPtr<I>>* list) {
        if (!list)
            return;
        cJBRefPtr<I> slot = New<I>(create, iid);
        if (!slot)
            return;
        cIQHSlot* base = slot->GetSlot();
        base->CopyFrom(record);
        if (record->GetSlotId() == -1)
            base->SetSlotId(ordinal);
        list->push_back(slot);
    }

    cJBRefPtr<cIQHResourceFile> mOwner;
    cJBRefPtr<cIQHStringTable> mNames;
    int16_t mNameList = 0;
    JBSlotRecordList mRecords;
};

}  // namespace

cIJBUnknown* QHCreateSlotResource() { return static_cast<cIQHSlotResource*>(new cQHSlotResource); }
cIJBUnknown* QHCreateSlotRecord() { return static_cast<cIQHSlotRecord*>(new cQHSlotRecord); }
cIJBUnknown* QHCreateContainmentSlot() { return static_cast<cIQHSlot*>(new cQHContainmentSlot); }
cIJBUnknown* QHCreateRoutingSlot() { return static_cast<cIQHSlot*>(new cQHRoutingSlot); }
cIJBUnknown* QHCreateTargetingSlot() { return static_cast<cIQHSlot*>(new cQHTargetingSlot); }
cIJBUnknown* QHCreateSlotLegacyRecord() { return static_cast<cIQHSlotLegacyRecord*>(new cQHSlotLegacyRecord); }
