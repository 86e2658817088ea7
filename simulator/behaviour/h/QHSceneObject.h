#pragma once
// The scene object of an object on the lot (its model, materials and
// effects), as the object code calls it. The scene subsystem attaches it to
// the object as a component under its class id; an object without one (a
// test, a headless run, a person not yet dressed) simply has no scene.

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"

class cIJBString;
class cIQHEffect;
class cIQHTimedAction;
class cIQHTimedEventListener;
class cXKIStream;
class cXKOStream;

constexpr uint32_t kQHCLSID_cQHSceneObject = 0xFA1C39F7;
constexpr uint32_t kJBIID_cIQHSceneObject = 0xFA1C39ED;
// The effects an object's scene plays; made on its own only to read and
// drop a stored block.
constexpr uint32_t kQHCLSID_cQHObjectEffects = 0xABB263DA;
constexpr uint32_t kJBIID_cIQHObjectEffects = 0x0BB263D5;

class cIQHObjectEffects : public cIJBUnknown {
public:
    virtual bool SaveBlock(cXKOStream& stream) = 0;
    virtual bool LoadBlock(cXKIStream& stream) = 0;
    // Stops every effect the object plays.
    virtual void ClearEffects(int32_t flags) = 0;
    // ---- what behaviour trees ask of the effects. Kinds: 0 soft start,
    // 1 soft stop, 2 hard start, 3 hard stop, 4 fire and forget.
    virtual bool PlayEffect(int32_t, const cIJBString&, const cIJBString&, int32_t, int32_t) { return false; }
    // A start record for the object's timed-event queue, which the
    // extension hears as its listener; null when refused. Not held.
    virtual cIQHTimedAction* QueueEffect(int32_t, const cIJBString&, const cIJBString&, int32_t) { return nullptr; }
    virtual cIQHTimedEventListener* GetEventListener() { return nullptr; }
    virtual void StopAllEffects(int32_t, int32_t) {}
    virtual void SetStateForAll(int32_t, float, int32_t) {}
    virtual void ListEffectIdsOnBone(const cIJBString&, std::vector<int16_t>&) {}
    // Null when no such effect plays; no reference added.
    virtual cIQHEffect* FindEffect(const cIJBString&, const cIJBString&, int32_t) { return nullptr; }

protected:
    ~cIQHObjectEffects() = default;
};

class cIQHSceneObject : public cIJBUnknown {
public:
    // Shows the material on the subset (the whole model for an empty
    // subset).
    virtual bool SetSubsetMaterial(const cIJBString& material, const cIJBString& subset, int32_t flags) = 0;
    // 1 holds the scene's updates, 0 lets them go.
    virtual void HoldUpdates(int32_t hold) = 0;
    virtual bool SaveBlock(cXKOStream& stream) = 0;
    virtual bool LoadBlock(cXKIStream& stream, int32_t version) = 0;
    // The attached extension answering iid, with a reference; false when
    // there is none.
    virtual bool GetSceneExtension(uint32_t iid, void** out, int32_t flags) = 0;
    // The effects extension, created and attached when missing; no
    // reference added.
    virtual cIQHObjectEffects* GetOrAddObjectEffectsExtension() = 0;
    // Shows (true) or hides the object's model in the scene.
    virtual void SetSceneObjectState(bool shown, int32_t flags) = 0;
    // Puts the model's root bones back to their rest pose after the object
    // was snapped into a slot.
    virtual void ResetRootBones() {}

protected:
    ~cIQHSceneObject() = default;
};
