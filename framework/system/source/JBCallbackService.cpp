#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/XKCallbackThread.h"

namespace {

// Owns the callback thread that timers use while a framework runs. The thread
// is counted: timers hold references of their own, so it outlives the
// service while one of them still uses it.
class cJBCallbackService final : public cJBSystemService, public cIJBCallbackService {
public:
    cJBCallbackService()
        : cJBSystemService(kJBSID_CallbackService, kJBCallbackServicePriority), mThread(new cXKCallbackThread) {
        mThread->SetCounted(true);
        mThread->AddRef();
    }
    ~cJBCallbackService() override { mThread->Release(); }

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBCallbackService*>(this), iid, out, {kJBIID_cIJBCallbackService}) ||
               cJBSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }

    cXKCallbackThread* GetCallbackThread() override { return mThread; }

private:
    cXKCallbackThread* mThread;
};

}  // namespace

cIJBUnknown* JBNewCallbackService() { return static_cast<cIJBSystemService*>(new cJBCallbackService); }
