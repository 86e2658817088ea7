#include "simulator/sim/h/QHLotDescriptions.h"

#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBPersistKey.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHLotDescription.h"
#include "simulator/sim/source/QHSimStreams.h"

namespace {

class cQHLotDescription final : public cJBUnknownImplOf<cIQHLotDescription>,
                                public cIJBStreamable,
                                public cIJBPersistResource {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHLotDescription*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHLotDescription}) ||
               JBAnswerInterface(static_cast<cIJBStreamable*>(this), iid, out, {kJBIID_cIJBStreamable}) ||
               JBAnswerInterface(static_cast<cIJBPersistResource*>(this), iid, out, {kJBIID_cIJBPersistResource});
    }
    uint32_t AddRef() override { return cJBUnknownImplOf::AddRef(); }
    uint32_t Release() override { return cJBUnknownImplOf::Release(); }

    // ------------------------------------------------------------ description
    cIQHLotDescription* Clone() override {
        auto* copy = new cQHLotDescription(*this);
        copy->AddRef();
        return copy;
    }
    void SetSize(int32_t width, int32_t height) override {
        mWidth = width;
        mHeight = height;
        Changed();
    }
    void GetSize(int32_t& width, int32_t& height) override {
        width = mWidth;
        height = mHeight;
    }
    // One tile less for each road: sides 0 and 2 take from the width, 1
    // and 3 from the height.
    void GetUsableSize(int32_t& width, int32_t& height) override {
        width = mWidth - HasRoadSide(0) - HasRoadSide(2);
        height = mHeight - HasRoadSide(1) - HasRoadSide(3);
    }
    void SetKind(uint32_t kind) override {
        mKind = kind;
        Changed();
    }
    uint32_t GetKind() override { return mKind; }
    void SetBaseFacing(uint8_t facing) override {
        mBaseFacing = facing;
        Changed();
    }
    uint8_t GetBaseFacing() override { return mBaseFacing; }
    void SetRoadSide(int32_t side, bool on) override {
        if (side < 0 || side > 3)
            return;
        mRoads = static_cast<uint8_t>(on ? mRoads | (1u << side) : mRoads & ~(1u << side));
        Changed();
    }
    bool HasRoadSide(int32_t side) override { return side >= 0 && side <= 3 && (mRoads >> side & 1) != 0; }
    bool SetCornerHeights(const std::vector<float>& heights) override {
        int64_t corners = 0;
        if (!CornerCount(corners) || static_cast<int64_t>(heights.size()) != corners)
            return false;
        mHeights = heights;
        Changed();
        return true;
    }
    bool GetCornerHeights(std::vector<float>& out) override {
        int64_t corners = 0;
        if (mHeights.empty() || !CornerCount(corners) || static_cast<int64_t>(mHeights.size()) != corners)
            return false;
        out = mHeights;
        return true;
    }
    void SetNameString(const cIJBString& name) override { SetName(name.CStr()); }
    void SetName(const char* name) override {
        mName.SetCStr(name ? name : "");
        Changed();
    }
    const char* GetName() override { return mName.CStr(); }
    void SetDescription(const cIJBString& text) override {
        mDescription.SetCStr(text.CStr() ? text.CStr() : "");
        Changed();
    }
    const char* GetDescription() override { return mDescription.CStr(); }
    void SetFlags(uint32_t mask) override { mFlags |= mask | kQHLotChangedFlag; }
    void ClearFlags(uint32_t mask) override {
        mFlags &= ~mask;
        if (mask != kQHLotChangedFlag)
            mFlags |= kQHLotChangedFlag;
    }
    bool HasFlags(uint32_t mask) override { return (mFlags & mask) == mask; }
    uint32_t GetFlags() override { return mFlags; }
    cIJBStreamable* GetStreamableInterface() override { return this; }
    cIJBPersistResource* GetResourceInterface() override { return this; }

    // ------------------------------------------------------------ record
    bool Write(cXKOStream& s) override {
        bool ok = s.WriteUInt16(kQHLotDescriptionVersion) && s.WriteUInt32(static_cast<uint32_t>(mWidth)) &&
                  s.WriteUInt32(static_cast<uint32_t>(mHeight)) && s.WriteUInt8(static_cast<uint8_t>(mKind)) &&
                  s.WriteUInt8(mRoads) && s.WriteUInt8(mBaseFacing) && s.WriteUInt32(mFlags) &&
                  QHWriteStreamText(s, mName) && QHWriteStreamText(s, mDescription) &&
                  s.WriteUInt32(static_cast<uint32_t>(mHeights.size()));
        for (auto it = mHeights.begin(); ok && it != mHeights.end(); ++it)
            ok = s.WriteFloat(*it);
        return ok;
    }
    // Answers whether every field the version holds was there; older
    // versions leave what they do not hold as it was (the flags read 0).
    bool Read(cXKIStream& s) override {
        uint16_t version = 0;
        uint32_t width = 0, height = 0, flags = 0;
        uint8_t kind = 0;
        if (!s.ReadUInt16(&version) || !s.ReadUInt32(&width) || !s.ReadUInt32(&height) || !s.ReadUInt8(&kind) ||
            !s.ReadUInt8(&mRoads) || !s.ReadUInt8(&mBaseFacing))
            return false;
        mWidth = static_cast<int32_t>(width);
        mHeight = static_cast<int32_t>(height);
        mKind = kind;
        if (version >= 5 && !s.ReadUInt32(&flags))
            return false;
        mFlags = flags;
        if (version >= 6 && (!QHReadStreamText(s, mName) || !QHReadStreamText(s, mDescription)))
            return false;
        if (version >= 4) {
            uint32_t count = 0;
            if (!s.ReadUInt32(&count) || !QHCountFits(s, count, 4))
                return false;
            std::vector<float> heights;
            for (uint32_t i = 0; i < count; ++i) {
                float value = 0;
                if (!s.ReadFloat(&value))
                    return false;
                heights.push_back(value);
            }
            mHeights = std::move(heights);
        }
        return true;
    }
    uint32_t GetClassId() override { return kQHCLSID_cQHLotDescription; }

    // ------------------------------------------------------------ resource key
    void GetKey(cJBResourceKey& out) override { out = mKey; }
    bool SetKey(const cJBResourceKey& key) override { return mKey = key, true; }
    uint32_t GetType() override { return mKey.type; }
    uint32_t GetGroup() override { return mKey.group; }
    uint32_t GetInstance() override { return mKey.instance; }
    bool SetType(uint32_t v) override { return mKey.type = v, true; }
    bool SetGroup(uint32_t v) override { return mKey.group = v, true; }
    bool SetInstance(uint32_t v) override { return mKey.instance = v, true; }
    uint32_t GetRefCount() override { return mRefCount; }

    cQHLotDescription() = default;
    cQHLotDescription(const cQHLotDescription& other)
        : cJBUnknownImplOf(other),
          cIJBStreamable(),
          cIJBPersistResource(),
          mWidth(other.mWidth),
          mHeight(other.mHeight),
          mKind(other.mKind),
          mRoads(other.mRoads),
          mBaseFacing(other.mBaseFacing),
          mFlags(other.mFlags),
          mKey(other.mKey),
          mHeights(other.mHeights) {
        mName.SetCStr(other.mName.CStr());
        mDescription.SetCStr(other.mDescription.CStr());
    }

private:
    void Changed() { mFlags |= kQHLotChangedFlag; }
    // (width + 1) x (height + 1), in 64 bits; false for a negative size.
    bool CornerCount(int64_t& out) const {
        if (mWidth < 0 || mHeight < 0)
            return false;
        out = (int64_t{mWidth} + 1) * (int64_t{mHeight} + 1);
        return true;
    }

    int32_t mWidth = 0;
    int32_t mHeight = 0;
    uint32_t mKind = 0;
    uint8_t mRoads = 0;
    uint8_t mBaseFacing = 0;
    cXKString mName;
    cXKString mDescription;
    uint32_t mFlags = 0;
    cJBResourceKey mKey;
    std::vector<float> mHeights;
};

}  // namespace

cIJBUnknown* QHCreateLotDescription() {
    return static_cast<cIQHLotDescription*>(new cQHLotDescription);
}
