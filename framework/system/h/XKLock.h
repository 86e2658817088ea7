#pragma once
// The framework's recursive lock with a visible recursion count, its scoped
// holder, and the interlocked word operations.

#include <cstdint>

namespace plat {
class CriticalSection;
}

class cXKCriticalSection {
public:
    cXKCriticalSection();
    cXKCriticalSection(const cXKCriticalSection&) = delete;
    cXKCriticalSection& operator=(const cXKCriticalSection&) = delete;

    virtual int32_t Delete();        // destroys the object; returns 0
    virtual int32_t Lock();          // returns the new recursion count
    virtual int32_t Unlock();        // returns the new recursion count
    virtual int32_t TryLock();       // 0 when another thread owns the lock
    virtual bool IsLockable();       // always true
    virtual int32_t GetLockCount();  // meaningful to the owner only
    virtual ~cXKCriticalSection();

private:
    struct Record;
    Record* mRecord;  // from malloc, never from the framework heap
};

// Holds a lock for the lifetime of a scope.
class ScopedLock {
public:
    explicit ScopedLock(cXKCriticalSection& lock) : mLock(lock) { mLock.Lock(); }
    // Locks the lock object embedded in another object.
    template <class T>
    explicit ScopedLock(T& owner, decltype(&T::GetLock) = nullptr) : mLock(owner.GetLock()) {
        mLock.Lock();
    }
    ~ScopedLock() { mLock.Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    cXKCriticalSection& mLock;
};

// Stores value with one locked exchange; returns the old value.
inline int32_t AtomicExchange(volatile int32_t* address, int32_t value) {
    return __atomic_exchange_n(address, value, __ATOMIC_SEQ_CST);
}

// Adds delta with one locked exchange-add; returns the new value.
inline int32_t AtomicAdd(volatile int32_t* address, int32_t delta) {
    return __atomic_add_fetch(address, delta, __ATOMIC_SEQ_CST);
}
inline uint32_t AtomicAdd(volatile uint32_t* address, int32_t delta) {
    return __atomic_add_fetch(address, static_cast<uint32_t>(delta), __ATOMIC_SEQ_CST);
}
