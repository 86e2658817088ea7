#pragma once
// An accelerator table that records the bindings it is given, in order, for
// the accelerator tests and fuzzer.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "framework/kernel/h/JBMessage.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/framework/h/JBKeyAcceleratorTable.h"

namespace k2gpersist {

using AcceleratorNumbers = std::array<uint32_t, 4>;
using AcceleratorBindings = std::vector<std::pair<uint32_t, AcceleratorNumbers>>;

class cRecordingAcceleratorTable final : public cJBUnknownImplOf<cIJBKeyAcceleratorTable> {
public:
    AcceleratorBindings added;

    bool Init() override { return true; }
    bool Shutdown() override { return true; }
    bool AddBinding(uint32_t key, const cJBWinMessage* r) override {
        added.push_back({key, r ? AcceleratorNumbers{r->kind, r->arg1, r->arg2, r->arg3} : AcceleratorNumbers{}});
        return r != nullptr;
    }
    bool AddBindingID(uint32_t, uint32_t) override { return false; }
    bool RemoveBinding(uint32_t) override { return false; }
    bool HasBinding(uint32_t, bool, bool) override { return false; }
    bool Lookup(uint32_t, uint32_t, bool, cJBWinMessage*) override { return false; }
    bool LookupID(uint32_t, uint32_t, bool, uint32_t*) override { return false; }
    bool LookupMessage(const cJBWinMessage&, cJBWinMessage*) override { return false; }
    bool LookupMessageID(const cJBWinMessage&, uint32_t*) override { return false; }
    uint32_t FindKeys(uint32_t, uint32_t*, uint32_t& capacity) override {
        capacity = 0;
        return 0;
    }
    bool HandleKeyMessage(const cJBWinMessage&) override { return false; }
};

}  // namespace k2gpersist
