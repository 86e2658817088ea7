#include "simulator/neighborhood/h/QHNeighborhoodLot.h"

#include <bit>
#include <cstring>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBPersistKey.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHLotDescription.h"
#include "persist/game/h/QHNeighbourhoodObjects.h"
#include "simulator/sim/h/QHLotDescriptions.h"
#include "simulator/sim/source/QHSimStreams.h"

namespace {

cIQHLotDescription* NewDescription() {
    cIJBUnknown* made = QHCreateLotDescription();
    cIQHLotDescription* description = nullptr;
    made->QueryInterface(kJBIID_cIQHLotDescription, reinterpret_cast<void**>(&description));
    return description;  // one reference, the query's
}

class cQHNeighborhoodLot final : public cJBPersistResource, public cIQHLot, public cIJBStreamable {
public:
    cQHNeighborhoodLot() : mLot(NewDescription()) { mKey.type = kQHCLSID_cQHLot; }

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHLot*>(this), iid, out, {kJBIID_cIQHLot}) ||
               JBAnswerInterface(static_cast<cIJBStreamable*>(this), iid, out, {kJBIID_cIJBStreamable}) ||
               cJBPersistResource::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBPersistResource::AddRef(); }
    uint32_t Release() override { return cJBPersistResource::Release(); }

    // ------------------------------------------------------------ placement
    void SetLot(cIQHLotDescription* description) override {
        if (description && description != mLot) {
            description->AddRef();
            mLot->Release();
            mLot = description;
        }
    }
    cIQHLotDescription* GetDescription() override { return mLot; }
    cIQHLot* Clone() override {
        auto* copy = new cQHNeighborhoodLot;
        copy->mX = mX;
        copy->mY = mY;
        copy->mElevation = mElevation;
        copy->mValueA = mValueA;
        copy->mValueB = mValueB;
        copy->mDescriptionText.SetCStr(mDescriptionText.CStr());
        cIQHLotDescription* held = copy->mLot;
        int32_t w = 0, h = 0;
        mLot->GetSize(w, h);
        held->SetSize(w, h);
        held->SetKind(mLot->GetKind());
        held->SetBaseFacing(mLot->GetBaseFacing());
        for (int32_t side = 0; side < 4; ++side)
            held->SetRoadSide(side, mLot->HasRoadSide(side));
        held->SetName(mLot->GetName());
        cXKString text;
        text.SetCStr(mLot->GetDescription());
        held->SetDescription(text);
        std::vector<float> heights;
        if (mLot->GetCornerHeights(heights))
            held->SetCornerHeights(heights);
        held->ClearFlags(~0u);
        held->SetFlags(mLot->GetFlags());
        copy->AddRef();
        return copy;
    }
    void SetFileName(const cIJBString& name) override { SetName(name.CStr()); }
    void SetName(const char* name) override {
        mName.SetCStr(name ? name : "");
        Changed();
    }
    const char* GetName() override { return mName.CStr(); }
    void SetPosition(int32_t x, int32_t y) override {
        mX = x;
        mY = y;
        Changed();
    }
    void GetPosition(int32_t& x, int32_t& y) override {
        x = mX;
        y = mY;
    }
    void GetFootprintSize(int32_t& width, int32_t& height) override {
        mLot->GetSize(width, height);
        if (((mFacing ^ mLot->GetBaseFacing()) & 1) != 0)
            std::swap(width, height);
    }
    void GetBounds(sQHLotBounds& out) override {
        int32_t w = 0, h = 0;
        GetFootprintSize(w, h);
        out = sQHLotBounds{mX, mY, mX + w, mY + h};
    }
    void GetUsableBounds(sQHLotBounds& out) override {
        GetBounds(out);
        const uint8_t r = GetRelativeFacing();
        for (int32_t side = 0; side < 4; ++side) {
            if (!mLot->HasRoadSide(side))
                continue;
            switch ((r + side) % 4) {
                case 0: ++out.x0; break;
                case 1: --out.y1; break;
                case 2: --out.x1; break;
                default: ++out.y0; break;
            }
        }
    }
    void SetElevation(float value) override {
        mElevation = value;
        Changed();
    }
    // No terrain object is reached from here yet: the value stays unknown
    // until someone sets it.
    float GetElevation() override { return mElevation; }
    void SetId(int32_t lotId) override {
        mValueA = lotId;
        Changed();
    }
    int32_t GetId() override { return mValueA; }
    const char* GetLotName() override { return mLot->GetName(); }
    void SetFacing(uint8_t facing) override {
        mFacing = facing;
        Changed();
    }
    uint8_t GetFacing() override { return mFacing; }
    uint8_t GetRelativeFacing() override { return static_cast<uint8_t>((mFacing - mLot->GetBaseFacing()) & 3); }
    cIJBStreamable* GetStreamableInterface() override { return this; }
    cIJBPersistResource* GetResourceInterface() override { return this; }
    void SetDescriptionText(const cIJBString& text) override {
        mDescriptionText.SetCStr(text.CStr() ? text.CStr() : "");
        Changed();
    }
    const char* GetDescriptionText() override { return mDescriptionText.CStr(); }
    uint32_t GetLotKind() override { return mLot->GetKind(); }
    int32_t GetValueB() override { return mValueB; }
    void SetValueB(int32_t value) override {
        if (value != mValueB) {
            mValueB = value;
            Changed();
        }
    }

    // ------------------------------------------------------------ record
    bool Write(cXKOStream& s) override {
        cIJBStreamable* lot = mLot->GetStreamableInterface();
        return s.WriteUInt16(kQHNeighborhoodLotVersion) && lot && lot->Write(s) &&
               s.WriteUInt32(static_cast<uint32_t>(mX)) && s.WriteUInt32(static_cast<uint32_t>(mY)) &&
               s.WriteFloat(mElevation) && s.WriteUInt32(static_cast<uint32_t>(mValueA)) && s.WriteUInt8(mFacing) &&
               QHWriteStreamText(s, mDescriptionText) && s.WriteUInt8(0) &&
               s.WriteUInt32(static_cast<uint32_t>(mValueB));
    }
    bool Read(cXKIStream& s) override {
        uint16_t version = 0;
        if (!s.ReadUInt16(&version))
            return false;
        if (version < 7)
            return true;
        cIJBStreamable* lot = mLot->GetStreamableInterface();
        if (!lot || !lot->Read(s))
            return false;
        if (version <= 9) {
            cXKString legacy;
            if (!QHReadStreamText(s, legacy))
                return false;
            mLot->SetName(legacy.CStr());
        }
        uint32_t x = 0, y = 0, valueA = 0, legacyFlags = 0, valueB = 0;
        float elevation = 0;
        if (!s.ReadUInt32(&x) || !s.ReadUInt32(&y) || !s.ReadFloat(&elevation))
            return false;
        if (version <= 11) {
            if (!s.ReadUInt32(&legacyFlags))
                return false;
            if (legacyFlags != 0)
                mLot->SetFlags(legacyFlags);
        }
        if (!s.ReadUInt32(&valueA))
            return false;
        uint8_t facing = mLot->GetBaseFacing();
        if (version >= 8 && !s.ReadUInt8(&facing))
            return false;
        cXKString text;
        if (version >= 11 && !QHReadStreamText(s, text))
            return false;
        uint8_t reserved = 0;
        if (version >= 13 && !s.ReadUInt8(&reserved))
            return false;
        if (version >= 14 && !s.ReadUInt32(&valueB))
            return false;
        mX = static_cast<int32_t>(x);
        mY = static_cast<int32_t>(y);
        mElevation = elevation;
        mValueA = static_cast<int32_t>(valueA);
        mFacing = facing;
        mDescriptionText.SetCStr(text.CStr());
        if (version >= 14)
            mValueB = static_cast<int32_t>(valueB);
        return true;
    }
    uint32_t GetClassId() override { return kQHCLSID_cQHLot; }

private:
    ~cQHNeighborhoodLot() override { mLot->Release(); }
    void Changed() { mLot->SetFlags(0); }

    int32_t mX = 0;
    int32_t mY = 0;
    cXKString mName;
    float mElevation = std::bit_cast<float>(kQHUnknownElevationBits);
    int32_t mValueA = -1;
    uint8_t mFacing = 0;
    int32_t mValueB = 0;
    cXKString mDescriptionText;
    cIQHLotDescription* mLot;
};

}  // namespace

cIJBUnknown* QHCreateNeighborhoodLot() { return static_cast<cIQHLot*>(new cQHNeighborhoodLot); }
