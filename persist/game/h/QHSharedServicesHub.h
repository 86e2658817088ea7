#pragma once
// What the persistence library asks of the shared services hub (system
// service 0x8AF76DC8): the texture keys that an object's scene-graph names
// refer to. The hub belongs to the renderer, which fills in the slots before
// this one when it builds the hub.

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBPersistKey.h"
#include "framework/kernel/h/JBUnknown.h"

constexpr uint32_t kQHIID_cIQHSharedServicesHub = 0x4AF76D8C;

class cIQHSharedServicesHub : public cIJBUnknown {
public:
    virtual JBWord Reserved3() = 0;
    virtual JBWord Reserved4() = 0;
    virtual JBWord Reserved5() = 0;
    // Appends the key of each scene-graph name of object followed by
    // "_txtr"; false when the object has no such names.
    virtual bool GetTextureKeys(cIJBUnknown* object, std::vector<cJBResourceKey>& out) = 0;

protected:
    ~cIQHSharedServicesHub() = default;
};
