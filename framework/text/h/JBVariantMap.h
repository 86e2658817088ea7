#pragma once
// A keyed container of framework variants: 32-bit keys, walked in ascending
// order. Native command handlers take their arguments and give their results
// through it.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBVariant;

constexpr uint32_t kJBIID_cIJBVariantMap = 0x0B902521;
// What FirstKey and NextKey answer at the end; never a key itself.
constexpr uint32_t kJBVariantMapEnd = 0xFFFFFFFFu;

class cIJBVariantMap : public cIJBUnknown {
public:
    virtual void Clear() = 0;
    // Stores a copy of value under key (replacing what was there); false for
    // kJBVariantMapEnd.
    virtual bool Set(uint32_t key, const cIJBVariant& value) = 0;
    // The stored variant (owned by the container, valid until the key is set
    // again or the container is cleared), or null.
    virtual cIJBVariant* Get(uint32_t key) = 0;
    virtual uint32_t FirstKey() = 0;
    // The smallest key above key, or kJBVariantMapEnd.
    virtual uint32_t NextKey(uint32_t key) = 0;

protected:
    ~cIJBVariantMap() = default;
};

// A new empty container with one reference held by the caller.
bool JBVariantMapCreate(cIJBVariantMap** out);
