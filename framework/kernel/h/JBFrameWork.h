#pragma once
// The framework object: the spine of the program. One exists per run; it owns
// the COM object, the service table, the hook list, the tick and idle lists,
// the command line and the standard streams, and carries the program through
// its fifteen states: start-up 0 to 6, run 7, shut-down 8 to 14.
//
// Entry code calls, in this order: SetGlobalFrameWork, SetGlobalApp,
// FrameWorkStartUp; FrameWorkRun only when the start succeeded; then always
// FrameWorkShutDown. After the shut-down the same framework object may be
// started again.

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBSystemService.h"
#include "framework/kernel/h/JBUnknown.h"
#include "framework/system/h/JBMemory.h"
#include "framework/system/h/JBRefCount.h"

class cIJBCommandLine;
class cIJBCOM;
class cIJBObjectVisitor;
class cXKCriticalSection;
class cXKIStream;
class cXKOStream;
class cIJBApplication;

constexpr uint32_t kJBIID_cIJBFrameWork = 101;
constexpr uint32_t kJBIID_cIJBFrameWorkW32 = 0x23EA70A1;
constexpr uint32_t kJBIID_cIJBFrameWorkHook = 0x03FA40BF;
constexpr uint32_t kJBIID_cIJBApplication = 102;
constexpr uint32_t kJBIID_cIJBExceptionPrompt = 0xA4B30150;

// The standard streams of the framework.
constexpr int32_t kJBStdOut = 0;
constexpr int32_t kJBStdErr = 1;
constexpr int32_t kJBStdIn = 2;

// Asks whether an exception about to be thrown should go ahead.
class cIJBExceptionPrompt : public cIJBUnknown {
public:
    // True for "Yes" (and when the box itself cannot be shown). A null file
    // reads "not specified".
    virtual bool Prompt(const char* sourceFile, int32_t line) = 0;

protected:
    ~cIJBExceptionPrompt() = default;
};

// How the framework tells every COM director of its stages. The framework
// ignores the results.
class cIJBFrameWorkHook : public cIJBUnknown {
public:
    virtual bool OnFrameWorkStarting() = 0;
    virtual bool PreAppInit() = 0;
    virtual bool OnAppStarted() = 0;
    virtual bool OnShutdownBegin() = 0;
    virtual bool OnAppShutDown() = 0;
    virtual bool OnServicesShutDown() = 0;
    virtual bool OnAbortiveQuit() = 0;
    // Present in every hook; the framework never calls it.
    virtual bool OnUnused() = 0;

protected:
    ~cIJBFrameWorkHook() = default;
};

class cIJBFrameWork : public cIJBUnknown {
public:
    // False for null, for an id already taken (the first service wins) and
    // while the service list is being copied or a lookup runs.
    virtual bool RegisterService(cIJBSystemService* service) = 0;
    // Takes the service out of the tick and idle lists and the tables.
    virtual bool UnregisterService(cIJBSystemService* service) = 0;
    // Queries the service for iid; the caller owns the reference. Unknown
    // ids: false, out untouched.
    virtual bool FindService(uint32_t serviceId, uint32_t iid, void** out) = 0;
    // Calls visitor->Visit(service's base interface, a, b) for every service,
    // in descending priority.
    virtual bool ForEachService(cIJBObjectVisitor* visitor, JBWord a, JBWord b) = 0;
    virtual bool AddHook(cIJBFrameWorkHook* hook) = 0;
    virtual bool RemoveHook(cIJBFrameWorkHook* hook) = 0;
    virtual bool AddTickService(cIJBSystemService* service) = 0;
    virtual bool RemoveTickService(cIJBSystemService* service) = 0;
    virtual bool AddIdleService(cIJBSystemService* service) = 0;
    virtual bool RemoveIdleService(cIJBSystemService* service) = 0;
    virtual int32_t GetIdleInterval() = 0;
    // Values of 0 or below become 1.
    virtual void SetIdleInterval(int32_t interval) = 0;
    // One walk of the tick list.
    virtual bool Tick(uint32_t tickCount) = 0;
    // One idle step: a tick, and every interval-th step a walk of the idle
    // list.
    virtual bool Idle() = 0;
    virtual bool IsIdleEnabled() = 0;
    virtual void SetIdleEnabled(bool enabled) = 0;
    // Ends the message loop with the exit code.
    virtual void Quit(int32_t exitCode) = 0;
    // Ends the process at once; no service is shut down.
    virtual void AbortiveQuit(int32_t exitCode) = 0;
    virtual cIJBCommandLine* GetCommandLine() = 0;
    virtual bool GetReservedFlag() = 0;
    virtual cIJBCOM* GetCOMObject() = 0;
    virtual int32_t GetState() = 0;
    virtual int32_t GetUserValue() = 0;
    virtual int32_t GetUserValueAlias1() = 0;  // same as GetUserValue
    virtual int32_t GetUserValueAlias2() = 0;  // same as GetUserValue
    virtual void SetUserValue(int32_t value) = 0;
    // Also sets JBFRAMEWORK_DEBUG_LEVEL in the environment.
    virtual void SetDebugLevel(int32_t level) = 0;
    virtual int32_t GetDebugLevel() = 0;
    // Each creates its default stream on first use (a discarding output
    // stream, an always-failing input stream). No reference for the caller.
    virtual cXKOStream* GetStdOut() = 0;
    virtual cXKOStream* GetStdErr() = 0;
    virtual cXKIStream* GetStdIn() = 0;
    virtual bool QueryStdStream(int32_t kind, uint32_t iid, void** out) = 0;
    // A null stream empties the slot. False when the stream does not answer
    // the output (kinds 0, 1) or input (kind 2) stream id; the slot is then
    // empty.
    virtual bool SetStdStream(int32_t kind, cIJBUnknown* stream) = 0;
    virtual void SetApplication(cIJBApplication* app) = 0;
    virtual cIJBApplication* GetApplication() = 0;
    // The error box for a caught exception's text.
    virtual void ReportException(const char* text) = 0;
    virtual cIJBExceptionPrompt* GetExceptionPrompt() = 0;
    virtual ~cIJBFrameWork() = default;
    virtual bool StartServicesHigh() = 0;
    virtual bool StartServicesMid() = 0;
    virtual bool StartServicesLow() = 0;
    virtual bool StopServicesLow() = 0;
    virtual bool StopServicesMid() = 0;
    virtual bool StopServicesHigh() = 0;
    virtual void Reserved() = 0;
    // The main loop; returns the exit code.
    virtual int32_t MessagePump() = 0;
};

// The framework's second face, for window-system code.
class cIJBFrameWorkW32 : public cIJBUnknown {
public:
    virtual cIJBFrameWork* GetFrameWork() = 0;
    virtual JBWord GetInstanceHandle() = 0;
    virtual JBWord GetMainWindow() = 0;
    // Called by the main window when it is created.
    virtual void SetMainWindow(JBWord window) = 0;

protected:
    ~cIJBFrameWorkW32() = default;
};

// The application as the framework drives it.
class cIJBApplication : public cIJBUnknown {
public:
    // The object that owns this interface.
    virtual cIJBUnknown* GetOwner() = 0;
    // Forwarded to the framework.
    virtual bool RegisterService(cIJBSystemService* service) = 0;
    virtual const char* GetName() = 0;
    // Start state 1; false fails the start.
    virtual bool LoadLocalePackages() = 0;
    // After the low band has started.
    virtual bool PostAppInit() = 0;
    // True when the application ran the main loop itself.
    virtual bool Run() = 0;
    // First thing of the shut-down.
    virtual bool AppShutdown() = 0;
    virtual cIJBFrameWork* GetFrameWork() = 0;
    virtual void PostStartDirectors() = 0;
    virtual void StartDirectors() = 0;
    // Start state 0; false fails the start.
    virtual bool CreateFrameWorkServices() = 0;
    // The resource configuration hook; the framework does not call it.
    virtual bool LoadResourceConfig() = 0;

protected:
    ~cIJBApplication() = default;
};

// The framework object. The game derives its own framework from it and
// overrides Tick, the band walks and MessagePump; everything here calls those
// through the interface, so the overrides take effect everywhere.
class cJBFrameWork : public cIJBFrameWork, public cIJBFrameWorkW32, public cJBHeapObject {
public:
    using ServiceList = std::vector<cJBRefPtr<cIJBSystemService>, JBAllocator<cJBRefPtr<cIJBSystemService>>>;
    using ServicePointers = std::vector<cIJBSystemService*, JBAllocator<cIJBSystemService*>>;

    cJBFrameWork();
    ~cJBFrameWork() override;
    cJBFrameWork(const cJBFrameWork&) = delete;
    cJBFrameWork& operator=(const cJBFrameWork&) = delete;

    // cIJBUnknown: ids 1 and 101 give the primary interface, 0x23EA70A1 the
    // window-system one. The framework is never deleted by Release.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    // cIJBFrameWork
    bool RegisterService(cIJBSystemService* service) override;
    bool UnregisterService(cIJBSystemService* service) override;
    bool FindService(uint32_t serviceId, uint32_t iid, void** out) override;
    bool ForEachService(cIJBObjectVisitor* visitor, JBWord a, JBWord b) override;
    bool AddHook(cIJBFrameWorkHook* hook) override;
    bool RemoveHook(cIJBFrameWorkHook* hook) override;
    bool AddTickService(cIJBSystemService* service) override;
    bool RemoveTickService(cIJBSystemService* service) override;
    bool AddIdleService(cIJBSystemService* service) override;
    bool RemoveIdleService(cIJBSystemService* service) override;
    int32_t GetIdleInterval() override;
    void SetIdleInterval(int32_t interval) override;
    bool Tick(uint32_t tickCount) override;
    bool Idle() override;
    bool IsIdleEnabled() override;
    void SetIdleEnabled(bool enabled) override;
    void Quit(int32_t exitCode) override;
    void AbortiveQuit(int32_t exitCode) override;
    cIJBCommandLine* GetCommandLine() override;
    bool GetReservedFlag() override;
    cIJBCOM* GetCOMObject() override;
    int32_t GetState() override;
    int32_t GetUserValue() override;
    int32_t GetUserValueAlias1() override;
    int32_t GetUserValueAlias2() override;
    void SetUserValue(int32_t value) override;
    void SetDebugLevel(int32_t level) override;
    int32_t GetDebugLevel() override;
    cXKOStream* GetStdOut() override;
    cXKOStream* GetStdErr() override;
    cXKIStream* GetStdIn() override;
    bool QueryStdStream(int32_t kind, uint32_t iid, void** out) override;
    bool SetStdStream(int32_t kind, cIJBUnknown* stream) override;
    void SetApplication(cIJBApplication* app) override;
    cIJBApplication* GetApplication() override;
    void ReportException(const char* text) override;
    cIJBExceptionPrompt* GetExceptionPrompt() override;
    bool StartServicesHigh() override;
    bool StartServicesMid() override;
    bool StartServicesLow() override;
    bool StopServicesLow() override;
    bool StopServicesMid() override;
    bool StopServicesHigh() override;
    void Reserved() override;
    int32_t MessagePump() override;

    // cIJBFrameWorkW32
    cIJBFrameWork* GetFrameWork() override;
    JBWord GetInstanceHandle() override;
    JBWord GetMainWindow() override;
    void SetMainWindow(JBWord window) override;

    // Every registered service, each with a reference, ascending or
    // descending by start priority. Descending, equal priorities come out
    // in the reverse of their registration order.
    void CopyServiceList(ServiceList& list, bool ascending);

    // The life-cycle steps that the free functions below drive.
    bool StartUp(const cIJBCommandLine& commandLine, bool quitWithoutMessage);
    bool RunMain();
    bool ShutDown();

    cXKCriticalSection& GetLock();

protected:
    enum class eServiceBand { kHigh, kMid, kLow };
    // Starting and stopping one service of a band: Init then mark it
    // running, Shutdown then mark it stopped. A derived framework changes
    // what that means for some services without repeating the band walks.
    virtual bool StartBandService(cIJBSystemService* service, eServiceBand band);
    virtual bool StopBandService(cIJBSystemService* service);
    // For a derived Tick: raises the tick walk depth and copies the tick list
    // (no references: the graveyard keeps removed services alive) ...
    void BeginTickWalk(ServicePointers& copy);
    // ... and lowers it, emptying the graveyard after the outermost walk.
    void EndTickWalk();
    void SetState(int32_t state);
    // For a derived MessagePump: true when the framework was started to quit
    // without a quit message and Quit was called; exitCode receives its code.
    bool TakeQuitRequest(int32_t& exitCode);

private:
    struct Data;
    Data* mData;
};

// The framework, or null before SetGlobalFrameWork and after the shut-down.
// No reference for the caller.
cIJBFrameWork* GetFrameWork();
// Takes two references on the framework; the shut-down drops both.
void SetGlobalFrameWork(cJBFrameWork* framework);
// Takes one reference on the application; the shut-down drops it.
void SetGlobalApp(cIJBApplication* app);
// Start states 0 to 6. True when the start succeeded and the exit code is 0.
bool FrameWorkStartUp(const cIJBCommandLine& commandLine, bool quitWithoutMessage);
// State 7 and the main loop. True when the exit code is 0 afterwards.
bool FrameWorkRun();
// States 8 to 14, then the globals (and every cached service accessor) are
// cleared. True when the exit code is 0.
bool FrameWorkShutDown();

// The program's exit code: 0 at start-up, -1 after a failed start, else what
// ended the main loop.
int32_t GetFrameWorkExitCode();
void SetFrameWorkExitCode(int32_t exitCode);
