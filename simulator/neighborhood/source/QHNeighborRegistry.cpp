#include "simulator/neighborhood/h/QHNeighborRegistry.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "framework/diagnostics/h/JBLog.h"
#include "framework/glue/h/JBWinProc.h"
#include "framework/io/h/JBPath.h"
#include "framework/kernel/h/JBCOM.h"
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
#include "persist/game/h/QHNeighborhood.h"
#include "persist/game/h/QHNeighbourHelpers.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHPersonDescription.h"
#include "persist/game/h/QHRelationshipStore.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHLotComponent.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHPersonServices.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/sim/h/QHObjectManager.h"

namespace {

constexpr uint32_t kCharactersFolder = 0x6CED4870;
constexpr uint32_t kDefaultCharacter = 0x7FD96B54;
constexpr uint32_t kWritablePackage = 0x3B2271BB;
constexpr uint32_t kFamilyDataType = 0x3053CF74;
constexpr int32_t kPersonDefinitionType = 2;
constexpr int32_t kHiddenDefinitionType = 17;
constexpr int32_t kNeighbourValues = 11;
constexpr int32_t kDataStage = 58;

void LogText(const char* text) {
    if (cIJBLogSystem* log = GetLogSystem())
        log->LogText(__FILE__, __LINE__, "Neighbours", 2, text);
}

void Send(uint32_t type, int32_t id) {
    cIJBMessageServer* server = GetMessageServer();
    cJBRefPtr<cIJBMessage> message = cJBRefPtr<cIJBMessage>::Adopt(server ? JBNewMessage(type) : nullptr);
    if (!message)
        return;
    message->SetData1(static_cast<JBWord>(static_cast<uint32_t>(id)));
    server->Send(message.Get());
}

cIQHFamilyDirectory* Families() {
    cIQHNeighborhoodManager* manager = QHGetNeighbourhoodManager();
    return manager ? manager->GetFamilyDirectory() : nullptr;
}

// The definition's type value (field 9); -1 without a definition.
int32_t DefinitionType(cIQHObjectType* type) {
    cIQHObjectDefinition* definition = type ? type->GetDefinition() : nullptr;
    return definition ? definition->GetFieldValue(kQHFieldObjectType) : -1;
}

cIQHObjectFolder* Folder() {
    cIJBUnknown* found = QHGetDefinitionRegistry();
    cIQHObjectFolder* folder = nullptr;
    if (!found || !found->QueryInterface(kJBIID_cIQHObjectFolder, reinterpret_cast<void**>(&folder)) || !folder)
        return nullptr;
    // The registry holds it; the lookup's reference is not kept.
    folder->Release();
    return folder;
}

// Stands for a definition while a new record takes its identity.
class cIdentityOnly final : public cJBUnknownImplOf<cIQHPersonRecord> {
public:
    explicit cIdentityOnly(uint32_t identity) : mIdentity(identity) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHPersonRecord*>(this), iid, out, {kJBIID_cIJBUnknown});
    }
    uint32_t GetOwnerId() override { return mIdentity; }
    cIQHPersonInnerRecord* GetInnerRecord() override { return nullptr; }
    cIQHPersonGroup* GetGroupObject() override { return nullptr; }
    const char* GetTextName() override { return ""; }
    void GetNameString(cIJBString&) override {}
    void GetAltNameString(cIJBString&) override {}
    cIQHPersonRecord* GetHousehold() override { return nullptr; }
    uint32_t GetRecordId() override { return mIdentity; }
    cIQHPersonTuningProvider* GetTuningProvider() override { return nullptr; }
    void GetGivenName(cIJBString&) override {}
    void GetFamilyName(cIJBString&) override {}

private:
    uint32_t mIdentity;
};

// What the registry keeps beside each stored description.
struct sEntry {
    cJBRefPtr<cIQHPersonDescription> record;
    bool refresh = true;
    int32_t friendCount = 0;
    std::array<int16_t, kNeighbourValues> values{};
};

class cQHNeighborRegistry final : public cJBPersistResource,
                                  public cIQHNeighborRegistry,
                                  public cIQHNeighbourRegistry,
                                  public cIQHExchangeParticipant,
                                  public cIJBMessageTarget {
public:
    cQHNeighborRegistry() { mKey.type = kQHTypeNeighborRegistry; }
    ~cQHNeighborRegistry() override { Clear(); }

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHNeighborRegistry*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHNeighborRegistry, kJBIID_cIJBStreamable}) ||
               JBAnswerInterface(static_cast<cIQHExchangeParticipant*>(this), iid, out,
                                 {kJBIID_cIQHExchangeParticipant}) ||
               cJBPersistResource::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBPersistResource::AddRef(); }
    uint32_t Release() override { return cJBPersistResource::Release(); }

    // ------------------------------------------------------------ record
    bool Write(cXKOStream& s) override {
        return s.WriteUInt32(kQHTypeNeighborRegistry) && s.WriteUInt32(kQHNeighborRegistryVersion) &&
               s.WriteUInt32(0) && s.WriteInt16(mNextUserNumber);
    }
    bool Read(cXKIStream& s) override {
        uint32_t type = 0, version = 0, reserved = 0;
        if (!s.ReadUInt32(&type) || !s.ReadUInt32(&version) || !s.ReadUInt32(&reserved))
            return false;
        Clear();
        return s.ReadInt16(&mNextUserNumber);
    }
    uint32_t GetClassId() override { return kQHCLSID_cQHNeighborRegistry; }

    // ------------------------------------------------------------ lifetime
    bool Subscribe() override {
        cIJBMessageServer* server = GetMessageServer();
        return server && server->Subscribe(static_cast<cIJBMessageTarget*>(this), kQHMsgNeighbourRefresh);
    }
    bool Unsubscribe() override {
        cIJBMessageServer* server = GetMessageServer();
        return server && server->Unsubscribe(static_cast<cIJBMessageTarget*>(this), kQHMsgNeighbourRefresh);
    }

    bool Load(uint32_t group, bool rebuild) override {
        Clear();
        mKey.group = group;
        cIQHPersistSystem* persist = GetPersistSystem();
        if (!persist)
            return false;
        JBResourceKeyList keys;
        persist->GetGroupKeysOfType(keys, group, kQHTypePersonDescription);
        for (const cJBResourceKey& key : keys) {
            cJBRefPtr<cIQHPersonDescription> record;
            if (!persist->GetResource(key, kJBIID_cIQHPersonDescription, record.ReceiveInto(), 0, 0) || !record)
                continue;
            // The key's instance is the neighbour id; a stored id outside the
            // 16-bit range cannot be a person of this neighbourhood.
            const int32_t id = static_cast<int32_t>(key.instance);
            if (id < kQHFirstNeighbourId || id > kQHLastNeighbourId)
                continue;
            record->SetChanged(false);
            mRecords[id].record = record;
        }
        mIdentityStale = true;
        if (rebuild) {
            std::vector<cIQHPersonDescription*> doomed;
            for (auto& [id, entry] : mRecords) {
                const int32_t type = DefinitionType(TypeOf(entry.record.Get()));
                if (type != -1 && type != kPersonDefinitionType && type != kHiddenDefinitionType)
                    doomed.push_back(entry.record.Get());
            }
            for (cIQHPersonDescription* record : doomed)
                RemoveRecord(record);
        }
        return true;
    }

    void ReleaseAll() override {
        if (cIJBPersistResourceManager* manager = GetResourceManager())
            for (auto& [id, entry] : mRecords)
                if (cIJBPersistResource* resource = entry.record->GetResourceInterface()) {
                    cJBResourceKey key;
                    resource->GetKey(key);
                    manager->ReleaseResource(key);
                }
        Clear();
    }

    bool Save(bool force) override {
        cIQHPersistSystem* persist = GetPersistSystem();
        cJBRefPtr<cIJBPersistDBSegment> segment;
        if (!persist || !persist->FindBestSegmentInGroup(mKey, kJBIID_cIJBPersistDBSegment, segment.ReceiveInto()) ||
            !segment)
            return false;
        bool ok = persist->SaveResourceToSegment(static_cast<cJBPersistResource*>(this), segment.Get());
        for (auto& [id, entry] : mRecords) {
            cIJBPersistResource* resource = entry.record->GetResourceInterface();
            if (!resource)
                continue;
            resource->SetKey({kQHTypePersonDescription, mKey.group, static_cast<uint32_t>(id), 0});
            if (force || entry.record->IsChanged()) {
                const bool saved = persist->SaveResourceToSegment(resource, segment.Get());
                ok = saved && ok;
                if (saved)
                    entry.record->SetChanged(false);
            }
        }
        segment->Flush();
        mDirty = false;
        return ok;
    }
    bool IsDirty() override { return mDirty; }
    void MarkDirty() override { mDirty = true; }
    void Idle() override {}

    // ------------------------------------------------------------ lookups
    int32_t Query(int32_t id, int32_t kind) override {
        cIQHPersonDescription* record = GetRecord(id, true);
        if (!record)
            return 0;
        switch (kind) {
        case 0: {
            cIQHObjectManager* objects = QHGetObjectManager();
            cIQHObjectInstance* object =
                objects ? objects->GetFirstObjectOfDefinitionGuid(record->GetRecordId()) : nullptr;
            return object ? object->GetObjectId() : 0;
        }
        case 2: return record->GetData(kDataStage);
        case 5: return GetRecordFriendCount(record);
        case 6:
        case 7:
        case 8:
        case 9:
        case 10: {
            const int32_t familyId = record->GetData(kQHNeighbourDataFamily);
            cIQHFamilyDirectory* families = familyId != 0 ? Families() : nullptr;
            cIQHFamily* family = families ? families->FindFamily(familyId) : nullptr;
            if (!family)
                return 0;
            const bool housed = family->GetLotId() != 0;
            switch (kind) {
            case 6: return family->GetLotId();
            case 7: return housed && family->GetFlag1() ? 1 : 0;
            case 8: return housed && family->GetFlag2() ? 1 : 0;
            case 9: return family->GetFriendCount();
            default: return housed && family->GetFlag8() ? 1 : 0;
            }
        }
        default: return 0;
        }
    }

    int32_t NextRecordId(int32_t afterId, bool includeAll) override {
        for (auto it = mRecords.upper_bound(afterId); it != mRecords.end(); ++it)
            if (includeAll || !IsHidden(it->second.record.Get()))
                return it->first;
        return 0;
    }
    cIQHPersonDescription* GetRecord(int32_t id, bool) override {
        if (id <= 0)
            return nullptr;
        auto it = mRecords.find(id);
        return it == mRecords.end() ? nullptr : it->second.record.Get();
    }
    cIQHPersonDescription* FindByIdentity(uint32_t identity) override {
        if (identity == 0)
            return nullptr;
        if (mIdentityStale) {
            mByIdentity.clear();
            for (auto& [id, entry] : mRecords)
                mByIdentity.emplace(entry.record->GetRecordId(), entry.record.Get());
            mIdentityStale = false;
        }
        auto it = mByIdentity.find(identity);
        return it == mByIdentity.end() ? nullptr : it->second;
    }
    void CollectRecordIds(std::vector<int32_t>& out, bool includeAll) override {
        out.clear();
        out.reserve(mRecords.size());
        for (auto& [id, entry] : mRecords)
            if (includeAll || !IsHidden(entry.record.Get()))
                out.push_back(id);
    }
    void TouchRecord(cIQHPersonDescription* record) override {
        sEntry* entry = EntryOf(record);
        if (!entry)
            return;
        entry->refresh = true;
        const int32_t familyId = record->GetData(kQHNeighbourDataFamily);
        cIQHFamilyDirectory* families = Families();
        if (cIQHFamily* family = families ? families->FindFamily(familyId) : nullptr)
            family->SetFriendsStale(1);
    }
    int32_t GetLastRecordId() override { return mRecords.empty() ? 0 : mRecords.rbegin()->first; }
    cIJBPersistResource* ThisPlus4OrNull() override { return static_cast<cJBPersistResource*>(this); }
    int32_t CountPersons() override {
        int32_t n = 0;
        for (auto& [id, entry] : mRecords)
            n += IsPerson(entry.record.Get()) ? 1 : 0;
        return n;
    }

    // ------------------------------------------------------------ persons
    int32_t CreateUserCharacter(const sQHUserCharacterRequest& request, cIQHPersonDescription** out) override {
        if (out)
            *out = nullptr;
        cIQHObjectFolder* folder = Folder();
        const uint32_t category =
            request.category == 0 || request.category == 0xFFFFFFFFu ? kDefaultCharacter : request.category;
        cIQHObjectType* source = folder ? folder->FindByGUID(category) : nullptr;
        if (!source)
            return -1;
        cXKString path, town;
        // Without the folder nothing is created (never beside the program).
        if (!GetUserDirectory(kCharactersFolder, &path, 0, 0, 0) || path.Length() == 0)
            return -1;
        if (cIQHNeighborhoodManager* manager = QHGetNeighbourhoodManager())
            QHGetCurrentNeighborhoodName(manager, town);
        if (mNextUserNumber >= kQHUserCharacterLimit || mNextUserNumber < 0)
            mNextUserNumber = 0;
        cJBRefPtr<cIJBPersistDBSegment> made;
        while (!made && mNextUserNumber < kQHUserCharacterLimit) {
            char name[300];
            std::snprintf(name, sizeof name, "%s_User%05d", town.CStr(), static_cast<int>(mNextUserNumber));
            ++mNextUserNumber;
            cXKString candidate(name), file(path.CStr());
            file.AppendCStr(name);
            file.AppendCStr(".package");
            if (PathExists(file))
                continue;
            cJBRefPtr<cIJBPersistDBSegment> segment;
            if (folder->ClonePackage(kJBIID_cIJBPersistDBSegment, reinterpret_cast<void**>(segment.ReceiveInto()),
                                     kWritablePackage, source, path, candidate, request.displayName, request.edit,
                                     false, request.guid) &&
                segment)
                made = segment;
        }
        if (!made)
            return -1;
        JBObjectTypeSet types;
        folder->LoadSegmentObjects(made.Get(), &types);
        cIQHPersonDescription* record = types.empty() ? nullptr : CreateRecord(*types.begin());
        if (!record)
            return -1;
        if (out)
            *out = record;
        return 0;
    }

    int32_t DeleteHomelessPerson(cIQHPersonDescription* record) override {
        if (!EntryOf(record))
            return -1;
        const uint32_t identity = record->GetRecordId();
        if (cIQHObjectManager* objects = QHGetObjectManager())
            objects->RemoveObjectsOfGuid(identity);
        if (IsFamilyMember(record))
            return -1;
        const int32_t id = record->GetId();
        cIQHObjectType* type = TypeOf(record);
        // Kept while its entry goes.
        cJBRefPtr<cIQHPersonDescription> keep(record);
        Send(kQHMsgHomelessPersonDeleting, id);
        RemoveRecord(record);
        mDirty = true;
        if (!type)
            return -1;
        cIQHPersistSystem* persist = GetPersistSystem();
        // Group deletion removes only files inside the user data folder; a
        // package elsewhere stays where it is.
        if (persist && persist->DeleteGroup(type->GetGroup(), true))
            return 0;
        LogText("cQHNeighborRegistry::DeleteHomelessPerson: The character package was not deleted.\n");
        return -1;
    }

    int32_t RemovePerson(cIQHPersonDescription* record) override {
        if (!EntryOf(record) || record->GetData(kQHNeighbourDataDeleted) != 0)
            return -1;
        const int32_t id = record->GetId();
        Send(kQHMsgPersonRemoving, id);
        if (cIQHObjectManager* objects = QHGetObjectManager())
            objects->RemoveObjectsOfGuid(record->GetRecordId());
        ForgetInOthers(id);
        record->SetData(kQHNeighbourDataDeleted, 1);
        record->SetData(kQHNeighbourDataFamily, 0);
        mDirty = true;
        cIQHObjectType* type = TypeOf(record);
        cIQHPersistSystem* persist = GetPersistSystem();
        if (!type || !persist)
            return -1;
        JBResourceKeyList keys;
        persist->GetGroupKeys(keys, type->GetGroup());
        std::vector<cJBResourceKey> listed(keys.begin(), keys.end());
        return RemoveRecords(listed) ? 0 : -1;
    }

    bool RemoveRecords(const std::vector<cJBResourceKey>& keys) override {
        cIQHPersistSystem* persist = GetPersistSystem();
        if (!persist)
            return false;
        bool ok = true;
        for (const cJBResourceKey& key : keys)
            ok = persist->DeleteResource(key) && ok;
        return ok;
    }

    void DeletePersonsOfLot(int32_t lotId) override {
        for (;;) {
            cIQHPersonDescription* found = nullptr;
            for (auto& [id, entry] : mRecords)
                if (entry.record->GetData(kQHNeighbourDataLot) == lotId) {
                    found = entry.record.Get();
                    break;
                }
            if (!found || DeleteHomelessPerson(found) != 0)
                return;
        }
    }

    // ------------------------------------------------------------ families
    void SyncFamilyIds() override {
        std::map<int32_t, int16_t> familyOf;
        if (cIQHFamilyDirectory* families = Families()) {
            std::vector<int16_t> ids;
            families->CollectFamilyIds(ids);
            for (int16_t familyId : ids) {
                cIQHFamily* family = families->FindFamily(familyId);
                for (int32_t i = 0, n = family ? family->GetMemberCount() : 0; i < n; ++i) {
                    const int32_t* member = family->GetMemberEntry(i);
                    if (cIQHPersonDescription* record = member ? RecordOfMember(*member) : nullptr)
                        familyOf[record->GetId()] = familyId;
                }
            }
        }
        for (auto& [id, entry] : mRecords) {
            auto it = familyOf.find(id);
            entry.record->SetData(kQHNeighbourDataFamily, it == familyOf.end() ? 0 : it->second);
        }
    }

    void RefreshFamilyFriends(cIQHFamily* family) override {
        std::vector<uint32_t> friends;
        ListFamilyFriends(family, friends, false);
        for (uint32_t identity : friends)
            family->AddFriend(static_cast<int32_t>(identity));
    }

    int32_t ListFamilyFriends(cIQHFamily* family, std::vector<uint32_t>& out, bool withKin) override {
        if (!family)
            return static_cast<int32_t>(out.size());
        family->ClearFriends();
        const int32_t members = family->GetMemberCount();
        if (members == 0)
            return static_cast<int32_t>(out.size());
        std::vector<cIQHPersonDescription*> memberRecords;
        memberRecords.reserve(static_cast<size_t>(members));
        for (int32_t i = 0; i < members; ++i) {
            const int32_t* member = family->GetMemberEntry(i);
            if (cIQHPersonDescription* record = member ? RecordOfMember(*member) : nullptr)
                memberRecords.push_back(record);
        }
        // Only a person that a member's relationships name can be related
        // to it both ways, so the walk in id order covers just those.
        for (int32_t id : RelatedIds(memberRecords)) {
            cIQHPersonDescription* other = GetRecord(id, true);
            if (!other || other->GetData(kQHNeighbourDataFamily) == 0 || IsMemberOf(family, other))
                continue;
            for (cIQHPersonDescription* member : memberRecords)
                if (withKin ? AreMutualFriendsOrTable3(member, other) : AreMutualFriendsOnly(member, other)) {
                    out.push_back(other->GetRecordId());
                    break;
                }
        }
        return static_cast<int32_t>(out.size());
    }

    void UpdateFriendCount(cIQHPersonDescription* record) override {
        sEntry* entry = EntryOf(record);
        if (!entry || !entry->refresh)
            return;
        int32_t count = 0;
        for (int32_t id : RelatedIds({record})) {
            cIQHPersonDescription* o = GetRecord(id, true);
            if (!o || o == record || !IsPerson(o) || o->GetData(kQHNeighbourDataFamily) == 0 ||
                (o->GetData(kQHNeighbourDataFlags) & 1) != 0)
                continue;
            count += AreMutualFriendsOnly(record, o) ? 1 : 0;
        }
        entry->friendCount = count;
        entry->refresh = false;
    }
    int32_t GetRecordFriendCount(cIQHPersonDescription* record) override {
        UpdateFriendCount(record);
        sEntry* entry = EntryOf(record);
        return entry ? entry->friendCount : 0;
    }

    cIQHPersonDescription* CreateRecord(cIQHObjectType* definition) override {
        if (!definition)
            return nullptr;
        const int32_t id = ChooseId();
        if (id == 0)
            return nullptr;
        cJBRefPtr<cIQHPersonDescription> record =
            cJBRefPtr<cIQHPersonDescription>::Adopt(JBNewThroughCOM<cIQHPersonDescription>(
                kQHCLSID_cQHPersonDescription, kJBIID_cIQHPersonDescription));
        if (!record)
            return nullptr;
        // The record takes the definition's GUID as its identity; the person
        // list is asked for the live record later.
        cJBRefPtr<cIdentityOnly> identity(new cIdentityOnly(definition->Field202()));
        record->Init(static_cast<int16_t>(id), identity.Get());
        record->SetPersonRecord(nullptr);
        if (cIJBPersistResource* resource = record->GetResourceInterface())
            resource->SetKey({kQHTypePersonDescription, mKey.group, static_cast<uint32_t>(id), 0});
        mRecords[id].record = record;
        if (!mIdentityStale)
            mByIdentity.emplace(record->GetRecordId(), record.Get());
        mDirty = true;
        return record.Get();
    }

    void EnsureOwnerRecords() override {
        cIQHLotRegistry* lots = QHGetLotRegistry();
        cIQHNeighborhood* current = lots ? lots->GetCurrent() : nullptr;
        if (!current)
            return;
        for (auto& [id, entry] : mRecords)
            current->GetKind3Record(id);
    }
    void Idle2() override {}

    // ------------------------------------------------------------ neighbour table
    int16_t* GetNeighbourValueCell(int16_t neighbourId, int32_t index) override {
        auto it = mRecords.find(neighbourId);
        if (it == mRecords.end() || index < 0 || index >= kNeighbourValues)
            return nullptr;
        return &it->second.values[static_cast<size_t>(index)];
    }
    cIQHPersonData* GetNeighbourPersonData(int16_t neighbourId, bool) override {
        cIQHPersonDescription* record = GetRecord(neighbourId, true);
        cIQHObjectManager* objects = QHGetObjectManager();
        cIJBUnknown* live = record && objects ? objects->FindPersonByDefinitionGuid(record->GetRecordId()) : nullptr;
        cIQHPersonData* data = nullptr;
        if (!live || !live->QueryInterface(kJBIID_cIQHPersonData, reinterpret_cast<void**>(&data)) || !data)
            return nullptr;
        // The object manager holds the person.
        data->Release();
        return data;
    }
    cIQHObjectDefinition* GetNeighbourDefinition(int16_t neighbourId) override {
        cIQHObjectType* type = TypeOf(GetRecord(neighbourId, true));
        return type ? type->GetDefinition() : nullptr;
    }
    bool HasNeighbour(int16_t neighbourId) override { return GetRecord(neighbourId, true) != nullptr; }
    bool GetNeighbourName(int16_t neighbourId, cIJBString& out) override {
        cIQHPersonDescription* record = GetRecord(neighbourId, true);
        return record && record->GetFullName(out);
    }
    int16_t FirstNeighborId() override { return NextNeighborId(0); }
    int16_t NextNeighborId(int16_t id) override {
        auto it = mRecords.upper_bound(id);
        return it == mRecords.end() ? static_cast<int16_t>(0) : static_cast<int16_t>(it->first);
    }
    cIQHPersonDescription* GetNeighbor(int16_t id, int32_t which) override {
        return which == 1 ? GetRecord(id, true) : nullptr;
    }
    uint32_t GetGroup() override { return mKey.group; }
    void Dump(cXKTextOStream& out) override {
        char line[64];
        for (auto& [id, entry] : mRecords) {
            std::snprintf(line, sizeof line, "%d\t0x%08X\n", static_cast<int>(id), entry.record->GetRecordId());
            if (!out.WriteCString(line))
                return;
        }
    }
    void NeighbourCall(cIQHPersonDescription* record, int32_t) override {
        if (sEntry* entry = EntryOf(record))
            entry->refresh = true;
    }

    // ------------------------------------------------------------ exchange
    bool AddRelated(cIQHExchangeResource* exchange) override;
    bool Export(cIQHExchangeResource* exchange) override;
    bool Import(cIQHExchangeResource* exchange) override;

    // ------------------------------------------------------------ messages
    bool DoMessage(cIJBMessage* message) override {
        if (!message || message->GetType() != kQHMsgNeighbourRefresh)
            return false;
        const auto id = static_cast<int32_t>(static_cast<uint32_t>(message->GetData1()));
        auto it = mRecords.find(id);
        if (it == mRecords.end())
            return false;
        NeighbourCall(it->second.record.Get(), 0);
        return true;
    }

private:
    void Clear() {
        mRecords.clear();
        mByIdentity.clear();
        mIdentityStale = false;
        mNextPersonId = 0;
        mDirty = false;
    }

    sEntry* EntryOf(cIQHPersonDescription* record) {
        if (!record)
            return nullptr;
        auto it = mRecords.find(record->GetId());
        return it != mRecords.end() && it->second.record.Get() == record ? &it->second : nullptr;
    }

    static cIQHObjectType* TypeOf(cIQHPersonDescription* record) {
        return record ? QHFindDefinitionByGuid(record->GetRecordId()) : nullptr;
    }
    static bool IsHidden(cIQHPersonDescription* record) {
        return DefinitionType(TypeOf(record)) == kHiddenDefinitionType;
    }
    static bool IsPerson(cIQHPersonDescription* record) {
        return DefinitionType(TypeOf(record)) == kPersonDefinitionType;
    }

    // Families list their members by identity; a member entry that is a
    // neighbour id is taken as one when no identity matches.
    cIQHPersonDescription* RecordOfMember(int32_t member) {
        if (cIQHPersonDescription* record = FindByIdentity(static_cast<uint32_t>(member)))
            return record;
        return GetRecord(member, true);
    }

    // The ids the persons' relationship stores hold, ascending, once each.
    static std::vector<int32_t> RelatedIds(const std::vector<cIQHPersonDescription*>& persons) {
        std::vector<int32_t> ids;
        for (cIQHPersonDescription* person : persons)
            if (cIQHRelationshipStore* store = person->GetRelationshipStore())
                for (int32_t id = store->FirstArrayId(); id != -1; id = store->NextArrayId(id))
                    ids.push_back(id);
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        return ids;
    }

    static bool IsMemberOf(cIQHFamily* family, cIQHPersonDescription* record) {
        return family->HasMember(static_cast<int32_t>(record->GetRecordId())) || family->HasMember(record->GetId());
    }

    bool IsFamilyMember(cIQHPersonDescription* record) {
        cIQHFamilyDirectory* families = Families();
        if (!families)
            return false;
        std::vector<int16_t> ids;
        families->CollectFamilyIds(ids);
        for (int16_t familyId : ids) {
            cIQHFamily* family = families->FindFamily(familyId);
            if (family && IsMemberOf(family, record))
                return true;
        }
        return false;
    }

    void ForgetInOthers(int32_t id) {
        for (auto& [other, entry] : mRecords)
            if (other != id)
                if (cIQHRelationshipStore* store = entry.record->GetRelationshipStore())
                    store->DeleteArray(id);
    }

    void RemoveRecord(cIQHPersonDescription* record) {
        const int32_t id = record->GetId();
        Send(kQHMsgNeighbourRecordRemoved, id);
        cJBRefPtr<cIQHPersonDescription> keep(record);
        mRecords.erase(id);
        mIdentityStale = true;
        ForgetInOthers(id);
        record->SetData(kQHNeighbourDataDeleted, 1);
        if (cIQHLotComponent* lot = QHGetLotComponent())
            lot->RefreshFamilies();
    }

    // The first free id from the search start; once the start has passed
    // the number of records, free ids below it are taken first.
    int32_t ChooseId() {
        int32_t id = std::max(mNextPersonId, kQHFirstNeighbourId);
        while (id <= kQHLastNeighbourId && mRecords.count(id))
            ++id;
        const int32_t count = static_cast<int32_t>(mRecords.size());
        if (id > count || id > kQHLastNeighbourId) {
            const bool startFree = mNextPersonId >= kQHFirstNeighbourId && mNextPersonId <= kQHLastNeighbourId &&
                                   !mRecords.count(mNextPersonId);
            int32_t restarted = startFree ? mNextPersonId : kQHFirstNeighbourId;
            while (restarted <= kQHLastNeighbourId && mRecords.count(restarted))
                ++restarted;
            if (restarted > kQHLastNeighbourId)
                return 0;
            if (restarted >= mNextPersonId)
                mNextPersonId = restarted + 1;
            return restarted;
        }
        mNextPersonId = id + 1;
        return id;
    }

    std::map<int32_t, sEntry> mRecords;
    std::unordered_map<uint32_t, cIQHPersonDescription*> mByIdentity;
    bool mIdentityStale = false;
    int16_t mNextUserNumber = 0;
    bool mDirty = false;
    int32_t mNextPersonId = 0;
};

// The neighbour ids an exchange carries: the manifest's persons.
std::vector<uint32_t> ExchangeIds(cIQHExchangeResource* exchange) {
    std::vector<uint32_t> ids;
    cJBRefPtr<cIQHExchangeManifest> manifest;
    if (exchange && exchange->QueryInterface(kJBIID_cIQHExchangeManifest, manifest.ReceiveInto()) && manifest)
        manifest->GetAll(ids);
    return ids;
}

// Persons that a moving person's relationships name come along, when this
// registry knows them.
bool cQHNeighborRegistry::AddRelated(cIQHExchangeResource* exchange) {
    cJBRefPtr<cIQHExchangeManifest> manifest;
    if (!exchange || !exchange->QueryInterface(kJBIID_cIQHExchangeManifest, manifest.ReceiveInto()) || !manifest)
        return false;
    bool changed = false;
    for (uint32_t id : ExchangeIds(exchange)) {
        cIQHPersonDescription* record = GetRecord(static_cast<int32_t>(id), true);
        cIQHRelationshipStore* store = record ? record->GetRelationshipStore() : nullptr;
        for (int32_t other = store ? store->FirstArrayId() : -1; other != -1; other = store->NextArrayId(other))
            if (GetRecord(other, true) && !manifest->Contains(static_cast<uint32_t>(other))) {
                manifest->AddRelated(static_cast<uint32_t>(other));
                changed = true;
            }
    }
    return changed;
}

// Writes the moving persons' records into the exchange package's group.
bool cQHNeighborRegistry::Export(cIQHExchangeResource* exchange) {
    cIQHPersistSystem* persist = GetPersistSystem();
    cJBRefPtr<cIJBPersistDBSegment> segment;
    if (!exchange || !persist || !exchange->QueryDelegate(kJBIID_cIJBPersistDBSegment, reinterpret_cast<void**>(segment.ReceiveInto())))
        return false;
    bool ok = true;
    for (uint32_t id : ExchangeIds(exchange)) {
        cIQHPersonDescription* record = GetRecord(static_cast<int32_t>(id), true);
        cIJBPersistResource* resource = record ? record->GetResourceInterface() : nullptr;
        if (!resource)
            continue;
        cJBResourceKey own;
        resource->GetKey(own);
        resource->SetKey({kQHTypePersonDescription, exchange->GetGroupValue(), id, 0});
        ok = persist->SaveResourceToSegment(resource, segment.Get()) && ok;
        resource->SetKey(own);
    }
    return ok;
}

// Takes the exchange package's records over the persons of the same id
// here, keeping each person's family.
bool cQHNeighborRegistry::Import(cIQHExchangeResource* exchange) {
    cIQHPersistSystem* persist = GetPersistSystem();
    if (!exchange || !persist)
        return false;
    bool ok = true;
    for (uint32_t id : ExchangeIds(exchange)) {
        cIQHPersonDescription* here = GetRecord(static_cast<int32_t>(id), true);
        if (!here)
            continue;
        cJBRefPtr<cIQHPersonDescription> source;
        if (!persist->GetResource({kQHTypePersonDescription, exchange->GetGroupValue(), id, 0},
                                  kJBIID_cIQHPersonDescription, source.ReceiveInto(), 0, 0) ||
            !source) {
            ok = false;
            continue;
        }
        const int16_t family = here->GetData(kQHNeighbourDataFamily);
        const int16_t* from = source->GetDataWords(true);
        int16_t* to = here->GetDataWords(false);
        std::copy(from, from + kQHPersonDataWordCount, to);
        to[kQHNeighbourDataFamily] = family;
        here->SetChanged(true);
    }
    mDirty = true;
    return ok;
}

}  // namespace

cIJBUnknown* QHCreateNeighborRegistry() {
    return static_cast<cIQHNeighborRegistry*>(new cQHNeighborRegistry);
}

cIQHNeighbourRegistry* QHNeighbourTableOf(cIJBUnknown* registry) {
    cIQHNeighborRegistry* primary = nullptr;
    if (!registry || !registry->QueryInterface(kJBIID_cIQHNeighborRegistry, reinterpret_cast<void**>(&primary)) ||
        !primary)
        return nullptr;
    primary->Release();
    auto* concrete = dynamic_cast<cQHNeighborRegistry*>(primary);
    return concrete ? static_cast<cIQHNeighbourRegistry*>(concrete) : nullptr;
}
