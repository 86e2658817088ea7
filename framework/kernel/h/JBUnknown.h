#pragma once
// The base interface of every framework object, and the basic word types.

#include <cstdint>

// A word that may carry a pointer (message data, callback arguments, window
// words). Serialised forms keep their own documented widths instead.
using JBWord = std::uintptr_t;

constexpr uint32_t kJBIID_cIJBUnknown = 1;

// QueryInterface, AddRef and Release take the first three virtual slots of
// every interface. QueryInterface stores the interface and adds a reference
// on success; on failure it returns false and leaves out untouched.
class cIJBUnknown {
public:
    virtual bool QueryInterface(uint32_t iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    // Objects are destroyed through their own Release, never by deleting the
    // interface pointer.
    ~cIJBUnknown() = default;
};
