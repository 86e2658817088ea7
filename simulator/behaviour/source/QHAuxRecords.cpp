#include "simulator/behaviour/h/QHAuxRecords.h"

#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/maths/h/JBFloat.h"
#include "framework/maths/h/JBVector.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHObjectInstance.h"

namespace {

sQHAuxRecordServices gServices;

class cQHRankedItem final : public cJBUnknownImplOf<cIQHRankedItem> {
public:
    ~cQHRankedItem() override { ReleaseEntry(); }

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHRankedItem*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHRankedItem});
    }
    int32_t GetItemId() override { return mItemId; }
    int16_t GetLevel() override { return mLevel; }
    bool TestEntryA(int16_t value) override { return mEntry && mEntry->TestA(value); }
    bool TestEntryB(int16_t value) override { return mEntry && mEntry->TestB(value); }
    bool IsValid() override { return mItemId != 0; }
    bool Equals(cIQHRankedItem* other) override {
        return other && other->GetItemId() == mItemId && other->GetLevel() == mLevel;
    }
    bool NotEquals(cIQHRankedItem* other) override { return !Equals(other); }
    cIQHItemCatalogEntry* GetEntry() override { return mEntry; }

    void SetRankedItem(cIQHRankedItemSource* source, int16_t bonus) override {
        if (!source || !IsListedObjectId(static_cast<uint32_t>(source->GetItemId()))) {
            Clear();
            return;
        }
        mItemId = source->GetItemId();
        cIQHItemCatalogEntry* entry = nullptr;
        cIQHItemCatalog* catalog = gServices.itemCatalog ? gServices.itemCatalog() : nullptr;
        if (!catalog || !catalog->GetEntry(mItemId, &entry))
            entry = nullptr;
        ReleaseEntry();
        mEntry = entry;
        if (!mEntry) {
            mItemId = 0;
            mLevel = 0;
            return;
        }
        const uint16_t value = source->GetValue(0);
        if (value >= 999)
            mLevel = 3;
        else if (value >= 666)
            mLevel = static_cast<int16_t>(bonus + 2);
        else if (value >= 333)
            mLevel = static_cast<int16_t>(bonus + 1);
        else
            mLevel = bonus;
    }

private:
    void Clear() {
        mItemId = 0;
        mLevel = 0;
        ReleaseEntry();
    }
    void ReleaseEntry() {
        if (cIQHItemCatalogEntry* entry = mEntry) {
            mEntry = nullptr;
            entry->Release();
        }
    }

    int32_t mItemId = 0;
    int16_t mLevel = 0;
    cIQHItemCatalogEntry* mEntry = nullptr;  // held
};

}  // namespace

void QHSetAuxRecordServices(const sQHAuxRecordServices& services) { gServices = services; }

cIQHRankedItem* MakeRankedItemReference(cIQHRankedItemSource* source, int16_t bonus) {
    if (!source || !IsListedObjectId(static_cast<uint32_t>(source->GetItemId())))
        return nullptr;
    auto* item = new cQHRankedItem;
    item->AddRef();
    item->SetRankedItem(source, bonus);
    return item;
}

void SendKind5TileMessage(cIQHObjectInstance* object, const cJBVector3& position, uint8_t flag) {
    if (!object || !object->IsKind5() || !gServices.isKind5PositionValid || !gServices.isKind5PositionValid(position))
        return;
    cIJBMessageServer* server = GetMessageServer();
    if (!server)
        return;
    cJBRefPtr<cIJBMessage> message =
        cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(flag ? kQHMessageKind5Placed : kQHMessageKind5Removed));
    if (!message)
        return;
    cJBRefPtr<cQHKind5TileRecord> record(new cQHKind5TileRecord);
    record->flag = flag;
    record->tileX = FloatToInt32Saturated(position.x);
    record->tileY = FloatToInt32Saturated(position.y);
    record->level = FloatToInt32Saturated(position.z) + 1;
    record->objectId = flag ? static_cast<int16_t>(-1) : object->GetObjectId();
    message->SetInterface(record.Get());
    server->Send(message.Get());
}

void RotateTileOffset(int32_t direction, int32_t& x, int32_t& y) {
    const int32_t ox = x;
    const int32_t oy = y;
    switch (direction & 7) {
        case 0: break;
        case 2: x = -oy; y = ox; break;
        case 4: x = -ox; y = -oy; break;
        case 6: x = oy; y = -ox; break;
        default: x = 0; y = 0; break;
    }
}

void OffsetLocationVector(cQHLotPosition& out, const cQHLotPosition& location, float dy, float dx,
                          int32_t dlevel) {
    out = {location.x + dx, location.y + dy, location.level + dlevel};
}

bool PackedTileNotEqual(uint32_t a, uint32_t b) { return ((a ^ b) & 0x00FFFFFFu) != 0; }
