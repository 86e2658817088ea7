// Slot resources: any bytes read without growing storage from a stored
// count, built into all three kinds of slot, and written again; what is
// written reads back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/SimRecordFuzz.h"
#include "persist/framework/h/JBPersistResource.h"
#include "simulator/sim/h/QHSlots.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using k2gfuzz::Check;
    if (size > (1u << 16))
        return 0;
    auto resource = k2gfuzz::Make<cIQHSlotResource>(&QHCreateSlotResource, kJBIID_cIQHSlotResource);
    cJBRefPtr<cIQHMemoryRecord> record = k2gfuzz::RecordOf(data, size);
    if (!resource->Read(*record->GetInputStream()))
        return 0;
    // A record is never shorter than a few bytes, so the count is bounded
    // by the input.
    Check(resource->GetRecords().size() <= size / 4 + 1);
    // A key group marks the resource as loaded, so that the build uses the
    // records just read rather than asking an owner package.
    resource->GetResourcePart()->SetGroup(0x7F000001);
    JBContainmentSlotList containment;
    JBRoutingSlotList routing;
    JBTargetingSlotList targeting;
    sQHSlotRequest request;
    request.containment = &containment;
    request.routing = &routing;
    request.targeting = &targeting;
    resource->BuildSlots(request);
    Check(containment.size() + routing.size() + targeting.size() <= resource->GetRecords().size());

    const std::string written = k2gfuzz::Written(*resource);
    auto again = k2gfuzz::Make<cIQHSlotResource>(&QHCreateSlotResource, kJBIID_cIQHSlotResource);
    record = k2gfuzz::RecordOf(written.data(), written.size());
    Check(again->Read(*record->GetInputStream()));
    Check(again->GetRecords().size() == resource->GetRecords().size());
    Check(k2gfuzz::Written(*again) == written);
    return 0;
}
