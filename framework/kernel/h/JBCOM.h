#pragma once
// The component object: every component is created by a 32-bit class id and
// reached through 32-bit interface ids. Class ids come from directors (see
// JBCOMDirector.h), which form a tree under the program director, and from
// component libraries added at run time.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBFrameWork;
class cIJBString;
class cIJBCOM;

constexpr uint32_t kJBIID_cIJBCOM = 0x4241330D;
constexpr uint32_t kJBIID_cIJBCOMDirector = 0xA21EE941;
constexpr uint32_t kJBIID_cIJBCOMLibrary = 0x07D4922E;
// The service id of the component object as a system service.
constexpr uint32_t kJBServiceID_COM = 0xA3CD8DB3;
constexpr int32_t kJBServicePriority_COM = 10000000;
// The class id that stands for the framework object itself.
constexpr uint32_t kJBCLSID_FrameWork = 1000;
// The director id of the program director.
constexpr uint32_t kJBDirectorID_Program = 0xA3CAD79A;

// A class factory of kind 1: makes a new object with a count of 0.
using JBCOMCreatorFn = cIJBUnknown* (*)();
// A class factory of kind 2: answers the interface id into out itself.
using JBCOMCallbackFn = bool (*)(uint32_t iid, void** out);
// Called for every class id a director provides, with the class's version.
using JBCOMEnumClassFn = void (*)(uint32_t classId, uint32_t version, JBWord user);

// A registry of class factories with child directors. Directors are static
// objects: Release never deletes them.
class cIJBCOMDirector : public cIJBUnknown {
public:
    // Stores the component object, its framework and the library path, then
    // passes both on to every child. False for a null COM.
    virtual bool InitializeCOM(cIJBCOM* com, const cIJBString& libraryPath) = 0;
    virtual bool OnStart(cIJBCOM* com) = 0;
    // Children first, then the director's own class ids in its map's order.
    virtual void EnumClassObjects(JBCOMEnumClassFn function, JBWord user) = 0;
    // Children in order of addition first, then the director's own factories.
    virtual bool GetClassObject(uint32_t classId, uint32_t iid, void** out) = 0;
    virtual bool CanUnloadNow() = 0;
    virtual bool Reserved8() = 0;
    virtual uint32_t GetRefCount() = 0;
    // Drops one count while above 0; never deletes.
    virtual uint32_t RemoveRef() = 0;
    virtual cIJBFrameWork* GetFrameWork() = 0;
    virtual cIJBCOM* GetCOM() = 0;
    virtual uint32_t GetDirectorID() = 0;
    virtual void GetLibraryPath(cIJBString& out) = 0;
    virtual uint32_t Reserved15() = 0;

protected:
    virtual ~cIJBCOMDirector() = default;
};

// One component library file known to the component object. The component
// object owns the record; Release never deletes it.
class cIJBCOMLibrary : public cIJBUnknown {
public:
    virtual bool GetPath(cIJBString& out) = 0;
    // The director that the library's entry point returned; null while the
    // library is not loaded. No reference is taken.
    virtual cIJBCOMDirector* GetDirector() = 0;
    // The platform module handle; null while not loaded.
    virtual void* GetModule() = 0;
    virtual bool IsLoaded() = 0;

protected:
    virtual ~cIJBCOMLibrary() = default;
};

using JBCOMEnumLibraryFn = bool (*)(cIJBCOMLibrary* library, JBWord user);

class cIJBCOM : public cIJBUnknown {
public:
    // Component libraries first, then class id 1000 (the framework itself),
    // then the program director's tree. Unknown ids: false, out untouched.
    virtual bool GetClassObject(uint32_t classId, uint32_t iid, void** out) = 0;
    virtual cIJBFrameWork* GetFrameWork() = 0;
    // Adds and loads a component library once per path (case-sensitive).
    virtual bool AddLibrary(const cIJBString& path) = 0;
    virtual void FreeUnusedLibraries() = 0;
    // Ids from the seconds since 2 February 1997 (low 29 bits) and a
    // distinguishing number (top 3 bits); at most eight per second.
    virtual bool NewUniqueId(uint32_t& out) = 0;
    virtual bool NewUniqueIds(uint32_t* ids, uint32_t count) = 0;
    virtual bool Init() = 0;
    virtual void Shutdown() = 0;
    virtual void SetServiceRunning(bool running) = 0;
    // Visits the libraries in path order while the function returns true.
    virtual void EnumLibraries(JBCOMEnumLibraryFn function, JBWord user) = 0;
    // With a null array, stores the number of libraries in count; else fills
    // at most count entries (each with a reference) and stores how many.
    virtual uint32_t GetLibraries(cIJBCOMLibrary** libraries, uint32_t& count) = 0;

protected:
    ~cIJBCOM() = default;
};

// The component object. The framework object embeds one; it is a system
// service too (service id kJBServiceID_COM), whose part QueryInterface hands
// out for the system-service interface id. Release never deletes it.
class cJBCOM final : public cIJBCOM {
public:
    cJBCOM();
    ~cJBCOM();
    cJBCOM(const cJBCOM&) = delete;
    cJBCOM& operator=(const cJBCOM&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    bool GetClassObject(uint32_t classId, uint32_t iid, void** out) override;
    cIJBFrameWork* GetFrameWork() override;
    bool AddLibrary(const cIJBString& path) override;
    void FreeUnusedLibraries() override;
    bool NewUniqueId(uint32_t& out) override;
    bool NewUniqueIds(uint32_t* ids, uint32_t count) override;
    bool Init() override;
    void Shutdown() override;
    void SetServiceRunning(bool running) override;
    void EnumLibraries(JBCOMEnumLibraryFn function, JBWord user) override;
    uint32_t GetLibraries(cIJBCOMLibrary** libraries, uint32_t& count) override;

    bool IsInitialized() const;

    struct Impl;

private:
    Impl* mImpl;
};

// The component object of the program (the program director's COM), or null
// before the framework has set one up.
cIJBCOM* GetCOM();

// A new object of the class through the component object, as interface I
// (iid), with one reference for the caller; null when the class is not there.
template <class I>
I* JBNewThroughCOM(uint32_t classId, uint32_t iid) {
    void* out = nullptr;
    cIJBCOM* com = GetCOM();
    if (!com || !com->GetClassObject(classId, iid, &out))
        return nullptr;
    return static_cast<I*>(out);
}

// The name under which the program treats itself when it loads optional
// libraries: every library is linked into the one executable.
const char* GetModuleName();

// The entry point of the executable and of every component library: the
// library's director. The executable's answers the program director.
extern "C" __attribute__((visibility("default"))) cIJBCOMDirector* JBDllGetJBCOMDirector();
