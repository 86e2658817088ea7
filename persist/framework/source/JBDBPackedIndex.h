#pragma once
// A package's index in memory, in one of three forms behind one class:
// - compact: packages of 64 entries or more read from disk; a key costs 16
//   bytes plus its share of a hash of entry numbers, keys of one type and
//   group share one group slot, large sizes go to an overflow table;
// - table: smaller packages read from disk; entries in buckets of
//   (type + group + instance);
// - map: a hash map, once the package is written to.
// The read forms are built once and never change; the first change to a
// package turns its index into the map.
//
// Lookups may fall back to another instance-high word: with "match any high"
// a key whose high word is 0 finds the entry of the lowest high word with the
// same type, group and instance; with "match zero high" a key with a high
// word finds the entry whose high word is 0. Both fallbacks are one lookup in
// every form.

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "framework/kernel/h/JBPersist.h"

class cIJBPersistDBKeyFilter;
class cIJBPersistDBKeyTranslator;

// Bit 31 of an entry's size word: the entry belongs to the committed index.
constexpr uint32_t kJBPackedCommittedBit = 0x80000000u;
constexpr uint32_t kJBPackedSizeMask = 0x7FFFFFFFu;
// Read indexes of at least this many entries take the compact form.
constexpr uint32_t kJBPackedCompactMinimum = 64;
// The compressed-records directory's key type; never listed as a record.
constexpr uint32_t kJBPackedDirectoryType = 0xE86B1EEF;

struct sJBPackedIndexEntry {
    uint32_t offset = 0;
    uint32_t storedSize = 0;
    // Bits 0-30 the uncompressed size (the stored size when uncompressed),
    // bit 31 committed.
    uint32_t sizeWord = 0;

    uint32_t UncompressedSize() const { return sizeWord & kJBPackedSizeMask; }
    bool IsCompressed() const { return storedSize < UncompressedSize(); }
    bool IsCommitted() const { return (sizeWord & kJBPackedCommittedBit) != 0; }
};

// The form in which entries move between index forms and into the index
// cache: type, group, instance, instance-high, offset, stored size, size word.
struct sJBPackedTransferEntry {
    cJBResourceKey key;
    sJBPackedIndexEntry entry;
};
static_assert(sizeof(sJBPackedTransferEntry) == 28);

// ToResourceKey (load) or ToFileKey (export) of a translator, the key itself
// without one or when the translator declines.
cJBResourceKey JBPackedToResourceKey(cIJBPersistDBKeyTranslator* translator, const cJBResourceKey& key);
cJBResourceKey JBPackedToFileKey(cIJBPersistDBKeyTranslator* translator, const cJBResourceKey& key);

class cJBDBPackedIndex {
public:
    virtual ~cJBDBPackedIndex() = default;
    virtual bool IsWritable() const = 0;
    virtual bool IsEmpty() const = 0;
    virtual uint32_t GetCount() const = 0;
    virtual uint64_t GetTotalStoredSize() const = 0;
    virtual uint64_t GetTotalUncompressedSize() const = 0;
    // The largest offset + stored size; 0 when empty.
    virtual uint64_t GetEndOfData() const = 0;
    virtual size_t GetMemoryUsed() const = 0;
    virtual void CollectTypes(std::set<uint32_t>& out) const = 0;
    virtual void CollectGroups(std::set<uint32_t>& out) const = 0;
    // Appends the keys (never the directory's) that the filter accepts, in
    // the order of their offsets; the count. A null vector only counts.
    virtual uint32_t ListKeys(JBResourceKeyList* out, cIJBPersistDBKeyFilter* filter) const = 0;
    // Valid until the next change (and, in the compact form, the next Find).
    virtual const sJBPackedIndexEntry* Find(const cJBResourceKey& key, bool anyHigh, bool zeroHigh) = 0;
    // Null in the read forms that cannot change an entry in place.
    virtual sJBPackedIndexEntry* FindForChange(const cJBResourceKey& key, bool anyHigh, bool zeroHigh) = 0;
    // Adds the key when it is absent; the read forms ignore it.
    virtual void Insert(const cJBResourceKey& key, const sJBPackedIndexEntry& entry) = 0;
    // Removes the entry Find would give; its key and entry go to the outputs
    // (either may be null). The read forms refuse.
    virtual bool Remove(const cJBResourceKey& key, sJBPackedIndexEntry* out, bool anyHigh, bool zeroHigh,
                        cJBResourceKey* removedKey) = 0;
    virtual bool SetUncompressedSize(const cJBResourceKey& key, uint32_t size) = 0;
    // Every entry with a stored size lies in [first, last).
    virtual bool CheckRanges(uint64_t first, uint64_t last) const = 0;
    // No entry with a stored size overlaps [offset, offset + size).
    virtual bool CheckNoOverlap(uint64_t offset, uint64_t size) const = 0;
    virtual bool LoadTransferEntries(const sJBPackedTransferEntry* entries, uint32_t count,
                                     cIJBPersistDBKeyTranslator* translator) = 0;
    virtual void ExportTransferEntries(std::vector<sJBPackedTransferEntry>& out,
                                       cIJBPersistDBKeyTranslator* translator) const = 0;
    // File entries: 5 words (minor version 1) or 6 (2) each; every entry
    // starts uncompressed and committed.
    virtual bool LoadFileEntries(const uint32_t* words, uint32_t count, cIJBPersistDBKeyTranslator* translator,
                                 uint32_t minorVersion);
    virtual void ExportFileEntries(std::vector<uint32_t>& out, cIJBPersistDBKeyTranslator* translator,
                                   uint32_t minorVersion) const;
    // Key (4 or 5 words by the minor version) and uncompressed size of every
    // compressed entry.
    virtual void ExportCompressedDirectory(std::vector<uint32_t>& out, cIJBPersistDBKeyTranslator* translator,
                                           uint32_t minorVersion) const;
    virtual void MarkAllCommitted() = 0;
};

// The read form for entries whose keys are translated already: compact for
// kJBPackedCompactMinimum entries or more, the table for fewer, an empty map
// for none. Null when memory runs out.
cJBDBPackedIndex* JBBuildPackedReadIndex(const std::vector<sJBPackedTransferEntry>& entries);
cJBDBPackedIndex* JBNewPackedCompactIndex();
cJBDBPackedIndex* JBNewPackedTableIndex();
cJBDBPackedIndex* JBNewPackedMapIndex();
