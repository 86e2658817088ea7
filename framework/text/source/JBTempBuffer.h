#pragma once
// A scratch array for conversions: on the stack for short texts, from the
// framework heap above that, so texts of any length convert.

#include <cstddef>
#include <new>

#include "framework/system/h/JBMemory.h"

template <class T, std::size_t StackCount>
class cJBTempBuffer {
public:
    explicit cJBTempBuffer(std::size_t count) : mData(mStack) {
        if (count > StackCount) {
            if (count > static_cast<std::size_t>(-1) / sizeof(T))
                throw std::bad_array_new_length();
            mHeap = static_cast<T*>(JBMemAlloc(count * sizeof(T)));
            if (!mHeap)
                throw std::bad_alloc();
            mData = mHeap;
        }
    }
    ~cJBTempBuffer() {
        if (mHeap)
            JBMemFree(mHeap);
    }
    cJBTempBuffer(const cJBTempBuffer&) = delete;
    cJBTempBuffer& operator=(const cJBTempBuffer&) = delete;

    T* Get() { return mData; }

private:
    T mStack[StackCount];
    T* mHeap = nullptr;
    T* mData;
};
