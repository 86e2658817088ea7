// Named search through a model's nodes.
#include <strings.h>

#include <vector>

#include "simulator/behaviour/h/QHSceneObject.h"

cISGTransformNode* FindNamedNode(const char* name, cISGTransformNode* start, int32_t kindFilter) {
    if (!name || !start)
        return nullptr;
    // An explicit stack: a deep skeleton must not run the call stack out.
    std::vector<cISGTransformNode*> pending{start};
    std::vector<cISGTransformNode*> children;
    while (!pending.empty()) {
        cISGTransformNode* node = pending.back();
        pending.pop_back();
        const char* own = node->GetName();
        if (own && strcasecmp(own, name) == 0)
            return node;
        children.clear();
        for (cISGTransformNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
            if (kindFilter < 0 || !child->TestNodeFlag(kindFilter))
                children.push_back(child);
        // Last child first onto the stack, so the first is visited next.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return nullptr;
}
