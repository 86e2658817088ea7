#pragma once
// The shared string pool: one copy of each distinct text with a use count,
// so that many holders share a text by pointer and compare texts by pointer.
// The resource files of the game name their resources through it.
//
// The pool takes no lock: it belongs to the main thread.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cJBCOMDirector;

constexpr uint32_t kJBCLSID_cQHStringPool = 0xF074E038;
constexpr uint32_t kJBIID_cIQHStringPool = 0xF074E02A;

// Flag bit: texts whose count falls to 0 stay until PurgeUnused.
constexpr uint32_t kQHStringPoolKeepUnused = 1;

class cIQHStringPool;

// A text interned on behalf of a holder: the pooled text, the pool and the
// text's count (valid while the text is pooled).
struct sQHStringPoolHandle {
    const char* text = nullptr;
    cIQHStringPool* pool = nullptr;
    int32_t* count = nullptr;
};

class cIQHStringPool : public cIJBUnknown {
public:
    // True when any bit of mask is set.
    virtual bool HasFlags(uint32_t mask) = 0;
    // flags |= mask; answers mask.
    virtual uint32_t SetFlags(uint32_t mask) = 0;
    // Frees every text whose count is 0; the number freed.
    virtual int32_t PurgeUnused() = 0;
    // The pooled copy of text (null reads as ""), its count raised by one.
    virtual const char* Intern(const char* text) = 0;
    // Lowers the count of the text (found by its bytes); at 0 the text goes
    // unless kQHStringPoolKeepUnused is set. A text the pool does not hold
    // is ignored.
    virtual void Unintern(const char* text) = 0;
    virtual sQHStringPoolHandle* InternHandle(sQHStringPoolHandle* out, const char* text) = 0;

protected:
    ~cIQHStringPool() = default;
};

// A new pool with a count of 0 (the class factory).
cIJBUnknown* JBCreateStringPool();
// Registers class kJBCLSID_cQHStringPool with a director.
void JBRegisterStringPoolClass(cJBCOMDirector& director);
