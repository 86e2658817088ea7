#include "scripting/h/JBScriptBinding.h"

#include <lua.hpp>

#include "scripting/source/JBLua5Wrapper.h"

namespace {

constexpr const char kNoInstance[] = "Attempted function call on C++ class instead of C++ class instance.";
constexpr const char kForeignInstance[] = "Attempted method call on an instance of another class.";
constexpr const char kCollectedInstance[] = "Attempted method call on a collected instance.";

// Gives back a reference however a call is left; with add it is the call's
// own, taken here.
class cObjectReference {
public:
    cObjectReference(cJBLuaMethod* object, bool add) : mObject(object) {
        if (add)
            mObject->AddRef();
    }
    ~cObjectReference() { mObject->Release(); }
    cObjectReference(const cObjectReference&) = delete;
    cObjectReference& operator=(const cObjectReference&) = delete;

private:
    cJBLuaMethod* mObject;
};

// Only a full userdata big enough for an object pointer and carrying this
// class's instance metatable holds one of our objects; anything else would
// be read blindly. A member's exception becomes a script error once its
// frame is gone.
int MethodTrampoline(lua_State* L) {
    return JBLua5Bridge(L, [L] {
        cIJBLua5* lua = JBLua5FromState(L);
        if (!lua)
            return 0;
        if (lua_type(L, 1) != LUA_TUSERDATA)
            lua->Error(kNoInstance);
        if (!lua->GetMetatable(1))
            lua->Error(kForeignInstance);
        const bool sameClass = lua->RawEqual(-1, lua->UpvalueIndex(2));
        lua->Pop(1);
        // A smaller userdata wearing the class's metatable is not ours.
        if (!sameClass || lua_objlen(L, 1) < sizeof(cJBLuaMethod*))
            lua->Error(kForeignInstance);

        auto* object = *static_cast<cJBLuaMethod**>(lua->ToUserData(1));
        // A script that reached the metatable through the debug library may
        // have run the collector on a live instance.
        if (!object)
            lua->Error(kCollectedInstance);
        lua->Remove(1);
        auto* item = static_cast<const sJBLuaClassItem*>(lua->ToUserData(lua->UpvalueIndex(1)));
        return (object->*(item->method))(L);
    });
}

// Member look-up on an instance or on the class table itself: a raw read of
// the class table (upvalue 1). A table __index pointing back at the class
// table would send the look-up of a missing name round the same metatable
// until Lua gives up with "loop in gettable"; a missing name reads as nil.
int IndexFunction(lua_State* L) {
    cIJBLua5* lua = JBLua5FromState(L);
    if (!lua)
        return 0;
    lua->PushValue(2);
    lua->RawGet(lua->UpvalueIndex(1));
    return 1;
}

// Runs even in an ended run: it gives back what the script held.
int CollectFunction(lua_State* L) {
    return JBLua5BridgeAlways(L, [L] {
        if (lua_type(L, 1) != LUA_TUSERDATA || lua_objlen(L, 1) < sizeof(cJBLuaMethod*))
            return 0;
        auto** slot = static_cast<cJBLuaMethod**>(lua_touserdata(L, 1));
        cJBLuaMethod* object = *slot;
        // Cleared first so that a second call on the same userdata does nothing.
        *slot = nullptr;
        if (object) {
            // The object goes even when its collector fails.
            cObjectReference release(object, false);
            object->OnCollect(L);
        }
        return 0;
    });
}

int TextFunction(lua_State* L) {
    if (cIJBLua5* lua = JBLua5FromState(L))
        lua->PushString("");
    return 1;
}

}  // namespace

int cJBLuaMethod::Describe(lua_State* L) {
    if (cIJBLua5* lua = JBLua5FromState(L))
        lua->PushNil();
    return 1;
}

int cJBLuaMethod::Invoke(cJBLuaMethod* object, const char* className, lua_State* L) {
    return JBLua5Guard(L, [=] {
        cIJBLua5* lua = JBLua5FromState(L);
        if (!lua)
            return 0;
        if (!object) {
            lua->PushNil();
            return 1;
        }
        cObjectReference hold(object, true);
        object->OnPush(L);
        auto** slot = static_cast<cJBLuaMethod**>(lua->NewUserData(sizeof(cJBLuaMethod*)));
        *slot = object;
        const int32_t instance = lua->GetTop();
        lua->GetGlobal(className);
        const bool registered = lua->IsTable(-1) && lua->GetMetatable(-1);
        if (registered)
            lua->SetMetatable(instance);
        lua->SetTop(instance);
        // Only an instance with the class's metatable is ever collected, so
        // only such an instance may hold a reference.
        if (registered)
            object->AddRef();
        return 1;
    });
}

void cJBLuaClassBinding::Register(lua_State* L, lua_CFunction constructor, const char* className,
                                  const sJBLuaClassItem* items, uint32_t count) {
    cIJBLua5* lua = JBLua5FromState(L);
    if (!lua)
        return;
    lua->NewTable();
    lua->SetGlobal(className);
    lua->GetGlobal(className);
    const int32_t classTable = lua->GetTop();
    lua->NewTable();
    lua->SetMetatable(classTable);
    lua->GetMetatable(classTable);
    const int32_t instanceMeta = lua->GetTop();

    const struct {
        const char* key;
        lua_CFunction fn;
    } meta[] = {{"__metatable", nullptr}, {"__index", IndexFunction}, {"__gc", CollectFunction}, {"__tostring", TextFunction}};
    for (const auto& m : meta) {
        lua->PushString(m.key);
        if (m.fn == IndexFunction) {
            lua->PushValue(classTable);
            lua->PushCClosure(m.fn, 1);
        } else if (m.fn) {
            lua->PushCClosure(m.fn, 0);
        } else {
            lua->PushValue(classTable);
        }
        lua->SetTable(instanceMeta);
    }
    lua->PushString("new");
    lua->PushCClosure(constructor, 0);
    lua->SetTable(classTable);

    for (uint32_t n = 0; n < count; ++n) {
        const sJBLuaClassItem& item = items[n];
        if (item.kind > kJBLuaItemBool)
            continue;
        lua->PushString(item.name);
        switch (item.kind) {
        case kJBLuaItemMethod:
            lua->PushLightUserData(const_cast<sJBLuaClassItem*>(&item));
            lua->PushValue(instanceMeta);
            lua->PushCClosure(MethodTrampoline, 2);
            break;
        case kJBLuaItemFunction:
            lua->PushCClosure(item.function, 0);
            break;
        case kJBLuaItemUInt:
            lua->PushNumber(item.word);
            break;
        case kJBLuaItemInt:
            lua->PushNumber(static_cast<int32_t>(item.word));
            break;
        case kJBLuaItemFloat:
            lua->PushNumber(std::bit_cast<float>(item.word));
            break;
        default:
            lua->PushBoolean((item.word & 0xFF) != 0);
            break;
        }
        lua->RawSet(classTable);
    }
    lua->Pop(2);
}

void cJBLuaClassBinding::RegisterStatic(lua_State* L, const char* name, const sJBLuaFunctionItem* items,
                                        uint32_t count) {
    cIJBLua5* lua = JBLua5FromState(L);
    if (!lua)
        return;
    lua->NewTable();
    lua->SetGlobal(name);
    lua->GetGlobal(name);
    for (uint32_t n = 0; n < count; ++n) {
        lua->PushString(items[n].name);
        lua->PushCClosure(items[n].function, 0);
        lua->RawSet(-3);
    }
    lua->Pop(1);
}
