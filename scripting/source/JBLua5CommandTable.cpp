// The command table: a native command handler as a global table of script
// functions.
//
// A function can outlive its command, its table's binding and the table
// object itself (a script keeps it in a variable). So the functions never
// hold the object: they share a small counted cell with it, which the
// object empties when it shuts down or goes, and each carries its command's
// id, so that a function whose record was freed and reused answers "gone"
// instead of calling another command.

#include <lua.hpp>

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "framework/text/h/JBVariant.h"
#include "framework/text/h/JBVariantMap.h"
#include "scripting/h/JBLua5CommandTable.h"
#include "scripting/source/JBLua5MainState.h"
#include "scripting/source/JBLua5Wrapper.h"

namespace {

class cJBLua5CommandTable;

// Shared by the object (one count) and every function it made (one count
// each, dropped by the collector of the function's userdata).
struct sCommandCell {
    uint32_t count = 1;
    cJBLua5CommandTable* table = nullptr;
};

void DropCell(sCommandCell* cell) {
    if (cell && --cell->count == 0)
        delete cell;
}

// The key of the metatable of cell userdata in each universe's registry.
char kCellMetatableKey;

constexpr uint32_t kInitialRecords = 500;
constexpr uint32_t kGrowth = 20;

int CellCollect(lua_State* L) {
    if (auto** slot = static_cast<sCommandCell**>(lua_touserdata(L, 1))) {
        DropCell(*slot);
        *slot = nullptr;
    }
    return 0;
}

int CommandFunction(lua_State* L);

class cJBLua5CommandTable final : public cIJBLua5CommandTable, public cIJBLua5CommandTableSetup, public cJBHeapObject {
public:
    cJBLua5CommandTable() {
        mCommands.reserve(kInitialRecords);
        mIndex.reserve(100);
    }
    ~cJBLua5CommandTable() {
        // The handler is not told: this object is going, and may not be
        // handed out any more.
        Drop(mHandler);
        Let();
    }
    cJBLua5CommandTable(const cJBLua5CommandTable&) = delete;
    cJBLua5CommandTable& operator=(const cJBLua5CommandTable&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out)
            return false;
        if (iid == kJBIID_cIJBLua5CommandTable || iid == kJBIID_cIJBUnknown)
            *out = static_cast<cIJBLua5CommandTable*>(this);
        else if (iid == kJBIID_cIJBLua5CommandTableSetup)
            *out = static_cast<cIJBLua5CommandTableSetup*>(this);
        else
            return false;
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        if (mRefCount <= 1) {
            delete this;
            return 0;
        }
        return --mRefCount;
    }

    // cIJBLua5CommandTableSetup
    cIJBLua5CommandTable* GetCommandTable() override { return this; }
    bool Init(cIJBLua5CommandHandler* handler, cIJBLua5MainState* mainState, const cIJBString* name) override;

    // cIJBLua5CommandTable
    bool Reserved3() override { return false; }
    bool Shutdown() override;
    bool AddCommand(uint32_t commandId, const cIJBString* name, const cIJBString* description) override;
    bool RemoveCommand(uint32_t commandId) override;

    // The body of a command function.
    int Run(lua_State* L, int32_t index, uint32_t commandId, const void* wrapper);

private:
    struct sRecord {
        uint32_t id = 0;
        bool live = false;
        cXKString name;
        cXKString description;
    };
    struct sLuaStep {
        cJBLua5CommandTable* self;
        int32_t index;
        bool done;
    };

    template <class T>
    static void Drop(T*& p) {
        if (p)
            p->Release();
        p = nullptr;
    }
    // Lets go of everything but the handler.
    void Let();
    static void PushName(lua_State* L, const cIJBString& name) { lua_pushlstring(L, name.Data(), name.Length()); }
    static void BindTable(lua_State* L, void* data);
    static void InstallFunction(lua_State* L, void* data);
    static void RemoveFunction(lua_State* L, void* data);

    uint32_t mRefCount = 0;
    cIJBLua5* mLua = nullptr;
    std::vector<sRecord> mCommands;
    std::deque<int32_t> mFree;
    std::unordered_map<uint32_t, int32_t> mIndex;
    cIJBLua5CommandHandler* mHandler = nullptr;
    cIJBVariantMap* mArguments = nullptr;
    cIJBVariantMap* mResults = nullptr;
    cXKString mName;
    sCommandCell* mCell = nullptr;
};

void cJBLua5CommandTable::Let() {
    if (mCell) {
        mCell->table = nullptr;
        DropCell(mCell);
        mCell = nullptr;
    }
    Drop(mLua);
    Drop(mArguments);
    Drop(mResults);
    mCommands.clear();
    mFree.clear();
    mIndex.clear();
}

// Reads the global raw: a table is used, nil becomes a new table, anything
// else refuses.
void cJBLua5CommandTable::BindTable(lua_State* L, void* data) {
    auto* step = static_cast<sLuaStep*>(data);
    const cXKString& name = step->self->mName;
    PushName(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
    const int type = lua_type(L, -1);
    lua_pop(L, 1);
    if (type == LUA_TNIL) {
        PushName(L, name);
        lua_newtable(L);
        lua_rawset(L, LUA_GLOBALSINDEX);
    }
    step->done = type == LUA_TNIL || type == LUA_TTABLE;
}

bool cJBLua5CommandTable::Init(cIJBLua5CommandHandler* handler, cIJBLua5MainState* mainState,
                               const cIJBString* name) {
    if (!name || name->Length() == 0 || !handler || !mainState)
        return false;
    cIJBLua5* lua = mainState->GetLua();
    if (!lua || !lua->GetState())
        return false;
    // A second binding replaces the first.
    if (mHandler || mLua)
        Shutdown();
    if (!handler->AttachTable(this))
        return false;
    mName.SetChars(name->Data(), name->Length());
    sLuaStep step{this, 0, false};
    if (JBLua5CallProtected(lua, &BindTable, &step) != 0 || !step.done) {
        handler->DetachTable(this);
        return false;
    }
    lua->AddRef();
    mLua = lua;
    handler->AddRef();
    mHandler = handler;
    JBVariantMapCreate(&mArguments);
    JBVariantMapCreate(&mResults);
    mCommands.clear();
    mFree.clear();
    mIndex.clear();
    mCell = new sCommandCell;
    mCell->table = this;
    return true;
}

bool cJBLua5CommandTable::Shutdown() {
    bool result = true;
    if (mHandler) {
        // Held across the call: the handler may drop the last reference.
        AddRef();
        result = mHandler->DetachTable(this);
        Drop(mHandler);
        Let();
        Release();
        return result;
    }
    Let();
    return result;
}

// The function's upvalues: the record index, the cell, the wrapper it was
// made for (compared only) and the command id.
void cJBLua5CommandTable::InstallFunction(lua_State* L, void* data) {
    auto* step = static_cast<sLuaStep*>(data);
    cJBLua5CommandTable* self = step->self;
    const sRecord& record = self->mCommands[static_cast<size_t>(step->index)];
    PushName(L, self->mName);
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    const int table = lua_gettop(L);
    lua_pushlightuserdata(L, &kCellMetatableKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_createtable(L, 0, 1);
        lua_pushcfunction(L, &CellCollect);
        lua_setfield(L, -2, "__gc");
        lua_pushlightuserdata(L, &kCellMetatableKey);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    const int metatable = lua_gettop(L);
    PushName(L, record.name);
    lua_pushnumber(L, step->index);
    auto** slot = static_cast<sCommandCell**>(lua_newuserdata(L, sizeof(sCommandCell*)));
    *slot = self->mCell;
    lua_pushvalue(L, metatable);
    lua_setmetatable(L, -2);
    ++self->mCell->count;
    lua_pushlightuserdata(L, self->mLua);
    lua_pushnumber(L, record.id);
    lua_pushcclosure(L, &CommandFunction, 4);
    lua_rawset(L, table);
    lua_settop(L, table - 1);
    step->done = true;
}

bool cJBLua5CommandTable::AddCommand(uint32_t commandId, const cIJBString* name, const cIJBString* description) {
    if (!mLua || !mCell || !name)
        return false;
    if (mFree.empty()) {
        const auto first = static_cast<int32_t>(mCommands.size());
        mCommands.resize(mCommands.size() + kGrowth);
        for (int32_t i = 0; i < static_cast<int32_t>(kGrowth); ++i)
            mFree.push_back(first + i);
    }
    auto known = mIndex.find(commandId);
    if (known != mIndex.end() && known->second >= 0 && static_cast<size_t>(known->second) < mCommands.size() &&
        mCommands[static_cast<size_t>(known->second)].id == commandId)
        return mCommands[static_cast<size_t>(known->second)].name.EqualsString(*name, true);
    const int32_t index = mFree.front();
    mFree.pop_front();
    mIndex[commandId] = index;
    sRecord& record = mCommands[static_cast<size_t>(index)];
    record.id = commandId;
    record.live = true;
    record.name.SetChars(name->Data(), name->Length());
    if (description)
        record.description.SetChars(description->Data(), description->Length());
    else
        record.description.SetChars("", 0);
    sLuaStep step{this, index, false};
    return JBLua5CallProtected(mLua, &InstallFunction, &step) == 0 && step.done;
}

void cJBLua5CommandTable::RemoveFunction(lua_State* L, void* data) {
    auto* step = static_cast<sLuaStep*>(data);
    cJBLua5CommandTable* self = step->self;
    PushName(L, self->mName);
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_istable(L, -1)) {
        PushName(L, self->mCommands[static_cast<size_t>(step->index)].name);
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

bool cJBLua5CommandTable::RemoveCommand(uint32_t commandId) {
    auto known = mIndex.find(commandId);
    if (known == mIndex.end())
        return false;
    const int32_t index = known->second;
    if (index < 0 || static_cast<size_t>(index) >= mCommands.size() ||
        mCommands[static_cast<size_t>(index)].id != commandId)
        return false;
    mFree.push_back(index);
    mIndex.erase(known);
    // Its functions answer "gone" from now on, also those a script kept.
    mCommands[static_cast<size_t>(index)].live = false;
    if (mLua) {
        sLuaStep step{this, index, false};
        JBLua5CallProtected(mLua, &RemoveFunction, &step);
    }
    return true;
}

int cJBLua5CommandTable::Run(lua_State* L, int32_t index, uint32_t commandId, const void* wrapper) {
    if (!mHandler || !mArguments || !mResults || wrapper != static_cast<const void*>(mLua) || index < 0 ||
        static_cast<size_t>(index) >= mCommands.size() || !mCommands[static_cast<size_t>(index)].live ||
        mCommands[static_cast<size_t>(index)].id != commandId) {
        lua_pushnumber(L, kJBLua5CommandGone);
        return 1;
    }
    // The handler may shut the table down or drop it while it runs.
    cJBRefPtr<cIJBLua5CommandTable> self(this);
    cJBRefPtr<cIJBLua5CommandHandler> handler(mHandler);
    cJBRefPtr<cIJBVariantMap> arguments(mArguments);
    cJBRefPtr<cIJBVariantMap> results(mResults);
    arguments->Clear();
    results->Clear();
    const int count = lua_gettop(L);
    for (int i = 1; i <= count; ++i) {
        cJBVariant value;
        switch (lua_type(L, i)) {
        case LUA_TBOOLEAN:
            value.SetValBool(lua_toboolean(L, i) != 0);
            break;
        case LUA_TNUMBER:
            value.SetValFloat64(lua_tonumber(L, i));
            break;
        case LUA_TSTRING: {
            size_t length = 0;
            const char* text = lua_tolstring(L, i, &length);
            value = cJBVariant(text, static_cast<uint32_t>(length), kJBVarString);
            break;
        }
        default:
            value.SetValFloat64(0);
            break;
        }
        arguments->Set(static_cast<uint32_t>(i - 1), value);
    }
    const int32_t answer = handler->Execute(commandId, arguments.Get(), results.Get());
    lua_pushnumber(L, answer);
    int pushed = 0;
    cXKString text;
    for (uint32_t key = results->FirstKey(); key != kJBVariantMapEnd; key = results->NextKey(key)) {
        if (key == kJBLua5CommandReservedKey)
            continue;
        if (!lua_checkstack(L, 1))
            break;
        const cIJBVariant* value = results->Get(key);
        const uint16_t type = value ? value->GetType() : kJBVarEmpty;
        if (!value) {
            lua_pushnil(L);
        } else if (type == kJBVarBool) {
            lua_pushboolean(L, value->GetValBool());
        } else if (type >= kJBVarUint8 && type <= kJBVarTChar) {
            lua_pushnumber(L, value->GetValFloat64());
        } else {
            value->GetValString(text, 0, ' ');
            lua_pushlstring(L, text.Data(), text.Length());
        }
        ++pushed;
    }
    return 1 + pushed;
}

int CommandFunction(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        auto** slot = static_cast<sCommandCell**>(lua_touserdata(L, lua_upvalueindex(2)));
        cJBLua5CommandTable* table = slot && *slot ? (*slot)->table : nullptr;
        if (!table) {
            lua_pushnumber(L, kJBLua5CommandGone);
            return 1;
        }
        const int32_t index = JBLua5NumberToInt32(lua_tonumber(L, lua_upvalueindex(1)));
        const auto commandId = static_cast<uint32_t>(JBLua5NumberToInt32(lua_tonumber(L, lua_upvalueindex(4))));
        return table->Run(L, index, commandId, lua_touserdata(L, lua_upvalueindex(3)));
    });
}

}  // namespace

bool JBLua5CreateCommandTable(uint32_t iid, void** out) {
    auto* table = new cJBLua5CommandTable;
    table->AddRef();
    const bool ok = table->QueryInterface(iid, out);
    table->Release();
    return ok;
}
