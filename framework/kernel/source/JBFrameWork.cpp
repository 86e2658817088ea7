#include "framework/kernel/h/JBFrameWork.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <unordered_map>
#include <utility>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/XKCallbackThread.h"
#include "framework/system/h/XKLock.h"
#include "framework/text/h/JBCommandLine.h"
#include "platform/h/PlatDebug.h"
#include "platform/h/PlatEnv.h"
#include "platform/h/PlatMessageBox.h"
#include "platform/h/PlatMessageQueue.h"
#include "platform/h/PlatModule.h"
#include "platform/h/PlatThread.h"

namespace {

using ServiceRef = cJBRefPtr<cIJBSystemService>;
using ServiceRefs = cJBFrameWork::ServiceList;
using HookRef = cJBRefPtr<cIJBFrameWorkHook>;
using HookRefs = std::vector<HookRef, JBAllocator<HookRef>>;

// The program-wide globals of the life cycle. The framework pointer is read
// from any thread (every accessor goes through it).
std::atomic<cJBFrameWork*> gFrameWork{nullptr};
cJBFrameWork* gSecondHolder = nullptr;
std::atomic<cIJBApplication*> gApplication{nullptr};
std::atomic<int32_t> gExitCode{0};


// Shows "Module: ...\nLine: ..." and asks whether the exception may go on.
class cJBExceptionPrompt final : public cJBUnknownImplOf<cIJBExceptionPrompt> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBExceptionPrompt*>(this), iid, out,
                                 {kJBIID_cIJBExceptionPrompt}) ||
               cJBUnknownImplOf<cIJBExceptionPrompt>::QueryInterface(iid, out);
    }

    bool Prompt(const char* sourceFile, int32_t line) override {
        // snprintf cuts the text to the buffer: at most 199 characters.
        char text[200];
        std::snprintf(text, sizeof text, "Module: %s\nLine: %d", sourceFile ? sourceFile : "not specified",
                      static_cast<int>(line));
        const int32_t answer = plat::MessageBox(0, text, "Exception about to be thrown, accept?",
                                                plat::kMbYesNo | plat::kMbIconWarning);
        // A box that could not be shown answers 0: let the exception go on.
        return answer == plat::kIdYes || answer == 0;
    }
};

template <class List, class T>
typename List::iterator FindByPointer(List& list, T* item) {
    auto it = list.begin();
    for (; it != list.end(); ++it)
        if (it->Get() == item)
            break;
    return it;
}

// Raises a walk depth for the length of a walk, also when a service throws.
class cWalkDepth {
public:
    cWalkDepth(cJBFrameWork& framework, void (cJBFrameWork::*end)()) : mFrameWork(framework), mEnd(end) {}
    ~cWalkDepth() { (mFrameWork.*mEnd)(); }
    cWalkDepth(const cWalkDepth&) = delete;
    cWalkDepth& operator=(const cWalkDepth&) = delete;

private:
    cJBFrameWork& mFrameWork;
    void (cJBFrameWork::*mEnd)();
};

}  // namespace

struct cJBFrameWork::Data {
    cJBCOM com;
    uint32_t refCount = 0;
    HookRefs hooks;
    // Equal priorities keep their registration order: multimap inserts after
    // equal keys.
    std::multimap<int32_t, ServiceRef, std::less<int32_t>, JBAllocator<std::pair<const int32_t, ServiceRef>>>
        byPriority;
    std::unordered_map<uint32_t, ServiceRef, std::hash<uint32_t>, std::equal_to<uint32_t>,
                       JBAllocator<std::pair<const uint32_t, ServiceRef>>>
        byId;
    ServiceRefs idleList;
    ServiceRefs idleGraveyard;
    ServiceRefs tickList;
    ServiceRefs tickGraveyard;
    std::atomic<bool> idleEnabled{false};
    int32_t idleInterval = 4;
    uint32_t idleCallCount = 0;
    int32_t idlePassCount = 0;
    bool reservedFlag = false;
    std::atomic<int32_t> state{0};
    bool copyingServices = false;
    bool lookingUp = false;
    bool copyingIdle = false;
    bool copyingTick = false;
    std::atomic<bool> copyingHooks{false};
    int32_t idleDepth = 0;
    int32_t tickDepth = 0;
    cXKCriticalSection lock;
    cJBCommandLine commandLine;
    bool quitWithoutMessage = false;
    int32_t userValue = 0;
    cJBRefPtr<cXKOStream> stdOut;
    cJBRefPtr<cXKOStream> stdErr;
    cJBRefPtr<cXKIStream> stdIn;
    std::atomic<int32_t> debugLevel{2};
    cJBRefPtr<cIJBExceptionPrompt> exceptionPrompt;
    bool quitRequested = false;
    int32_t exitValue = 0;
    JBWord instanceHandle = 0;
    std::atomic<JBWord> mainWindow{0};
    // The thread that started the framework: Quit wakes its queue so that a
    // waiting pump sees the request.
    uint32_t mainThread = 0;
};

cJBFrameWork::cJBFrameWork() : mData(new Data) {
    mData->byId.reserve(100);
    mData->exceptionPrompt = new cJBExceptionPrompt;
    mData->instanceHandle = reinterpret_cast<JBWord>(plat::GetProgramModule());
}

cJBFrameWork::~cJBFrameWork() {
    mData->exceptionPrompt.Reset();
    mData->stdOut.Reset();
    mData->stdErr.Reset();
    mData->stdIn.Reset();
    mData->idleList.clear();
    mData->idleGraveyard.clear();
    mData->tickList.clear();
    mData->tickGraveyard.clear();
    mData->byId.clear();
    mData->byPriority.clear();
    mData->hooks.clear();
    if (gFrameWork.load() == this) {
        gFrameWork.store(nullptr);
        gSecondHolder = nullptr;
    }
    delete mData;
}

cXKCriticalSection& cJBFrameWork::GetLock() { return mData->lock; }

// ---------------------------------------------------------------- identity

bool cJBFrameWork::QueryInterface(uint32_t iid, void** out) {
    if (!out)
        return false;
    if (iid == kJBIID_cIJBUnknown || iid == kJBIID_cIJBFrameWork)
        *out = static_cast<cIJBFrameWork*>(this);
    else if (iid == kJBIID_cIJBFrameWorkW32)
        *out = static_cast<cIJBFrameWorkW32*>(this);
    else
        return false;
    AddRef();
    return true;
}

uint32_t cJBFrameWork::AddRef() {
    ScopedLock lock(mData->lock);
    return ++mData->refCount;
}

uint32_t cJBFrameWork::Release() {
    // The framework is a static object of the program: Release never
    // deletes it, nor lets the count fall below 1.
    ScopedLock lock(mData->lock);
    if (mData->refCount < 2)
        return 0;
    return --mData->refCount;
}

// ---------------------------------------------------------------- services

bool cJBFrameWork::RegisterService(cIJBSystemService* service) {
    if (!service)
        return false;
    ScopedLock lock(mData->lock);
    if (mData->copyingServices || mData->lookingUp)
        return false;
    const uint32_t id = service->GetServiceID();
    if (mData->byId.find(id) != mData->byId.end())
        return false;
    mData->byPriority.emplace(service->GetServicePriority(), ServiceRef(service));
    mData->byId.emplace(id, ServiceRef(service));
    return true;
}

bool cJBFrameWork::UnregisterService(cIJBSystemService* service) {
    // Declared before the lock so that the last references go away after it
    // is released: a service's destructor may call back in.
    ServiceRef fromPriority;
    ServiceRef fromId;
    ScopedLock lock(mData->lock);
    if (mData->copyingServices || mData->lookingUp)
        return false;
    RemoveIdleService(service);
    RemoveTickService(service);
    for (auto it = mData->byPriority.begin(); it != mData->byPriority.end(); ++it) {
        if (it->second.Get() == service) {
            fromPriority = std::move(it->second);
            mData->byPriority.erase(it);
            break;
        }
    }
    for (auto it = mData->byId.begin(); it != mData->byId.end(); ++it) {
        if (it->second.Get() == service) {
            fromId = std::move(it->second);
            mData->byId.erase(it);
            break;
        }
    }
    return true;
}

bool cJBFrameWork::FindService(uint32_t serviceId, uint32_t iid, void** out) {
    ScopedLock lock(mData->lock);
    const bool outer = !mData->lookingUp;
    mData->lookingUp = true;
    bool found = false;
    auto it = mData->byId.find(serviceId);
    if (it != mData->byId.end()) {
        try {
            found = it->second->QueryInterface(iid, out);
        } catch (...) {
            if (outer)
                mData->lookingUp = false;
            throw;
        }
    }
    if (outer)
        mData->lookingUp = false;
    return found;
}

void cJBFrameWork::CopyServiceList(ServiceList& list, bool ascending) {
    ScopedLock lock(mData->lock);
    mData->copyingServices = true;
    list.reserve(list.size() + mData->byPriority.size());
    if (ascending) {
        for (auto& entry : mData->byPriority)
            list.push_back(entry.second);
    } else {
        for (auto it = mData->byPriority.rbegin(); it != mData->byPriority.rend(); ++it)
            list.push_back(it->second);
    }
    mData->copyingServices = false;
}

bool cJBFrameWork::ForEachService(cIJBObjectVisitor* visitor, JBWord a, JBWord b) {
    ServiceList list;
    CopyServiceList(list, false);
    if (!visitor)
        return true;
    for (auto& service : list) {
        cJBRefPtr<cIJBUnknown> base;
        if (service->QueryInterface(kJBIID_cIJBUnknown, base.ReceiveInto()))
            visitor->Visit(base.Get(), a, b);
    }
    return true;
}

// ---------------------------------------------------------------- hooks

bool cJBFrameWork::AddHook(cIJBFrameWorkHook* hook) {
    if (!hook)
        return false;
    ScopedLock lock(mData->lock);
    if (mData->copyingHooks.load(std::memory_order_relaxed))
        return false;
    if (FindByPointer(mData->hooks, hook) != mData->hooks.end())
        return false;
    mData->hooks.emplace_back(hook);
    return true;
}

bool cJBFrameWork::RemoveHook(cIJBFrameWorkHook* hook) {
    HookRef removed;
    ScopedLock lock(mData->lock);
    if (mData->copyingHooks.load(std::memory_order_relaxed))
        return false;
    auto it = FindByPointer(mData->hooks, hook);
    if (it == mData->hooks.end())
        return false;
    removed = std::move(*it);
    mData->hooks.erase(it);
    return true;
}

namespace {

// Tells every hook of one stage: the list is copied under the lock and the
// hooks are called without it, so a hook may add or remove hooks.
bool Broadcast(cXKCriticalSection& lockObject, std::atomic<bool>& copying, const HookRefs& hooks,
               bool (cIJBFrameWorkHook::*stage)()) {
    if (copying.load(std::memory_order_relaxed))
        return false;
    HookRefs copy;
    {
        ScopedLock lock(lockObject);
        copying.store(true, std::memory_order_relaxed);
        copy = hooks;
        copying.store(false, std::memory_order_relaxed);
    }
    for (auto& hook : copy)
        (hook.Get()->*stage)();
    return true;
}

}  // namespace

// ---------------------------------------------------------------- tick and idle lists

bool cJBFrameWork::AddTickService(cIJBSystemService* service) {
    if (!service)
        return false;
    ScopedLock lock(mData->lock);
    if (mData->copyingTick)
        return false;
    const uint32_t id = service->GetServiceID();
    const int32_t priority = service->GetServiceTickPriority();
    auto insertAt = mData->tickList.end();
    for (auto it = mData->tickList.begin(); it != mData->tickList.end(); ++it) {
        if ((*it)->GetServiceID() == id)
            return true;
        if (insertAt == mData->tickList.end() && (*it)->GetServiceTickPriority() < priority)
            insertAt = it;
    }
    mData->tickList.insert(insertAt, ServiceRef(service));
    return true;
}

bool cJBFrameWork::RemoveTickService(cIJBSystemService* service) {
    ServiceRef removed;
    ScopedLock lock(mData->lock);
    if (mData->copyingTick)
        return false;
    // A running walk holds plain pointers: keep the service alive until the
    // outermost walk has ended.
    if (mData->tickDepth > 0 && service)
        mData->tickGraveyard.emplace_back(service);
    auto it = FindByPointer(mData->tickList, service);
    if (it == mData->tickList.end())
        return false;
    removed = std::move(*it);
    mData->tickList.erase(it);
    return true;
}

bool cJBFrameWork::AddIdleService(cIJBSystemService* service) {
    if (!service)
        return false;
    ScopedLock lock(mData->lock);
    if (mData->copyingIdle)
        return false;
    if (FindByPointer(mData->idleList, service) != mData->idleList.end())
        return false;
    mData->idleList.emplace_back(service);
    return true;
}

bool cJBFrameWork::RemoveIdleService(cIJBSystemService* service) {
    ServiceRef removed;
    ScopedLock lock(mData->lock);
    if (mData->copyingIdle)
        return false;
    if (mData->idleDepth > 0 && service)
        mData->idleGraveyard.emplace_back(service);
    auto it = FindByPointer(mData->idleList, service);
    if (it == mData->idleList.end())
        return false;
    removed = std::move(*it);
    mData->idleList.erase(it);
    return true;
}

int32_t cJBFrameWork::GetIdleInterval() {
    ScopedLock lock(mData->lock);
    return mData->idleInterval;
}

void cJBFrameWork::SetIdleInterval(int32_t interval) {
    ScopedLock lock(mData->lock);
    mData->idleInterval = interval <= 0 ? 1 : interval;
}

void cJBFrameWork::BeginTickWalk(ServicePointers& copy) {
    ScopedLock lock(mData->lock);
    ++mData->tickDepth;
    mData->copyingTick = true;
    copy.clear();
    copy.reserve(mData->tickList.size());
    for (auto& service : mData->tickList)
        copy.push_back(service.Get());
    mData->copyingTick = false;
}

void cJBFrameWork::EndTickWalk() {
    ServiceRefs buried;
    ScopedLock lock(mData->lock);
    if (mData->tickDepth == 1)
        buried.swap(mData->tickGraveyard);
    --mData->tickDepth;
}

bool cJBFrameWork::Tick(uint32_t tickCount) {
    ServicePointers copy;
    BeginTickWalk(copy);
    cWalkDepth depth(*this, &cJBFrameWork::EndTickWalk);
    for (cIJBSystemService* service : copy)
        service->OnTick(tickCount);
    return true;
}

bool cJBFrameWork::Idle() {
    const uint32_t callCount = mData->idleCallCount++;
    Tick(callCount);

    ServicePointers copy;
    int32_t pass = 0;
    {
        ScopedLock lock(mData->lock);
        ++mData->idleDepth;
        if (mData->idleCallCount % static_cast<uint32_t>(mData->idleInterval) == 0) {
            pass = ++mData->idlePassCount;
            mData->copyingIdle = true;
            copy.reserve(mData->idleList.size());
            for (auto& service : mData->idleList)
                copy.push_back(service.Get());
            mData->copyingIdle = false;
        }
    }
    auto endWalk = [this] {
        ServiceRefs buried;
        ScopedLock lock(mData->lock);
        if (mData->idleDepth == 1)
            buried.swap(mData->idleGraveyard);
        --mData->idleDepth;
    };
    try {
        for (cIJBSystemService* service : copy)
            service->OnIdle(pass);
    } catch (...) {
        endWalk();
        throw;
    }
    endWalk();
    return true;
}

bool cJBFrameWork::IsIdleEnabled() { return mData->idleEnabled.load(std::memory_order_relaxed); }

void cJBFrameWork::SetIdleEnabled(bool enabled) { mData->idleEnabled.store(enabled, std::memory_order_relaxed); }

// ---------------------------------------------------------------- quitting

void cJBFrameWork::Quit(int32_t exitCode) {
    ScopedLock lock(mData->lock);
    if (mData->quitWithoutMessage) {
        mData->quitRequested = true;
        mData->exitValue = exitCode;
        // A pump waiting for input (idle processing off) must look again.
        if (mData->mainThread)
            plat::WakeMessageQueue(mData->mainThread);
    } else {
        plat::PostQuitMessage(exitCode);
    }
}

void cJBFrameWork::AbortiveQuit(int32_t exitCode) {
    plat::DebuggerOutput("cJBFrameWork::AbortiveQuit()\n");
    Broadcast(mData->lock, mData->copyingHooks, mData->hooks, &cIJBFrameWorkHook::OnAbortiveQuit);
    // No worker may still run callbacks while exit() destroys static objects.
    StopAllCallbackThreads();
    plat::DebuggerOutput("cJBFrameWork::AbortiveQuit(): Calling exit().\n");
    std::exit(exitCode);
}

// ---------------------------------------------------------------- plain values

cIJBCommandLine* cJBFrameWork::GetCommandLine() { return &mData->commandLine; }
bool cJBFrameWork::GetReservedFlag() { return mData->reservedFlag; }
cIJBCOM* cJBFrameWork::GetCOMObject() { return &mData->com; }
int32_t cJBFrameWork::GetState() { return mData->state.load(std::memory_order_relaxed); }
void cJBFrameWork::SetState(int32_t state) { mData->state.store(state, std::memory_order_relaxed); }
int32_t cJBFrameWork::GetUserValue() { return mData->userValue; }
int32_t cJBFrameWork::GetUserValueAlias1() { return GetUserValue(); }
int32_t cJBFrameWork::GetUserValueAlias2() { return GetUserValue(); }
void cJBFrameWork::SetUserValue(int32_t value) { mData->userValue = value; }

void cJBFrameWork::SetDebugLevel(int32_t level) {
    mData->debugLevel.store(level, std::memory_order_relaxed);
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(level));
    plat::SetEnv("JBFRAMEWORK_DEBUG_LEVEL", text);
}

int32_t cJBFrameWork::GetDebugLevel() { return mData->debugLevel.load(std::memory_order_relaxed); }

cIJBExceptionPrompt* cJBFrameWork::GetExceptionPrompt() { return mData->exceptionPrompt.Get(); }

void cJBFrameWork::Reserved() {}

// ---------------------------------------------------------------- standard streams

cXKOStream* cJBFrameWork::GetStdOut() {
    ScopedLock lock(mData->lock);
    if (!mData->stdOut)
        mData->stdOut = new cXKNullOStream;
    return mData->stdOut.Get();
}

cXKOStream* cJBFrameWork::GetStdErr() {
    ScopedLock lock(mData->lock);
    if (!mData->stdErr)
        mData->stdErr = new cXKNullOStream;
    return mData->stdErr.Get();
}

cXKIStream* cJBFrameWork::GetStdIn() {
    ScopedLock lock(mData->lock);
    if (!mData->stdIn)
        mData->stdIn = new cXKNullIStream;
    return mData->stdIn.Get();
}

bool cJBFrameWork::QueryStdStream(int32_t kind, uint32_t iid, void** out) {
    ScopedLock lock(mData->lock);
    if (!out)
        return false;
    switch (kind) {
    case kJBStdOut:
        return GetStdOut()->QueryInterface(iid, out);
    case kJBStdErr:
        return GetStdErr()->QueryInterface(iid, out);
    case kJBStdIn:
        return GetStdIn()->QueryInterface(iid, out);
    default:
        return false;
    }
}

bool cJBFrameWork::SetStdStream(int32_t kind, cIJBUnknown* stream) {
    cJBRefPtr<cIJBUnknown> keepStream(stream);
    ScopedLock lock(mData->lock);
    switch (kind) {
    case kJBStdOut:
    case kJBStdErr: {
        cJBRefPtr<cXKOStream>& slot = kind == kJBStdOut ? mData->stdOut : mData->stdErr;
        slot.Reset();
        return !stream || stream->QueryInterface(kJBIID_cXKOStream, slot.ReceiveInto());
    }
    case kJBStdIn:
        mData->stdIn.Reset();
        return !stream || stream->QueryInterface(kJBIID_cXKIStream, mData->stdIn.ReceiveInto());
    default:
        return false;
    }
}

// ---------------------------------------------------------------- application and errors

void cJBFrameWork::SetApplication(cIJBApplication* app) {
    ScopedLock lock(mData->lock);
    gApplication.store(app);
}

cIJBApplication* cJBFrameWork::GetApplication() { return gApplication.load(); }

void cJBFrameWork::ReportException(const char* text) {
    SetIdleEnabled(false);
    plat::MessageBox(0, text ? text : "??? Unknown exception ???", "Exception encountered",
                     plat::kMbOk | plat::kMbIconWarning);
    SetIdleEnabled(true);
}

// ---------------------------------------------------------------- window-system face

cIJBFrameWork* cJBFrameWork::GetFrameWork() { return this; }
JBWord cJBFrameWork::GetInstanceHandle() { return mData->instanceHandle; }
JBWord cJBFrameWork::GetMainWindow() { return mData->mainWindow.load(std::memory_order_relaxed); }
void cJBFrameWork::SetMainWindow(JBWord window) { mData->mainWindow.store(window, std::memory_order_relaxed); }

// ---------------------------------------------------------------- bands

bool cJBFrameWork::StartServicesHigh() {
    // The application is a service too; it starts in its own band.
    cIJBSystemService* appService = nullptr;
    if (cIJBApplication* app = GetApplication())
        app->QueryInterface(kJBIID_cIJBSystemService, reinterpret_cast<void**>(&appService));
    RegisterService(appService);
    if (appService)
        appService->Release();

    ServiceList list;
    CopyServiceList(list, false);
    for (auto& service : list) {
        if (!JBServiceInHighBand(service->GetServicePriority()))
            break;
        StartBandService(service.Get(), eServiceBand::kHigh);
    }
    return true;
}

bool cJBFrameWork::StartServicesMid() {
    ServiceList list;
    CopyServiceList(list, false);
    for (auto& service : list) {
        const int32_t priority = service->GetServicePriority();
        if (JBServiceInHighBand(priority))
            continue;
        if (JBServiceInLowBand(priority))
            break;
        if (StartBandService(service.Get(), eServiceBand::kMid))
            continue;
        // Only the application failing its start fails the program's start.
        cIJBApplication* app = nullptr;
        if (service->QueryInterface(kJBIID_cIJBApplication, reinterpret_cast<void**>(&app))) {
            app->Release();
            return false;
        }
    }
    return true;
}

bool cJBFrameWork::StartServicesLow() {
    ServiceList list;
    CopyServiceList(list, false);
    for (auto& service : list) {
        if (JBServiceInLowBand(service->GetServicePriority()))
            StartBandService(service.Get(), eServiceBand::kLow);
    }
    return true;
}

bool cJBFrameWork::StartBandService(cIJBSystemService* service, eServiceBand) {
    if (!service->Init())
        return false;
    service->SetServiceRunning(true);
    return true;
}

bool cJBFrameWork::StopBandService(cIJBSystemService* service) {
    if (!service->Shutdown())
        return false;
    service->SetServiceRunning(false);
    return true;
}

bool cJBFrameWork::StopServicesLow() {
    ServiceList list;
    CopyServiceList(list, true);
    bool result = true;
    for (auto& service : list) {
        if (!JBServiceInLowBand(service->GetServicePriority()))
            break;
        result = StopBandService(service.Get()) && result;
    }
    return result;
}

bool cJBFrameWork::StopServicesMid() {
    ServiceList list;
    CopyServiceList(list, true);
    bool result = true;
    for (auto& service : list) {
        const int32_t priority = service->GetServicePriority();
        if (JBServiceInLowBand(priority))
            continue;
        if (JBServiceInHighBand(priority))
            break;
        result = StopBandService(service.Get()) && result;
    }
    return result;
}

bool cJBFrameWork::StopServicesHigh() {
    ServiceList list;
    CopyServiceList(list, true);
    bool result = true;
    for (auto& service : list) {
        if (JBServiceInHighBand(service->GetServicePriority()))
            result = StopBandService(service.Get()) && result;
    }
    return result;
}

// ---------------------------------------------------------------- main loop

int32_t cJBFrameWork::MessagePump() {
    for (;;) {
        if (!IsIdleEnabled())
            plat::WaitMessage();
        plat::Message message;
        while (plat::PeekMessage(message, 0, 0, 0, plat::kPmRemove)) {
            if (message.message == plat::kWmQuit) {
                const auto exitCode = static_cast<int32_t>(message.wParam);
                gExitCode.store(exitCode);
                return exitCode;
            }
            // Window messages are handed to their windows by the window
            // system; messages posted to the thread itself have no receiver
            // here.
        }
        if (IsIdleEnabled())
            Idle();
        int32_t exitValue = 0;
        if (!TakeQuitRequest(exitValue))
            continue;
        gExitCode.store(exitValue);
        return exitValue;
    }
}

bool cJBFrameWork::TakeQuitRequest(int32_t& exitCode) {
    ScopedLock lock(mData->lock);
    if (!mData->quitWithoutMessage || !mData->quitRequested)
        return false;
    exitCode = mData->exitValue;
    return true;
}

// ---------------------------------------------------------------- life cycle

bool cJBFrameWork::StartUp(const cIJBCommandLine& commandLine, bool quitWithoutMessage) {
    SetState(0);
    // A new start in the same process begins with a clean slate.
    gExitCode.store(0);
    {
        ScopedLock lock(mData->lock);
        mData->commandLine = cJBCommandLine(commandLine);
        PutProgramPathFirst(mData->commandLine, nullptr);
        mData->quitWithoutMessage = quitWithoutMessage;
        mData->quitRequested = false;
        mData->exitValue = 0;
        mData->idleCallCount = 0;
        mData->idlePassCount = 0;
        mData->mainThread = plat::CurrentThreadId();
    }
    plat::EnsureMessageQueue();

    auto fail = [] {
        gExitCode.store(-1);
        return false;
    };

    if (mData->com.Init())
        mData->com.SetServiceRunning(true);
    cIJBSystemService* comService = nullptr;
    if (mData->com.QueryInterface(kJBIID_cIJBSystemService, reinterpret_cast<void**>(&comService))) {
        RegisterService(comService);
        comService->Release();
    }

    // Without an application the framework still runs its own life cycle,
    // as with an application that keeps every default.
    cIJBApplication* app = GetApplication();
    if (app && !app->CreateFrameWorkServices())
        return fail();
    if (app) {
        app->StartDirectors();
        app->PostStartDirectors();
    }

    SetState(1);
    if (app && !app->LoadLocalePackages()) {
        mData->com.Shutdown();
        return fail();
    }

    Broadcast(mData->lock, mData->copyingHooks, mData->hooks, &cIJBFrameWorkHook::OnFrameWorkStarting);
    SetState(2);
    SetState(3);
    StartServicesHigh();
    Broadcast(mData->lock, mData->copyingHooks, mData->hooks, &cIJBFrameWorkHook::PreAppInit);
    SetState(4);
    if (!StartServicesMid())
        return fail();
    SetIdleEnabled(true);
    SetState(5);
    StartServicesLow();
    SetState(6);
    app = GetApplication();
    if (app)
        app->PostAppInit();
    Broadcast(mData->lock, mData->copyingHooks, mData->hooks, &cIJBFrameWorkHook::OnAppStarted);
    return gExitCode.load() == 0;
}

bool cJBFrameWork::RunMain() {
    cIJBApplication* app = GetApplication();
    SetState(7);
    if (!app || !app->Run())
        MessagePump();
    return gExitCode.load() == 0;
}

bool cJBFrameWork::ShutDown() {
    cIJBApplication* app = GetApplication();
    SetState(8);
    SetState(9);
    SetState(10);
    Broadcast(mData->lock, mData->copyingHooks, mData->hooks, &cIJBFrameWorkHook::OnShutdownBegin);
    if (app)
        app->AppShutdown();
    StopServicesLow();
    SetState(11);
    StopServicesMid();
    Broadcast(mData->lock, mData->copyingHooks, mData->hooks, &cIJBFrameWorkHook::OnAppShutDown);
    SetState(12);
    StopServicesHigh();
    SetIdleEnabled(false);
    Broadcast(mData->lock, mData->copyingHooks, mData->hooks, &cIJBFrameWorkHook::OnServicesShutDown);

    // The tables are emptied under the lock; the references are dropped
    // after it, when no walk or lookup can see the half-emptied tables.
    {
        ServiceRefs idle, idleBuried, tick, tickBuried, byPriority;
        decltype(mData->byId) byId;
        {
            ScopedLock lock(mData->lock);
            idle.swap(mData->idleList);
            idleBuried.swap(mData->idleGraveyard);
            tick.swap(mData->tickList);
            tickBuried.swap(mData->tickGraveyard);
            byId.swap(mData->byId);
            mData->byId.reserve(100);
            for (auto& entry : mData->byPriority)
                byPriority.push_back(std::move(entry.second));
            mData->byPriority.clear();
        }
    }
    {
        HookRefs hooks;
        ScopedLock lock(mData->lock);
        hooks.swap(mData->hooks);
    }
    {
        ScopedLock lock(mData->lock);
        mData->com.Shutdown();
    }
    SetState(13);
    SetState(14);

    // The globals go, and with them every cached service pointer: the
    // services they pointed at were released above.
    if (cIJBApplication* held = gApplication.exchange(nullptr))
        held->Release();
    if (cJBFrameWork* held = gFrameWork.exchange(nullptr))
        held->Release();
    if (cJBFrameWork* held = std::exchange(gSecondHolder, nullptr))
        held->Release();
    ResetServiceAccessors();
    return gExitCode.load() == 0;
}

// ---------------------------------------------------------------- free functions

cIJBFrameWork* GetFrameWork() { return gFrameWork.load(); }

void SetGlobalFrameWork(cJBFrameWork* framework) {
    if (framework) {
        framework->AddRef();
        framework->AddRef();
    }
    gFrameWork.store(framework);
    gSecondHolder = framework;
}

void SetGlobalApp(cIJBApplication* app) {
    if (app)
        app->AddRef();
    gApplication.store(app);
}

bool FrameWorkStartUp(const cIJBCommandLine& commandLine, bool quitWithoutMessage) {
    cJBFrameWork* framework = gFrameWork.load();
    if (!framework) {
        gExitCode.store(-1);
        return false;
    }
    return framework->StartUp(commandLine, quitWithoutMessage);
}

bool FrameWorkRun() {
    cJBFrameWork* framework = gFrameWork.load();
    return framework ? framework->RunMain() : false;
}

bool FrameWorkShutDown() {
    cJBFrameWork* framework = gFrameWork.load();
    if (!framework)
        return gExitCode.load() == 0;
    return framework->ShutDown();
}

int32_t GetFrameWorkExitCode() { return gExitCode.load(); }
void SetFrameWorkExitCode(int32_t exitCode) { gExitCode.store(exitCode); }
