#pragma once
// Database segments: stores of records addressed by resource key (package
// files, folders of loose files, the game's own segments), all behind one
// interface, and the base class they derive from.
//
// Every public record operation of cJBDBSegment takes the segment's
// recursive lock, calls the protected Do operation of the same name through
// the virtual table and returns its answer unchanged; a segment class
// overrides only the Do operations. The lock is recursive, so a Do operation
// may call public operations of its own segment.

#include <cstdint>

#include "framework/kernel/h/JBPersist.h"
#include "framework/system/h/JBMemory.h"
#include "framework/system/h/XKLock.h"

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

// A filter that accepts the keys of one type, or of one type and group.
// Count 0 when made.
class cJBDBKeyTypeFilter final : public cIJBPersistDBKeyFilter, public cJBHeapObject {
public:
    explicit cJBDBKeyTypeFilter(uint32_t type) : mType(type) {}
    cJBDBKeyTypeFilter(uint32_t type, uint32_t group) : mType(type), mGroup(group), mMatchGroup(true) {}
    cJBDBKeyTypeFilter(const cJBDBKeyTypeFilter&) = delete;
    cJBDBKeyTypeFilter& operator=(const cJBDBKeyTypeFilter&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    bool Accept(const cJBResourceKey& key) override {
        return key.type == mType && (!mMatchGroup || key.group == mGroup);
    }

private:
    ~cJBDBKeyTypeFilter() = default;
    uint32_t mRefCount = 0;
    uint32_t mType;
    uint32_t mGroup = 0;
    bool mMatchGroup = false;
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

// Holds a segment's lock through its own Lock and Unlock slots, so that a
// segment class that replaces them is honoured.
class cJBDBSegmentHold {
public:
    explicit cJBDBSegmentHold(cIJBPersistDBSegment& segment) : mSegment(segment) { mSegment.Lock(); }
    ~cJBDBSegmentHold() { mSegment.Unlock(); }
    cJBDBSegmentHold(const cJBDBSegmentHold&) = delete;
    cJBDBSegmentHold& operator=(const cJBDBSegmentHold&) = delete;

private:
    cIJBPersistDBSegment& mSegment;
};

class cJBDBSegment : public cIJBPersistDBSegment, public cJBHeapObject {
public:
    cJBDBSegment() = default;
    cJBDBSegment(const cJBDBSegment&) = delete;
    cJBDBSegment& operator=(const cJBDBSegment&) = delete;

    // Ids 1 and 0x656B8F0C; classes add their own.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    // At zero the count becomes 1 (calls made while closing cannot reach
    // zero again) and Delete runs.
    uint32_t Release() override;
    bool Init() override;
    // Releases the cache segment and the key translator.
    bool Shutdown() override;
    int32_t Lock() override;
    int32_t Unlock() override;
    uint32_t GetSegmentID() override;
    bool SetSegmentID(const uint32_t& id) override;
    bool SetCacheSegment(cIJBPersistDBSegment* segment) override;
    uint32_t GetRecordCount(cIJBPersistDBKeyFilter* filter) override;
    uint32_t GetRecordKeys(JBResourceKeyList& out, cIJBPersistDBKeyFilter* filter) override;
    bool HasRecord(const cJBResourceKey& key) override;
    int32_t GetRecordSize(const cJBResourceKey& key) override;
    bool OpenRecord(const cJBResourceKey& key, cIJBPersistDBRecord** out, uint32_t access) override;
    bool OpenRecordCreate(const cJBResourceKey& key, cIJBPersistDBRecord** out) override;
    bool CloseRecord(cIJBPersistDBRecord* record) override;
    bool AbortRecord(cIJBPersistDBRecord* record) override;
    bool DeleteRecord(const cJBResourceKey& key) override;
    int32_t ReadRecord(const cJBResourceKey& key, void* buffer, uint32_t& size) override;
    bool WriteRecord(const cJBResourceKey& key, const void* data, uint32_t size) override;
    uint32_t GetFileStamp() override;
    bool GetRecordStamp(const cJBResourceKey& key, uint32_t& out) override;
    bool SetKeyTranslator(cIJBPersistDBKeyTranslator* translator) override;
    bool GetKeyTranslator(cIJBPersistDBKeyTranslator** out) override;
    void Delete() override;

    cXKCriticalSection& GetLock() { return mLock; }
    bool IsInitialised() const { return mInitialised; }
    cIJBPersistDBSegment* GetCacheSegment() const { return mCacheSegment; }

protected:
    // Releases the cache segment and the translator; a concrete segment
    // closes its store in its own destructor.
    ~cJBDBSegment() override;

    virtual bool DoHasRecord(const cJBResourceKey& key) = 0;
    virtual int32_t DoGetRecordSize(const cJBResourceKey& key) = 0;
    virtual bool DoOpenRecord(const cJBResourceKey& key, cIJBPersistDBRecord** out, uint32_t access) = 0;
    virtual bool DoOpenRecordCreate(const cJBResourceKey& key, cIJBPersistDBRecord** out) = 0;
    virtual bool DoCloseRecord(cIJBPersistDBRecord* record) = 0;
    virtual bool DoAbortRecord(cIJBPersistDBRecord* record) = 0;
    virtual bool DoDeleteRecord(const cJBResourceKey& key) = 0;
    virtual int32_t DoReadRecord(const cJBResourceKey& key, void* buffer, uint32_t& size) = 0;
    virtual bool DoWriteRecord(const cJBResourceKey& key, const void* data, uint32_t size) = 0;
    virtual uint32_t DoGetRecordCount(cIJBPersistDBKeyFilter* filter) = 0;
    virtual uint32_t DoGetRecordKeys(JBResourceKeyList& out, cIJBPersistDBKeyFilter* filter) = 0;
    // 0.
    virtual uint32_t DoGetFileStamp();
    // 0 and true for a key the segment has.
    virtual bool DoGetRecordStamp(const cJBResourceKey& key, uint32_t& out);
    // Holds the new translator.
    virtual bool DoSetKeyTranslator(cIJBPersistDBKeyTranslator* translator);
    // The held translator with a reference; false without one.
    virtual bool DoGetKeyTranslator(cIJBPersistDBKeyTranslator** out);

    volatile uint32_t mRefCount = 0;
    cXKCriticalSection mLock;
    cIJBPersistDBSegment* mCacheSegment = nullptr;       // held
    cIJBPersistDBKeyTranslator* mKeyTranslator = nullptr;  // held
    uint32_t mSegmentId = 0;
    bool mInitialised = false;
};
