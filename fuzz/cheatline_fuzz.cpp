// Cheat lines as the player types them at the console: any line, with the
// common cheats, property commands on a private set, the log commands and the
// simulator's cheats registered, runs or fails with a logged error; nothing
// crashes, hangs or grows without bound, and the money cheats keep funds
// within their limit. The cheats that open files are left out, but for the
// lot-state dump, which writes into a private logs folder.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/cheats/h/QHCommonCheats.h"
#include "app/shell/h/QHPropertyCommands.h"
#include "commandparser/cheats/source/QHCheatSystemImpl.h"
#include "framework/diagnostics/h/JBLog.h"
#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "fuzz/CmdParserFuzz.h"
#include "fuzz/FuzzSupport.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHTreeTrace.h"
#include "simulator/sim/h/QHSimulatorCheats.h"
#include "simulator/tests/FakeFamilies.h"
#include "simulator/tests/FakeObjectManager.h"
#include "simulator/tests/FakePropertiesService.h"
#include "simulator/tests/FakeSimulator.h"
#include "simulator/tests/FakeWantSimulator.h"
#include "simulator/tests/LogsApplication.h"
#include "simulator/wants/source/QHWantSimulatorImpl.h"

namespace {

// The cheat manager with a work budget per input, like the command-language
// harnesses' parser.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winaccessible-base"
class cBudgetCheats final : public cQHCheatSystem {
public:
    void ExecuteLine(const char* line) override {
        if (++mLines > k2gfuzz::BudgetParser::kMaxLines)
            throw nJBCommandParser::cError("fuzz budget: too many lines");
        cQHCheatSystem::ExecuteLine(line);
    }
    void ExpandVariables(cIJBString& line, bool parenthesise) override {
        cQHCheatSystem::ExpandVariables(line, parenthesise);
        if (line.Length() > k2gfuzz::BudgetParser::kMaxExpandedLength)
            throw nJBCommandParser::cError("fuzz budget: line too long");
    }

private:
    int mLines = 0;
};
#pragma GCC diagnostic pop

// The selected person the aspiration cheats change.
simfake::cFakeObjectManager* gObjects = nullptr;
simfake::cFakeSimulator* gSimulator = nullptr;

simfake::cFamilyManager* gManager = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    // A whole running game per input, so that nothing one input defines (in
    // the parser or the log system) outlives it.
    auto* framework = new cJBFrameWork;
    SetGlobalFrameWork(framework);
    void* log = nullptr;
    k2gfuzz::Check(CreateLogSystem(kJBIID_cIJBSystemService, &log));
    framework->RegisterService(static_cast<cIJBSystemService*>(log));
    static_cast<cIJBSystemService*>(log)->Release();
    cJBRefPtr<cBudgetCheats> cheats(new cBudgetCheats);
    framework->RegisterService(cheats.Get());
    framework->StartServicesHigh();

    // The simulator's cheats, testing ones included, with the lot-state dump
    // writing into a private logs folder.
    cJBRefPtr<simfake::cPropertiesService> appProperties(new simfake::cPropertiesService);
    appProperties->props->SetProperty("testingCheatsEnabled", AnyBoolean(true));
    framework->RegisterService(appProperties.Get());
    simfake::cLogsApplication app;
    app.logs = k2gfuzz::RunFolder("cheatline");
    framework->SetApplication(&app);
    QHRegisterSimulatorCheats();

    cIJBCommandParser* parser = cheats->GetCommandParser();
    cJBRefPtr<cJBPropertySetString> properties(new cJBPropertySetString);
    RegisterCommonCheats(parser);
    RegisterPropertyCommands(parser, properties.Get());
    for (const char* touchesFiles : {"run", "logFile", "logSettings", "wildInclude"})
        parser->RemoveCommand(touchesFiles);
    auto* source = new k2gfuzz::MemoryPathSource;
    source->files["/f/lib.cheat"] = "define twice(a)\nhelp &a\nenddef\nset x 1\n";
    parser->SetPathSource(source);
    parser->SetOutputStream(new k2gfuzz::NullText);

    // The aspiration cheats over a selected person with a fresh record.
    wantsimfake::cFakePersonData person;
    simfake::cFakeObjectManager objects;
    objects.selectedPerson = &person;
    objects.persons.push_back(&person);
    gObjects = &objects;
    simfake::cFakeSimulator simulator;
    simulator.funds = 2000;
    gSimulator = &simulator;
    // The neighbourhood's name must not move the dump out of its folder.
    simfake::cFamilyManager manager;
    manager.SetName("../Nbhd");
    simfake::cNamedFamily* family = manager.families->Add("Goth", 1000);
    gManager = &manager;
    sQHVMComponents components;
    components.objectManager = [] { return static_cast<cIQHObjectManager*>(gObjects); };
    components.simulator = [] { return static_cast<cIQHSimulator*>(gSimulator); };
    components.neighbourhoodManager = [] { return static_cast<cIQHNeighborhoodManager*>(gManager); };
    components.treeTrace = []() -> cIQHTreeTrace* { return &cQHTreeTrace::Instance(); };
    QHSetVMComponents(components);
    cJBRefPtr<cQHWantSimulator> wants(new cQHWantSimulator);
    wants->InstallDefaultThresholds();
    wants->RegisterAspirationCheats(true);

    // Every line of the input is one cheat line.
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        cheats->ExecuteCheat(input.substr(start, end - start).c_str());
        start = end + 1;
    }

    QHSetVMComponents(sQHVMComponents{});
    cQHTreeTrace::Instance().Disable();
    // The meter is always written as the normalised score.
    k2gfuzz::Check(person.data[160] >= -100 && person.data[160] <= 100);
    k2gfuzz::Check(simulator.funds >= -kQHCheatFundsLimit && simulator.funds <= kQHCheatFundsLimit);
    k2gfuzz::Check(family->funds >= -kQHCheatFundsLimit && family->funds <= kQHCheatFundsLimit);
    // Only the dump's own file, inside the logs folder.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(app.logs, ignored)) {
        k2gfuzz::Check(entry.path().filename().string().rfind("LotState_Nbhd_t", 0) == 0);
        std::filesystem::remove(entry.path(), ignored);
    }
    framework->SetApplication(nullptr);
    FrameWorkShutDown();
    delete framework;
    SetGlobalFrameWork(nullptr);
    return 0;
}
