#pragma once
// The optional script debug server: an outside component library that a
// universe can attach to (cIJBLua5MainState::StartDebugServer). Only the
// operations a universe calls are named; nothing here implements one.

#include <cstddef>
#include <cstdint>

#include "scripting/h/JBLua5.h"

constexpr uint32_t kJBIID_cIJBLua5DebugServer = 0x8D9BA9D7;
constexpr uint32_t kJBCLSID_cJBLua5DebugServer = 0xCD9CA86E;
// The component library asked for when the class is not available and the
// host names none.
constexpr const char* kJBLua5DebugServerLibrary = "REDuz5ErazuRurizaV.dll";

// How a universe's scripts get their memory, handed to the debug server so
// that both sides use one heap.
struct sJBLua5Allocator {
    void* (*reallocate)(void* block, size_t bytes);
    void (*release)(void* block);
};
// The process heap's realloc and free.
const sJBLua5Allocator* JBLua5GetAllocator();

class cIJBLua5DebugServer : public cIJBUnknown {
public:
    virtual bool Init(cIJBLua5MainState* owner, const sJBLua5Allocator* allocator) = 0;
    virtual void Shutdown() = 0;
    // The universe the server serves.
    virtual cIJBLua5MainState* GetOwner() = 0;
    // A new thread, with the wrapper of the state that made it or of its
    // parent (null when there is none).
    virtual void OnNewThread(cIJBLua5* thread, cIJBLua5* creator) = 0;
    // The main state, with the option given to StartDebugServer.
    virtual void OnMainState(cIJBLua5* main, int32_t option) = 0;
    virtual void Reserved8() = 0;
    virtual void Reserved9() = 0;
    virtual void Reserved10() = 0;
    virtual void Reserved11() = 0;
    virtual void Reserved12() = 0;
    virtual void Update() = 0;

protected:
    ~cIJBLua5DebugServer() = default;
};
