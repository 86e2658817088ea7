#pragma once
// The application properties service as the simulator's gates read it (the
// testing cheats, logging switches): a property set the test fills.

#include <cstdint>

#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocalizedString.h"

namespace simfake {

class cPropertiesService final : public cJBSystemService {
public:
    cPropertiesService() : cJBSystemService(kJBSID_AppProperties, 0) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cXKPropertyHolderBase) {
            props->AddRef();
            *out = static_cast<cXKPropertyHolderBase*>(props.Get());
            return true;
        }
        return cJBSystemService::QueryInterface(iid, out);
    }
    cJBRefPtr<cJBPropertySetString> props{new cJBPropertySetString};
};

}  // namespace simfake
