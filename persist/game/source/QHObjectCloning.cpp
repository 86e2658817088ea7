#include "persist/game/h/QHObjectCloning.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKDirectory.h"
#include "framework/io/h/XKFilePath.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBDBSegmentDirectoryFiles.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHPersistDBSegment.h"
#include "persist/game/source/QHPersistSystemClass.h"

namespace {

bool NewGuid(uint32_t& out) {
    cIJBCOM* com = GetCOM();
    return com && com->NewUniqueId(out);
}

// Type 16 becomes 2; 2 and 17 stay; any other type is marked with content
// pack bits 16.
void NormaliseType(cIQHObjectDefinition* objd) {
    const int32_t type = objd->GetFieldValue(kQHFieldObjectType);
    if (type == 16)
        objd->SetField(kQHFieldObjectType, 2);
    else if (type != 2 && type != 17)
        objd->SetField(kQHFieldContentPacks, 16);
}

bool ContainsNoCase(const std::string& text, const std::string& part) {
    const auto it = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != text.end();
}

// The display name of a copied part: multi-tile parts get their tile
// position, lead tiles " - Lead", each once.
std::string PartName(cIQHObjectDefinition* objd, std::string name) {
    if (objd->GetFieldValue(kQHFieldMultiTileGroup) == 0)
        return name;
    const int32_t tile = static_cast<int16_t>(objd->GetFieldValue(kQHFieldTilePosition));
    if (tile != -1) {
        char text[48];
        std::snprintf(text, sizeof text, " - %i, %i", tile / 256, tile & 0xFF);
        if (name.find(text) == std::string::npos)
            name += text;
    }
    if (objd->GetFieldValue(kQHFieldMultiTileLead) != 0 && !ContainsNoCase(name, " - Lead"))
        name += " - Lead";
    return name;
}

// A copy of the resource that the cache does not share, so renaming and
// rekeying it leaves the loaded original alone.
template <class T>
cJBRefPtr<T> LoadFresh(cIQHPersistSystem* system, const cJBResourceKey& key, uint32_t iid) {
    cJBRefPtr<T> out;
    system->GetResourceManager()->LoadResourceUncached(key, iid, out.ReceiveInto(), 0, 0);
    return out;
}

// The suffix of a source package: from the first '.' of its name part, else
// "" for the first such package and ".1", ".2"... for later ones.
std::string Suffix(cIJBPersistDBSegment* segment, int& counter) {
    cXKString path;
    segment->GetPath(path);
    cXKFilePath split(path);
    cXKString name;
    split.GetName(name);
    const std::string part(name.CStr(), name.Length());
    const std::size_t dot = part.find('.');
    if (dot != std::string::npos)
        return part.substr(dot);
    if (counter == 0) {
        counter = 1;
        return std::string();
    }
    return "." + std::to_string(counter++);
}

}  // namespace

bool QHClonePackage(uint32_t iid, void** out, uint32_t mountClass, cIQHObjectType* type, const cIJBString& folder,
                    const cIJBString& newName, const cIJBString* displayName, bool edit, bool keepOrigin,
                    uint32_t guid) {
    cIQHPersistSystem* system = GetPersistSystem();
    if (!system || !type || !out)
        return false;
    cXKString directory(folder);
    MakeDirectoryPath(directory, '\\');
    system->GetLocalGroupIdOfString(newName);
    const uint32_t first = guid != 0 || NewGuid(guid) ? guid : 0;
    uint32_t current = first;
    EnsureDirectory(directory);
    const std::string name(newName.CStr(), newName.Length());
    const std::string shown = displayName ? std::string(displayName->CStr(), displayName->Length()) : name;

    const uint32_t group = type->GetGroup();
    JBSegmentList sources;
    system->GetGroupSegments(group, sources);
    int counter = 0;
    for (const auto& source : sources) {
        if (JBQueryRef<cIJBPersistDBSegmentDirectoryFiles>(source.Get(), kJBIID_cIJBPersistDBSegmentDirectoryFiles))
            continue;
        const std::string suffix = Suffix(source.Get(), counter);
        cJBRefPtr<cIQHPersistDBSegment> target;
        if (!system->OpenSegmentWithStrings(kJBIID_cIQHPersistDBSegment, target.ReceiveInto(), mountClass, directory,
                                            cXKString((name + suffix).c_str()), kQHSegmentKindPackage, true) ||
            !target)
            return false;
        if (edit)
            if (auto editing = JBQueryRef<cIQHPersistDBSegmentEdit>(target.Get(), kJBIID_cIQHPersistDBSegmentEdit)) {
                editing->BeginEdit();
                editing->SetRemoveIfEmpty(true);
            }
        cIJBPersistDBSegment* base = target->GetSegment();
        // The segment lists its keys as stored; its own mapping gives the
        // groups they are known by.
        auto sourceGame = JBQueryRef<cIQHPersistDBSegment>(source.Get(), kJBIID_cIQHPersistDBSegment);
        JBResourceKeyList stored;
        source->GetRecordKeys(stored, nullptr);
        for (const cJBResourceKey& storedKey : stored) {
            cJBResourceKey key = storedKey;
            if (sourceGame)
                sourceGame->MapKeyA(storedKey, key);
            if (key.group != group || key.type == kQHTypeNREF)
                continue;
            cJBResourceKey mapped = key;
            mapped.group = kQHPlaceholderGroup;
            target->MapKeyA(mapped, mapped);
            if (key.type == kQHTypeTREE) {
                auto tree = LoadFresh<cIJBPersistResource>(system, key, kJBIID_cIJBPersistResource);
                auto holder = JBQueryRef<cIQHTreeGuid>(tree.Get(), kJBIID_cIQHTreeGuid);
                if (!holder)
                    return false;
                tree->SetKey(mapped);
                holder->SetGuid(first);
                system->SaveResourceToSegment(tree.Get(), base);
            } else if (key.type == kQHTypeOBJD) {
                auto resource = LoadFresh<cIJBPersistResource>(system, key, kJBIID_cIJBPersistResource);
                auto objd = JBQueryRef<cIQHObjectDefinition>(resource.Get(), kJBIID_cIQHObjectDefinition);
                if (!objd)
                    continue;
                resource->SetKey(mapped);
                objd->SetName(cXKString(PartName(objd.Get(), shown).c_str()));
                if (keepOrigin)
                    objd->SetField(kQHFieldTemplateGuid, objd->GetFieldValue(kQHFieldGuid));
                if (current == 0)
                    NewGuid(current);
                objd->SetField(kQHFieldGuid, static_cast<int32_t>(current));
                objd->SetField(kQHFieldSubstitute, static_cast<int32_t>(current));
                current = 0;
                NormaliseType(objd.Get());
                resource->SetKey(mapped);
                system->SaveResourceToSegment(resource.Get(), base);
            } else {
                system->CopyRecord(storedKey, source.Get(), mapped, base);
            }
        }
        base->Flush();
        if (suffix.empty())
            target->QueryInterface(iid, out);
    }
    return *out != nullptr;
}

bool QHCloneDefinition(cIQHObjectType* type, const cIJBString& newName) {
    cIQHPersistSystem* system = GetPersistSystem();
    if (!system || !type)
        return false;
    cIJBPersistResourceManager* manager = system->GetResourceManager();
    const uint32_t group = type->GetGroup();
    const uint32_t instance = static_cast<uint16_t>(type->GetInstance());
    const cJBResourceKey key{kQHTypeOBJD, group, instance, 0};
    auto objd = LoadFresh<cIQHObjectDefinition>(system, key, kJBIID_cIQHObjectDefinition);
    if (!objd)
        return false;
    cIJBPersistDBSegment* found = nullptr;
    if (!manager->FindSegmentWithRecord(key, &found) || !found)
        return false;
    const auto segment = cJBRefPtr<cIJBPersistDBSegment>::Adopt(found);

    const std::string wanted(newName.CStr(), newName.Length());
    JBResourceKeyList keys;
    cJBRefPtr<cIJBPersistDBKeyFilter> filter(QHNewKeyFilter(kQHTypeOBJD, true, group, true, false));
    segment->GetRecordKeys(keys, filter.Get());
    uint32_t largest = 0;
    for (const cJBResourceKey& other : keys) {
        largest = std::max(largest, other.instance);
        auto sibling = LoadFresh<cIQHObjectDefinition>(system, other, kJBIID_cIQHObjectDefinition);
        cXKString name;
        if (sibling && sibling->GetName(name) && std::string(name.CStr(), name.Length()) == wanted)
            return false;
    }

    uint32_t guid = 0;
    if (!NewGuid(guid))
        return false;
    objd->SetField(kQHFieldTemplateGuid, objd->GetFieldValue(kQHFieldGuid));
    objd->SetField(kQHFieldGuid, static_cast<int32_t>(guid));
    NormaliseType(objd.Get());
    objd->SetName(newName);
    auto resource = JBQueryRef<cIJBPersistResource>(objd.Get(), kJBIID_cIJBPersistResource);
    if (!resource)
        return false;
    resource->SetKey({kQHTypeOBJD, group, largest + 1, 0});
    if (!system->SaveResourceToSegment(resource.Get(), segment.Get()))
        return false;

    const cJBResourceKey objfKey{kQHTypeOBJf, group, instance, 0};
    if (manager->HasRecord(objfKey)) {
        auto objf = LoadFresh<cIJBPersistResource>(system, objfKey, kJBIID_cIJBPersistResource);
        if (!objf)
            return false;
        objf->SetKey({kQHTypeOBJf, group, largest + 1, 0});
        if (!system->SaveResourceToSegment(objf.Get(), segment.Get()))
            return false;
    }
    return true;
}
