#include "framework/system/h/XKLock.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/h/PlatSync.h"

// The framework heap is itself guarded by these locks, so the record comes
// from malloc.
struct cXKCriticalSection::Record {
    plat::CriticalSection section;
    // Written by the owner only; read by anyone (meaningful to the owner).
    std::atomic<int32_t> count{0};
};

cXKCriticalSection::cXKCriticalSection() {
    void* block = std::malloc(sizeof(Record));
    if (!block)
        throw std::bad_alloc();
    std::memset(block, 0, sizeof(Record));
    mRecord = new (block) Record;
}

cXKCriticalSection::~cXKCriticalSection() {
    mRecord->~Record();
    std::free(mRecord);
}

int32_t cXKCriticalSection::Delete() {
    delete this;
    return 0;
}

int32_t cXKCriticalSection::Lock() {
    mRecord->section.Enter();
    const int32_t count = mRecord->count.load(std::memory_order_relaxed) + 1;
    mRecord->count.store(count, std::memory_order_relaxed);
    return count;
}

int32_t cXKCriticalSection::Unlock() {
    const int32_t count = mRecord->count.load(std::memory_order_relaxed) - 1;
    mRecord->count.store(count, std::memory_order_relaxed);
    mRecord->section.Leave();
    return count;
}

int32_t cXKCriticalSection::TryLock() {
    if (!mRecord->section.TryEnter())
        return 0;
    const int32_t count = mRecord->count.load(std::memory_order_relaxed) + 1;
    mRecord->count.store(count, std::memory_order_relaxed);
    return count;
}

bool cXKCriticalSection::IsLockable() { return true; }

int32_t cXKCriticalSection::GetLockCount() { return mRecord->count.load(std::memory_order_relaxed); }
