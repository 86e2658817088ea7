// The materials an object shows on the subsets of its model: the overrides
// it keeps per subset name, how they reach the scene object and the object's
// material-name entries, how they are saved and found again on load, and
// the surface name of floor coverings.
#include <cctype>
#include <cstring>
#include <iterator>
#include <string>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHStringTable.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHObjectMaterials.h"
#include "simulator/behaviour/h/QHSGSystem.h"
#include "simulator/behaviour/h/QHSceneObject.h"
#include "simulator/sim/source/QHSimStreams.h"

namespace {

constexpr uint32_t kTypeStringList = 0x53545223;  // STR#
constexpr uint32_t kMaterialNameTable = 136;
constexpr uint32_t kSurfaceNameTable = 148;
constexpr int32_t kEntryMaterialChanged = 54;
constexpr int16_t kRunKindMaterial = 4;
constexpr int32_t kKindFloorCovering = 19;
constexpr const char* kStateEndings[] = {"_dirty", "_clean", "_lit", "_unlit"};

std::string Text(const cIJBString& s) {
    return std::string(s.Data(), s.Length());
}

std::string MaterialName(cIQHObjectMaterial* m) {
    cXKString s;
    m->GetMaterialName(s);
    return Text(s);
}

bool SameBytes(cIQHObjectMaterial* a, cIQHObjectMaterial* b, void (cIQHObjectMaterial::*get)(uint8_t*)) {
    uint8_t x[16] = {};
    uint8_t y[16] = {};
    (a->*get)(x);
    (b->*get)(y);
    return std::memcmp(x, y, sizeof x) == 0;
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if (std::tolower(ca) != std::tolower(cb))
            return false;
    }
    return true;
}

}  // namespace

void cQHObjectInstance::ReleaseMaterialOverrides() {
    std::map<std::string, cIQHObjectMaterial*> old;
    old.swap(mMaterialOverrides);
    for (auto& [key, material] : old)
        if (material)
            material->Release();
}

int32_t cQHObjectInstance::GetMaterialOverrideCount() {
    return static_cast<int32_t>(mMaterialOverrides.size());
}

cIQHObjectMaterial* cQHObjectInstance::GetMaterialOverride(int32_t index) {
    if (index < 0 || index >= GetMaterialOverrideCount())
        return nullptr;
    auto it = mMaterialOverrides.begin();
    std::advance(it, index);
    return it->second;
}

cIQHObjectMaterial* cQHObjectInstance::FindMaterialOverride(const cIJBString& name) {
    auto it = mMaterialOverrides.find(Text(name));
    return it == mMaterialOverrides.end() ? nullptr : it->second;
}

bool cQHObjectInstance::HasEquivalentMaterialOverride(cIQHObjectMaterial* material) {
    if (!material)
        return false;
    for (auto& [key, held] : mMaterialOverrides)
        if (held && SameBytes(held, material, &cIQHObjectMaterial::GetResourceKey))
            return true;
    return false;
}

bool cQHObjectInstance::OpenMaterialNameTable(cIQHStringTable** out) {
    cIQHPersistSystem* persist = GetPersistSystem();
    return mRecord && persist &&
           persist->GetResource({kTypeStringList, mRecord->GetGroup(), kMaterialNameTable, 0},
                                kJBIID_cIQHStringTable, reinterpret_cast<void**>(out), 0, 0) &&
           *out;
}

int32_t cQHObjectInstance::FindMaterialNameIndex(const cIJBString& modelName, const cIJBString& subsetName,
                                                 const cIJBString& requestedName) {
    const std::string requested = Text(requestedName);
    const char* ending = nullptr;
    for (const char* e : kStateEndings)
        if (!ending && requested.find(e) != std::string::npos)
            ending = e;
    cJBRefPtr<cIQHStringTable> table;
    if (!OpenMaterialNameTable(reinterpret_cast<cIQHStringTable**>(table.ReceiveInto())) || !table)
        return -1;
    std::string model = Text(modelName);
    if (model.size() >= 5 && model.compare(model.size() - 5, 5, "_cres") == 0)
        model.resize(model.size() - 5);
    const std::string prefix = model + "_";
    const std::string subset = "_" + Text(subsetName) + "_";
    int32_t found = -1;
    const int32_t count = table->GetCount(0);
    for (int32_t i = 0; i < count; ++i) {
        cXKString entry;
        table->GetString(entry, i + 1, 0);
        const std::string e = Text(entry);
        if (e == requested)
            return i;
        if (e.find(prefix) != std::string::npos && e.find(subset) != std::string::npos &&
            (!ending || e.find(ending) != std::string::npos))
            found = i;
    }
    return found;
}

bool cQHObjectInstance::ApplyMaterialOverride(cIQHObjectMaterial* material) {
    cIQHSceneObject* scene = SceneObject();
    if (!scene || !material)
        return false;
    cXKString subset;
    cXKString name;
    material->GetSubsetName(subset);
    material->GetMaterialName(name);
    scene->SetSubsetMaterial(name, subset, 0);
    material->AddRef();
    cIQHObjectMaterial*& held = mMaterialOverrides[Text(subset)];
    cIQHObjectMaterial* old = held;
    held = material;
    if (old)
        old->Release();

    // Which entry of the material-name table each related material takes.
    if (cIQHObjectMaterialService* service = GetObjectMaterialService()) {
        QHObjectMaterialList related;
        service->GetListedMaterials(material->GetListValue(), related);
        for (const auto& other : related) {
            if (!other || !SameBytes(other.Get(), material, &cIQHObjectMaterial::GetIdentity))
                continue;
            cXKString otherModel;
            cXKString otherSubset;
            cXKString otherName;
            other->GetModelName(otherModel);
            other->GetSubsetName(otherSubset);
            other->GetMaterialName(otherName);
            const int32_t index = FindMaterialNameIndex(otherModel, otherSubset, otherName);
            if (index >= 0 && mStringList)
                mStringList->SetString(otherName, index + 1, 0);
        }
    }

    scene->HoldUpdates(1);
    const int16_t tree = GetFunctionTableValue8(kEntryMaterialChanged);
    if (tree != 0) {
        const int16_t parameters[4] = {};
        RunTreeImmediately(GetTreeSource(), mObjectId, tree, mObjectId, kRunKindMaterial, parameters, 4, 0, 0);
    }
    scene->HoldUpdates(0);

    // The new material shows only once the main view is drawn again.
    if (cIQHSGSystem* render = GetRenderServiceShared()) {
        cIQHRenderStrategy* strategy = nullptr;
        if (render->QueryInterface(kJBIID_cIQHRenderStrategy, reinterpret_cast<void**>(&strategy)) && strategy) {
            strategy->InvalidateView();
            strategy->Release();
        }
    }
    return true;
}

bool cQHObjectInstance::ApplyMaterialOverrides(cIQHObjectInstance* other) {
    if (!other)
        return false;
    bool all = true;
    const int32_t count = other->GetMaterialOverrideCount();
    for (int32_t i = 0; i < count; ++i)
        all = ApplyMaterialOverride(other->GetMaterialOverride(i)) && all;
    if (all)
        RefreshKind19(1);
    return all;
}

bool cQHObjectInstance::SaveMaterialOverrides(cXKOStream& s) {
    bool ok = s.WriteInt16(static_cast<int16_t>(mMaterialOverrides.size()));
    for (auto it = mMaterialOverrides.begin(); ok && it != mMaterialOverrides.end(); ++it) {
        cXKString model;
        cXKString subset;
        cXKString name;
        if (cIQHObjectMaterial* m = it->second) {
            m->GetModelName(model);
            m->GetSubsetName(subset);
            m->GetMaterialName(name);
        }
        ok = QHWriteStreamText(s, model) && QHWriteStreamText(s, subset) && QHWriteStreamText(s, name);
    }
    return ok;
}

// Entries are read one by one; each becomes an override only when the
// service still has a material of that model, subset and name.
bool cQHObjectInstance::LoadMaterialOverrides(cXKIStream& s) {
    int16_t count = 0;
    if (!s.ReadInt16(&count))
        return false;
    cIQHObjectMaterialService* service = GetObjectMaterialService();
    for (int32_t i = 0; i < count; ++i) {
        cXKString model;
        cXKString subset;
        cXKString name;
        if (!QHReadStreamText(s, model) || !QHReadStreamText(s, subset) || !QHReadStreamText(s, name))
            return false;
        if (!service)
            continue;
        QHObjectMaterialList matches;
        service->FindMaterials(model, subset, matches);
        for (const auto& m : matches) {
            if (!m || !EqualsIgnoringCase(MaterialName(m.Get()), Text(name)))
                continue;
            m->AddRef();
            cIQHObjectMaterial*& held = mMaterialOverrides[Text(subset)];
            cIQHObjectMaterial* old = held;
            held = m.Get();
            if (old)
                old->Release();
            break;
        }
    }
    return true;
}

bool cQHObjectInstance::GetSurfaceMaterialName(cIJBString& out) {
    if (GetObjectKind() == kKindFloorCovering) {
        const int16_t floor = mData[59];
        out.SetCStr(floor == 104 ? "cment" : floor == 109 ? "lino" : "cpet");
        return true;
    }
    if (!(mData[98] & 1) || !mRecord || !mRecord->CatalogLookup())
        return false;
    const cXKLocalizedString text(kSurfaceNameTable, 1, mRecord->GetGroup());
    if (text.Length() == 0)
        return false;
    out.AssignString(text);
    return true;
}
