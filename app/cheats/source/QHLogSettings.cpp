// The log configuration commands, the context they share and the parser of
// the log settings scripts.

#include "app/cheats/h/QHLogSettings.h"

#include <string>

#include "app/shell/h/QHUserDirectories.h"
#include "commandparser/cheats/h/QHCheatSystem.h"
#include "commandparser/h/JBArgumentList.h"
#include "commandparser/h/JBCommand.h"
#include "commandparser/h/JBCommandParser.h"
#include "commandparser/h/JBCommandParserError.h"
#include "framework/diagnostics/h/JBLog.h"
#include "framework/diagnostics/h/JBLogReporter.h"
#include "framework/diagnostics/h/XKDebug.h"
#include "framework/glue/h/JBWinProc.h"
#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBException.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"

using nJBCommandParser::cError;

namespace {

constexpr const char* kLogSettingsScript = "LogSettings.cheat";
constexpr const char* kUserLogSettingsScript = "UserLogSettings.cheat";
// Tags the context record handed to the commands as their owner.
constexpr uint32_t kLogSettingsContextTag = 0x4C4F4753;

struct sQHLogSettingsContext {
    uint32_t tag = kLogSettingsContextTag;
    // Plain pointers to services that live for the whole run; found again
    // before every use.
    cIJBLogSystem* log = nullptr;
    cIJBLogWindowService* logWindow = nullptr;
    std::string logFolder;
};

// The one parser of the log settings scripts and the context all log
// commands share. Built on first use: the parser needs the framework heap
// and the built-in commands. At exit its parser is shut down without
// calling any service.
class cQHLogSettings {
public:
    cQHLogSettings() : mParser(new cJBCommandParser) {
        mParser->AddRef();
        mParser->Init(false);
        AddCommands(mParser);
    }
    ~cQHLogSettings() {
        mParser->Shutdown();
        mParser->Release();
    }
    cQHLogSettings(const cQHLogSettings&) = delete;
    cQHLogSettings& operator=(const cQHLogSettings&) = delete;

    cJBCommandParser& Parser() { return *mParser; }
    sQHLogSettingsContext& Context() { return mContext; }
    void AddCommands(cIJBCommandParser* parser);

private:
    cJBCommandParser* mParser;
    sQHLogSettingsContext mContext;
};

cQHLogSettings& LogSettings() {
    static cQHLogSettings holder;
    return holder;
}

void Refresh(sQHLogSettingsContext& context) {
    cXKString folder;
    GetUserDirectory(kDirLogs, &folder, 0, 0, kDataSetsAll);
    context.logFolder = folder.CStr();
    context.log = nullptr;
    context.logWindow = nullptr;
    cIJBFrameWork* framework = GetFrameWork();
    if (!framework)
        return;
    // The references are dropped at once: the services outlive the commands.
    cJBRefPtr<cIJBLogSystem> log;
    if (framework->FindService(kJBSID_LogSystem, kJBIID_cIJBLogSystem, log.ReceiveInto()))
        context.log = log.Get();
    cJBRefPtr<cIJBLogWindowService> window;
    if (framework->FindService(kQHSID_LogWindowService, kJBIID_cIJBLogWindowService, window.ReceiveInto()))
        context.logWindow = window.Get();
}

// ---------------------------------------------------------------- commands

class cQHLogCommand : public cJBParserCommand {
public:
    cQHLogCommand(const char* name, const char* help) : mName(name), mHelp(help) {}
    const char* GetName() override { return mName; }
    const char* GetHelp(int) override { return mHelp; }
    bool SetParser(cIJBCommandParser* parser, void* context) override {
        mParser = parser;
        StoreOwner(context);
        return true;
    }
    void Execute(cJBArgumentList& args) override {
        void* owner = GetOwner();
        if (JBCommandContextTag(owner) != kLogSettingsContextTag)
            return;
        auto& context = *static_cast<sQHLogSettingsContext*>(owner);
        Refresh(context);
        if (context.log)
            Run(args, context, *context.log);
    }

protected:
    virtual void Run(cJBArgumentList& args, sQHLogSettingsContext& context, cIJBLogSystem& log) = 0;

    int32_t Level(cIJBLogSystem& log, const char* text) {
        const int32_t level = log.ParseLevel(text);
        if (level == -1)
            throw cError("unknown log level %s", text);
        return level;
    }
    // The value of a switch with one argument, or null when it is absent.
    static const char* SwitchValue(cJBArgumentList& args, const char* name) {
        const char* const* value = args.GetSwitchArgumentsExactly(name, 1);
        return value ? value[0] : nullptr;
    }
    // A name that is not an absolute path is taken inside the log folder.
    static std::string Resolve(const sQHLogSettingsContext& context, const char* name) {
        if (IsAbsoluteCleanPath(name))
            return name;
        return context.logFolder + name;
    }

private:
    const char* mName;
    const char* mHelp;
};

class cQHLogFileCommand final : public cQHLogCommand {
public:
    cQHLogFileCommand()
        : cQHLogCommand("logFile",
                        "*reporterName filename [-timestampFilename bool] [-append bool] [-openOnFirstEntry bool] "
                        "- Creates a log file") {}

protected:
    void Run(cJBArgumentList& args, sQHLogSettingsContext& context, cIJBLogSystem& log) override {
        const char* const* a = args.GetDefaultArgumentsExactly(2);
        cXKLogReporter* existing = nullptr;
        if (log.GetReporter(a[0], &existing)) {
            if (existing)
                existing->Release();
            return;
        }
        // The help names the switch "timestampFilename"; it is read as
        // "timestamp", so the longer spelling passes unread.
        bool timestamp = false, append = false, openOnFirstEntry = false;
        if (const char* v = SwitchValue(args, "timestamp"))
            timestamp = mParser->EvaluateBool(v);
        if (const char* v = SwitchValue(args, "append"))
            append = mParser->EvaluateBool(v);
        if (const char* v = SwitchValue(args, "openOnFirstEntry"))
            openOnFirstEntry = mParser->EvaluateBool(v);
        cXKString name(a[1]);
        if (timestamp)
            log.MakeTimestampedFileName(name);
        log.AddFileReporter(a[0], Resolve(context, name.CStr()).c_str(), append, openOnFirstEntry);
    }
};

class cQHLogFilterCommand final : public cQHLogCommand {
public:
    cQHLogFilterCommand() : cQHLogCommand("logFilter", "*filterName - Create New Log filter") {}

protected:
    void Run(cJBArgumentList& args, sQHLogSettingsContext&, cIJBLogSystem& log) override {
        log.GetOrAddFilter(args.GetDefaultArgumentsExactly(1)[0]);
    }
};

class cQHLogFilterLevelCommand final : public cQHLogCommand {
public:
    cQHLogFilterLevelCommand()
        : cQHLogCommand("logFilterLevel", "*filterName groupString level - add a group string to the filter") {}

protected:
    void Run(cJBArgumentList& args, sQHLogSettingsContext&, cIJBLogSystem& log) override {
        const char* const* a = args.GetDefaultArgumentsExactly(3);
        log.SetFilterLevel(a[0], a[1], Level(log, a[2]));
    }
};

class cQHLogFormatterCommand final : public cQHLogCommand {
public:
    cQHLogFormatterCommand() : cQHLogCommand("logFormatter", "*formatterName - create a log formatter") {}

protected:
    void Run(cJBArgumentList& args, sQHLogSettingsContext&, cIJBLogSystem& log) override {
        log.AddFormatter(args.GetDefaultArgumentsExactly(1)[0]);
    }
};

class cQHLogFormatterPresetCommand final : public cQHLogCommand {
public:
    cQHLogFormatterPresetCommand()
        : cQHLogCommand("logFormatterPreset",
                        "*formatterName presetName level - set the preset for a formatter level") {}

protected:
    void Run(cJBArgumentList& args, sQHLogSettingsContext&, cIJBLogSystem& log) override {
        const char* const* a = args.GetDefaultArgumentsExactly(3);
        log.SetFormatterPreset(a[0], Level(log, a[2]), a[1]);
    }
};

class cQHLogPresetCommand final : public cQHLogCommand {
public:
    cQHLogPresetCommand()
        : cQHLogCommand("logPreset", "*presetName presetTokens - set the preset for a formatter level") {}

protected:
    void Run(cJBArgumentList& args, sQHLogSettingsContext&, cIJBLogSystem& log) override {
        const char* const* a = args.GetDefaultArgumentsExactly(2);
        log.AddPreset(a[0], a[1]);
    }
};

class cQHLogServiceLevelCommand final : public cQHLogCommand {
public:
    cQHLogServiceLevelCommand()
        : cQHLogCommand("logServiceLevel", "*level - global logging level, defaults to all, affects all reporters") {}

protected:
    void Run(cJBArgumentList& args, sQHLogSettingsContext&, cIJBLogSystem& log) override {
        log.SetMaxLevel(Level(log, args.GetDefaultArgumentsExactly(1)[0]));
    }
};

class cQHLogReporterLevelCommand final : public cQHLogCommand {
public:
    cQHLogReporterLevelCommand()
        : cQHLogCommand("logReporterLevel",
                        "*reporterName groupString level - add a group string to filter of a reporter") {}

protected:
    void Run(cJBArgumentList& args, sQHLogSettingsContext&, cIJBLogSystem& log) override {
        const char* const* a = args.GetDefaultArgumentsExactly(3);
        log.SetReporterLevel(a[0], a[1], Level(log, a[2]));
    }
};

class cQHLogReporterPropCommand final : public cQHLogCommand {
public:
    cQHLogReporterPropCommand()
        : cQHLogCommand("logReporterProp",
                        "*reporterName [-enabled bool] [-filter name] [-formatter name] [-flush interval] "
                        "[-synch bool]- set reporter props") {}

protected:
    // A reporter is switched off before its other properties change and
    // switched on after them.
    void Run(cJBArgumentList& args, sQHLogSettingsContext&, cIJBLogSystem& log) override {
        const char* name = args.GetDefaultArgumentsExactly(1)[0];
        const char* enabledText = SwitchValue(args, "enabled");
        const bool enabled = enabledText && mParser->EvaluateBool(enabledText);
        if (enabledText && !enabled)
            log.SetReporterEnabled(name, false);
        if (const char* v = SwitchValue(args, "filter"))
            log.SetReporterFilter(name, v);
        if (const char* v = SwitchValue(args, "formatter"))
            log.SetReporterFormatter(name, v);
        if (const char* v = SwitchValue(args, "flush"))
            log.SetReporterFlushInterval(name, mParser->EvaluateInt(v));
        if (const char* v = SwitchValue(args, "synch"))
            log.SetReporterSynch(name, mParser->EvaluateBool(v));
        if (enabled)
            log.SetReporterEnabled(name, true);
    }
};

class cQHLogSettingsCommand final : public cQHLogCommand {
public:
    cQHLogSettingsCommand()
        : cQHLogCommand("logSettings", "*filename - dump a list of the log configuration to the file.") {}

protected:
    void Run(cJBArgumentList& args, sQHLogSettingsContext& context, cIJBLogSystem& log) override {
        const std::string path = Resolve(context, args.GetDefaultArgumentsExactly(1)[0]);
        cJBRefPtr<cXKOFileStream> stream(new cXKOFileStream(path.c_str(), false, true, false, false));
        log.WriteSettings(*stream);
    }
};

class cQHLogWindowCommand final : public cQHLogCommand {
public:
    cQHLogWindowCommand() : cQHLogCommand("logWindow", "*reporterName - Create new log reporter window") {}

protected:
    void Run(cJBArgumentList& args, sQHLogSettingsContext& context, cIJBLogSystem& log) override {
        const char* name = args.GetDefaultArgumentsExactly(1)[0];
        if (!context.logWindow)
            return;
        cXKLogReporter* existing = nullptr;
        if (log.GetReporter(name, &existing)) {
            if (existing)
                existing->Release();
            log.RemoveReporter(name);
        }
        auto window = cJBRefPtr<cXKLogReporter>::Adopt(context.logWindow->CreateReporterWindow(name));
        if (window)
            log.AddReporter(name, window.Get());
    }
};

void cQHLogSettings::AddCommands(cIJBCommandParser* parser) {
    parser->SetCommandContext(&mContext);
    cIJBCommand* commands[] = {
        new cQHLogFileCommand,         new cQHLogFilterCommand,       new cQHLogFilterLevelCommand,
        new cQHLogFormatterCommand,    new cQHLogFormatterPresetCommand, new cQHLogPresetCommand,
        new cQHLogServiceLevelCommand, new cQHLogReporterLevelCommand, new cQHLogReporterPropCommand,
        new cQHLogSettingsCommand,     new cQHLogWindowCommand,
    };
    for (cIJBCommand* command : commands)
        parser->AddCommand(command);
    parser->SetCommandContext(nullptr);
}

void RunLogSettingsScript(const std::string& path) {
    cQHLogSettings& settings = LogSettings();
    Refresh(settings.Context());
    try {
        settings.Parser().ParseFile(path.c_str(), 0);
    } catch (const cIJBExceptionBase& e) {
        cXKDebugMessage(8, __FILE__, __LINE__).Log(kQHCheatLogGroup, kJBLogError, "%s", e.GetMessage());
    }
}

}  // namespace

void RefreshLogSettingsContext() { Refresh(LogSettings().Context()); }

void AddLogCommands(cIJBCommandParser* parser) {
    if (!parser)
        return;
    cQHLogSettings& settings = LogSettings();
    Refresh(settings.Context());
    settings.AddCommands(parser);
}

void RunLogSettingsScripts() {
    JBDirectoryList folders;
    GetUserDirectoryList(kDirConfig, &folders, 0, 0, kDataSetsAll);
    // At most one file of each name runs: the first found in folder order.
    for (const char* script : {kLogSettingsScript, kUserLogSettingsScript}) {
        for (const std::string& folder : folders) {
            const std::string path = folder + script;
            if (PathExists(cXKString(path.c_str()))) {
                RunLogSettingsScript(path);
                break;
            }
        }
    }
}
