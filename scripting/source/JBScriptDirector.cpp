#include "scripting/h/JBScriptDirector.h"

#include "framework/kernel/h/JBCOMDirector.h"
#include "scripting/h/JBLua5.h"
#include "scripting/h/JBLua5CommandTable.h"
#include "scripting/source/JBLua5MainState.h"

namespace {

class cJBScriptDirector final : public cJBCOMDirector {
public:
    cJBScriptDirector() {
        RegisterClassCallback(kJBCLSID_cJBLua5MainState, &JBLua5CreateMainState);
        RegisterClassCallback(kJBCLSID_cJBLua5, &JBLua5CreateWrapper);
        RegisterClassCallback(kJBCLSID_cJBLua5CommandTable, &JBLua5CreateCommandTable);
    }
    uint32_t GetDirectorID() override { return kJBDirectorID_Script; }
};

}  // namespace

cJBCOMDirector* GetScriptDirector() {
    static cJBScriptDirector director;
    return &director;
}

cJBCOMDirector* GetScriptDirectorB() {
    static cJBPlainDirector director(kJBDirectorID_ScriptB);
    return &director;
}
