#include "app/shell/h/QHServiceRegistry.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/shell/h/QHAppProperties.h"
#include "app/tests/QHBoolPropertyListener.h"
#include "app/shell/h/QHStandIns.h"
#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"

namespace {

std::vector<std::string> gEvents;

// A component that notes its shut-down and its last release.
class Component : public cIJBUnknown {
public:
    explicit Component(std::string name) : mName(std::move(name)) {}
    virtual ~Component() = default;
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++mRefs; }
    uint32_t Release() override {
        if (--mRefs)
            return mRefs;
        gEvents.push_back("release " + mName);
        delete this;
        return 0;
    }
    void Note(const char* what) { gEvents.push_back(std::string(what) + " " + mName); }

    std::string mName;
    uint32_t mRefs = 0;
};

class Controller final : public cIQHNeighborhoodManager {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++mRefs; }
    uint32_t Release() override {
        if (--mRefs)
            return mRefs;
        gEvents.push_back("release 16");
        delete this;
        return 0;
    }
    bool Init() override {
        gEvents.push_back("init 16");
        return true;
    }
    bool Shutdown() override {
        gEvents.push_back("shutdown 16");
        return true;
    }
    int32_t GetRememberedLotId() override { return -1; }
    bool CanChangeView() override { return true; }

private:
    uint32_t mRefs = 0;
};

// The component object of the test: knows the classes a test enables.
class FakeCOM final : public cIJBCOM {
public:
    std::map<uint32_t, uint32_t> classes;  // class id -> interface id
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    bool GetClassObject(uint32_t classId, uint32_t iid, void** out) override {
        auto it = classes.find(classId);
        if (it == classes.end() || it->second != iid)
            return false;
        cIJBUnknown* made = nullptr;
        switch (classId) {
        case kQHCLSID_cQHNeighborhoodManager:
            made = new Controller;
            break;
        case kQHCLSID_InteractionMenuController:
            made = new Component("10");
            break;
        case kQHCLSID_BuildCatalog:
            made = new Component("9");
            break;
        case kQHCLSID_CharacterCreationHelper:
            made = new Component("24");
            break;
        case kQHCLSID_GraphicsSettings:
            made = new Component("15");
            break;
        }
        made->AddRef();
        *out = made;
        return true;
    }
    cIJBFrameWork* GetFrameWork() override { return nullptr; }
    bool AddLibrary(const cIJBString&) override { return false; }
    void FreeUnusedLibraries() override {}
    bool NewUniqueId(uint32_t&) override { return false; }
    bool NewUniqueIds(uint32_t*, uint32_t) override { return false; }
    bool Init() override { return true; }
    void Shutdown() override {}
    void SetServiceRunning(bool) override {}
    void EnumLibraries(JBCOMEnumLibraryFn, JBWord) override {}
    uint32_t GetLibraries(cIJBCOMLibrary**, uint32_t& count) override { return count = 0; }

    void EnableAll() {
        classes = {{kQHCLSID_cQHNeighborhoodManager, kJBIID_cIQHNeighborhoodManager},
                   {kQHCLSID_InteractionMenuController, kQHIID_InteractionMenuController},
                   {kQHCLSID_BuildCatalog, kQHIID_BuildCatalog},
                   {kQHCLSID_CharacterCreationHelper, kQHIID_CharacterCreationHelper},
                   {kQHCLSID_GraphicsSettings, kQHIID_GraphicsSettings}};
    }
};

Component* gConfigurationManager = nullptr;

const sQHAppComponentCalls kCalls = {
    [](cIJBUnknown* c) {
        static_cast<Component*>(c)->Note("init");
        return true;
    },
    [](cIJBUnknown* c) { static_cast<Component*>(c)->Note("shutdown"); },
    [](cIJBUnknown* c) {
        static_cast<Component*>(c)->Note("init");
        return true;
    },
    [](cIJBUnknown*) -> cIJBUnknown* { return gConfigurationManager; },
    [](cIJBUnknown* c) {
        static_cast<Component*>(c)->Note("shutdown");
        return true;
    },
};

class QHServiceRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        gEvents.clear();
        mService = QHCreateAppServiceRegistry(&mCOM);
        ASSERT_TRUE(mService->QueryInterface(kQHIID_cIQHAppService, reinterpret_cast<void**>(&mApp)));
        mApp->Release();
    }
    void TearDown() override {
        SetAppComponentCalls(nullptr);
        mService->Release();
        gConfigurationManager = nullptr;
    }

    FakeCOM mCOM;
    cIJBSystemService* mService = nullptr;
    cIQHAppService* mApp = nullptr;
};

TEST_F(QHServiceRegistry, IsAHighBandServiceWithOneCountForBothFaces) {
    EXPECT_EQ(mService->GetServiceID(), kQHSID_AppServiceRegistry);
    EXPECT_EQ(mService->GetServicePriority(), -1000000);
    EXPECT_GT(mService->GetServicePriority(), kJBServiceBandMidTop);
    cIJBSystemService* again = nullptr;
    ASSERT_TRUE(mApp->QueryInterface(kJBIID_cIJBSystemService, reinterpret_cast<void**>(&again)));
    EXPECT_EQ(again, mService);
    again->Release();
    EXPECT_TRUE(mService->OnTick(1));
    EXPECT_TRUE(mService->OnIdle(1));
}

TEST_F(QHServiceRegistry, InitCreatesOnlyTheClassesThatExistAndThatItCanStart) {
    // Without the component calls the menu and graphics controllers cannot be
    // started, so they are not made; the missing helper class stays null.
    mCOM.EnableAll();
    mCOM.classes.erase(kQHCLSID_CharacterCreationHelper);
    ASSERT_TRUE(mService->Init());
    EXPECT_EQ(gEvents, (std::vector<std::string>{"init 16"}));
    EXPECT_NE(mApp->GetNeighborhoodManager(), nullptr);
    EXPECT_NE(mApp->GetCatalog(), nullptr);
    EXPECT_EQ(mApp->GetCharacterCreationHelper(), nullptr);
    EXPECT_EQ(mApp->GetInteractionMenuController(), nullptr);
    EXPECT_EQ(mApp->GetGraphicsSettings(), nullptr);
    EXPECT_EQ(mApp->GetConfigurationManager(), nullptr);
    EXPECT_TRUE(mService->Shutdown());
}

TEST_F(QHServiceRegistry, ShutdownTakesComponentsDownInItsOrderAndKeepsOwnersMembers) {
    mCOM.EnableAll();
    SetAppComponentCalls(&kCalls);
    gConfigurationManager = new Component("14");
    ASSERT_TRUE(mService->Init());
    EXPECT_EQ(gEvents, (std::vector<std::string>{"init 10", "init 15", "init 16"}));
    EXPECT_EQ(mApp->GetConfigurationManager(), gConfigurationManager);

    // Owners fill every member with a setter.
    using Setter = void (cIQHAppService::*)(cIJBUnknown*);
    using Getter = cIJBUnknown* (cIQHAppService::*)();
    const struct {
        int member;
        Setter set;
        Getter get;
    } owned[] = {
        {1, &cIQHAppService::SetSimulator, &cIQHAppService::GetSimulator},
        {2, &cIQHAppService::SetComponent2, &cIQHAppService::GetComponent2},
        {3, &cIQHAppService::SetComponent3, &cIQHAppService::GetComponent3},
        {4, &cIQHAppService::SetComponent4, &cIQHAppService::GetComponent4},
        {5, &cIQHAppService::SetComponent5, &cIQHAppService::GetComponent5},
        {6, &cIQHAppService::SetComponent6, &cIQHAppService::GetComponent6},
        {7, &cIQHAppService::SetComponent7, &cIQHAppService::GetComponent7},
        {8, &cIQHAppService::SetComponent8, &cIQHAppService::GetComponent8},
        {11, &cIQHAppService::SetRoutingWorld, &cIQHAppService::GetRoutingWorld},
        {12, &cIQHAppService::SetWantSimulator, &cIQHAppService::GetWantSimulator},
        {13, &cIQHAppService::SetComponent13, &cIQHAppService::GetComponent13},
        {17, &cIQHAppService::SetFamilyTable, &cIQHAppService::GetFamilyTable},
        {18, &cIQHAppService::SetComponent18, &cIQHAppService::GetComponent18},
        {19, &cIQHAppService::SetComponent19, &cIQHAppService::GetComponent19},
        {20, &cIQHAppService::SetComponent20, &cIQHAppService::GetComponent20},
        {21, &cIQHAppService::SetObjectFolder, &cIQHAppService::GetObjectFolder},
        {22, &cIQHAppService::SetCodeRegistry, &cIQHAppService::GetCodeRegistry},
        {23, &cIQHAppService::SetObjectManager, &cIQHAppService::GetObjectManager},
        {25, &cIQHAppService::SetComponent25, &cIQHAppService::GetComponent25},
        {26, &cIQHAppService::SetComponent26, &cIQHAppService::GetComponent26},
        {27, &cIQHAppService::SetComponent27, &cIQHAppService::GetComponent27},
        {28, &cIQHAppService::SetComponent28, &cIQHAppService::GetComponent28},
    };
    for (const auto& o : owned) {
        cJBRefPtr<Component> c(new Component(std::to_string(o.member)));
        (mApp->*o.set)(c.Get());
        EXPECT_EQ((mApp->*o.get)(), c.Get()) << o.member;
    }
    mApp->SetFlag(7);

    gEvents.clear();
    ASSERT_TRUE(mService->Shutdown());
    EXPECT_EQ(gEvents, (std::vector<std::string>{
                           "release 1", "release 2", "release 3", "release 4", "release 5", "release 6",
                           "release 11", "release 12", "release 13", "shutdown 16", "release 16", "release 14",
                           "shutdown 15", "release 15", "release 8", "release 9", "shutdown 10", "release 10",
                           "release 24", "release 28"}));
    for (const auto& o : owned) {
        const bool kept = o.member == 7 || (o.member >= 17 && o.member <= 23) || (o.member >= 25 && o.member <= 27);
        EXPECT_EQ((mApp->*o.get)() != nullptr, kept) << o.member;
    }
    EXPECT_EQ(mApp->GetNeighborhoodManager(), nullptr);
    EXPECT_EQ(mApp->GetFlag(), 7);

    // The rest go with the registry, last member first.
    gEvents.clear();
    mService->AddRef();
    mService->Release();
    EXPECT_TRUE(gEvents.empty());
    TearDown();
    EXPECT_EQ(gEvents, (std::vector<std::string>{"release 27", "release 26", "release 25", "release 23", "release 22",
                                                 "release 21", "release 20", "release 19", "release 18", "release 17",
                                                 "release 7"}));
    SetUp();
}

TEST_F(QHServiceRegistry, SettersKeepOneReferenceForEachHeldComponent) {
    Component* a = new Component("a");
    a->AddRef();
    mApp->SetObjectManager(a);
    mApp->SetObjectManager(a);
    EXPECT_EQ(a->mRefs, 2u);
    Component* b = new Component("b");
    b->AddRef();
    mApp->SetObjectManager(b);
    EXPECT_EQ(a->mRefs, 1u);
    mApp->SetObjectManager(nullptr);
    EXPECT_EQ(mApp->GetObjectManager(), nullptr);
    EXPECT_EQ(b->mRefs, 1u);
    a->Release();
    b->Release();
}

// The testing-cheats flag lives in the application properties.
TEST(QHServiceRegistryCheats, FlagIsThePropertyAndIsFetchedOncePerOperation) {
    cJBFrameWork* framework = new cJBFrameWork;
    SetGlobalFrameWork(framework);
    cJBRefPtr<cIJBSystemService> registry = cJBRefPtr<cIJBSystemService>::Adopt(QHCreateAppServiceRegistry());
    cIQHAppService* app = nullptr;
    ASSERT_TRUE(registry->QueryInterface(kQHIID_cIQHAppService, reinterpret_cast<void**>(&app)));
    app->Release();

    // Asked before the properties service exists: stays without it.
    EXPECT_FALSE(app->IsTestingCheatsEnabled());
    cJBRefPtr<cIJBSystemService> properties = cJBRefPtr<cIJBSystemService>::Adopt(QHCreatePropertiesService());
    ASSERT_TRUE(framework->RegisterService(properties.Get()));
    cIQHPropertyListenerRegistry* listeners = nullptr;
    ASSERT_TRUE(properties->QueryInterface(kQHIID_cIQHPropertyListenerRegistry, reinterpret_cast<void**>(&listeners)));
    listeners->Release();
    cQHBoolPropertyListener listener;
    ASSERT_TRUE(listeners->AddPropertyListener(&listener, 0x1234, kQHTestingCheatsProperty, nullptr));

    app->SetTestingCheatsEnabled(true);
    EXPECT_EQ(listener.heard, std::vector<bool>{true});
    EXPECT_TRUE(listeners->GetPropertySet()->HasProperty(kQHTestingCheatsProperty));
    EXPECT_FALSE(app->IsTestingCheatsEnabled());

    // A fresh registry reads it; numbers read as booleans too.
    cJBRefPtr<cIJBSystemService> second = cJBRefPtr<cIJBSystemService>::Adopt(QHCreateAppServiceRegistry());
    cIQHAppService* app2 = nullptr;
    ASSERT_TRUE(second->QueryInterface(kQHIID_cIQHAppService, reinterpret_cast<void**>(&app2)));
    app2->Release();
    EXPECT_TRUE(app2->IsTestingCheatsEnabled());
    // A property file may have stored it as a number.
    listeners->GetPropertySet()->RemoveProperty(kQHTestingCheatsProperty);
    listeners->GetPropertySet()->SetProperty(kQHTestingCheatsProperty, AnyUint32(0));
    EXPECT_FALSE(app2->IsTestingCheatsEnabled());
    listeners->GetPropertySet()->SetProperty(kQHTestingCheatsProperty, AnyUint32(2));
    EXPECT_TRUE(app2->IsTestingCheatsEnabled());

    listeners->RemoveListenerEverywhere(&listener);
    registry.Reset();
    second.Reset();
    properties->Shutdown();
    properties.Reset();
    FrameWorkShutDown();
    delete framework;
    SetGlobalFrameWork(nullptr);
}

}  // namespace
