// The object module's dialog queue: requests wait until the user interface
// has nothing modal up, show one at a time, and leave once closed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHDialogRequest.h"
#include "simulator/tests/ObjectModuleTestSupport.h"

namespace {

using namespace objmodtests;

using Strings = std::vector<std::string>;

class cFakeDialog;
std::vector<cFakeDialog*> gMade;  // in creation order, not held
Strings gLog;

class cFakeDialog final : public cIQHWinProcDialog, public cIQHQueuedDialog {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out)
            return false;
        if (iid == kJBIID_cIJBUnknown || iid == kJBIID_cIQHWinProcDialog)
            *out = static_cast<cIQHWinProcDialog*>(this);
        else if (iid == kJBIID_cIQHQueuedDialog)
            *out = static_cast<cIQHQueuedDialog*>(this);
        else
            return false;
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override {
        if (--refs != 0)
            return refs;
        std::erase(gMade, this);
        delete this;
        return 0;
    }
    void SetRequest(int32_t given, cIJBUnknown*) override { kind = given; }
    void ReservedHookA(JBWord) override {}
    void ReservedHookB(JBWord) override {}
    void Init(cQHTreeStackFrame*) override { state = kQHDialogReady; }
    void Setup(cQHTreeStackFrame*, const uint8_t*) override {}
    uint32_t GetState() override { return state; }
    bool RunModal() override {
        gLog.push_back("show " + std::to_string(kind));
        if (duringRun)
            duringRun();
        state = stateAfterRun;
        return true;
    }
    void Close() override { state = kQHDialogClosed; }
    void MarkClosed() override { state = kQHDialogClosed; }

    uint32_t refs = 0;
    uint32_t state = kQHDialogReady;
    uint32_t stateAfterRun = kQHDialogAccepted;
    int32_t kind = -1;
    std::function<void()> duringRun;
};

cJBCOMDirector* DialogDirector() {
    struct cDirector final : cJBPlainDirector {
        cDirector() : cJBPlainDirector(0x7E57D1A1) {
            RegisterClassFactory(kQHCLSID_cQHDialogRequest, []() -> cIJBUnknown* {
                auto* dialog = new cFakeDialog;
                gMade.push_back(dialog);
                return static_cast<cIQHWinProcDialog*>(dialog);
            });
        }
    };
    static cDirector director;
    static const bool added = [] {
        GetProgramDirector()->AddDirector(&director);
        return true;
    }();
    (void)added;
    return &director;
}

class cToolbar final : public cJBSystemService, public cIQHMainToolbar {
public:
    cToolbar() : cJBSystemService(kJBSID_MainToolbar, -1000000) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIQHMainToolbar) {
            *out = static_cast<cIQHMainToolbar*>(this);
            AddRef();
            return true;
        }
        return cJBSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }
    bool IsBlocking() override { return blocking; }
    void CenterCameraOnObject(int16_t) override {}
    void FollowObject(int16_t) override {}
    bool blocking = false;
};

class cModal final : public cIQHModalQuery {
public:
    bool IsModalActive() override { return active; }
    bool active = false;
};

class DialogQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        DialogDirector();
        gLog.clear();
        host.Start();
        ASSERT_TRUE(com.Init());
        chair = NewType(0x100, 1, "chair");
        host.folder->Add(chair.type.Get());
    }
    void TearDown() override {
        QHSetModalQuery(nullptr);
        host.Stop();
        com.Shutdown();
    }
    void ShowUserInterface() {
        ASSERT_TRUE(host.host.frameWork->RegisterService(toolbar.Get()));
        QHSetModalQuery(&modal);
    }
    cFakeDialog* Queue(int32_t kind, cIJBUnknown* data = nullptr) {
        const std::size_t before = gMade.size();
        EXPECT_TRUE(host.module->QueueDialog(kind, data));
        return gMade.size() > before ? gMade.back() : nullptr;
    }

    cJBCOM com;
    cModuleHost host;
    sType chair;
    cJBRefPtr<cToolbar> toolbar{new cToolbar};
    cModal modal;
};

TEST_F(DialogQueueTest, RequestsShowOnlyWhileNothingModalIsUpAndClosedOnesLeaveUnshown) {
    cIQHObjectManager& m = *host.module;
    cFakeDialog* first = Queue(1);
    cFakeDialog* closed = Queue(2);
    closed->state = kQHDialogClosed;
    Queue(3);
    EXPECT_EQ(first->kind, 1);
    EXPECT_TRUE(m.HasReadyDialog());
    EXPECT_FALSE(m.ProcessDialogQueue());  // no window manager: nothing is shown
    ShowUserInterface();
    modal.active = true;
    EXPECT_FALSE(m.ProcessDialogQueue());
    modal.active = false;
    toolbar->blocking = true;
    EXPECT_FALSE(m.ProcessDialogQueue());
    EXPECT_EQ(gLog, Strings{});

    toolbar->blocking = false;
    EXPECT_TRUE(m.ProcessDialogQueue());
    EXPECT_EQ(gLog, (Strings{"show 1", "show 3"}));
    EXPECT_EQ(gMade.size(), 2u);  // the closed one left the queue
    EXPECT_FALSE(m.HasReadyDialog());
    EXPECT_FALSE(m.ProcessDialogQueue());  // shown ones wait for their caller to close them
}

TEST_F(DialogQueueTest, EachRequestShowsOncePerPassAndTheQueueGuardsItself) {
    cIQHObjectManager& m = *host.module;
    ShowUserInterface();
    cFakeDialog* stubborn = Queue(1);
    stubborn->stateAfterRun = kQHDialogReady;  // still ready after its run
    bool inner = false;
    stubborn->duringRun = [&] { inner = m.ProcessDialogQueue(); };
    EXPECT_TRUE(m.ProcessDialogQueue());
    EXPECT_EQ(gLog, Strings{"show 1"});
    EXPECT_TRUE(inner);  // the running queue answers at once

    // While disabled a ready request neither shows nor counts as ready.
    stubborn->duringRun = nullptr;
    m.SetDialogQueueEnabled(false);
    EXPECT_FALSE(m.HasReadyDialog());
    EXPECT_FALSE(m.ProcessDialogQueue());
    EXPECT_EQ(gLog, Strings{"show 1"});
}

TEST_F(DialogQueueTest, AnObjectsRequestClosesWhenTheObjectGoes) {
    cIQHObjectManager& m = *host.module;
    const int16_t id = host.Create(chair);
    cIQHObjectInstance* object = m.GetObjectById(id);
    cFakeDialog* older = Queue(1, object);
    older->state = kQHDialogClosed;  // cancelled, waiting to leave
    cFakeDialog* newer = Queue(2, object);
    EXPECT_EQ(m.FindDialogOfObject(object), static_cast<cIQHWinProcDialog*>(newer));
    m.DeleteObject(id);
    EXPECT_EQ(newer->state, kQHDialogClosed);
    ShowUserInterface();
    EXPECT_FALSE(m.ProcessDialogQueue());
    EXPECT_TRUE(gMade.empty());
    EXPECT_FALSE(m.QueueServiceDialog(nullptr));
}

}  // namespace
