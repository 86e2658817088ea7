#pragma once
// Small helpers the object primitives share: error checks, range-checked
// stores, the float-to-16-bit rule, the definition registry and the removal
// state of an object.

#include <cmath>
#include <cstdint>

#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHSceneObject.h"
#include "simulator/behaviour/h/QHShortVarRef.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHObjectManager.h"

namespace qhprim {

enum eErrors : int16_t {
    kBadOperator = 1,
    kTempOutOfRange = 2,
    kBadParam = 8,
    kBadWhom = 9,
    kNoObjectForTemp = 10,
    kReadOnlyArea = 19,
    kValueOutOfRange = 20,
    kNoStackObject = 21,
    kNoObjectReference = 23,
    kBadSlotNumber = 27,
    kNotAPerson = 28,
    kBadSearchKind = 30,
    kNoContainmentSlot = 32,
    kBadSnapMode = 36,
    kBadLocal = 51,
    kTwoPassingValues = 54,
    kNoNeighbour = 55,
    kNoRelationships = 104,
    kBadArray = 108,
    kBadArrayPosition = 109,
    kNoNeighbourForTemp = 119,
    kTemplateObject = 144,
};

// An object that is being removed, or was, counts as gone everywhere.
constexpr uint32_t kGoneFlags = kQHStateRemoved | kQHStateBeingDeleted;
constexpr uint32_t kJBIID_PersonInterface = 0x5A69D3D5;
constexpr uint32_t kJBIID_MultiTilePart = 0x5A6216F6;

[[noreturn]] inline void Raise(int16_t error) { QHRaiseVMError(error); }

inline void Check(bool ok, int16_t error) {
    if (!ok)
        QHRaiseVMError(error);
}

// A write into a bound variable: no cell is error 19, a value outside the
// variable's range error 20.
inline void Store(cQHShortVarRef& ref, int32_t value) {
    Check(ref.cell != nullptr, kReadOnlyArea);
    Check(ref.SetIfInRange(value), kValueOutOfRange);
}

// The project's float to 16-bit rule: NaN gives 0, otherwise saturate,
// then truncate toward zero.
inline int16_t Truncated16(float value) {
    if (std::isnan(value))
        return 0;
    if (value >= 32767.0f)
        return 32767;
    if (value <= -32768.0f)
        return -32768;
    return static_cast<int16_t>(std::trunc(value));
}

inline uint32_t Guid32(const uint8_t* bytes, int32_t at) {
    return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

inline int16_t Word16At(const uint8_t* bytes, int32_t at) {
    return static_cast<int16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Temp high word times 65536 plus the low word taken unsigned.
inline uint32_t GuidFromWords(int16_t high, int16_t low) {
    return (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16) | static_cast<uint16_t>(low);
}

// The application's definition registry; null without one. No reference.
inline cIQHObjectFolder* Registry() {
    cIJBUnknown* found = QHGetDefinitionRegistry();
    cIQHObjectFolder* registry = nullptr;
    if (!found || !found->QueryInterface(kJBIID_cIQHObjectFolder, reinterpret_cast<void**>(&registry)) || !registry)
        return nullptr;
    registry->Release();  // the application service keeps it
    return registry;
}

inline cIQHObjectType* DefinitionByGuid(uint32_t guid) {
    cIQHObjectFolder* registry = Registry();
    return registry ? registry->FindByGUID(guid) : nullptr;
}

inline int32_t DefinitionField(cIQHObjectType* type, int32_t field) {
    cIQHObjectDefinition* data = type ? type->GetDefinition() : nullptr;
    return data ? data->GetFieldValue(field) : -1;
}

inline bool IsGone(cIQHObjectInstance* object) { return object->TestStateFlags(kGoneFlags); }

// The raw lookup in me's object module: removed objects are still given.
inline cIQHObjectInstance* RawObject(cIQHObjectInstance& me, int16_t id) {
    cIQHObjectManager* objects = me.GetObjectModule();
    return objects ? objects->GetObjectById(id) : nullptr;
}

inline cIQHObjectInstance* LiveObject(cIQHObjectInstance& me, int16_t id) {
    cIQHObjectManager* objects = me.GetObjectModule();
    return objects ? objects->GetLiveObject(id) : nullptr;
}

inline bool IsPerson(cIQHObjectInstance* object) {
    cIJBUnknown* person = nullptr;
    if (!object || !object->QueryInterface(kJBIID_PersonInterface, reinterpret_cast<void**>(&person)) || !person)
        return false;
    person->Release();
    return true;
}

// A facing as the eighth-turn count of its world angle and back (its own
// inverse), and a clockwise step count as the counter-clockwise one; both
// answer 0 to 7 for any value.
inline int32_t ReflectDirection(int32_t d) { return (((10 - d) % 8) + 8) % 8; }
inline int32_t NegateDirection(int32_t d) { return (((8 - d) % 8) + 8) % 8; }

// Bytes of a location packed as a tile: y, x and the 1-based level.
inline uint32_t PackTile(int32_t x, int32_t y, int32_t level) {
    return (static_cast<uint32_t>(y) & 0xFF) | ((static_cast<uint32_t>(x) & 0xFF) << 8) |
           ((static_cast<uint32_t>(level) & 0xFF) << 16);
}

// The object's scene object; null without one. No reference kept.
inline cIQHSceneObject* SceneOf(cIQHObjectInstance* object) {
    cIQHSceneObject* scene = nullptr;
    if (!object ||
        !object->QueryComponent(kQHCLSID_cQHSceneObject, kJBIID_cIQHSceneObject, reinterpret_cast<void**>(&scene)) ||
        !scene)
        return nullptr;
    scene->Release();  // the object holds its components
    return scene;
}

}  // namespace qhprim
