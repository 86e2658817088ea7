#include "simulator/neighborhood/h/QHNeighborhoodObject.h"

#include <algorithm>
#include <cctype>
#include <cfenv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/diagnostics/h/XKDebug.h"
#include "framework/glue/h/JBWinProc.h"
#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHExchange.h"
#include "persist/game/h/QHFamily.h"
#include "persist/game/h/QHInventory.h"
#include "persist/game/h/QHInventoryToken.h"
#include "persist/game/h/QHLotDescription.h"
#include "persist/game/h/QHLotIdTable.h"
#include "persist/game/h/QHNeighborhood.h"
#include "persist/game/h/QHNeighbourhoodObjects.h"
#include "persist/game/h/QHStringTable.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/neighborhood/h/QHNeighborhoodNames.h"
#include "simulator/sim/h/QHInventories.h"
#include "simulator/sim/h/QHTuning.h"
#include "simulator/sim/source/QHSimStreams.h"

namespace {

constexpr uint32_t kTypeCounter = 0x0FDFB4F5;
constexpr uint32_t kTypeTextList = 0x53545223;  // STR#
constexpr uint32_t kTextListInstance = 500;
constexpr uint32_t kRecordTextKind = 0xAFE3C527;
constexpr uint32_t kDirNeighborhoods = 0x4C4324C5;
constexpr int32_t kMaxLotId = 32767;
constexpr int32_t kValueCount = 16;
// The smallest owner-record entry: a key and two empty token lists.
constexpr uint64_t kMinEntryBytes = 4 + 8;

// ASCII case folded, as names compare in the neighbourhood's maps.
int CompareNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const int x = std::tolower(static_cast<unsigned char>(*a));
        const int y = std::tolower(static_cast<unsigned char>(*b));
        if (x != y || x == 0)
            return x - y;
    }
}

struct sNameLess {
    bool operator()(const std::string& a, const std::string& b) const { return CompareNoCase(a.c_str(), b.c_str()) < 0; }
};

// A new owner record of the kind and key; one reference for the caller. The
// class is this library's own, so it is made directly and works without a
// running framework.
cIQHInventory* NewOwnerRecord(int16_t kind, int16_t key, uint32_t group) {
    cIJBUnknown* made = QHCreateInventory();
    cIQHInventory* record = nullptr;
    if (!made || !made->QueryInterface(kJBIID_cIQHInventory, reinterpret_cast<void**>(&record)) || !record)
        return nullptr;
    record->Init(kind, key);
    if (group != 0)
        record->SetOwnerGroup(group);
    return record;
}

cIQHDescribedRecord* AsDescriptor(cIJBUnknown* object) {
    cIQHDescribedRecord* descriptor = nullptr;
    if (object && object->QueryInterface(kJBIID_cIQHDescribedRecord, reinterpret_cast<void**>(&descriptor)) &&
        descriptor)
        descriptor->Release();  // the caller keeps the object alive
    return descriptor;
}

bool UserNeighborhoodsPath(cXKString& out) {
    return GetUserDirectory(kDirNeighborhoods, &out, 1, 0, static_cast<JBWord>(-1)) && out.Length() > 0;
}

void AppendSeparator(cXKString& path) {
    const uint32_t n = path.Length();
    if (n == 0 || (path.CStr()[n - 1] != '/' && path.CStr()[n - 1] != '\\'))
        path.AppendChars("/", 1);
}

class cQHNeighborhood final : public cJBPersistResource,
                              public cIQHNeighborhood,
                              public cIQHExchangeParticipant,
                              public cIJBMessageTarget {
public:
    cQHNeighborhood() {
        mKey.type = kQHTypeNeighborhood;
        mTerrainType.SetCStr("Temperate");
    }

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHNeighborhood*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHNeighborhood, kJBIID_cIJBStreamable}) ||
               JBAnswerInterface(static_cast<cIQHExchangeParticipant*>(this), iid, out,
                                 {kJBIID_cIQHExchangeParticipant}) ||
               cJBPersistResource::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBPersistResource::AddRef(); }
    uint32_t Release() override { return cJBPersistResource::Release(); }

    // ------------------------------------------------------------ record
    bool Write(cXKOStream& s) override {
        if (!s.WriteUInt32(kQHTypeNeighborhood) || !s.WriteInt32(kQHNeighborhoodVersion) || !s.WriteUInt32(0))
            return false;
        cQHVersionScope scope(s, kQHNeighborhoodVersion);
        bool ok = s.WriteUInt32(mTerrainWidth) && s.WriteUInt32(mTerrainHeight) && QHWriteStreamText(s, mTerrainType);
        for (int32_t i = 0; ok && i < kValueCount; ++i)
            ok = s.WriteUInt16(mValues[i]);
        cIQHInventory* own = OwnRecord();
        ok = ok && own && own->Write(s) && WriteMap(s, mLotRecords) && WriteMap(s, mKind2Records) &&
             WriteMap(s, mKind3Records) && s.WriteUInt8(mSavedFlag ? 1 : 0) && s.WriteUInt32(mFlags);
        return ok;
    }

    bool Read(cXKIStream& s) override {
        uint32_t tag = 0, reserved = 0;
        int32_t version = 0;
        if (!s.ReadUInt32(&tag) || !s.ReadInt32(&version) || !s.ReadUInt32(&reserved))
            return false;
        cQHVersionScope scope(s, version);
        if (version >= 107 && (!s.ReadUInt32(&mTerrainWidth) || !s.ReadUInt32(&mTerrainHeight)))
            return false;
        if (version >= 110 && !QHReadStreamText(s, mTerrainType))
            return false;
        for (int32_t i = 0; i < (version >= 20 ? kValueCount : 1); ++i)
            if (!s.ReadUInt16(&mValues[i]))
                return false;
        if (version >= 102) {
            cIQHInventory* own = OwnRecord();
            if (!own || !own->Read(s) || !ReadMap(s, mLotRecords, kQHOwnerLot) ||
                !ReadMap(s, mKind2Records, kQHOwnerFamily) || !ReadMap(s, mKind3Records, kQHOwnerNeighbour))
                return false;
        }
        if (version >= 111) {
            uint8_t saved = 0;
            if (!s.ReadUInt8(&saved))
                return false;
            mSavedFlag = saved != 0;
        }
        if (version >= 112) {
            if (!s.ReadUInt32(&mFlags))
                return false;
        } else {
            mFlags = 0;
        }
        return true;
    }
    uint32_t GetClassId() override { return kQHCLSID_cQHNeighborhood; }

    // ------------------------------------------------------------ life
    bool Init(cIJBUnknown* owner) override {
        if (mInitialised)
            return true;
        mInitialised = true;
        OwnRecord();
        SetRef(mOwner, owner);
        MessageIdsSubscribe(MessageIds(), static_cast<cIJBMessageTarget*>(this));
        return true;
    }
    bool Shutdown() override {
        mInitialised = false;
        Drop(mNeighborhoodRecord);
        SetRef(mMain, static_cast<cIQHNeighborhood*>(nullptr));
        SetRef(mLotRegistry, static_cast<cIJBUnknown*>(nullptr));
        SetRef(mOwner, static_cast<cIJBUnknown*>(nullptr));
        ReleaseLots();
        mNextLotNumber = 1;
        MessageIdsUnsubscribe(MessageIds(), static_cast<cIJBMessageTarget*>(this));
        return true;
    }
    bool Save() override {
        cIQHPersistSystem* persist = GetPersistSystem();
        return persist && persist->SaveResourceToSegment(this, nullptr);
    }
    bool IsFlagSet() override { return (mFlags & 1) != 0; }
    void SetFlag() override { mFlags |= 1; }
    cIQHNeighborhood* GetMainNeighborhood() override { return mMain; }
    void SetMainNeighborhood(cIQHNeighborhood* main) override {
        if (main != static_cast<cIQHNeighborhood*>(this))
            SetRef(mMain, main);
    }
    cIJBUnknown* GetLotRegistry() override { return mLotRegistry; }
    void SetLotRegistry(cIJBUnknown* registry) override { SetRef(mLotRegistry, registry); }
    cIJBUnknown* GetOwner() override { return mOwner; }
    cIJBPersistResource* GetResource() override { return this; }

    // The lot loader calls this when a family moves onto a lot. The clock
    // and the "reset lot" event belong to the simulator and the object
    // module, which do not answer those operations yet: only the family's
    // state flag is cleared.
    void MoveInFamily(cIQHFamily* family, cIJBUnknown*, cIJBUnknown*) override {
        if (family)
            family->SetFlag4(0);
    }

    // ------------------------------------------------------------ lots
    bool LoadLots() override {
        if (mLotsLoaded)
            return true;
        const uint32_t group = Group();
        mLotsLoaded = true;
        cIQHPersistSystem* persist = GetPersistSystem();
        if (!persist)
            return true;
        JBResourceKeyList keys;
        persist->GetGroupKeysOfType(keys, group, kQHCLSID_cQHLot);
        for (const cJBResourceKey& key : keys) {
            cJBRefPtr<cIQHLot> lot;
            if (!persist->GetResource(key, kJBIID_cIQHLot, lot.ReceiveInto(), 0, 0) || !lot)
                continue;
            const int32_t id = lot->GetId();
            if (id == 0)
                continue;
            if (id < 1 || id > kMaxLotId) {
                XK_DEBUG_LOG("Neighborhood", 1, "cQHNeighborhood::LoadLots: lot id %d is out of range.\n", id);
                continue;
            }
            if (id >= mNextLotNumber)
                mNextLotNumber = id + 1;
            lot->SetId(id);
            if (cIJBPersistResource* resource = lot->GetResourceInterface())
                resource->SetKey(cJBResourceKey{kQHCLSID_cQHLot, group, static_cast<uint32_t>(id), 0});
            if (!OpenLotPackage(lot.Get()))
                continue;
            if (cIQHLotDescription* description = lot->GetDescription())
                description->SetFlags(kQHLotFlagChanged);
            InsertLot(lot.Get());
        }
        return true;
    }
    void UnloadLots() override {
        mLotsLoaded = false;
        if (cIJBPersistResourceManager* manager = GetResourceManager())
            for (auto& [id, lot] : mLots)
                if (cIJBPersistResource* resource = lot->GetResourceInterface()) {
                    cJBResourceKey key;
                    resource->GetKey(key);
                    manager->ReleaseResource(key);
                }
        ReleaseLots();
        mNextLotNumber = 1;
    }
    bool SaveLots() override {
        if (!mLotsLoaded)
            return true;
        cIQHPersistSystem* persist = GetPersistSystem();
        JBResourceKeyList stale;
        if (persist)
            persist->GetGroupKeysOfType(stale, Group(), kQHCLSID_cQHLot);
        bool ok = true;
        for (auto& [id, lot] : mLots) {
            cIQHLotDescription* description = lot->GetDescription();
            if (description && description->HasFlags(kQHLotFlagChanged))
                ok = SaveLot(lot) && ok;
            const cJBResourceKey own{kQHCLSID_cQHLot, Group(), static_cast<uint32_t>(id), 0};
            std::erase_if(stale, [&](const cJBResourceKey& k) { return k == own; });
        }
        // What is left names lots that no longer exist.
        if (persist)
            for (const cJBResourceKey& key : stale)
                persist->DeleteResource(key);
        return ok;
    }
    bool OnLotRemoved(int32_t lotId) override {
        auto it = mLots.find(lotId);
        if (it == mLots.end())
            return false;
        cIQHLot* lot = it->second;
        if (!lot)
            return true;
        if (lot->GetLotKind() == 3) {
            QHOwnerRecordPos begin, end;
            Kind3RecordsBegin(begin);
            Kind3RecordsEnd(end);
            for (uint32_t kind : {0x0EAA2454u, 0x2EAA244Cu})
                for (auto r = begin; r != end; ++r) {
                    cIQHInventory* record = r->second;
                    bool matched = false;
                    for (auto* t = record->SingularBegin(); t != record->SingularEnd(); ++t)
                        if ((*t)->GetGuid() == kind && (*t)->GetPropertyCount() > 0 &&
                            static_cast<int16_t>((*t)->GetProperty(0)) == static_cast<int16_t>(lotId)) {
                            (*t)->AddFlags(4);
                            matched = true;
                        }
                    if (matched)
                        record->SetSingularDirty(true);
                }
        }
        return true;
    }
    bool SaveLot(cIQHLot* lot) override {
        if (!lot)
            return false;
        cIQHPersistSystem* persist = GetPersistSystem();
        cIJBPersistResource* resource = lot->GetResourceInterface();
        if (!persist || !resource)
            return false;
        const cJBResourceKey key{kQHCLSID_cQHLot, Group(), static_cast<uint32_t>(lot->GetId()), 0};
        persist->DeleteResource(key);
        resource->SetKey(key);
        if (!persist->SaveResourceToSegment(resource, nullptr))
            return false;
        const bool ok = lot->StoreTexts(lot->GetId(), Group()) || true;
        if (ok)
            if (cIQHLotDescription* description = lot->GetDescription())
                description->ClearFlags(kQHLotFlagChanged);
        return ok;
    }

    // A lot without saved simulator state is valued by its size; the saved
    // state, the catalog's factor and business records are not reachable
    // from here yet (see the closing note).
    bool GetLotValue(sQHLotValueRequest& request) override {
        cIQHLot* lot = GetLot(request.lotId);
        if (!lot) {
            request.value = 0;
            request.flagA = request.flagB = false;
            return true;
        }
        sQHLotBounds b;
        lot->GetBounds(b);
        const int64_t w = static_cast<int64_t>(static_cast<double>(b.x1 - b.x0) * 10.0);
        const int64_t d = static_cast<int64_t>(static_cast<double>(b.y1 - b.y0) * 10.0);
        const float product = 6.5f * static_cast<float>(w * d) * 0.01f;
        const int save = std::fegetround();
        std::fesetround(FE_TONEAREST);
        const double rounded = std::nearbyint(static_cast<double>(product));
        std::fesetround(save);
        int64_t value = static_cast<int64_t>(100.0 * rounded) - 1000;
        request.flagA = false;
        request.flagB = true;
        cIQHDescribedRecord* owner = AsDescriptor(mOwner);
        if (request.applyFactor && owner && owner->GetKind() == 2) {
            const uint32_t type = lot->GetLotKind();
            if (type == 2)
                value = 0;
            // The university deposit factor is 1.0 while the tunables are
            // absent.
        }
        request.value = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
        return true;
    }
    uint16_t GetValue(int32_t index) override { return index >= 0 && index < kValueCount ? mValues[index] : 0; }
    void SetValue(int32_t index, uint16_t value) override {
        if (index >= 0 && index < kValueCount)
            mValues[index] = value;
    }
    // No object filter component exists: nothing to do.
    void FinishMoveIn() override {}
    void CheckLotObjects(cIJBString&) override {}
    void RestorePersonData(cIJBUnknown*) override {}
    void StorePersonData(cIJBUnknown*) override {}
    bool GetDefaultIdEntry(int32_t, int32_t& id, int32_t& kind) override {
        id = kind = 0;
        return false;
    }
    int32_t GetDefaultIdCount() override { return 0; }
    int32_t GetLayoutHistoryFillValue() override { return 0; }
    float GetYardScoreMultiplier() override { return 1.0f; }
    float GetLotSizeWeight() override { return 1.0f; }
    void SaveOwnerRecords() override {
        if (mMain)
            mMain->SaveOwnerRecords();
    }

    // ------------------------------------------------------------ owner records
    cIQHInventory* GetNeighborhoodRecord() override { return mMain ? mMain->GetNeighborhoodRecord() : OwnRecord(); }
    cIQHInventory* GetLotRecord(int32_t lotId) override {
        const int16_t key = static_cast<int16_t>(lotId);
        if (auto it = mLotRecords.find(key); it != mLotRecords.end())
            return it->second;
        if (key == 0 && mMain)
            return mMain->GetLotRecord(0);
        if (key != 0 && mLots.find(lotId) == mLots.end())
            if (cIQHLotRegistry* registry = Registry())
                return registry->GetLotRecordForUpdate(lotId);
        return MakeRecord(mLotRecords, kQHOwnerLot, key, Group());
    }
    cIQHInventory* GetKind2Record(int32_t familyId) override {
        if (mMain)
            return mMain->GetKind2Record(familyId);
        const int16_t key = static_cast<int16_t>(familyId);
        if (auto it = mKind2Records.find(key); it != mKind2Records.end())
            return it->second;
        return MakeRecord(mKind2Records, kQHOwnerFamily, key, Group());
    }
    // The neighbour's group comes from the neighbour registry, which is not
    // built yet: the group stays unset, as for an unknown neighbour.
    cIQHInventory* GetKind3Record(int32_t neighbourId) override {
        if (mMain)
            return mMain->GetKind3Record(neighbourId);
        const int16_t key = static_cast<int16_t>(neighbourId);
        if (auto it = mKind3Records.find(key); it != mKind3Records.end())
            return it->second;
        return MakeRecord(mKind3Records, kQHOwnerNeighbour, key, 0);
    }
    void ClearLotRecords() override { Clear(mLotRecords); }
    void ClearKind2Records() override { Clear(mKind2Records); }
    void ClearKind3Records() override { Clear(mKind3Records); }
    // The walk's order is kept; the records have no broadcast operation, so
    // each visit does nothing.
    void BroadcastToRecords(int32_t value) override {
        if (mMain)
            mMain->BroadcastToRecords(value);
    }
    void LotRecordsBegin(QHOwnerRecordPos& out) override { out = mLotRecords.begin(); }
    void LotRecordsEnd(QHOwnerRecordPos& out) override { out = mLotRecords.end(); }
    void Kind2RecordsBegin(QHOwnerRecordPos& out) override {
        if (mMain)
            mMain->Kind2RecordsBegin(out);
        else
            out = mKind2Records.begin();
    }
    void Kind2RecordsEnd(QHOwnerRecordPos& out) override {
        if (mMain)
            mMain->Kind2RecordsEnd(out);
        else
            out = mKind2Records.end();
    }
    void Kind3RecordsBegin(QHOwnerRecordPos& out) override {
        if (mMain)
            mMain->Kind3RecordsBegin(out);
        else
            out = mKind3Records.begin();
    }
    void Kind3RecordsEnd(QHOwnerRecordPos& out) override {
        if (mMain)
            mMain->Kind3RecordsEnd(out);
        else
            out = mKind3Records.end();
    }

    // ------------------------------------------------------------ terrain and lots
    float GetTerrainCellSize() override { return 10.0f; }
    void SetTerrainSize(uint32_t width, uint32_t height) override {
        mTerrainWidth = width;
        mTerrainHeight = height;
    }
    uint32_t GetTerrainWidth() override { return mTerrainWidth; }
    uint32_t GetTerrainHeight() override { return mTerrainHeight; }
    cIQHLot* GetFirstLot() override {
        mCursor = mLots.begin();
        return GetNextLot();
    }
    cIQHLot* GetNextLot() override {
        if (mCursor == mLots.end())
            return nullptr;
        return (mCursor++)->second;
    }
    cIQHLot* FindLotByName(const char* name) override {
        if (!name)
            return nullptr;
        int32_t id = 0;
        if (name[0] == '*' && std::sscanf(name + 1, "%d", &id) == 1)
            return GetLot(id);
        auto it = mLotsByName.find(name);
        return it == mLotsByName.end() ? nullptr : it->second;
    }
    cIQHLot* GetLot(int32_t lotId) override {
        auto it = mLots.find(lotId);
        return it == mLots.end() ? nullptr : it->second;
    }
    cIQHLot* FindLotAt(const sQHLotBounds& rect) override {
        for (auto& [id, lot] : mLots)
            if (Hits(id, lot, rect))
                return lot;
        return nullptr;
    }
    void FindLotsIn(const sQHLotBounds& rect, std::vector<int32_t>& outIds) override {
        outIds.clear();
        for (auto& [id, lot] : mLots)
            if (Hits(id, lot, rect) && std::find(outIds.begin(), outIds.end(), id) == outIds.end())
                outIds.push_back(id);
    }
    bool AddLot(cIQHLot* lot) override {
        if (!lot)
            return false;
        int32_t id = lot->GetId();
        if (id == 0 || id == -1) {
            id = NextFreeLotNumber();
            lot->SetId(id);
        }
        if (id < 1 || id > kMaxLotId)
            return false;
        if (mLots.emplace(id, lot).second)
            lot->AddRef();
        if (mLotsByName.emplace(lot->GetLotName(), lot).second)
            lot->AddRef();
        cXKString name;
        if (FormatLotNameForLot(name, lot, nullptr))
            lot->SetFileName(name);
        if (cIJBMessage* message = JBNewMessage(kQHMsgLotAdded)) {
            message->SetData1(static_cast<JBWord>(id));
            cXKString* folder = new cXKString;
            folder->SetCStr(FolderName(nullptr).c_str());
            message->SetString(folder);
            if (cIJBMessageServer* server = GetMessageServer())
                server->Post(message, false);
            message->Release();
        }
        if (cIQHLotRegistry* registry = Registry())
            registry->IndexLot(id);
        return true;
    }
    bool RemoveLot(int32_t lotId) override {
        auto it = mLots.find(lotId);
        if (it == mLots.end())
            return false;
        cIJBMessageServer* server = GetMessageServer();
        if (cIJBMessage* message = JBNewMessage(kQHMsgLotRemoving)) {
            message->SetData1(static_cast<JBWord>(lotId));
            if (server)
                server->Send(message);
            else
                OnLotRemoved(lotId);
            message->Release();
        }
        it = mLots.find(lotId);
        if (it == mLots.end())
            return true;
        cIQHLot* lot = it->second;
        DeleteLotPackage(lot);
        mLots.erase(it);
        for (auto n = mLotsByName.begin(); n != mLotsByName.end();)
            if (n->second == lot) {
                n->second->Release();
                n = mLotsByName.erase(n);
            } else {
                ++n;
            }
        if (auto r = mLotRecords.find(static_cast<int16_t>(lotId)); r != mLotRecords.end()) {
            r->second->Release();
            mLotRecords.erase(r);
        }
        lot->Release();
        if (cIJBMessage* message = JBNewMessage(kQHMsgLotRemoved)) {
            if (server)
                server->Post(message, false);
            message->Release();
        }
        if (cIQHLotRegistry* registry = Registry())
            registry->RebuildLotIndexExcept(lotId);
        return true;
    }
    bool RenameLot(cIQHLot* lot, const char* newName) override {
        if (!lot)
            return true;
        const std::string name = newName ? newName : "";
        if (!mLotsByName.emplace(name, lot).second)
            return false;
        lot->AddRef();
        const std::string old = lot->GetLotName();
        if (cIQHLotDescription* description = lot->GetDescription())
            description->SetName(name.c_str());
        if (auto it = mLotsByName.find(old); it != mLotsByName.end() && it->second == lot && CompareNoCase(old.c_str(), name.c_str()) != 0) {
            it->second->Release();
            mLotsByName.erase(it);
        }
        return true;
    }
    void SetTerrainType(const char* text) override { mTerrainType.SetCStr(text ? text : ""); }
    const char* GetTerrainType() override { return mTerrainType.CStr(); }
    // No render service draws arches here: the highlights are cleared and
    // nothing is drawn.
    void ShowRelationshipArches(cIQHFamily*) override { ClearLotHighlights(); }
    void ClearLotHighlights() override { mLotHighlights.clear(); }

    int32_t NextFreeLotNumber() override {
        int32_t n = mNextLotNumber < 1 ? 1 : mNextLotNumber;
        cXKString lots;
        const bool haveFolder = LotsFolder(nullptr, lots);
        while (n >= 1 && n <= kMaxLotId) {
            cXKString name;
            FormatLotName(name, n, nullptr);
            if (!haveFolder || !PackageExists(lots, name))
                break;
            ++n;
        }
        if (n > kMaxLotId)
            return 0;
        mNextLotNumber = n + 1;
        return n;
    }
    bool FormatLotName(cIJBString& out, int32_t lotNumber, cIJBUnknown* descriptor) override {
        char text[64 + kQHMaxPathNameLength];
        std::snprintf(text, sizeof text, "%s_Lot%d", FolderName(descriptor).c_str(), lotNumber);
        out.SetCStr(text);
        return lotNumber != 0;
    }
    bool FormatLotNameForLot(cIJBString& out, cIQHLot* lot, cIJBUnknown* descriptor) override {
        return lot && FormatLotName(out, lot->GetId(), descriptor);
    }
    bool GetSavedFlag() override { return mSavedFlag; }
    void SetSavedFlag(bool saved) override { mSavedFlag = saved; }

    // ------------------------------------------------------------ texts and counter
    cIQHStringTable* GetTextList() override {
        if (mMain)
            return mMain->GetTextList();
        if (!mTextList) {
            cIQHPersistSystem* persist = GetPersistSystem();
            const cJBResourceKey key{kTypeTextList, Group(), kTextListInstance, 1};
            if (persist)
                persist->GetStringTable(key, kJBIID_cIQHStringTable, mTextList.ReceiveInto());
        }
        return mTextList.Get();
    }
    int32_t BumpCounter(int32_t increment) override {
        if (mMain)
            return mMain->BumpCounter(increment);
        cIQHPersistSystem* persist = GetPersistSystem();
        if (!persist)
            return 0;
        const cJBResourceKey key{kTypeCounter, Group(), 0, 0};
        cJBRefPtr<cIJBPersistDBSegment> segment;
        if (!persist->FindBestSegmentInGroup(key, kJBIID_cIJBPersistDBSegment, segment.ReceiveInto()) || !segment)
            return 0;
        int32_t value = 1;
        if (segment->HasRecord(key)) {
            uint8_t bytes[4] = {};
            uint32_t size = sizeof bytes;
            if (segment->ReadRecord(key, bytes, size) < 0 || size < 4)
                return 0;
            value = static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
            value = static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(increment));
        }
        const uint8_t out[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
        return segment->WriteRecord(key, out, sizeof out) ? value : 0;
    }
    bool GetRecordText(int32_t key, cIJBString& out) override {
        if (mMain)
            return mMain->GetRecordText(key, out);
        if (!mNeighborhoodRecord)
            return false;
        for (auto* t = mNeighborhoodRecord->SingularBegin(); t != mNeighborhoodRecord->SingularEnd(); ++t)
            if ((*t)->GetGuid() == kRecordTextKind && (*t)->GetPropertyCount() > 2 && (*t)->GetProperty(1) == key) {
                cIQHStringTable* texts = GetTextList();
                return texts && texts->GetString(out, (*t)->GetProperty(2), kQHCurrentLanguage);
            }
        return false;
    }

    // ------------------------------------------------------------ merge
    bool AddRelated(cIQHExchangeResource*) override { return false; }
    bool Export(cIQHExchangeResource*) override { return true; }
    // The lot records and resident ids of a packaged lot, translated
    // through its id table. Business records have no class yet and stay
    // where they are.
    bool Import(cIQHExchangeResource* exchange) override {
        cJBRefPtr<cIQHLotIdTable> table;
        if (!exchange || !exchange->QueryInterface(kJBIID_cIQHLotIdTable, table.ReceiveInto()) || !table)
            return false;
        cJBRefPtr<cIJBUnknown> record;
        if (!table->QueryDelegate(kJBIID_cIJBUnknown, record.ReceiveInto()))
            return false;
        cIQHPersistSystem* persist = GetPersistSystem();
        cJBRefPtr<cIQHNeighborhood> source;
        const cJBResourceKey key{kQHTypeNeighborhood, table->GetGroupValue(), 1, 0};
        if (!persist || !persist->GetResource(key, kJBIID_cIQHNeighborhood, source.ReceiveInto(), 0, 0) || !source)
            return false;
        std::vector<int32_t> lots;
        table->GetLotEntries(lots);
        cIQHExchangeManifest* persons = table->GetPersonIdMap();
        for (int32_t old : lots) {
            int32_t mapped = 0;
            if (!table->FindMappedLot(old, mapped))
                continue;
            cIQHInventory* from = source->GetLotRecord(old);
            cIQHInventory* to = GetLotRecord(mapped);
            if (from && to && from != to) {
                to->ClearSingular(false);
                to->ClearCounted();
                for (int32_t i = 0; i < from->GetSingularCount(); ++i)
                    to->CopySingularFrom(from, i, true, false);
                for (int32_t i = 0; i < from->GetCountedCount(); ++i)
                    to->AddCountedFrom(from, i);
            }
            if (cIQHLot* lot = GetLot(mapped)) {
                uint32_t person = 0;
                const bool known = persons && persons->LookupSecond(static_cast<uint32_t>(lot->GetValueB()), person);
                lot->SetValueB(known ? static_cast<int32_t>(person) : 0);
            }
        }
        return true;
    }

    // ------------------------------------------------------------ messages
    bool DoMessage(cIJBMessage* message) override {
        if (!message)
            return false;
        switch (message->GetType()) {
            case kQHMsgOwnerLeftLots: {
                if (!message->HasData1())
                    return false;
                const int32_t owner = static_cast<int32_t>(message->GetData1());
                for (auto& [id, lot] : mLots)
                    if (lot->GetValueB() == owner) {
                        lot->SetValueB(0);
                        if (cIQHLotDescription* description = lot->GetDescription())
                            description->ClearFlags(kQHLotFlagOwned);
                        if (cIQHLotRegistry* registry = Registry())
                            registry->MarkNeighborhoodDirty(Group());
                    }
                return true;
            }
            case kQHMsgFamilyRemoved: {
                const int16_t family = static_cast<int16_t>(message->GetData1());
                if (auto it = mKind2Records.find(family); it != mKind2Records.end()) {
                    it->second->Release();
                    mKind2Records.erase(it);
                }
                return true;
            }
            case kQHMsgLotRemoving:
                if (!message->HasData1())
                    return false;
                OnLotRemoved(static_cast<int32_t>(message->GetData1()));
                return true;
            default:
                return false;
        }
    }

private:
    ~cQHNeighborhood() override {
        MessageIdsUnsubscribe(MessageIds(), static_cast<cIJBMessageTarget*>(this));
        ReleaseLots();
        Clear(mLotRecords);
        Clear(mKind2Records);
        Clear(mKind3Records);
        Drop(mNeighborhoodRecord);
        SetRef(mMain, static_cast<cIQHNeighborhood*>(nullptr));
        SetRef(mLotRegistry, static_cast<cIJBUnknown*>(nullptr));
        SetRef(mOwner, static_cast<cIJBUnknown*>(nullptr));
    }

    static const JBMessageIdSet& MessageIds() {
        static const JBMessageIdSet ids{kQHMsgFamilyRemoved, kQHMsgLotRemoving, kQHMsgOwnerLeftLots};
        return ids;
    }
    template <class T>
    static void SetRef(T*& slot, T* value) {
        if (slot == value)
            return;
        if (value)
            value->AddRef();
        if (slot)
            slot->Release();
        slot = value;
    }
    template <class T>
    static void Drop(T*& slot) {
        if (slot)
            slot->Release();
        slot = nullptr;
    }
    static void Clear(QHOwnerRecordMap& map) {
        for (auto& [key, record] : map)
            record->Release();
        map.clear();
    }
    void ReleaseLots() {
        for (auto& [id, lot] : mLots)
            lot->Release();
        for (auto& [name, lot] : mLotsByName)
            lot->Release();
        mLots.clear();
        mLotsByName.clear();
        mCursor = mLots.end();
    }

    uint32_t Group() {
        if (cIQHDescribedRecord* owner = AsDescriptor(mOwner)) {
            cJBResourceKey key;
            owner->GetRecordKey(key);
            if (key.group != 0)
                return key.group;
        }
        return mKey.group;
    }
    cIQHLotRegistry* Registry() {
        cIQHLotRegistry* registry = nullptr;
        if (mLotRegistry &&
            mLotRegistry->QueryInterface(kJBIID_cIQHLotRegistry, reinterpret_cast<void**>(&registry)) && registry)
            registry->Release();  // held through mLotRegistry
        return registry;
    }
    // The folder name of the descriptor, of this neighbourhood's owner when
    // null; "" when it has none or its name is not a safe path name.
    std::string FolderName(cIJBUnknown* descriptor) {
        cIJBUnknown* source = descriptor ? descriptor : mOwner;
        cIQHDescribedRecord* record = AsDescriptor(source);
        if (!record && source) {
            // A neighbourhood stands for its own descriptor.
            cJBRefPtr<cIQHNeighborhood> other;
            if (source->QueryInterface(kJBIID_cIQHNeighborhood, other.ReceiveInto()) && other)
                record = AsDescriptor(other->GetOwner());
        }
        const char* name = record ? record->GetFurtherA().CStr() : "";
        return QHIsSafePathName(name) ? name : "";
    }
    cIQHInventory* OwnRecord() {
        if (!mNeighborhoodRecord)
            mNeighborhoodRecord = NewOwnerRecord(kQHOwnerNeighborhood, 0, 0);
        return mNeighborhoodRecord;
    }
    static cIQHInventory* MakeRecord(QHOwnerRecordMap& map, int16_t kind, int16_t key, uint32_t group) {
        cIQHInventory* record = NewOwnerRecord(kind, key, group);
        if (record)
            map[key] = record;
        return record;
    }
    static bool WriteMap(cXKOStream& s, const QHOwnerRecordMap& map) {
        bool ok = s.WriteInt32(static_cast<int32_t>(map.size()));
        for (auto it = map.begin(); ok && it != map.end(); ++it)
            ok = s.WriteInt32(it->first) && it->second->Write(s);
        return ok;
    }
    // Counts are checked against the bytes left before anything grows; a
    // record that cannot be made or read fails the whole read, since its
    // bytes cannot be skipped without parsing them.
    static bool ReadMap(cXKIStream& s, QHOwnerRecordMap& map, int16_t kind) {
        int32_t count = 0;
        if (!s.ReadInt32(&count) || count < 0 || !QHCountFits(s, static_cast<uint64_t>(count), kMinEntryBytes))
            return false;
        Clear(map);
        for (int32_t i = 0; i < count; ++i) {
            int32_t rawKey = 0;
            if (!s.ReadInt32(&rawKey))
                return false;
            const int16_t key = static_cast<int16_t>(rawKey);
            cIQHInventory* record = NewOwnerRecord(kind, key, 0);
            if (!record)
                return false;
            if (!record->Read(s)) {
                record->Release();
                return false;
            }
            auto [it, inserted] = map.emplace(key, record);
            if (!inserted) {
                it->second->Release();
                it->second = record;
            }
        }
        return true;
    }
    static bool Hits(int32_t id, cIQHLot* lot, const sQHLotBounds& rect) {
        if (id == 0 || !lot)
            return false;
        if (cIQHLotDescription* description = lot->GetDescription())
            if (description->HasFlags(kQHLotFlagNotPlaceable))
                return false;
        sQHLotBounds b;
        lot->GetBounds(b);
        return std::min(b.x1, rect.x1) > std::max(b.x0, rect.x0) && std::min(b.y1, rect.y1) > std::max(b.y0, rect.y0);
    }
    // lots[id] unless taken; then lotsByName[name], and when the name is
    // taken the lot leaves lots again.
    void InsertLot(cIQHLot* lot) {
        const int32_t id = lot->GetId();
        if (!mLots.emplace(id, lot).second)
            return;
        lot->AddRef();
        if (mLotsByName.emplace(lot->GetLotName(), lot).second) {
            lot->AddRef();
        } else {
            mLots.erase(id);
            lot->Release();
        }
    }
    // The user "Lots" folder of the descriptor's neighbourhood.
    bool LotsFolder(cIJBUnknown* descriptor, cXKString& out) {
        const std::string folder = FolderName(descriptor);
        if (folder.empty() || !UserNeighborhoodsPath(out))
            return false;
        AppendSeparator(out);
        out.AppendChars(folder.c_str(), static_cast<uint32_t>(folder.size()));
        out.AppendChars("/Lots/", 6);
        return true;
    }
    static bool PackageExists(const cXKString& folder, const cIJBString& name) {
        cXKString path;
        path.SetCStr(folder.CStr());
        path.AppendChars(name.CStr(), name.Length());
        path.AppendChars(".package", 8);
        return PathExists(path);
    }
    // Mounts the lot's package from the neighbourhood's "Lots" folder,
    // trying "<folder>_Lot<id>" and then "<folder>_<lot name>".
    bool OpenLotPackage(cIQHLot* lot) {
        cXKString folder;
        if (!LotsFolder(nullptr, folder))
            return false;
        cIQHPersistSystem* persist = GetPersistSystem();
        cXKString name;
        FormatLotNameForLot(name, lot, nullptr);
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (attempt == 1) {
                name.SetCStr((FolderName(nullptr) + "_" + lot->GetLotName()).c_str());
            }
            if (!QHIsSafePathName(name.CStr())) {
                XK_DEBUG_LOG("Neighborhood", 1, "cQHNeighborhood::LoadLots: lot package name is not a file name.\n");
                continue;
            }
            if (!PackageExists(folder, name))
                continue;
            cXKString path;
            path.SetCStr(folder.CStr());
            path.AppendString(name);
            path.AppendChars(".package", 8);
            if (persist && !persist->IsFolderMounted(folder.CStr(), name.CStr(), kQHSegmentKindPackage))
                persist->MountPackageFile(path);
            lot->SetFileName(name);
            return true;
        }
        return false;
    }
    void DeleteLotPackage(cIQHLot* lot) {
        cXKString folder;
        const char* name = lot->GetName();
        if (!QHIsSafePathName(name) || !LotsFolder(nullptr, folder))
            return;
        cXKString path;
        path.SetCStr(folder.CStr());
        path.AppendChars(name, static_cast<uint32_t>(std::strlen(name)));
        path.AppendChars(".package", 8);
        if (cIQHPersistSystem* persist = GetPersistSystem(); persist && PathExists(path))
            persist->DeleteGroupOfFile(path, true);
    }

    uint16_t mValues[kValueCount] = {};
    uint32_t mTerrainWidth = 128;
    uint32_t mTerrainHeight = 128;
    cXKString mTerrainType;
    std::map<int32_t, cIQHLot*> mLots;
    std::map<std::string, cIQHLot*, sNameLess> mLotsByName;
    int32_t mNextLotNumber = 1;
    std::map<int32_t, cIQHLot*>::iterator mCursor = mLots.end();
    cIQHInventory* mNeighborhoodRecord = nullptr;
    QHOwnerRecordMap mLotRecords;
    QHOwnerRecordMap mKind2Records;
    QHOwnerRecordMap mKind3Records;
    uint32_t mFlags = 0;
    cJBRefPtr<cIQHStringTable> mTextList;
    std::map<int32_t, uint32_t> mLotHighlights;
    bool mInitialised = false;
    bool mSavedFlag = false;
    cIQHNeighborhood* mMain = nullptr;
    cIJBUnknown* mLotRegistry = nullptr;
    cIJBUnknown* mOwner = nullptr;
    bool mLotsLoaded = false;
};

}  // namespace

cIJBUnknown* QHCreateNeighborhood() { return static_cast<cIQHNeighborhood*>(new cQHNeighborhood); }

bool QHIsSafePathName(const char* name) {
    if (!name)
        return false;
    const std::size_t n = std::strlen(name);
    if (n == 0 || n > kQHMaxPathNameLength || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':')
            return false;
    }
    return true;
}
