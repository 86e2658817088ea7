#include "framework/system/h/JBMemory.h"
#include "framework/system/h/JBRefCount.h"

namespace {

// The framework heap behind the allocator interface, for code that is handed
// an allocator rather than calling the heap functions.
class cJBHeapAllocator final : public cJBAtomicUnknownImplOf<cIJBAllocator> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIJBAllocator) {
            *out = static_cast<cIJBAllocator*>(this);
            AddRef();
            return true;
        }
        return cJBAtomicUnknownImplOf<cIJBAllocator>::QueryInterface(iid, out);
    }
    void* Allocate(std::size_t bytes) override { return JBMemAlloc(bytes); }
    void Free(void* block) override { JBMemFree(block); }
    void* Reallocate(void* block, std::size_t bytes) override { return JBMemRealloc(block, bytes); }
};

}  // namespace

cIJBAllocator* JBCreateHeapAllocator() {
    cIJBAllocator* allocator = new cJBHeapAllocator();
    allocator->AddRef();
    return allocator;
}
