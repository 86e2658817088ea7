#pragma once
// The resource database as the framework sees it: the resource manager with
// its whole operation table, and the record through which a resource's bytes
// are read and written. The persistence library implements them; framework
// code (localized strings, the markup reader) calls them through the cached
// accessors GetResourceManager and GetPersistServiceShared.
//
// Every operation reports failure by its result (false, null, -1 for sizes
// that can be unknown); nothing throws.

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBPersistKey.h"
#include "framework/kernel/h/JBUnknown.h"

class cIJBPersistDBSegment;
class cIJBPersistResource;
class cIJBResourceCache;
class cIJBResourceFactory;
class cIJBPersistDBKeyFilter;
class cIJBString;
class cIJBVariant;
class cXKIStream;
class cXKOStream;

using JBResourceKeyList = std::vector<cJBResourceKey>;

// Access flags of a record.
constexpr uint8_t kJBRecordAccessRead = 1;
constexpr uint8_t kJBRecordAccessWrite = 2;
constexpr uint8_t kJBRecordAccessReadWrite = 3;

// ---------------------------------------------------------------- records

// A record handed out by a segment: its key, its access and its bytes. A
// record belongs to the thread that opened it until Commit (keep what was
// written) or Abort (drop it) hands it back to its segment; after either it
// has no segment, and a second Commit or Abort fails.
class cIJBPersistDBRecord : public cIJBUnknown {
public:
    virtual const cJBResourceKey* GetKey() = 0;
    virtual bool SetKey(const cJBResourceKey& key) = 0;
    // 1 read, 2 write, 3 both; 0 once the record went back.
    virtual uint8_t GetAccessFlags() = 0;
    virtual bool Commit() = 0;
    virtual bool Abort() = 0;
    // Raw bytes at the position; a read never returns part of what it asked.
    virtual bool Read(void* buffer, uint32_t n) = 0;
    virtual bool Write(const void* buffer, uint32_t n) = 0;
    virtual uint32_t GetSize() = 0;
    // Writable records cut or extend their bytes; read views refuse.
    virtual bool SetLength(uint32_t size) = 0;
    virtual uint32_t GetPosition() = 0;
    virtual bool SetPosition(uint32_t position) = 0;
    virtual bool Skip(uint32_t n) = 0;
    // QueryInterface on the owning segment; false without one.
    virtual bool QuerySegment(uint32_t iid, void** out) = 0;
    virtual void SetSegment(cIJBPersistDBSegment* segment) = 0;
    // Status bits belong to the segment that owns the record.
    virtual bool TestStatus(uint8_t bits) = 0;
    virtual void SetStatus(uint8_t bits, bool on) = 0;

protected:
    virtual ~cIJBPersistDBRecord() = default;

public:
    virtual void SetAccess(uint8_t access) = 0;
};

// The typed view of a record. With byte-order flag 1 values are stored as in
// memory (little-endian); with 0 the integers are byte-swapped (floats never
// are). Strings are a uint32 byte count and UTF-8 bytes; variants a uint32
// stream type code and the value. A typed read that fails leaves its output
// undefined.
class cIJBPersistDBSerialRecord : public cIJBUnknown {
public:
    virtual cIJBPersistDBRecord* GetRecord() = 0;  // no reference added
    virtual bool ReadBytes(void* buffer, uint32_t n) = 0;
    virtual bool ReadUint8(uint8_t& v) = 0;
    virtual bool ReadData(void* buffer, uint32_t n) = 0;
    virtual bool ReadSint8(int8_t& v) = 0;
    virtual bool ReadUint16Array(uint16_t* p, uint32_t n) = 0;
    virtual bool ReadUint16(uint16_t& v) = 0;
    virtual bool ReadSint16Array(int16_t* p, uint32_t n) = 0;
    virtual bool ReadSint16(int16_t& v) = 0;
    virtual bool ReadUint32Array(uint32_t* p, uint32_t n) = 0;
    virtual bool ReadUint32(uint32_t& v) = 0;
    virtual bool ReadSint32Array(int32_t* p, uint32_t n) = 0;
    virtual bool ReadSint32(int32_t& v) = 0;
    virtual bool ReadUint64Array(uint64_t* p, uint32_t n) = 0;
    virtual bool ReadUint64(uint64_t& v) = 0;
    virtual bool ReadSint64Array(int64_t* p, uint32_t n) = 0;
    virtual bool ReadSint64(int64_t& v) = 0;
    virtual bool ReadFloatArray(float* p, uint32_t n) = 0;
    virtual bool ReadFloat(float& v) = 0;
    virtual bool ReadDoubleArray(double* p, uint32_t n) = 0;
    virtual bool ReadDouble(double& v) = 0;
    // Accepts the uint32-count form and the older forms stored in content
    // (UTF-16 with a 0x10 top byte, a 7-bit length, bare text).
    virtual bool ReadString(cIJBString& out) = 0;
    virtual bool ReadUint32x3(uint32_t& a, uint32_t& b, uint32_t& c) = 0;
    // A new variant with one reference for the caller.
    virtual bool ReadVariant(cIJBVariant** out) = 0;
    virtual bool Read(void* buffer, uint32_t n) = 0;
    virtual bool WriteBytes(const void* buffer, uint32_t n) = 0;
    virtual bool WriteUint8(uint8_t v) = 0;
    virtual bool WriteData(const void* buffer, uint32_t n) = 0;
    virtual bool WriteSint8(int8_t v) = 0;
    virtual bool WriteUint16Array(const uint16_t* p, uint32_t n) = 0;
    virtual bool WriteUint16(uint16_t v) = 0;
    virtual bool WriteSint16Array(const int16_t* p, uint32_t n) = 0;
    virtual bool WriteSint16(int16_t v) = 0;
    virtual bool WriteUint32Array(const uint32_t* p, uint32_t n) = 0;
    virtual bool WriteUint32(uint32_t v) = 0;
    virtual bool WriteSint32Array(const int32_t* p, uint32_t n) = 0;
    virtual bool WriteSint32(int32_t v) = 0;
    virtual bool WriteUint64Array(const uint64_t* p, uint32_t n) = 0;
    virtual bool WriteUint64(uint64_t v) = 0;
    virtual bool WriteSint64Array(const int64_t* p, uint32_t n) = 0;
    virtual bool WriteSint64(int64_t v) = 0;
    virtual bool WriteFloatArray(const float* p, uint32_t n) = 0;
    virtual bool WriteFloat(float v) = 0;
    virtual bool WriteDoubleArray(const double* p, uint32_t n) = 0;
    virtual bool WriteDouble(double v) = 0;
    virtual bool WriteString(const cIJBString& text) = 0;
    virtual bool WriteUint32x3(uint32_t a, uint32_t b, uint32_t c) = 0;
    // Fails for the pointer and interface kinds, which have no stored form.
    virtual bool WriteVariant(const cIJBVariant& value) = 0;
    virtual bool Write(const void* buffer, uint32_t n) = 0;
    virtual uint32_t GetSize() = 0;
    virtual bool SetLength(uint32_t size) = 0;
    virtual uint32_t GetPosition() = 0;
    virtual bool SetPosition(uint32_t position) = 0;
    virtual bool SeekBy(int32_t delta) = 0;
    virtual bool ReadElements(void* buffer, uint32_t elementSize, uint32_t count) = 0;
    virtual bool WriteElements(const void* buffer, uint32_t elementSize, uint32_t count) = 0;
    // WriteString / ReadString, then the stream part for chaining; a failure
    // marks the record failed, which the stream parts report.
    virtual cXKOStream* WriteStringChained(const cIJBString& text) = 0;
    virtual cXKOStream* GetOutputStream() = 0;
    virtual cXKIStream* ReadStringChained(cIJBString& out) = 0;
    // Access 0, no segment, position 0, contents released.
    virtual void Detach() = 0;
    virtual void SetFailed(uint8_t failed) = 0;

protected:
    ~cIJBPersistDBSerialRecord() = default;
};

// ---------------------------------------------------------------- resource manager

using JBSegmentCallbackFn = bool (*)(cIJBPersistDBSegment* segment, JBWord user);

// The resource manager: factories by resource type, the ordered segments in
// which records are looked up (the first holding a key answers), and the
// caches of loaded resources. Options are handed unchanged to the factory.
class cIJBPersistResourceManager : public cIJBUnknown {
public:
    virtual bool GetResource(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t option1,
                             uint32_t option2) = 0;
    // From a cache, else loaded (from segment, or the first segment holding
    // the key when it is null) and cached.
    virtual bool GetResourceFromSegment(const cJBResourceKey& key, uint32_t iid, void** out,
                                        uint32_t option1, uint32_t option2,
                                        cIJBPersistDBSegment* segment) = 0;
    // Neither looked up in nor added to a cache.
    virtual bool LoadResourceUncached(const cJBResourceKey& key, uint32_t iid, void** out,
                                      uint32_t option1, uint32_t option2) = 0;
    // A new empty resource under an invented key {type, 0, n, 0}, cached.
    virtual bool CreateResourceOfType(uint32_t type, uint32_t iid, void** out, uint32_t option1,
                                      uint32_t option2) = 0;
    virtual bool CreateResourceWithKey(const cJBResourceKey& key, uint32_t iid, void** out,
                                       uint32_t option1, uint32_t option2) = 0;
    virtual bool AddResource(cIJBPersistResource* resource) = 0;
    virtual bool AddResourceWithKey(const cJBResourceKey& key, cIJBPersistResource* resource) = 0;
    virtual bool ReleaseResource(const cJBResourceKey& key) = 0;
    virtual bool IsResourceLoaded(const cJBResourceKey& key) = 0;
    virtual bool SaveResources(const JBResourceKeyList& keys, cIJBPersistDBSegment* segment) = 0;
    virtual bool SaveResourceByKey(const cJBResourceKey& key, cIJBPersistDBSegment* segment) = 0;
    virtual bool SaveResource(cIJBPersistResource* resource, const cJBResourceKey& key,
                              cIJBPersistDBSegment* segment) = 0;
    virtual bool HasRecord(const cJBResourceKey& key) = 0;
    // The counts returned are those of keys appended.
    virtual uint32_t GetLoadedResourceKeys(JBResourceKeyList& out, cIJBPersistDBKeyFilter* filter) = 0;
    virtual uint32_t GetLoadedResourceKeysOfType(JBResourceKeyList& out, uint32_t type) = 0;
    virtual uint32_t GetRecordKeys(JBResourceKeyList& out, cIJBPersistDBKeyFilter* filter) = 0;
    virtual uint32_t GetRecordKeysOfType(JBResourceKeyList& out, uint32_t type) = 0;
    // A null factory is created through the component object by class id.
    virtual bool RegisterFactory(uint32_t factoryClassId, uint32_t type, cIJBResourceFactory* factory) = 0;
    virtual bool UnregisterFactory(uint32_t factoryClassId) = 0;
    virtual bool GetFactoryForType(uint32_t type, cIJBResourceFactory** out) = 0;
    virtual bool GetFactoryForKey(const cJBResourceKey& key, cIJBResourceFactory** out) = 0;
    virtual bool GetFactoryForResource(cIJBPersistResource* resource, cIJBResourceFactory** out) = 0;
    virtual uint32_t GetFactoryCount() = 0;
    virtual cIJBResourceFactory* GetFactoryByIndex(uint32_t index) = 0;  // no reference added
    virtual bool AddSegment(cIJBPersistDBSegment* segment) = 0;
    virtual bool AddSegmentFront(cIJBPersistDBSegment* segment) = 0;
    virtual bool AddSegmentBack(cIJBPersistDBSegment* segment) = 0;
    virtual bool RemoveSegment(cIJBPersistDBSegment* segment) = 0;
    virtual bool HasSegment(cIJBPersistDBSegment* segment) = 0;
    virtual bool FlushSegments() = 0;
    virtual bool FindSegmentByID(uint32_t id, cIJBPersistDBSegment** out) = 0;
    virtual bool FindSegmentWithRecord(const cJBResourceKey& key, cIJBPersistDBSegment** out) = 0;
    virtual uint32_t GetSegmentCount() = 0;
    virtual cIJBPersistDBSegment* GetSegmentByIndex(uint32_t index) = 0;  // no reference added
    virtual bool ForEachSegment(JBSegmentCallbackFn callback, JBWord user) = 0;
    // The number of segments; a non-null array receives at most count of
    // them (each with a reference) and count the number filled.
    virtual uint32_t GetSegments(cIJBPersistDBSegment** segments, uint32_t& count) = 0;
    // Opens the record in the first segment holding the key, for reading, or
    // for reading and writing.
    virtual bool OpenRecord(const cJBResourceKey& key, cIJBPersistDBRecord** out, bool write) = 0;
    // Commits the record and drops the caller's reference (record becomes
    // null); the Commit's answer.
    virtual bool CloseRecord(const cJBResourceKey& key, cIJBPersistDBRecord*& record) = 0;
    virtual bool AddCache(cIJBResourceCache* cache) = 0;
    virtual bool RemoveCache(cIJBResourceCache* cache) = 0;
    virtual bool GetAutoPurge() = 0;
    virtual bool SetAutoPurge(bool on) = 0;
    virtual bool PurgeCaches() = 0;
    virtual bool SetCacheSegment(cIJBPersistDBSegment* segment) = 0;
    virtual cIJBPersistDBSegment* GetCacheSegment() = 0;  // no reference added
    virtual bool FlushCacheSegment() = 0;

protected:
    // The steps the public operations run through, so that a derived
    // manager can replace them.
    virtual bool FindCached(const cJBResourceKey& key, uint32_t iid, void** out) = 0;
    virtual bool CacheResource(const cJBResourceKey& key, cIJBPersistResource* resource) = 0;
    virtual bool CreateEmptyResource(const cJBResourceKey& key, uint32_t iid, void** out,
                                     uint32_t option1, uint32_t option2) = 0;
    virtual bool LoadResource(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t option1,
                              uint32_t option2, cIJBPersistDBSegment* segment) = 0;
    virtual bool LoadFromSegment(const cJBResourceKey& key, cIJBResourceFactory* factory,
                                 cIJBPersistDBSegment* segment, uint32_t iid, void** out,
                                 uint32_t option1, uint32_t option2) = 0;

    ~cIJBPersistResourceManager() = default;
};
