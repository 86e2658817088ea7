#pragma once
// Work remembered between runs in the resource manager's cache segment.
//
// A stamp table maps resource keys to a value stored together with the
// stamp the key's record had then; a value is good only while the record
// keeps that stamp.
//
// A folder snapshot lists a folder's entries (kind and name) and keeps the
// listing in the cache segment under the folder's modification time, so that
// a folder whose time is unchanged is not scanned again. The cache is a
// user-writable file: a stored listing is used only when it is well formed
// and every name in it is a plain name inside the folder.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "framework/kernel/h/JBPersist.h"
#include "framework/text/h/JBString.h"

class cIJBVariant;

// The snapshot cache record: {this type, 0, CRC-32 of the lower-cased folder
// path, 0}.
constexpr uint32_t kQHSnapshotRecordType = 0x8CF2E796;
constexpr uint32_t kQHStampTableVersion = 1;

class cQHStampTable {
public:
    cQHStampTable();
    ~cQHStampTable();
    cQHStampTable(const cQHStampTable&) = delete;
    cQHStampTable& operator=(const cQHStampTable&) = delete;

    // The value stored under the key with this stamp, with a reference for
    // the caller. An entry stored with another stamp is stale: it is removed.
    bool Get(const cJBResourceKey& key, uint32_t stamp, cIJBVariant** out);
    // Stores a copy of the value, replacing any entry of the key.
    void Set(const cJBResourceKey& key, uint32_t stamp, const cIJBVariant& value);
    void Remove(const cJBResourceKey& key);
    // Empties the table, then reads version 1, the count and the entries
    // (instance-high 0). False for another version or a failed read; the
    // entries read so far stay.
    bool Read(cIJBPersistDBSerialRecord& record);
    // Writes the table and clears the changed flag.
    bool Write(cIJBPersistDBSerialRecord& record);
    bool IsChanged() const { return mChanged; }
    // The owner's write-back clears the mark whether or not the write worked.
    void SetChanged(bool changed) { mChanged = changed; }
    uint32_t GetCount() const { return static_cast<uint32_t>(mEntries.size()); }

private:
    struct Entry {
        cIJBVariant* value;  // held
        uint32_t stamp;
    };
    // Buckets by type + group + instance; all four words compared.
    struct KeyHash {
        std::size_t operator()(const cJBResourceKey& key) const noexcept {
            return static_cast<uint32_t>(key.type + key.group + key.instance);
        }
    };
    using Map = std::unordered_map<cJBResourceKey, Entry, KeyHash>;

    void Store(const cJBResourceKey& key, uint32_t stamp, cIJBVariant* held);
    void Erase(Map::iterator it);

    Map mEntries;
    bool mChanged = false;
};

class cQHFolderSnapshot {
public:
    // Lists the folder, or takes the listing from the cache segment of the
    // resource manager (when one is given) while the folder's time stamp is
    // unchanged, and writes a fresh listing back there. A folder that cannot
    // be listed gives no entries.
    cQHFolderSnapshot(const cIJBString& folderPath, cIJBPersistResourceManager* manager);
    cQHFolderSnapshot(const cQHFolderSnapshot&) = delete;
    cQHFolderSnapshot& operator=(const cQHFolderSnapshot&) = delete;

    // The cursor walks the entries in listing order.
    uint32_t GetCount() const { return static_cast<uint32_t>(mEntries.size()); }
    void Rewind() { mCursor = 0; }
    bool AtEnd() const { return mCursor >= mEntries.size(); }
    void Next() { ++mCursor; }
    // Of the entry at the cursor: 4 a folder, 8 a file.
    uint8_t GetKind() const;
    const char* GetName() const;
    // The folder path followed by the entry's name.
    void GetFullPath(cIJBString& out) const;
    // The folder path, ending in a separator.
    const cXKString& GetPath() const { return mPath; }
    // Whether the entries came from the cache segment.
    bool FromCache() const { return mFromCache; }

private:
    bool ReadCache(cIJBPersistDBSegment& segment, const cJBResourceKey& key, uint32_t stamp);
    void ListFolder();
    void WriteCache(cIJBPersistDBSegment& segment, const cJBResourceKey& key, uint32_t stamp);
    bool IndexEntries();

    std::vector<char> mText;                 // the listing text
    std::vector<const char*> mEntries;       // each entry's kind byte
    std::size_t mCursor = 0;
    cXKString mPath;
    bool mFromCache = false;
};
