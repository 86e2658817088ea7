#pragma once
// What an object's visual side answers as one of its components: it hears
// every turn, move and containment change of the object, and it answers
// what only the model knows (bone positions and facings, the footprint
// drawn in the model, the scene centre). The object asks each component
// for these interfaces in list order.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBString;
class cIQHObjectInstance;
struct cJBVector3;

constexpr uint32_t kJBIID_cIQHSceneNotifications = 0x1D517D52;
constexpr uint32_t kJBIID_cIQHSceneQueries = 0xAAE90ADB;
constexpr uint32_t kJBIID_cIQHSceneValues = 0x0DF8EC21;

class cIQHSceneNotifications : public cIJBUnknown {
public:
    virtual void FaceDirection(int32_t rotationIndex, int32_t argument) = 0;
    virtual void PlaceAtPosition(const cJBVector3& position, float value, bool flag) = 0;
    virtual void AttachToSlot(cIQHObjectInstance* container, int32_t slot, uint32_t flags) = 0;
    virtual void DetachFromWorld() = 0;
    virtual void OnSceneRoomChanged() = 0;

protected:
    virtual ~cIQHSceneNotifications() = default;
};

class cIQHSceneQueries : public cIJBUnknown {
public:
    // The node's orientation as a rotation index (0..7).
    virtual bool GetSceneFacing(int32_t* rotationIndex) = 0;
    // The bone's position pushed by distance along the bone's facing.
    virtual void GetBonePosition(cJBVector3& out, const cIJBString& boneName, float distance) = 0;
    virtual int32_t GetBoneFacing(const cIJBString& boneName) = 0;
    virtual bool GetSceneFootprint(int32_t selector, JBWord a, JBWord b, JBWord c, JBWord d, JBWord e) = 0;
    virtual bool HasPostTransformBone() = 0;
    virtual bool GetSceneCentre(float* xyz) = 0;

protected:
    virtual ~cIQHSceneQueries() = default;
};

class cIQHSceneValues : public cIJBUnknown {
public:
    virtual float GetSceneValueA(int32_t n) = 0;
    virtual float GetSceneValueB(int32_t n) = 0;

protected:
    virtual ~cIQHSceneValues() = default;
};
