#pragma once
// The record a folder-of-files segment hands out: one loose file read or
// written as a whole. A record that reads works on the file itself. A record
// that writes never touches its target until Commit: it writes a temporary
// file beside the target (named under an extension no type map holds, so a
// listing meanwhile ignores it), flushes it and renames it over the target.
// Abort deletes the temporary file and leaves the target exactly as it was,
// so a crash or a failed save never empties a user's file.
//
// Made without a segment it is a plain readable or writable stream over one
// file (with an all-zero key), for codecs that read and write image files.

#include <cstdint>

#include "persist/framework/h/JBDBRecord.h"

class cXKFile;

constexpr uint32_t kJBIID_cIJBPersistDBRecordDirectoryFile = 0x856C8D04;

// What a file record does with its file.
constexpr int32_t kJBFileRecordNone = 0;
constexpr int32_t kJBFileRecordRead = 1;    // the file must exist
constexpr int32_t kJBFileRecordWrite = 2;   // replaces an existing, writable file
constexpr int32_t kJBFileRecordCreate = 3;  // makes a file that does not exist yet

// Prefix and extension of the temporary files of writing records.
constexpr const char* kJBFileRecordTempPrefix = "~K2G";
constexpr const char* kJBFileRecordTempExtension = ".tmp";

class cIJBPersistDBRecordDirectoryFile : public cIJBUnknown {
public:
    // The bytes the record holds (the file read, or what was written so far);
    // 0xFFFFFFFF when not open.
    virtual uint32_t GetSize() = 0;
    // Reading records only: exactly n bytes (false when fewer are left).
    virtual bool Read(void* buffer, uint32_t n) = 0;
    // Writing records only.
    virtual bool Write(const void* buffer, uint32_t n) = 0;
    // Reading records only: at most n bytes; the count read (0 otherwise).
    virtual uint32_t ReadAvailable(void* buffer, uint32_t n) = 0;
    // Writing records only: the count written (0 otherwise).
    virtual uint32_t WriteCounted(const void* buffer, uint32_t n) = 0;
    // The position when open; else 0 and false.
    virtual bool GetPosition(uint32_t& position) = 0;
    // origin 0 from the start, 1 from the current position, 2 from the end;
    // refused when not open or when the target lies past the end.
    virtual bool Seek(uint32_t position, uint32_t origin) = 0;
    // Writing: pushes buffered bytes to the temporary file. Reading: true.
    virtual bool Flush() = 0;
    // New strings with a reference for the caller; false when not open.
    virtual bool GetPathString(cIJBString** out) = 0;
    virtual bool GetFileName(cIJBString** out) = 0;  // name and extension
    virtual bool GetExtension(cIJBString** out) = 0;
    // Opens the record on the file at path with one of the kinds above.
    virtual bool Open(const cJBResourceKey& key, const cIJBString& path, int32_t kind) = 0;
    // Keeps what was written: the temporary file replaces the target (a
    // create never replaces a file that appeared meanwhile). The record's own
    // Commit and Abort hand it back to its segment, which then calls these.
    virtual bool CommitFile() = 0;
    // Drops what was written; the target stays as it was. False for a record
    // that reads (it has nothing to drop) and when not open.
    virtual bool AbortFile() = 0;

protected:
    ~cIJBPersistDBRecordDirectoryFile() = default;
};

class cJBDBRecordDirectoryFile final : public cJBDBRecord, public cIJBPersistDBRecordDirectoryFile {
public:
    // Owned by segment (may be null); count 0 when made.
    explicit cJBDBRecordDirectoryFile(cIJBPersistDBSegment* segment);

    // 0x856C8D04 beside the ids of every record.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    uint32_t GetSize() override;
    bool Read(void* buffer, uint32_t n) override;
    bool Write(const void* buffer, uint32_t n) override;
    uint32_t ReadAvailable(void* buffer, uint32_t n) override;
    uint32_t WriteCounted(const void* buffer, uint32_t n) override;
    bool GetPosition(uint32_t& position) override;
    bool Seek(uint32_t position, uint32_t origin) override;
    bool Flush() override;
    bool GetPathString(cIJBString** out) override;
    bool GetFileName(cIJBString** out) override;
    bool GetExtension(cIJBString** out) override;
    bool Open(const cJBResourceKey& key, const cIJBString& path, int32_t kind) override;
    bool CommitFile() override;
    bool AbortFile() override;

    // The file's length, for every kind.
    bool SetLength(uint32_t size) override;
    // 0xFFFFFFFF when not open.
    uint32_t GetPosition() override;
    // Moves within the record's bytes (never past their end), for every kind:
    // a writing record holds its own copy, so moving back cannot harm the
    // target.
    bool SetPosition(uint32_t position) override;
    bool Skip(uint32_t n) override;
    bool SeekBy(int32_t delta) override;

    bool IsOpen() const { return mOpen; }
    int32_t GetKind() const { return mKind; }
    // The temporary file of a writing record (empty otherwise).
    const cXKString& GetTempPath() const { return mTempPath; }

protected:
    // Runs AbortFile when still open.
    ~cJBDBRecordDirectoryFile() override;
    void ReleaseContents() override;

private:
    bool SeekAbsolute(int64_t target);
    cXKFile* Active() const;  // the file the record's bytes are in
    void DropTemp();

    bool mOpen = false;
    int32_t mKind = kJBFileRecordNone;
    cXKString mPath;
    cXKString mTempPath;
    cXKFile* mFile = nullptr;  // held; the target (reading) or the temporary file (writing)
};
