#pragma once
// A person's router component for tests: answers from its fields and keeps
// what it was asked to do.

#include <cstdint>
#include <vector>

#include "simulator/behaviour/h/QHGlobalCallServices.h"

namespace simfake {

class cFakeRouter final : public cIQHRouter {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    bool HasRouteSteps() override { return steps; }
    uint32_t GetRecordedTime() override { return recorded; }
    cIQHObjectInstance* GetTargetObject() override { return target; }
    bool SetPendingRequest(const int16_t request[4]) override {
        pending.assign(request, request + 4);
        return accepts;
    }
    bool RequestStepAside(int32_t priority) override {
        stepAsides.push_back(priority);
        return stepsAside;
    }
    void OnOwnerStopped(int32_t argument) override { ownerStops.push_back(argument); }
    void OnLoaded() override { ++loads; }
    void StopRouting() override { ++stops; }
    void AddTemporaryObject(int16_t objectId) override { temporaries.push_back(objectId); }
    void SetOwner(cIJBUnknown* given) override { owner = given; }
    bool steps = false;
    uint32_t recorded = 0;
    cIQHObjectInstance* target = nullptr;
    bool accepts = true;
    std::vector<int16_t> pending;
    bool stepsAside = true;
    std::vector<int32_t> stepAsides;
    std::vector<int32_t> ownerStops;
    int32_t loads = 0;
    int32_t stops = 0;
    cIJBUnknown* owner = nullptr;
    std::vector<int16_t> temporaries;
};

}  // namespace simfake
