#pragma once
// The director base: a registry of class factories with child directors, and
// the program's director tree built from it.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/system/h/JBMemory.h"
#include "framework/text/h/JBString.h"

// Each library's director derives from this base, registers its factories
// in its constructor and overrides GetDirectorID (and usually OnStart).
// Directors are static objects: counts never delete them. The second
// interface is the framework hook; every hook answers true here.
class cJBCOMDirector : public cIJBCOMDirector, public cIJBFrameWorkHook {
public:
    cJBCOMDirector();
    cJBCOMDirector(const cJBCOMDirector&) = delete;
    cJBCOMDirector& operator=(const cJBCOMDirector&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    bool InitializeCOM(cIJBCOM* com, const cIJBString& libraryPath) override;
    bool OnStart(cIJBCOM* com) override;
    void EnumClassObjects(JBCOMEnumClassFn function, JBWord user) override;
    bool GetClassObject(uint32_t classId, uint32_t iid, void** out) override;
    // True only while nothing holds a reference to the director and every
    // child agrees.
    bool CanUnloadNow() override;
    bool Reserved8() override;
    uint32_t GetRefCount() override;
    uint32_t RemoveRef() override;
    cIJBFrameWork* GetFrameWork() override;
    cIJBCOM* GetCOM() override;
    uint32_t GetDirectorID() override = 0;
    void GetLibraryPath(cIJBString& out) override;
    uint32_t Reserved15() override;
    ~cJBCOMDirector() override;

    bool OnFrameWorkStarting() override;
    bool PreAppInit() override;
    bool OnAppStarted() override;
    bool OnShutdownBegin() override;
    bool OnAppShutDown() override;
    bool OnServicesShutDown() override;
    bool OnAbortiveQuit() override;
    bool OnUnused() override;

    // Initialises the child with this director's COM and library path, enters
    // the child's own children here first, then the child itself. A director
    // that is already a child is not entered twice, so building the tree again
    // after a restart leaves it as it was.
    void AddDirector(cJBCOMDirector* child);
    // The first registration of a class id stays.
    void RegisterClassFactory(uint32_t classId, JBCOMCreatorFn creator);
    void RegisterClassCallback(uint32_t classId, JBCOMCallbackFn callback);

    // Clears the COM object (and its framework) when it is com, so that a
    // static director keeps no destroyed component object.
    void ForgetCOM(const cIJBCOM* com);

    // Child directors in order of addition (not counted).
    const std::vector<cJBCOMDirector*, JBAllocator<cJBCOMDirector*>>& GetChildren() const {
        return mChildren;
    }

protected:
    enum FactoryKind : uint32_t { kFactoryCreator = 1, kFactoryCallback = 2 };
    struct Factory {
        void* function;
        uint32_t kind;
    };
    void RegisterFactory(uint32_t classId, void* function, uint32_t kind);

    uint32_t mRefCount = 0;
    cXKString mLibraryPath;
    cIJBCOM* mCOM = nullptr;
    cIJBFrameWork* mFrameWork = nullptr;
    std::vector<cJBCOMDirector*, JBAllocator<cJBCOMDirector*>> mChildren;
    std::unordered_map<uint32_t, Factory, std::hash<uint32_t>, std::equal_to<uint32_t>,
                       JBAllocator<std::pair<const uint32_t, Factory>>>
        mFactories;
};

// A director whose id is given at construction; the stand-in for a library
// whose classes are not there yet, and the base of small directors.
class cJBPlainDirector : public cJBCOMDirector {
public:
    explicit cJBPlainDirector(uint32_t directorId) : mDirectorId(directorId) {}
    uint32_t GetDirectorID() override { return mDirectorId; }

private:
    uint32_t mDirectorId;
};

// The director the executable exports: the root of the tree. The component
// object falls back to it for every class id no component library provides.
class cJBProgramDirector final : public cJBCOMDirector {
public:
    cJBProgramDirector();
    ~cJBProgramDirector() override;
    uint32_t GetDirectorID() override;
    // The program director while it exists; null before the first
    // GetProgramDirector and after its destruction at exit.
    static cJBProgramDirector* GetIfBuilt();
    // Takes the framework from GetFrameWork(); true when there is one.
    virtual bool UpdateFrameWork();
};

// Built on first use, destroyed at exit.
cJBProgramDirector* GetProgramDirector();

// Directors of framework libraries (built on first use, destroyed at exit).
// Each library defines its own getter beside its classes.
cJBCOMDirector* GetFrameWorkClassDirector();
cJBCOMDirector* GetKernelDirector();
cJBCOMDirector* GetGeometryDirector();
cJBCOMDirector* GetXMLParserDirector();

// The directors of the program's libraries above the framework. The program
// hands their getters down at start-up so that the framework never links
// upward; a null table or a null getter leaves that director out.
struct sJBProgramDirectorTable {
    using Getter = cJBCOMDirector* (*)();
    Getter getGraphicsDirector = nullptr;      // the scene module
    Getter getGfxLibraryDirector = nullptr;    // the graphics device library
    Getter getDraw2DDirector = nullptr;
    Getter getGameUIDirector = nullptr;
    Getter getPersistenceDirector = nullptr;
    Getter getKynCOMDirector = nullptr;        // the simulator
    Getter getRoutingDirector = nullptr;
    Getter getWebServicesDirector = nullptr;
    Getter getAudioCOMDirector = nullptr;
    Getter getScriptDirector = nullptr;
    Getter getScriptDirectorB = nullptr;
    Getter getVideoCaptureDirector = nullptr;
};
// The table is not copied: it must outlive its use (a static of the program).
void SetProgramDirectorTable(const sJBProgramDirectorTable* table);
const sJBProgramDirectorTable* GetProgramDirectorTable();

// Adds the ten library directors to the given director in the program's
// order: kernel, geometry, graphics device, 2D drawing, game UI,
// persistence, simulator, routing, XML parser, web services.
void AddProgramDirectors(cJBCOMDirector& director);
// Starts those directors and the scene module's director (fifth), results
// ignored.
void StartProgramDirectors(cIJBCOM* com);
// Adds the scene module's director to the given director.
void AddPersonSceneDirector(cJBCOMDirector& director);
// Unless the framework's command line has the switch "nosound", adds the
// audio director to the program director and returns its OnStart's answer.
// True when nothing was done.
bool AddAudioDirectorUnlessNoSound();
