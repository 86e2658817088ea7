#include "simulator/primitives/h/QHPrimitives.h"

#include <cmath>
#include <cstdlib>

#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/XKRandom.h"
#include "framework/text/h/JBLocalizedString.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHShortVarRef.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/primitives/h/QHFrameLocalExpression.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulator.h"
#include "simulator/sim/h/QHSimulatorSystem.h"

namespace {

enum eErrors : int16_t {
    kBadOperator = 1,
    kBadUpdateParameter = 3,
    kBadParam = 8,
    kFlagOutOfRange = 13,
    kReadOnlyArea = 19,
    kValueOutOfRange = 20,
    kNoStackObject = 21,
    kNoObjectReference = 23,
    kDivideByZero = 38,
    kBadTargetKind = 44,
    kTreeBreak = 62,
    kNoDefinitionForGuid = 122,
    kBadWideDestination = 120,
};

constexpr int32_t kMotiveLimit = 100;
constexpr uint32_t kGlobalTextGroup = 0x7FD46CD0;
constexpr uint32_t kTreeNameList = 303;
constexpr int16_t kRunKindCalled = 4;
constexpr int16_t kRunKindPushed = 1;
constexpr uint16_t kWaitTicksOpcode = 0;
constexpr uint16_t kWaitOpcode17 = 17;

void Check(bool ok, int16_t error) {
    if (!ok)
        QHRaiseVMError(error);
}

// The truncated value must lie in the reference's range.
void Store(cQHShortVarRef& ref, int32_t value) {
    Check(ref.SetIfInRange(static_cast<int16_t>(value)), kValueOutOfRange);
}

int16_t Truncated(float value) {
    const float t = std::trunc(value);
    if (std::isnan(t))
        return 0;
    return t >= 32767.0f ? static_cast<int16_t>(32767) : (t <= -32768.0f ? static_cast<int16_t>(-32768)
                                                                        : static_cast<int16_t>(t));
}

bool IsTest(uint8_t op) {
    return op <= 2 || op == 8 || (op >= 14 && op <= 16);
}

// Flag n (1 to 16) is bit n - 1; flag 0 reaches bit 31 of the value taken
// to 32 bits.
uint32_t FlagBit(int16_t flag) {
    const auto n = static_cast<uint16_t>(flag);
    Check(n <= 16, kFlagOutOfRange);
    return n == 0 ? 0x80000000u : 1u << (n - 1);
}

}  // namespace

int32_t cQHPrimitives::Expression(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    const uint8_t op = operand[5];
    const int32_t quick = QHFrameLocalExpression(me, operand);
    if (quick >= 0)
        return quick;
    const bool test = IsTest(op);
    cQHShortVarRef right;
    const int16_t R = me.EvaluateOperand(operand[7], QHOperandWord(operand, 1), &right, nullptr, false, true);
    cQHShortVarRef left;
    void* motiveHandle = nullptr;
    const int16_t L = me.EvaluateOperand(operand[6], QHOperandWord(operand, 0), &left, &motiveHandle,
                                         frame->GetRunFlags() != 0, test);
    auto* motive = static_cast<float*>(motiveHandle);
    const int32_t value = left.GetValue();
    // Stores an integer, or applies the float form to a motive.
    auto assign = [&](int32_t integer, auto&& onMotive) {
        if (left.cell)
            Store(left, integer);
        else if (motive)
            onMotive(*motive);
        else
            QHRaiseVMError(kReadOnlyArea);
    };
    auto needCell = [&] { Check(left.cell != nullptr, kReadOnlyArea); };
    bool result = true;
    switch (op) {
    case 0: result = L > R; break;
    case 1: result = L < R; break;
    case 2: result = L == R; break;
    case 3: assign(value + R, [&](float& m) { m += static_cast<float>(R); }); break;
    case 4: assign(value - R, [&](float& m) { m -= static_cast<float>(R); }); break;
    case 5: assign(R, [&](float& m) { m = static_cast<float>(R); }); break;
    case 6: assign(value * R, [&](float& m) { m *= static_cast<float>(R); }); break;
    case 7:
        Check(R != 0, kDivideByZero);
        assign(value / R, [&](float& m) { m /= static_cast<float>(R); });
        break;
    case 8: result = (static_cast<uint32_t>(static_cast<int32_t>(L)) & FlagBit(R)) != 0; break;
    case 9:
    case 10: {
        const uint32_t bit = FlagBit(R);
        needCell();
        const auto bits = static_cast<uint32_t>(value);
        Store(left, static_cast<int32_t>(op == 9 ? bits | bit : bits & ~bit));
        break;
    }
    case 11:
    case 17: {
        const int32_t step = op == 11 ? 1 : -1;
        int16_t now = 0;
        if (left.cell) {
            Store(left, value + step);
            now = left.GetValue();
        } else if (motive) {
            *motive += static_cast<float>(step);
            now = Truncated(*motive);
        } else {
            QHRaiseVMError(kReadOnlyArea);
        }
        result = op == 11 ? now < R : now > R;
        break;
    }
    case 12:
        needCell();
        Check(R != 0, kDivideByZero);
        Store(left, std::abs(value) % std::abs(static_cast<int32_t>(R)));
        break;
    case 13: needCell(); Store(left, value & R); break;
    case 14: result = L >= R; break;
    case 15: result = L <= R; break;
    case 16: result = L != R; break;
    case 18: needCell(); Store(left, value | R); break;
    case 19: needCell(); Store(left, value ^ R); break;
    case 20: needCell(); Store(left, std::abs(static_cast<int32_t>(R))); break;
    case 21:
        Check(left.HasNext(), kReadOnlyArea);
        Check(right.HasNext(), kBadWideDestination);
        left.SetIfInRange(right.GetValue());
        left.Advance();
        right.Advance();
        left.SetIfInRange(right.GetValue());
        break;
    default: QHRaiseVMError(kBadOperator);
    }
    const uint8_t owner = operand[6];
    if (!test && motive && (owner == 14 || owner == 15 || owner == 17)) {
        if (*motive < -kMotiveLimit)
            *motive = -kMotiveLimit;
        else if (*motive > kMotiveLimit)
            *motive = kMotiveLimit;
    }
    return result ? kPrimitiveTrue : kPrimitiveFalse;
}

int32_t cQHPrimitives::RandomNumber(cQHObjectInstance& me, cQHTreeStackFrame*, const uint8_t* operand) {
    cQHShortVarRef target;
    void* motiveHandle = nullptr;
    me.EvaluateOperand(QHOperandWord(operand, 1), QHOperandWord(operand, 0), &target, &motiveHandle, false, false);
    const int16_t range = me.EvaluateOperand(QHOperandWord(operand, 3), QHOperandWord(operand, 2), nullptr, nullptr,
                                             false, false);
    if (range == 0) {
        if (target.cell)
            Store(target, 0);
        return kPrimitiveTrue;
    }
    auto draw = [range] {
        cIQHSimulatorSystem* system = GetKynSystem();
        cXKRandom* random = system ? system->GetRandom() : nullptr;
        return random ? random->NextBelow(static_cast<uint32_t>(static_cast<int32_t>(range))) : 0u;
    };
    if (target.cell) {
        Store(target, static_cast<int16_t>(draw()));
        return kPrimitiveTrue;
    }
    Check(motiveHandle != nullptr, kReadOnlyArea);
    *static_cast<float*>(motiveHandle) = static_cast<float>(draw());
    return kPrimitiveTrue;
}

int32_t cQHPrimitives::WaitTicks(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    const int16_t n = QHOperandWord(operand, 0);
    Check(n >= 0 && n < frame->GetParamCount(), kBadParam);
    int16_t& counter = *frame->GetParamRef(n);
    const uint8_t flags = me.TickFlags();
    if (!(flags & (kQHTickTimeAdvances | kQHTickPaused)))
        return counter == 0 ? kPrimitiveTrue : kPrimitiveYield;
    cIQHObjectManager* objects = me.GetObjectModule();
    const int16_t id = me.GetObjectId();
    if (objects && objects->GetIdValue(id) == 0) {
        counter = 0;
        objects->SetIdValue(id, -1);
        return kPrimitiveTrue;
    }
    if (counter <= 0) {
        counter = 0;
        return kPrimitiveTrue;
    }
    if (objects && me.CanSleep()) {
        objects->SetIdValue(id, static_cast<int16_t>(counter - 1));
        return kPrimitiveYield;
    }
    --counter;
    return kPrimitiveYield;
}

int32_t cQHPrimitives::WakeStackObject(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t*) {
    cIQHObjectManager* objects = me.GetObjectModule();
    cIQHObjectInstance* object = objects ? objects->GetObjectById(frame->GetStackObjectId()) : nullptr;
    Check(object != nullptr, kNoStackObject);
    cQHTreeStack* stack = object->GetTreeStack();
    cQHTreeStackFrame* top = stack ? stack->GetTopRegularFrame() : nullptr;
    if (!top)
        return kPrimitiveTrue;
    cIQHTreeFinder* source = top->GetTreeSource();
    Check(source != nullptr, kQHVMErrorNoTreeSource);
    cIQHBehaviorTree* tree = source->GetTree(static_cast<int16_t>(top->GetTreeId()));
    Check(tree != nullptr, kQHVMErrorTreeNotFound);
    cIQHTreeNode* node = tree->GetNode(top->GetNodeIndex());
    const uint16_t opcode = node ? node->GetOpcode() : 0xFFFF;
    if (opcode == kWaitTicksOpcode) {
        top->SetParam(0, 0);
        objects->SetIdValue(object->GetObjectId(), 0);
    } else if (opcode == kWaitOpcode17) {
        top->SetParam(0, 0);
    }
    return kPrimitiveTrue;
}

int32_t cQHPrimitives::Timer(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    cIQHObjectManager* objects = me.GetObjectModule();
    cIQHObjectInstance* target = objects ? objects->GetObjectById(frame->GetStackObjectId()) : nullptr;
    Check(target != nullptr, kNoObjectReference);
    const uint8_t flags = operand[5];
    const int32_t ticks = (flags & 8) ? me.GetTemp(1) : static_cast<uint16_t>(QHOperandWord(operand, 0));
    const int32_t tree = operand[3] | (operand[4] << 8);
    switch (operand[15]) {
    case 0: {
        int16_t values[3];
        const int16_t* parameters = values;
        int32_t count = 3;
        if (flags & 1) {
            parameters = frame->GetParamCount() ? frame->GetParamRef(0) : nullptr;
            count = frame->GetParamCount();
        } else {
            for (int32_t i = 0; i < 3; ++i) {
                const uint8_t* p = operand + 6 + 3 * i;
                values[i] = me.EvaluateOperand(p[0], static_cast<int16_t>(p[1] | (p[2] << 8)), nullptr, nullptr,
                                               false, false);
            }
        }
        const int32_t id =
            target->AddAlarm(ticks, tree, (flags & 2) ? 1u : 0u, me.GetObjectId(), count, parameters);
        me.SetTemp(0, static_cast<int16_t>(id));
        break;
    }
    case 1: target->SetAlarm(ticks, tree, ((flags & 2) ? 1u : 0u) | ((flags & 4) ? 2u : 0u), me.GetTemp(0)); break;
    default: target->RemoveAlarm(static_cast<uint16_t>(me.GetTemp(0))); break;
    }
    return kPrimitiveTrue;
}

int32_t cQHPrimitives::DebugBreak(cQHObjectInstance& me, cQHTreeStackFrame*, const uint8_t* operand) {
    const int16_t value =
        me.EvaluateOperand(QHOperandWord(operand, 1), QHOperandWord(operand, 0), nullptr, nullptr, false, false);
    if ((operand[4] & 1) || value == 0)
        return kPrimitiveTrue;
    QHRaiseVMError(kTreeBreak);
}

int32_t cQHPrimitives::CheckObjectOperand(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    const int16_t required = QHOperandWord(operand, 0);
    if (required == 1) {
        cIQHObjectManager* objects = me.GetObjectModule();
        Check(objects && objects->GetObjectById(frame->GetStackObjectId()), kNoStackObject);
    }
    Check(required == 0 || required == 1, kBadUpdateParameter);
    const int16_t kind = QHOperandWord(operand, 1);
    Check(kind >= 0 && kind <= 2, kBadUpdateParameter);
    return kPrimitiveTrue;
}

int32_t cQHPrimitives::NoOp(cQHObjectInstance&, cQHTreeStackFrame*, const uint8_t*) {
    return kPrimitiveTrue;
}

// Calls a tree found by its name in text list 303: at once on me or the
// stack object (kinds 0, 1), or pushed as an interaction (kinds 2, 3).
int32_t cQHPrimitives::CallTreeWithParams(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    if (frame->GetPrimitiveState() == 1)
        return me.GetLastResult() ? kPrimitiveTrue : kPrimitiveFalse;
    const uint8_t flags = operand[2];
    cIQHObjectFolder* registry = nullptr;
    if (cIJBUnknown* found = QHGetDefinitionRegistry())
        if (found->QueryInterface(kJBIID_cIQHObjectFolder, reinterpret_cast<void**>(&registry)) && registry)
            registry->Release();  // the application service keeps it
    cIQHObjectType* owner = registry ? registry->FindByScopeTable(frame->GetTreeSource()) : nullptr;
    uint32_t group = kGlobalTextGroup;
    if (!(flags & 1))
        group = owner ? ((flags & 2) ? owner->GetSecondGroup() : owner->GetGroup()) : 0u;
    cXKLocalizedString name(kTreeNameList, operand[4], group);
    uint32_t length = name.Length();
    while (length > 0 && name.CStr()[length - 1] == ' ')
        --length;
    if (length == 0)
        return kPrimitiveFalse;
    name.Resize(length);

    cIQHObjectManager* objects = me.GetObjectModule();
    cIQHObjectInstance* stackObject = objects ? objects->GetObjectById(frame->GetStackObjectId()) : nullptr;
    const uint8_t kind = operand[5];
    cIQHTreeFinder* finder = nullptr;
    switch (kind) {
    case 0:
    case 1:
    case 2:
        Check(stackObject != nullptr, kNoStackObject);
        finder = stackObject->GetTreeSource();
        break;
    case 3: {
        const uint32_t guid =
            (static_cast<uint32_t>(static_cast<uint16_t>(me.GetTemp(1))) << 16) | static_cast<uint16_t>(me.GetTemp(0));
        cIQHObjectType* type = registry ? registry->FindByGUID(guid) : nullptr;
        Check(type != nullptr, kNoDefinitionForGuid);
        type->AddUse();
        finder = type->GetTreeProvider();
        break;
    }
    default: QHRaiseVMError(kBadTargetKind);
    }
    const int16_t tree = finder ? finder->FindTreeByName(name, (flags & 4) != 0, (flags & 8) != 0) : 0;
    if (tree == 0)
        return kPrimitiveFalse;
    int16_t parameters[4] = {};
    const int16_t* passed = nullptr;
    if (flags & 0x20) {
        for (int32_t i = 0; i < 4 && i < frame->GetParamCount(); ++i)
            parameters[i] = frame->GetParam(i);
        passed = parameters;
    } else if (flags & 0x10) {
        for (int32_t i = 0; i < 3; ++i) {
            const uint8_t* p = operand + 6 + 3 * i;
            parameters[i] =
                me.EvaluateOperand(p[0], static_cast<int16_t>(p[1] | (p[2] << 8)), nullptr, nullptr, false, false);
        }
        passed = parameters;
    }
    if (kind <= 1) {
        cIQHObjectInstance* runner = kind == 0 ? static_cast<cIQHObjectInstance*>(&me) : stackObject;
        cQHTreeStack* stack = runner->GetTreeStack();
        const bool result = stack && stack->RunTreeImmediately(finder, stackObject ? stackObject->GetObjectId() : 0,
                                                               tree, runner->GetObjectId(), kRunKindCalled, passed,
                                                               passed ? 4 : 0, 0, 0);
        return result ? kPrimitiveTrue : kPrimitiveFalse;
    }
    bool pushed;
    if (kind == 2)
        pushed = me.PushInteractionTree2(stackObject, passed, static_cast<uint16_t>(tree), false, kRunKindPushed);
    else
        pushed = me.PushInteractionTree(stackObject ? stackObject : static_cast<cIQHObjectInstance*>(&me), passed,
                                        finder, static_cast<uint16_t>(tree), false, kRunKindPushed);
    if (!pushed)
        return kPrimitiveFalse;
    frame->SetPrimitiveState(1);
    return kPrimitiveContinue;
}
