#pragma once
// Recording stand-ins for what a placed object talks to: the lot world, the
// routing world, the area service and a scene component. Each writes what it
// is told into one shared trace so that tests see the order of the calls.

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/kernel/h/JBSystemService.h"
#include "framework/maths/h/JBVector.h"
#include "framework/text/h/JBString.h"
#include "simulator/behaviour/h/QHFootprint.h"
#include "simulator/behaviour/h/QHObjectComponent.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHObjectMaterials.h"
#include "simulator/behaviour/h/QHSceneComponents.h"
#include "simulator/behaviour/h/QHSceneObject.h"
#include "simulator/behaviour/h/QHSGSystem.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "persist/game/h/QHStringTable.h"
#include "simulator/sim/h/QHSlots.h"
#include "simulator/tests/ObjectTestSupport.h"

namespace placefakes {

inline std::vector<std::string> gTrace;

inline void Trace(const std::string& line) {
    gTrace.push_back(line);
}

inline std::string TileText(uint32_t tile) {
    return std::to_string((tile >> 8) & 0xFF) + "," + std::to_string(tile & 0xFF) + "," +
           std::to_string((tile >> 16) & 0xFF);
}

// Tiles 0..63 on levels 1..4 exist; the room is 1 west of x = 5, else 2.
class cRecordingWorld final : public vmbench::cLotWorldStub {
public:
    bool IsValidTile(uint32_t tile) override {
        const uint32_t level = (tile >> 16) & 0xFF;
        return (tile & 0xFF) < 64 && ((tile >> 8) & 0xFF) < 64 && level >= 1 && level <= 4;
    }
    int16_t GetRoomAt(const cJBVector3& p, int32_t, int32_t) override {
        return p.x < 0.0f ? static_cast<int16_t>(0) : p.x < 5.0f ? static_cast<int16_t>(1) : static_cast<int16_t>(2);
    }
    void RegisterWallObject(cIQHObjectInstance* o, const cJBVector3&) override {
        Trace("wall+ " + std::to_string(o->GetObjectId()));
    }
    void RegisterPortal(cIQHObjectInstance* o, const sQHFootprintRect&, int32_t) override {
        Trace("portal+ " + std::to_string(o->GetObjectId()));
    }
    void RegisterFloorObject(cIQHObjectInstance* o, const cJBVector3& p) override {
        Trace("floor+ " + std::to_string(o->GetObjectId()) + " " + std::to_string(static_cast<int>(p.x)) + "," +
              std::to_string(static_cast<int>(p.y)));
    }
    void UnregisterWallObject(int16_t id, uint32_t) override { Trace("wall- " + std::to_string(id)); }
    void UnregisterPortal(int16_t id) override { Trace("portal- " + std::to_string(id)); }
    void UnregisterFloorObject(int16_t id, uint32_t tile) override {
        Trace("floor- " + std::to_string(id) + " " + TileText(tile));
    }
    void MarkTile(uint32_t tile, int32_t argument, uint8_t quarters) override {
        Trace("mark" + std::to_string(argument) + " " + TileText(tile) + " q" + std::to_string(quarters));
    }
    int32_t GetTileLevelValue(uint32_t) override { return levelValue; }
    bool IsGroundQuarter(uint32_t, uint8_t quarter) override { return groundQuarters.count(quarter) != 0; }
    uint32_t GetWallBits(uint32_t tile, int32_t rotation) override {
        Trace("wallbits " + TileText(tile) + " r" + std::to_string(rotation));
        auto it = wallBits.find(tile);
        return it == wallBits.end() ? 0u : it->second;
    }
    bool HasWallOnSide(uint32_t, int32_t side) override { return wallSides.count(side) != 0; }
    cIQHObjectInstance* GetObjectOnTileSlot(uint32_t tile, int32_t) override {
        auto it = standing.find(tile);
        return it == standing.end() || it->second.empty() ? nullptr : it->second.front();
    }
    cIQHObjectInstance* GetTopmostObject(uint32_t tile) override {
        auto it = standing.find(tile);
        return it == standing.end() || it->second.empty() ? nullptr : it->second.back();
    }
    void GetObjectsOnTile(uint32_t tile, std::vector<cIQHObjectInstance*>& out) override {
        auto it = standing.find(tile);
        if (it != standing.end())
            out = it->second;
    }
    void BuildFootprint(cIQHObjectInstance*, std::vector<sQHFootprintRect>& out) override {
        ++builds;
        out = rects;
    }

    int32_t levelValue = 0;
    std::set<uint8_t> groundQuarters{1, 2, 4, 8};
    std::map<uint32_t, uint32_t> wallBits;
    std::set<int32_t> wallSides;
    std::map<uint32_t, std::vector<cIQHObjectInstance*>> standing;
    std::vector<sQHFootprintRect> rects{{-0.5f, -0.5f, 0.5f, 0.5f}};
    int32_t builds = 0;
};

struct sRectangleCall {
    int16_t id;
    sQHFootprintRect rect;
    int32_t level;
    float cost;
    int32_t mode;
    QHRouteCostCallback callback;
    cIJBUnknown* context;
    uint8_t flag;
};

class cRecordingRouting final : public cIQHRoutingWorldChanges {
public:
    void BeginChange(int16_t id) override { Trace("route begin " + std::to_string(id)); }
    void EndChange(int16_t id) override { Trace("route end " + std::to_string(id)); }
    void AddRectangle(int16_t id, float x0, float y0, float x1, float y1, int32_t level, float cost, int32_t mode,
                      QHRouteCostCallback callback, cIJBUnknown* context, uint8_t flag) override {
        added.push_back({id, {x0, y0, x1, y1}, level, cost, mode, callback, context, flag});
        Trace("route add " + std::to_string(id));
    }
    bool RemoveObject(int16_t id) override {
        Trace("route remove " + std::to_string(id));
        return true;
    }
    std::vector<sRectangleCall> added;
};

class cAreas final : public cIQHAreaService {
public:
    int32_t GetAreaId(int16_t room, const cJBVector3&) override { return room * 10; }
};

// A component answering the scene interfaces it is told to, each answer
// traced with its name.
class cFakeScene final : public vmbench::cQuietComponent,
                         public cIQHSceneNotifications,
                         public cIQHSceneQueries,
                         public cIQHSceneValues,
                         public cIQHSceneObject {
public:
    explicit cFakeScene(std::string n) : name(std::move(n)) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out)
            return false;
        if (iid == kJBIID_cIJBUnknown)
            *out = static_cast<cIQHObjectComponent*>(this);
        else if (iid == kJBIID_cIQHSceneNotifications && notifications)
            *out = static_cast<cIQHSceneNotifications*>(this);
        else if (iid == kJBIID_cIQHSceneQueries && queries)
            *out = static_cast<cIQHSceneQueries*>(this);
        else if (iid == kJBIID_cIQHSceneValues && values)
            *out = static_cast<cIQHSceneValues*>(this);
        else if (iid == kJBIID_cIQHSceneObject)
            *out = static_cast<cIQHSceneObject*>(this);
        else
            return false;
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override {
        if (--refs == 0) {
            delete this;
            return 0;
        }
        return refs;
    }
    // Scene notifications.
    void FaceDirection(int32_t r, int32_t argument) override {
        Trace(name + " face " + std::to_string(r) + " " + std::to_string(argument));
    }
    void PlaceAtPosition(const cJBVector3& p, float, bool) override {
        Trace(name + " place " + std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y)));
    }
    void AttachToSlot(cIQHObjectInstance* c, int32_t slot, uint32_t) override {
        Trace(name + " attach " + std::to_string(c->GetObjectId()) + ":" + std::to_string(slot));
    }
    void DetachFromWorld() override { Trace(name + " detach"); }
    void OnSceneRoomChanged() override { Trace(name + " room"); }
    // Scene queries.
    bool GetSceneFacing(int32_t* r) override {
        Trace(name + " facing?");
        if (facing >= 0)
            *r = facing;
        return facing >= 0;
    }
    void GetBonePosition(cJBVector3& out, const cIJBString& bone, float distance) override {
        Trace(name + " bone " + bone.CStr());
        out = {bonePosition.x, bonePosition.y + distance, bonePosition.z};
    }
    int32_t GetBoneFacing(const cIJBString& bone) override {
        Trace(name + " bonefacing " + bone.CStr());
        return boneFacing;
    }
    bool GetSceneFootprint(int32_t selector, JBWord, JBWord, JBWord, JBWord, JBWord) override {
        Trace(name + " footprint " + std::to_string(selector));
        return true;
    }
    bool HasPostTransformBone() override { return true; }
    bool GetSceneCentre(float* xyz) override {
        Trace(name + " centre?");
        if (!hasCentre)
            return false;
        xyz[0] = centre.x;
        xyz[1] = centre.y;
        xyz[2] = centre.z;
        return true;
    }
    // Scene values.
    float GetSceneValueA(int32_t n) override { return static_cast<float>(n) + 0.5f; }
    float GetSceneValueB(int32_t n) override { return static_cast<float>(n) + 0.25f; }
    // The scene object.
    bool SetSubsetMaterial(const cIJBString& material, const cIJBString& subset, int32_t) override {
        Trace(name + " material " + subset.CStr() + "=" + material.CStr());
        return true;
    }
    void HoldUpdates(int32_t hold) override { Trace(name + " hold " + std::to_string(hold)); }
    bool SaveBlock(cXKOStream&) override { return true; }
    bool LoadBlock(cXKIStream&, int32_t) override { return true; }
    bool GetSceneExtension(uint32_t, void**, int32_t) override { return false; }
    cIQHObjectEffects* GetOrAddObjectEffectsExtension() override { return nullptr; }
    void SetSceneObjectState(bool, int32_t) override {}
    void ResetRootBones() override { Trace(name + " reset bones"); }

    std::string name;
    uint32_t refs = 0;
    bool notifications = true;
    bool queries = true;
    bool values = true;
    int32_t facing = -1;
    int32_t boneFacing = 5;
    bool hasCentre = false;
    cJBVector3 centre;
    cJBVector3 bonePosition;

private:
    ~cFakeScene() = default;
};

// An object with containment slots a test sets, entry points it says it
// has, and every entry run traced instead of run.
class cPlacedObject final : public cQHObjectInstance {
public:
    using cQHObjectInstance::cQHObjectInstance;
    void AddSlot(int16_t held) {
        cJBRefPtr<cIJBUnknown> made(QHCreateContainmentSlot());
        cIQHContainmentSlot* slot = nullptr;
        ASSERT_TRUE(made->QueryInterface(kJBIID_cIQHContainmentSlot, reinterpret_cast<void**>(&slot)));
        slot->SetHeldWord(held);
        mContainerSlots.push_back(slot);
    }
    int16_t HeldInSlot(int32_t slot) { return mContainerSlots.at(static_cast<std::size_t>(slot))->GetHeldWord(); }
    void SetInWorldFlag(bool on) { mPlaced = on ? 1 : 0; }
    int16_t GetFunctionTableValue8(int32_t entry) override {
        return entries.count(entry) ? static_cast<int16_t>(100 + entry) : static_cast<int16_t>(0);
    }
    uint8_t RunEntryPoint(int32_t entry, int16_t stackObjectId, const int16_t*, uint8_t, bool) override {
        Trace("E" + std::to_string(entry) + "@" + std::to_string(GetObjectId()) +
              (stackObjectId ? " by " + std::to_string(stackObjectId) : std::string()));
        return entryResult;
    }
    void OnBeginUpdate() override {
        Trace("begin@" + std::to_string(GetObjectId()));
        cQHObjectInstance::OnBeginUpdate();
    }
    void OnEndUpdate() override {
        Trace("end@" + std::to_string(GetObjectId()));
        cQHObjectInstance::OnEndUpdate();
    }

    bool LookUpBoneNames(int32_t nameIndex, cIJBString& out) override {
        auto it = boneNames.find(nameIndex);
        if (it == boneNames.end())
            return false;
        out.SetCStr(it->second.c_str());
        return true;
    }

    bool OpenMaterialNameTable(cIQHStringTable** out) override {
        if (materialNames.empty())
            return false;
        cJBRefPtr<cIJBUnknown> made(QHCreateStringTable());
        if (!made || !made->QueryInterface(kJBIID_cIQHStringTable, reinterpret_cast<void**>(out)))
            return false;
        int32_t number = 1;
        for (const std::string& n : materialNames) {
            cXKString text;
            text.SetCStr(n.c_str());
            (*out)->SetString(text, number++, 0);
        }
        return true;
    }
    using cQHObjectInstance::LoadMaterialOverrides;
    using cQHObjectInstance::SaveMaterialOverrides;

    std::set<int32_t> entries;
    uint8_t entryResult = 1;
    std::map<int32_t, std::string> boneNames;
    std::vector<std::string> materialNames;

protected:
    ~cPlacedObject() override = default;
};

// A material with a one-byte key and identity (the other fifteen zero).
class cFakeMaterial final : public cIQHObjectMaterial {
public:
    cFakeMaterial(std::string m, std::string s, std::string n, uint8_t k, uint8_t id = 0, uint32_t list = 0)
        : model(std::move(m)), subset(std::move(s)), name(std::move(n)), key(k), identity(id), listValue(list) {}
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override {
        if (--refs == 0) {
            delete this;
            return 0;
        }
        return refs;
    }
    void GetModelName(cIJBString& out) override { out.SetCStr(model.c_str()); }
    void GetSubsetName(cIJBString& out) override { out.SetCStr(subset.c_str()); }
    void GetMaterialName(cIJBString& out) override { out.SetCStr(name.c_str()); }
    void GetResourceKey(uint8_t* out) override {
        std::fill(out, out + 16, uint8_t{0});
        out[0] = key;
    }
    void GetIdentity(uint8_t* out) override {
        std::fill(out, out + 16, uint8_t{0});
        out[0] = identity;
    }
    uint32_t GetListValue() override { return listValue; }

    std::string model, subset, name;
    uint8_t key, identity;
    uint32_t listValue;
    uint32_t refs = 0;

private:
    ~cFakeMaterial() = default;
};

// The object-material service over a list of materials.
// A render service whose main view counts the times it is told to draw again.
class cFakeRenderView final : public cJBSystemService, public cIQHSGSystem, public cIQHRenderStrategy {
public:
    cFakeRenderView() : cJBSystemService(kJBSID_RenderService, -1000000) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIQHSGSystem)
            *out = static_cast<cIQHSGSystem*>(this);
        else if (out && iid == kJBIID_cIQHRenderStrategy)
            *out = static_cast<cIQHRenderStrategy*>(this);
        else
            return cJBSystemService::QueryInterface(iid, out);
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }
    cIQHAnimationClock* GetAnimationClock() override { return nullptr; }
    float GetAnimationRate(int32_t) override { return 1.0f; }
    void InvalidateView() override { ++invalidations; }
    int32_t invalidations = 0;
};

class cFakeMaterialService final : public cJBSystemService, public cIQHObjectMaterialService {
public:
    cFakeMaterialService() : cJBSystemService(kJBSID_ObjectMaterials, -1000000) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIQHObjectMaterialService) {
            *out = static_cast<cIQHObjectMaterialService*>(this);
            AddRef();
            return true;
        }
        return cJBSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }
    void GetListedMaterials(uint32_t value, QHObjectMaterialList& out) override {
        for (auto& m : materials)
            if (m->GetListValue() == value)
                out.emplace_back(m.Get());
    }
    void FindMaterials(const cIJBString& model, const cIJBString& subset, QHObjectMaterialList& out) override {
        for (auto& m : materials)
            if (m->model == model.CStr() && m->subset == subset.CStr())
                out.emplace_back(m.Get());
    }
    std::vector<cJBRefPtr<cFakeMaterial>> materials;
};

}  // namespace placefakes
