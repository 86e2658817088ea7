// The cheat manager as the running game has it: registered with a started
// framework beside a log system whose records the tests read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commandparser/cheats/h/QHCheatSystem.h"
#include "commandparser/cheats/h/QHUICheatCommand.h"
#include "commandparser/h/JBCommandParser.h"
#include "commandparser/tests/JBCommandParserTestSupport.h"
#include "framework/diagnostics/h/JBLog.h"
#include "framework/diagnostics/h/JBLogReporter.h"
#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/tests/FakeUIServices.h"
#include "framework/tests/RecordingLogReporter.h"
#include "framework/text/h/JBLocalizedString.h"

namespace qhcheatsystem_test {

// The application properties as the testing-cheats gate reads them.
class cPropertiesService final : public cJBSystemService {
public:
    cPropertiesService() : cJBSystemService(kJBSID_AppProperties, 0) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cXKPropertyHolderBase) {
            props->AddRef();
            *out = static_cast<cXKPropertyHolderBase*>(props.Get());
            return true;
        }
        return cJBSystemService::QueryInterface(iid, out);
    }
    cJBRefPtr<cJBPropertySetString> props{new cJBPropertySetString};
};

// A cheat that counts its runs and notes its arguments.
class cCountingCheat final : public cQHUICheatCommand {
public:
    cCountingCheat(const char* name, const char* help = "counts", bool* destroyed = nullptr)
        : cQHUICheatCommand(name, help), mDestroyed(destroyed) {}
    ~cCountingCheat() override {
        if (mDestroyed)
            *mDestroyed = true;
    }
    void Execute(cJBArgumentList& args) override {
        std::string words;
        for (uint32_t i = 1; i < args.GetCount(); ++i)
            words += (i > 1 ? " " : "") + std::string(args.GetArgument(i));
        calls.push_back(words);
    }
    std::vector<std::string> calls;

private:
    bool* mDestroyed;
};

class CheatSystem : public ::testing::Test {
protected:
    void SetUp() override { Start(); }
    void TearDown() override { Stop(); }

    void Start() {
        mFrameWork = new cJBFrameWork;
        SetGlobalFrameWork(mFrameWork);
        void* log = nullptr;
        ASSERT_TRUE(CreateLogSystem(kJBIID_cIJBSystemService, &log));
        auto logService = cJBRefPtr<cIJBSystemService>::Adopt(static_cast<cIJBSystemService*>(log));
        ASSERT_TRUE(mFrameWork->RegisterService(logService.Get()));
        mCheats = cJBRefPtr<cIJBSystemService>::Adopt(QHCreateCheatSystem());
        ASSERT_TRUE(mFrameWork->RegisterService(mCheats.Get()));
        mFrameWork->RegisterService(mProperties.Get());
        mFrameWork->StartServicesHigh();

        mReporter = cJBRefPtr<cRecordingLogReporter>(new cRecordingLogReporter);
        GetLogSystem()->AddReporter("test", mReporter.Get());
        GetLogSystem()->SetReporterLevel("test", kJBLogNoGroup, kJBLogAll);
        ASSERT_NE(GetCheatManager(), nullptr);
    }
    void Stop() {
        FrameWorkShutDown();
        delete mFrameWork;
        mFrameWork = nullptr;
        SetGlobalFrameWork(nullptr);
        mCheats.Reset();
        mReporter.Reset();
    }

    cIQHCheatSystem& Cheats() { return *GetCheatManager(); }
    cCountingCheat* Add(const char* name, const char* help = "counts") {
        auto* cheat = new cCountingCheat(name, help);
        mHeld.emplace_back(cheat);
        Cheats().AddCheat(cheat);
        return cheat;
    }
    std::vector<std::string> Names(const char* prefix) {
        QHCheatNameList names;
        EXPECT_TRUE(Cheats().GetCheatNames(prefix, &names));
        return std::vector<std::string>(names.begin(), names.end());
    }

    cJBFrameWork* mFrameWork = nullptr;
    cJBRefPtr<cIJBSystemService> mCheats;
    cJBRefPtr<cPropertiesService> mProperties{new cPropertiesService};
    cJBRefPtr<cRecordingLogReporter> mReporter;
    std::vector<cJBRefPtr<cCountingCheat>> mHeld;
};

TEST_F(CheatSystem, OneObjectAnswersItsFacesButNotTheParser) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (round > 0) {
            Stop();
            Start();
        }
        cIJBSystemService* service = mCheats.Get();
        EXPECT_EQ(service->GetServiceID(), kJBSID_CheatManager);
        EXPECT_EQ(service->GetServicePriority(), 4000000);
        EXPECT_EQ(service->GetServiceTickPriority(), 4000000);

        cJBRefPtr<cIQHCheatSystem> cheats;
        ASSERT_TRUE(service->QueryInterface(kJBIID_cIQHCheatSystem, cheats.ReceiveInto()));
        cJBRefPtr<cIJBUnknown> base;
        ASSERT_TRUE(cheats->QueryInterface(kJBIID_cIJBUnknown, base.ReceiveInto()));
        cJBRefPtr<cIJBSystemService> again;
        ASSERT_TRUE(cheats->QueryInterface(kJBIID_cIJBSystemService, again.ReceiveInto()));
        EXPECT_EQ(again.Get(), service);
        void* parser = nullptr;
        EXPECT_FALSE(cheats->QueryInterface(kJBIID_cIJBCommandParser, &parser));
        EXPECT_FALSE(cheats->GetCommandParser()->QueryInterface(kJBIID_cIJBCommandParser, &parser));

        // One count: a reference taken on any face shows on every other.
        const uint32_t count = cheats->AddRef();
        EXPECT_EQ(service->AddRef(), count + 1);
        service->Release();
        cheats->Release();

        // Init gave the parser its built-in commands, case-insensitive.
        EXPECT_TRUE(cheats->GetCommandParser()->IsInitialized());
        EXPECT_FALSE(cheats->GetCommandParser()->IsCaseSensitive());
        EXPECT_TRUE(cheats->ExecuteCheat("SET x 1"));
        Add("moveObjects");
    }
    // The service's Shutdown empties the parser, cheats included.
    cIJBCommandParser* parser = Cheats().GetCommandParser();
    mCheats->Shutdown();
    EXPECT_EQ(parser->GetCommandCount(), 0);
    EXPECT_FALSE(parser->IsInitialized());
    mCheats->Init();
}

TEST_F(CheatSystem, CommandWordsIgnoreUnderscoresAndCase) {
    cCountingCheat* move = Add("moveObjects");
    cCountingCheat* ab = Add("ab");
    struct Case {
        const char* line;
        cCountingCheat* cheat;
        const char* arguments;
    } cases[] = {
        {"MOVE_OBJECTS on", move, "on"},
        {"move_objects", move, ""},
        {"a__b _c", ab, "_c"},        // the argument keeps its underscore
        {"_a_b_", ab, ""},            // a line without blanks loses them all
        {"  \tmove_Objects off", move, "off"},  // indentation does not end the word
    };
    for (const Case& c : cases) {
        c.cheat->calls.clear();
        EXPECT_TRUE(Cheats().ExecuteCheat(c.line)) << c.line;
        EXPECT_EQ(c.cheat->calls, std::vector<std::string>{c.arguments}) << c.line;
    }

    // Script lines take the same way in.
    move->calls.clear();
    std::string script = "move_objects 1\n  MOVE_OBJECTS 2\n";
    Cheats().GetCommandParser()->ParseText(script.data(), static_cast<int>(script.size()), "s.cheat");
    EXPECT_EQ(move->calls, (std::vector<std::string>{"1", "2"}));
}

TEST_F(CheatSystem, FailingLinesAreLoggedAndAnsweredFalse) {
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"no_such_cheat 1", "Unknown command\n      in command 'nosuchcheat 1'"},
        {"set", "Expecting at least 2 arguments\n      in command 'set'"},
    };
    for (const Case& c : cases) {
        mReporter->lines.clear();
        EXPECT_FALSE(Cheats().ExecuteCheat(c.line));
        ASSERT_EQ(mReporter->lines.size(), 1u) << c.line;
        EXPECT_EQ(mReporter->lines[0].group, "QHCheatSystem");
        EXPECT_EQ(mReporter->lines[0].level, kJBLogError);
        EXPECT_EQ(mReporter->lines[0].text,
                  std::string("ERROR IN CHEAT: ") + c.message + "\n with command " + c.line + "\n");
    }
    // The parser stays usable with every command.
    EXPECT_TRUE(Cheats().ExecuteCheat("set y 2"));
    EXPECT_STREQ(Cheats().GetCommandParser()->FindVariable("y"), "2");
}

TEST_F(CheatSystem, ReplacedCheatsRunTheNewestAndStayListed) {
    cCountingCheat* lotFirst = Add("loadLot");
    Add("lockView");
    cCountingCheat* lotSecond = Add("LOADLOT");
    Add("secretLot", "*hidden");
    Add("other");

    EXPECT_TRUE(Cheats().ExecuteCheat("loadlot x"));
    EXPECT_TRUE(lotFirst->calls.empty());
    EXPECT_EQ(lotSecond->calls.size(), 1u);

    // Registration order, any case, the replaced name twice; hidden cheats
    // and the language's built-in commands (all hidden) are left out.
    EXPECT_EQ(Names("LO"), (std::vector<std::string>{"loadLot", "lockView", "LOADLOT"}));
    EXPECT_EQ(Names(""), (std::vector<std::string>{"loadLot", "lockView", "LOADLOT", "other"}));
    EXPECT_TRUE(Cheats().ExecuteCheat("secret_lot"));
    EXPECT_FALSE(Cheats().GetCheatNames("x", nullptr));

    EXPECT_FALSE(Cheats().RemoveCheat("noSuchName"));
    EXPECT_TRUE(Cheats().RemoveCheatObject(lotSecond));
    EXPECT_FALSE(Cheats().ExecuteCheat("loadLot"));
    EXPECT_FALSE(Cheats().RemoveCheatObject(nullptr));
}

TEST_F(CheatSystem, TestingCheatsNeedThePropertyWhenTheyRegister) {
    struct Case {
        const char* label;
        int property;  // -1 absent, 0 false, 1 true
        bool registered;
    } cases[] = {{"absent", -1, false}, {"false", 0, false}, {"true", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        mProperties->props->RemoveProperty("testingCheatsEnabled");
        if (c.property >= 0)
            mProperties->props->SetProperty("testingCheatsEnabled", AnyBoolean(c.property == 1));
        bool destroyed = false;
        auto* cheat = new cCountingCheat("debugCheat", "debug", &destroyed);
        EXPECT_EQ(RegisterTestingCheat(cheat), c.registered);
        EXPECT_EQ(destroyed, !c.registered);
        EXPECT_EQ(Cheats().ExecuteCheat("debug_cheat"), c.registered);
        // Removal takes the same gate.
        EXPECT_EQ(UnregisterTestingCheat("debugCheat"), c.registered);
    }
    // Changing the property later adds or removes nothing.
    auto* kept = new cCountingCheat("keptCheat");
    ASSERT_TRUE(RegisterTestingCheat(kept));
    mProperties->props->SetProperty("testingCheatsEnabled", AnyBoolean(false));
    EXPECT_TRUE(Cheats().ExecuteCheat("keptCheat"));
    EXPECT_FALSE(UnregisterTestingCheat("keptCheat"));
    EXPECT_TRUE(RegisterCheat(new cCountingCheat("plainCheat")));
    EXPECT_TRUE(Cheats().ExecuteCheat("plainCheat"));
}

TEST_F(CheatSystem, WithoutAManagerNothingRegistersOrRuns) {
    Stop();
    cJBFrameWork framework;
    SetGlobalFrameWork(&framework);
    EXPECT_EQ(GetCheatManager(), nullptr);
    EXPECT_EQ(AcquireCheatSystem().Get(), nullptr);
    bool destroyed = false;
    EXPECT_FALSE(RegisterCheat(new cCountingCheat("lost", "x", &destroyed)));
    EXPECT_TRUE(destroyed);
    // A command someone else holds survives the refusal.
    cJBRefPtr<cCountingCheat> held(new cCountingCheat("held", "x", &destroyed));
    destroyed = false;
    EXPECT_FALSE(RegisterCheat(held.Get()));
    EXPECT_FALSE(destroyed);
    EXPECT_TRUE(RunLotLoadedCheatHook(1));
    SetGlobalFrameWork(nullptr);
    Start();
}

TEST_F(CheatSystem, LoadHooksRunTheScriptsDefinitions) {
    cCountingCheat* lots = Add("lotSeen");
    EXPECT_TRUE(RunLotLoadedCheatHook(7));
    EXPECT_TRUE(RunNeighborhoodLoadedCheatHook());
    EXPECT_TRUE(lots->calls.empty());

    std::string script =
        "define onLotLoaded(id)\nlot_seen &id\nenddef\n"
        "define onNeighborhoodLoaded()\nlotSeen hood\nenddef\n";
    Cheats().GetCommandParser()->ParseText(script.data(), static_cast<int>(script.size()), "userStartup.cheat");
    EXPECT_TRUE(RunLotLoadedCheatHook(42));
    EXPECT_TRUE(RunNeighborhoodLoadedCheatHook());
    EXPECT_EQ(lots->calls, (std::vector<std::string>{"42", "hood"}));

    // A failing hook answers false without a log record.
    Cheats().RemoveCheat("lotSeen");
    mReporter->lines.clear();
    EXPECT_FALSE(RunLotLoadedCheatHook(1));
    EXPECT_TRUE(mReporter->lines.empty());
}

TEST_F(CheatSystem, SetupHookRunsWhenInstalled) {
    static int runs = 0;
    runs = 0;
    SetCheatSetupHook(nullptr);
    EXPECT_FALSE(RunCheatSetupHook());
    SetCheatSetupHook([] { ++runs; });
    EXPECT_TRUE(RunCheatSetupHook());
    SetCheatSetupHook(nullptr);
    EXPECT_EQ(runs, 1);
}

TEST_F(CheatSystem, UICheatCommandsShowOneHelpAndKeepTheirParser) {
    cCountingCheat* cheat = Add("quit", "Quits the game.");
    for (int level : {0, 1, 2})
        EXPECT_STREQ(cheat->GetHelp(level), "Quits the game.");
    EXPECT_EQ(cheat->GetParser(), Cheats().GetCommandParser());
    EXPECT_FALSE(cheat->WantsSwitchCheck());
    EXPECT_EQ(cheat->GetConditionalShift(), 0);
    cJBRefPtr<cIJBCommand> command;
    EXPECT_TRUE(cheat->QueryInterface(kJBIID_cIJBCommand, command.ReceiveInto()));
    void* other = nullptr;
    EXPECT_FALSE(cheat->QueryInterface(kJBIID_cIJBMetaCommand, &other));
    EXPECT_FALSE(cheat->QueryInterface(kJBIID_cIJBCommand, nullptr));
}

TEST_F(CheatSystem, TheFactoryMakesManagers) {
    class cDirector final : public cJBCOMDirector {
    public:
        cDirector() { JBRegisterCheatSystemClass(*this); }
        uint32_t GetDirectorID() override { return 0x7E57C4EA; }
    } director;
    cJBRefPtr<cIJBSystemService> made;
    ASSERT_TRUE(director.GetClassObject(kJBCLSID_cQHCheatSystem, kJBIID_cIJBSystemService, made.ReceiveInto()));
    EXPECT_EQ(made->GetServiceID(), kJBSID_CheatManager);
}

// Window conditions read their values with the manager's parser while it
// is registered, and with the plain readers otherwise.
TEST_F(CheatSystem, ConditionValuesAreExpressionsWhileTheManagerRuns) {
    // The conditions read the properties through the service's own face.
    mFrameWork->UnregisterService(mProperties.Get());
    cJBRefPtr<cFakeAppProperties> properties(new cFakeAppProperties);
    ASSERT_TRUE(mFrameWork->RegisterService(properties.Get()));
    properties->properties.SetProperty("mode", AnySint32(3));
    properties->properties.SetProperty("count", AnyUint32(4));
    properties->properties.SetProperty("speed", AnyFloat32(1.5f));
    properties->properties.SetProperty("grid", AnyBoolean(true));
    std::vector<std::string> log;
    cJBRefPtr<cFakeWin> window(new cFakeWin("w", cFakeWin::eKind::kPlain, log));

    struct Case {
        const char* text;
        bool withManager;
        bool plain;
    } cases[] = {
        {"mode=1+2", true, false},
        {"count=2*2", true, false},
        {"speed=3/2", true, false},
        {"grid=1>0", true, false},
        {"mode=3", true, true},
        {"mode=(1+", false, false},  // the parser rejects it: the test is false
    };
    for (bool manager : {true, false}) {
        if (!manager)
            mFrameWork->UnregisterService(mCheats.Get());
        for (const Case& c : cases) {
            window->Set(kJBWinPropKeepCondition, c.text);
            bool result = !(manager ? c.withManager : c.plain);
            ASSERT_TRUE(EvaluateWindowCondition(kJBWinPropKeepCondition, window.Get(), result)) << c.text;
            EXPECT_EQ(result, manager ? c.withManager : c.plain) << c.text << " manager " << manager;
        }
    }
}

}  // namespace qhcheatsystem_test
