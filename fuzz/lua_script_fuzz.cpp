// Arbitrary script text run in one sandboxed universe, as downloaded content
// would be: with every library, the debug table taken away, tight limits, an
// error callback and a command table with an echoing handler. Nothing
// crashes or runs away; after each input the stack is back where it was,
// the memory in use is within the limit, a compiled chunk's globals can be
// read, and the universe still runs "return 1".
//
// The first byte chooses the load: 'L' reads the text through a reader
// whose block sizes come from the text itself; anything else loads it as
// one buffer. Run with -timeout=10.

#include <cstddef>
#include <cstdint>

#include "framework/text/h/JBString.h"
#include "framework/text/h/JBVariantMap.h"
#include "fuzz/FuzzSupport.h"
#include "scripting/h/JBLua5.h"
#include "scripting/h/JBLua5CommandTable.h"
#include "scripting/h/JBLua5Globals.h"
#include "scripting/h/JBScriptDirector.h"
#include "framework/kernel/h/JBCOMDirector.h"

namespace {

constexpr uint64_t kMemory = 8u << 20;

class cEchoHandler final : public cIJBLua5CommandHandler {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    bool AttachTable(cIJBLua5CommandTable*) override { return true; }
    bool DetachTable(cIJBLua5CommandTable*) override { return true; }
    int32_t Execute(uint32_t commandId, cIJBVariantMap* arguments, cIJBVariantMap* results) override {
        for (uint32_t key = arguments->FirstKey(); key != kJBVariantMapEnd; key = arguments->NextKey(key))
            results->Set(key, *arguments->Get(key));
        return static_cast<int32_t>(commandId);
    }
};

void IgnoreReport(cIJBLua5*, int32_t, const char*) {}

struct sUniverse {
    cIJBLua5MainState* universe = nullptr;
    cIJBLua5CommandTableSetup* commands = nullptr;
    cEchoHandler handler;

    void Start() {
        void* out = nullptr;
        k2gfuzz::Check(GetScriptDirector()->GetClassObject(kJBCLSID_cJBLua5MainState, kJBIID_cIJBLua5MainState, &out));
        universe = static_cast<cIJBLua5MainState*>(out);
        universe->SetErrorCallback(IgnoreReport, false);
        sJBLua5Limits limits;
        limits.memoryBytes = kMemory;
        limits.runBudget = 1000000;
        limits.runMilliseconds = 1000;
        universe->SetLimits(limits);
        k2gfuzz::Check(universe->Init(0x3C));
        cIJBLua5* lua = universe->GetLua();
        lua->PushNil();
        lua->SetGlobal("debug");
        k2gfuzz::Check(GetScriptDirector()->GetClassObject(kJBCLSID_cJBLua5CommandTable,
                                                            kJBIID_cIJBLua5CommandTableSetup, &out));
        commands = static_cast<cIJBLua5CommandTableSetup*>(out);
        const cXKString name("Cmd");
        k2gfuzz::Check(commands->Init(&handler, universe, &name));
        const cXKString echo("Echo");
        k2gfuzz::Check(commands->GetCommandTable()->AddCommand(1, &echo, &echo));
    }
    ~sUniverse() {
        if (universe)
            Stop();
    }
    void Stop() {
        commands->GetCommandTable()->Shutdown();
        commands->Release();
        k2gfuzz::Check(universe->Shutdown());
        k2gfuzz::Check(universe->Release() == 0);
        universe = nullptr;
        commands = nullptr;
    }
};

struct sBlocks {
    const char* data;
    size_t size;
    size_t at;
};

// Block sizes of 1 to 16 bytes, taken from the text being read.
const char* ReadBlocks(lua_State*, void* ud, size_t* size) {
    auto* blocks = static_cast<sBlocks*>(ud);
    if (blocks->at >= blocks->size) {
        *size = 0;
        return nullptr;
    }
    size_t n = 1 + static_cast<unsigned char>(blocks->data[blocks->at]) % 16;
    if (n > blocks->size - blocks->at)
        n = blocks->size - blocks->at;
    const char* block = blocks->data + blocks->at;
    blocks->at += n;
    *size = n;
    return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static sUniverse world;
    if (!world.universe)
        world.Start();
    cIJBLua5* lua = world.universe->GetLua();
    if (size == 0)
        return 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    int32_t loaded;
    if (data[0] == 'L') {
        sBlocks blocks{text, length, 0};
        loaded = lua->Load(ReadBlocks, &blocks, "=fuzz");
    } else {
        loaded = lua->LoadBuffer(text, length, "=fuzz");
    }
    if (loaded == 0) {
        cJBLua5GlobalRefs globals;
        k2gfuzz::Check(lua->GetFunctionGlobals(-1, globals));
        lua->PCall(0, 0, 0, true);
    } else {
        lua->Pop(1);
    }
    k2gfuzz::Check(lua->GetTop() == 0);
    k2gfuzz::Check(static_cast<uint64_t>(world.universe->GetGCCount()) * 1024 <= kMemory);

    // What the scripts kept may fill the universe; "return 1" must run
    // unless it does.
    world.universe->SetGCThreshold(0);
    const bool crowded = static_cast<uint64_t>(world.universe->GetGCCount()) * 1024 > kMemory / 2;
    const int32_t status = lua->LoadString("return 1");
    k2gfuzz::Check(status == 0 || (crowded && status == 4));
    if (status == 0) {
        const int32_t ran = lua->PCall(0, 1, 0, false);
        k2gfuzz::Check(crowded ? ran == 0 || ran == 4 : ran == 0 && lua->ToInteger(-1) == 1);
    }
    lua->Pop(1);
    k2gfuzz::Check(lua->GetTop() == 0);
    if (crowded) {
        world.Stop();
        world.Start();
    }
    return 0;
}
