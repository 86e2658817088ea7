// The route's saved record: the input is loaded into a route against a
// target with three routing slots and an object module with two global
// routing slots; a record that loads is saved, loaded into a second route
// and saved again. The two saved forms must be the same bytes (everything a
// route saves comes back), and no input may crash the reader. A route
// without a slot saves an empty inline slot, which loads as a slot of its
// own: from then on the saved form stays the same.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHObjectDefinition.h"
#include "simulator/sim/h/QHRoute.h"
#include "simulator/sim/h/QHSlots.h"
#include "simulator/tests/FakeObjectManager.h"

namespace {

using k2gfuzz::Check;

template <class I>
cJBRefPtr<I> Make(cIJBUnknown* (*create)(), uint32_t iid) {
    cJBRefPtr<cIJBUnknown> holder(create());
    cJBRefPtr<I> out;
    Check(holder && holder->QueryInterface(iid, out.ReceiveInto()));
    return out;
}

class cPlain final : public cQHObjectInstance {
public:
    using cQHObjectInstance::cQHObjectInstance;
};

cJBRefPtr<cIJBUnknown> NewSlot(int32_t directions, float maxDistance) {
    cJBRefPtr<cIJBUnknown> slot(QHCreateRoutingSlot());
    cJBRefPtr<cIQHRoutingSlot> routing;
    Check(slot->QueryInterface(kJBIID_cIQHRoutingSlot, routing.ReceiveInto()));
    for (int32_t d = 0; d < 8; ++d)
        if (directions & (1 << d))
            routing->AddDirection(d);
    routing->SetDistances(1.0f, maxDistance, 1.0f);
    return slot;
}

struct sWorld {
    sWorld() {
        world = this;
        frameWork = new cJBFrameWork;
        SetGlobalFrameWork(frameWork);
        sQHVMComponents components;
        components.objectManager = [] { return static_cast<cIQHObjectManager*>(&world->module); };
        QHSetVMComponents(components);
        type = Make<cIQHObjectType>(&QHCreateObjectType, kJBIID_cIQHObjectType);
        definition = Make<cIQHObjectDefinition>(&QHCreateObjectDefinition, kJBIID_cIQHObjectDefinition);
        type->SetDefinition(definition.Get());
        for (int16_t id = 1; id <= 3; ++id) {
            objects.emplace_back(new cPlain(type.Get(), &module));
            objects.back()->SetObjectId(id);
            module.Put(id, objects.back().Get());
        }
        for (int32_t i = 0; i < 3; ++i)
            objects[1]->AddRoutingSlotEntry(NewSlot(1 << i, 2.0f + static_cast<float>(i)).Get());
        module.globalRoutingSlots.push_back(NewSlot(0xFF, 4.0f));
        module.globalRoutingSlots.push_back(NewSlot(0, 1.0f));
    }
    cJBFrameWork* frameWork = nullptr;
    simfake::cFakeObjectManager module;
    cJBRefPtr<cIQHObjectType> type;
    cJBRefPtr<cIQHObjectDefinition> definition;
    std::vector<cJBRefPtr<cPlain>> objects;
    static inline sWorld* world = nullptr;
};

std::vector<uint8_t> Saved(cIQHRoute& route) {
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    Check(route.Save(*stream));
    return std::vector<uint8_t>(stream->GetBuffer(), stream->GetBuffer() + stream->GetSize());
}

cJBRefPtr<cIQHRoute> Reloaded(const std::vector<uint8_t>& bytes) {
    cJBRefPtr<cIQHRoute> route = Make<cIQHRoute>(&QHCreateRoute, kJBIID_cIQHRoute);
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    Check(route->Load(*stream));
    Check(stream->GetRemaining() == 0);
    return route;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!sWorld::world)
        sWorld::world = new sWorld;
    if (size > 256)
        return 0;
    cJBRefPtr<cIQHRoute> route = Make<cIQHRoute>(&QHCreateRoute, kJBIID_cIQHRoute);
    cJBRefPtr<cXKMemoryStream> input(new cXKMemoryStream);
    if (size)
        input->Write(data, static_cast<uint32_t>(size));
    if (!route->Load(*input))
        return 0;
    const std::vector<uint8_t> first = Saved(*route);
    cJBRefPtr<cIQHRoute> again = Reloaded(first);
    Check(again->GetTarget() == route->GetTarget() && again->GetStartObject() == route->GetStartObject());
    Check(again->GetSavedShort() == route->GetSavedShort() && again->GetSavedInt() == route->GetSavedInt());
    const std::vector<uint8_t> second = Saved(*again);
    if (route->GetSlot())
        Check(second == first);
    Check(Saved(*Reloaded(second)) == second);
    return 0;
}
