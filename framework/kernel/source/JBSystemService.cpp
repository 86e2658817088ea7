#include "framework/kernel/h/JBSystemService.h"

#include "framework/kernel/h/JBFrameWork.h"

cJBSystemService::cJBSystemService(uint32_t serviceId, int32_t priority)
    : cJBSystemService(serviceId, priority, priority) {}

cJBSystemService::cJBSystemService(uint32_t serviceId, int32_t priority, int32_t tickPriority)
    : mServiceId(serviceId), mPriority(priority), mTickPriority(tickPriority) {}

bool cJBSystemService::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(static_cast<cIJBSystemService*>(this), iid, out,
                             {kJBIID_cIJBSystemService}) ||
           cJBAtomicUnknownImplOf<cIJBSystemService>::QueryInterface(iid, out);
}

uint32_t cJBSystemService::GetServiceID() { return mServiceId; }
void cJBSystemService::SetServiceID(uint32_t id) { mServiceId = id; }
int32_t cJBSystemService::GetServicePriority() { return mPriority; }
bool cJBSystemService::IsServiceRunning() { return mRunning; }
void cJBSystemService::SetServiceRunning(bool running) { mRunning = running; }
bool cJBSystemService::Init() { return true; }
bool cJBSystemService::Shutdown() { return true; }
bool cJBSystemService::OnTick(uint32_t) { return true; }
bool cJBSystemService::OnIdle(int32_t) { return true; }
int32_t cJBSystemService::GetServiceTickPriority() { return mTickPriority; }

cJBServiceHolder::cJBServiceHolder(uint32_t serviceId, uint32_t iid) {
    if (cIJBFrameWork* framework = GetFrameWork())
        framework->FindService(serviceId, iid, &mInterface);
}

cJBServiceHolder::~cJBServiceHolder() {
    if (!mInterface)
        return;
    // Every interface starts with the three base slots, so the pointer that
    // QueryInterface gave is also the base interface of the same table.
    try {
        static_cast<cIJBUnknown*>(mInterface)->Release();
    } catch (...) {
        // A holder goes away in accessors and destructors; a failing Release
        // must not take the caller with it.
    }
}
