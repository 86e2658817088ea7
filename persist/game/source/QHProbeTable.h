#pragma once
// A hash table of small keys and values in one array of slots: open
// addressing with linear probing, kept at most half full, so that a lookup
// reads one slot or two; erasing shifts the later entries of a run back so
// that no lookup stops early at a freed slot. A value equal to Value{} marks
// a free slot, so stored values are never that. Hasher gives a well-mixed
// number per key; the table takes its low bits.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <class Key, class Value, class Hasher>
class cQHProbeTable {
public:
    // The value stored for the key, or null.
    Value* Find(const Key& key) {
        const std::size_t i = IndexOf(key);
        return i == kNone ? nullptr : &mSlots[i].value;
    }
    const Value* Find(const Key& key) const {
        const std::size_t i = IndexOf(key);
        return i == kNone ? nullptr : &mSlots[i].value;
    }
    // The value of the key; a new entry (added true) holds Value{} and must
    // be given a value at once.
    Value& Insert(const Key& key, bool& added) {
        if ((mCount + 1) * 2 > mSlots.size())
            Grow();
        std::size_t i = Home(key);
        while (!IsFree(mSlots[i]) && !(mSlots[i].key == key))
            i = (i + 1) & mMask;
        added = IsFree(mSlots[i]);
        if (added) {
            mSlots[i].key = key;
            ++mCount;
        }
        return mSlots[i].value;
    }
    bool Erase(const Key& key) {
        std::size_t hole = IndexOf(key);
        if (hole == kNone)
            return false;
        --mCount;
        for (std::size_t j = (hole + 1) & mMask; !IsFree(mSlots[j]); j = (j + 1) & mMask) {
            // The entry at j may move to the hole when its home does not lie
            // in the cyclic range (hole, j].
            const std::size_t home = Home(mSlots[j].key);
            if (((j - home) & mMask) >= ((j - hole) & mMask)) {
                mSlots[hole] = mSlots[j];
                hole = j;
            }
        }
        mSlots[hole] = sSlot();
        return true;
    }
    void Clear() {
        mSlots.clear();
        mMask = 0;
        mCount = 0;
    }
    std::size_t Size() const { return mCount; }
    void Swap(cQHProbeTable& other) {
        mSlots.swap(other.mSlots);
        std::swap(mMask, other.mMask);
        std::swap(mCount, other.mCount);
    }

private:
    struct sSlot {
        Key key{};
        Value value{};
    };
    static constexpr std::size_t kNone = ~std::size_t{0};

    static bool IsFree(const sSlot& slot) { return slot.value == Value{}; }
    std::size_t Home(const Key& key) const { return static_cast<std::size_t>(Hasher()(key)) & mMask; }
    std::size_t IndexOf(const Key& key) const {
        if (mCount == 0)
            return kNone;
        for (std::size_t i = Home(key);; i = (i + 1) & mMask) {
            if (IsFree(mSlots[i]))
                return kNone;
            if (mSlots[i].key == key)
                return i;
        }
    }
    void Grow() {
        std::vector<sSlot> old;
        old.swap(mSlots);
        mSlots.assign(old.empty() ? 256 : old.size() * 2, sSlot());
        mMask = mSlots.size() - 1;
        for (const sSlot& slot : old) {
            if (IsFree(slot))
                continue;
            std::size_t i = Home(slot.key);
            while (!IsFree(mSlots[i]))
                i = (i + 1) & mMask;
            mSlots[i] = slot;
        }
    }

    std::vector<sSlot> mSlots;
    std::size_t mMask = 0;
    std::size_t mCount = 0;
};
