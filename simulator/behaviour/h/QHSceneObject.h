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
struct cJBRigidTransform;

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

// A node of a model that has a place in space: a bone, a grouping node or
// a scene object itself. The simulation walks a model's nodes by name and
// reads where one stands; the scene library implements the nodes.
constexpr uint32_t kJBIID_cISGTransformNode = 0xE51C10F5;
// The node kind (node flag bit) that marks a scene object: a search
// through a model does not enter the objects it holds.
constexpr int32_t kSGSceneObjectNodeKind = 15;

class cISGTransformNode : public cIJBUnknown {
public:
    // Null for an unnamed node.
    virtual const char* GetName() = 0;
    // The children in list order; no reference added.
    virtual cISGTransformNode* GetNextSibling() = 0;
    virtual cISGTransformNode* GetFirstChild() = 0;
    // Node flag bit n, which is also node kind n.
    virtual bool TestNodeFlag(int32_t bit) = 0;
    // The node's own transform followed by each ancestor's, up to the
    // scene's root.
    virtual void GetWorldTransform(cJBRigidTransform& out) = 0;

protected:
    ~cISGTransformNode() = default;
};

// Depth first, a node before its children and the children in list order:
// the first node whose name equals `name` without regard to case. A child
// of node kind `kindFilter` is neither tested nor entered (a filter below 0
// lets every node through); the start node is always tested and entered.
// No reference added; null when nothing matches.
cISGTransformNode* FindNamedNode(const char* name, cISGTransformNode* start, int32_t kindFilter);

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
    // Told before a behaviour primitive moves the object, with the reason
    // "OnTryElement": an animated object keeps its transform so that the
    // move does not fight its animation. The answer is the scene's own.
    virtual int32_t BeginPrimitive(bool, const char*) { return 0; }
    // Without a name the scene object's own node, the root of its model;
    // else the model's node of that name (depth first, without regard to
    // case). No reference added; null for a scene object without nodes.
    virtual cISGTransformNode* FindNamedPart(const char*) { return nullptr; }

protected:
    ~cIQHSceneObject() = default;
};

// The scene object of an object that animates, asked of the object's scene
// component under this id; only animated objects answer it. The simulation
// reaches its scene object operations through it.
constexpr uint32_t kJBIID_cIAnimatable = 0x5D4F2BC3;

class cIAnimatable : public cIQHSceneObject {
protected:
    ~cIAnimatable() = default;
};
