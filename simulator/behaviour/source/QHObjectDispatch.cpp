// Primitive execution: the components are offered the node first, then the
// object's own opcode table; opcode 28 has a fallback for dispatches that
// do not list it, and every other unhandled opcode is VM error 5.
#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/primitives/h/QHFrameLocalExpression.h"
#include "simulator/primitives/h/QHPrimitives.h"
#include "simulator/sim/h/QHSimulator.h"

namespace {

constexpr int16_t kUnhandledOpcode = 5;
constexpr int16_t kCannotAnimate = 71;
constexpr int16_t kNoModel = 146;
constexpr uint16_t kCallTreeWithParams = 28;
constexpr int32_t kGlobalEditorFlags = 53;
constexpr uint32_t kPropertiesService = 0x0AC1887E;
constexpr uint32_t kJBIID_MultiTilePart = 0x5A6216F6;

// A listening behaviour editor learns of changes to the editor flags.
void PublishEditorFlags(int16_t value) {
    cIJBFrameWork* framework = GetFrameWork();
    cXKPropertyHolderBase* holder = nullptr;
    if (!framework ||
        !framework->FindService(kPropertiesService, kJBIID_cXKPropertyHolderBase, reinterpret_cast<void**>(&holder)) ||
        !holder)
        return;
    holder->SetProperty("marloConfigFlags", AnySint32(value));
    holder->Release();
}

}  // namespace

uint8_t cQHObjectInstance::TickFlags() {
    cIQHSimulator* simulator = HeldSimulator();
    return simulator ? simulator->GetTickFlags() : 0;
}

int32_t cQHObjectInstance::ExecutePrimitive(cQHTreeStackFrame* frame, cIQHTreeNode* node) {
    int32_t result = -1;
    const int16_t flagsBefore = mEditorFlags ? *mEditorFlags : 0;
    bool handled = false;
    const bool components = mComponents.Count() != 0;
    if (components)
        handled = mComponents.OfferPrimitive(frame, node, &result) != 0;
    if (!handled)
        handled = DispatchPrimitive(frame, node, &result);
    if (components)
        mComponents.AfterPrimitive(frame, node);
    if (mIndexChangePending)
        FlushIndexUpdate();
    if (!handled) {
        if (node->GetOpcode() != kCallTreeWithParams)
            QHRaiseVMError(kUnhandledOpcode);
        result = cQHPrimitives::CallTreeWithParams(*this, frame, node->OperandRecord()->bytes);
    }
    if (mEditorFlags && *mEditorFlags != flagsBefore)
        PublishEditorFlags(*mEditorFlags);
    return result;
}

bool cQHObjectInstance::DispatchPrimitive(cQHTreeStackFrame* frame, cIQHTreeNode* node, int32_t* result) {
    *result = -1;
    // A node the run loop hands over is read in place: no call per read.
    const sQHRunningNode& running = RunningNode();
    const bool inPlace = running.node == node;
    const auto opcode =
        static_cast<int16_t>(inPlace ? (*running.words & ~kQHOpcodeBreakpoint) : node->GetOpcode());
    const uint8_t* operand = inPlace ? (*running.operand)->bytes : node->OperandRecord()->bytes;
    // Most nodes are expressions on frame-local variables: answered here,
    // before the table.
    if (opcode == 2) {
        *result = QHFrameLocalExpression(*this, operand);
        if (*result >= 0)
            return true;
    }
    switch (opcode) {
    case 0: *result = cQHPrimitives::WaitTicks(*this, frame, operand); return true;
    case 2: *result = cQHPrimitives::Expression(*this, frame, operand); return true;
    case 7: *result = cQHPrimitives::CheckObjectOperand(*this, frame, operand); return true;
    case 8: *result = cQHPrimitives::RandomNumber(*this, frame, operand); return true;
    case 10: *result = kPrimitiveTrue; return true;
    case 15: *result = cQHPrimitives::DebugBreak(*this, frame, operand); return true;
    case 28: *result = cQHPrimitives::CallTreeWithParams(*this, frame, operand); return true;
    case 49: *result = cQHPrimitives::WakeStackObject(*this, frame, operand); return true;
    case 122: *result = cQHPrimitives::Timer(*this, frame, operand); return true;
    case 115: *result = cQHPrimitives::DebugWindow(*this, frame, operand); return true;
    case 34: *result = cQHPrimitives::UIControl(*this, frame, operand); return true;
    case 36: *result = cQHPrimitives::ShowDialog(*this, frame, operand); return true;
    case 50: *result = cQHPrimitives::InteractionString(*this, frame, operand); return true;
    case 11: *result = cQHPrimitives::Distance(*this, frame, operand); return true;
    case 12: *result = cQHPrimitives::DirectionToStackObject(*this, frame, operand); return true;
    case 18: *result = cQHPrimitives::RemoveObject(*this, frame, operand); return true;
    case 20: *result = cQHPrimitives::RunObjectTree(*this, frame, operand); return true;
    case 32: *result = cQHPrimitives::TestObjectType(*this, frame, operand); return true;
    case 118: *result = cQHPrimitives::ObjectArray(*this, frame, operand); return true;
    case 13: *result = cQHPrimitives::PushInteraction(*this, frame, operand); return true;
    case 14: *result = cQHPrimitives::FindBestObject(*this, frame, operand); return true;
    case 16: *result = cQHPrimitives::FindLocationFor(*this, frame, operand); return true;
    case 31: *result = cQHPrimitives::SetToNext(*this, frame, operand); return true;
    case 42: *result = cQHPrimitives::CreateObject(*this, frame, operand); return true;
    case 46: *result = cQHPrimitives::SnapToSlot(*this, frame, operand); return true;
    case 113: *result = cQHPrimitives::SnapInto(*this, frame, operand); return true;
    case 23: *result = cQHPrimitives::PlaySound(*this, frame, operand); return true;
    case 25: *result = cQHPrimitives::ChangeFunds(*this, frame, operand); return true;
    case 26: *result = cQHPrimitives::AccessVariableBetween(*this, frame, operand); return true;
    case 33: *result = cQHPrimitives::FindFiveLowest(*this, frame, operand); return true;
    case 35: *result = cQHPrimitives::CameraShowObject(*this, frame, operand); return true;
    case 51: *result = ExecuteObjectPrimitive51(frame, operand); return true;
    case 48: *result = cQHPrimitives::SetAudioFocus(*this, frame, operand); return true;
    case 119: *result = cQHPrimitives::SendMessage(*this, frame, operand); return true;
    case 123: *result = cQHPrimitives::Cinematic(*this, frame, operand); return true;
    case 124: *result = cQHPrimitives::SatisfyWant(*this, frame, operand); return true;
    case 126: *result = cQHPrimitives::RunLuaScript(*this, frame, operand); return true;
    case 1: *result = cQHPrimitives::GlobalCall(*this, frame, operand); return true;
    case 112: *result = cQHPrimitives::ObjectEffect(*this, frame, operand); return true;
    case 109: *result = cQHPrimitives::ChangeMaterial(*this, frame, operand); return true;
    case 105:
    case 106:
    case 107:
    case 108:
    case 110:
    case 111: {
        // A multi-tile part hands these to its group's lead.
        cIJBUnknown* part = nullptr;
        if (IsDefinitionFlag10() && QueryInterface(kJBIID_MultiTilePart, reinterpret_cast<void**>(&part)) && part) {
            part->Release();
            cIQHObjectInstance* lead = GetLeadObject();
            if (lead && lead != static_cast<cIQHObjectInstance*>(this) && lead->GetDefinitionData()) {
                *result = lead->ExecutePrimitive(frame, node);
                return true;
            }
        }
        QHRaiseVMError(opcode == 111 ? kNoModel : kCannotAnimate);
    }
    default:
        // The other listed opcodes arrive with their executors.
        return false;
    }
}

