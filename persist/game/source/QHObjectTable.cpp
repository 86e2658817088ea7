#include <cstdint>
#include <string>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "persist/game/h/QHVersionContext.h"
#include "persist/game/source/QHObjectFolderClass.h"
#include "persist/game/source/QHObjectFolderShared.h"

using namespace qhfolder;

namespace {

// Object-table indexes are stored as signed 16-bit values.
constexpr int32_t kMaxTableIndex = 0x7FFF;
// The data version from which object references are table indexes.
constexpr int32_t kIndexReferenceVersion = 47;
constexpr uint32_t kMissingSubstitute = 0x3C08965F;
constexpr uint32_t kStringTableType = 0x53545223;  // STR#
constexpr uint32_t kCatalogStringTable = 0x100;

enum eTileKind : int32_t { kSingleTile = 0, kMultiTilePart = 1, kMultiTileMaster = 3 };

int32_t TileKind(cIQHObjectDefinition* objd) {
    if (!objd || objd->IsSingleTile())
        return kSingleTile;
    return objd->IsMultiTileMaster() ? kMultiTileMaster : kMultiTilePart;
}

// The number of language-0 strings of the semi-global library's catalog
// table; 0 without a library or table.
int32_t SemiGlobalStringCount(cIQHObjectType* type) {
    cIQHResourceFile* semi = type->GetSecondOwner();
    cIQHPersistSystem* system = PersistSystem();
    if (!semi || !system)
        return 0;
    cJBRefPtr<cIQHStringTableView> view;
    const cJBResourceKey key{kStringTableType, type->GetSecondGroup(), kCatalogStringTable, 0};
    if (!system->GetStringTable(key, kJBIID_cIQHStringTableView, view.ReceiveInto()) || !view)
        return 0;
    return static_cast<int32_t>(view->GetCount());
}

}  // namespace

// ---------------------------------------------------------------- serialiser

cQHObjectTableSerializer::cQHObjectTableSerializer(cQHObjectFolder* folder, cQHIdRemapTable* remap)
    : mFolder(folder), mRemap(remap) {
    AddRef();  // the count starts at 1
    if (mRemap)
        mRemap->AddRef();
}

cQHObjectTableSerializer::~cQHObjectTableSerializer() {
    if (mRemap)
        mRemap->Release();
}

bool cQHObjectTableSerializer::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(static_cast<cIJBStreamable*>(this), iid, out,
                             {kJBIID_cIJBUnknown, kJBIID_cIJBStreamable});
}

// ---------------------------------------------------------------- saving

void cQHObjectFolder::SaveObjectTable(cIQHResourceFile* file) {
    if (!mLoaded)
        return;
    mMissing.clear();
    mTable.assign(1, 0);
    int32_t next = 1;
    ForEachType([&](cIQHObjectType* type) {
        // The table never outgrows the stored 16-bit indexes.
        if (type->IsInUse() && next <= kMaxTableIndex) {
            type->SetWord(static_cast<int16_t>(next++));
            mTable.push_back(type->Field202());
        } else {
            type->SetWord(0);
        }
        return true;
    });
    cIQHPersistSystem* system = PersistSystem();
    if (!system || !file)
        return;
    cQHObjectTableSerializer* serializer = new cQHObjectTableSerializer(this, nullptr);
    system->SaveTypedResource(serializer, file, 0);
    serializer->Release();
}

bool cQHObjectFolder::WriteObjectTableEntries(cXKOStream& stream) {
    cQHVersionScope version(stream, static_cast<int32_t>(kQHObjectTableVersion));
    bool ok = stream.WriteUInt32(kQHTypeObjectTable) && stream.WriteUInt32(kQHObjectTableVersion) &&
              stream.WriteUInt32(0);
    ForEachType([&](cIQHObjectType* type) {
        const int16_t index = type->GetWord();
        if (!ok || index == 0)
            return ok;
        cIQHObjectDefinition* objd = type->GetDefinition();
        const int32_t kind = TileKind(objd);
        // The catalog text of what the catalog shows: single-tile objects
        // and masters.
        cXKString text;
        if (kind != kMultiTilePart)
            type->CopyCatalogText(text);
        ok = stream.WriteInt32(static_cast<int32_t>(type->Field202())) && stream.WriteInt32(type->EntryTree0()) &&
             stream.WriteInt32(type->EntryTree1()) &&
             stream.WriteInt32(objd ? objd->GetFieldValue(kQHFieldCatalogA) : 0) &&
             stream.WriteInt32(objd ? objd->GetFieldValue(kQHFieldCatalogB) : 0) &&
             stream.WriteInt32(SemiGlobalStringCount(type)) && stream.WriteInt16(index) &&
             stream.WriteInt16(static_cast<int16_t>(objd ? objd->GetFieldValue(kQHFieldObjectType) : 0)) &&
             stream.WriteString(text) && stream.WriteInt32(kind) &&
             stream.WriteInt32(objd ? objd->GetFieldValue(kQHFieldSubstitute) : 0);
        return ok;
    });
    return ok && stream.WriteUInt32(0) && !stream.IsEnd();
}

// ---------------------------------------------------------------- loading

void cQHObjectFolder::RebuildTableFromIndexes() {
    mTable.assign(1, 0);
    ForEachType([&](cIQHObjectType* type) {
        const int32_t index = type->GetWord();
        if (index > 0) {
            if (mTable.size() <= static_cast<std::size_t>(index))
                mTable.resize(static_cast<std::size_t>(index) + 1, 0);
            mTable[static_cast<std::size_t>(index)] = type->Field202();
        }
        return true;
    });
}

void cQHObjectFolder::LoadObjectTable(cIQHResourceFile* file) {
    ForEachType([](cIQHObjectType* type) {
        type->SetWord(0);
        return true;
    });
    if (mLoaded)
        mMissing.clear();
    cJBRefPtr<cQHIdRemapTable> remap(new cQHIdRemapTable);
    cIQHPersistSystem* system = PersistSystem();
    if (system && file) {
        // A lot without a remap table keeps every stored GUID.
        if (system->LoadTypedResource(remap.Get(), file, 1, nullptr) != 0)
            remap->Clear();
        cQHObjectTableSerializer* serializer = new cQHObjectTableSerializer(this, remap.Get());
        system->LoadTypedResource(serializer, file, 0, nullptr);
        serializer->Release();
    }
    RebuildTableFromIndexes();
}

bool cQHObjectFolder::ReadObjectTableEntries(cXKIStream& stream, cQHIdRemapTable* remap) {
    uint32_t type = 0, stored = 0, reserved = 0;
    if (!stream.ReadUInt32(&type) || !stream.ReadUInt32(&stored) || !stream.ReadUInt32(&reserved))
        return false;
    const int32_t version = static_cast<int32_t>(stored);
    cQHVersionScope scope(stream, version);
    cIQHMemoryRecord* memory = nullptr;
    if (version < 63)
        stream.QueryInterface(kQHIID_cIQHMemoryRecord, reinterpret_cast<void**>(&memory));
    cJBRefPtr<cIQHMemoryRecord> heldMemory = cJBRefPtr<cIQHMemoryRecord>::Adopt(memory);

    bool ok = true;
    int32_t guid = 0;
    // Every field's read is checked: the loop ends at the first one that
    // fails, whatever the stored data claims.
    ok = stream.ReadInt32(&guid);
    while (ok && guid != 0) {
        int32_t catalogA = -1, catalogB = -1, fieldA = -1, fieldB = -1, strings = -1, tileKind = 0, substitute = 0;
        int16_t index = 0, objectType = 0;
        cXKString name;
        if (version > 0)
            ok = stream.ReadInt32(&catalogA) && stream.ReadInt32(&catalogB);
        if (ok && version >= 70)
            ok = stream.ReadInt32(&fieldA) && stream.ReadInt32(&fieldB);
        if (ok && version >= 71)
            ok = stream.ReadInt32(&strings);
        ok = ok && stream.ReadInt16(&index);
        if (ok && version >= 2)
            ok = stream.ReadInt16(&objectType);
        else if (version < 2)
            objectType = -1;
        if (ok && version >= 63)
            ok = stream.ReadString(name);
        else if (ok && heldMemory)
            ok = heldMemory->ReadPaddedString(name);
        if (ok && version >= 73)
            ok = stream.ReadInt32(&tileKind) && stream.ReadInt32(&substitute);
        if (!ok)
            break;

        const uint32_t mapped = remap ? remap->Resolve(static_cast<uint32_t>(guid)) : static_cast<uint32_t>(guid);
        cIQHObjectType* found = FindByGUID(mapped);
        bool rejected = false;
        if (found && version >= 73) {
            cIQHObjectDefinition* objd = found->GetDefinition();
            const bool single = !objd || objd->IsSingleTile();
            if (single != (tileKind == 0)) {
                found = nullptr;
                rejected = true;
            }
        }
        if (found) {
            found->SetWord(index);
            bool changed;
            if (version > 0) {
                cIQHObjectDefinition* objd = found->GetDefinition();
                const int32_t a = objd ? objd->GetFieldValue(kQHFieldCatalogA) : 0;
                const int32_t b = objd ? objd->GetFieldValue(kQHFieldCatalogB) : 0;
                changed = found->EntryTree0() != catalogA || found->EntryTree1() != catalogB ||
                          SemiGlobalStringCount(found) != strings;
                if (fieldA != -1)
                    changed = changed || a != fieldA || b != fieldB;
                else
                    changed = changed || a != 0 || b != 0;
            } else {
                changed = found->IsKind2Or17();
            }
            found->SetFlagBit1(changed);
        } else {
            cJBRefPtr<cIQHPackageObjectEntry> placeholder;
            if (CreateObject(kQHCLSID_cQHPackageObjectEntry, kJBIID_cIQHPackageObjectEntry,
                             placeholder.ReceiveInto())) {
                placeholder->Set(name, mapped, objectType, index, tileKind,
                                 rejected ? static_cast<int32_t>(kMissingSubstitute) : substitute);
                mMissing.push_back(placeholder);
            }
        }
        ok = stream.ReadInt32(&guid);
    }
    return ok && !stream.IsEnd();
}

// ---------------------------------------------------------------- references

bool cQHObjectFolder::WriteObjectReference(cXKOStream& stream, cIQHTreeFinder* const* source) {
    int16_t value = -1;
    cIQHTreeFinder* finder = source ? *source : nullptr;
    cIQHPrimitiveDescriber* describer = finder ? finder->GetNodeInfoProvider() : nullptr;
    if (cIQHObjectType* type = describer ? describer->GetContext() : nullptr)
        value = type->GetWord();
    return stream.WriteInt16(value);
}

bool cQHObjectFolder::ReadObjectReference(cXKIStream& stream, cIQHTreeFinder** out) {
    if (!out)
        return false;
    *out = nullptr;
    if (QHGetStreamVersion(stream, 0) < kIndexReferenceVersion) {
        uint32_t guid = 0;
        if (!stream.ReadUInt32(&guid))
            return false;
        if (cIQHObjectType* type = FindByGUID(guid))
            *out = type->GetTreeProvider();
        return true;
    }
    int16_t index = 0;
    if (!stream.ReadInt16(&index))
        return false;
    if (index < 1 || static_cast<std::size_t>(index) >= mTable.size())
        return true;
    if (cIQHObjectType* type = FindByGUID(mTable[static_cast<std::size_t>(index)]))
        *out = type->GetTreeProvider();
    return true;
}
