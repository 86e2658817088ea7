// Object packages: an object with what its slots hold, stored in a database
// under a new instance of a group and made again later under new ids.
#include <cstring>
#include <vector>

#include "framework/kernel/h/JBPersistKey.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/objects/h/QHInstanceCounter.h"
#include "simulator/behaviour/h/QHMultiTilePartList.h"
#include "simulator/objects/source/QHObjectModuleClass.h"
#include "simulator/sim/source/QHSimStreams.h"

namespace {

constexpr uint32_t kPackageType = 0x4F6FD33D;
constexpr int32_t kPackageVersion = 4;
constexpr int32_t kMaxParts = 256;  // a part number is one byte

cJBRefPtr<cIJBPersistDBSegment> SegmentOf(cIJBUnknown* database) {
    cJBRefPtr<cIJBPersistDBSegment> segment;
    if (database)
        database->QueryInterface(kJBIID_cIJBPersistDBSegment, segment.ReceiveInto());
    return segment;
}

cJBResourceKey PackageKey(uint32_t group, int32_t instance) {
    return {kPackageType, group, static_cast<uint32_t>(instance), 0};
}

// The record's bytes in a stream to read; null when it is missing or cannot
// be read.
cJBRefPtr<cXKMemoryStream> ReadRecord(cIJBPersistDBSegment& segment, const cJBResourceKey& key) {
    if (!segment.HasRecord(key))
        return nullptr;
    const int32_t size = segment.GetRecordSize(key);
    if (size < 0)
        return nullptr;
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    uint32_t length = static_cast<uint32_t>(size);
    if (size > 0 && segment.ReadRecord(key, bytes.data(), length) != size)
        return nullptr;
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    if (size > 0 && !stream->Write(bytes.data(), static_cast<uint32_t>(size)))
        return nullptr;
    return stream;
}

bool Fits(cXKIStream& stream, int32_t count, uint64_t itemBytes) {
    return count >= 0 && count <= kQHMaxObjectId && QHCountFits(stream, static_cast<uint64_t>(count), itemBytes);
}

// The package header up to its object count; the GUID list (from version
// 3) into guids when given, else skipped.
bool ReadHeader(cXKIStream& in, int32_t& version, int32_t& objectVersion, int32_t& count,
                std::vector<uint32_t>* guids) {
    int32_t resources = 0;
    if (!in.ReadInt32(&version) || !in.ReadInt32(&objectVersion))
        return false;
    if (version >= 2) {
        if (!in.ReadInt32(&resources) || !Fits(in, resources, 12))
            return false;
        for (int32_t i = 0; i < resources; ++i) {
            uint32_t type = 0, instance = 0, high = 0;
            if (!in.ReadUInt32(&type) || !in.ReadUInt32(&instance) || !in.ReadUInt32(&high))
                return false;
        }
    }
    if (!in.ReadInt32(&count) || !Fits(in, count, 8))
        return false;
    if (version >= 3)
        for (int32_t i = 0; i < count; ++i) {
            uint32_t guid = 0;
            if (!in.ReadUInt32(&guid))
                return false;
            if (guids)
                guids->push_back(guid);
        }
    return true;
}

}  // namespace

uint32_t QHTakeNextInstance(cIJBPersistDBSegment* database, uint32_t group) {
    if (!database)
        return 0;
    const cJBResourceKey key{kQHInstanceCounterType, group, 0, 0};
    uint32_t next = kQHInstanceCounterStart;
    if (database->HasRecord(key)) {
        cJBRefPtr<cXKMemoryStream> stream = ReadRecord(*database, key);
        uint32_t version = 0;
        if (!stream || !stream->ReadUInt32(&version) || !stream->ReadUInt32(&next))
            return 0;
    }
    if (next == 0 || next == UINT32_MAX)
        return 0;
    cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
    if (!out->WriteUInt32(kQHInstanceCounterVersion) || !out->WriteUInt32(next + 1) ||
        !database->WriteRecord(key, out->GetBuffer(), out->GetSize()))
        return 0;
    return next;
}

int32_t cQHObjectModule::SaveObjectPackage(int16_t id, uint32_t group, cIJBUnknown* database, uint32_t flags) {
    cJBRefPtr<cIJBPersistDBSegment> segment = SegmentOf(database);
    cIQHObjectInstance* root = GetObjectById(id);
    if (!segment || !segment->IsOpenForWrite() || !root)
        return 0;
    // An object of several tiles travels as one, through its lead, which
    // writes every part.
    if (cQHMultiTilePartList* member = cQHMultiTilePartList::Of(root)) {
        root = member->GetLead()->GetPart();
        id = root->GetObjectId();
    }
    std::vector<int16_t> ids{id};
    if ((flags & kQHPackageSkipContents) == 0)
        CollectContents(root, ids, true);
    for (int16_t each : ids)
        if (cIQHObjectInstance* object = GetObjectById(each); !object || object->GetObjectKind() == 2)
            return 0;  // persons do not travel in packages
    const uint32_t taken = QHTakeNextInstance(segment.Get(), group);
    if (taken == 0 || taken > INT32_MAX)
        return 0;
    const int32_t instance = static_cast<int32_t>(taken);
    if (segment->HasRecord(PackageKey(group, instance)))
        DeleteObjectPackage(instance, group, database);

    cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
    // No scene resources are listed: the scene parts that would name them
    // do not exist yet.
    bool ok = out->WriteInt32(kPackageVersion) && out->WriteInt32(kQHObjectFormatVersion) && out->WriteInt32(0) &&
              out->WriteInt32(static_cast<int32_t>(ids.size()));
    cIQHObjectFolder* folder = Folder();
    auto guidOf = [folder](cIQHObjectInstance* object) {
        cIQHObjectType* type = object->GetObjectDefinition();
        // A part is created again from its object's master definition.
        if (type && folder && cQHMultiTilePartList::Of(object))
            if (cIQHObjectType* master = folder->FindMultiTileMaster(type))
                type = master;
        return static_cast<int32_t>(type ? type->Field202() : 0);
    };
    for (int16_t each : ids)
        ok = ok && out->WriteInt32(guidOf(GetObjectById(each)));
    for (int16_t each : ids) {
        cIQHObjectInstance* object = GetObjectById(each);
        ok = ok && out->WriteInt32(guidOf(object)) && out->WriteInt32(object->GetPartCount()) &&
             object->SaveWithScene(*out, true);
    }
    if (!ok || !segment->WriteRecord(PackageKey(group, instance), out->GetBuffer(), out->GetSize()))
        return 0;
    return instance;
}

int16_t cQHObjectModule::LoadObjectPackage(int32_t instance, uint32_t group, cIJBUnknown* database, uint32_t) {
    cJBRefPtr<cIJBPersistDBSegment> segment = SegmentOf(database);
    cIQHObjectFolder* folder = Folder();
    if (instance < 1 || !segment || !folder)
        return 0;
    cJBRefPtr<cXKMemoryStream> in = ReadRecord(*segment, PackageKey(group, instance));
    int32_t version = 0, objectVersion = 0, count = 0;
    if (!in || !ReadHeader(*in, version, objectVersion, count, nullptr))
        return 0;
    cQHIdMap ids;
    std::vector<int16_t> created;
    bool ok = true;
    for (int32_t i = 0; i < count && ok; ++i) {
        int32_t guid = 0, parts = 0;
        if (!in->ReadInt32(&guid) || !in->ReadInt32(&parts) || parts < 0 || parts > kMaxParts) {
            ok = false;
            break;
        }
        cIQHObjectType* type = folder->FindByGUID(static_cast<uint32_t>(guid));
        int32_t copies = 1;
        if (!type) {
            type = folder->GetDefinition3C08965F();
            copies = parts > 0 ? parts : 1;
        }
        for (int32_t copy = 0; copy < copies && ok; ++copy) {
            const int16_t id = type ? CreateObject(type, 0, nullptr, true) : static_cast<int16_t>(0);
            cIQHObjectInstance* object = GetObjectById(id);
            if (!object) {
                ok = false;
                break;
            }
            created.push_back(id);
            ok = object->LoadWithScene(*in, &ids, true, version);
        }
    }
    if (!ok || created.empty()) {
        // Nothing half made stays on the lot.
        for (int16_t id : created)
            DeleteObject(id);
        return 0;
    }
    const int32_t offset = GetObjectTableSize() + 100;
    const int16_t rootId = created.front();
    for (int16_t id : created)
        if (cIQHObjectInstance* object = GetObjectById(id)) {
            object->RemapIdsAfterLoad(&ids, offset, true);
            if (id == rootId) {
                object->SetObjectData(kQHDataContainerId, 0);
                object->SetObjectData(kQHDataContainerSlot, -1);
            }
        }
    for (int16_t id : created)
        if (cIQHObjectInstance* object = GetObjectById(id))
            object->FinishLoad(objectVersion, nullptr);
    return rootId;
}

bool cQHObjectModule::ReadObjectPackageGuids(int32_t instance, uint32_t group, cIJBUnknown* database,
                                             std::vector<uint32_t>& out) {
    cJBRefPtr<cIJBPersistDBSegment> segment = SegmentOf(database);
    if (instance < 1 || !segment)
        return false;
    cJBRefPtr<cXKMemoryStream> in = ReadRecord(*segment, PackageKey(group, instance));
    int32_t version = 0, objectVersion = 0, count = 0;
    std::vector<uint32_t> guids;
    if (!in || !ReadHeader(*in, version, objectVersion, count, &guids) || version < 3)
        return false;
    out.insert(out.end(), guids.begin(), guids.end());
    return true;
}

bool cQHObjectModule::DeleteObjectPackage(int32_t instance, uint32_t group, cIJBUnknown* database) {
    cJBRefPtr<cIJBPersistDBSegment> segment = SegmentOf(database);
    if (!segment || !segment->HasRecord(PackageKey(group, instance)))
        return false;
    // No scene resource copies are written yet, so there are none to drop.
    return segment->DeleteRecord(PackageKey(group, instance));
}
