#include "app/shell/h/QHFrameWork.h"

#include <algorithm>
#include <iterator>

#include "app/shell/h/QHApplication.h"
#include "app/shell/h/QHApplicationPhases.h"
#include "framework/diagnostics/h/JBLog.h"
#include "framework/diagnostics/h/XKDebug.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/XKLock.h"
#include "platform/h/PlatMessageQueue.h"

namespace {

// Marks every held-back service of the table running or not, walking the
// table in the given order.
void MarkSuspendedSet(cJBFrameWork& framework, bool running) {
    cJBFrameWork::ServiceList list;
    // Resuming walks in stop order, suspending in start order.
    framework.CopyServiceList(list, running);
    for (auto& service : list) {
        if (cQHFrameWork::IsSuspendedService(service->GetServiceID()))
            service->SetServiceRunning(running);
    }
}

void SetMessageServerRunning(bool running) {
    cJBRefPtr<cIJBMessageServer> server = cJBRefPtr<cIJBMessageServer>::Adopt(FetchMessageServer());
    if (!server)
        return;
    cJBRefPtr<cIJBSystemService> service;
    if (server->QueryInterface(kJBIID_cIJBSystemService, service.ReceiveInto()))
        service->SetServiceRunning(running);
}

}  // namespace

cQHFrameWork::cQHFrameWork() : mMessageIds{kQHMsgResumeGameServices, kQHMsgSuspendGameServices}, mReceiver(*this) {}

cQHFrameWork::~cQHFrameWork() = default;

bool cQHFrameWork::IsSuspendedService(uint32_t serviceId) {
    return std::find(std::begin(kQHSuspendedServiceIds), std::end(kQHSuspendedServiceIds), serviceId) !=
           std::end(kQHSuspendedServiceIds);
}

bool cQHFrameWork::QueryInterface(uint32_t iid, void** out) {
    if (cJBFrameWork::QueryInterface(iid, out))
        return true;
    if (!out || iid != kJBIID_cIJBMessageTarget)
        return false;
    *out = static_cast<cIJBMessageTarget*>(&mReceiver);
    mReceiver.AddRef();
    return true;
}

// ---------------------------------------------------------------- receiver

bool cQHFrameWork::cReceiver::QueryInterface(uint32_t iid, void** out) {
    if (!out)
        return false;
    // The identity (id 1) is the framework's own pointer, whichever face is
    // asked.
    if (iid == kJBIID_cIJBMessageTarget) {
        *out = static_cast<cIJBMessageTarget*>(this);
        AddRef();
        return true;
    }
    return mOwner.QueryInterface(iid, out);
}

// The receiver's references are the framework's: it lives exactly as long.
uint32_t cQHFrameWork::cReceiver::AddRef() { return mOwner.AddRef(); }
uint32_t cQHFrameWork::cReceiver::Release() { return mOwner.Release(); }

bool cQHFrameWork::cReceiver::DoMessage(cIJBMessage* message) { return mOwner.OnMessage(message); }

bool cQHFrameWork::OnMessage(cIJBMessage* message) {
    cJBRefPtr<cIJBMessage> checked;
    if (!message || !message->QueryInterface(kJBIID_cIJBMessage, checked.ReceiveInto()))
        return false;
    switch (checked->GetType()) {
    case kQHMsgResumeGameServices:
        MarkSuspendedSet(*this, true);
        return true;
    case kQHMsgSuspendGameServices:
        MarkSuspendedSet(*this, false);
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- bands

bool cQHFrameWork::StartBandService(cIJBSystemService* service, eServiceBand band) {
    if (!service->Init())
        return false;
    const uint32_t id = service->GetServiceID();
    if (!IsSuspendedService(id))
        service->SetServiceRunning(true);
    if (band == eServiceBand::kHigh && id == kJBSID_Persist) {
        // The string tables become readable now; the application swaps its
        // built-in texts before any later service can fail with a box.
        cJBRefPtr<cIJBMessageServer> server = cJBRefPtr<cIJBMessageServer>::Adopt(FetchMessageServer());
        cJBRefPtr<cIJBMessage> message;
        if (server && JBCreateMessage(kJBCLSID_cJBMessage, kJBIID_cIJBMessage, message.ReceiveInto())) {
            message->SetType(kQHMsgPersistInitialised);
            server->Send(message.Get());
        }
    }
    return true;
}

bool cQHFrameWork::StopBandService(cIJBSystemService* service) {
    if (!service->Shutdown())
        return false;
    if (!IsSuspendedService(service->GetServiceID()))
        service->SetServiceRunning(false);
    return true;
}

bool cQHFrameWork::StartServicesHigh() {
    // The base registers the application as a service and starts the band;
    // the framework's receiver listens once the message server runs.
    cJBFrameWork::StartServicesHigh();
    MessageIdsSubscribe(mMessageIds, &mReceiver);
    SetMessageServerRunning(true);
    return true;
}

bool cQHFrameWork::StopServicesHigh() {
    SetMessageServerRunning(false);
    MessageIdsUnsubscribe(mMessageIds, &mReceiver);
    return cJBFrameWork::StopServicesHigh();
}

// ---------------------------------------------------------------- tick and pump

bool cQHFrameWork::Tick(uint32_t tickCount) {
    ServicePointers copy;
    BeginTickWalk(copy);
    struct EndWalk {
        cQHFrameWork& framework;
        ~EndWalk() { framework.EndTickWalk(); }
    } endWalk{*this};
    for (cIJBSystemService* service : copy) {
        // Held-back services stay in the tick list but are passed over.
        if (service->IsServiceRunning())
            service->OnTick(tickCount);
    }
    return true;
}

void cQHFrameWork::OnCloseRequest(int signal) {
    XK_DEBUG_LOG("QHApp", kJBLogAlways, "cQHFrameWork::MessagePump: Termination requested (signal %d); quitting.\n",
                 signal);
    // The same quit as the game's own: the services stop in their bands,
    // the logs are closed and the exit status is that of a normal end.
    Quit(0);
}

int32_t cQHFrameWork::MessagePump() {
    for (;;) {
        if (!IsIdleEnabled())
            plat::WaitMessage();
        cJBRefPtr<cIQHPreTranslate> hook;
        if (cIJBUnknown* application = GetPhasesApplication())
            application->QueryInterface(kQHIID_cIQHPreTranslate, hook.ReceiveInto());
        plat::Message message;
        while (plat::PeekMessage(message, 0, 0, 0, plat::kPmRemove)) {
            if (message.message == plat::kWmQuit) {
                const auto exitCode = static_cast<int32_t>(message.wParam);
                SetFrameWorkExitCode(exitCode);
                return exitCode;
            }
            // A consumed message goes no further. The window system hands
            // the others to their windows when they are posted; messages
            // posted to the thread itself have no receiver, but for the
            // close request that a termination signal becomes.
            const bool consumed = hook && hook->PreTranslateMessage(&message);
            if (!consumed && message.window == 0 && message.message == plat::kWmClose)
                OnCloseRequest(static_cast<int>(message.wParam));
        }
        if (hook)
            hook->PreTranslateMessage(nullptr);
        if (IsIdleEnabled())
            Idle();
        // A framework started to quit without a message ends the loop
        // through the base's quit request.
        int32_t exitCode = 0;
        if (TakeQuitRequest(exitCode)) {
            SetFrameWorkExitCode(exitCode);
            return exitCode;
        }
    }
}
