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
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/system/h/JBMemory.h"
#include "framework/system/h/XKLock.h"

class cIJBString;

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
