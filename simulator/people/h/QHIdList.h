#pragma once
// An ordered list of 16-bit object ids (duplicates allowed) that saves and
// loads itself; the simulator keeps one per key for behaviour code.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cXKIStream;
class cXKOStream;

constexpr uint32_t kJBIID_cIQHIdList = 0xEC0DA1C2;

class cIQHIdList : public cIJBUnknown {
public:
    // A 32-bit count, then the ids; true when the stream reports no error.
    virtual bool Save(cXKOStream& stream) = 0;
    // Appends the stored ids after those already held. A count that the
    // bytes left cannot hold reads nothing and fails; a negative count
    // reads nothing.
    virtual bool Load(cXKIStream& stream) = 0;
    virtual void Add(int16_t id) = 0;
    // Removes the first entry equal to the id.
    virtual void Remove(int16_t id) = 0;
    // 0 outside the list.
    virtual int16_t GetAt(int32_t index) = 0;
    virtual int32_t GetCount() = 0;

protected:
    ~cIQHIdList() = default;
};

// A new empty list with a count of 0.
cIQHIdList* QHCreateIdList();
