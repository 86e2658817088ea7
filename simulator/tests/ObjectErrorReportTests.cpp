#include "simulator/behaviour/h/QHObjectErrorReport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/glue/h/JBWinProc.h"
#include "framework/kernel/h/JBAutoAnswers.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/tests/LogsApplication.h"
#include "simulator/tests/MessageRecorder.h"
#include "simulator/tests/NullObjectInstance.h"
#include "simulator/tests/TreeStackTestSupport.h"
#include "testsupport/K2GTestSupport.h"

namespace objecterrortests {

using simfake::cLogsApplication;
using vmbench::cScriptedStack;
using vmbench::cVMHost;

constexpr int16_t kFailingTree = 0x1100;
constexpr uint16_t kRaiseOp = 20;

// A failing object: a name, an id and a tree stack that holds an error.
class cFailingObject final : public behaviourtests::cNullObjectInstance {
public:
    cQHTreeStack* GetTreeStack() override { return &stack; }
    int16_t GetObjectId() override { return 7; }
    bool GetName(cIJBString& out) override {
        out.SetCStr("Lamp");
        return true;
    }
    bool ResetObject(cIQHObjectInstance* requester, int16_t word) override {
        resets.push_back({requester, word});
        return true;
    }
    void DumpStackState(cIJBString& out) override { out.SetCStr("<stack of Lamp>"); }
    cScriptedStack stack;
    std::vector<std::pair<cIQHObjectInstance*, int16_t>> resets;
};

struct Dialogs {
    static inline std::vector<sQHErrorDialogRequest> shown;
    static inline std::vector<std::string> texts;
    static inline int32_t answer = 0;
    static inline cFailingObject* reenter = nullptr;
    static int32_t Show(const sQHErrorDialogRequest& request) {
        shown.push_back(request);
        texts.emplace_back(request.text);
        if (reenter)  // a second report while the dialog is up
            QHReportObjectError(*reenter, false);
        return answer;
    }
};

struct Router {
    static inline std::vector<sQHRouteCallbackRecord> records;
    static bool Record(int32_t index, sQHRouteCallbackRecord* out) {
        if (index < 0 || static_cast<size_t>(index) >= records.size())
            return false;
        *out = records[static_cast<size_t>(index)];
        return true;
    }
};

class ObjectErrorReport : public ::testing::Test {
protected:
    void SetUp() override {
        vm.Start();
        app.logs = logs.Path() + "/";
        vm.host.frameWork->SetApplication(&app);
        vm.simulator.tickCount = 42;
        ClearAutoAnswers();
        Dialogs::shown.clear();
        Dialogs::texts.clear();
        Dialogs::answer = 0;
        Dialogs::reenter = nullptr;
        Router::records.clear();
        object.stack.primitives[kRaiseOp] = [this](cScriptedStack&, cQHTreeStackFrame*, cIQHTreeNode*) -> int32_t {
            QHRaiseVMError(raise);
        };
        vm.Put(kFailingTree, {{kRaiseOp, 0, 0}});
    }
    void TearDown() override {
        QHSetErrorReportServices({});
        ClearAutoAnswers();
        vm.host.frameWork->SetApplication(nullptr);
        vm.Stop();
    }
    // Leaves code in the object's tree stack as a failed run would.
    void Fail(int16_t code) {
        raise = code;
        object.stack.RunTreeImmediately(vm.finder.Get(), 0, kFailingTree, 7, 1, nullptr, 0, 0, 0);
        ASSERT_EQ(object.stack.GetError(), code);
    }
    void Detail(const char* text) { vm.host.system->errorText.SetCStr(text); }
    std::string Message(int16_t code) {
        cXKString out;
        QHFormatVMError(code, out);
        return out.CStr();
    }
    std::vector<std::string> Reports() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(logs.Path()))
            names.push_back(entry.path().filename().string());
        return names;
    }
    std::string ReadReport(const std::string& name) {
        std::ifstream in(logs.Path() + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    cVMHost vm;
    k2gtest::TempFolder logs{"objecterror"};
    cLogsApplication app;
    cFailingObject object;
    int16_t raise = 0;
};

TEST_F(ObjectErrorReport, MessagesOfCodes) {
    struct Case {
        int16_t code;
        const char* detail;
        std::string message;
    };
    const Case cases[] = {
        {0, "", "No Error"},
        {63, "", "Unrecognized error condition : 63"},
        {107, "", "Unrecognized error condition : 107"},
        {1002, "", "Unrecognized error condition : 1002"},
        {1107, "", "Unrecognized error condition : 1107"},
        {-3, "", "Unrecognized error condition : -3"},
        {121, "", "Could load the specified memory icon."},
        {157, "", "Trying to overwrite an inventory token with instance data."},
        {1000, "", "Stack overflow."},
        {1106, "", "Max stack depth exceeded."},
        {155, "bad argument", "bad argument"},
        {158, "", ""},
        {5, "bad argument", "Illegal primitive code.\nbad argument"},
        {128, "", "Trying to route while in an pre route callback."},
    };
    for (const Case& c : cases) {
        Detail(c.detail);
        EXPECT_EQ(Message(c.code), c.message) << c.code;
    }
}

TEST_F(ObjectErrorReport, RouteCallbackCodesShowTheRoutersRecords) {
    QHSetErrorReportServices({&Router::Record, nullptr, nullptr});
    Router::records = {{0, 1, 2, 3}, {5, 6, 7, 8}};
    EXPECT_EQ(Message(128), "Trying to route while in an pre route callback.");
    Router::records = {{4, 65535, -1, 2}, {0, 0, 0, 0}};
    EXPECT_EQ(Message(129), "Trying to route while in an along route callback. \n(el=4, nd=65535, onObj=-1, stk=2).");
    Router::records = {{4, 3, 2, 1}, {9, 8, 7, 6}};
    EXPECT_EQ(Message(128),
              "Trying to route while in an pre route callback. \n(el=4, nd=3, onObj=2, stk=1), \n(el=9, nd=8, "
              "onObj=7, stk=6).");
}

TEST_F(ObjectErrorReport, AutomaticAnswersActWithoutADialog) {
    vm.host.system->fullObjectErrors = true;
    QHSetErrorReportServices({nullptr, nullptr, &Dialogs::Show});
    vm.objects.Put(7, &object);

    SetAutoAnswer(kQHObjectErrorAnswerKey, "reset");
    Fail(38);
    Detail("while dividing");
    QHReportObjectError(object, false);
    EXPECT_TRUE(Dialogs::shown.empty());
    ASSERT_EQ(object.resets.size(), 1u);
    EXPECT_EQ(object.resets[0].first, nullptr);
    EXPECT_EQ(vm.host.system->dialogsOpened, 1);
    EXPECT_EQ(vm.host.system->dialogsClosed, 1);
    EXPECT_EQ(vm.host.system->errorText.Length(), 0u);  // the detail is used up

    SetAutoAnswer(kQHObjectErrorAnswerKey, "delete");
    QHReportObjectError(object, false);
    EXPECT_EQ(vm.objects.deleted, std::vector<int16_t>{7});
    EXPECT_EQ(object.resets.size(), 1u);

    // "trace" and anything unknown clear the error and leave the object.
    for (const char* answer : {"trace", "whatever"}) {
        Fail(38);
        SetAutoAnswer(kQHObjectErrorAnswerKey, answer);
        QHReportObjectError(object, false);
        EXPECT_EQ(object.stack.GetError(), 0) << answer;
    }
    EXPECT_EQ(object.resets.size(), 1u);
    EXPECT_EQ(vm.objects.deleted.size(), 1u);
    EXPECT_EQ(vm.host.system->dialogsOpened, vm.host.system->dialogsClosed);
}

TEST_F(ObjectErrorReport, TheReportFileHoldsTheTraceAndTheDialogNamesIt) {
    vm.host.system->fullObjectErrors = true;
    QHSetErrorReportServices({nullptr, nullptr, &Dialogs::Show});
    Fail(38);
    Dialogs::answer = kQHObjectErrorReset;
    QHReportObjectError(object, false);

    ASSERT_EQ(Reports(), std::vector<std::string>{"ObjectError_NbhdUnknown_t42.txt"});
    const std::string report = ReadReport("ObjectError_NbhdUnknown_t42.txt");
    EXPECT_EQ(report.rfind("Build: ", 0), 0u);
    EXPECT_NE(report.find("\n\n<stack of Lamp>\n\nGlobal Simulator Variables\n"), std::string::npos);
    EXPECT_NE(report.find("Other Simulator Details:\nAll Menus On = false\nMove Objects On = false\n"),
              std::string::npos);
    // The object's details, its inventories (none here), then the lot and
    // the application's properties close the file.
    EXPECT_NE(report.find("Move Objects On = false\n\n\nMy Object:\n\nData:\n0,  = 0\n"), std::string::npos);
    EXPECT_NE(report.find("Object Data Tables:\n\n\n\n\nInventory contents:\n\nGlobal Inventory\n\nLot Inventory\n"
                          "\n\nLot Object Dump\n\n\n\nDumping all current cheats\n"),
              std::string::npos);
    EXPECT_EQ(report.substr(report.size() - 2), "\n\n");

    ASSERT_EQ(Dialogs::shown.size(), 1u);
    const sQHErrorDialogRequest& dialog = Dialogs::shown[0];
    EXPECT_STREQ(dialog.title, "Object Error");
    EXPECT_EQ(dialog.red + dialog.green + dialog.blue, 3 * 192);
    ASSERT_EQ(dialog.buttonCount, 3);
    EXPECT_STREQ(dialog.buttons[0], "Cancel");  // no behaviour editor attached
    EXPECT_STREQ(dialog.buttons[1], "Reset");
    EXPECT_STREQ(dialog.buttons[2], "Delete");
    EXPECT_EQ(Dialogs::texts[0], "An error occurred in object \"Lamp\" #7, \nError: Divide by zero.\n The stack "
                                 "trace is saved in \"" + logs.Path() + "/ObjectError_NbhdUnknown_t42.txt\".");
    EXPECT_EQ(object.resets.size(), 1u);
}

TEST_F(ObjectErrorReport, CancelOnlyOffersCancelAndKeepsTheError) {
    vm.host.system->fullObjectErrors = true;
    vm.simulator.attachment = &object;  // an editor link changes nothing here
    QHSetErrorReportServices({nullptr, nullptr, &Dialogs::Show});
    Fail(38);
    Dialogs::answer = kQHObjectErrorReset;
    QHReportObjectError(object, true);
    ASSERT_EQ(Dialogs::shown.size(), 1u);
    ASSERT_EQ(Dialogs::shown[0].buttonCount, 1);
    EXPECT_STREQ(Dialogs::shown[0].buttons[0], "Cancel");
    EXPECT_EQ(object.stack.GetError(), 38);
    EXPECT_TRUE(object.resets.empty());
    EXPECT_EQ(vm.host.system->dialogsClosed, 1);

    QHReportObjectError(object, false);
    EXPECT_STREQ(Dialogs::shown[1].buttons[0], "Trace");
    vm.simulator.attachment = nullptr;
}

TEST_F(ObjectErrorReport, TheReportAnnouncesTheErrorAndTraceOpensTheEditor) {
    behaviourtests::cMessageHost messages;
    messages.Start(vm.host.frameWork, {kQHMessageObjectError, kQHMessageOpenFailingTree});
    vm.host.system->fullObjectErrors = true;
    vm.simulator.attachment = &object;
    SetAutoAnswer(kQHObjectErrorAnswerKey, "trace");
    Fail(38);
    QHReportObjectError(object, false);
    auto& seen = messages.recorder->seen;
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0]->GetType(), kQHMessageObjectError);
    EXPECT_EQ(seen[0]->GetData1(), 7u);
    EXPECT_EQ(seen[0]->GetData2Ptr(), static_cast<cIQHObjectInstance*>(&object));
    cJBRefPtr<cIJBString> text;
    ASSERT_TRUE(seen[0]->GetString(kJBIID_cIJBString, text.ReceiveInto()));
    EXPECT_STREQ(text->CStr(), "Divide by zero.");
    EXPECT_EQ(seen[1]->GetType(), kQHMessageOpenFailingTree);
    EXPECT_EQ(seen[1]->GetData1(), 7u);
    EXPECT_EQ(object.stack.GetError(), 0);
    vm.simulator.attachment = nullptr;
    messages.Stop();
}

TEST_F(ObjectErrorReport, ASecondReportWhileOneRunsDoesNothing) {
    vm.host.system->fullObjectErrors = true;
    QHSetErrorReportServices({nullptr, nullptr, &Dialogs::Show});
    Fail(38);
    cFailingObject other;
    Dialogs::reenter = &other;
    QHReportObjectError(object, false);
    EXPECT_EQ(Dialogs::shown.size(), 1u);
    EXPECT_FALSE(QHIsReportingObjectError());
    Dialogs::reenter = nullptr;
    QHReportObjectError(other, false);
    EXPECT_EQ(Dialogs::shown.size(), 2u);
}

TEST_F(ObjectErrorReport, WithoutDialogsNothingIsResetAndTheDetailIsStillCleared) {
    SetAutoAnswer(kQHObjectErrorAnswerKey, "reset");
    QHSetErrorReportServices({nullptr, nullptr, &Dialogs::Show});
    Fail(38);
    Detail("lost");
    QHReportObjectError(object, false);  // full object errors are off
    EXPECT_TRUE(object.resets.empty());
    EXPECT_TRUE(Dialogs::shown.empty());
    EXPECT_EQ(vm.host.system->dialogsOpened, 0);
    EXPECT_EQ(vm.host.system->errorText.Length(), 0u);
    EXPECT_EQ(Reports().size(), 1u);  // the trace is saved all the same

    // Headless: no dialog class and no answer.
    ClearAutoAnswers();
    vm.host.system->fullObjectErrors = true;
    QHSetErrorReportServices({});
    QHReportObjectError(object, false);
    EXPECT_EQ(vm.host.system->dialogsOpened, 0);
    EXPECT_EQ(object.stack.GetError(), 38);
}

TEST_F(ObjectErrorReport, TheNeighbourhoodCannotLeaveTheLogsFolder) {
    const struct {
        const char* name;
        const char* prefix;
    } cases[] = {
        {"N001", "N001"},
        {"../../etc/x", "etcx"},
        {"Nbhd 1\\..\\a-b_c", "Nbhd1a-b_c"},
        {"../", "NbhdUnknown"},
        {"", "NbhdUnknown"},
    };
    for (const auto& c : cases) {
        cXKString out;
        QHSafeNeighbourhoodPrefix(c.name, out);
        EXPECT_STREQ(out.CStr(), c.prefix) << c.name;
    }
    struct Prefix {
        static bool Get(cIJBString& out) {
            out.SetCStr("../../escape");
            return true;
        }
    };
    QHSetErrorReportServices({nullptr, &Prefix::Get, nullptr});
    Fail(38);
    QHReportObjectError(object, false);
    EXPECT_EQ(Reports(), std::vector<std::string>{"ObjectError_escape_t42.txt"});
}

TEST_F(ObjectErrorReport, AReportWithoutALogsFolderSaysSo) {
    app.logs.clear();
    vm.host.system->fullObjectErrors = true;
    QHSetErrorReportServices({nullptr, nullptr, &Dialogs::Show});
    Fail(38);
    QHReportObjectError(object, false);
    ASSERT_EQ(Dialogs::texts.size(), 1u);
    EXPECT_EQ(Dialogs::texts[0], "An error occurred in object \"Lamp\" #7, \n The stack trace could not be saved.");
}

}  // namespace objecterrortests
