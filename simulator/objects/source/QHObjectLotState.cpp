// The lot's objects in its database: the object index and id table (record
// 1), the groups (record 2) and one record set per object that each object
// writes itself. Loading runs as steps so that a caller can spread it over
// frames. A saved lot is outside input: every count is checked against the
// bytes that are left before anything grows.
#include <algorithm>
#include <vector>

#include "framework/kernel/h/JBPersistKey.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/objects/source/QHObjectModuleClass.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/sim/source/QHSimStreams.h"

namespace {

constexpr int32_t kDataOwnIdCopy = 19;
constexpr int32_t kPersonDataLeaving = 32;
constexpr uint32_t kIdFlagActive = 1;
constexpr int32_t kFirstVersionWithSubscriptions = 196;
constexpr uint32_t kSubstitutedPlacement = 4;

enum eLoadStep : uint32_t {
    kStepClear,
    kStepIndex,
    kStepStage,
    kStepObjects,
    kStepCollect,
    kStepIdTable,
    kStepGlobals,
    kStepGroups,
    kStepDone,
};

cJBRefPtr<cIJBPersistDBSegment> SegmentOf(cIJBUnknown* database) {
    cJBRefPtr<cIJBPersistDBSegment> segment;
    if (database)
        database->QueryInterface(kJBIID_cIJBPersistDBSegment, segment.ReceiveInto());
    return segment;
}

cJBResourceKey LotKey(uint32_t instance) {
    return {kQHLotStateRecordType, kQHLotStateGroup, instance, 0};
}

bool WriteLotRecord(cIJBUnknown* database, uint32_t instance, cXKMemoryStream& stream) {
    cJBRefPtr<cIJBPersistDBSegment> segment = SegmentOf(database);
    return segment && segment->WriteRecord(LotKey(instance), stream.GetBuffer(), stream.GetSize());
}

bool Fits(cXKIStream& stream, int64_t count, uint64_t itemBytes) {
    return count >= 0 && count <= kQHMaxObjectId && QHCountFits(stream, static_cast<uint64_t>(count), itemBytes);
}

}  // namespace

bool cQHObjectModule::ReadLotRecord(cIJBUnknown* database, uint32_t instance, cJBRefPtr<cXKMemoryStream>& out,
                                    bool& present) {
    out.Reset();
    present = false;
    cJBRefPtr<cIJBPersistDBSegment> segment = SegmentOf(database);
    if (!segment || !segment->HasRecord(LotKey(instance)))
        return true;
    present = true;
    const int32_t size = segment->GetRecordSize(LotKey(instance));
    if (size < 0)
        return false;
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    uint32_t length = static_cast<uint32_t>(size);
    if (size > 0 && segment->ReadRecord(LotKey(instance), bytes.data(), length) != size)
        return false;
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    if (size > 0 && !stream->Write(bytes.data(), static_cast<uint32_t>(size)))
        return false;
    out = stream;
    return true;
}

// ---- Saving.

bool cQHObjectModule::SaveLotState(cIJBUnknown* database) {
    if (!SegmentOf(database))
        return false;
    ProcessDeferredRemovals();
    ProcessRemovedObjects();
    cJBRefPtr<cXKMemoryStream> index(new cXKMemoryStream);
    bool ok = index->WriteInt32(0) && index->WriteInt32(kQHObjectFormatVersion) &&
              index->WriteInt32(static_cast<int32_t>(kQHLotStateGroup)) && SaveObjectIndex(*index);
    OnLotSaving(database);
    SaveObjectsToDatabase(database);
    ok = ok && SaveIdTable(*index) && WriteLotRecord(database, 1, *index);
    OnLotSaved(database);
    cJBRefPtr<cXKMemoryStream> groups(new cXKMemoryStream);
    ok = ok && SaveGroups(*groups) && WriteLotRecord(database, 2, *groups);
    return ok;
}

bool cQHObjectModule::SaveObjectIndex(cXKOStream& stream) {
    bool ok = stream.WriteInt32(static_cast<int32_t>(mRunList.size()));
    for (cIQHObjectInstance* object : mRunList) {
        cIQHObjectType* type = object->GetObjectDefinition();
        ok = ok && stream.WriteInt32(object->GetObjectId()) &&
             stream.WriteInt32(static_cast<int32_t>(type ? type->Field202() : 0));
    }
    return ok;
}

bool cQHObjectModule::SaveIdTable(cXKOStream& stream) {
    bool ok = stream.WriteInt32(static_cast<int32_t>(mTable.size()));
    int32_t live = 0;
    for (std::size_t i = 0; i < mTable.size(); ++i) {
        ok = ok && stream.WriteInt32(mTable[i] ? static_cast<int32_t>(mIdWords[i]) : 0);
        live += mTable[i] ? 1 : 0;
    }
    ok = ok && stream.WriteInt32(live) && stream.WriteInt32(static_cast<int32_t>(mWatch.size()));
    for (cIQHObjectInstance* object : mWatch)
        ok = ok && stream.WriteInt32(object ? object->GetObjectId() : 0);
    // The simulator's error text is not kept by any service yet: empty.
    ok = ok && stream.WriteInt32(0) && QHWriteStreamText(stream, cXKString());
    ok = ok && stream.WriteUInt32(static_cast<uint32_t>(mSubscriptionsByMessage.size()));
    for (const auto& [messageId, entries] : mSubscriptionsByMessage) {
        ok = ok && stream.WriteUInt32(messageId) && stream.WriteUInt32(static_cast<uint32_t>(entries.size()));
        for (const auto& [id, tree] : entries)
            ok = ok && stream.WriteInt32(id) && QHWriteStreamText(stream, cXKString(tree.c_str()));
    }
    return ok;
}

bool cQHObjectModule::SaveGroups(cXKOStream& stream) {
    bool ok = stream.WriteUInt32(kQHObjectGroupsVersion) && stream.WriteInt32(static_cast<int32_t>(mGroups.size()));
    for (const auto& [key, members] : mGroups) {
        ok = ok && stream.WriteInt32(key) && stream.WriteInt32(static_cast<int32_t>(members.size()));
        for (int16_t id : members)
            ok = ok && stream.WriteInt16(id);
    }
    return ok;
}

// ---- Loading.

bool cQHObjectModule::LoadLotState(cIJBUnknown* database) {
    bool done = false;
    bool result = false;
    // Every step either finishes the load or moves on; the object step
    // repeats at most once per object.
    while (!done)
        result = LoadLotStep(database, &done);
    return result;
}

void cQHObjectModule::FailLoad() {
    mStaging.clear();
    mLoadRecord.Reset();
    mLoadStep = 0;
    mLoadedVersion = -1;
}

bool cQHObjectModule::LoadLotStep(cIJBUnknown* database, bool* done) {
    bool finished = false;
    bool ok = true;
    switch (mLoadStep) {
    case kStepClear:
        ClearObjects();
        ++mLoadStep;
        break;
    case kStepIndex: {
        bool present = false;
        if (!ReadLotRecord(database, 1, mLoadRecord, present)) {
            ok = false;
            break;
        }
        if (mLoadRecord) {
            int32_t reserved = 0, version = 0, tag = 0;
            if (!mLoadRecord->ReadInt32(&reserved) || !mLoadRecord->ReadInt32(&version) ||
                !mLoadRecord->ReadInt32(&tag) || !LoadObjectIndex(*mLoadRecord, version)) {
                ok = false;
                break;
            }
            mLoadedVersion = version;
        }
        ++mLoadStep;
        break;
    }
    case kStepStage:
        OnLotLoading(database);
        mStaging.clear();
        for (cIQHObjectInstance* object : mRunList)
            mStaging.push_back(object->GetObjectId());
        ++mLoadStep;
        break;
    case kStepObjects: {
        std::size_t batch = mRunList.size() / 5;
        if (batch == 0)
            batch = mRunList.size();
        for (std::size_t n = 0; n < batch && !mStaging.empty(); ++n) {
            const int16_t id = mStaging.front();
            mStaging.pop_front();
            if (cIQHObjectInstance* object = GetObjectById(id)) {
                object->LoadFromStore(database, mLoadedVersion);
                OnObjectAdded(object);
            }
        }
        if (mStaging.empty())
            ++mLoadStep;
        break;
    }
    case kStepCollect: {
        std::vector<int16_t> collected;
        for (cIQHObjectInstance* object : mRunList) {
            const int32_t kind = object->GetObjectKind();
            const int16_t id = object->GetObjectId();
            if (IsPlaceholderDefinition(object->GetObjectDefinition()) || kind == 16 || kind == 17) {
                collected.push_back(id);
                continue;
            }
            cIQHPersonData* person = nullptr;
            if (object->QueryInterface(kJBIID_cIQHPersonData, reinterpret_cast<void**>(&person)) && person) {
                const bool leaving = person->GetPersonData(kPersonDataLeaving) == 3 && !object->IsInWorld();
                person->Release();
                if (leaving)
                    collected.push_back(id);
            }
        }
        for (int16_t id : collected)
            RemoveObject(id, true);
        ++mLoadStep;
        break;
    }
    case kStepIdTable:
        if (mLoadRecord && !LoadIdTable(*mLoadRecord, mLoadedVersion)) {
            ok = false;
            break;
        }
        OnLotLoaded(database);
        ++mLoadStep;
        break;
    case kStepGlobals:
        RefreshGlobalObjects(1);
        ++mLoadStep;
        break;
    case kStepGroups: {
        cJBRefPtr<cXKMemoryStream> groups;
        bool present = false;
        if (!ReadLotRecord(database, 2, groups, present) || (groups && !LoadGroups(*groups))) {
            ok = false;
            break;
        }
        ++mLoadStep;
        break;
    }
    case kStepDone:
        mLoadRecord.Reset();
        mLoadedVersion = -1;
        mLoadStep = 0;
        finished = true;
        break;
    default:
        ok = false;
        break;
    }
    if (!ok) {
        FailLoad();
        finished = true;
    }
    if (done)
        *done = finished;
    return ok;
}

bool cQHObjectModule::LoadObjectIndex(cXKIStream& stream, int32_t) {
    int32_t count = 0;
    if (!stream.ReadInt32(&count) || !Fits(stream, count, 8))
        return false;
    cIQHObjectFolder* folder = Folder();
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0, guid = 0;
        if (!stream.ReadInt32(&id) || !stream.ReadInt32(&guid))
            return false;
        if (id < 1 || id > kQHMaxObjectId || GetObjectById(static_cast<int16_t>(id)) || !folder)
            continue;
        cIQHObjectType* type = folder->FindByGUID(static_cast<uint32_t>(guid));
        uint32_t placement = 0;
        bool substituted = false;
        if (!type) {
            // An object whose definition is gone still takes its id, as a
            // placeholder of its kind, so that saved references stay right;
            // the collection step removes it again.
            cIQHPackageObjectEntry* entry = folder->FindMissingObject(guid);
            cIQHObjectType* replacement =
                entry ? folder->FindByGUID(static_cast<uint32_t>(entry->GetValue4())) : nullptr;
            if (replacement && replacement->Field202() != static_cast<uint32_t>(guid)) {
                type = replacement;
                placement = static_cast<uint32_t>(entry->GetValue3()) | kSubstitutedPlacement;
                substituted = true;
            } else {
                type = entry && entry->GetValue1() == 2 ? folder->GetDefinition7FD96B54()
                                                        : folder->GetDefinition3C08965F();
            }
        }
        if (!type)
            continue;
        cJBRefPtr<cIQHObjectInstance> object;
        if (!CreateObjectInstance(kJBIID_cIQHObjectInstance, object.ReceiveInto(), type, nullptr) || !object)
            continue;
        if (RegisterObject(object.Get(), static_cast<int16_t>(id), true) == 0)
            continue;
        if (substituted)
            object->SetObjectData(kQHDataPlacementFlags,
                                  static_cast<int16_t>(object->GetObjectData(kQHDataPlacementFlags) | placement));
        object->SetObjectData(kDataOwnIdCopy, static_cast<int16_t>(id));
        object->Initialize(0);
        object->ChangeStateFlags(kQHStateCreatedHere, true);
    }
    return true;
}

bool cQHObjectModule::LoadIdTable(cXKIStream& stream, int32_t version) {
    int32_t size = 0;
    if (!stream.ReadInt32(&size) || !Fits(stream, size, 4))
        return false;
    if (static_cast<std::size_t>(size) > mTable.size()) {
        mTable.resize(static_cast<std::size_t>(size), nullptr);
        mIdWords.resize(static_cast<std::size_t>(size), 0);
        mRunPositions.resize(static_cast<std::size_t>(size), mRunList.end());
    }
    for (int32_t i = 0; i < size; ++i) {
        int32_t word = 0;
        if (!stream.ReadInt32(&word))
            return false;
        cIQHObjectInstance* object = mTable[static_cast<std::size_t>(i)];
        if (object && IsPlaceholderDefinition(object->GetObjectDefinition()))
            mIdWords[static_cast<std::size_t>(i)] |= kIdFlagActive << 16;
        else
            mIdWords[static_cast<std::size_t>(i)] = static_cast<uint32_t>(word);
    }
    int32_t live = 0, watched = 0;
    if (!stream.ReadInt32(&live) || !stream.ReadInt32(&watched) || !Fits(stream, watched, 4))
        return false;
    for (cIQHObjectInstance* object : mWatch)
        object->Release();
    mWatch.clear();
    for (int32_t i = 0; i < watched; ++i) {
        int32_t id = 0;
        if (!stream.ReadInt32(&id))
            return false;
        cIQHObjectInstance* object = id >= 1 && id <= kQHMaxObjectId ? GetObjectById(static_cast<int16_t>(id)) : nullptr;
        if (object) {
            object->AddRef();
            mWatch.push_back(object);
        }
    }
    int32_t reserved = 0;
    cXKString text;
    if (!stream.ReadInt32(&reserved) || !QHReadStreamText(stream, text))
        return false;
    if (version < kFirstVersionWithSubscriptions)
        return true;
    uint32_t messages = 0;
    if (!stream.ReadUInt32(&messages) || !QHCountFits(stream, messages, 8))
        return false;
    for (uint32_t m = 0; m < messages; ++m) {
        uint32_t messageId = 0, entries = 0;
        if (!stream.ReadUInt32(&messageId) || !stream.ReadUInt32(&entries) || !Fits(stream, entries, 5))
            return false;
        for (uint32_t e = 0; e < entries; ++e) {
            int32_t id = 0;
            cXKString tree;
            if (!stream.ReadInt32(&id) || !QHReadStreamText(stream, tree))
                return false;
            cIQHObjectInstance* object =
                id >= 1 && id <= kQHMaxObjectId ? GetObjectById(static_cast<int16_t>(id)) : nullptr;
            if (object)
                SubscribeObject(object, messageId, tree);
        }
    }
    return true;
}

bool cQHObjectModule::LoadGroups(cXKIStream& stream) {
    uint32_t version = 0;
    int32_t count = 0;
    if (!stream.ReadUInt32(&version) || !stream.ReadInt32(&count) || !Fits(stream, count, 8))
        return false;
    for (int32_t g = 0; g < count; ++g) {
        int32_t key = 0, members = 0;
        if (!stream.ReadInt32(&key) || !stream.ReadInt32(&members) || !Fits(stream, members, 2))
            return false;
        QHObjectGroup group;
        group.reserve(static_cast<std::size_t>(members));
        for (int32_t m = 0; m < members; ++m) {
            int16_t id = 0;
            if (!stream.ReadInt16(&id))
                return false;
            group.push_back(id);
        }
        mGroups[key] = std::move(group);
    }
    if (version == 1) {
        // The first layout's groups are not kept: read past its trailing
        // words and drop them.
        if (!Fits(stream, count, 4))
            return false;
        for (int32_t i = 0; i < count; ++i) {
            int32_t ignored = 0;
            if (!stream.ReadInt32(&ignored))
                return false;
        }
        ClearGroups();
    }
    return true;
}

void cQHObjectModule::RefreshGlobalObjects(uint32_t mask) {
    cIQHObjectFolder* folder = Folder();
    if (!folder)
        return;
    std::vector<int16_t> collected;
    for (cIQHObjectInstance* object : mRunList) {
        cIQHObjectType* type = object->GetObjectDefinition();
        cIQHObjectDefinition* data = type ? type->GetDefinition() : nullptr;
        if (data && GetLiveObject(object->GetObjectId()) &&
            (static_cast<uint32_t>(data->GetFieldValue(42)) & mask) != 0)
            collected.push_back(object->GetObjectId());
    }
    const bool modeFlag = QHGetModeFlag();
    const int32_t count = folder->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        cIQHObjectType* type = folder->GetAt(i);
        cIQHObjectDefinition* data = type ? type->GetDefinition() : nullptr;
        if (!data || data->GetFieldValue(kQHFieldObjectType) != 7 ||
            (static_cast<uint32_t>(data->GetFieldValue(42)) & mask) == 0)
            continue;
        const bool suppressed = modeFlag && data->GetFieldValue(26) != 0;
        bool kept = false;
        for (int16_t id : collected) {
            cIQHObjectInstance* object = GetObjectById(id);
            if (!object || object->GetObjectDefinition() != type)
                continue;
            if (!kept && !suppressed)
                kept = true;
            else
                DeleteObject(id);
        }
        if (!kept && !suppressed)
            CreateObject(type, 0, nullptr, false);
    }
}
