// The UI control primitive and the notification and tutorial kinds of the
// dialog primitive, against recording UI services. Texts come from the
// global group (the test world has no definition registry).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/tests/FakeResourceManager.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHUserInterfaceRoot.h"
#include "simulator/behaviour/h/QHDialogRequest.h"
#include "simulator/behaviour/h/QHUIServices.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/people/h/QHInteraction.h"
#include "simulator/primitives/h/QHPrimitives.h"
#include "simulator/tests/ObjectTestSupport.h"
#include "simulator/tests/FakeTextLists.h"

namespace uiprimitivetests {

using namespace vmbench;

constexpr int16_t kTree = 0x1000;
constexpr uint32_t kGlobal = 0x7FD46CD0;

using cTextLists = simfake::cFakeTextLists;

// Stands for a window or a control.
class cWindowObject final : public cIJBUnknown {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
};

// Every call as a line.
class cRecordingUI final : public cIQHTextNotificationService, public cIQHTutorialController {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    int32_t PostNotification(int32_t type, const cIJBString& text, cIJBUnknown* icon, int16_t objectId) override {
        Log("post " + std::to_string(type) + " " + text.CStr() + (icon ? " icon" : "") + " " +
            std::to_string(objectId));
        return nextId;
    }
    bool UpdateNotification(int32_t id, const cIJBString& text, cIJBUnknown*, int16_t, bool append) override {
        Log("update " + std::to_string(id) + " " + text.CStr() + (append ? " append" : ""));
        return accept;
    }
    void SetNotificationTimeout(int32_t id, int32_t t) override {
        Log("timeout " + std::to_string(id) + " " + std::to_string(t));
    }
    void SetNotificationPriority(int32_t id, int32_t p) override {
        Log("priority " + std::to_string(id) + " " + std::to_string(p));
    }
    bool RemoveNotification(int32_t id) override {
        Log("remove " + std::to_string(id));
        return accept;
    }
    void SetNotificationEventTree(int32_t id, int16_t tree, int16_t object) override {
        Log("tns tree " + std::to_string(id) + " " + std::to_string(tree) + " " + std::to_string(object));
    }
    void PressControl(cIJBUnknown* c) override { Log("press " + Name(c)); }
    void ClearControlState(cIJBUnknown* c) override { Log("clear " + Name(c)); }
    void SetControlEnabled(cIJBUnknown* c, bool on) override { Log("enable " + Name(c) + (on ? " on" : " off")); }
    void PlayControlEffect(cIJBUnknown* c) override { Log("effect " + Name(c)); }
    void SetControlEventTree(cIJBUnknown* c, int16_t object, int16_t tree) override {
        Log("tree " + Name(c) + " " + std::to_string(object) + " " + std::to_string(tree));
    }
    void ResetControlState(cIJBUnknown* c) override { Log("reset " + Name(c)); }
    void ResetAllEventTrees() override { Log("reset trees"); }
    void SetControlVisible(cIJBUnknown* c, bool on) override { Log("visible " + Name(c) + (on ? " on" : " off")); }
    void ShowTutorialStep(const cIJBString& title, const cIJBString& message, uint32_t element, int16_t v1,
                          int16_t v2, bool modal) override {
        Log("step " + std::string(title.CStr()) + "|" + message.CStr() + "|" + std::to_string(element) + " " +
            std::to_string(v1) + " " + std::to_string(v2) + (modal ? " modal" : ""));
    }
    void HideTutorialStep() override { Log("hide step"); }

    std::string Name(cIJBUnknown* c) { return c == control ? "control" : c ? "other" : "none"; }
    void Log(const std::string& line) { calls.push_back(line); }
    std::vector<std::string> calls;
    cIJBUnknown* control = nullptr;
    int32_t nextId = 12;
    bool accept = true;
};

class cUIManager final : public cIQHUIServiceManager, public cJBSystemService {
public:
    explicit cUIManager(cRecordingUI* ui) : cJBSystemService(kJBSID_UIServiceManager, 0), mUI(ui) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIQHUIServiceManager) {
            *out = static_cast<cIQHUIServiceManager*>(this);
            cJBSystemService::AddRef();
            return true;
        }
        return cJBSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }
    cIQHTextNotificationService* GetNotificationService() override { return mUI; }
    cIQHUIRoot* GetRoot() override { return nullptr; }
    cIQHTutorialController* GetTutorialController() override { return mUI; }

private:
    cRecordingUI* mUI;
};

// Window 0x100 holds control 0x200.
class cWindows final : public cIQHWindowLookup {
public:
    cIJBUnknown* FindWindowByGuid(uint32_t guid) override { return guid == 0x100 ? &window : nullptr; }
    cIJBUnknown* FindControlByGuid(cIJBUnknown* in, uint32_t guid) override {
        return in == &window && guid == 0x200 ? control : nullptr;
    }
    cWindowObject window;
    cIJBUnknown* control = nullptr;
    static inline cWindows* current = nullptr;
};

// A dialog request whose state the test sets.
class cRequest final : public cIQHWinProcDialog {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || iid != kJBIID_cIQHWinProcDialog)
            return false;
        *out = static_cast<cIQHWinProcDialog*>(this);
        return true;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    void ReservedHookA(JBWord) override {}
    void ReservedHookB(JBWord) override {}
    void Init(cQHTreeStackFrame*) override {}
    void Setup(cQHTreeStackFrame*, const uint8_t*) override {}
    uint32_t GetState() override { return state; }
    bool RunModal() override { return false; }
    void Close() override { calls.push_back("close"); }
    void MarkClosed() override { calls.push_back("closed"); }
    uint32_t state = 0;
    std::vector<std::string> calls;
};

// The menu builder while a check tree runs (or not).
class cMenu final : public cIQHInteractionMenu {
public:
    bool IsCheckingInteraction() override { return checking; }
    void SetCheckedInteractionIcon(int32_t index, uint32_t guid, cIQHObjectInstance* object) override {
        calls.push_back("icon " + std::to_string(index) + " " + std::to_string(guid) + (object ? " object" : ""));
    }
    void AddDynamicEntry(const cIJBString& label, const int16_t*, cIQHPersonData*, bool, bool) override {
        calls.push_back(std::string("entry ") + label.CStr());
    }
    void SetDynamicAdded(bool) override { calls.push_back("added"); }
    bool checking = false;
    std::vector<std::string> calls;
    static inline cMenu* current = nullptr;
};

class UIPrimitives : public ::testing::Test {
protected:
    void SetUp() override {
        vm.Start();
        vm.Put(kTree, {{kScriptOp, kQHExitReturnTrue, kQHExitReturnTrue}}, {.arguments = 0, .locals = 0});
        type = NewObjectType(vm, {}, table.Get());
        lists = new cTextLists;
        ASSERT_TRUE(vm.host.frameWork->RegisterService(lists));
        lists->Put(150, 1, "0x100");  // window entry 0
        lists->Put(150, 2, "512");    // control entry 1
        lists->Put(150, 3, "0");
        lists->Put(150, 4, "0x999");  // a window that does not exist
        lists->Put(301, 5, "Hello $Me");
        lists->Put(301, 6, "Step one");
        lists->Put(301, 7, "0x1F");
        lists->Put(302, 3, "Dance");
        ui.control = &controlObject;
        windows.control = &controlObject;
        cWindows::current = &windows;
        sQHVMComponents components = QHGetVMComponents();
        components.windowLookup = [] { return static_cast<cIQHWindowLookup*>(cWindows::current); };
        cMenu::current = &menu;
        components.interactionMenu = [] { return static_cast<cIQHInteractionMenu*>(cMenu::current); };
        QHSetVMComponents(components);
        me = New(1);
        ASSERT_TRUE(me->PushTree(vm.finder.Get(), nullptr, 0, kTree, 0, 1, 0, 1));
    }
    void TearDown() override {
        cWindows::current = nullptr;
        cMenu::current = nullptr;
        objects.clear();
        vm.Stop();
    }
    void WithUI() { ASSERT_TRUE(vm.host.frameWork->RegisterService(new cUIManager(&ui))); }
    cTestObject* New(int16_t id) {
        objects.emplace_back(new cTestObject(type.type.Get(), &vm.objects));
        cTestObject* object = objects.back().Get();
        object->SetObjectId(id);
        vm.objects.Put(id, object);
        return object;
    }
    using Executor = int32_t (*)(cQHObjectInstance&, cQHTreeStackFrame*, const uint8_t*);
    // The result, or 100000 + the VM error code.
    int32_t Run(Executor executor, const std::vector<uint8_t>& bytes) {
        uint8_t b[16] = {};
        for (std::size_t i = 0; i < bytes.size() && i < 16; ++i)
            b[i] = bytes[i];
        try {
            return executor(*me, me->GetTopFrame(), b);
        } catch (const cQHVMError& e) {
            return 100000 + e.GetCode();
        }
    }

    cVMHost vm;
    cJBRefPtr<cIQHObjectFunctionTable> table = NewFunctionTable();
    sObjectType type;
    std::vector<cJBRefPtr<cTestObject>> objects;
    cTestObject* me = nullptr;
    cTextLists* lists = nullptr;
    cRecordingUI ui;
    cWindowObject controlObject;
    cWindows windows;
    cMenu menu;
};

constexpr int32_t E(int32_t code) {
    return 100000 + code;
}

// action, window entry (bytes 1-2), control entry (bytes 3-4), flags 5 =
// both texts global, event tree 0x1001 in bytes 8-9.
std::vector<uint8_t> Control(uint8_t action, uint8_t window, uint8_t control) {
    return {action, window, 0, control, 0, 5, 0, 0, 0x01, 0x10};
}

TEST_F(UIPrimitives, ControlActions) {
    WithUI();
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t result;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {Control(0, 0, 1), 1, {"press control"}},
        {Control(1, 0, 1), 1, {"clear control", "enable control off"}},
        {Control(2, 0, 1), 1, {"clear control", "enable control on"}},
        {Control(3, 0, 1), 1, {"effect control"}},
        {Control(4, 0, 1), 1, {"tree control 1 4097"}},
        {Control(5, 0, 1), 1, {"reset control"}},
        {Control(6, 0, 1), 1, {}},
        {Control(7, 0, 1), 1, {"reset trees"}},
        {Control(9, 0, 1), 1, {"visible control on"}},
        {Control(10, 0, 1), 1, {"visible control off"}},
        {Control(11, 0, 1), 1, {}},
        // Control GUID 0 with window GUID 0.
        {Control(7, 2, 2), 1, {"reset trees"}},
        {Control(3, 2, 2), 1, {"effect none"}},
        {Control(4, 2, 2), 1, {"tree none 1 4097"}},
        {Control(6, 2, 2), E(125), {}},
        // Window without control, control without window, missing texts.
        {Control(0, 0, 2), E(125), {}},
        {Control(0, 2, 1), E(125), {}},
        {Control(0, 0, 9), E(125), {}},
        {Control(0, 9, 1), E(125), {}},
        // A window that does not exist.
        {Control(0, 3, 1), E(122), {}},
        // Action 8: the notification id from temp 3 of me (owner 8).
        {{8, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x10, 0, 3, 0, 8}, 1, {"tns tree 77 4097 1"}},
    };
    me->SetTemp(3, 77);
    for (const Case& c : cases) {
        ui.calls.clear();
        EXPECT_EQ(Run(&cQHPrimitives::UIControl, c.bytes), c.result) << int(c.bytes[0]);
        EXPECT_EQ(ui.calls, c.calls) << int(c.bytes[0]);
    }
}

TEST_F(UIPrimitives, ControlsWithoutTheUI) {
    // Texts and lookups are still checked; the actions have nowhere to go.
    EXPECT_EQ(Run(&cQHPrimitives::UIControl, Control(0, 0, 1)), 1);
    EXPECT_EQ(Run(&cQHPrimitives::UIControl, Control(0, 3, 1)), E(122));
    EXPECT_TRUE(ui.calls.empty());
}

// Kind, temp t in byte 7 bits 4-6, flags (bit 6: global texts), priority,
// timeout, type, message entry.
std::vector<uint8_t> Dialog(uint8_t kind, uint8_t byte7, uint8_t flags, uint8_t type, uint8_t entry) {
    return {0, 0, 0, 0, 0, kind, 0, byte7, flags, 2, 30, 0, type, entry, 0};
}

TEST_F(UIPrimitives, NotificationsPostUpdateAndRemove) {
    WithUI();
    // Kind 8: posted with the expanded text; id into temp 2.
    EXPECT_EQ(Run(&cQHPrimitives::ShowDialog, Dialog(8, 0x22, 0x40, 1, 5)), 1);
    EXPECT_EQ(me->GetTemp(2), 12);
    ASSERT_EQ(ui.calls.size(), 3u);
    EXPECT_EQ(ui.calls[0].rfind("post 1 Hello ", 0), 0u);  // icon kind 1: none
    EXPECT_EQ(ui.calls[1], "timeout 12 30");
    EXPECT_EQ(ui.calls[2], "priority 12 2");
    // Refused: temp 2 stays.
    ui.calls.clear();
    ui.nextId = -1;
    me->SetTemp(2, 5);
    EXPECT_EQ(Run(&cQHPrimitives::ShowDialog, Dialog(8, 0x22, 0x40, 0, 5)), 0);
    EXPECT_EQ(me->GetTemp(2), 5);
    // Kind 28 appends to the notification in temp 2; kind 9 removes it.
    ui.calls.clear();
    EXPECT_EQ(Run(&cQHPrimitives::ShowDialog, Dialog(28, 0x22, 0x40, 0, 6)), 1);
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"update 5 Step one append", "timeout 5 30", "priority 5 2"}));
    ui.calls.clear();
    EXPECT_EQ(Run(&cQHPrimitives::ShowDialog, Dialog(9, 0x20, 0, 0, 0)), 1);
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"remove 5"}));
    ui.accept = false;
    EXPECT_EQ(Run(&cQHPrimitives::ShowDialog, Dialog(9, 0x20, 0, 0, 0)), 0);
    EXPECT_EQ(Run(&cQHPrimitives::ShowDialog, Dialog(10, 0x22, 0x40, 0, 6)), 0);
}

TEST_F(UIPrimitives, NotificationsWithoutTheServiceOrAnOwner) {
    EXPECT_EQ(Run(&cQHPrimitives::ShowDialog, Dialog(8, 0x22, 0x40, 0, 5)), 1);
    EXPECT_EQ(Run(&cQHPrimitives::ShowDialog, Dialog(9, 0x20, 0, 0, 0)), 0);
    // Icon kind 2 without a neighbour for the stack object.
    WithUI();
    EXPECT_EQ(Run(&cQHPrimitives::ShowDialog, Dialog(8, 0x24, 0x40, 0, 5)), E(55));
    // No me and no stack object: no message owner.
    me->GetTopFrame()->SetMeId(0);
    EXPECT_EQ(Run(&cQHPrimitives::ShowDialog, Dialog(8, 0x22, 0x40, 0, 5)), E(23));
    EXPECT_TRUE(ui.calls.empty());
}

TEST_F(UIPrimitives, TutorialSteps) {
    WithUI();
    me->SetTemp(1, 3);
    me->SetTemp(2, 4);
    // Title entry byte 6, message bytes 13-14, element bytes 0 and 2.
    std::vector<uint8_t> step = {7, 0, 0, 0, 0, 25, 6, 0, 0x40, 0, 0, 0, 0, 6, 0};
    EXPECT_EQ(Run(&cQHPrimitives::ShowDialog, step), 1);
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"step Step one|Step one|31 3 4 modal"}));
    // The node runs again: it waits.
    EXPECT_EQ(Run(&cQHPrimitives::ShowDialog, step), 2);
    // Temp 1 = 0 hides the step.
    ui.calls.clear();
    me->SetTemp(1, 0);
    EXPECT_EQ(Run(&cQHPrimitives::ShowDialog, step), 1);
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"hide step"}));
}

TEST_F(UIPrimitives, InteractionStringsAndIcons) {
    struct Case {
        const char* what;
        bool checking;
        std::vector<uint8_t> bytes;
        int32_t result;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        // Strings: entry bytes 14-15 of list 302; only the global group has
        // entry 3 here, which the private search falls back to.
        {"private falls back to global", false, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0}, 1, {}},
        {"global", false, {0, 0, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0}, 1, {}},
        {"semi-global only", false, {0, 0, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0}, E(94), {}},
        {"missing entry", false, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0}, E(94), {}},
        // A string during a menu build of a non-person adds no entry.
        {"menu, not a person", true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0}, 1, {}},
        // Icons: a GUID from bytes 5-8, or an object from a reference.
        {"guid icon", true, {0, 0, 0x20, 0, 0, 0x78, 0x56, 0x34, 0x12, 1, 4}, 1, {"icon 4 305419896"}},
        {"index 0 passed as it is", true, {0, 0, 0x20, 0, 0, 1, 0, 0, 0, 1, 0}, 1, {"icon 0 1"}},
        {"guid from temps 3 and 2", true, {0, 0, 0x60, 0, 0, 0, 0, 0, 0, 1, 2}, 1, {"icon 2 131075"}},
        {"guid 0", true, {0, 0, 0x20, 0, 0, 0, 0, 0, 0, 1, 2}, E(122), {}},
        {"object icon, index from temp 1", true, {0, 0, 0x80, 0, 0, 0, 0, 0, 0, 1, 9, 7, 1, 0}, 1, {"icon 5 0 object"}},
        {"no object", true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 9, 7, 9, 0}, E(23), {}},
        {"outside a menu, no interaction", false, {0, 0, 0x20, 0, 0, 1, 0, 0, 0, 1, 0}, 1, {}},
    };
    me->SetTemp(1, 5);
    me->SetTemp(2, 3);
    me->SetTemp(3, 2);
    for (const Case& c : cases) {
        menu.calls.clear();
        menu.checking = c.checking;
        EXPECT_EQ(Run(&cQHPrimitives::InteractionString, c.bytes), c.result) << c.what;
        EXPECT_EQ(menu.calls, c.calls) << c.what;
    }
}

TEST_F(UIPrimitives, DialogRequestsWaitForTheirAnswer) {
    cRequest request;
    const std::vector<uint8_t> triChoice = Dialog(2, 0x30, 0, 0, 1);  // temp 3
    // No request yet: posted, then the node waits.
    EXPECT_EQ(Run(&cQHPrimitives::ShowDialog, triChoice), 2);
    EXPECT_EQ(vm.objects.serviceDialogs, 1);
    vm.objects.dialog = &request;
    struct Case {
        uint32_t state;
        int32_t result;
        int16_t temp3;
    };
    const Case cases[] = {{0, 2, 9}, {1, 2, 9}, {2, 1, 9}, {3, 0, 0}, {4, 0, 1}, {5, 1, 9}};
    for (const Case& c : cases) {
        me->SetTemp(3, 9);
        request.state = c.state;
        EXPECT_EQ(Run(&cQHPrimitives::ShowDialog, triChoice), c.result) << c.state;
        EXPECT_EQ(me->GetTemp(3), c.temp3) << c.state;
    }
    // A request still shown when the node starts afresh is withdrawn and a
    // new one posted.
    request.calls.clear();
    request.state = 1;
    me->GetTopFrame()->SetPrimitiveState(0);
    EXPECT_EQ(Run(&cQHPrimitives::ShowDialog, triChoice), 2);
    EXPECT_EQ(request.calls, (std::vector<std::string>{"close"}));
    EXPECT_EQ(vm.objects.serviceDialogs, 2);
    // Posting without waiting.
    EXPECT_EQ(Run(&cQHPrimitives::ShowDialog, Dialog(0, 0x01, 0, 0, 1)), 1);
    EXPECT_EQ(vm.objects.serviceDialogs, 3);
    vm.objects.dialog = nullptr;
    // A phone dialog needs an object array on the stack object.
    me->GetTopFrame()->SetStackObjectId(1);
    EXPECT_EQ(Run(&cQHPrimitives::ShowDialog, Dialog(5, 0, 0, 0, 1)), E(108));
}

}  // namespace uiprimitivetests
