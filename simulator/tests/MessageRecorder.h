#pragma once
// A message server registered with the running framework and a receiver
// that keeps every message of the types it was subscribed to.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"

namespace behaviourtests {

class cMessageRecorder final : public cJBUnknownImplOf<cIJBMessageTarget> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBMessageTarget*>(this), iid, out, {kJBIID_cIJBUnknown});
    }
    bool DoMessage(cIJBMessage* message) override {
        message->AddRef();
        seen.push_back(cJBRefPtr<cIJBMessage>::Adopt(message));
        return true;
    }
    std::vector<cJBRefPtr<cIJBMessage>> seen;
};

// Start after the framework, stop before it.
class cMessageHost {
public:
    void Start(cIJBFrameWork* frameWork, std::initializer_list<uint32_t> types) {
        mFrameWork = frameWork;
        void* p = nullptr;
        ASSERT_TRUE(JBCreateMessageService(kJBCLSID_cJBMessageServer, kJBIID_cIJBSystemService, &p));
        mService = cJBRefPtr<cIJBSystemService>::Adopt(static_cast<cIJBSystemService*>(p));
        ASSERT_TRUE(frameWork->RegisterService(mService.Get()));
        ASSERT_TRUE(mService->Init());
        ASSERT_NE(GetMessageServer(), nullptr);
        for (uint32_t type : types) {
            GetMessageServer()->Subscribe(recorder.Get(), type);
            mTypes.push_back(type);
        }
    }
    void Stop() {
        if (!mService)
            return;
        for (uint32_t type : mTypes)
            GetMessageServer()->Unsubscribe(recorder.Get(), type);
        mTypes.clear();
        mService->Shutdown();
        mFrameWork->UnregisterService(mService.Get());
        mService.Reset();
        recorder->seen.clear();
    }
    ~cMessageHost() { Stop(); }

    cJBRefPtr<cMessageRecorder> recorder{new cMessageRecorder};

private:
    cIJBFrameWork* mFrameWork = nullptr;
    cJBRefPtr<cIJBSystemService> mService;
    std::vector<uint32_t> mTypes;
};

}  // namespace behaviourtests
