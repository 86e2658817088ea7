#include <algorithm>
#include <unordered_map>
#include <vector>

#include "framework/glue/h/JBTaggedValue.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHResourceTracker.h"

namespace {

class cQHResourceTracker final : public cJBCountedSlotsOf<cQHResourceTracker, cIQHResourceTracker> {
public:
    cQHResourceTracker() : mEntries(100) {}
    ~cQHResourceTracker() = default;

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHResourceTracker*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHResourceTracker});
    }

    bool Load(const cJBResourceKey& key, uint32_t iid, void** out) override {
        if (auto it = mEntries.find(key); it != mEntries.end())
            return it->second.resource->QueryInterface(iid, out);
        cIQHPersistSystem* system = GetPersistSystem();
        if (!system)
            return false;
        cJBRefPtr<cIJBPersistResource> resource;
        if (!system->GetResource(key, kJBIID_cIJBPersistResource, resource.ReceiveInto(), 0, 0) || !resource)
            return false;
        if (!resource->QueryInterface(iid, out))
            return false;
        Add(resource.Get(), 0, 0, 0xFFFFFFFF);
        return true;
    }

    bool Add(cIJBPersistResource* resource, uint32_t flags, uint32_t order, uint32_t categories) override {
        if (!resource)
            return false;
        cJBResourceKey key;
        resource->GetKey(key);
        if (mEntries.count(key))
            return false;
        Entry entry;
        entry.flags = flags;
        entry.order = order;
        entry.categories = categories;
        entry.resource = cJBRefPtr<cIJBPersistResource>(resource);
        resource->QueryInterface(kJBIID_cIJBResourceFlags, entry.flagged.ReceiveInto());
        if (entry.flagged)
            entry.flags |= entry.flagged->GetResourceFlags();
        mEntries.emplace(key, std::move(entry));
        return true;
    }

    bool Remove(const cJBResourceKey& key) override { return mEntries.erase(key) != 0; }

    bool Delete(const cJBResourceKey& key) override {
        const bool removed = Remove(key);
        cIQHPersistSystem* system = GetPersistSystem();
        const bool deleted = system && system->DeleteResource(key);
        return removed || deleted;
    }

    bool Query(const cJBResourceKey& key, uint32_t iid, void** out) override {
        auto it = mEntries.find(key);
        return it != mEntries.end() && it->second.resource->QueryInterface(iid, out);
    }

    bool Has(const cJBResourceKey& key) override { return mEntries.count(key) != 0; }

    bool RemoveGroup(uint32_t group) override {
        return std::erase_if(mEntries, [group](const auto& item) { return item.first.group == group; }) != 0;
    }

    bool SetFlags(const cJBResourceKey& key, uint32_t flags) override {
        auto it = mEntries.find(key);
        if (it == mEntries.end())
            return false;
        it->second.flags = flags;
        if (it->second.flagged)
            it->second.flagged->SetResourceFlags(flags);
        return true;
    }

    bool GetFlags(const cJBResourceKey& key, uint32_t& out) override {
        auto it = mEntries.find(key);
        if (it == mEntries.end())
            return false;
        out = it->second.flagged ? it->second.flagged->GetResourceFlags() : it->second.flags;
        return true;
    }

    bool SetCategories(const cJBResourceKey& key, uint32_t categories) override {
        auto it = mEntries.find(key);
        if (it == mEntries.end())
            return false;
        it->second.categories = categories;
        return true;
    }

    bool GetCategories(const cJBResourceKey& key, uint32_t& out) override {
        auto it = mEntries.find(key);
        if (it == mEntries.end())
            return false;
        out = it->second.categories;
        return true;
    }

    bool SaveChanged(bool force, uint32_t mask) override {
        struct Picked {
            cJBResourceKey key;
            uint32_t order;
        };
        std::vector<Picked> picked;
        for (auto& [key, entry] : mEntries) {
            if ((entry.categories & ~mask) != 0)
                continue;
            if (force || entry.flags != 0 || (entry.flagged && entry.flagged->GetResourceFlags() != 0))
                picked.push_back({key, entry.order});
        }
        // The key breaks ties so the order never depends on the map.
        std::sort(picked.begin(), picked.end(), [](const Picked& a, const Picked& b) {
            return a.order != b.order ? a.order < b.order : a.key < b.key;
        });
        cIQHPersistSystem* system = GetPersistSystem();
        bool all = true;
        for (const Picked& p : picked) {
            auto it = mEntries.find(p.key);
            if (it == mEntries.end())
                continue;
            // The entry is held while the save runs: a listener may untrack it.
            Entry entry = it->second;
            const bool saved = system && system->SaveResourceToSegment(entry.resource.Get(), nullptr);
            all = all && saved;
            const uint32_t flags = saved ? 0 : 1;
            if (auto again = mEntries.find(p.key); again != mEntries.end())
                again->second.flags = flags;
            if (entry.flagged)
                entry.flagged->SetResourceFlags(flags);
        }
        return all;
    }

    bool Clear() override {
        mEntries.clear();
        return true;
    }

    bool ReleaseCategory(uint32_t mask) override {
        cIQHPersistSystem* system = GetPersistSystem();
        cIJBPersistResourceManager* manager = system ? system->GetResourceManager() : nullptr;
        std::vector<cJBResourceKey> keys;
        for (const auto& [key, entry] : mEntries)
            if ((entry.categories & ~mask) == 0)
                keys.push_back(key);
        std::sort(keys.begin(), keys.end());
        bool all = true;
        for (const cJBResourceKey& key : keys) {
            const bool released = manager && manager->ReleaseResource(key);
            all = all && released;
            mEntries.erase(key);
        }
        return all;
    }

private:
    struct Entry {
        uint32_t flags = 0;
        uint32_t order = 0;
        uint32_t categories = 0;
        cJBRefPtr<cIJBResourceFlags> flagged;
        cJBRefPtr<cIJBPersistResource> resource;
    };

    std::unordered_map<cJBResourceKey, Entry, cJBResourceKeyHash> mEntries;
};

}  // namespace

cIJBUnknown* QHCreateResourceTracker() { return static_cast<cIQHResourceTracker*>(new cQHResourceTracker); }
