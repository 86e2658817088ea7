#pragma once
// The game's aging resource cache. Instead of dropping at once every object
// that only the cache holds, it ages them: objects move through four lists,
// the longer-lived ones are examined less often, and an object is released
// only when nobody else has held it for a number of purges. Idle purges look
// at a bounded number of nodes per list, so that they stay short with many
// cached objects.
//
// Only the count is interlocked; callers use a cache on one thread at a time.

#include <cstdint>
#include <unordered_map>

#include "framework/kernel/h/JBPersist.h"
#include "framework/system/h/JBMemory.h"
#include "persist/framework/h/JBResourceCache.h"

class cIJBPersistResource;

// The tuning tables: age limit, nodes per list in an idle purge, the idle
// counter limits of the four levels, and the ages at which kept nodes of
// levels 0 to 2 move up.
struct sQHAgingPreset {
    uint32_t ageLimit;
    uint32_t idleBudget;
    uint32_t levelLimits[4];
    uint32_t promoteAges[4];
};
extern const sQHAgingPreset kQHAgingPresets[3];

constexpr uint32_t kQHAgingLevels = 4;
// A purge budget without a limit.
constexpr uint32_t kQHPurgeUnlimited = 0xFFFFFFFFu;

class cQHAgingResourceCache : public cIJBResourceCache, public cJBHeapObject {
public:
    // Empty, preset 0, size limit 0, auto-purge on; count 0.
    cQHAgingResourceCache();
    cQHAgingResourceCache(const cQHAgingResourceCache&) = delete;
    cQHAgingResourceCache& operator=(const cQHAgingResourceCache&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    void Reserved3() override;
    // A forced purge of every list, then ReleaseAll.
    bool RemoveAll() override;
    bool SetFilter(cIJBPersistDBKeyFilter* filter) override;
    cIJBPersistDBKeyFilter* GetFilter() override;
    // Marks the node used and moves it to the tail of its list.
    bool Find(const cJBResourceKey& key, cIJBPersistResource** out) override;
    // New objects enter at the tail of list 0.
    bool Insert(const cJBResourceKey& key, cIJBPersistResource* object) override;
    bool Remove(const cJBResourceKey& key) override;
    bool Contains(const cJBResourceKey& key) override;
    bool PassesFilter(const cJBResourceKey& key) override;
    uint32_t CollectKeys(JBResourceKeyList* out, cIJBPersistDBKeyFilter* extra) override;
    uint32_t CollectKeysOfType(JBResourceKeyList* out, uint32_t type) override;
    // With auto-purge on, an idle purge.
    bool Tick() override;
    bool GetAutoPurge() override;
    void SetAutoPurge(bool on) override;
    bool PurgeRepeatedly() override;
    bool ReleaseAll() override;

    virtual void SetSpare(uint32_t value);
    // An unforced purge does nothing while the count is at most n.
    virtual void SetSizeLimit(uint32_t n);
    // Presets 0 to 2; another mode keeps the current one.
    virtual void SetMode(uint32_t mode);
    // Counts up the idle counters of the levels and purges the levels whose
    // counters carried over, within the preset's budget.
    virtual bool IdlePurge(bool forced);
    // Examines lists 0 to levels - 1 from their heads, at most budget nodes
    // each: releases objects that only the cache holds and that have aged
    // past the limit (any such object when forced), ages the others and moves
    // them up. True when it released any.
    virtual bool Purge(uint32_t levels, bool forced, uint32_t budget);

    uint32_t GetCount() const { return mCount; }
    uint32_t GetTickCount() const { return mTick; }
    // The number of nodes in list level (for tests and reports).
    uint32_t GetListCount(uint32_t level) const;

protected:
    virtual ~cQHAgingResourceCache();

private:
    struct Node {
        Node* next;
        Node* prev;
        cIJBPersistResource* object;  // held
        uint8_t level;
        uint8_t age;
        uint8_t referenced;
        uint32_t stamp;
    };
    // Type + group + instance; the high instance word is not hashed.
    struct KeyHash {
        std::size_t operator()(const cJBResourceKey& key) const noexcept {
            return static_cast<uint32_t>(key.type + key.group + key.instance);
        }
    };
    using Index = std::unordered_map<cJBResourceKey, Node*, KeyHash, std::equal_to<cJBResourceKey>,
                                     JBAllocator<std::pair<const cJBResourceKey, Node*>>>;

    static void Unlink(Node* node);
    void Append(uint32_t level, Node* node);
    void Free(Node* node);
    // Erases the index entry that points at node (looked up by the object's
    // key, else searched for).
    void EraseIndexOf(Node* node);

    volatile uint32_t mRefCount = 0;
    Node mLists[kQHAgingLevels];  // sentinels of circular lists
    Index mIndex;
    cIJBPersistDBKeyFilter* mFilter = nullptr;  // held
    uint32_t mTick = 0;
    uint32_t mCount = 0;
    uint32_t mSizeLimit = 0;
    const sQHAgingPreset* mTable = &kQHAgingPresets[0];
    uint32_t mLevelCounters[kQHAgingLevels] = {};
    bool mAutoPurge = true;
    uint32_t mSpare = 0;
};
