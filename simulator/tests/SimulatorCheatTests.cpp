#include "simulator/sim/h/QHSimulatorCheats.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commandparser/cheats/h/QHCheatSystem.h"
#include "commandparser/h/JBCommandParser.h"
#include "framework/diagnostics/h/JBPropertySet.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHMotiveVector.h"
#include "simulator/people/h/QHAutonomyTunables.h"
#include "simulator/people/h/QHTreeTrace.h"
#include "simulator/sim/h/QHFamilyDirectory.h"
#include "simulator/tests/BehaviourTestSupport.h"
#include "simulator/tests/FakeFamilies.h"
#include "simulator/tests/FakePropertiesService.h"
#include "simulator/tests/LogsApplication.h"
#include "simulator/tests/PersonDataTestBase.h"
#include "simulator/tests/SimulatorTestSupport.h"
#include "testsupport/K2GTestSupport.h"

namespace simulatorcheattests {
namespace {

using simulatortests::cSimulatorHost;

// A person with a real motive set.
class cPerson final : public cTestPersonDataBase {
public:
    cPerson() {
        for (int32_t i = 0; i < 16; ++i)
            motiveSet->SetCurrent(i, -50.0f);
    }
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    cIQHMotiveVector* GetMotiveSet() override { return motiveSet.Get(); }
    cJBRefPtr<cIQHMotiveVector> motiveSet =
        behaviourtests::Make<cIQHMotiveVector>(&QHCreateMotiveVector, kJBIID_cIQHMotiveVector);
};

// An object that notes the trees run and pushed on it by name.
class cTreeObject final : public behaviourtests::cNullObjectInstance {
public:
    uint8_t RunTreeByName(const cIJBString& name, uint8_t) override {
        trees.push_back(std::string("run ") + name.CStr());
        return 1;
    }
    uint8_t PushTreeByName(cIQHTreeFinder*, int16_t, const cIJBString& name, const int16_t*, int16_t, uint8_t,
                           bool) override {
        trees.push_back(std::string("push ") + name.CStr());
        return 1;
    }
    std::vector<std::string> trees;
};

simfake::cFamilyManager* gManager = nullptr;

class SimulatorCheats : public ::testing::Test {
protected:
    void SetUp() override {
        host.Start();
        app.logs = logs.Path();
        host.frameWork->SetApplication(&app);
        ASSERT_TRUE(host.frameWork->RegisterService(properties.Get()));
        ASSERT_TRUE(host.frameWork->RegisterService(cheats.Get()));
        ASSERT_TRUE(cheats->Init());
        GetMessageServer()->Subscribe(host.messages.recorder.Get(), kQHMsgCheatUsed);
        gManager = &manager;
        sQHVMComponents components = QHGetVMComponents();
        components.neighbourhoodManager = [] { return static_cast<cIQHNeighborhoodManager*>(gManager); };
        components.treeTrace = []() -> cIQHTreeTrace* { return &cQHTreeTrace::Instance(); };
        QHSetVMComponents(components);
        for (cPerson& person : persons)
            host.module.persons.push_back(&person);
        Restart(true);
    }
    void TearDown() override {
        cQHTreeTrace::Instance().Disable();
        GetMessageServer()->Unsubscribe(host.messages.recorder.Get(), kQHMsgCheatUsed);
        host.frameWork->SetApplication(nullptr);
        host.Stop();
        gManager = nullptr;
    }
    // The service registers its cheats when it starts.
    void Restart(bool testing) {
        properties->props->SetProperty("testingCheatsEnabled", AnyBoolean(testing));
        host.system->Shutdown();
        ASSERT_TRUE(host.system->Init());
    }
    bool Run(const std::string& line) { return GetCheatManager()->ExecuteCheat(line.c_str()); }
    bool Has(const char* name) { return GetCheatManager()->GetCommandParser()->HasCommand(name); }
    cIQHSimulator& Sim() { return *host.simulator; }
    std::vector<std::string> CheatsUsed() {
        std::vector<std::string> names;
        for (auto& message : host.messages.recorder->seen) {
            cJBRefPtr<cIJBString> text;
            if (message->GetType() == kQHMsgCheatUsed && message->GetString(kJBIID_cIJBString, text.ReceiveInto()))
                names.emplace_back(text->CStr());
        }
        host.messages.recorder->seen.clear();
        return names;
    }

    cSimulatorHost host;
    k2gtest::TempFolder logs{"cheats"};
    simfake::cLogsApplication app;
    cJBRefPtr<simfake::cPropertiesService> properties{new simfake::cPropertiesService};
    cJBRefPtr<cIJBSystemService> cheats = cJBRefPtr<cIJBSystemService>::Adopt(QHCreateCheatSystem());
    simfake::cFamilyManager manager;
    cPerson persons[2];
};

TEST_F(SimulatorCheats, MoneyCheatsLimitTheFundsAndNoteTheirUse) {
    struct Case {
        int32_t funds;
        const char* line;
        int32_t after;
        bool ok;
        bool noted;
    };
    const Case cases[] = {
        {100, "money 500", 500, true, true},
        {100, "money 12345678", 9999999, true, true},  // more than 7 digits: the limit
        {100, "money +5", 105, true, true},
        {100, "money -5000", -4900, true, true},
        {9999990, "money +100", 9999999, true, true},
        {-9999990, "money -100", -9999999, true, true},
        {100, "money +12345678", 100, true, false},  // a signed text beyond 8 characters
        {100, "money -99999999", 100, true, false},
        {100, "money 5x", 100, false, false},
        {100, "money +", 100, false, false},
        {100, "money", 100, false, false},
        {100, "money 1 2", 100, false, false},
        {9999990, "kaChing", 9999999, true, true},
        {100, "kaChing", 1100, true, true},
        {100, "motherLode", 50100, true, true},
        {100, "kaChing 5", 100, false, false},
    };
    for (const Case& c : cases) {
        Sim().SetFunds(c.funds);
        CheatsUsed();
        EXPECT_EQ(Run(c.line), c.ok) << c.line;
        EXPECT_EQ(Sim().GetFunds(), c.after) << c.line;
        const std::string line(c.line);
        const std::string word = line.substr(0, line.find(' '));
        EXPECT_EQ(CheatsUsed(), c.noted ? std::vector<std::string>{word} : std::vector<std::string>{}) << c.line;
    }
}

TEST_F(SimulatorCheats, FamilyFundsSetsTheFirstFamilyOfThatName) {
    auto& families = manager.families->families;
    manager.families->Add("Goth", 1000);
    manager.families->Add("Goth", 7);
    struct Case {
        const char* line;
        int32_t after;
        bool ok;
    };
    const Case cases[] = {
        {"familyFunds Goth", 1000, false},
        {"familyFunds Goth x1", 1000, false},
        {"familyFunds Goth 0", 1000, true},
        {"familyFunds Goth +0", 1000, true},
        {"familyFunds goth 5", 1000, true},  // names compare with their case
        {"familyFunds Goth 12345678", 1000, true},
        {"familyFunds Goth -99999999", 1000, true},
        {"familyFunds Goth +250", 1250, true},
        {"familyFunds Goth -9999999", -9998999, true},
        {"familyFunds Goth +9999999", 9999999, true},
        {"familyFunds Goth 77", 77, true},
    };
    for (const Case& c : cases) {
        families[0]->funds = families[0]->saved = 1000;
        EXPECT_EQ(Run(c.line), c.ok) << c.line;
        EXPECT_EQ(families[0]->funds, c.after) << c.line;
        EXPECT_EQ(families[0]->saved, c.after) << c.line;
        EXPECT_EQ(families[1]->funds, 7) << c.line;
    }
    EXPECT_TRUE(CheatsUsed().empty());
}

TEST_F(SimulatorCheats, SwitchesAndClock) {
    Sim().SetDateTime(22, 30, -1, -1, -1, -1);
    EXPECT_EQ(Sim().GetSimulatorGlobal(4), 2);  // night
    EXPECT_FALSE(Run("setHour 24"));
    EXPECT_FALSE(Run("setHour seven"));
    EXPECT_EQ(Sim().GetSimulatorGlobal(0), 22);
    EXPECT_TRUE(Run("setHour 7"));
    EXPECT_EQ(Sim().GetSimulatorGlobal(0), 7);
    EXPECT_EQ(Sim().GetSimulatorGlobal(5), 0);
    EXPECT_EQ(Sim().GetSimulatorGlobal(4), 0);  // day

    Sim().SetSimulatorGlobal(25, 5);
    EXPECT_TRUE(Run("debugSocial on"));
    EXPECT_EQ(Sim().GetSimulatorGlobal(25), 7);
    EXPECT_TRUE(Run("debugSocial off"));
    EXPECT_EQ(Sim().GetSimulatorGlobal(25), 5);
    EXPECT_FALSE(Run("debugSocial"));

    EXPECT_TRUE(Run("allMenus on"));
    EXPECT_TRUE(host.system->IsShowAllMenusOn());
    EXPECT_TRUE(Run("allMenus off"));
    EXPECT_FALSE(host.system->IsShowAllMenusOn());

    EXPECT_TRUE(Run("addNeighborToFamilyCheat on"));
    AnyBoolean value(false);
    EXPECT_TRUE(properties->props->CopyPropertyTo(kQHAddNeighborToFamilyProperty, value));
    EXPECT_TRUE(value.Get());

    cQHTreeTrace& trace = cQHTreeTrace::Instance();
    EXPECT_TRUE(Run("kynCheckTreeFullLogging on"));
    EXPECT_TRUE(trace.IsEnabled());
    EXPECT_TRUE(Run("kynCheckTreeFullLogging off"));
    EXPECT_FALSE(trace.IsEnabled());
    EXPECT_FALSE(Run("kynCheckTreeFullLogging maybe"));
    EXPECT_FALSE(trace.IsEnabled());
}

// Only an argument of 2 selects the second find-best-action search.
TEST_F(SimulatorCheats, FindBestActionOptionAndAgeCheat) {
    const struct {
        const char* line;
        int32_t option;
    } cases[] = {{"FBA 2", 2}, {"FBA 1", 1}, {"FBA 2", 2}, {"FBA 3", 1}, {"FBA 2", 2}, {"FBA x", 1}};
    for (const auto& c : cases) {
        EXPECT_TRUE(Run(c.line)) << c.line;
        EXPECT_EQ(QHGetFindBestActionOption(), c.option) << c.line;
    }
    for (bool on : {true, false}) {
        EXPECT_TRUE(Run(on ? "AgeKynsCheat on" : "AgeKynsCheat off"));
        AnyBoolean value(!on);
        EXPECT_TRUE(properties->props->CopyPropertyTo(kQHAgeKynsCheatProperty, value));
        EXPECT_EQ(value.Get(), on);
    }
    EXPECT_FALSE(Run("AgeKynsCheat maybe"));
}

TEST_F(SimulatorCheats, PersonCheatsReachEveryPersonOnTheLot) {
    EXPECT_TRUE(Run("maxMotives"));
    for (cPerson& person : persons)
        for (int32_t i = 0; i < 16; ++i) {
            const bool kept = i == 1 || i == 2 || (i >= 10 && i <= 13);
            EXPECT_EQ(person.motiveSet->GetCurrent(i), kept ? -50.0f : 100.0f) << i;
        }
    const struct {
        const char* line;
        int32_t word;
        int16_t value;
    } cases[] = {
        {"motiveDecay off", 29, 2},     {"motiveDecay on", 29, 0},     {"lockAspiration on", 193, 1},
        {"lockAspiration off", 193, 0},
    };
    for (const auto& c : cases) {
        persons[0].data[c.word] = persons[1].data[c.word] = 9;
        EXPECT_TRUE(Run(c.line)) << c.line;
        for (cPerson& person : persons)
            EXPECT_EQ(person.data[c.word], c.value) << c.line;
    }
    persons[0].data[29] = 9;
    EXPECT_FALSE(Run("motiveDecay"));
    EXPECT_EQ(persons[0].data[29], 9);
}

TEST_F(SimulatorCheats, TreeCheatsRunByName) {
    cTreeObject plumbBob;
    cTreeObject person;
    EXPECT_TRUE(Run("PlumbBobToggle"));  // nothing to run on
    EXPECT_TRUE(Run("forcetwins"));
    host.module.firstOfGuid[kQHPlumbBobGuid] = &plumbBob;
    host.module.selectedPerson = &person;
    EXPECT_TRUE(Run("PlumbBobToggle"));
    EXPECT_TRUE(Run("forcetwins"));
    EXPECT_EQ(plumbBob.trees, std::vector<std::string>{"run PlumbBobToggle - Cheat"});
    EXPECT_EQ(person.trees, std::vector<std::string>{"push DEBUG - Force Twins"});
    host.module.selectedPerson = nullptr;
    host.module.firstOfGuid.clear();
}

TEST_F(SimulatorCheats, TestingCheatsNeedTheSwitchAtStartAndGoWithTheService) {
    for (int32_t i = 0; i < QHSimulatorCheatCount(); ++i)
        EXPECT_TRUE(Has(QHSimulatorCheatAt(i)->name)) << i;
    Restart(false);
    int32_t always = 0;
    for (int32_t i = 0; i < QHSimulatorCheatCount(); ++i) {
        const sQHSimulatorCheatInfo* cheat = QHSimulatorCheatAt(i);
        EXPECT_EQ(Has(cheat->name), !cheat->testing) << cheat->name;
        always += cheat->testing ? 0 : 1;
    }
    EXPECT_EQ(QHSimulatorCheatCount(), 19);
    EXPECT_EQ(always, 11);
    Sim().SetFunds(100);
    EXPECT_FALSE(Run("money 5"));
    EXPECT_EQ(Sim().GetFunds(), 100);
    host.system->Shutdown();
    EXPECT_FALSE(Has("kaChing"));
}

// The lot-state dump: its head, exactly one line per global, and a file
// name that a neighbourhood name cannot move out of the logs folder.
TEST_F(SimulatorCheats, DumpLotStateWritesOneLinePerGlobalInsideTheLogsFolder) {
    manager.SetName("../x");
    Sim().SetSimulatorGlobal(54, 321);
    EXPECT_TRUE(Run("DumpLotState"));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(logs.Path()))
        names.push_back(entry.path().filename().string());
    ASSERT_EQ(names, std::vector<std::string>{"LotState_x_t0.txt"});
    std::ifstream in(logs.Path() + "/LotState_x_t0.txt", std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    const std::string text = read.str();
    EXPECT_EQ(text.rfind("Build: ", 0), 0u);
    const std::string title = "\n\nGlobal Simulator Variables\n";
    const size_t start = text.find(title);
    ASSERT_NE(start, std::string::npos);
    const size_t end = text.find("\n\n", start + title.size());
    std::istringstream globals(text.substr(start + title.size(), end - start - title.size() + 1));
    std::vector<std::string> lines;
    for (std::string line; std::getline(globals, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 56u);
    EXPECT_EQ(lines[0], " = 8");  // no names table: the name is empty
    EXPECT_EQ(lines[54], " = 321");
    EXPECT_NE(text.find("\n\nAll Objects with Details\n\n"), std::string::npos);

    // Another dump of the same tick replaces the file.
    manager.SetName("");
    cXKString path;
    ASSERT_TRUE(QHWriteLotStateDump(&path));
    EXPECT_EQ(std::string(path.CStr()), logs.Path() + "/LotState_NbhdUnknown_t0.txt");
    app.logs.clear();
    EXPECT_FALSE(QHWriteLotStateDump(&path));
}

}  // namespace
}  // namespace simulatorcheattests
