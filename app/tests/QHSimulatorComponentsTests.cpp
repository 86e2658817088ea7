#include "app/shell/h/QHSimulatorComponents.h"

#include <gtest/gtest.h>

#include "app/shell/h/QHServiceRegistry.h"
#include "framework/kernel/h/JBAppService.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHSimulator.h"

namespace {

TEST(QHSimulatorComponents, GettersReadTheApplicationServiceWhenCalled) {
    cJBFrameWork* framework = new cJBFrameWork;
    SetGlobalFrameWork(framework);
    cJBRefPtr<cIJBSystemService> registry = cJBRefPtr<cIJBSystemService>::Adopt(QHCreateAppServiceRegistry());
    ASSERT_TRUE(framework->RegisterService(registry.Get()));
    QHInstallSimulatorComponents();

    cIQHAppService* app = GetAppService();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(QHGetRoutingWorld(), nullptr);
    cJBRefPtr<cIJBUnknown> routing(new cJBUnknownImpl), wants(new cJBUnknownImpl), folder(new cJBUnknownImpl),
        simulator(new cJBUnknownImpl);
    app->SetRoutingWorld(routing.Get());
    app->SetWantSimulator(wants.Get());
    app->SetObjectFolder(folder.Get());
    app->SetSimulator(simulator.Get());
    EXPECT_EQ(QHGetRoutingWorld(), routing.Get());
    EXPECT_EQ(QHGetWantSimulator(), wants.Get());
    EXPECT_EQ(QHGetDefinitionRegistry(), folder.Get());
    // A member without the simulator's interface is no simulator.
    EXPECT_EQ(QHGetSimulator(), nullptr);
    // No controller is started here: plain zero values.
    EXPECT_EQ(QHGetGameState(), 0u);
    EXPECT_FALSE(QHGetModeFlag());
    EXPECT_EQ(QHGetCurrentLotId(), 0);

    registry->Shutdown();
    registry.Reset();
    FrameWorkShutDown();
    delete framework;
    SetGlobalFrameWork(nullptr);
    QHSetVMComponents(sQHVMComponents{});
    EXPECT_EQ(QHGetRoutingWorld(), nullptr);
}

}  // namespace
