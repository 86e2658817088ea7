#include "commandparser/cheats/h/QHUICheatCommand.h"

#include "framework/system/h/JBRefCount.h"

cQHUICheatCommand::cQHUICheatCommand(const char* name, const char* help) : mName(name ? name : ""), mHelp(help) {}

cQHUICheatCommand::~cQHUICheatCommand() = default;

bool cQHUICheatCommand::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(static_cast<cIJBCommand*>(this), iid, out, {kJBIID_cIJBUnknown, kJBIID_cIJBCommand});
}

uint32_t cQHUICheatCommand::AddRef() { return ++mRefCount; }

uint32_t cQHUICheatCommand::Release() {
    if (mRefCount <= 1) {
        delete this;
        return 0;
    }
    return --mRefCount;
}

bool cQHUICheatCommand::SetParser(cIJBCommandParser* parser, void*) {
    mParser = parser;
    return true;
}

const char* cQHUICheatCommand::GetName() { return mName; }
const char* cQHUICheatCommand::GetHelp(int) { return GetHelpText(); }
bool cQHUICheatCommand::WantsSwitchCheck() { return false; }
int32_t cQHUICheatCommand::GetConditionalShift() { return 0; }
const char* cQHUICheatCommand::GetHelpText() { return mHelp; }
cIJBCommandParser* cQHUICheatCommand::GetParser() { return mParser; }
