#include "commandparser/h/JBCommandSet.h"

#include <cstring>

#include "commandparser/h/JBCommandParser.h"
#include "commandparser/h/JBOptionEnum.h"

bool cJBCommandSet::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(static_cast<cIJBCommandSet*>(this), iid, out,
                             {kJBIID_cIJBUnknown, kJBIID_cIJBCommand, kJBIID_cIJBCommandSet});
}

uint32_t cJBCommandSet::AddRef() { return ++mRefCount; }

uint32_t cJBCommandSet::Release() {
    if (mRefCount <= 1) {
        delete this;
        return 0;
    }
    return --mRefCount;
}

const char* cJBCommandSet::GetHelp(int) { return nullptr; }
bool cJBCommandSet::WantsSwitchCheck() { return false; }
int32_t cJBCommandSet::GetConditionalShift() { return 0; }
void cJBCommandSet::EndBlock() {}

cJBCommandSet::~cJBCommandSet() {
    // Empty the table before the commands are released, so a command whose
    // destructor looks back into the set finds no half-destroyed entries.
    Table commands;
    commands.swap(mCommands);
}

bool cJBCommandSet::Attach(cIJBCommandParser* parser, void* context) {
    mParser = parser;
    mContext = context;
    mCaseSensitive = parser ? parser->IsCaseSensitive() : false;
    return true;
}

bool cJBCommandSet::AddCommand(cIJBCommand* command) {
    if (!command)
        return false;
    const char* text = command->GetName();
    Name name(text ? text : "");
    if (!mCaseSensitive)
        FoldNameCase(name.data(), name.size());
    // The new command takes the entry before the old one is released, so
    // re-adding the same object never drops it to zero.
    cJBRefPtr<cIJBCommand> held(command);
    auto it = mCommands.find(name);
    if (it == mCommands.end())
        mCommands.emplace(std::move(name), std::move(held));
    else
        it->second.Swap(held);
    held.Reset();
    return command->SetParser(mParser, mContext);
}

cIJBCommand* cJBCommandSet::FindCommand(const char* name, uint32_t length) {
    if (!name)
        return nullptr;
    std::string_view key(name, length);
    char folded[kMaxFoldedLookup];
    if (!mCaseSensitive) {
        if (length >= kMaxFoldedLookup)
            return nullptr;
        std::memcpy(folded, name, length);
        FoldNameCase(folded, length);
        key = std::string_view(folded, length);
    }
    auto it = mCommands.find(key);
    return it == mCommands.end() ? nullptr : it->second.Get();
}
