#pragma once
// Loaded resources and the factories that make them.
//
// A resource is a reference-counted object with its resource key. A factory
// turns an open record into a resource of its type and writes a resource
// back into a record; concrete factories fill only the three Do operations.
// A factory may be called from the background opener and the main thread at
// once: its public operations and its count run under the factory lock.

#include <cstdint>

#include "framework/kernel/h/JBPersist.h"
#include "framework/system/h/JBMemory.h"
#include "framework/system/h/XKLock.h"

// ---------------------------------------------------------------- resources

class cIJBPersistResource : public cIJBUnknown {
public:
    virtual void GetKey(cJBResourceKey& out) = 0;
    virtual bool SetKey(const cJBResourceKey& key) = 0;
    virtual uint32_t GetType() = 0;
    virtual uint32_t GetGroup() = 0;
    virtual uint32_t GetInstance() = 0;
    virtual bool SetType(uint32_t type) = 0;
    virtual bool SetGroup(uint32_t group) = 0;
    virtual bool SetInstance(uint32_t instance) = 0;
    virtual uint32_t GetRefCount() = 0;

protected:
    virtual ~cIJBPersistResource() = default;
};

// The base of loaded resources: a count changed by locked adds (resources
// are shared between the loader threads and the main thread) and the key,
// written only while the resource is being made. A new resource has count 0
// and an all-zero key. Derived resources add their slots after these.
class cJBPersistResource : public cIJBPersistResource, public cJBHeapObject {
public:
    cJBPersistResource() = default;
    cJBPersistResource(const cJBPersistResource&) = delete;
    cJBPersistResource& operator=(const cJBPersistResource&) = delete;

    // Ids 1 and 0x456B8F1D.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    // Deletes the object when the count it finds is 0 or 1.
    uint32_t Release() override;
    void GetKey(cJBResourceKey& out) override;
    bool SetKey(const cJBResourceKey& key) override;
    uint32_t GetType() override;
    uint32_t GetGroup() override;
    uint32_t GetInstance() override;
    bool SetType(uint32_t type) override;
    bool SetGroup(uint32_t group) override;
    bool SetInstance(uint32_t instance) override;
    uint32_t GetRefCount() override;

protected:
    ~cJBPersistResource() override = default;

    volatile uint32_t mRefCount = 0;
    cJBResourceKey mKey;
};

// ---------------------------------------------------------------- factories

class cIJBResourceFactory : public cIJBUnknown {
public:
    // A resource made from an open record: created (through CreateResource
    // when an option is non-zero, else DoCreateResource), given the record's
    // key and read from it, then asked for iid. False leaves no resource.
    virtual bool CreateFromRecord(cIJBPersistDBRecord* record, uint32_t iid, void** out, uint32_t optionA,
                                  uint32_t optionB) = 0;
    // An empty resource of the type; the options are the factory's own.
    virtual bool CreateResource(uint32_t type, uint32_t iid, void** out, uint32_t optionA,
                                uint32_t optionB) = 0;
    // The record's typed view filled into / written from the resource; false
    // when the record has no typed view.
    virtual bool ReadResource(cIJBPersistResource* resource, cIJBPersistDBRecord* record) = 0;
    virtual bool WriteResource(cIJBPersistResource* resource, cIJBPersistDBRecord* record) = 0;

protected:
    virtual ~cIJBResourceFactory() = default;

public:
    // CreateFromRecord with both options 0.
    virtual bool CreateFromRecord(cIJBPersistDBRecord* record, uint32_t iid, void** out) = 0;

protected:
    virtual bool DoCreateResource(uint32_t type, uint32_t iid, void** out) = 0;
    virtual bool DoReadResource(cIJBPersistResource* resource, cIJBPersistDBSerialRecord* record) = 0;
    virtual bool DoWriteResource(cIJBPersistResource* resource, cIJBPersistDBSerialRecord* record) = 0;
};

// The base of factories. A new factory has count 0.
class cJBResourceFactory : public cIJBResourceFactory, public cJBHeapObject {
public:
    cJBResourceFactory() = default;
    cJBResourceFactory(const cJBResourceFactory&) = delete;
    cJBResourceFactory& operator=(const cJBResourceFactory&) = delete;

    // Ids 1 and 0xA56B8F17.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    // A count below 2 destroys the factory and answers 0.
    uint32_t Release() override;
    using cIJBResourceFactory::CreateFromRecord;
    bool CreateFromRecord(cIJBPersistDBRecord* record, uint32_t iid, void** out, uint32_t optionA,
                          uint32_t optionB) override;
    bool CreateResource(uint32_t type, uint32_t iid, void** out, uint32_t optionA, uint32_t optionB) override;
    bool ReadResource(cIJBPersistResource* resource, cIJBPersistDBRecord* record) override;
    bool WriteResource(cIJBPersistResource* resource, cIJBPersistDBRecord* record) override;
    bool CreateFromRecord(cIJBPersistDBRecord* record, uint32_t iid, void** out) override;

    cXKCriticalSection& GetLock() { return mLock; }

protected:
    ~cJBResourceFactory() override = default;

    uint32_t mRefCount = 0;
    cXKCriticalSection mLock;
};
