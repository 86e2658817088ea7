// Script threads driven by arbitrary programs: the input picks a short,
// loop-free sequence of thread operations (create with any flags, resume,
// yield, wrap, destroy of the own, parent, child or any id, and the
// queries), run in a fresh universe. Nothing crashes or leaks, the main
// thread always runs, and "valid" is false exactly when "status" is
// "invalid".

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "scripting/h/JBLua5.h"
#include "scripting/h/JBScriptDirector.h"
#include "framework/kernel/h/JBCOMDirector.h"

namespace {

// Thread bodies the program chooses from; each does a few thread
// operations of its own.
const char kPrelude[] =
    "ids = {0}\n"
    "broken = false\n"
    "local function pick(n) return ids[(n % #ids) + 1] end\n"
    "local function check(id)\n"
    "  if coroutine.valid(id) ~= (coroutine.status(id) ~= 'invalid') then broken = true end\n"
    "end\n"
    "bodies = {}\n"
    "bodies[1] = function(...) coroutine.yield(...) return 1 end\n"
    "bodies[2] = function() coroutine.destroy() return 'after' end\n"
    "bodies[3] = function() coroutine.yield() return coroutine.destroy(coroutine.parent()) end\n"
    "bodies[4] = function(n)\n"
    "  local c = coroutine.create(bodies[((n or 0) % 3) + 1], 'P')\n"
    "  ids[#ids + 1] = c\n"
    "  coroutine.resume(c, 1)\n"
    "  coroutine.yield(c)\n"
    "  return coroutine.destroy(c)\n"
    "end\n"
    "bodies[5] = function() error('failed') end\n"
    "bodies[6] = function(n) check(pick(n or 0)) return coroutine.resume(pick((n or 0) + 1), 2) end\n"
    "bodies[7] = function() return pcall(coroutine.destroy) end\n"
    "bodies[8] = function() local w = coroutine.wrap(bodies[1]) w(1) return w(2), w(3) end\n"
    "bodies[9] = function(n) for i = 1, 3 do coroutine.yield(i) end return coroutine.destroy(pick(n or 0)) end\n"
    "function pickid(n) return pick(n) end\n"
    "function checkid(id) check(id) end\n";

const char* const kFlags[] = {"", "L", "P", "R", "LP", "PR", "LR", "LPR"};

// One statement per two input bytes.
std::string Statement(uint8_t op, uint8_t arg) {
    const std::string n = std::to_string(arg);
    const std::string body = "bodies[" + std::to_string(arg % 9 + 1) + "]";
    switch (op % 10) {
    case 0:
        return "ids[#ids + 1] = coroutine.create(" + body + ", '" + kFlags[(arg >> 4) & 7] + "')";
    case 1: {
        std::string args;
        for (int i = 0; i < arg % 4; ++i)
            args += ", " + std::to_string(i);
        return "coroutine.resume(pickid(" + n + ")" + args + ")";
    }
    case 2:
        return "local w = coroutine.wrap(" + body + ") w(" + n + ") w()";
    case 3:
        return "coroutine.destroy(pickid(" + n + "))";
    case 4:
        return "coroutine.destroy(" + std::to_string(static_cast<int>(arg) - 128) + ")";
    case 5:
        return "checkid(pickid(" + n + ")) checkid(" + std::to_string(static_cast<int>(arg) - 20) + ")";
    case 6:
        return "coroutine.parent(pickid(" + n + ")) coroutine.class(pickid(" + n + "))";
    case 7:
        return "collectgarbage(0)";
    case 8:
        return "ids[#ids + 1] = coroutine.create(bodies[4], '" + std::string(kFlags[(arg >> 4) & 7]) + "') "
               "coroutine.resume(ids[#ids], " + n + ")";
    default:
        return "coroutine.status(pickid(" + n + ")) coroutine.valid(pickid(" + n + "))";
    }
}

void IgnoreReport(cIJBLua5*, int32_t, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    void* out = nullptr;
    k2gfuzz::Check(GetScriptDirector()->GetClassObject(kJBCLSID_cJBLua5MainState, kJBIID_cIJBLua5MainState, &out));
    auto* universe = static_cast<cIJBLua5MainState*>(out);
    universe->SetErrorCallback(IgnoreReport, false);
    k2gfuzz::Check(universe->Init(0x3C));
    cIJBLua5* lua = universe->GetLua();
    k2gfuzz::Check(lua->DoString(kPrelude) == 0);

    // Each statement runs on its own, so that one that fails leaves the
    // rest to run.
    const size_t statements = size / 2 < 64 ? size / 2 : 64;
    for (size_t i = 0; i < statements; ++i) {
        const std::string text = Statement(data[2 * i], data[2 * i + 1]);
        lua->DoString(text.c_str());
        k2gfuzz::Check(lua->GetTop() == 0);
    }
    k2gfuzz::Check(lua->DoString("local top = 0\n"
                                 "for _, id in ipairs(ids) do if id > top then top = id end end\n"
                                 "for id = -2, top + 2 do checkid(id) end\n"
                                 "if coroutine.status(0) ~= 'running' or coroutine.status() ~= 'running' then\n"
                                 "  broken = true\n"
                                 "end") == 0);
    lua->GetGlobal("broken");
    k2gfuzz::Check(lua->IsBoolean(-1) && !lua->ToBoolean(-1));
    lua->Pop(1);
    k2gfuzz::Check(universe->Shutdown());
    k2gfuzz::Check(universe->Release() == 0);
    return 0;
}
