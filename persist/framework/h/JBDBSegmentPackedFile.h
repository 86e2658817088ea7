#pragma once
// The package file segment: a database segment stored in one package file
// (magic "DBPF"): a 96-byte header, the records' bytes, an index from key to
// byte range and a table of free ranges. It reads the index once and keeps
// it in memory, serves records from the file, writes changed records into
// free space and, at Flush, writes the index, the hole table and then the
// header.
//
// Writes never lose the last committed state. With the deferred-reuse option
// (on by default) nothing the committed header refers to is written, moved or
// cut before the new header is durable: the index and hole table go to free
// space, and the header is written last, in one write, between two flushes
// to disk. Compaction writes a new file and renames it over the package.
//
// Package files come from downloads and the user's folders: every count,
// offset and size is checked against the bytes that are there before
// anything is allocated or read.

#include <cstdint>
#include <vector>

#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBDBSegment.h"

class cIJBFile;
class cXKFile;
class cJBDBPackedIndex;
class cJBDBRecord;
struct sJBPackedIndexEntry;

constexpr uint32_t kJBCLSID_cJBDBSegmentPackedFile = 0x086D4A89;
constexpr uint32_t kJBIID_cIJBPersistDBSegmentPackedFile = 0x286D4A6A;

// Options (SetOptions).
constexpr uint32_t kJBPackedOptionCompactOnFlush = 0x01;
constexpr uint32_t kJBPackedOptionReuseHoles = 0x02;
// With kJBPackedOptionReuseHoles: the file reads "BUSY" while it is rewritten
// in place, and no longer opens when that is interrupted.
constexpr uint32_t kJBPackedOptionMarkBusy = 0x08;
// Space freed from committed records is reused only after the next
// successful Flush; Revert is allowed.
constexpr uint32_t kJBPackedOptionDeferReuse = 0x10;
constexpr uint32_t kJBPackedDefaultOptions = 0x13;

constexpr uint32_t kJBPackedHeaderSize = 96;
// Records up to this size are read into memory when opened; larger ones are
// read through a window on the file.
constexpr uint32_t kJBPackedMemoryRecordLimit = 512;
// The compressed-records directory, an ordinary record of the package.
constexpr cJBResourceKey kJBPackedDirectoryKey{0xE86B1EEF, 0xE86B1EEF, 0x286B1F03, 0};
// Type of the index cache record kept in a cache segment.
constexpr uint32_t kJBPackedIndexCacheType = 0x086D4A89;

// The 96-byte header as read or to be written (little-endian on disk).
struct PackedFileHeader {
    uint8_t magic[4] = {'D', 'B', 'P', 'F'};
    uint32_t majorVersion = 1;
    uint32_t minorVersion = 1;
    uint32_t userVersionMajor = 0;
    uint32_t userVersionMinor = 0;
    uint32_t flags = 0;
    uint32_t dateCreated = 0;
    uint32_t dateModified = 0;
    uint32_t indexMajorVersion = 7;
    uint32_t indexCount = 0;
    uint32_t indexOffset = 0;
    uint32_t indexSize = 0;
    uint32_t holeCount = 0;
    uint32_t holeOffset = 0;
    uint32_t holeSize = 0;
    uint32_t indexMinorVersion = 1;
    uint8_t reserved[32] = {};
};
static_assert(sizeof(PackedFileHeader) == kJBPackedHeaderSize);

struct PackedRange {
    uint32_t offset;
    uint32_t size;

    bool operator==(const PackedRange&) const = default;
};

struct PackedSegmentStatistics {
    uint32_t fileLength = 0;
    // Both without the compressed-records directory.
    uint64_t storedBytes = 0;
    uint64_t uncompressedBytes = 0;
    uint32_t reserved = 0;
    uint32_t headerSize = kJBPackedHeaderSize;
    uint32_t indexOffset = 0;
    uint32_t indexSize = 0;
    uint32_t holeTableOffset = 0;
    uint32_t holeTableSize = 0;
    uint32_t directoryStoredSize = 0;
    uint32_t directoryUncompressedSize = 0;
    std::vector<PackedRange> freeHoles;
    uint64_t freeTotal = 0;
    std::vector<PackedRange> pendingHoles;
    uint64_t pendingTotal = 0;
};

// The package segment's own interface. Operations that need the file open it
// first (the deferred open of SetOpenMode) and fail when it still is not.
class cIJBPersistDBSegmentPackedFile : public cIJBUnknown {
public:
    // The segment interface of the object (no reference added).
    virtual cIJBPersistDBSegment* GetSegment() = 0;
    virtual bool Init() = 0;
    // Closes with flush when open, drops the compression marks and releases
    // the cache segment and the key translator; Init must run again before
    // the next Open.
    virtual bool CloseAndForget() = 0;
    virtual uint32_t GetBaseOffset() = 0;
    // Refused while open.
    virtual bool SetBaseOffset(uint32_t offset) = 0;
    virtual bool GetPath(cIJBString& out) = 0;
    virtual bool SetPath(const cIJBString& path) = 0;
    // Header bytes 12 and 16 as read.
    virtual bool GetFileUserVersion(uint32_t& major, uint32_t& minor) = 0;
    // What the next header write stores.
    virtual bool GetUserVersion(uint32_t& major, uint32_t& minor) = 0;
    virtual bool SetUserVersion(uint32_t major, uint32_t minor) = 0;
    virtual bool GetDates(uint32_t& created, uint32_t& modified) = 0;
    // Kept for later opens; -1 is unbuffered.
    virtual bool SetFileBufferSizes(int32_t readSize, int32_t writeSize) = 0;
    virtual bool SetOptions(uint32_t options) = 0;
    // NeedsCompaction: free space / used space above this (0.15).
    virtual bool SetCompactionThreshold(float threshold) = 0;
    virtual bool SetAcceptBadHoleTable(bool accept) = 0;
    // Kept for callers; only an empty file is ever given a fresh header.
    virtual bool SetResetUnreadableFile(bool reset) = 0;
    virtual bool IsRecordOpen(const cJBResourceKey& key) = 0;
    // A record file adaptor over an open record: its framework file
    // interface, with a reference.
    virtual bool CreateRecordFile(cIJBPersistDBRecord* record, cIJBFile** out) = 0;
    virtual bool ImportRecordFromFile(const cJBResourceKey& key, const cIJBString& path) = 0;
    // No reference added; null while closed.
    virtual cXKFile* GetFile() = 0;
    // Throws away every change since the last Flush (deferred reuse only).
    virtual bool Revert() = 0;
    virtual bool IsModified() = 0;
    virtual int32_t GetRecordStoredSize(const cJBResourceKey& key) = 0;
    // The stored bytes without decompression, as ReadRecord answers.
    virtual int32_t ReadRecordRaw(const cJBResourceKey& key, void* buffer, uint32_t& size) = 0;
    virtual bool WriteRecordRaw(const cJBResourceKey& key, const void* data, uint32_t size) = 0;
    // -1 when unknown.
    virtual int64_t GetRecordOffset(const cJBResourceKey& key) = 0;
    virtual uint32_t GetTypeCount() = 0;
    virtual uint32_t GetGroupCount() = 0;
    virtual bool SetKeyCounting(bool on) = 0;
    // Copies between this segment and a package at path (opened for reading,
    // or reading and writing when it is the target or loses its records);
    // -1 when that package cannot be opened.
    virtual int32_t CopyRecordsWithPackage(const cIJBString& path, cIJBPersistDBKeyFilter* filter, bool intoThis,
                                           bool keepSource) = 0;
    // Copies the filtered keys from segment into this one (intoThis) or from
    // this one into segment; compressed records travel as they are stored.
    // Without keepSource the copied records leave the source. The count.
    virtual uint32_t CopyRecordsFrom(cIJBPersistDBSegment* segment, cIJBPersistDBKeyFilter* filter, bool intoThis,
                                     bool keepSource) = 0;
    // Rewrites the package without holes through a temporary file.
    virtual bool Compact() = 0;
    virtual bool VerifyCompressedRecords() = 0;
    virtual bool SetCompressAll(bool on) = 0;
    virtual bool SetCompressType(uint32_t type, bool add) = 0;
    virtual bool SetCompressGroup(uint32_t group, bool add) = 0;
    virtual bool IsRecordCompressed(const cJBResourceKey& key) = 0;
    // Marks the stored bytes as compressed (or not) with the given size.
    virtual bool SetRecordCompressed(const cJBResourceKey& key, bool compressed, uint32_t uncompressedSize) = 0;
    virtual int32_t GetRecordCompressedSize(const cJBResourceKey& key) = 0;
    virtual bool AllocateForWrite(uint32_t& offset, uint32_t size) = 0;
    virtual bool AddFreeRange(uint32_t offset, uint32_t size) = 0;
    virtual bool Reserved44() = 0;
    virtual bool GetHoleStatistics(uint32_t& count, uint32_t& total) = 0;
    virtual uint32_t GetIndexMinorVersion() = 0;
    virtual bool SetMatchAnyHigh(bool on) = 0;
    virtual bool SetMatchZeroHigh(bool on) = 0;
    virtual bool GetStatistics(PackedSegmentStatistics& out) = 0;
    virtual bool IsRecordCommitted(const cJBResourceKey& key) = 0;
    virtual bool OpenRecordForWrite(const cJBResourceKey& key, cIJBPersistDBRecord** out) = 0;
    // Writes the record to a file beside path and renames it over path.
    virtual bool ExportRecordToFile(const cJBResourceKey& key, const cIJBString& path) = 0;
    // Offsets count from the package's base offset.
    virtual bool SeekTo(uint32_t offset) = 0;
    virtual bool ReadAt(void* buffer, uint32_t offset, uint32_t size) = 0;
    virtual bool ReadAvailableAt(void* buffer, uint32_t offset, uint32_t& size) = 0;
    virtual bool WriteAt(const void* buffer, uint32_t offset, uint32_t size) = 0;

protected:
    ~cIJBPersistDBSegmentPackedFile() = default;
};

class cJBDBSegmentPackedFile : public cIJBPersistDBSegmentPackedFile, public cJBDBSegment {
public:
    cJBDBSegmentPackedFile();

    // 0x286D4A6A gives the package interface; the rest as the segment does.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    // ---- segment interface
    bool Init() override;
    // CloseAndForget, then the base's release of cache segment and translator.
    bool Shutdown() override;
    bool Open(bool read, bool write) override;
    bool SetOpenMode(bool read, bool write) override;
    bool IsOpen() override;
    bool IsOpenForWrite() override;
    bool Close() override;
    bool Flush() override;
    bool GetPath(cIJBString& out) override;
    bool SetPath(const cIJBString& path) override;

    // ---- package interface
    cIJBPersistDBSegment* GetSegment() override;
    bool CloseAndForget() override;
    uint32_t GetBaseOffset() override;
    bool SetBaseOffset(uint32_t offset) override;
    bool GetFileUserVersion(uint32_t& major, uint32_t& minor) override;
    bool GetUserVersion(uint32_t& major, uint32_t& minor) override;
    bool SetUserVersion(uint32_t major, uint32_t minor) override;
    bool GetDates(uint32_t& created, uint32_t& modified) override;
    bool SetFileBufferSizes(int32_t readSize, int32_t writeSize) override;
    bool SetOptions(uint32_t options) override;
    bool SetCompactionThreshold(float threshold) override;
    bool SetAcceptBadHoleTable(bool accept) override;
    bool SetResetUnreadableFile(bool reset) override;
    bool IsRecordOpen(const cJBResourceKey& key) override;
    bool CreateRecordFile(cIJBPersistDBRecord* record, cIJBFile** out) override;
    bool ImportRecordFromFile(const cJBResourceKey& key, const cIJBString& path) override;
    cXKFile* GetFile() override;
    bool Revert() override;
    bool IsModified() override;
    int32_t GetRecordStoredSize(const cJBResourceKey& key) override;
    int32_t ReadRecordRaw(const cJBResourceKey& key, void* buffer, uint32_t& size) override;
    bool WriteRecordRaw(const cJBResourceKey& key, const void* data, uint32_t size) override;
    int64_t GetRecordOffset(const cJBResourceKey& key) override;
    uint32_t GetTypeCount() override;
    uint32_t GetGroupCount() override;
    bool SetKeyCounting(bool on) override;
    int32_t CopyRecordsWithPackage(const cIJBString& path, cIJBPersistDBKeyFilter* filter, bool intoThis,
                                   bool keepSource) override;
    uint32_t CopyRecordsFrom(cIJBPersistDBSegment* segment, cIJBPersistDBKeyFilter* filter, bool intoThis,
                             bool keepSource) override;
    bool Compact() override;
    bool VerifyCompressedRecords() override;
    bool SetCompressAll(bool on) override;
    bool SetCompressType(uint32_t type, bool add) override;
    bool SetCompressGroup(uint32_t group, bool add) override;
    bool IsRecordCompressed(const cJBResourceKey& key) override;
    bool SetRecordCompressed(const cJBResourceKey& key, bool compressed, uint32_t uncompressedSize) override;
    int32_t GetRecordCompressedSize(const cJBResourceKey& key) override;
    bool AllocateForWrite(uint32_t& offset, uint32_t size) override;
    bool AddFreeRange(uint32_t offset, uint32_t size) override;
    bool Reserved44() override;
    bool GetHoleStatistics(uint32_t& count, uint32_t& total) override;
    uint32_t GetIndexMinorVersion() override;
    bool SetMatchAnyHigh(bool on) override;
    bool SetMatchZeroHigh(bool on) override;
    bool GetStatistics(PackedSegmentStatistics& out) override;
    bool IsRecordCommitted(const cJBResourceKey& key) override;
    bool OpenRecordForWrite(const cJBResourceKey& key, cIJBPersistDBRecord** out) override;
    bool ExportRecordToFile(const cJBResourceKey& key, const cIJBString& path) override;
    bool SeekTo(uint32_t offset) override;
    bool ReadAt(void* buffer, uint32_t offset, uint32_t size) override;
    bool ReadAvailableAt(void* buffer, uint32_t offset, uint32_t& size) override;
    bool WriteAt(const void* buffer, uint32_t offset, uint32_t size) override;

    // Free space / used space above the threshold, no record open.
    bool NeedsCompaction();
    uint32_t GetOptions() const { return mOptions; }
    const PackedFileHeader& GetHeader() const { return mHeader; }

protected:
    ~cJBDBSegmentPackedFile() override;

    bool DoHasRecord(const cJBResourceKey& key) override;
    int32_t DoGetRecordSize(const cJBResourceKey& key) override;
    bool DoOpenRecord(const cJBResourceKey& key, cIJBPersistDBRecord** out, uint32_t access) override;
    bool DoOpenRecordCreate(const cJBResourceKey& key, cIJBPersistDBRecord** out) override;
    bool DoCloseRecord(cIJBPersistDBRecord* record) override;
    bool DoAbortRecord(cIJBPersistDBRecord* record) override;
    bool DoDeleteRecord(const cJBResourceKey& key) override;
    int32_t DoReadRecord(const cJBResourceKey& key, void* buffer, uint32_t& size) override;
    bool DoWriteRecord(const cJBResourceKey& key, const void* data, uint32_t size) override;
    uint32_t DoGetRecordCount(cIJBPersistDBKeyFilter* filter) override;
    uint32_t DoGetRecordKeys(JBResourceKeyList& out, cIJBPersistDBKeyFilter* filter) override;
    uint32_t DoGetFileStamp() override;
    bool DoGetRecordStamp(const cJBResourceKey& key, uint32_t& out) override;

    // True while Compact runs (its own Close and Open of the package).
    bool IsCompacting() const { return mCompacting; }
    bool EnsureOpen();

private:
    struct sState;
    friend class cJBDBRecordPackedWindow;

    // Open and close.
    bool OpenFile(bool read, bool write);
    bool CloseFile(bool flush);
    bool ReadPackage(uint64_t fileLength);
    bool ReadHeaderAt(uint32_t base, uint64_t fileLength, PackedFileHeader& header);
    bool CrossCheck(uint64_t packageLength);
    void ResetContents();
    bool WriteFreshHeader();
    void EnsureIndex();
    bool LoadIndexCache(bool beforeOpen);
    void WriteIndexCache();
    cJBResourceKey IndexCacheKey();
    uint32_t ComputeFileStamp();

    // Records.
    bool MakeWritable();
    const sJBPackedIndexEntry* Lookup(const cJBResourceKey& key);
    cJBDBRecord* FindOpenRecord(const cJBResourceKey& key, cIJBPersistDBRecord* record, bool* writable);
    bool HandOut(cJBDBRecord* record, const cJBResourceKey& key, cIJBPersistDBRecord** out);
    bool TakeBack(cIJBPersistDBRecord* record, bool keep);
    bool CommitWriteRecord(cJBDBRecord& record, const cJBResourceKey& key);
    bool StoreBytes(const cJBResourceKey& key, const void* data, uint32_t size, bool mayCompress);
    bool ReplaceEntry(const cJBResourceKey& key, const sJBPackedIndexEntry& entry);
    bool ReadStored(const sJBPackedIndexEntry& entry, void* buffer);
    bool Decompress(const sJBPackedIndexEntry& entry, void* output);
    bool ShouldCompress(const cJBResourceKey& key, uint32_t size);
    void Count(const cJBResourceKey& key, int delta);

    // Space.
    void AddHole(int set, uint32_t offset, uint32_t size);
    void FreeSpace(uint32_t offset, uint32_t size, bool immediate);
    bool AllocateSpace(uint32_t& offset, uint32_t size);
    void ReleaseIndexRange();
    void ReleaseHoleTableRange();
    bool WriteCompressedDirectory();
    bool WriteIndex();
    bool WriteHoleTable();
    bool WriteHeader();
    bool SetFileLength(uint64_t length);
    bool FlushLocked();
    bool CompactLocked();
    uint64_t PackageLength() const;

    sState* mState;
    cJBDBPackedIndex* mIndex = nullptr;
    cXKFile* mFile = nullptr;  // held
    cXKString mPath;
    PackedFileHeader mHeader;
    uint64_t mFileLength = 0;  // of the whole file, as this segment keeps it
    uint64_t mDroppedAtOpen = 0;
    uint32_t mBaseOffset = 0;
    uint32_t mAccess = 0;
    int32_t mReadBufferSize = -1;
    int32_t mWriteBufferSize = -1;
    uint32_t mFileStamp = 0;
    uint32_t mUserVersionMajor = 0;
    uint32_t mUserVersionMinor = 0;
    uint32_t mMemoryRecordLimit = kJBPackedMemoryRecordLimit;
    uint32_t mOptions = kJBPackedDefaultOptions;
    float mCompactionThreshold = 0.15f;
    bool mRequestedRead = false;
    bool mRequestedWrite = false;
    bool mAcceptBadHoleTable = false;
    bool mResetUnreadableFile = true;
    bool mIndexModified = false;
    bool mHeaderModified = false;
    bool mHolesModified = false;
    bool mHoleTableWritten = false;
    bool mCompacting = false;
    bool mKeyCounting = false;
    bool mMatchAnyHigh = false;
    bool mMatchZeroHigh = false;
    bool mCompressAll = true;
    bool mIndexFromCache = false;
    bool mCacheUnverified = false;
};

// A new package segment (count 0), answered as its segment interface: the
// class's creator.
cIJBUnknown* JBCreateDBSegmentPackedFile();
