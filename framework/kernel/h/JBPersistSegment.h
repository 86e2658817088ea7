#pragma once
// The database segment interface: every store of records (a package file, a
// folder of loose files, the game's own segments) answers it. Declared where
// the framework can call it, since the game's persistence system hands
// segments to framework code (the owner of stored keys, the segment holding
// a key); the persistence library implements it.

#include <cstdint>

#include "framework/kernel/h/JBPersist.h"

class cIJBString;

// Turns resource keys into the keys a store keeps, and back.
class cIJBPersistDBKeyTranslator : public cIJBUnknown {
public:
    virtual bool ToFileKey(const cJBResourceKey& in, cJBResourceKey& out) = 0;
    virtual bool ToResourceKey(const cJBResourceKey& in, cJBResourceKey& out) = 0;

protected:
    ~cIJBPersistDBKeyTranslator() = default;
};

class cIJBPersistDBKeyFilter : public cIJBUnknown {
public:
    virtual bool Accept(const cJBResourceKey& key) = 0;

protected:
    ~cIJBPersistDBKeyFilter() = default;
};

// The size answer for a key a segment does not know.
constexpr int32_t kJBRecordSizeUnknown = -1;

class cIJBPersistDBSegment : public cIJBUnknown {
public:
    // Nothing opens before Init.
    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    // Write implies read. Fails when open already, without a path, before
    // Init, or when neither is asked.
    virtual bool Open(bool read, bool write) = 0;
    // The access to open with at the first operation that needs the store.
    virtual bool SetOpenMode(bool read, bool write) = 0;
    virtual bool IsOpen() = 0;
    virtual bool IsOpenForWrite() = 0;
    // Takes back open records (storing those opened for writing), flushes
    // when open for writing and closes the store.
    virtual bool Close() = 0;
    virtual bool Flush() = 0;
    virtual bool GetPath(cIJBString& out) = 0;
    // Refused while open.
    virtual bool SetPath(const cIJBString& path) = 0;
    virtual int32_t Lock() = 0;
    virtual int32_t Unlock() = 0;
    virtual uint32_t GetSegmentID() = 0;
    virtual bool SetSegmentID(const uint32_t& id) = 0;
    virtual bool SetCacheSegment(cIJBPersistDBSegment* segment) = 0;
    // A null filter accepts every key.
    virtual uint32_t GetRecordCount(cIJBPersistDBKeyFilter* filter) = 0;
    // Appends in the store's order; the number appended.
    virtual uint32_t GetRecordKeys(JBResourceKeyList& out, cIJBPersistDBKeyFilter* filter) = 0;
    virtual bool HasRecord(const cJBResourceKey& key) = 0;
    // The size a reader sees; kJBRecordSizeUnknown for an unknown key.
    virtual int32_t GetRecordSize(const cJBResourceKey& key) = 0;
    // access 1 read, 2 write (starting from the stored bytes). A key open for
    // writing cannot be opened again.
    virtual bool OpenRecord(const cJBResourceKey& key, cIJBPersistDBRecord** out, uint32_t access) = 0;
    virtual bool OpenRecordCreate(const cJBResourceKey& key, cIJBPersistDBRecord** out) = 0;
    // Takes the record back, keeping (Close) or dropping (Abort) its writes.
    virtual bool CloseRecord(cIJBPersistDBRecord* record) = 0;
    virtual bool AbortRecord(cIJBPersistDBRecord* record) = 0;
    virtual bool DeleteRecord(const cJBResourceKey& key) = 0;
    // A null buffer sets size to 0 and answers the record's size; else copies
    // at most size bytes and answers the count. -1 (size 0) for an unknown
    // key or one open for writing.
    virtual int32_t ReadRecord(const cJBResourceKey& key, void* buffer, uint32_t& size) = 0;
    virtual bool WriteRecord(const cJBResourceKey& key, const void* data, uint32_t size) = 0;
    virtual uint32_t GetFileStamp() = 0;
    virtual bool GetRecordStamp(const cJBResourceKey& key, uint32_t& out) = 0;
    virtual bool SetKeyTranslator(cIJBPersistDBKeyTranslator* translator) = 0;
    virtual bool GetKeyTranslator(cIJBPersistDBKeyTranslator** out) = 0;

protected:
    virtual ~cIJBPersistDBSegment() = default;

public:
    // Destroys the object (its last Release comes here).
    virtual void Delete() = 0;
};
