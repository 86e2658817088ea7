// The headless loading screen of the user-interface services: it lets the
// start-up scripts run as soon as it is asked to show, passes on a step
// held for it at once, and hears nothing once its service has stopped.
#include <gtest/gtest.h>

#include <vector>

#include "app/shell/h/QHStandIns.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/neighborhood/h/QHNeighborhoodWorkers.h"

namespace {

class cSeen final : public cJBUnknownImplOf<cIJBMessageTarget> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBMessageTarget*>(this), iid, out, {kJBIID_cIJBMessageTarget});
    }
    bool DoMessage(cIJBMessage* message) override {
        types.push_back(message->GetType());
        return true;
    }
    std::vector<uint32_t> types;
};

TEST(QHLoadingScreen, OpensTheScriptsGateAndPassesHeldStepsOn) {
    constexpr uint32_t kStep = 0x7E570042;
    cJBFrameWork framework;
    SetGlobalFrameWork(&framework);
    cJBRefPtr<cIJBSystemService> server;
    ASSERT_TRUE(JBCreateMessageService(kJBCLSID_cJBMessageServer, kJBIID_cIJBSystemService,
                                       reinterpret_cast<void**>(server.ReceiveInto())));
    ASSERT_TRUE(framework.RegisterService(server.Get()));
    ASSERT_TRUE(server->Init());
    cJBRefPtr<cIJBSystemService> ui = cJBRefPtr<cIJBSystemService>::Adopt(QHCreateUIServices());
    ASSERT_TRUE(framework.RegisterService(ui.Get()));
    ASSERT_TRUE(ui->Init());
    cIJBMessageServer* messages = GetMessageServer();
    ASSERT_NE(messages, nullptr);
    cJBRefPtr<cSeen> seen(new cSeen);
    messages->Subscribe(seen.Get(), kQHMsgScriptsAllowed);
    messages->Subscribe(seen.Get(), kStep);

    auto send = [&](uint32_t type, cIJBMessage* carried) {
        cJBRefPtr<cIJBMessage> message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(type));
        message->SetData1(0);
        if (carried)
            message->SetInterface(carried);
        messages->Send(message.Get());
    };
    send(kQHMsgLoadingScreenUp, nullptr);
    EXPECT_TRUE(seen->types.empty());  // posted: the gate opens on the next delivery
    messages->DeliverPosted();
    EXPECT_EQ(seen->types, (std::vector<uint32_t>{kQHMsgScriptsAllowed}));

    cJBRefPtr<cIJBMessage> step = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kStep));
    send(kQHMsgLoadingScreenRelay, step.Get());
    messages->DeliverPosted();
    EXPECT_EQ(seen->types, (std::vector<uint32_t>{kQHMsgScriptsAllowed, kStep}));

    ASSERT_TRUE(ui->Shutdown());
    send(kQHMsgLoadingScreenUp, nullptr);
    messages->DeliverPosted();
    EXPECT_EQ(seen->types.size(), 2u);

    messages->Unsubscribe(seen.Get(), kQHMsgScriptsAllowed);
    messages->Unsubscribe(seen.Get(), kStep);
    server->Shutdown();
    framework.UnregisterService(ui.Get());
    framework.UnregisterService(server.Get());
    SetGlobalFrameWork(nullptr);
    ResetServiceAccessors();
}

}  // namespace
