#pragma once
// A native command handler seen by scripts as one global table of functions:
// each command is a function in the table; calling it hands the handler the
// command's id with the arguments in a keyed container of variants (key i - 1
// for argument i) and gives the script back the handler's answer followed by
// its results in key order. Created through the component object
// (kJBCLSID_cJBLua5CommandTable).

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBLua5MainState;
class cIJBLua5CommandTable;
class cIJBString;
class cIJBVariantMap;

constexpr uint32_t kJBCLSID_cJBLua5CommandTable = 0x2BD13FB4;
constexpr uint32_t kJBIID_cIJBLua5CommandTable = 0x0B90251F;
constexpr uint32_t kJBIID_cIJBLua5CommandTableSetup = 0x2BD144DF;
constexpr uint32_t kJBIID_cIJBLua5CommandHandler = 0x0B902520;
// A result under this key is never handed to the script.
constexpr uint32_t kJBLua5CommandReservedKey = 0x2B999D2B;
// What a command function answers, alone, when its command or table is gone.
constexpr int32_t kJBLua5CommandGone = 2;

class cIJBLua5CommandHandler : public cIJBUnknown {
public:
    // False refuses the table.
    virtual bool AttachTable(cIJBLua5CommandTable* table) = 0;
    virtual bool DetachTable(cIJBLua5CommandTable* table) = 0;
    // Arguments are booleans, Float64 numbers, string-kind texts (embedded
    // zeros kept) and Float64 0 for anything else. Results: booleans,
    // numeric kinds as numbers, anything else as its text.
    virtual int32_t Execute(uint32_t commandId, cIJBVariantMap* arguments, cIJBVariantMap* results) = 0;

protected:
    ~cIJBLua5CommandHandler() = default;
};

class cIJBLua5CommandTable : public cIJBUnknown {
public:
    // Always false.
    virtual bool Reserved3() = 0;
    // Detaches the handler (its answer; true without one) and lets go of
    // everything; the script table and its functions stay, answering
    // kJBLua5CommandGone.
    virtual bool Shutdown() = 0;
    // Both texts are copied. Adding a known id changes nothing and answers
    // whether the name is the same.
    virtual bool AddCommand(uint32_t commandId, const cIJBString* name, const cIJBString* description) = 0;
    virtual bool RemoveCommand(uint32_t commandId) = 0;

protected:
    ~cIJBLua5CommandTable() = default;
};

class cIJBLua5CommandTableSetup : public cIJBUnknown {
public:
    // The same object's table interface, without a reference.
    virtual cIJBLua5CommandTable* GetCommandTable() = 0;
    // Binds the table to the global of that name in the universe (made when
    // it is nil); false when the global holds anything but a table or the
    // handler refuses.
    virtual bool Init(cIJBLua5CommandHandler* handler, cIJBLua5MainState* mainState, const cIJBString* name) = 0;

protected:
    ~cIJBLua5CommandTableSetup() = default;
};
