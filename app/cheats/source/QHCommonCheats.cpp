// The common cheats, the start-up cheat scripts and the hooks that tie them
// to the start-up.

#include "app/cheats/h/QHCommonCheats.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/cheats/h/QHCheatConsoleControls.h"
#include "app/cheats/h/QHLogSettings.h"
#include "app/graphicsconfig/h/QHGraphicsConfig.h"
#include "app/shell/h/QHPropertyCommands.h"
#include "app/shell/h/QHSwitches.h"
#include "app/shell/h/QHUserDirectories.h"
#include "commandparser/cheats/h/QHCheatConsole.h"
#include "commandparser/cheats/h/QHCheatSystem.h"
#include "commandparser/h/JBArgumentList.h"
#include "commandparser/h/JBCommand.h"
#include "commandparser/h/JBCommandParser.h"
#include "framework/diagnostics/h/JBLog.h"
#include "framework/diagnostics/h/XKDebug.h"
#include "framework/glue/h/JBWinProc.h"
#include "framework/io/h/JBPath.h"
#include "framework/kernel/h/JBException.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/system/h/XKSysInfo.h"
#include "framework/text/h/JBString.h"

namespace {

constexpr const char* kGameVersionLogGroup = "GameVersion";
constexpr const char* kBuildConfiguration = "ReleaseSRT";
constexpr const char* kHiddenPlaceholderHelp = "*(unavailable)";

// The start-up scripts' directory ids: "globalStartup.cheat" in the game's
// configuration folder and "userStartup.cheat" in the user's.
constexpr uint32_t kDirGlobalStartupCheat = 0x8BD04049;
constexpr uint32_t kDirUserStartupCheat = 0x4BD040BC;

// Names known to the parser that do nothing, so that scripts and players
// naming them get no "Unknown command".
constexpr const char* kReservedCheats[] = {
    "assertResponse", "argSpecTest",   "PITextCvt",       "metricsReset",         "metricsReport",
    "metricsReportHtml", "perfWin",    "perfLog",         "perfLogPeaks",         "perfLogStats",
    "perfCollect",    "perfReset",     "perfScopeAutoDisable", "perfLogLongFrames", "perfScopeDisable",
    "perfScopeEnable", "perfScopeVTuneDisable", "perfScopeVTuneEnable",
};

// A common cheat keeps the parser and the context it was registered with.
class cQHCommonCheat : public cJBParserCommand {
public:
    bool SetParser(cIJBCommandParser* parser, void* context) override {
        mParser = parser;
        StoreOwner(context);
        return true;
    }
};

class cQHUnavailableCheat final : public cQHCommonCheat {
public:
    explicit cQHUnavailableCheat(const char* name) : mName(name) {}
    const char* GetName() override { return mName.CStr(); }
    const char* GetHelp(int) override { return kHiddenPlaceholderHelp; }
    void Execute(cJBArgumentList&) override {}

private:
    cXKString mName;
};

class cQHRunCheat final : public cQHCommonCheat {
public:
    const char* GetName() override { return "run"; }
    const char* GetHelp(int) override {
        return "*[absolutePath] Execute all cheats, line by line, in the specified file.";
    }
    // Any other count of words does nothing and reports nothing.
    void Execute(cJBArgumentList& args) override {
        if (args.GetCount() == 2 && mParser)
            mParser->ParseFile(args.GetArgument(1), 0);
    }
};

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool NameLessNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const char x = FoldAscii(*a), y = FoldAscii(*b);
        if (x != y || !x)
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
}

class cQHHelpCheat final : public cQHCommonCheat {
public:
    const char* GetName() override { return "help"; }
    const char* GetHelp(int level) override {
        if (level == 0)
            return "[wildcard] [-all]  Logs this help output.";
        if (level == 1)
            return "help [<nameOrPattern:string>]\n"
                   "   Return help for all cheats, or all cheats matching the given pattern, or the\n"
                   "   cheat with the given name. Options:\n"
                   "   -all\n"
                   "      Include the base parser commands as well as cheats.";
        return nullptr;
    }
    bool WantsSwitchCheck() override { return true; }

    void Execute(cJBArgumentList& args) override {
        uint32_t patternCount = 0;
        const char* const* patterns = args.GetDefaultArguments(&patternCount, 0, 1);
        const char* pattern = patternCount ? patterns[0] : nullptr;
        if (!mParser)
            return;

        std::vector<cIJBCommand*> candidates;
        const int count = mParser->GetCommandCount();
        for (int i = 0; i < count; ++i) {
            cIJBCommand* command = mParser->GetCommandAt(i);
            if (!command)
                continue;
            const char* help = command->GetHelp(0);
            if (help && help[0] == '*')
                continue;
            if (pattern && !WildcardMatchMaybeNoCase(command->GetName(), pattern, false))
                continue;
            candidates.push_back(command);
        }
        // The switches are looked at only when there is something to list.
        if (candidates.empty())
            return;

        int level = 0;
        if (args.HasSwitch("all"))
            level = 1;
        if (candidates.size() == 1)
            level = 1;
        if (args.HasSwitch("html"))
            level = 2;

        // Commands of equal names keep their registration order.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](cIJBCommand* a, cIJBCommand* b) { return NameLessNoCase(a->GetName(), b->GetName()); });
        for (cIJBCommand* command : candidates) {
            const char* text = command->GetHelp(level);
            cXKDebugMessage(8, __FILE__, __LINE__)
                .Log(kQHCheatLogGroup, kJBLogAlways, "%-20s: %s\n", command->GetName(),
                     text ? text : "no description");
        }
    }
};

class cQHGameVersionCheat final : public cQHCommonCheat {
public:
    const char* GetName() override { return "gameVersion"; }
    const char* GetHelp(int) override { return "*Outputs the version of the Game."; }
    void Execute(cJBArgumentList&) override {
        if (cIJBLogSystem* log = GetLogSystem())
            QHLogGameVersion(*log, kJBLogAlways);
    }
};

void RunStartupScript(uint32_t directoryId) {
    cXKString path;
    if (!GetUserDirectory(directoryId, &path, 0, 0, kDataSetsAll) || !PathExists(path))
        return;
    cIQHCheatSystem* cheats = GetCheatManager();
    if (!cheats)
        return;
    try {
        cheats->GetCommandParser()->ParseFile(path.CStr(), 0);
    } catch (const cIJBExceptionBase& e) {
        cXKDebugMessage(8, __FILE__, __LINE__).Log(kQHCheatLogGroup, kJBLogError, "%s", e.GetMessage());
    }
}

// What the neighbourhood manager's start-up runs once.
void SetUpCommonCheats() {
    {
        AcquireCheatSystem cheats;
        if (cheats)
            RegisterCommonCheats(cheats->GetCommandParser());
    }
    RunStartupCheatScripts();
}

// The console the log switches attach, asked to stay hidden.
cIJBUnknown* MakeHiddenConsole() {
    cIJBUnknown* console = QHCreateCheatConsole();
    cJBRefPtr<cIQHCheatConsole> face;
    if (console && console->QueryInterface(kJBIID_cIQHCheatConsole, face.ReceiveInto()))
        face->SetVisible(false);
    return console;
}

}  // namespace

void RegisterCommonCheats(cIJBCommandParser* parser) {
    if (!parser)
        return;
    parser->AddCommand(new cQHRunCheat);
    parser->AddCommand(new cQHHelpCheat);
    parser->AddCommand(new cQHGameVersionCheat);
    for (const char* name : kReservedCheats)
        parser->AddCommand(new cQHUnavailableCheat(name));
    RegisterAppPropertyCommands(parser);
    AddLogCommands(parser);
    AddVsyncCheat(parser);
}

void QHLogGameVersion(cIJBLogSystem& log, int32_t level) {
    cXKVersionInfo version;
    cXKString description, fileVersion, debugVersion;
    version.GetFileDescription(description);
    version.GetFileVersion(fileVersion);
    version.GetDebugVersion(debugVersion);
    log.Log(__FILE__, __LINE__, kGameVersionLogGroup, level, "%s v%s [%s Configuration %s]\n", description.CStr(),
            fileVersion.CStr(), kBuildConfiguration, debugVersion.CStr());
}

void RunStartupCheatScripts() {
    RunStartupScript(kDirGlobalStartupCheat);
    RunStartupScript(kDirUserStartupCheat);
}

void QHInstallCheatHooks() {
    SetCheatConsoleFactory(&MakeHiddenConsole);
    SetLogSettingsRunner(&RunLogSettingsScripts);
    SetCheatSetupHook(&SetUpCommonCheats);
}
