#pragma once
// A scene object with a model of named nodes, each placed relative to its
// parent, that records what it is told before a primitive moves its object.
// Attach it to an object under the scene object's class id; it answers the
// animatable interface only when `animated` is set.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/maths/h/JBTransform.h"
#include "simulator/behaviour/h/QHSceneObject.h"
#include "simulator/tests/ObjectTestSupport.h"

namespace scenefakes {

// A node owned by its parent (the root by the scene object); reference
// counting is the owner's.
class cFakeNode final : public cISGTransformNode {
public:
    explicit cFakeNode(std::string n, cFakeNode* p = nullptr) : name(std::move(n)), parent(p) {}
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    const char* GetName() override { return name.empty() ? nullptr : name.c_str(); }
    cISGTransformNode* GetNextSibling() override {
        if (!parent)
            return nullptr;
        for (std::size_t i = 0; i + 1 < parent->children.size(); ++i)
            if (parent->children[i].get() == this)
                return parent->children[i + 1].get();
        return nullptr;
    }
    cISGTransformNode* GetFirstChild() override { return children.empty() ? nullptr : children.front().get(); }
    bool TestNodeFlag(int32_t bit) override { return bit >= 0 && bit < 32 && ((flags >> bit) & 1); }
    void GetWorldTransform(cJBRigidTransform& out) override {
        out = local;
        if (parent) {
            cJBRigidTransform above;
            parent->GetWorldTransform(above);
            out.Compose(above);
        }
    }
    cFakeNode* Add(std::string childName, uint32_t childFlags = 0) {
        children.push_back(std::make_unique<cFakeNode>(std::move(childName), this));
        children.back()->flags = childFlags;
        return children.back().get();
    }

    std::string name;
    cFakeNode* parent;
    uint32_t flags = 0;
    cJBRigidTransform local;
    std::vector<std::unique_ptr<cFakeNode>> children;
};

class cFakeSceneModel final : public vmbench::cQuietComponent, public cIAnimatable {
public:
    // The scene object's own node carries the scene-object kind, as every
    // scene object's does.
    cFakeSceneModel() { root.flags = 1u << kSGSceneObjectNodeKind; }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out)
            return false;
        if (iid == kJBIID_cIJBUnknown)
            *out = static_cast<cIQHObjectComponent*>(this);
        else if (iid == kJBIID_cIQHSceneObject)
            *out = static_cast<cIQHSceneObject*>(this);
        else if (iid == kJBIID_cIAnimatable && animated)
            *out = static_cast<cIAnimatable*>(this);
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
    bool SetSubsetMaterial(const cIJBString&, const cIJBString&, int32_t) override { return false; }
    void HoldUpdates(int32_t) override {}
    bool SaveBlock(cXKOStream&) override { return true; }
    bool LoadBlock(cXKIStream&, int32_t) override { return true; }
    bool GetSceneExtension(uint32_t, void**, int32_t) override { return false; }
    cIQHObjectEffects* GetOrAddObjectEffectsExtension() override { return nullptr; }
    void SetSceneObjectState(bool, int32_t) override {}
    int32_t BeginPrimitive(bool flag, const char* reason) override {
        begun.emplace_back(flag, reason ? reason : "");
        return 0;
    }
    // The model hangs below the scene object's own node; without `hasNodes`
    // the scene object has no model yet.
    cISGTransformNode* FindNamedPart(const char* name) override {
        if (!hasNodes)
            return nullptr;
        return name ? FindNamedNode(name, &root, kSGSceneObjectNodeKind) : &root;
    }

    cFakeNode root{"", nullptr};
    bool hasNodes = true;
    bool animated = false;
    uint32_t refs = 0;
    std::vector<std::pair<bool, std::string>> begun;

private:
    ~cFakeSceneModel() = default;
};

}  // namespace scenefakes
