#pragma once
// Objects that store themselves in object graphs, as the scene graph
// defines them: a serialisable object reads and writes its fields through
// the object graph streams (JBObjectGraph.h) and names the resource it
// belongs to; a resource is a serialisable object with a key of its own.
// The scene graph implements these interfaces and extends the resource
// interface past the slots the streams call.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"
#include "framework/text/h/JBString.h"

class cIJBObjectReadStream;
class cIJBObjectWriteStream;
class cIJBPersistResource;
class cISGResource;

constexpr uint32_t kJBIID_cISGSerializable = 0xBB11A53E;
// The base object interface; the same interface as the serialisable one.
constexpr uint32_t kJBIID_cISGObject = 0x5B0AAA74;
// Both ids answer the one resource interface.
constexpr uint32_t kJBIID_cSGResource = 0x9B11BF70;
constexpr uint32_t kJBIID_cISGResource = 0x9B4BBCA3;

// What a class stores about itself: its name, the class id the component
// object creates it by (0 for an abstract part) and its stored version.
struct cSGTypeDescriptor {
    cXKString name;
    uint32_t typeId = 0;
    uint32_t version = 0;
};

class cISGSerializable : public cIJBUnknown {
public:
    virtual bool Read(cIJBObjectReadStream* reader) = 0;
    virtual void GetTypeDescriptor(cSGTypeDescriptor& out) = 0;
    virtual bool Write(cIJBObjectWriteStream* writer) = 0;
    // The resource the object belongs to (a resource answers itself), or
    // null; no reference added.
    virtual cISGResource* GetResource() = 0;

protected:
    ~cISGSerializable() = default;
};

class cISGResource : public cISGSerializable {
public:
    // The persisted-resource part whose key names the resource; no
    // reference added. Both slots answer the same.
    virtual cIJBPersistResource* GetPersistResource() = 0;
    virtual cIJBPersistResource* GetPersistResourceAgain() = 0;
    // GetResource, or null when hide is set.
    virtual cISGResource* GetResourceIf(bool hide) = 0;
    // Saves the resource into its home segment when it changed since it was
    // last saved; the object writer calls it on every resource a saved graph
    // links to.
    virtual bool UpdateRegistration() = 0;

protected:
    ~cISGResource() = default;
};
