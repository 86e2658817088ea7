#pragma once
// A property listener for tests: records, for every notice, whether the
// property's new value is a boolean true. It lives on the stack and counts
// no references.

#include <vector>

#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/kernel/h/JBMessage.h"

class cQHBoolPropertyListener final : public cIJBMessageTarget {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    bool DoMessage(cIJBMessage* message) override {
        const Any* value = static_cast<const Any*>(message->GetData2Ptr());
        heard.push_back(value && value->GetTypeId() == AnyBoolean::kTypeId &&
                        static_cast<const AnyBoolean*>(value)->Get());
        return true;
    }
    std::vector<bool> heard;
};
