#include "framework/glue/h/JBInputBindings.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBConnections.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBSystemService.h"

namespace {

// The framework kernel's classes. Its start registers the object registry
// service, which the framework then starts in the high band.
class cJBKernelDirector final : public cJBCOMDirector {
public:
    cJBKernelDirector() {
        RegisterClassFactory(kJBCLSID_cJBObjectRegistryService, &JBNewObjectRegistryService);
        RegisterClassFactory(kJBCLSID_cJBInputBindings, &JBNewInputBindings);
        RegisterClassFactory(kJBCLSID_cJBAttributeRelay, &JBNewAttributeRelay);
    }
    uint32_t GetDirectorID() override { return kJBDirectorID_Kernel; }

    bool OnStart(cIJBCOM* com) override {
        if (!com)
            com = GetCOM();
        cIJBSystemService* service = nullptr;
        void* out = nullptr;
        if (com && com->GetClassObject(kJBCLSID_cJBObjectRegistryService, kJBIID_cIJBSystemService, &out))
            service = static_cast<cIJBSystemService*>(out);
        cIJBFrameWork* framework = com ? com->GetFrameWork() : nullptr;
        if (!framework)
            framework = GetFrameWork();
        // A null service is refused there.
        if (framework)
            framework->RegisterService(service);
        if (service)
            service->Release();
        return true;
    }
};

}  // namespace

cJBCOMDirector* GetKernelDirector() {
    static cJBKernelDirector director;
    return &director;
}
