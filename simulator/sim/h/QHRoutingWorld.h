#pragma once
// The routing world as the simulation step calls it: the service that plans
// routes for the lot. Only its first slots are declared here; the routing
// issues extend the declaration in slot order and implement it.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBMessage;

constexpr uint32_t kJBIID_cIQHRoutingWorld = 0xCC6DB27C;

class cIQHRoutingWorld : public cIJBUnknown {
public:
    virtual bool DoMessage(cIJBMessage* message) = 0;
    virtual void Shutdown() = 0;
    // Called once per simulation frame; it does nothing.
    virtual void OnFrame() = 0;
    // Route planning time is totalled between clock advances.
    virtual void ResetTimerTotal() = 0;

protected:
    virtual ~cIQHRoutingWorld() = default;
};
