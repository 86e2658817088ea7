#include "app/shell/h/QHSimulatorComponents.h"

#include "framework/kernel/h/JBAppService.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHInteractionMenuBuilder.h"
#include "simulator/people/h/QHTreeTrace.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulator.h"

namespace {

// The member's interface iid, without a reference: the application service
// holds the component.
template <class I>
I* Member(cIJBUnknown* member, uint32_t iid) {
    void* out = nullptr;
    if (!member || !member->QueryInterface(iid, &out) || !out)
        return nullptr;
    static_cast<cIJBUnknown*>(static_cast<I*>(out))->Release();
    return static_cast<I*>(out);
}

}  // namespace

void QHInstallSimulatorComponents() {
    sQHVMComponents components;
    components.simulator = [] {
        cIQHAppService* app = GetAppService();
        return app ? Member<cIQHSimulator>(app->GetSimulator(), kJBIID_cIQHSimulator) : nullptr;
    };
    components.objectManager = [] {
        cIQHAppService* app = GetAppService();
        return app ? Member<cIQHObjectManager>(app->GetObjectManager(), kJBIID_cIQHObjectManager) : nullptr;
    };
    components.definitionRegistry = []() -> cIJBUnknown* {
        cIQHAppService* app = GetAppService();
        return app ? app->GetObjectFolder() : nullptr;
    };
    components.routingWorld = []() -> cIJBUnknown* {
        cIQHAppService* app = GetAppService();
        return app ? app->GetRoutingWorld() : nullptr;
    };
    components.wantSimulator = []() -> cIJBUnknown* {
        cIQHAppService* app = GetAppService();
        return app ? app->GetWantSimulator() : nullptr;
    };
    components.treeTrace = []() -> cIQHTreeTrace* { return &cQHTreeTrace::Instance(); };
    components.interactionMenu = [] { return QHGetInteractionMenu(); };
    QHSetVMComponents(components);
}
