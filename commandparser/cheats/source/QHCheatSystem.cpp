// The cheat manager, the free functions that register cheats with it, and
// the script hooks that run through its parser.

#include "commandparser/cheats/h/QHCheatSystem.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "commandparser/cheats/source/QHCheatSystemImpl.h"
#include "commandparser/h/JBCommand.h"
#include "commandparser/h/JBExpressionParser.h"
#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/diagnostics/h/XKDebug.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBException.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocalizedString.h"

namespace {

constexpr const char* kTestingCheatsProperty = "testingCheatsEnabled";
// The load hooks format their line into a buffer of this size.
constexpr size_t kHookLineSize = 2048;

std::atomic<QHCheatSetupHook> gSetupHook{nullptr};

// ---- The value readers handed to the framework while a manager runs: a
// window condition's value is read as an expression of the language.

// The manager is looked up for every value and held while it evaluates:
// the readers may outlive its registration for a moment at shutdown.
template <class T, class Evaluate>
bool ReadWithManager(const char* text, T& out, bool (*plain)(const char*, T&), Evaluate evaluate) {
    AcquireCheatSystem cheats;
    if (!cheats)
        return plain(text, out);
    try {
        out = evaluate(*cheats->GetCommandParser(), text ? text : "");
        return true;
    } catch (const cIJBExceptionBase&) {
        return false;
    }
}

const sJBValueReaders kManagerReaders = {
    [](const char* text, bool& out) {
        return ReadWithManager(text, out, JBReadBoolValue,
                               [](cIJBCommandParser& p, const char* t) { return p.EvaluateBool(t); });
    },
    [](const char* text, float& out) {
        return ReadWithManager(text, out, JBReadFloatValue,
                               [](cIJBCommandParser& p, const char* t) { return p.EvaluateFloat(t); });
    },
    [](const char* text, int32_t& out) {
        return ReadWithManager(text, out, JBReadSint32Value,
                               [](cIJBCommandParser& p, const char* t) { return p.EvaluateInt(t); });
    },
    [](const char* text, uint32_t& out) {
        return ReadWithManager(text, out, JBReadUint32Value,
                               [](cIJBCommandParser& p, const char* t) { return p.EvaluateUint(t); });
    },
};

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether name begins with prefix, without regard to ASCII case.
bool StartsWithNoCase(const char* name, const char* prefix) {
    for (; *prefix; ++prefix, ++name) {
        if (!*name || LowerAscii(*name) != LowerAscii(*prefix))
            return false;
    }
    return true;
}

bool IsHidden(cIJBCommand* command) {
    const char* help = command->GetHelp(0);
    return help && help[0] == '*';
}

// Takes over a command that is not registered: one nobody else holds dies.
void DropCommand(cIJBCommand* command) {
    if (command) {
        command->AddRef();
        command->Release();
    }
}

bool RunHookLine(const char* definition, const char* line) {
    AcquireCheatSystem cheats;
    if (!cheats)
        return true;
    cIJBCommandParser* parser = cheats->GetCommandParser();
    if (!parser->HasDefinition(definition))
        return true;
    try {
        parser->ExecuteLine(line);
    } catch (const cIJBExceptionBase&) {
        return false;
    }
    return true;
}

cIJBUnknown* CreateCheatSystem() { return static_cast<cIQHCheatSystem*>(new cQHCheatSystem); }

}  // namespace

bool QHTestingCheatsEnabled() {
    cIJBFrameWork* framework = GetFrameWork();
    if (!framework)
        return false;
    cJBRefPtr<cXKPropertyHolderBase> properties;
    if (!framework->FindService(kJBSID_AppProperties, kJBIID_cXKPropertyHolderBase, properties.ReceiveInto()) ||
        !properties)
        return false;
    AnyBoolean enabled(false);
    return properties->CopyPropertyTo(kTestingCheatsProperty, enabled) && enabled.Get();
}

// ---------------------------------------------------------------- the manager

cQHCheatSystem::cQHCheatSystem() : cJBSystemService(kJBSID_CheatManager, kQHCheatSystemPriority) {}

cQHCheatSystem::~cQHCheatSystem() {
    // The parser's own destructor also shuts it down, but only this class
    // hands the value readers back.
    if (cJBCommandParser::IsInitialized())
        cQHCheatSystem::Shutdown();
}

bool cQHCheatSystem::QueryInterface(uint32_t iid, void** out) {
    if (JBAnswerInterface(static_cast<cIQHCheatSystem*>(this), iid, out, {kJBIID_cIQHCheatSystem}))
        return true;
    return cJBSystemService::QueryInterface(iid, out);
}

uint32_t cQHCheatSystem::AddRef() { return cJBSystemService::AddRef(); }
uint32_t cQHCheatSystem::Release() { return cJBSystemService::Release(); }

bool cQHCheatSystem::Init() {
    cJBCommandParser::Init(false);
    SetValueReaders(&kManagerReaders);
    return true;
}

bool cQHCheatSystem::Shutdown() {
    SetValueReaders(nullptr);
    cJBCommandParser::Shutdown();
    return true;
}

bool cQHCheatSystem::OnTick(uint32_t) { return true; }
bool cQHCheatSystem::OnIdle(int32_t) { return true; }

void cQHCheatSystem::ExecuteLine(const char* line) {
    // Underscores go from the command word only: arguments keep theirs. The
    // blanks that indent a script line do not end the word.
    std::string edited(line ? line : "");
    size_t i = 0;
    while (i < edited.size() && JBIsBlank(edited[i]))
        ++i;
    while (i < edited.size() && !JBIsBlank(edited[i])) {
        if (edited[i] == '_')
            edited.erase(i, 1);
        else
            ++i;
    }
    cJBCommandParser::ExecuteLine(edited.c_str());
}

cIJBCommandParser* cQHCheatSystem::GetCommandParser() { return this; }

bool cQHCheatSystem::AddCheat(cIJBCommand* command) { return AddCommand(command); }

bool cQHCheatSystem::RemoveCheat(const char* name) { return RemoveCommand(name); }

bool cQHCheatSystem::RemoveCheatObject(cIJBCommand* command) {
    return command && RemoveCheat(command->GetName());
}

bool cQHCheatSystem::ExecuteCheat(const char* line) {
    try {
        ExecuteLine(line);
    } catch (const cIJBExceptionBase& e) {
        cXKDebugMessage(8, __FILE__, __LINE__)
            .Log(kQHCheatLogGroup, 2, "ERROR IN CHEAT: %s\n with command %s\n", e.GetMessage(), line ? line : "");
        return false;
    }
    return true;
}

bool cQHCheatSystem::GetCheatNames(const char* prefix, QHCheatNameList* names) {
    if (!names)
        return false;
    const char* wanted = prefix ? prefix : "";
    const int count = GetCommandCount();
    for (int i = 0; i < count; ++i) {
        cIJBCommand* command = GetCommandAt(i);
        if (!command || IsHidden(command))
            continue;
        const char* name = command->GetName();
        if (name && StartsWithNoCase(name, wanted))
            names->push_back(name);
    }
    return true;
}

// ---------------------------------------------------------------- free functions

void JBRegisterCheatSystemClass(cJBCOMDirector& director) {
    director.RegisterClassFactory(kJBCLSID_cQHCheatSystem, &CreateCheatSystem);
}

cIJBSystemService* QHCreateCheatSystem() {
    auto* cheats = new cQHCheatSystem;
    cheats->AddRef();
    return cheats;
}

AcquireCheatSystem::AcquireCheatSystem() {
    if (cIJBFrameWork* framework = GetFrameWork()) {
        void* found = nullptr;
        if (framework->FindService(kJBSID_CheatManager, kJBIID_cIQHCheatSystem, &found))
            mCheats = static_cast<cIQHCheatSystem*>(found);
    }
}

AcquireCheatSystem::~AcquireCheatSystem() {
    if (mCheats)
        mCheats->Release();
}

bool RegisterCheat(cIJBCommand* command) {
    if (!command)
        return false;
    AcquireCheatSystem cheats;
    if (!cheats) {
        DropCommand(command);
        return false;
    }
    cheats->AddCheat(command);
    return true;
}

bool RegisterTestingCheat(cIJBCommand* command) {
    if (!QHTestingCheatsEnabled()) {
        DropCommand(command);
        return false;
    }
    return RegisterCheat(command);
}

bool UnregisterTestingCheat(const char* name) {
    if (!QHTestingCheatsEnabled())
        return false;
    AcquireCheatSystem cheats;
    return cheats && cheats->RemoveCheat(name);
}

bool RunNeighborhoodLoadedCheatHook() {
    return RunHookLine("onNeighborhoodLoaded", "create onNeighborhoodLoaded()");
}

bool RunLotLoadedCheatHook(int32_t lotId) {
    char line[kHookLineSize];
    std::snprintf(line, sizeof line, "create onLotLoaded(%d)", static_cast<int>(lotId));
    return RunHookLine("onLotLoaded", line);
}

void SetCheatSetupHook(QHCheatSetupHook hook) { gSetupHook.store(hook, std::memory_order_relaxed); }

bool RunCheatSetupHook() {
    QHCheatSetupHook hook = gSetupHook.load(std::memory_order_relaxed);
    if (!hook)
        return false;
    hook();
    return true;
}
