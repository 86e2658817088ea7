#pragma once
// Objects for the behaviour machine's tests: a real object type over a real
// definition record and function table, and an object whose primitives are
// scripted per opcode and whose slots answer one settable offset.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

#include "framework/maths/h/JBVector.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHBehaviourTables.h"
#include "simulator/behaviour/h/QHFootprint.h"
#include "simulator/behaviour/h/QHObjectComponent.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHObjectDefinition.h"
#include "simulator/tests/LotWorldStub.h"
#include "simulator/tests/TreeStackTestSupport.h"

namespace vmbench {

// The VM error code an action raises, 0 for none.
template <class F>
int16_t ErrorOf(F&& action) {
    try {
        action();
    } catch (const cQHVMError& error) {
        return error.GetCode();
    }
    return 0;
}

constexpr uint16_t kScriptOp = 13;

struct sObjectType {
    cJBRefPtr<cIQHObjectType> type;
    cJBRefPtr<cIQHObjectDefinition> definition;
};

inline cJBRefPtr<cIQHObjectFunctionTable> NewFunctionTable() {
    return behaviourtests::Make<cIQHObjectFunctionTable>(&QHCreateObjectFunctionTable,
                                                        kJBIID_cIQHObjectFunctionTable);
}

// A type whose definition fields are set from pairs, whose trees come from
// the host's finder and whose entry points from table.
inline sObjectType NewObjectType(cVMHost& vm, std::initializer_list<std::pair<int32_t, int32_t>> fields,
                                 cIQHObjectFunctionTable* table) {
    sObjectType t{behaviourtests::Make<cIQHObjectType>(&QHCreateObjectType, kJBIID_cIQHObjectType),
                  behaviourtests::Make<cIQHObjectDefinition>(&QHCreateObjectDefinition,
                                                             kJBIID_cIQHObjectDefinition)};
    for (auto [index, value] : fields)
        t.definition->SetField(index, value);
    t.type->SetDefinition(t.definition.Get());
    t.type->SetTreeProvider(vm.finder.Get());
    if (table)
        t.type->SetFunctionTable(table);
    return t;
}

class cTestObject;
using ObjectPrimitive = std::function<int32_t(cTestObject&, cQHTreeStackFrame*, cIQHTreeNode*)>;

class cTestObject final : public cQHObjectInstance {
public:
    cTestObject(cIQHObjectType* record, cIQHObjectManager* owner) : cQHObjectInstance(record, owner) {}

    // The opcode's script, else the general one, else the object's own
    // dispatch.
    int32_t ExecutePrimitive(cQHTreeStackFrame* frame, cIQHTreeNode* node) override {
        auto it = primitives.find(node->GetOpcode());
        if (it != primitives.end())
            return it->second(*this, frame, node);
        if (primitive)
            return primitive(*this, frame, node);
        return cQHObjectInstance::ExecutePrimitive(frame, node);
    }
    cJBVector3& GetSlotLocation(cJBVector3& out, int32_t) override {
        out = slotOffset;
        return out;
    }

    std::map<uint16_t, ObjectPrimitive> primitives;
    ObjectPrimitive primitive;
    cJBVector3 slotOffset;
    std::function<void()> onDestroy;

protected:
    ~cTestObject() override {
        if (onDestroy)
            onDestroy();
    }
};

// A component that lets every notification pass: fakes override the ones
// they watch.
class cQuietComponent : public cIQHObjectComponent {
public:
    void Unused1() override {}
    void Unused2() override {}
    void NotifyReady() override {}
    void NotifyDeleting() override {}
    uint8_t OfferReset(JBWord) override { return 0; }
    uint8_t Notification4(JBWord) override { return 0; }
    void NotifyReset() override {}
    void NotifyResetDone() override {}
    void NotifyPrimitiveNotice() override {}
    void Notification8(JBWord) override {}
    void TickWhileAsleep() override {}
    void Notification10(JBWord) override {}
    uint8_t OfferPrimitive(cQHTreeStackFrame*, cIQHTreeNode*, int32_t*) override { return 0; }
    void AfterPrimitive(cQHTreeStackFrame*, cIQHTreeNode*) override {}
    void Notification13() override {}
    void NotifyStoreLoaded(JBWord) override {}
    void NotifyStoreSaved(JBWord) override {}
};

// A component that counts what it is told.
class cCountingComponent final : public cQuietComponent {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || iid != kJBIID_cIJBUnknown)
            return false;
        *out = static_cast<cIJBUnknown*>(this);
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override {
        if (--refs == 0) {
            delete this;
            return 0;
        }
        return refs;
    }
    void NotifyReady() override { ++ready; }
    void NotifyDeleting() override { ++deleting; }
    void NotifyPrimitiveNotice() override { ++notices; }
    // Executes the opcode handles (true) when one is set.
    uint8_t OfferPrimitive(cQHTreeStackFrame*, cIQHTreeNode* node, int32_t* result) override {
        ++offers;
        if (handles < 0 || node->GetOpcode() != handles)
            return 0;
        *result = kPrimitiveTrue;
        return 1;
    }
    void AfterPrimitive(cQHTreeStackFrame*, cIQHTreeNode*) override { ++after; }

    uint32_t refs = 0;
    int32_t ready = 0;
    int32_t deleting = 0;
    int32_t notices = 0;
    int32_t offers = 0;
    int32_t after = 0;
    int32_t handles = -1;
};

// World points are tiles times 10 (levels too); a direction step of 2
// turns a quarter.
class cFakeLotWorld final : public cLotWorldStub {
public:
    void LocationVectorToWorldPoint(const cJBVector3& location, cJBVector3& out) override {
        out = {location.x * 10.0f, location.y * 10.0f, location.z * 10.0f};
    }
    void RotateByDirection(const cJBVector3& v, int32_t direction, cJBVector3& out) override {
        out = v;
        for (int32_t i = 0; i < (direction & 7) / 2; ++i)
            out = {-out.y, out.x, out.z};
    }
};

}  // namespace vmbench
