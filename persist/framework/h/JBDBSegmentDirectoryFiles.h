#pragma once
// A folder of loose files as a database segment: one file per record, the
// file's name giving the resource key.
//
// The extension gives the type through a type map of (type, extension)
// pairs; an unmapped extension of exactly 8 characters is read as a
// hexadecimal type. The name gives instance and group as 8 or 16 hexadecimal
// digits at its start or its end, or (with hashed names on) the instance is
// the CRC-24 of the name. A file namer, when set, replaces this scheme.
//
// Open lists the folder (or reads the listing back from a key-list record in
// the cache segment while the folder's time stamp is unchanged) and keeps a
// key table; records are whole files (cJBDBRecordDirectoryFile). Refresh
// rescans the folder, on demand or from a timer on the framework's callback
// thread. The key table, the instance cache and the open records are guarded
// by the segment lock.

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/system/h/XKCallbackThread.h"
#include "framework/system/h/XKRandom.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBDBSegment.h"

class cJBDBRecordDirectoryFile;

constexpr uint32_t kJBCLSID_cJBDBSegmentDirectoryFiles = 0xA079CE1B;
constexpr uint32_t kJBIID_cIJBPersistDBSegmentDirectoryFiles = 0x856C8CF7;
constexpr uint32_t kJBIID_cIJBResourceTypeMap = 0xA56C8CFD;

// The key-list record in the cache segment: {this type, 0, CRC-32 of the
// lower-cased folder path, 0}.
constexpr uint32_t kJBKeyListRecordType = 0xA079CE1B;
// Seconds between rescans when nothing else is set, and the least allowed.
constexpr uint32_t kJBDefaultRefreshSeconds = 120;
constexpr uint32_t kJBMinimumRefreshSeconds = 15;
// The name-map scheme of the folder configuration entries.
constexpr const char* kJBDirectoryFilesScheme = "CN_DBSDF";
// Longest name a cached listing may hold.
constexpr uint32_t kJBMaxCachedNameLength = 255;

// ---------------------------------------------------------------- type map

// An ordered multimap from resource type (ascending) to extension (without
// the leading '.'); one type may have several extensions and one extension
// several types.
class cIJBResourceTypeMap : public cIJBUnknown {
public:
    // Adds after the entries of the same type; true.
    virtual bool Add(uint32_t type, const cIJBString& extension) = 0;
    // The first entry in type order whose extension equals the given one
    // without regard to case (a leading '.' of the given one is skipped).
    virtual bool FindType(const cIJBString& extension, uint32_t& type) = 0;
    // The first extension of the type.
    virtual bool GetExtension(const uint32_t& type, cIJBString& out) = 0;
    virtual void Clear() = 0;
    // Clears, then adds every entry of the other map.
    virtual void CopyFrom(cIJBResourceTypeMap* other) = 0;

protected:
    virtual ~cIJBResourceTypeMap() = default;

public:
    virtual uint32_t GetCount() = 0;
};

class cJBResourceTypeMap final : public cIJBResourceTypeMap, public cJBHeapObject {
public:
    // An embedded map (a member of its owner) is never deleted by Release.
    explicit cJBResourceTypeMap(bool embedded = false) : mEmbedded(embedded) {}
    cJBResourceTypeMap(const cJBResourceTypeMap&) = delete;
    cJBResourceTypeMap& operator=(const cJBResourceTypeMap&) = delete;
    ~cJBResourceTypeMap() override = default;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    // Count 0 when made; a count below 2 deletes a map that is not embedded.
    uint32_t Release() override;
    bool Add(uint32_t type, const cIJBString& extension) override;
    bool FindType(const cIJBString& extension, uint32_t& type) override;
    bool GetExtension(const uint32_t& type, cIJBString& out) override;
    void Clear() override;
    void CopyFrom(cIJBResourceTypeMap* other) override;
    uint32_t GetCount() override;

    // The same for plain text.
    bool FindType(const char* extension, uint32_t length, uint32_t& type) const;
    // True when the exact pair (extension compared without case) is held.
    bool Holds(uint32_t type, const cIJBString& extension) const;
    const std::vector<std::pair<uint32_t, cXKString>>& Entries() const { return mEntries; }

private:
    uint32_t mRefCount = 0;
    bool mEmbedded;
    std::vector<std::pair<uint32_t, cXKString>> mEntries;  // by type, stable
};

// ---------------------------------------------------------------- file namer

class cIJBPersistDBSegmentDirectoryFiles;

// Replaces a folder segment's own name scheme. The segment passes its
// primary interface.
class cIJBPersistDBFileNamer : public cIJBUnknown {
public:
    virtual bool IsResourceFileName(const cIJBString& path, cIJBPersistDBSegmentDirectoryFiles* segment) = 0;
    // fileName holds name and extension.
    virtual bool KeyFromFileName(const cIJBString& fileName, cJBResourceKey& out,
                                 cIJBPersistDBSegmentDirectoryFiles* segment) = 0;
    virtual bool GetFileNameFromKey(const cJBResourceKey& key, cIJBString& name, cIJBString& extension,
                                    cIJBPersistDBSegmentDirectoryFiles* segment) = 0;

protected:
    ~cIJBPersistDBFileNamer() = default;
};

// ---------------------------------------------------------------- segment

class cIJBPersistDBSegmentDirectoryFiles : public cIJBUnknown {
public:
    virtual cIJBPersistDBSegment* GetSegment() = 0;  // no reference added
    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    virtual bool Open(bool read, bool write) = 0;
    virtual cIJBString* GetPathString() = 0;  // the segment's own string, no reference added
    virtual bool GetPath(cIJBString& out) = 0;
    // Refused while open or for an empty path; a separator is appended
    // unless the path ends in one.
    virtual bool SetPath(const cIJBString& path) = 0;
    virtual void SetDefaultGroup(uint32_t group) = 0;
    virtual uint32_t GetDefaultGroup() = 0;
    virtual cIJBResourceTypeMap* GetTypeMap() = 0;  // no reference added
    // A new map holding a copy of the entries, with a reference for the caller.
    virtual bool CopyTypeMap(cIJBResourceTypeMap** out) = 0;
    virtual bool AddTypeExtension(uint32_t type, const cIJBString& extension) = 0;
    virtual void SetHexNames(bool atStart, bool atEnd) = 0;
    virtual void SetHashedNames(bool on) = 0;
    virtual bool GetFileNameOfKey(const cJBResourceKey& key, cIJBString& out) = 0;
    virtual bool GetFullPathOfKey(const cJBResourceKey& key, cIJBString& out) = 0;
    // name without extension, extension without '.'; only the type, group
    // and instance words of out are set (and then the key translator runs).
    virtual bool KeyFromFileName(const cIJBString& name, const cIJBString& extension, cJBResourceKey& out) = 0;
    virtual bool IsResourceFileName(const cIJBString& path) = 0;
    // {type, default group, a counter, out's own instance-high} that the key
    // table does not hold.
    virtual bool MakeUniqueKey(uint32_t type, cJBResourceKey& out) = 0;
    // With a null array: the number of keys. Else fills the strings with the
    // file names in key-table order, up to count or a null element; the
    // number filled.
    virtual uint32_t GetFileNames(cIJBString** names, uint32_t count) = 0;
    virtual void SetFileNamer(cIJBPersistDBFileNamer* namer) = 0;
    virtual cIJBPersistDBFileNamer* GetFileNamer() = 0;  // no reference added
    virtual bool GetAutoRefresh() = 0;
    virtual void SetAutoRefresh(bool enable, uint32_t seconds) = 0;
    // True when the key table changed.
    virtual bool Refresh() = 0;
    virtual void SetMatchWithoutInstanceHigh(bool on) = 0;
    virtual void SetFallBackToInstanceLow(bool on) = 0;
    // Every message of the segment; nothing happens with it here.
    virtual void LogError(const char* text) = 0;
    virtual bool OpenRecordForWrite(const cJBResourceKey& key, cIJBPersistDBRecord** out) = 0;
    // access 1 read, 2 write over an existing file, 3 create a new file.
    virtual bool OpenRecordInternal(const cJBResourceKey& key, cIJBPersistDBRecord** out, uint8_t access) = 0;
    virtual bool BuildKeyList() = 0;
    // add: lists the file (name and extension) when its key is new; false.
    // Remove: drops the first entry without open records whose lower-cased
    // name equals it; true when one was dropped.
    virtual bool UpdateFile(const cIJBString& fileName, bool add) = 0;
    virtual bool GetFileNameFromKey(const cJBResourceKey& key, cIJBString& name, cIJBString& extension) = 0;
    // The name a record created for the key gets.
    virtual bool GetNewFileName(const cJBResourceKey& key, cIJBString& name, cIJBString& extension) = 0;

protected:
    ~cIJBPersistDBSegmentDirectoryFiles() = default;
};

class cJBDBSegmentDirectoryFiles : public cJBDBSegment, public cIJBPersistDBSegmentDirectoryFiles {
public:
    cJBDBSegmentDirectoryFiles();

    // 0x856C8CF7: the primary part; every other id goes to the base.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    // Both interfaces.
    bool Init() override;
    bool Shutdown() override;
    bool Open(bool read, bool write) override;
    bool GetPath(cIJBString& out) override;
    bool SetPath(const cIJBString& path) override;

    // cIJBPersistDBSegment
    bool SetOpenMode(bool read, bool write) override;
    bool IsOpen() override;
    bool IsOpenForWrite() override;
    // Commits and lets go of every open record and empties the key table;
    // the type map stays until Shutdown.
    bool Close() override;
    bool Flush() override;
    bool SetSegmentID(const uint32_t& id) override;

    // cIJBPersistDBSegmentDirectoryFiles
    cIJBPersistDBSegment* GetSegment() override;
    cIJBString* GetPathString() override;
    void SetDefaultGroup(uint32_t group) override;
    uint32_t GetDefaultGroup() override;
    cIJBResourceTypeMap* GetTypeMap() override;
    bool CopyTypeMap(cIJBResourceTypeMap** out) override;
    bool AddTypeExtension(uint32_t type, const cIJBString& extension) override;
    void SetHexNames(bool atStart, bool atEnd) override;
    void SetHashedNames(bool on) override;
    bool GetFileNameOfKey(const cJBResourceKey& key, cIJBString& out) override;
    bool GetFullPathOfKey(const cJBResourceKey& key, cIJBString& out) override;
    bool KeyFromFileName(const cIJBString& name, const cIJBString& extension, cJBResourceKey& out) override;
    bool IsResourceFileName(const cIJBString& path) override;
    bool MakeUniqueKey(uint32_t type, cJBResourceKey& out) override;
    uint32_t GetFileNames(cIJBString** names, uint32_t count) override;
    void SetFileNamer(cIJBPersistDBFileNamer* namer) override;
    cIJBPersistDBFileNamer* GetFileNamer() override;
    bool GetAutoRefresh() override;
    void SetAutoRefresh(bool enable, uint32_t seconds) override;
    bool Refresh() override;
    void SetMatchWithoutInstanceHigh(bool on) override;
    void SetFallBackToInstanceLow(bool on) override;
    void LogError(const char* text) override;
    bool OpenRecordForWrite(const cJBResourceKey& key, cIJBPersistDBRecord** out) override;
    bool OpenRecordInternal(const cJBResourceKey& key, cIJBPersistDBRecord** out, uint8_t access) override;
    bool BuildKeyList() override;
    bool UpdateFile(const cIJBString& fileName, bool add) override;
    bool GetFileNameFromKey(const cJBResourceKey& key, cIJBString& name, cIJBString& extension) override;
    bool GetNewFileName(const cJBResourceKey& key, cIJBString& name, cIJBString& extension) override;

    bool GetHashedNames() const { return mHashedNames; }
    bool GetHexNamesAtStart() const { return mHexAtStart; }
    bool GetHexNamesAtEnd() const { return mHexAtEnd; }
    bool GetMatchWithoutInstanceHigh() const { return mMatchWithoutHigh; }
    bool GetFallBackToInstanceLow() const { return mFallBackToLow; }
    // One value of the folder configuration: items "type:extension" (type
    // hexadecimal, optional) separated by ','; ":filenameasinstanceid" after
    // an extension switches hashed names on. Pairs the map holds already are
    // not added again.
    void ApplyTypeConfiguration(const char* value);
    // Whether the last Open took the listing from the key-list record.
    bool OpenedFromKeyList() const { return mFromKeyList; }
    // The key table's answer for a key (the lookup every record operation
    // makes), without the lock or a deferred open: the key found, or null.
    const cJBResourceKey* FindKey(const cJBResourceKey& key);

protected:
    // Closes when open, then the base's clean-up.
    ~cJBDBSegmentDirectoryFiles() override;

    bool DoHasRecord(const cJBResourceKey& key) override;
    int32_t DoGetRecordSize(const cJBResourceKey& key) override;
    bool DoOpenRecord(const cJBResourceKey& key, cIJBPersistDBRecord** out, uint32_t access) override;
    bool DoOpenRecordCreate(const cJBResourceKey& key, cIJBPersistDBRecord** out) override;
    bool DoCloseRecord(cIJBPersistDBRecord* record) override;
    bool DoAbortRecord(cIJBPersistDBRecord* record) override;
    bool DoDeleteRecord(const cJBResourceKey& key) override;
    int32_t DoReadRecord(const cJBResourceKey& key, void* buffer, uint32_t& size) override;
    // Records are whole files: not supported.
    bool DoWriteRecord(const cJBResourceKey& key, const void* data, uint32_t size) override;
    uint32_t DoGetRecordCount(cIJBPersistDBKeyFilter* filter) override;
    uint32_t DoGetRecordKeys(JBResourceKeyList& out, cIJBPersistDBKeyFilter* filter) override;
    bool DoGetRecordStamp(const cJBResourceKey& key, uint32_t& out) override;

    // Formats a message and hands it to LogError.
    void LogErrorf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Opens with the deferred mode when one is set and the segment is closed.
    void RunDeferredOpen();

private:
    struct KeyEntry {
        cXKString fileName;  // name and extension as listed
        std::vector<cJBDBRecordDirectoryFile*> records;  // newest first, each held
        // Listed only because a record creating its file is open; an aborted
        // creation takes the entry away again.
        bool pendingCreate = false;
    };
    using KeyTable = std::unordered_map<cJBResourceKey, KeyEntry, cJBResourceKeyHash, std::equal_to<cJBResourceKey>,
                                        JBAllocator<std::pair<const cJBResourceKey, KeyEntry>>>;
    struct CachedInstance {
        bool found;
        uint32_t instanceHigh;
    };
    using InstanceCache = std::unordered_map<uint32_t, CachedInstance, std::hash<uint32_t>, std::equal_to<uint32_t>,
                                             JBAllocator<std::pair<const uint32_t, CachedInstance>>>;

    KeyTable::iterator LookUp(const cJBResourceKey& key);
    // The folder path followed by the name.
    cXKString PathOf(const cIJBString& fileName) const;
    bool KeyFromText(const char* name, uint32_t nameLength, const char* extension, uint32_t extensionLength,
                     cJBResourceKey& out);
    bool KeyFromListedName(const cIJBString& fileName, cJBResourceKey& out);
    void ReadConfiguration();
    bool ReadKeyListRecord(uint32_t stamp, const cJBResourceKey& recordKey);
    void WriteKeyListRecord(uint32_t stamp, const cJBResourceKey& recordKey);
    cJBResourceKey KeyListRecordKey() const;
    void ForgetInstance(uint32_t instance) { mInstanceCache.erase(instance); }
    cJBDBRecordDirectoryFile* FindOpenRecord(cIJBPersistDBRecord* record, KeyTable::iterator& entry);
    bool TakeBack(cIJBPersistDBRecord* record, bool keep);
    void StartRefreshTimer();
    static void RefreshCallback(JBWord segment);
    void CloseStore();

    InstanceCache mInstanceCache;
    uint32_t mNextUniqueInstance = 1;
    uint8_t mAccess = 0;
    bool mDeferredRead = false;
    bool mDeferredWrite = false;
    cXKString mPath;
    uint32_t mDefaultGroup = 0;
    bool mHexAtStart = true;
    bool mHexAtEnd = false;
    bool mHashedNames = false;
    cJBResourceTypeMap mTypeMap{true};
    KeyTable mKeys;
    cIJBPersistDBFileNamer* mNamer = nullptr;  // held
    bool mMatchWithoutHigh = false;
    bool mFallBackToLow = false;
    bool mAutoRefresh = false;
    uint32_t mRefreshSeconds = kJBDefaultRefreshSeconds;
    cXKCallbackTimer mRefreshTimer;
    cXKRandom mRandom{-1};
    bool mFromKeyList = false;
};

// The COM creator of class 0xA079CE1B (count 0).
cIJBUnknown* JBCreateSegmentDirectoryFiles();

// ---------------------------------------------------------------- folder stamps

// The folder's modification time in seconds, the stamp under which a listing
// of it is cached; 0 when the file system does not move folder times with
// their entries (or the time cannot be read), so that nothing is cached.
uint32_t JBGetFolderStamp(const cIJBString& folderPath);
// Whether a listing made under the stamp may be cached: stamps count whole
// seconds, so a folder changed less than 2 seconds ago might change again
// within the same second without a new stamp.
bool JBFolderStampSettled(uint32_t stamp);
// A name read from a cached listing that may be joined to its folder: not
// empty, at most 255 bytes, no separator or zero byte, not "." or "..".
bool JBIsPlainFileName(const char* name, uint32_t length);
