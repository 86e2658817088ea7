// Replaces the material an object's model shows, on one mesh group or on
// the whole model: a material named in text lists or the object's string
// list, or a painting generated earlier and kept in the neighbourhood's
// package. Pictures made at run time (snapshots, thumbnails, composed
// pictures) need the picture and texture services of the user interface and
// the scene; without them the call reports failure in temp 2.
#include <cinttypes>
#include <cstdio>

#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBResourceName.h"
#include "persist/game/h/QHStringTable.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHSceneObject.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/primitives/h/QHPrimitives.h"
#include "simulator/primitives/source/QHPrimitiveSupport.h"

namespace {

using namespace qhprim;

enum eMaterialErrors : int16_t {
    kNoScene = 69,
    kNoName = 70,
};

constexpr uint32_t kMaterialNames = 136;
constexpr uint32_t kMeshGroupNames = 135;
constexpr uint32_t kGlobalGroup = 0x7FD46CD0;

bool ListText(uint32_t list, int32_t index, uint32_t group, cIJBString& out) {
    if (index < 0 || index >= 0xFFFF)
        return false;
    cXKLocalizedString text(list, static_cast<uint32_t>(index) + 1, group);
    out.AssignString(text);
    return out.Length() != 0;
}

// Entry index + 1 of a list in the global, semi-global or own group.
bool GroupText(uint32_t list, int32_t index, cIQHObjectType* definition, bool global, bool semiGlobal,
               cIJBString& out) {
    if (global)
        return ListText(list, index, kGlobalGroup, out);
    if (semiGlobal)
        return definition && definition->GetSecondOwner() && ListText(list, index, definition->GetSecondGroup(), out);
    return definition && ListText(list, index, definition->GetGroup(), out);
}

cIQHObjectType* TreeOwner(cQHTreeStackFrame* frame) {
    cIQHObjectFolder* registry = Registry();
    return registry && frame ? registry->FindByScopeTable(frame->GetTreeSource()) : nullptr;
}

cIQHObjectInstance* Referenced(cQHObjectInstance& me, const uint8_t* operand, int32_t at) {
    cIQHObjectInstance* object =
        RawObject(me, me.EvaluateOperand(operand[at], Word16At(operand, at + 1), nullptr, nullptr, false, false));
    Check(object != nullptr, kNoObjectReference);
    return object;
}

}  // namespace

int32_t cQHPrimitives::ChangeMaterial(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    const uint8_t flagsA = operand[2];
    const uint8_t flagsB = operand[13];
    // 1, 2. The target and the definition that owns the running tree.
    cIQHObjectInstance* target = Referenced(me, operand, 5);
    cIQHObjectType* owner = TreeOwner(frame);
    // 3. The material's name, unless a picture is made at run time.
    cXKString material;
    if (!(flagsB & 0x06)) {
        const int32_t index = (flagsA & 0x10) ? me.GetTemp(0) : static_cast<uint16_t>(Word16At(operand, 0));
        cIQHObjectInstance* from = target;
        cIQHObjectType* definition = owner;
        if (flagsA & 0x08) {
            from = Referenced(me, operand, 8);
            definition = from->GetObjectDefinition();
        }
        bool found = false;
        if (flagsA & 0x06) {
            found = GroupText(kMaterialNames, index, definition, flagsA & 0x02, flagsA & 0x04, material);
        } else {
            cIQHStringTable* strings = nullptr;
            cIJBUnknown* list = from->GetStringList();
            if (list && index >= 0 && index < 0xFFFF &&
                list->QueryInterface(kJBIID_cIQHStringTable, reinterpret_cast<void**>(&strings)) && strings) {
                found = strings->GetString(material, index + 1, 0) && material.Length() != 0;
                strings->Release();
            }
            if (!found)
                found = GroupText(kMaterialNames, index, definition, false, false, material);
        }
        Check(found, kNoName);
    }
    // 4. The mesh group; none covers the whole model.
    cXKString meshGroup;
    {
        const int32_t index = (flagsA & 0x20) ? me.GetTemp(1) : Word16At(operand, 3);
        cIQHObjectType* definition = (flagsA & 0x01) ? Referenced(me, operand, 8)->GetObjectDefinition() : owner;
        if (index != -1)
            GroupText(kMeshGroupNames, index, definition, flagsA & 0x40, flagsA & 0x80, meshGroup);
    }
    // 5. The model.
    cIQHSceneObject* scene = SceneOf(target);
    if (!scene)
        QHRaiseVMError(kNoScene);
    if (!GetSGServicesShared())
        return kPrimitiveTrue;
    // 6. Generation.
    if ((flagsB & 0x06) || ((flagsB & 0x10) && !(flagsB & 0x08))) {
        // Snapshots, thumbnails and composed pictures: no picture service
        // answers here, so nothing is generated.
        me.SetTemp(2, 0);
        return kPrimitiveTrue;
    }
    if (flagsB & 0x08) {
        char name[32];
        std::snprintf(name, sizeof(name), "painting_%08" PRIx32, GuidFromWords(me.GetTemp(5), me.GetTemp(4)));
        uint32_t kind = 0;
        uint32_t group = 0;
        cIQHNeighborhoodManager* manager = QHGetNeighbourhoodManager();
        if (!QHGetCurrentNeighborhoodKindAndGroup(manager, kind, group))
            group = 0;
        FormatResourceName(material, name, group);
    }
    // 8, 9. The video manager lives with the render service; without one the
    // material is applied as it is.
    scene->SetSubsetMaterial(material, meshGroup, 1);
    return kPrimitiveTrue;
}
