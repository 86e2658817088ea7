#include "commandparser/h/JBCommand.h"

#include "commandparser/h/JBParserFunction.h"
#include "framework/system/h/JBRefCount.h"

// ---------------------------------------------------------------- plain commands

bool cJBParserCommand::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(static_cast<cIJBCommand*>(this), iid, out, {kJBIID_cIJBUnknown, kJBIID_cIJBCommand});
}

uint32_t cJBParserCommand::AddRef() { return ++mRefCount; }

uint32_t cJBParserCommand::Release() {
    if (mRefCount <= 1) {
        delete this;
        return 0;
    }
    return --mRefCount;
}

bool cJBParserCommand::SetParser(cIJBCommandParser* parser, void*) {
    mParser = parser;
    return true;
}

const char* cJBParserCommand::GetHelp(int) { return nullptr; }
bool cJBParserCommand::WantsSwitchCheck() { return false; }
int32_t cJBParserCommand::GetConditionalShift() { return 0; }
cJBParserCommand::~cJBParserCommand() = default;

// ---------------------------------------------------------------- meta commands

bool cJBMetaCommand::QueryInterface(uint32_t iid, void** out) {
    if (iid == kJBIID_cIJBMetaCommand)
        return JBAnswerInterface(static_cast<cIJBMetaCommand*>(this), iid, out, {kJBIID_cIJBMetaCommand});
    return JBAnswerInterface(static_cast<cIJBCommand*>(this), iid, out, {kJBIID_cIJBUnknown, kJBIID_cIJBCommand});
}

uint32_t cJBMetaCommand::AddRef() { return ++mRefCount; }

uint32_t cJBMetaCommand::Release() {
    if (mRefCount <= 1) {
        delete this;
        return 0;
    }
    return --mRefCount;
}

bool cJBMetaCommand::SetParser(cIJBCommandParser* parser, void* context) {
    mParser = parser;
    mOwner = context;
    return true;
}

const char* cJBMetaCommand::GetHelp(int) { return nullptr; }
bool cJBMetaCommand::WantsSwitchCheck() { return false; }
int32_t cJBMetaCommand::GetConditionalShift() { return 0; }
cJBMetaCommand::~cJBMetaCommand() = default;

// ---------------------------------------------------------------- functions

bool cJBParserFunction::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(static_cast<cIJBParserFunction*>(this), iid, out,
                             {kJBIID_cIJBUnknown, kJBIID_cIJBParserFunction});
}

uint32_t cJBParserFunction::AddRef() { return ++mRefCount; }

uint32_t cJBParserFunction::Release() {
    if (mRefCount <= 1) {
        delete this;
        return 0;
    }
    return --mRefCount;
}

bool cJBParserFunction::SetParser(cIJBCommandParser* parser, void* context) {
    mParser = parser;
    mOwner = context;
    return true;
}

const char* cJBParserFunction::GetHelp(int) { return nullptr; }
cJBParserFunction::~cJBParserFunction() = default;
