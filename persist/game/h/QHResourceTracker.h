#pragma once
// The resource tracker (its interface, cIQHResourceTracker, is declared with
// the persistence system): resources of one context by key, saved in order
// when changed and released by category.

#include <cstdint>

#include "persist/framework/h/JBPersistResource.h"

class cXKOStream;

// A resource that keeps change flags of its own. Its first slots are the
// resource interface's; the two before the flags are the type-name writer
// and a spare slot.
class cIJBResourceFlags : public cIJBPersistResource {
public:
    virtual bool WriteTypeName(cXKOStream& stream) = 0;
    virtual void Reserved13() = 0;
    virtual uint32_t GetResourceFlags() = 0;
    virtual void SetResourceFlags(uint32_t flags) = 0;

protected:
    ~cIJBResourceFlags() override = default;
};

// A new tracker (count 0), for the persistence director's class table.
cIJBUnknown* QHCreateResourceTracker();
