#include "persist/framework/source/JBDBPackedIndex.h"

#include <algorithm>
#include <new>
#include <unordered_map>
#include <utility>

#include "persist/framework/h/JBDBSegment.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

struct sKeyedOffset {
    uint32_t offset;
    cJBResourceKey key;
};

// Lists keys in offset order (ties by key, so that the order never depends
// on how a form happens to store its entries).
uint32_t AppendSorted(std::vector<sKeyedOffset>& listed, JBResourceKeyList* out) {
    if (out) {
        std::sort(listed.begin(), listed.end(), [](const sKeyedOffset& a, const sKeyedOffset& b) {
            return a.offset != b.offset ? a.offset < b.offset : a.key < b.key;
        });
        out->reserve(out->size() + listed.size());
        for (const sKeyedOffset& l : listed)
            out->push_back(l.key);
    }
    return static_cast<uint32_t>(listed.size());
}

bool Listable(const cJBResourceKey& key, cIJBPersistDBKeyFilter* filter) {
    return key.type != kJBPackedDirectoryType && (!filter || filter->Accept(key));
}

bool Overlaps(const sJBPackedIndexEntry& e, uint64_t offset, uint64_t size) {
    if (e.storedSize == 0 || size == 0)
        return false;
    const uint64_t start = e.offset;
    const uint64_t end = start + e.storedSize;
    return start < offset + size && offset < end;
}

bool InRange(const sJBPackedIndexEntry& e, uint64_t first, uint64_t last) {
    return e.storedSize == 0 || (e.offset >= first && static_cast<uint64_t>(e.offset) + e.storedSize <= last);
}

uint32_t Mix(uint32_t a, uint32_t b, uint32_t c) {
    uint64_t h = (static_cast<uint64_t>(b) << 32 | c) * 0x9E3779B97F4A7C15ull ^ a * 0xC2B2AE3D27D4EB4Full;
    return static_cast<uint32_t>(h >> 32) ^ static_cast<uint32_t>(h);
}

// ---------------------------------------------------------------- compact

class cCompactIndex final : public cJBDBPackedIndex {
public:
    bool IsWritable() const override { return false; }
    bool IsEmpty() const override { return mEntries.empty(); }
    uint32_t GetCount() const override { return static_cast<uint32_t>(mEntries.size()); }
    uint64_t GetTotalStoredSize() const override {
        uint64_t total = 0;
        for (const sEntry& e : mEntries)
            total += Stored(e);
        return total;
    }
    uint64_t GetTotalUncompressedSize() const override {
        uint64_t total = 0;
        for (const sEntry& e : mEntries)
            total += Uncompressed(e);
        return total;
    }
    uint64_t GetEndOfData() const override {
        uint64_t end = 0;
        for (const sEntry& e : mEntries)
            if (Stored(e))
                end = std::max<uint64_t>(end, static_cast<uint64_t>(e.offset) + Stored(e));
        return end;
    }
    size_t GetMemoryUsed() const override {
        return sizeof(*this) + mGroups.capacity() * sizeof(sGroup) + mEntries.capacity() * sizeof(sEntry) +
               mOverflow.capacity() * sizeof(sOverflow) + (mHash.capacity() + mGroupHash.capacity()) * sizeof(uint32_t) +
               mHighs.capacity() * sizeof(sHigh);
    }
    void CollectTypes(std::set<uint32_t>& out) const override {
        for (size_t g = 0; g + 1 < mGroups.size(); ++g)
            if (mGroups[g].first != mGroups[g + 1].first)
                out.insert(mGroups[g].type);
    }
    void CollectGroups(std::set<uint32_t>& out) const override {
        for (size_t g = 0; g + 1 < mGroups.size(); ++g)
            if (mGroups[g].first != mGroups[g + 1].first)
                out.insert(mGroups[g].group);
    }
    uint32_t ListKeys(JBResourceKeyList* out, cIJBPersistDBKeyFilter* filter) const override {
        std::vector<sKeyedOffset> listed;
        for (size_t g = 0; g + 1 < mGroups.size(); ++g) {
            for (uint32_t i = mGroups[g].first; i < mGroups[g + 1].first; ++i) {
                const cJBResourceKey key = KeyOf(g, i);
                if (Listable(key, filter))
                    listed.push_back({mEntries[i].offset, key});
            }
        }
        return AppendSorted(listed, out);
    }
    const sJBPackedIndexEntry* Find(const cJBResourceKey& key, bool anyHigh, bool zeroHigh) override {
        const uint32_t index = Locate(key, anyHigh, zeroHigh);
        if (index == kNone)
            return nullptr;
        const sEntry& e = mEntries[index];
        mResult.offset = e.offset;
        mResult.storedSize = Stored(e);
        mResult.sizeWord = Uncompressed(e) | kJBPackedCommittedBit;
        return &mResult;
    }
    sJBPackedIndexEntry* FindForChange(const cJBResourceKey&, bool, bool) override { return nullptr; }
    void Insert(const cJBResourceKey&, const sJBPackedIndexEntry&) override {}
    bool Remove(const cJBResourceKey&, sJBPackedIndexEntry*, bool, bool, cJBResourceKey*) override { return false; }
    bool SetUncompressedSize(const cJBResourceKey& key, uint32_t size) override {
        const uint32_t index = Locate(key, false, false);
        if (index == kNone)
            return false;
        sEntry& e = mEntries[index];
        SetSizes(e, Stored(e), size & kJBPackedSizeMask);
        return true;
    }
    bool CheckRanges(uint64_t first, uint64_t last) const override {
        for (const sEntry& e : mEntries)
            if (!InRange(Plain(e), first, last))
                return false;
        return true;
    }
    bool CheckNoOverlap(uint64_t offset, uint64_t size) const override {
        for (const sEntry& e : mEntries)
            if (Overlaps(Plain(e), offset, size))
                return false;
        return true;
    }
    bool LoadTransferEntries(const sJBPackedTransferEntry* entries, uint32_t count,
                             cIJBPersistDBKeyTranslator* translator) override;
    void ExportTransferEntries(std::vector<sJBPackedTransferEntry>& out,
                               cIJBPersistDBKeyTranslator* translator) const override {
        out.reserve(out.size() + mEntries.size());
        for (size_t g = 0; g + 1 < mGroups.size(); ++g)
            for (uint32_t i = mGroups[g].first; i < mGroups[g + 1].first; ++i) {
                sJBPackedIndexEntry e = Plain(mEntries[i]);
                e.sizeWord |= kJBPackedCommittedBit;
                out.push_back({JBPackedToFileKey(translator, KeyOf(g, i)), e});
            }
    }
    void MarkAllCommitted() override {}

private:
    // One (type, group) pair: its entries are [first, next slot's first).
    struct sGroup {
        uint32_t type;
        uint32_t group;
        uint32_t first;
        uint32_t chain;  // the next slot of the same home slot, kNone at the end
    };
    // sizes: bit 31 clear: stored size (bits 0-15) and uncompressed size
    // (bits 16-30); set: bits 0-30 index the overflow table.
    struct sEntry {
        uint32_t instance;
        uint32_t instanceHigh;
        uint32_t offset;
        uint32_t sizes;
    };
    struct sOverflow {
        uint32_t stored;
        uint32_t uncompressed;
    };
    static_assert(sizeof(sEntry) == 16);

    uint32_t Stored(const sEntry& e) const {
        return (e.sizes & 0x80000000u) ? mOverflow[e.sizes & 0x7FFFFFFFu].stored : (e.sizes & 0xFFFFu);
    }
    uint32_t Uncompressed(const sEntry& e) const {
        return (e.sizes & 0x80000000u) ? mOverflow[e.sizes & 0x7FFFFFFFu].uncompressed : (e.sizes >> 16);
    }
    sJBPackedIndexEntry Plain(const sEntry& e) const { return {e.offset, Stored(e), Uncompressed(e)}; }
    void SetSizes(sEntry& e, uint32_t stored, uint32_t uncompressed) {
        if (stored <= 0xFFFFu && uncompressed <= 0x7FFFu) {
            e.sizes = stored | (uncompressed << 16);
        } else if (e.sizes & 0x80000000u) {
            mOverflow[e.sizes & 0x7FFFFFFFu] = {stored, uncompressed};
        } else {
            e.sizes = 0x80000000u | static_cast<uint32_t>(mOverflow.size());
            mOverflow.push_back({stored, uncompressed});
        }
    }
    cJBResourceKey KeyOf(size_t g, uint32_t i) const {
        return {mGroups[g].type, mGroups[g].group, mEntries[i].instance, mEntries[i].instanceHigh};
    }
    // Through a small power-of-two table: the chains of the group table
    // would cost a division per lookup.
    uint32_t FindGroup(uint32_t type, uint32_t group) const {
        if (mGroupHash.empty())
            return kNone;
        const uint32_t mask = static_cast<uint32_t>(mGroupHash.size() - 1);
        for (uint32_t h = GroupMix(type, group) & mask;; h = (h + 1) & mask) {
            const uint32_t s = mGroupHash[h];
            if (s == kNone || (mGroups[s].type == type && mGroups[s].group == group))
                return s;
        }
    }
    static uint32_t GroupMix(uint32_t type, uint32_t group) {
        uint32_t h = type * 0x9E3779B1u ^ group * 0x85EBCA77u;
        return h ^ (h >> 15);
    }
    // The first entry of the group with this instance and high word.
    uint32_t Probe(uint32_t slot, uint32_t instance, uint32_t high) const {
        const uint32_t mask = static_cast<uint32_t>(mHash.size() - 1);
        const uint32_t first = mGroups[slot].first;
        const uint32_t end = mGroups[slot + 1].first;
        for (uint32_t h = Mix(slot, instance, high) & mask;; h = (h + 1) & mask) {
            const uint32_t index = mHash[h];
            if (index == kNone)
                return kNone;
            const sEntry& e = mEntries[index];
            if (e.instance == instance && e.instanceHigh == high && index >= first && index < end)
                return index;
        }
    }
    uint32_t Locate(const cJBResourceKey& key, bool anyHigh, bool zeroHigh) const {
        const uint32_t slot = FindGroup(key.type, key.group);
        if (slot == kNone)
            return kNone;
        uint32_t index = Probe(slot, key.instance, key.instanceHigh);
        if (index != kNone)
            return index;
        if (anyHigh && key.instanceHigh == 0 && !mHighs.empty()) {
            // The entries with a high word, by (slot, instance, high): the
            // first of the instance has the lowest high word.
            const sHigh want{slot, key.instance, 0, 0};
            auto it = std::lower_bound(mHighs.begin(), mHighs.end(), want, HighBefore);
            if (it != mHighs.end() && it->slot == slot && it->instance == key.instance)
                return it->index;
        } else if (zeroHigh && key.instanceHigh != 0) {
            return Probe(slot, key.instance, 0);
        }
        return kNone;
    }
    // An entry with a high word, for the "any high word" fallback.
    struct sHigh {
        uint32_t slot;
        uint32_t instance;
        uint32_t high;
        uint32_t index;
    };
    static bool HighBefore(const sHigh& a, const sHigh& b) {
        if (a.slot != b.slot)
            return a.slot < b.slot;
        if (a.instance != b.instance)
            return a.instance < b.instance;
        return a.high < b.high;
    }

    std::vector<sGroup> mGroups;  // G slots and the closing one
    std::vector<sEntry> mEntries;
    std::vector<sOverflow> mOverflow;
    std::vector<uint32_t> mGroupHash;  // group slots, open addressing
    std::vector<uint32_t> mHash;       // entry numbers, open addressing
    std::vector<sHigh> mHighs;    // by (slot, instance, high)
    sJBPackedIndexEntry mResult;
};

bool cCompactIndex::LoadTransferEntries(const sJBPackedTransferEntry* entries, uint32_t count,
                                        cIJBPersistDBKeyTranslator* translator) {
    std::vector<sJBPackedTransferEntry> sorted(entries, entries + count);
    for (sJBPackedTransferEntry& t : sorted)
        t.key = JBPackedToResourceKey(translator, t.key);
    // Groups by (type, group); inside one, by (high word, instance). Stable,
    // so that of two entries of one key the first read stays first.
    std::stable_sort(sorted.begin(), sorted.end(), [](const sJBPackedTransferEntry& a, const sJBPackedTransferEntry& b) {
        if (a.key.type != b.key.type)
            return a.key.type < b.key.type;
        if (a.key.group != b.key.group)
            return a.key.group < b.key.group;
        if (a.key.instanceHigh != b.key.instanceHigh)
            return a.key.instanceHigh < b.key.instanceHigh;
        return a.key.instance < b.key.instance;
    });
    struct sRun {
        uint32_t type, group, begin, end;
    };
    std::vector<sRun> runs;
    for (uint32_t i = 0; i < count; ++i) {
        if (runs.empty() || runs.back().type != sorted[i].key.type || runs.back().group != sorted[i].key.group)
            runs.push_back({sorted[i].key.type, sorted[i].key.group, i, i});
        runs.back().end = i + 1;
    }
    const uint32_t slots = static_cast<uint32_t>(runs.size());
    mGroups.assign(slots + 1, sGroup{0, 0, 0, kNone});
    std::vector<uint32_t> runOfSlot(slots, kNone);
    std::vector<uint32_t> waiting;
    // Home slots first; the others take free slots linked into their home's
    // chain.
    for (uint32_t r = 0; r < slots; ++r) {
        const uint32_t home = (runs[r].type + runs[r].group) % slots;
        if (runOfSlot[home] == kNone)
            runOfSlot[home] = r;
        else
            waiting.push_back(r);
    }
    uint32_t freeSlot = 0;
    for (uint32_t r : waiting) {
        while (runOfSlot[freeSlot] != kNone)
            ++freeSlot;
        runOfSlot[freeSlot] = r;
        uint32_t s = (runs[r].type + runs[r].group) % slots;
        // The home slot may hold another pair's group; the chain starts there.
        while (mGroups[s].chain != kNone)
            s = mGroups[s].chain;
        mGroups[s].chain = freeSlot;
    }
    mEntries.clear();
    mEntries.reserve(count);
    mOverflow.clear();
    for (uint32_t s = 0; s < slots; ++s) {
        const sRun& run = runs[runOfSlot[s]];
        mGroups[s].type = run.type;
        mGroups[s].group = run.group;
        mGroups[s].first = static_cast<uint32_t>(mEntries.size());
        for (uint32_t i = run.begin; i < run.end; ++i) {
            sEntry e{sorted[i].key.instance, sorted[i].key.instanceHigh, sorted[i].entry.offset, 0};
            SetSizes(e, sorted[i].entry.storedSize, sorted[i].entry.UncompressedSize());
            mEntries.push_back(e);
        }
    }
    mGroups[slots].first = static_cast<uint32_t>(mEntries.size());
    mGroups[slots].chain = kNone;
    uint32_t groupSize = 8;
    while (groupSize < 2 * slots)
        groupSize *= 2;
    mGroupHash.assign(groupSize, kNone);
    for (uint32_t s = 0; s < slots; ++s) {
        uint32_t h = GroupMix(mGroups[s].type, mGroups[s].group) & (groupSize - 1);
        while (mGroupHash[h] != kNone)
            h = (h + 1) & (groupSize - 1);
        mGroupHash[h] = s;
    }

    uint32_t size = 16;
    while (size < 3 * static_cast<uint64_t>(mEntries.size()))
        size *= 2;
    mHash.assign(size, kNone);
    mHighs.clear();
    for (uint32_t s = 0; s < slots; ++s) {
        for (uint32_t i = mGroups[s].first; i < mGroups[s + 1].first; ++i) {
            uint32_t h = Mix(s, mEntries[i].instance, mEntries[i].instanceHigh) & (size - 1);
            while (mHash[h] != kNone)
                h = (h + 1) & (size - 1);
            mHash[h] = i;
            if (mEntries[i].instanceHigh != 0)
                mHighs.push_back({s, mEntries[i].instance, mEntries[i].instanceHigh, i});
        }
    }
    // A group's entries run by (high, instance); the fallback wants the
    // lowest high word of one instance. Stable: of two entries of one key
    // the first stays first.
    std::stable_sort(mHighs.begin(), mHighs.end(), HighBefore);
    return true;
}

// ---------------------------------------------------------------- table

// What the forms that keep whole transfer entries share.
class cEntryVectorIndex : public cJBDBPackedIndex {
public:
    bool IsEmpty() const override { return mEntries.empty(); }
    uint32_t GetCount() const override { return static_cast<uint32_t>(mEntries.size()); }
    uint64_t GetTotalStoredSize() const override {
        uint64_t total = 0;
        for (const sJBPackedTransferEntry& t : mEntries)
            total += t.entry.storedSize;
        return total;
    }
    uint64_t GetTotalUncompressedSize() const override {
        uint64_t total = 0;
        for (const sJBPackedTransferEntry& t : mEntries)
            total += t.entry.UncompressedSize();
        return total;
    }
    uint64_t GetEndOfData() const override {
        uint64_t end = 0;
        for (const sJBPackedTransferEntry& t : mEntries)
            if (t.entry.storedSize)
                end = std::max<uint64_t>(end, static_cast<uint64_t>(t.entry.offset) + t.entry.storedSize);
        return end;
    }
    void CollectTypes(std::set<uint32_t>& out) const override {
        for (const sJBPackedTransferEntry& t : mEntries)
            out.insert(t.key.type);
    }
    void CollectGroups(std::set<uint32_t>& out) const override {
        for (const sJBPackedTransferEntry& t : mEntries)
            out.insert(t.key.group);
    }
    uint32_t ListKeys(JBResourceKeyList* out, cIJBPersistDBKeyFilter* filter) const override {
        std::vector<sKeyedOffset> listed;
        for (const sJBPackedTransferEntry& t : mEntries)
            if (Listable(t.key, filter))
                listed.push_back({t.entry.offset, t.key});
        return AppendSorted(listed, out);
    }
    bool SetUncompressedSize(const cJBResourceKey& key, uint32_t size) override {
        sJBPackedIndexEntry* e = FindForChange(key, false, false);
        if (!e)
            return false;
        e->sizeWord = (e->sizeWord & kJBPackedCommittedBit) | (size & kJBPackedSizeMask);
        return true;
    }
    bool CheckRanges(uint64_t first, uint64_t last) const override {
        for (const sJBPackedTransferEntry& t : mEntries)
            if (!InRange(t.entry, first, last))
                return false;
        return true;
    }
    bool CheckNoOverlap(uint64_t offset, uint64_t size) const override {
        for (const sJBPackedTransferEntry& t : mEntries)
            if (Overlaps(t.entry, offset, size))
                return false;
        return true;
    }

protected:
    std::vector<sJBPackedTransferEntry> mEntries;
};

class cTableIndex final : public cEntryVectorIndex {
public:
    bool IsWritable() const override { return false; }
    size_t GetMemoryUsed() const override {
        return sizeof(*this) + mEntries.capacity() * sizeof(sJBPackedTransferEntry) +
               mStarts.capacity() * sizeof(uint32_t);
    }
    const sJBPackedIndexEntry* Find(const cJBResourceKey& key, bool anyHigh, bool zeroHigh) override {
        return Locate(key, anyHigh, zeroHigh);
    }
    sJBPackedIndexEntry* FindForChange(const cJBResourceKey& key, bool anyHigh, bool zeroHigh) override {
        return Locate(key, anyHigh, zeroHigh);
    }
    void Insert(const cJBResourceKey&, const sJBPackedIndexEntry&) override {}
    bool Remove(const cJBResourceKey&, sJBPackedIndexEntry*, bool, bool, cJBResourceKey*) override { return false; }
    bool LoadTransferEntries(const sJBPackedTransferEntry* entries, uint32_t count,
                             cIJBPersistDBKeyTranslator* translator) override {
        mEntries.assign(entries, entries + count);
        for (sJBPackedTransferEntry& t : mEntries)
            t.key = JBPackedToResourceKey(translator, t.key);
        mBuckets = count - count % 6 + 1;
        std::stable_sort(mEntries.begin(), mEntries.end(),
                         [&](const sJBPackedTransferEntry& a, const sJBPackedTransferEntry& b) {
                             return BucketOf(a.key) < BucketOf(b.key);
                         });
        mStarts.assign(mBuckets + 1, 0);
        for (const sJBPackedTransferEntry& t : mEntries)
            ++mStarts[BucketOf(t.key) + 1];
        for (uint32_t b = 0; b < mBuckets; ++b)
            mStarts[b + 1] += mStarts[b];
        return true;
    }
    void ExportTransferEntries(std::vector<sJBPackedTransferEntry>& out,
                               cIJBPersistDBKeyTranslator* translator) const override {
        out.reserve(out.size() + mEntries.size());
        for (const sJBPackedTransferEntry& t : mEntries)
            out.push_back({JBPackedToFileKey(translator, t.key), t.entry});
    }
    void MarkAllCommitted() override {}

private:
    uint32_t BucketOf(const cJBResourceKey& key) const { return (key.type + key.group + key.instance) % mBuckets; }
    // The exact key when it is there, else the last qualifying entry of the
    // bucket (every candidate shares the bucket: it ignores the high word).
    sJBPackedIndexEntry* Locate(const cJBResourceKey& key, bool anyHigh, bool zeroHigh) {
        if (mEntries.empty())
            return nullptr;
        const uint32_t bucket = BucketOf(key);
        sJBPackedIndexEntry* fallback = nullptr;
        for (uint32_t i = mStarts[bucket]; i < mStarts[bucket + 1]; ++i) {
            sJBPackedTransferEntry& t = mEntries[i];
            if (t.key.type != key.type || t.key.group != key.group || t.key.instance != key.instance)
                continue;
            if (t.key.instanceHigh == key.instanceHigh)
                return &t.entry;
            if ((anyHigh && key.instanceHigh == 0) || (zeroHigh && key.instanceHigh != 0 && t.key.instanceHigh == 0))
                fallback = &t.entry;
        }
        return fallback;
    }

    std::vector<uint32_t> mStarts;
    uint32_t mBuckets = 1;
};

// ---------------------------------------------------------------- map

// Entries kept dense in a vector, found through an open-addressing table of
// their positions (linear probing, at most half full; removal shifts the
// probe chain back, so no tombstones pile up).
class cMapIndex final : public cEntryVectorIndex {
public:
    cMapIndex() { mSlots.assign(256, kNone); }

    bool IsWritable() const override { return true; }
    size_t GetMemoryUsed() const override {
        return sizeof(*this) + mEntries.capacity() * sizeof(sJBPackedTransferEntry) +
               mSlots.capacity() * sizeof(uint32_t) +
               mHighs.size() * (sizeof(cJBResourceKey) + 2 * sizeof(void*) + sizeof(std::vector<uint32_t>));
    }
    const sJBPackedIndexEntry* Find(const cJBResourceKey& key, bool anyHigh, bool zeroHigh) override {
        const uint32_t index = Locate(key, anyHigh, zeroHigh);
        return index == kNone ? nullptr : &mEntries[index].entry;
    }
    sJBPackedIndexEntry* FindForChange(const cJBResourceKey& key, bool anyHigh, bool zeroHigh) override {
        const uint32_t index = Locate(key, anyHigh, zeroHigh);
        return index == kNone ? nullptr : &mEntries[index].entry;
    }
    void Insert(const cJBResourceKey& key, const sJBPackedIndexEntry& entry) override {
        uint32_t slot = SlotOf(key);
        if (mSlots[slot] != kNone)
            return;
        if ((mEntries.size() + 1) * 2 > mSlots.size()) {
            Grow();
            slot = SlotOf(key);
        }
        mSlots[slot] = static_cast<uint32_t>(mEntries.size());
        mEntries.push_back({key, entry});
        if (key.instanceHigh == 0)
            return;
        std::vector<uint32_t>& highs = mHighs[Base(key)];
        highs.insert(std::lower_bound(highs.begin(), highs.end(), key.instanceHigh), key.instanceHigh);
    }
    bool Remove(const cJBResourceKey& key, sJBPackedIndexEntry* out, bool anyHigh, bool zeroHigh,
                cJBResourceKey* removedKey) override {
        const uint32_t index = Locate(key, anyHigh, zeroHigh);
        if (index == kNone)
            return false;
        const cJBResourceKey removed = mEntries[index].key;
        if (out)
            *out = mEntries[index].entry;
        if (removedKey)
            *removedKey = removed;
        Erase(SlotOf(removed));
        // The last entry fills the gap.
        const uint32_t last = static_cast<uint32_t>(mEntries.size() - 1);
        if (index != last) {
            mSlots[SlotOf(mEntries[last].key)] = index;
            mEntries[index] = mEntries[last];
        }
        mEntries.pop_back();
        if (removed.instanceHigh != 0) {
            auto h = mHighs.find(Base(removed));
            if (h != mHighs.end()) {
                auto at = std::lower_bound(h->second.begin(), h->second.end(), removed.instanceHigh);
                if (at != h->second.end() && *at == removed.instanceHigh)
                    h->second.erase(at);
                if (h->second.empty())
                    mHighs.erase(h);
            }
        }
        return true;
    }
    bool LoadTransferEntries(const sJBPackedTransferEntry* entries, uint32_t count,
                             cIJBPersistDBKeyTranslator* translator) override {
        mEntries.reserve(mEntries.size() + count);
        while ((mEntries.size() + count) * 2 > mSlots.size())
            Grow();
        for (uint32_t i = 0; i < count; ++i)
            Insert(JBPackedToResourceKey(translator, entries[i].key), entries[i].entry);
        return true;
    }
    // In offset order, so that what a package writes does not depend on the
    // order of changes.
    void ExportTransferEntries(std::vector<sJBPackedTransferEntry>& out,
                               cIJBPersistDBKeyTranslator* translator) const override {
        const size_t start = out.size();
        out.insert(out.end(), mEntries.begin(), mEntries.end());
        std::sort(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(),
                  [](const sJBPackedTransferEntry& a, const sJBPackedTransferEntry& b) {
                      return a.entry.offset != b.entry.offset ? a.entry.offset < b.entry.offset : a.key < b.key;
                  });
        if (translator)
            for (size_t i = start; i < out.size(); ++i)
                out[i].key = JBPackedToFileKey(translator, out[i].key);
    }
    void MarkAllCommitted() override {
        for (sJBPackedTransferEntry& t : mEntries)
            t.entry.sizeWord |= kJBPackedCommittedBit;
    }

private:
    static cJBResourceKey Base(const cJBResourceKey& key) { return {key.type, key.group, key.instance, 0}; }

    uint32_t Mask() const { return static_cast<uint32_t>(mSlots.size() - 1); }
    uint32_t Home(const cJBResourceKey& key) const {
        return static_cast<uint32_t>(cJBResourceKeyHash{}(key)) & Mask();
    }
    // The slot holding key, or the empty slot where it would go.
    uint32_t SlotOf(const cJBResourceKey& key) const {
        for (uint32_t h = Home(key);; h = (h + 1) & Mask()) {
            const uint32_t index = mSlots[h];
            if (index == kNone || mEntries[index].key == key)
                return h;
        }
    }
    uint32_t IndexOf(const cJBResourceKey& key) const { return mSlots[SlotOf(key)]; }
    void Grow() {
        mSlots.assign(mSlots.size() * 2, kNone);
        for (uint32_t i = 0; i < mEntries.size(); ++i) {
            uint32_t h = Home(mEntries[i].key);
            while (mSlots[h] != kNone)
                h = (h + 1) & Mask();
            mSlots[h] = i;
        }
    }
    // Empties slot and moves later members of its probe chain back.
    void Erase(uint32_t slot) {
        uint32_t hole = slot;
        for (uint32_t j = (hole + 1) & Mask(); mSlots[j] != kNone; j = (j + 1) & Mask()) {
            const uint32_t home = Home(mEntries[mSlots[j]].key);
            // j may move into the hole when its home does not lie in (hole, j].
            const bool between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
            if (!between) {
                mSlots[hole] = mSlots[j];
                hole = j;
            }
        }
        mSlots[hole] = kNone;
    }
    uint32_t Locate(const cJBResourceKey& key, bool anyHigh, bool zeroHigh) const {
        const uint32_t index = IndexOf(key);
        if (index != kNone)
            return index;
        if (anyHigh && key.instanceHigh == 0) {
            if (mHighs.empty())
                return kNone;
            auto h = mHighs.find(key);
            return h == mHighs.end() ? kNone : IndexOf({key.type, key.group, key.instance, h->second.front()});
        }
        if (zeroHigh && key.instanceHigh != 0)
            return IndexOf(Base(key));
        return kNone;
    }

    std::vector<uint32_t> mSlots;
    // The high words in use per (type, group, instance), ascending; only keys
    // with a high word are listed.
    std::unordered_map<cJBResourceKey, std::vector<uint32_t>, cJBResourceKeyHash> mHighs;
};

}  // namespace

cJBResourceKey JBPackedToResourceKey(cIJBPersistDBKeyTranslator* translator, const cJBResourceKey& key) {
    cJBResourceKey out = key;
    if (translator && !translator->ToResourceKey(key, out))
        out = key;
    return out;
}

cJBResourceKey JBPackedToFileKey(cIJBPersistDBKeyTranslator* translator, const cJBResourceKey& key) {
    cJBResourceKey out = key;
    if (translator && !translator->ToFileKey(key, out))
        out = key;
    return out;
}

bool cJBDBPackedIndex::LoadFileEntries(const uint32_t* words, uint32_t count, cIJBPersistDBKeyTranslator* translator,
                                       uint32_t minorVersion) {
    const uint32_t step = minorVersion == 2 ? 6 : 5;
    std::vector<sJBPackedTransferEntry> entries(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t* w = words + static_cast<size_t>(i) * step;
        sJBPackedTransferEntry& t = entries[i];
        t.key = {w[0], w[1], w[2], step == 6 ? w[3] : 0};
        t.entry.offset = w[step - 2];
        t.entry.storedSize = w[step - 1];
        t.entry.sizeWord = (t.entry.storedSize & kJBPackedSizeMask) | kJBPackedCommittedBit;
    }
    return LoadTransferEntries(entries.data(), count, translator);
}

void cJBDBPackedIndex::ExportFileEntries(std::vector<uint32_t>& out, cIJBPersistDBKeyTranslator* translator,
                                         uint32_t minorVersion) const {
    std::vector<sJBPackedTransferEntry> entries;
    ExportTransferEntries(entries, translator);
    out.reserve(out.size() + entries.size() * (minorVersion == 2 ? 6 : 5));
    for (const sJBPackedTransferEntry& t : entries) {
        out.insert(out.end(), {t.key.type, t.key.group, t.key.instance});
        if (minorVersion == 2)
            out.push_back(t.key.instanceHigh);
        out.insert(out.end(), {t.entry.offset, t.entry.storedSize});
    }
}

void cJBDBPackedIndex::ExportCompressedDirectory(std::vector<uint32_t>& out, cIJBPersistDBKeyTranslator* translator,
                                                 uint32_t minorVersion) const {
    std::vector<sJBPackedTransferEntry> entries;
    ExportTransferEntries(entries, translator);
    for (const sJBPackedTransferEntry& t : entries) {
        if (!t.entry.IsCompressed())
            continue;
        out.insert(out.end(), {t.key.type, t.key.group, t.key.instance});
        if (minorVersion == 2)
            out.push_back(t.key.instanceHigh);
        out.push_back(t.entry.UncompressedSize());
    }
}

cJBDBPackedIndex* JBNewPackedCompactIndex() { return new (std::nothrow) cCompactIndex; }
cJBDBPackedIndex* JBNewPackedTableIndex() { return new (std::nothrow) cTableIndex; }
cJBDBPackedIndex* JBNewPackedMapIndex() { return new (std::nothrow) cMapIndex; }

cJBDBPackedIndex* JBBuildPackedReadIndex(const std::vector<sJBPackedTransferEntry>& entries) {
    cJBDBPackedIndex* index = nullptr;
    try {
        if (entries.empty())
            index = new cMapIndex;
        else if (entries.size() >= kJBPackedCompactMinimum)
            index = new cCompactIndex;
        else
            index = new cTableIndex;
        if (!entries.empty())
            index->LoadTransferEntries(entries.data(), static_cast<uint32_t>(entries.size()), nullptr);
    } catch (const std::bad_alloc&) {
        delete index;
        return nullptr;
    }
    return index;
}
