#pragma once
// Object graph streams: how a resource made of many linked objects (the
// scene graph's resources) is stored in one record and rebuilt.
//
// The record holds a table of the other resources the graph links to, a
// table of the type ids of the objects it is made of (object 0 is the
// resource itself), then each object's own data. A link inside the data is
// an index into one of the two tables, so shared and cyclic links are
// written once and rebuilt exactly:
//   0xFFFF0001, dependency count, per dependency group, instance,
//   instance-high and type; object count; the type ids; the objects' data.
// Older records start with the dependency count itself (three words a
// dependency, no instance-high), or with 0xFFFF0000 and the count.
//
// Inside the data: a boolean is one byte; numbers, strings (a base-128 byte
// count, then the bytes) and arrays are the framework stream's forms; a link
// is a present byte, then an external byte and a 32-bit index; an embedded
// object is its type id (0 for none) followed by its data.
//
// Writers and readers may be kept for many graphs; a graph written or read
// from inside another (a dependency loaded while a record is read) works on
// its own tables, so links always resolve against the innermost graph.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBString;
class cISGResource;
class cISGSerializable;
class cXKIStream;
class cXKOStream;
struct cSGTypeDescriptor;

constexpr uint32_t kJBCLSID_cJBObjectGraphWriter = 0xBB100367;
constexpr uint32_t kJBCLSID_cJBObjectGraphReader = 0x5B101E6B;
constexpr uint32_t kJBCLSID_cJBObjectGraphCollector = 0xBB194C78;
constexpr uint32_t kJBIID_cIJBObjectWriteStream = 0x1B0AAB0E;
constexpr uint32_t kJBIID_cIJBObjectReadStream = 0xFB0C4344;
constexpr uint32_t kJBIID_cIJBObjectLinkCollector = 0x9B194C66;

constexpr uint32_t kJBObjectGraphMarker = 0xFFFF0001;
// The scene graph's default group: dependencies are also looked up in it.
constexpr uint32_t kJBSceneGraphDefaultGroup = 0x1C0532FA;
// How deep embedded objects and graphs read from inside graphs may nest.
constexpr uint32_t kJBObjectGraphMaxEmbedded = 64;
constexpr uint32_t kJBObjectGraphMaxNested = 16;

// Answered by the writer and by the collector (whose writes go nowhere: it
// only finds the graph's objects and dependencies).
class cIJBObjectWriteStream : public cIJBUnknown {
public:
    // Writes the graph of root into stream. A segment context that answers
    // the game's package interface gives the group value and maps the
    // dependencies' keys.
    virtual void WriteGraph(cISGSerializable* root, cXKOStream* stream, cIJBUnknown* segmentContext) = 0;
    virtual bool WriteBool(bool value) = 0;
    virtual bool WriteUint8(uint8_t value) = 0;
    virtual bool WriteSint8(int8_t value) = 0;
    virtual bool WriteSint16(int16_t value) = 0;
    virtual bool WriteUint16(uint16_t value) = 0;
    virtual bool WriteSint32(int32_t value) = 0;
    virtual bool WriteUint32(uint32_t value) = 0;
    virtual bool WriteFloat(float value) = 0;
    virtual bool WriteDouble(double value) = 0;
    virtual bool WriteBoolArray(const bool* values, uint32_t n) = 0;
    virtual bool WriteUint8Array(const uint8_t* values, uint32_t n) = 0;
    virtual bool WriteSint8Array(const int8_t* values, uint32_t n) = 0;
    virtual bool WriteSint16Array(const int16_t* values, uint32_t n) = 0;
    virtual bool WriteUint16Array(const uint16_t* values, uint32_t n) = 0;
    virtual bool WriteSint32Array(const int32_t* values, uint32_t n) = 0;
    virtual bool WriteUint32Array(const uint32_t* values, uint32_t n) = 0;
    virtual bool WriteFloatArray(const float* values, uint32_t n) = 0;
    virtual bool WriteDoubleArray(const double* values, uint32_t n) = 0;
    virtual bool WriteBytes(const void* bytes, uint32_t n) = 0;
    virtual bool WriteCString(const char* text) = 0;
    virtual bool WriteString(const cIJBString& text) = 0;
    // The object's type id (0 for none), then its own data.
    virtual bool WriteObject(cISGSerializable* object) = 0;
    // A link to any object that answers the serialisable interface.
    virtual bool WriteLink(cIJBUnknown* object) = 0;
    virtual bool WriteLinkTo(cISGSerializable* object) = 0;
    virtual bool WriteTypeDescriptor(const cSGTypeDescriptor& descriptor) = 0;
    // The stream of the graph being written; never null for the collector.
    virtual cXKOStream* GetStream() = 0;
    virtual uint32_t GetGroup() = 0;

protected:
    ~cIJBObjectWriteStream() = default;
};

// The collector's own operations. Objects and dependencies are listed in the
// order their first links were met; object 0 is the root. Items are handed
// out without a reference.
class cIJBObjectLinkCollector : public cIJBObjectWriteStream {
public:
    // Lets the root, objects and dependencies go; the stream stays.
    virtual void Clear() = 0;
    virtual cISGSerializable* GetRoot() = 0;
    virtual uint32_t GetObjectCount() = 0;
    virtual cISGSerializable* GetObject(uint32_t index) = 0;
    virtual int32_t IndexOfObject(cISGSerializable* object) = 0;
    virtual uint32_t GetDependencyCount() = 0;
    virtual cISGResource* GetDependency(uint32_t index) = 0;
    virtual int32_t IndexOfDependency(cISGResource* resource) = 0;

protected:
    virtual ~cIJBObjectLinkCollector() = default;
};

// Answered by the reader. Every read answers whether its bytes were there.
class cIJBObjectReadStream : public cIJBUnknown {
public:
    // Rebuilds the graph of root (a resource) from stream: the dependencies
    // are found through the persistence service, the other objects created
    // through the component object, then every object reads its data. The
    // root is entered in the persistence service under its key while the
    // graph is read, so that dependencies linking back find it. False when
    // the header or a table could not be read (the objects made so far keep
    // what they read).
    virtual bool ReadGraph(cISGSerializable* root, cXKIStream* stream, cIJBUnknown* segmentContext) = 0;
    virtual bool ReadBool(bool& out) = 0;
    virtual bool ReadUint8(uint8_t& out) = 0;
    virtual bool ReadSint8(int8_t& out) = 0;
    virtual bool ReadSint16(int16_t& out) = 0;
    virtual bool ReadUint16(uint16_t& out) = 0;
    virtual bool ReadSint32(int32_t& out) = 0;
    virtual bool ReadUint32(uint32_t& out) = 0;
    virtual bool ReadFloat(float& out) = 0;
    virtual bool ReadDouble(double& out) = 0;
    virtual bool ReadBoolArray(bool* out, uint32_t n) = 0;
    virtual bool ReadUint8Array(uint8_t* out, uint32_t n) = 0;
    virtual bool ReadSint8Array(int8_t* out, uint32_t n) = 0;
    virtual bool ReadSint16Array(int16_t* out, uint32_t n) = 0;
    virtual bool ReadUint16Array(uint16_t* out, uint32_t n) = 0;
    virtual bool ReadSint32Array(int32_t* out, uint32_t n) = 0;
    virtual bool ReadUint32Array(uint32_t* out, uint32_t n) = 0;
    virtual bool ReadFloatArray(float* out, uint32_t n) = 0;
    virtual bool ReadDoubleArray(double* out, uint32_t n) = 0;
    virtual bool ReadString(cIJBString& out) = 0;
    virtual bool Skip(uint32_t n) = 0;
    // An embedded object, created by its type id and asked for iid; out is
    // null for none (true) and for a type that cannot be created (false).
    virtual bool ReadObject(uint32_t iid, void** out) = 0;
    // A link, asked for iid; out is null for an absent link, an entry that
    // could not be loaded or made, or an index outside its table.
    virtual bool ReadLink(uint32_t iid, void** out) = 0;
    virtual bool ReadTypeDescriptor(cSGTypeDescriptor& out) = 0;
    virtual cXKIStream* GetStream() = 0;
    virtual uint32_t GetGroup() = 0;

protected:
    virtual ~cIJBObjectReadStream() = default;
};

// Creators for the component object (count 0).
cIJBUnknown* JBCreateObjectGraphWriter();
cIJBUnknown* JBCreateObjectGraphReader();
cIJBUnknown* JBCreateObjectGraphCollector();
