#pragma once
// Resource caches: loaded resources by key, so that a second request finds
// the object in memory, dropping those that only the cache still holds.
// A cache is used on one thread at a time; its owner (the resource manager)
// decides under which lock, and when to tick and purge it.

#include <cstdint>
#include <unordered_map>

#include "framework/kernel/h/JBPersist.h"
#include "framework/system/h/JBMemory.h"

class cIJBPersistDBKeyFilter;
class cIJBPersistResource;

class cIJBResourceCache : public cIJBUnknown {
public:
    virtual void Reserved3() = 0;
    // Releases every held object and empties the cache.
    virtual bool RemoveAll() = 0;
    virtual bool SetFilter(cIJBPersistDBKeyFilter* filter) = 0;
    virtual cIJBPersistDBKeyFilter* GetFilter() = 0;  // no reference added
    // The object with a reference for the caller.
    virtual bool Find(const cJBResourceKey& key, cIJBPersistResource** out) = 0;
    // False when the key is held; else holds the object and gives it the key.
    virtual bool Insert(const cJBResourceKey& key, cIJBPersistResource* object) = 0;
    virtual bool Remove(const cJBResourceKey& key) = 0;
    virtual bool Contains(const cJBResourceKey& key) = 0;
    // True without a filter.
    virtual bool PassesFilter(const cJBResourceKey& key) = 0;
    // The keys (as the objects tell them) that pass the cache's filter and
    // the extra one; appended when out is given. The number that passed.
    virtual uint32_t CollectKeys(JBResourceKeyList* out, cIJBPersistDBKeyFilter* extra) = 0;
    virtual uint32_t CollectKeysOfType(JBResourceKeyList* out, uint32_t type) = 0;
    virtual bool Tick() = 0;
    virtual bool GetAutoPurge() = 0;
    virtual void SetAutoPurge(bool on) = 0;
    // Purges until a pass removes nothing (at most 8 passes); true when any
    // pass removed something.
    virtual bool PurgeRepeatedly() = 0;
    virtual bool ReleaseAll() = 0;

protected:
    ~cIJBResourceCache() = default;
};

// The plain cache: every 129th Tick (with auto-purge on) purges the objects
// whose count shows nobody else holds them. Made directly, count 0.
class cJBResourceCache : public cIJBResourceCache, public cJBHeapObject {
public:
    cJBResourceCache();
    cJBResourceCache(const cJBResourceCache&) = delete;
    cJBResourceCache& operator=(const cJBResourceCache&) = delete;

    // Ids 1 and 0x6BB923E4.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    void Reserved3() override;
    bool RemoveAll() override;
    bool SetFilter(cIJBPersistDBKeyFilter* filter) override;
    cIJBPersistDBKeyFilter* GetFilter() override;
    bool Find(const cJBResourceKey& key, cIJBPersistResource** out) override;
    bool Insert(const cJBResourceKey& key, cIJBPersistResource* object) override;
    bool Remove(const cJBResourceKey& key) override;
    bool Contains(const cJBResourceKey& key) override;
    bool PassesFilter(const cJBResourceKey& key) override;
    uint32_t CollectKeys(JBResourceKeyList* out, cIJBPersistDBKeyFilter* extra) override;
    uint32_t CollectKeysOfType(JBResourceKeyList* out, uint32_t type) override;
    bool Tick() override;
    bool GetAutoPurge() override;
    void SetAutoPurge(bool on) override;
    bool PurgeRepeatedly() override;
    bool ReleaseAll() override;

protected:
    virtual ~cJBResourceCache();

public:
    // One pass: releases the objects whose count is 1 or less; true when it
    // released any.
    virtual bool Purge();

    uint32_t GetCount() const { return static_cast<uint32_t>(mEntries.size()); }

private:
    using Entries = std::unordered_map<cJBResourceKey, cIJBPersistResource*, cJBResourceKeyHash,
                                       std::equal_to<cJBResourceKey>,
                                       JBAllocator<std::pair<const cJBResourceKey, cIJBPersistResource*>>>;
    Entries mEntries;
    uint32_t mTicks = 0;
    bool mAutoPurge = false;
    cIJBPersistDBKeyFilter* mFilter = nullptr;  // held
    uint32_t mRefCount = 0;
};
