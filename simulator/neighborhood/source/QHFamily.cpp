#include "simulator/neighborhood/h/QHFamilyRecords.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocale.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHCatalogItems.h"
#include "persist/game/h/QHFamily.h"
#include "persist/game/h/QHFamilyHistory.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "persist/game/h/QHNeighborhood.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHStringTable.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/sim/h/QHSimulator.h"
#include "simulator/sim/source/QHSimStreams.h"

namespace {

constexpr uint32_t kFamilyType = 0x46414D49;  // FAMI
// The game state in which a lot is live and its household's money is the
// simulator's.
constexpr uint32_t kStateLot = 0x0BEA28C2;
constexpr int32_t kPersonDataId = 31;
// A member id takes four bytes in the record.
constexpr uint64_t kMemberBytes = 4;

constexpr uint32_t kFlag1 = 0x1, kFlag2 = 0x2, kFlag4 = 0x4, kFlag8 = 0x8;

bool HasInventoryId(int32_t id) {
    return id >= kQHFamilyFirstInventoryId && id <= kQHFamilyLastInventoryId;
}

// The household of the lot that is live now, when there is one.
cIQHFamily* LiveHousehold() {
    if (QHGetGameState() != kStateLot)
        return nullptr;
    auto* manager = QHGetNeighbourhoodManager();
    return manager ? manager->GetCurrentLotFamily() : nullptr;
}

// "allowCustomContent" = false leaves custom items out; a missing property
// allows them.
bool CustomContentAllowed() {
    cIJBFrameWork* framework = GetFrameWork();
    cJBRefPtr<cXKPropertyHolderBase> holder;
    if (!framework ||
        !framework->FindService(kJBSID_AppProperties, kJBIID_cXKPropertyHolderBase, holder.ReceiveInto()) ||
        !holder)
        return true;
    Any* value = holder->GetProperty("allowCustomContent");
    return !value || value->GetTypeId() != AnyBoolean::kTypeId || static_cast<AnyBoolean*>(value)->Get();
}

template <class I>
cJBRefPtr<I> Query(cIJBUnknown* object, uint32_t iid) {
    cJBRefPtr<I> out;
    if (object)
        object->QueryInterface(iid, out.ReceiveInto());
    return out;
}

using ItemMap = std::map<int32_t, cJBRefPtr<cIQHInventoryItem>>;

class cQHFamily final : public cJBPersistResource, public cIQHFamily {
public:
    cQHFamily() { mKey.type = kFamilyType; }

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHFamily*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHFamily, kJBIID_cIJBStreamable}) ||
               cJBPersistResource::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBPersistResource::AddRef(); }
    uint32_t Release() override { return cJBPersistResource::Release(); }

    // ------------------------------------------------------------ record

    bool Write(cXKOStream& s) override {
        cQHVersionScope version(s, static_cast<int32_t>(kQHFamilyRecordVersion));
        bool ok = s.WriteUInt32(kFamilyType) && s.WriteUInt32(kQHFamilyRecordVersion) && s.WriteUInt32(0) &&
                  s.WriteInt32(mLotId) && s.WriteInt32(mCurrentLotId) && s.WriteInt32(mSequenceNumber) &&
                  s.WriteInt32(GetFunds()) && s.WriteInt32(mFriendCount) && s.WriteInt32(static_cast<int32_t>(mFlags)) &&
                  s.WriteUInt32(static_cast<uint32_t>(mMembers.size()));
        for (int32_t member : mMembers)
            ok = ok && s.WriteInt32(member);
        return ok && s.WriteUInt32(mUniqueId) && s.WriteUInt32(mNeighborhoodKind) && s.WriteInt32(mLastSavedFunds);
    }

    // Fields change only when the whole record was read: a cut or corrupt
    // record leaves the family as it was.
    bool Read(cXKIStream& s) override {
        uint32_t type = 0, v = 0, reserved = 0;
        if (!s.ReadUInt32(&type) || !s.ReadUInt32(&v) || !s.ReadUInt32(&reserved))
            return false;
        cQHVersionScope version(s, static_cast<int32_t>(v));
        int32_t lot = 0, currentLot = 0, sequence = mSequenceNumber, funds = mFunds, friendCount = mFriendCount;
        if (!s.ReadInt32(&lot))
            return false;
        currentLot = lot;
        if (v >= 80 && !s.ReadInt32(&currentLot))
            return false;
        cXKString name(mName);
        bool hasName = false;
        if (v < 5) {
            if (auto record = Query<cIQHMemoryRecord>(&s, kQHIID_cIQHMemoryRecord)) {
                if (!record->ReadPaddedString(name))
                    return false;
                hasName = true;
            }
        }
        if (v >= 1 && !s.ReadInt32(&sequence))
            return false;
        if (v >= 2) {
            int32_t dropped = 0;
            if (!s.ReadInt32(&funds) || (v < 77 && !s.ReadInt32(&dropped)) || !s.ReadInt32(&friendCount))
                return false;
        }
        uint32_t flags = 0;
        if (v >= 7) {
            if (!s.ReadUInt32(&flags))
                return false;
        } else {
            uint8_t byte = 1;
            if (v >= 3 && !s.ReadUInt8(&byte))
                return false;
            flags = byte ? kFlag1 : 0;
            for (uint32_t gate : {4u, 6u}) {
                if (v < gate)
                    continue;
                if (!s.ReadUInt8(&byte))
                    return false;
                flags = byte ? flags | kFlag2 : flags & ~kFlag2;
            }
        }
        uint32_t count = 0;
        if (!s.ReadUInt32(&count) || count > INT32_MAX || !QHCountFits(s, count, kMemberBytes))
            return false;
        std::vector<int32_t> members;
        members.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            int32_t id = 0;
            if (!s.ReadInt32(&id))
                return false;
            members.push_back(id);
        }
        uint32_t uniqueId = 0, kind = mNeighborhoodKind;
        int32_t lastSaved = funds;
        if ((v >= 75 && !s.ReadUInt32(&uniqueId)) || (v >= 79 && !s.ReadUInt32(&kind)) ||
            (v >= 81 && !s.ReadInt32(&lastSaved)))
            return false;
        mLotId = lot;
        mCurrentLotId = currentLot;
        if (hasName)
            mName.SetCStr(name.CStr());
        mSequenceNumber = sequence;
        mFunds = funds;
        mFriendCount = friendCount;
        mFlags = flags;
        mMembers = std::move(members);
        if (v >= 75)
            mUniqueId = uniqueId;
        mNeighborhoodKind = kind;
        mLastSavedFunds = lastSaved;
        return true;
    }

    uint32_t GetClassId() override { return kQHCLSID_cQHFamily; }

    bool SetFamilyId(int32_t id) override {
        mFamilyId = id;
        mName.SetCStr("");
        mDescription.SetCStr("");
        mNamesDirty = true;
        return true;
    }

    // ------------------------------------------------------------ members

    void AddMember(int32_t personId) override {
        if (!HasMember(personId))
            mMembers.push_back(personId);
    }
    void RemoveMember(int32_t personId) override {
        auto it = std::find(mMembers.begin(), mMembers.end(), personId);
        if (it != mMembers.end())
            mMembers.erase(it);
    }
    int32_t GetMemberCount() override { return static_cast<int32_t>(mMembers.size()); }
    int32_t* GetMemberEntry(int32_t index) override {
        return index >= 0 && index < GetMemberCount() ? &mMembers[static_cast<size_t>(index)] : nullptr;
    }
    int32_t GetMember(int32_t index) override {
        const int32_t* entry = GetMemberEntry(index);
        return entry ? *entry : 0;
    }
    int32_t* FindMember(int32_t personId) override {
        auto it = std::find(mMembers.begin(), mMembers.end(), personId);
        return it == mMembers.end() ? nullptr : &*it;
    }
    bool HasMember(int32_t personId) override { return FindMember(personId) != nullptr; }
    bool HasPersonObject(cIJBUnknown* object) override {
        auto person = Query<cIQHPersonData>(object, kJBIID_cIQHPersonData);
        return person && HasMember(person->GetPersonData(kPersonDataId));
    }

    // ------------------------------------------------------------ inventory

    void AddCharacterInventory(uint32_t) override;
    void AddToInventory(cIJBUnknown* object) override;
    void RemoveFromInventory(cIJBUnknown* item) override;
    void GetInventoryItems(std::vector<cIJBUnknown*>& out) override;
    int32_t CountOutfits(uint8_t ageMask, uint8_t genderMask, uint16_t categoryMask,
                         const std::vector<cIJBUnknown*>* items) override;
    bool LoadInventory(int32_t familyId) override;
    bool SaveInventory(bool force) override;
    bool DeleteStoredData() override;

    // ------------------------------------------------------------ friends

    uint8_t GetFriendsStale() override { return mFriendsStale ? 1 : 0; }
    void SetFriendsStale(uint8_t stale) override { mFriendsStale = stale != 0; }
    int32_t GetFriendCount() override {
        RefreshFriends();
        mFriendCount = static_cast<int32_t>(mFriends.size());
        return mFriendCount;
    }
    void AddFriend(int32_t personId) override {
        mFriends.insert(personId);
        mFriendCount = static_cast<int32_t>(mFriends.size());
    }
    void ClearFriends() override {
        mFriends.clear();
        mFriendCount = 0;
    }
    void GetFriends(std::set<int32_t>& out) override {
        out.clear();
        RefreshFriends();
        out = mFriends;
        mFriendCount = static_cast<int32_t>(mFriends.size());
    }

    // ------------------------------------------------------------ names

    cIJBPersistResource* GetResource() override { return this; }

    bool LoadNames(int32_t familyId) override {
        if (familyId < 0) {
            mFamilyId = -1;
            mName.SetCStr("");
            mDescription.SetCStr("");
            return false;
        }
        mFamilyId = familyId;
        cIQHPersistSystem* persist = GetPersistSystem();
        if (!persist)
            return false;
        const auto instance = static_cast<uint32_t>(familyId & 0x7FFF);
        cJBRefPtr<cIQHStringTable> texts;
        if (!persist->GetResource({kQHFamilyTextsType, mKey.group, instance, 0}, kJBIID_cIQHStringTable,
                                  texts.ReceiveInto(), 0, 0) ||
            !texts) {
            texts.Reset();
            if (!persist->GetResource({kQHFamilyOldTextsType, mKey.group, instance, 0}, kJBIID_cIQHStringTable,
                                      texts.ReceiveInto(), 0, 0) ||
                !texts)
                return false;
        }
        texts->GetString(mName, 1, kQHCurrentLanguage);
        texts->GetString(mDescription, 2, kQHCurrentLanguage);
        mNamesDirty = false;
        return true;
    }

    bool SaveNames() override {
        cIQHPersistSystem* persist = GetPersistSystem();
        if (mFamilyId == -1 || !persist || !persist->SaveResourceToSegment(this, nullptr))
            return false;
        const cJBResourceKey key{kQHFamilyTextsType, mKey.group, static_cast<uint32_t>(mFamilyId & 0x7FFF), 0};
        cJBRefPtr<cIQHStringTable> texts;
        if (!persist->GetResource(key, kJBIID_cIQHStringTable, texts.ReceiveInto(), 0, 0) || !texts) {
            texts = cJBRefPtr<cIQHStringTable>::Adopt(
                JBNewThroughCOM<cIQHStringTable>(kQHCLSID_cQHStringTable, kJBIID_cIQHStringTable));
            if (!texts)
                return false;
            texts->SetTableKey(key);
            mNamesDirty = true;
        }
        bool saved = true;
        if (mNamesDirty) {
            texts->SetString(mName, 1, kQHCurrentLanguage);
            texts->SetString(mDescription, 2, kQHCurrentLanguage);
            // The first language is what other languages fall back to.
            cIJBLocaleService* locale = GetLocale();
            if (locale && locale->GetLanguage() != 1) {
                texts->SetString(mName, 1, 0);
                texts->SetString(mDescription, 2, 0);
            }
            saved = QHSaveStringTable(*texts);
            mNamesDirty = false;
        }
        if (mHistory) {
            cIJBPersistResource* resource = mHistory->GetResource();
            if (resource) {
                resource->SetKey({kQHFamilyHistoryType, mKey.group, static_cast<uint32_t>(mFamilyId), 0});
                saved = persist->SaveResourceToSegment(resource, nullptr) && saved;
            } else {
                saved = false;
            }
        }
        return saved;
    }

    const cIJBString& GetName() override { return mName; }
    void SetName(const cIJBString& name) override {
        mName.SetCStr(name.CStr());
        mNamesDirty = true;
    }
    const cIJBString& GetDescription() override { return mDescription; }
    void SetDescription(const cIJBString& text) override {
        mDescription.SetCStr(text.CStr());
        mNamesDirty = true;
    }

    // ------------------------------------------------------------ plain values

    int32_t GetFamilyId() override { return mFamilyId; }
    int32_t GetLotId() override { return mLotId; }
    void SetLotId(int32_t lotId) override { mLotId = lotId; }
    int32_t GetCurrentLotId() override { return mCurrentLotId; }
    void SetCurrentLotId(int32_t lotId) override { mCurrentLotId = lotId; }
    uint32_t GetUniqueId(bool create) override {
        if (mUniqueId == 0 && create)
            if (cIJBCOM* com = GetCOM()) {
                uint32_t id = 0;
                if (com->NewUniqueId(id))
                    mUniqueId = id;
            }
        return mUniqueId;
    }
    void SetUniqueId(uint32_t id) override { mUniqueId = id; }
    int32_t GetSequenceNumber() override { return mSequenceNumber; }
    void SetSequenceNumber(int32_t n) override { mSequenceNumber = n; }

    // While this family's lot is live the simulator keeps its money.
    int32_t GetFunds() override {
        if (IsLiveHousehold())
            if (cIQHSimulator* simulator = QHGetSimulator())
                return simulator->GetFunds();
        return mFunds;
    }
    void SetFunds(int32_t funds) override {
        if (IsLiveHousehold())
            if (cIQHSimulator* simulator = QHGetSimulator())
                simulator->SetFunds(funds);
        mFunds = funds;
    }
    int32_t GetLastSavedFunds() override { return mLastSavedFunds; }
    void SetLastSavedFunds(int32_t funds) override { mLastSavedFunds = funds; }
    uint32_t GetNeighborhoodKind() override { return mNeighborhoodKind; }
    void SetNeighborhoodKind(uint32_t kind) override { mNeighborhoodKind = kind; }

    int32_t GetHomeLotValue() override {
        if (mLotId == 0)
            return 0;
        auto* manager = QHGetNeighbourhoodManager();
        cIQHFamily* household = manager ? manager->GetCurrentLotFamily() : nullptr;
        if (household && household->GetFamilyId() == mFamilyId) {
            cIQHSimulator* simulator = QHGetSimulator();
            return simulator ? simulator->GetLotWorth(true) : 0;
        }
        cIQHLotRegistry* lots = QHGetLotRegistry();
        cIQHNeighborhood* neighborhood = lots ? lots->GetCurrent() : nullptr;
        sQHLotValueRequest request;
        request.lotId = mLotId;
        request.applyFactor = true;
        return neighborhood && neighborhood->GetLotValue(request) ? request.value : 0;
    }
    int32_t GetTotalWorth() override {
        auto* manager = QHGetNeighbourhoodManager();
        cIQHFamilyDirectory* directory = manager ? manager->GetFamilyDirectory() : nullptr;
        return directory ? directory->SumOfFamilyValues(this) : 0;
    }

    cIQHFamilyHistory* GetHistory() override {
        if (mHistory)
            return mHistory.Get();
        cJBRefPtr<cIQHFamilyHistory> history;
        cIQHPersistSystem* persist = GetPersistSystem();
        if (!persist ||
            !persist->GetResource({kQHFamilyHistoryType, mKey.group, static_cast<uint32_t>(mFamilyId), 0},
                                  kJBIID_cIQHFamilyHistory, history.ReceiveInto(), 0, 0) ||
            !history)
            history = cJBRefPtr<cIQHFamilyHistory>::Adopt(
                JBNewThroughCOM<cIQHFamilyHistory>(kQHCLSID_cQHFamilyHistory, kJBIID_cIQHFamilyHistory));
        mHistory = history;
        return mHistory.Get();
    }

    void SetFlag1(uint8_t on) override { SetFlag(kFlag1, on); }
    uint8_t GetFlag1() override { return GetFlag(kFlag1); }
    void SetFlag8(uint8_t on) override { SetFlag(kFlag8, on); }
    uint8_t GetFlag8() override { return GetFlag(kFlag8); }
    void SetFlag2(uint8_t on) override { SetFlag(kFlag2, on); }
    uint8_t GetFlag2() override { return GetFlag(kFlag2); }
    void SetFlag4(uint8_t on) override { SetFlag(kFlag4, on); }
    uint8_t GetFlag4() override { return GetFlag(kFlag4); }

    bool DeleteStoredResources() override {
        if (cIQHPersistSystem* persist = GetPersistSystem()) {
            persist->DeleteResource(mKey);
            persist->DeleteResource(TextsKey());
            persist->DeleteResource(HistoryKey());
        }
        mInventoryLoaded = false;
        mInventoryDirty = false;
        mNamesDirty = true;
        return SetFamilyId(-1);
    }

private:
    ~cQHFamily() override = default;

    bool IsLiveHousehold() {
        cIQHFamily* household = LiveHousehold();
        return household && household->GetFamilyId() == mFamilyId;
    }
    void RefreshFriends() {
        if (!mFriendsStale)
            return;
        if (cIQHNeighbourRegistry* registry = QHGetNeighbourRegistry())
            registry->RefreshFamilyFriends(this);
        mFriendsStale = false;
    }
    void SetFlag(uint32_t bit, uint8_t on) { mFlags = on ? mFlags | bit : mFlags & ~bit; }
    uint8_t GetFlag(uint32_t bit) const { return (mFlags & bit) ? 1 : 0; }

    cJBResourceKey TextsKey() const {
        return {kQHFamilyTextsType, mKey.group, static_cast<uint32_t>(mFamilyId & 0x7FFF), 0};
    }
    cJBResourceKey HistoryKey() const {
        return {kQHFamilyHistoryType, mKey.group, static_cast<uint32_t>(mFamilyId), 0};
    }
    cJBResourceKey InventoryKey() const {
        return {kQHCLSID_cQHItemInventory, mKey.group, static_cast<uint32_t>(mFamilyId), 0};
    }

    // The clothing bin is kept only for ordinary families and only while
    // the catalog-item service is there to store it.
    cIQHCatalogItemService* InventoryService() {
        return HasInventoryId(mFamilyId) ? GetCatalogItemService() : nullptr;
    }
    cJBRefPtr<cIQHItemInventory> OpenInventory() {
        cJBRefPtr<cIQHItemInventory> inventory;
        cIQHPersistSystem* persist = GetPersistSystem();
        if (!persist ||
            !persist->GetResource(InventoryKey(), kJBIID_cIQHItemInventory, inventory.ReceiveInto(), 0, 0) ||
            !inventory)
            return {};
        inventory->SetAttribute(1, 29);
        return inventory;
    }
    void EnsureInventory() {
        if (!mInventoryLoaded)
            LoadInventory(mFamilyId);
    }
    cJBRefPtr<cIQHInventoryItem> NewItem() {
        return cJBRefPtr<cIQHInventoryItem>::Adopt(
            JBNewThroughCOM<cIQHInventoryItem>(kQHCLSID_cQHInventoryItem, kJBIID_cIQHInventoryItem));
    }
    // The definition an item counts by: an inventory item's through its
    // definition id, any other object's its own.
    cJBRefPtr<cIQHCatalogDefinition> DefinitionOf(cIJBUnknown* object) {
        cJBRefPtr<cIQHCatalogDefinition> definition;
        if (auto item = Query<cIQHInventoryItem>(object, kJBIID_cIQHInventoryItem)) {
            cIQHCatalogDefinition* found = nullptr;
            if (cIQHCatalogItemService* service = GetCatalogItemService())
                if (service->FindDefinition(item->GetDefinitionId(), &found))
                    definition = cJBRefPtr<cIQHCatalogDefinition>::Adopt(found);
            return definition;
        }
        return Query<cIQHCatalogDefinition>(object, kJBIID_cIQHCatalogDefinition);
    }

    int32_t mFriendCount = 0;
    cXKString mName;
    cXKString mDescription;
    int32_t mFamilyId = 0;
    int32_t mLotId = 0;
    int32_t mCurrentLotId = 0;
    uint32_t mUniqueId = 0;
    int32_t mSequenceNumber = -1;
    int32_t mFunds = 0;
    int32_t mLastSavedFunds = 0;
    uint32_t mNeighborhoodKind = 1;
    bool mNamesDirty = true;
    bool mInventoryDirty = false;
    bool mInventoryLoaded = false;
    bool mFriendsStale = true;
    std::vector<int32_t> mMembers;
    uint32_t mFlags = 0;
    cJBRefPtr<cIQHFamilyHistory> mHistory;
    std::set<int32_t> mFriends;
    ItemMap mInventoryItems;
    ItemMap mPendingRemovals;
};

// ---------------------------------------------------------------- inventory

// A character's outfits come from its character description, which nothing
// here can open yet: like any other missing step, nothing is added.
void cQHFamily::AddCharacterInventory(uint32_t) {}

bool cQHFamily::LoadInventory(int32_t familyId) {
    if (mInventoryLoaded || !InventoryService())
        return true;
    mInventoryLoaded = true;
    mFamilyId = familyId;
    cIQHCatalogItemService* service = InventoryService();
    cJBRefPtr<cIQHItemInventory> inventory = OpenInventory();
    if (!service || !inventory)
        return true;
    mInventoryItems.clear();
    mPendingRemovals.clear();
    std::vector<cIQHInventoryItem*> items;
    service->ListInventoryItems(inventory.Get(), items);
    for (cIQHInventoryItem* item : items) {
        cJBRefPtr<cIQHInventoryItem> held = cJBRefPtr<cIQHInventoryItem>::Adopt(item);
        if (held)
            mInventoryItems[held->GetItemId()] = held;
    }
    return true;
}

void cQHFamily::AddToInventory(cIJBUnknown* object) {
    if (!object || !InventoryService())
        return;
    EnsureInventory();
    auto item = Query<cIQHInventoryItem>(object, kJBIID_cIQHInventoryItem);
    if (!item)
        return;  // a character's outfits: see AddCharacterInventory
    const int32_t id = item->GetItemId();
    if (mPendingRemovals.erase(id) != 0)
        mInventoryDirty = true;
    if (mInventoryItems.count(id) != 0)
        return;
    cJBRefPtr<cIQHInventoryItem> copy = NewItem();
    if (!copy)
        return;
    copy->CopyDataFrom(item.Get());
    copy->SetItemId(id);
    mInventoryItems[id] = copy;
    mInventoryDirty = true;
}

void cQHFamily::RemoveFromInventory(cIJBUnknown* object) {
    if (!InventoryService())
        return;
    EnsureInventory();
    auto item = Query<cIQHInventoryItem>(object, kJBIID_cIQHInventoryItem);
    if (!item)
        return;
    const int32_t id = item->GetItemId();
    mInventoryItems.erase(id);
    mInventoryDirty = true;
    mPendingRemovals[id] = item;
}

void cQHFamily::GetInventoryItems(std::vector<cIJBUnknown*>& out) {
    EnsureInventory();
    for (auto& [id, item] : mInventoryItems) {
        item->AddRef();
        out.push_back(item.Get());
    }
}

int32_t cQHFamily::CountOutfits(uint8_t ageMask, uint8_t genderMask, uint16_t categoryMask,
                                const std::vector<cIJBUnknown*>* items) {
    EnsureInventory();
    std::vector<cIJBUnknown*> all;
    if (!items) {
        for (auto& [id, item] : mInventoryItems)
            all.push_back(item.Get());
        items = &all;
    }
    const bool customAllowed = CustomContentAllowed();
    int32_t tops = 0, bottoms = 0, whole = 0;
    for (cIJBUnknown* object : *items) {
        cJBRefPtr<cIQHCatalogDefinition> definition = DefinitionOf(object);
        if (!definition || (definition->GetAgeBits() & ageMask) == 0 ||
            (definition->GetGenderBits() & genderMask) == 0 || (definition->GetFlags() & 0x1) == 0)
            continue;
        const uint16_t category = definition->GetCategory();
        if ((category != 0 && (category & categoryMask) == 0) || (!customAllowed && definition->IsCustomContent()))
            continue;
        const uint32_t parts = definition->GetPartBits();
        if (parts & 0x4)
            ++tops;
        else if (parts & 0x10)
            ++bottoms;
        else if (parts & 0x8)
            ++whole;
    }
    // Separates combine freely; a whole-body outfit counts once.
    return bottoms * tops + whole;
}

bool cQHFamily::SaveInventory(bool force) {
    cIQHCatalogItemService* service = InventoryService();
    if (!service)
        return true;
    EnsureInventory();
    mInventoryDirty = mInventoryDirty || force;
    if (!mInventoryDirty)
        return true;
    cJBRefPtr<cIQHItemInventory> inventory = OpenInventory();
    if (!inventory) {
        inventory = cJBRefPtr<cIQHItemInventory>::Adopt(
            JBNewThroughCOM<cIQHItemInventory>(kQHCLSID_cQHItemInventory, kJBIID_cIQHItemInventory));
        if (!inventory)
            return true;
        inventory->SetAttribute(0, 128);
        inventory->SetAttribute(1, 29);
        inventory->SetGroup(mKey.group);
        inventory->SetInstance(static_cast<uint32_t>(mFamilyId));
        service->RegisterInventory(inventory.Get(), GetResource());
    }
    for (auto& [id, item] : mInventoryItems) {
        cJBRefPtr<cIQHInventoryItem> stored = NewItem();
        if (!stored)
            continue;
        stored->CopyDataFrom(item.Get());
        stored->SetItemId(id);
        stored->SetGroup(mKey.group);
        stored->SetOwner(inventory.Get());
        if (service->StoreItem(stored.Get(), GetResource()) && item->GetGroup() == 0) {
            item->CopyDataFrom(stored.Get());
            item->SetOwner(inventory.Get());
        }
    }
    for (auto& [id, item] : mPendingRemovals)
        if (item->GetGroup() == mKey.group) {
            item->SetOwner(inventory.Get());
            service->DeleteItem(item.Get());
        }
    mPendingRemovals.clear();
    mInventoryDirty = false;
    return true;
}

// Clears what an earlier family of the same id left behind.
bool cQHFamily::DeleteStoredData() {
    cIQHPersistSystem* persist = GetPersistSystem();
    if (persist) {
        persist->DeleteResource(TextsKey());
        persist->DeleteResource(HistoryKey());
    }
    cIQHCatalogItemService* service = InventoryService();
    if (!service)
        return true;
    EnsureInventory();
    cJBRefPtr<cIQHItemInventory> inventory = OpenInventory();
    for (auto& [id, item] : mInventoryItems)
        if (item->GetGroup() != 0) {
            item->SetOwner(inventory.Get());
            service->DeleteItem(item.Get());
        }
    for (auto& [id, item] : mPendingRemovals)
        if (item->GetGroup() != 0) {
            item->SetGroup(mKey.group);
            item->SetOwner(inventory.Get());
            service->DeleteItem(item.Get());
        }
    mInventoryItems.clear();
    mPendingRemovals.clear();
    if (inventory)
        service->RemoveInventory(inventory.Get());
    return true;
}

}  // namespace

cIJBUnknown* QHCreateFamily() { return static_cast<cIQHFamily*>(new cQHFamily); }
