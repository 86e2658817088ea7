#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "framework/glue/h/JBWinProc.h"
#include "framework/io/h/JBPath.h"
#include "framework/kernel/h/JBAppService.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBDBSegment.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/source/QHObjectFolderClass.h"
#include "persist/game/source/QHObjectFolderShared.h"

using namespace qhfolder;

namespace {

// The inventory is taken once per process, however often folders start.
std::atomic<bool> gInventoryBuilt{false};

constexpr uint32_t kGlobSize = 64;
constexpr uint32_t kNeighbourhoodsDirectory = 0x4C4324C5;

uint32_t SignExtended(uint32_t instance) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(instance & 0xFFFF)));
}

// The whole record of a key, through the resource manager's record access.
bool ReadWholeRecord(cIJBPersistResourceManager& manager, const cJBResourceKey& key, std::vector<uint8_t>& out) {
    cIJBPersistDBRecord* record = nullptr;
    if (!manager.OpenRecord(key, &record, false) || !record)
        return false;
    const uint32_t size = record->GetSize();
    out.assign(size, 0);
    const bool ok = record->SetPosition(0) && (size == 0 || record->Read(out.data(), size));
    manager.CloseRecord(key, record);
    return ok;
}

// Accepts the keys of a fixed set of types.
class cTypeSetFilter final : public cJBCountedSlotsOf<cTypeSetFilter, cIJBPersistDBKeyFilter> {
public:
    explicit cTypeSetFilter(std::vector<uint32_t> types) : mTypes(std::move(types)) {}
    ~cTypeSetFilter() = default;
    bool Accept(const cJBResourceKey& key) override {
        return std::find(mTypes.begin(), mTypes.end(), key.type) != mTypes.end();
    }

private:
    std::vector<uint32_t> mTypes;
};

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(ToLowerAscii(static_cast<unsigned char>(c)));
    return text;
}

std::string SlashPath(const cIJBString& path) {
    std::string text(path.Data(), path.Length());
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

}  // namespace

void QHResetObjectFolderInventory() { gInventoryBuilt.store(false, std::memory_order_relaxed); }

// ---------------------------------------------------------------- record texts

bool QHParseSemiGlobalName(const uint8_t* bytes, std::size_t size, std::string& out) {
    if (!bytes || size <= kGlobSize)
        return false;
    const uint8_t* name = bytes + kGlobSize;
    const std::size_t left = size - kGlobSize;
    if (bytes[size - 1] == 0) {
        const void* end = std::memchr(name, 0, left);
        out.assign(reinterpret_cast<const char*>(name),
                   static_cast<std::size_t>(static_cast<const uint8_t*>(end) - name));
        return true;
    }
    // A length byte that runs past the record is cut at its end.
    const std::size_t length = std::min<std::size_t>(name[0], left - 1);
    out.assign(reinterpret_cast<const char*>(name + 1), length);
    return true;
}

std::string QHParseNameReference(const uint8_t* bytes, std::size_t size) {
    if (!bytes || size == 0)
        return {};
    const void* end = std::memchr(bytes, 0, size);
    const std::size_t length = end ? static_cast<std::size_t>(static_cast<const uint8_t*>(end) - bytes) : size;
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

bool cQHObjectFolder::ReadSemiGlobalName(uint32_t group, uint32_t instance, std::string& out) {
    cIJBPersistResourceManager* manager = ResourceManager();
    std::vector<uint8_t> bytes;
    if (!manager || !ReadWholeRecord(*manager, cJBResourceKey{kQHTypeGLOB, group, instance, 0}, bytes))
        return false;
    return QHParseSemiGlobalName(bytes.data(), bytes.size(), out);
}

// ---------------------------------------------------------------- filing

int32_t cQHObjectFolder::SemiGlobalIndexOf(const std::string& name) const {
    auto it = mSemiGlobalByName.find(name);
    return it == mSemiGlobalByName.end() ? -1 : it->second;
}

bool cQHObjectFolder::BindSemiGlobal(cIQHObjectType* type, const std::string& name) {
    cIQHPersistSystem* system = PersistSystem();
    if (!system)
        return false;
    const cXKString text(name.c_str());
    const uint32_t semiId = system->GetLocalGroupIdOfString(text);
    cJBRefPtr<cIQHResourceFile> file;
    if (CreateObject(kQHCLSID_cQHResourceFile, kJBIID_cIQHResourceFile, file.ReceiveInto())) {
        file->OpenGroup(semiId, 0);
        file->SetName(name.c_str());
    }
    type->SetSecondOwner(semiId, file.Get());
    const int32_t index = SemiGlobalIndexOf(name);
    if (index >= 0) {
        type->SetInteger(index);
        return true;
    }
    TypeRef pseudo;
    if (!CreateObject(kQHCLSID_cQHObjectType, kJBIID_cIQHObjectType, pseudo.ReceiveInto()))
        return true;
    pseudo->SetOwner(semiId, file.Get());
    pseudo->SetName(name.c_str());
    const int32_t next = static_cast<int32_t>(mSemiGlobals.size());
    type->SetInteger(next);
    mSemiGlobals.push_back(pseudo);
    mSemiGlobalByName.emplace(name, next);
    return true;
}

bool cQHObjectFolder::IsCharacterLocal(cIQHObjectType* type, cIQHResourceFile* file, std::string& key) {
    if (!type->IsKind2Or17() || !file || file->GetKind() != 1)
        return false;
    cXKString path;
    file->GetFilePath(path);
    std::string text = SlashPath(path);
    if (text.empty() || text[0] != '+')
        text.insert(text.begin(), '+');
    cXKString directoryPath(text.c_str());
    MakeDirectoryPath(directoryPath, '/');
    text.assign(directoryPath.Data(), directoryPath.Length());
    cXKString neighbourhoods;
    if (!GetUserDirectory(kNeighbourhoodsDirectory, &neighbourhoods, 1, 0, static_cast<JBWord>(-1)))
        return false;
    const std::string directory = SlashPath(neighbourhoods);
    if (directory.empty() || Lower(text).find(Lower(directory)) == std::string::npos)
        return false;
    // The "+" in front makes the second piece the folder right below the
    // neighbourhood directory, with or without its closing separator.
    const std::string rest = text.size() > directory.size() ? text.substr(directory.size()) : std::string();
    const std::size_t first = rest.find('/');
    if (first == std::string::npos)
        return false;
    const std::size_t second = rest.find('/', first + 1);
    key = rest.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    return true;
}

bool cQHObjectFolder::FileDefinition(cIQHObjectType* type, uint32_t guid) {
    std::string key;
    if (IsCharacterLocal(type, type->GetOwner(), key)) {
        sNeighbourhood& hood = mNeighbourhoods[key];
        if (!IndexLocal(hood, guid, type))
            return false;
        hood.list.emplace_back(type);
        LinkToTemplate(type);
        return true;
    }
    if (!IndexGlobal(guid, type))
        return false;
    mGlobalList.emplace_back(type);
    return true;
}

bool cQHObjectFolder::FileType(cIQHObjectType* type, const char* neighbourhood) {
    if (!type)
        return false;
    const uint32_t guid = type->Field202();
    if (!neighbourhood) {
        if (!IndexGlobal(guid, type))
            return false;
        mGlobalList.emplace_back(type);
        return true;
    }
    sNeighbourhood& hood = mNeighbourhoods[neighbourhood];
    if (!IndexLocal(hood, guid, type))
        return false;
    hood.list.emplace_back(type);
    return true;
}

void cQHObjectFolder::SelectNeighbourhood(const std::string& name) {
    SetCurrent(&mNeighbourhoods[name]);
}

bool cQHObjectFolder::AddObjectDefinition(uint32_t group, uint32_t instance, cIQHObjectType** out, bool nameGiven,
                                          const char* semiGlobalName) {
    cIQHPersistSystem* system = PersistSystem();
    cIJBPersistResourceManager* manager = system ? system->GetResourceManager() : nullptr;
    if (!manager)
        return false;
    const uint32_t instance32 = SignExtended(instance);
    const cJBResourceKey typeKey{kQHObjectTypeResourceType, group, instance32, 0};
    if (manager->IsResourceLoaded(typeKey)) {
        if (out)
            manager->GetResource(typeKey, kJBIID_cIQHObjectType, reinterpret_cast<void**>(out), 0, 0);
        return false;
    }
    cJBRefPtr<cIQHResourceFile> file;
    if (!CreateObject(kQHCLSID_cQHResourceFile, kJBIID_cIQHResourceFile, file.ReceiveInto()))
        return false;
    file->OpenGroup(group, 0);
    if (!file->IsOpen())
        return false;
    const cJBResourceKey objdKey{kQHTypeOBJD, group, instance32, 0};
    cJBRefPtr<cIQHObjectDefinition> objd;
    if (!system->GetResource(objdKey, kJBIID_cIQHObjectDefinition, objd.ReceiveInto(), 0, 0) || !objd)
        return false;
    const int32_t objectType = objd->GetFieldValue(kQHFieldObjectType);
    if (objectType != 2 && objectType != 16 && objectType != 17 &&
        (static_cast<uint32_t>(objd->GetFieldValue(kQHFieldContentPacks)) & GetInstalledContentMask()) == 0)
        return false;
    uint32_t packageGroup = 0;
    cIJBPersistDBSegment* found = nullptr;
    cJBRefPtr<cIJBPersistDBSegment> segment;
    if (manager->FindSegmentWithRecord(objdKey, &found) && found) {
        segment = cJBRefPtr<cIJBPersistDBSegment>::Adopt(found);
        cJBRefPtr<cIQHPersistDBSegment> game;
        if (segment->QueryInterface(kJBIID_cIQHPersistDBSegment, game.ReceiveInto()) && game)
            packageGroup = game->GetDefaultGroup();
    }
    const uint32_t guid = static_cast<uint32_t>(objd->GetFieldValue(kQHFieldGuid));
    if (guid == 0)
        return false;
    TypeRef type;
    if (!CreateObject(kQHCLSID_cQHObjectType, kJBIID_cIQHObjectType, type.ReceiveInto()))
        return false;
    type->SetOwner(group, file.Get());
    type->SetFurtherInteger(packageGroup);
    type->SetDefinition(objd.Get());

    std::vector<uint8_t> bytes;
    if (ReadWholeRecord(*manager, cJBResourceKey{kQHTypeNREF, group, instance32, 0}, bytes)) {
        const std::string text = QHParseNameReference(bytes.data(), bytes.size());
        type->SetDescription(cXKString(text.c_str()));
        file->SetName(text.c_str());
    }

    std::string semiGlobal;
    bool bindSemiGlobal = false;
    if (nameGiven) {
        if (semiGlobalName) {
            semiGlobal = semiGlobalName;
            bindSemiGlobal = true;
        }
    } else {
        JBResourceKeyList globs;
        if (system->GetGroupKeysOfType(globs, file->GetGroup(), kQHTypeGLOB) > 0 && !globs.empty())
            bindSemiGlobal = ReadSemiGlobalName(globs.front().group, globs.front().instance, semiGlobal);
    }
    if (bindSemiGlobal)
        BindSemiGlobal(type.Get(), semiGlobal);

    cJBRefPtr<cIQHPrimitiveDescriber> describer;
    if (CreateObject(kQHCLSID_cQHPrimitiveDescriber, kJBIID_cIQHPrimitiveDescriber, describer.ReceiveInto())) {
        describer->SetContext(type.Get());
        type->SetFurtherReference(describer.Get());
    }
    cJBRefPtr<cIQHTreeFinder> finder;
    if (CreateObject(kQHCLSID_cQHTreeFinder, kJBIID_cIQHTreeFinder, finder.ReceiveInto())) {
        finder->Init(static_cast<int32_t>(guid), describer.Get(), mGlobalFile.Get(), file.Get(),
                     type->GetSecondOwner());
        type->SetTreeProvider(finder.Get());
    }
    type->SetInstance(static_cast<int16_t>(instance & 0xFFFF));
    type->SetState(static_cast<int32_t>(file->GetKind()));
    cXKString name;
    objd->GetName(name);
    type->SetName(name.CStr());

    const int32_t code = objd->GetFieldValue(kQHFieldCode);
    if (code != 0)
        if (cIQHAppService* app = GetAppService())
            if (auto* registry = static_cast<cIQHCodeRegistry*>(app->GetCodeRegistry())) {
                cJBRefPtr<cIQHAttributeArray> pair;
                if (CreateObject(kQHCLSID_cQHAttributeArray, kJBIID_cIQHAttributeArray, pair.ReceiveInto())) {
                    pair->Init(guid, static_cast<uint32_t>(code));
                    registry->AddCode(pair.Get());
                }
            }

    if (!FileDefinition(type.Get(), guid)) {
        Unbind(type.Get());
        return false;
    }
    if (cIJBPersistResource* registration = type->GetResourcePart())
        manager->AddResource(registration);
    if (out) {
        type->AddRef();
        *out = type.Get();
    }
    return true;
}

// ---------------------------------------------------------------- loading

void cQHObjectFolder::LoadObjects() {
    cIQHPersistSystem* system = PersistSystem();
    cIJBPersistResourceManager* manager = system ? system->GetResourceManager() : nullptr;
    if (!manager)
        return;
    std::unordered_map<uint32_t, std::string> byFileGroup;
    SemiGlobalNames bySemiGlobalId;
    byFileGroup.reserve(100);
    bySemiGlobalId.reserve(100);
    JBResourceKeyList globs;
    manager->GetRecordKeysOfType(globs, kQHTypeGLOB);
    for (const cJBResourceKey& key : globs) {
        std::string name;
        if (!ReadSemiGlobalName(key.group, key.instance, name))
            continue;
        byFileGroup[key.group] = name;
        bySemiGlobalId[system->GetLocalGroupIdOfString(cXKString(name.c_str()))] = name;
    }
    JBResourceKeyList objds;
    manager->GetRecordKeysOfType(objds, kQHTypeOBJD);
    BuildInventory(ReadProperty("disableCustomObjects", false), bySemiGlobalId);
    bool added = false;
    for (const cJBResourceKey& key : objds) {
        auto it = byFileGroup.find(key.group);
        added |= AddObjectDefinition(key.group, key.instance, nullptr, true,
                                     it == byFileGroup.end() ? nullptr : it->second.c_str());
    }
    if (added)
        SendNotice(kQHMsgObjectFolderChanged, false);
}

bool cQHObjectFolder::LoadGroupObjects(uint32_t group, JBObjectTypeSet* out, bool notify) {
    cIQHPersistSystem* system = PersistSystem();
    if (!system)
        return true;
    JBResourceKeyList keys;
    system->GetGroupKeysOfType(keys, group, kQHTypeOBJD);
    bool added = false;
    for (const cJBResourceKey& key : keys) {
        cIQHObjectType* type = nullptr;
        added |= AddObjectDefinition(key.group, key.instance, &type, false, nullptr);
        if (type) {
            if (out)
                out->insert(type);
            type->Release();  // the set holds no reference
        }
    }
    if (added && notify)
        SendNotice(kQHMsgObjectFolderChanged, false);
    return true;
}

bool cQHObjectFolder::LoadSegmentObjects(cIJBPersistDBSegment* segment, JBObjectTypeSet* out) {
    if (!segment)
        return false;
    JBResourceKeyList keys;
    cJBRefPtr<cJBDBKeyTypeFilter> filter(new cJBDBKeyTypeFilter(kQHTypeOBJD));
    segment->GetRecordKeys(keys, filter.Get());
    bool added = false;
    for (const cJBResourceKey& key : keys) {
        cIQHObjectType* type = nullptr;
        if (AddObjectDefinition(key.group, key.instance, &type, false, nullptr)) {
            added = true;
            if (out)
                out->insert(type);
        }
        if (type)
            type->Release();
    }
    if (added)
        SendNotice(kQHMsgObjectFolderChanged, false);
    return true;
}

// ---------------------------------------------------------------- inventory

void cQHObjectFolder::BuildInventory(bool disable, const SemiGlobalNames& semiGlobals) {
    if (gInventoryBuilt.exchange(true, std::memory_order_relaxed))
        return;
    cIQHPersistSystem* system = PersistSystem();
    cIJBPersistResourceManager* manager = system ? system->GetResourceManager() : nullptr;
    if (!manager)
        return;
    cJBRefPtr<cTypeSetFilter> filter(new cTypeSetFilter(
        {kQHTypeGLOB, kQHTypeOBJD, kQHTypeTTAB, 0x54544173, 0x4F424A66, kQHTypeBHAV, kQHTypeBCON,
         kQHCLSID_cQHTreeFinder, 0x534C4F54, 0x54524545}));
    std::vector<cJBRefPtr<cIJBPersistDBSegment>> remembered;
    for (uint32_t i = 0; i < manager->GetSegmentCount(); ++i) {
        cIJBPersistDBSegment* segment = manager->GetSegmentByIndex(i);
        cJBRefPtr<cIQHPersistDBSegment> game;
        if (!segment || !segment->QueryInterface(kJBIID_cIQHPersistDBSegment, game.ReceiveInto()) || !game ||
            game->GetMountClass() != kQHMountClassUserData)
            continue;
        JBResourceKeyList keys;
        segment->GetRecordKeys(keys, filter.Get());
        std::sort(keys.begin(), keys.end());
        sQHInventoryPackage record;
        cXKString path;
        segment->GetPath(path);
        record.path.assign(path.Data(), path.Length());
        if (disable)
            remembered.emplace_back(segment);
        for (const cJBResourceKey& key : keys) {
            if (key.group == kQHSpecialGroup)
                record.specialGroup = true;
            auto semi = semiGlobals.find(key.group);
            if (semi != semiGlobals.end() &&
                std::find(record.semiGlobals.begin(), record.semiGlobals.end(), semi->second) ==
                    record.semiGlobals.end())
                record.semiGlobals.push_back(semi->second);
            cXKString name;
            if (key.type == kQHTypeBHAV) {
                cJBRefPtr<cIQHBehaviorTree> tree;
                if (system->GetResource(key, kJBIID_cIQHBehaviorTree, tree.ReceiveInto(), 0, 0) && tree) {
                    cIJBString* text = tree->NameString();
                    record.behaviours.emplace_back(text && text->CStr() ? text->CStr() : "");
                    tree.Reset();
                    manager->ReleaseResource(key);
                }
            } else if (key.type == kQHTypeBCON) {
                cJBRefPtr<cIQHBehaviorConstants> constants;
                if (system->GetResource(key, kJBIID_cIQHBehaviorConstants, constants.ReceiveInto(), 0, 0) &&
                    constants) {
                    if (constants->GetName(name))
                        record.constantTables.emplace_back(name.Data(), name.Length());
                    constants.Reset();
                    manager->ReleaseResource(key);
                }
            } else if (key.type == kQHTypeTTAB) {
                cJBRefPtr<cIQHTreeTable> table;
                if (system->GetResource(key, kJBIID_cIQHTreeTable, table.ReceiveInto(), 0, 0) && table) {
                    if (table->GetName(name))
                        record.interactionTables.emplace_back(name.Data(), name.Length());
                    table.Reset();
                    manager->ReleaseResource(key);
                }
            } else if (key.type == kQHTypeOBJD) {
                cJBRefPtr<cIQHResourceFile> file;
                if (!CreateObject(kQHCLSID_cQHResourceFile, kJBIID_cIQHResourceFile, file.ReceiveInto()))
                    continue;
                file->OpenGroup(key.group, 0);
                if (!file->IsOpen())
                    continue;
                cJBRefPtr<cIQHObjectDefinition> objd;
                if (!system->GetResource(key, kJBIID_cIQHObjectDefinition, objd.ReceiveInto(), 0, 0) || !objd)
                    continue;
                if (!objd->IsSingleTile() && !objd->IsMultiTileMaster())
                    continue;
                TypeRef temporary;
                if (!CreateObject(kQHCLSID_cQHObjectType, kJBIID_cIQHObjectType, temporary.ReceiveInto()))
                    continue;
                temporary->SetOwner(key.group, file.Get());
                temporary->SetFurtherInteger(game->GetDefaultGroup());
                temporary->SetDefinition(objd.Get());
                sQHInventoryObject object;
                object.type = objd->GetFieldValue(kQHFieldObjectType);
                object.value42 = objd->GetFieldValue(42);
                if (objd->GetName(name))
                    object.name.assign(name.Data(), name.Length());
                cXKString text;
                if (temporary->CatalogTextQuery2(text))
                    object.catalogText1.assign(text.Data(), text.Length());
                text.SetCStr("");
                if (temporary->CopyCatalogText(text))
                    object.catalogText2.assign(text.Data(), text.Length());
                record.objects.push_back(std::move(object));
                Unbind(temporary.Get());
            }
        }
        mInventory.push_back(std::move(record));
    }
    for (auto& segment : remembered)
        manager->RemoveSegment(segment.Get());
}
