// Want trees come from packages and loose folders: any document must read
// without a sanitizer report into trees whose nodes all hang from a root,
// no deeper than 256 levels, and clearing them must free every node.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "simulator/tests/FakeWantServices.h"
#include "simulator/wants/h/QHWantData.h"

namespace {

using k2gfuzz::Check;

wantfake::cFakeWantServices& Services() {
    static wantfake::cFakeWantServices* services = [] {
        auto* made = new wantfake::cFakeWantServices;
        for (uint32_t id : {1u, 2u, 3u, 43981u})
            made->Define(id, static_cast<int32_t>(id), 1, static_cast<int32_t>(id % 7));
        return made;
    }();
    return *services;
}

// Walks a tree without recursion; checks parents and depths.
void Walk(cIQHWantTreeNode* root) {
    std::vector<cIQHWantTreeNode*> work{root};
    Check(root->GetParent() == nullptr);
    while (!work.empty()) {
        cIQHWantTreeNode* node = work.back();
        work.pop_back();
        Check(node->GetDepth() < 256);
        for (cIQHWantTreeNode* child : node->GetChildren()) {
            Check(child->GetParent() == node);
            Check(child->GetDepth() == node->GetDepth() + 1);
            work.push_back(child);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Services();
    cJBRefPtr<cIQHWantDataManager> manager(QHCreateWantDataManager());
    QHReadWantTree(*manager, reinterpret_cast<const char*>(data), size);
    for (const auto& [id, root] : manager->GetTreeMap())
        Walk(root);
    // Unload's step for the trees: clear each root, then let it go. Leaks
    // show in the sanitizer's report at exit.
    std::vector<std::pair<uint32_t, cIQHWantTreeNode*>> roots(manager->GetTreeMap().begin(),
                                                              manager->GetTreeMap().end());
    for (auto& [id, root] : roots) {
        root->Clear();
        manager->RemoveTree(id, root);
    }
    Check(manager->GetTreeMap().empty());
    return 0;
}
