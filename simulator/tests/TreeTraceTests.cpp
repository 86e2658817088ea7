#include "simulator/people/h/QHTreeTrace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/text/h/JBString.h"
#include "simulator/tests/InteractionTestSupport.h"
#include "testsupport/K2GTestSupport.h"

namespace treetracetests {

// Runs in a private working folder, where the trace writes its file.
class TreeTrace : public ::testing::Test {
protected:
    void SetUp() override {
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        trace.Disable();
        trace.StopPass();
    }
    void TearDown() override {
        trace.Disable();
        trace.StopPass();
        std::filesystem::current_path(previous);
    }
    std::string Read(const std::string& name) {
        std::ifstream in(folder.Path() + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    k2gtest::TempFolder folder{"treetrace"};
    std::filesystem::path previous;
    cQHTreeTrace& trace = cQHTreeTrace::Instance();
};

TEST_F(TreeTrace, WritesAPassNodeByNode) {
    EXPECT_FALSE(trace.IsActive());
    trace.Enable();
    EXPECT_FALSE(trace.IsActive());  // until a pass starts
    trace.StartPass(cXKString("Bella Goth/../x"), 42, 7);
    EXPECT_TRUE(trace.IsActive());
    trace.BeginInteraction(12, cXKString("Fridge"), 3);
    trace.EnterTree(300, 12, cXKString("Check Fridge"));
    trace.LogNode(0, true);
    trace.EnterTree(301, 12, cXKString("Is Hungry"));
    trace.LogNode(1, false);
    trace.ReportError();
    trace.LogNode(-3, true);
    trace.LogNode(-2, false);
    EXPECT_EQ(trace.Depth(), -1);
    trace.EndInteraction();
    trace.StopPass();
    EXPECT_FALSE(trace.IsActive());
    EXPECT_EQ(Read("ChecktreeLogging_42_BellaGothx.xls"),
              "Me Object\tBella Goth/../x\tId\t7\tOn Tick\t42\n\n"
              "\nNew Interaction checkTree.\nIndex\t3\tinside of Stack Object ID\t12\tStack Object Name\tFridge\n\n"
              "Gosub tree id\t300\ttree Name\tCheck Fridge\twith stack obj\t12\n"
              "Node\t0\tresult\ttrue\n"
              "\tGosub tree id\t301\ttree Name\tIs Hungry\twith stack obj\t12\n"
              "\tNode\t1\tresult\tfalse\n"
              "\tTree Errored Out.\n"
              "\tExit Node True\n"
              "Exit Node False\n"
              "\nInteraction Check Tree Complete.\n");
}

TEST_F(TreeTrace, DisablingStopsAtOnceAndTheFileClosesAtTheEndOfThePass) {
    cIQHTreeTrace& vm = trace;  // the cheat's view: the switch and its flag
    vm.Enable();
    EXPECT_TRUE(vm.IsEnabled());
    trace.StartPass(cXKString(""), 1, 2);
    EXPECT_TRUE(vm.Disable() == false);
    EXPECT_FALSE(vm.IsEnabled());
    EXPECT_FALSE(trace.IsActive());
    EXPECT_TRUE(std::filesystem::exists(folder.Path() + "/ChecktreeLogging_1_.xls"));
    trace.EnterTree(5, 2, cXKString("x"));  // the depth still moves without a pass
    trace.StopPass();
    cXKString name;
    cQHTreeTrace::FileNameFor(cXKString(std::string(100, 'a').c_str()), 9, name);
    EXPECT_EQ(std::string(name.CStr()), "ChecktreeLogging_9_" + std::string(64, 'a') + ".xls");
}

// The machine reports a menu's check trees: the candidate's check tree calls
// a second tree, which is indented one tab.
TEST_F(TreeTrace, TheMachineReportsACheckTreeCallingAnother) {
    interactiontests::cWorld w;
    w.Start();
    sQHVMComponents components = QHGetVMComponents();
    components.treeTrace = []() -> cIQHTreeTrace* { return &cQHTreeTrace::Instance(); };
    QHSetVMComponents(components);
    cQHPerson* actor = w.Person(1);
    w.vm.Put(330, {{interactiontests::kOpPass, 1, kQHExitReturnFalse},
                   {interactiontests::kOpPass - interactiontests::kScriptOpcodeOffset, kQHExitReturnTrue,
                    kQHExitReturnFalse}});
    auto* target = w.Object(2, {{4, "Use", 0, 330, 400}});
    trace.Enable();
    trace.StartPass(cXKString("Kyn"), 5, 1);
    QHInteractionArray out;
    {
        auto builder = cJBRefPtr<cIQHInteractionMenuBuilder>::Adopt(QHCreateInteractionMenuBuilder());
        builder->Init(actor, target, false, false);
        builder->Collect(out, 0, false);
    }
    trace.StopPass();
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(Read("ChecktreeLogging_5_Kyn.xls"),
              "Me Object\tKyn\tId\t1\tOn Tick\t5\n\n"
              "\nNew Interaction checkTree.\nIndex\t4\tinside of Stack Object ID\t2\tStack Object Name\t\n\n"
              "Gosub tree id\t330\ttree Name\t\twith stack obj\t2\n"
              "\tGosub tree id\t300\ttree Name\t\twith stack obj\t2\n"
              "\tNode\t0\tresult\ttrue\n"
              "\tExit Node True\n"  // the calling node's outcome is this exit
              "Node\t1\tresult\ttrue\n"
              "Exit Node True\n"
              "\nInteraction Check Tree Complete.\n");
    out.clear();
    w.Stop();
}

}  // namespace treetracetests
