#pragma once
// The route's test fixture: the grid lot of RouteGridWorld.h, a mover and a
// target standing on it, and routes made through the component object.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/maths/h/JBVector.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHPlacementIssues.h"
#include "simulator/sim/h/QHKynCOMDirector.h"
#include "simulator/sim/h/QHRoute.h"
#include "simulator/sim/h/QHSlots.h"
#include "simulator/tests/ObjectTestSupport.h"
#include "simulator/tests/RouteGridWorld.h"

namespace routeobjecttests {

using namespace vmbench;

class RouteTest : public ::testing::Test {
protected:
    void SetUp() override {
        vm.Start();
        vm.UseLotWorld(&world);
        // Routes come from the simulator's director through this test's
        // component object, as in the game.
        GetProgramDirector()->InitializeCOM(vm.host.frameWork->GetCOMObject(), cXKString());
        GetProgramDirector()->AddDirector(GetKynCOMDirector());
        person = NewObjectType(vm, {{kCategoryField, 2}}, nullptr);
        thing = NewObjectType(vm, {{kCategoryField, 0}}, nullptr);
        // A seat has trees for entries 26 (it is sat on facing its
        // target) and 27 (its own slots are where a seated mover gets up).
        seatEntries = NewFunctionTable();
        seatEntries->EntryAt(26)->SetActionTree(0x1100);
        seatEntries->EntryAt(27)->SetActionTree(0x1101);
        seat = NewObjectType(vm, {{kCategoryField, 0}}, seatEntries.Get());
        minor = NewObjectType(vm, {{kCategoryField, 8}}, nullptr);
        mover = New(1, person);
        target = New(2, thing);
        world.Put(mover, 2.5f, 2.5f);
        world.tiles.clear();  // the mover does not block itself
        world.Put(target, 8.5f, 8.5f);
        world.tiles.clear();
    }
    void TearDown() override {
        vm.objects.globalRoutingSlots.clear();
        route = nullptr;
        objects.clear();
        vm.Stop();
    }
    cRouteObject* New(int16_t id, const sObjectType& type) {
        objects.emplace_back(new cRouteObject(type.type.Get(), &vm.objects));
        cRouteObject* object = objects.back().Get();
        object->SetObjectId(id);
        vm.objects.Put(id, object);
        return object;
    }
    static cJBRefPtr<cIQHRoute> NewRoute() {
        cJBRefPtr<cIQHRoute> made;
        cIJBCOM* com = GetCOM();
        if (com)
            com->GetClassObject(kQHCLSID_cQHRoute, kJBIID_cIQHRoute, made.ReceiveInto());
        return made;
    }
    // A route from the mover to the slot of the target.
    cIQHRoute* RouteTo(cIQHRoutingSlot* slot, bool acceptPersonBlocked = false, bool placementOnly = false) {
        route = NewRoute();
        EXPECT_TRUE(route);
        route->Init(mover, mover, target, slot, true, acceptPersonBlocked, placementOnly);
        return route.Get();
    }

    cVMHost vm;
    cGridWorld world;
    cJBRefPtr<cIQHObjectFunctionTable> seatEntries;
    sObjectType person, thing, seat, minor;
    std::vector<cJBRefPtr<cRouteObject>> objects;
    cRouteObject* mover = nullptr;
    cRouteObject* target = nullptr;
    cJBRefPtr<cIQHRoute> route;
};

}  // namespace routeobjecttests
