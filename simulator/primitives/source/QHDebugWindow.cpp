// The debug window primitive: hands command lines to the cheat manager while
// testing cheats are on. Names come from packages, so a name placed between
// the quotes of a command line is made harmless first (QHQuoteCheatLabel),
// and the command text is never used as a printf format.
#include <string>

#include "commandparser/cheats/h/QHCheatSystem.h"
#include "framework/diagnostics/h/JBLog.h"
#include "framework/diagnostics/h/JBLogReporter.h"
#include "framework/kernel/h/JBAppService.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/primitives/h/QHDebugCommand.h"
#include "simulator/primitives/h/QHPrimitives.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulator.h"

namespace {

constexpr uint32_t kGlobalTextGroup = 0x7FD46CD0;
constexpr uint32_t kCommandList = 306;
constexpr uint32_t kStateBillboard = 0x8000;
constexpr uint32_t kStateAnimInfo = 0x4000;
constexpr int32_t kDebugGlobal = 33;

void Run(const std::string& line) {
    if (cIQHCheatSystem* cheats = GetCheatManager())
        cheats->ExecuteCheat(line.c_str());
}

std::string DefinitionName(cIQHObjectInstance* object) {
    cIQHObjectType* type = object ? object->GetObjectDefinition() : nullptr;
    cXKString name;
    if (type)
        type->GetName(name);
    return std::string(name.Data(), name.Length());
}

std::string Label(cIQHObjectInstance* object) {
    if (!object)
        return {};
    return DefinitionName(object) + ", ID " + std::to_string(object->GetObjectId());
}

std::string Quoted(const std::string& label) { return "\"" + QHQuoteCheatLabel(label) + "\""; }

// Entry byte 12 of list 306 in the group the flags choose.
std::string CommandText(cQHTreeStackFrame* frame, const uint8_t* operand) {
    cIQHObjectFolder* registry = nullptr;
    if (cIJBUnknown* found = QHGetDefinitionRegistry())
        if (found->QueryInterface(kJBIID_cIQHObjectFolder, reinterpret_cast<void**>(&registry)) && registry)
            registry->Release();  // the application service keeps it
    cIQHObjectType* owner = registry ? registry->FindByScopeTable(frame->GetTreeSource()) : nullptr;
    const auto entry = static_cast<int8_t>(operand[12]);
    const uint8_t flags = operand[14];
    uint32_t group = kGlobalTextGroup;
    if (!(flags & 2)) {
        if (!owner)
            return {};
        if (flags & 1) {
            if (!owner->GetSecondOwner())
                return {};
            group = owner->GetSecondGroup();
        } else {
            group = owner->GetGroup();
        }
    }
    if (entry < 0)
        return {};
    cXKLocalizedString text(kCommandList, static_cast<uint32_t>(entry), group);
    return std::string(text.Data(), text.Length());
}

void Evaluate(cQHObjectInstance& me, const uint8_t* operand, int32_t values[4]) {
    for (int32_t n = 0; n < 4; ++n) {
        const uint8_t* p = operand + 3 * n;
        values[n] = me.EvaluateDataReference(p[0], static_cast<int16_t>(p[1] | (p[2] << 8)), nullptr, nullptr,
                                             nullptr, false, true);
    }
}

}  // namespace

int32_t cQHPrimitives::DebugWindow(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    cIQHAppService* app = GetAppService();
    if (!app || !app->IsTestingCheatsEnabled())
        return kPrimitiveTrue;
    cIQHObjectManager* objects = me.GetObjectModule();
    cIQHObjectInstance* stack = objects ? objects->GetObjectById(frame->GetStackObjectId()) : nullptr;
    const std::string label = Label(stack);
    cIQHSimulator* simulator = QHGetSimulator();
    const bool tools =
        simulator && simulator->GetAttachment() && (simulator->GetSimulatorGlobal(kDebugGlobal) & 8) != 0;
    const uint8_t type = operand[13];
    if (!tools && type != 7)
        return kPrimitiveTrue;
    switch (type) {
    case 0: {
        int32_t values[4];
        Evaluate(me, operand, values);
        break;
    }
    case 1: {
        cIJBLogSystem* log = GetLogSystem();
        if (!log)
            break;
        cXKLogReporter* reporter = nullptr;
        if (log->GetReporter(label.c_str(), &reporter) && reporter) {
            reporter->Release();
        } else {
            Run("logFilter " + Quoted(label));
            log->GetOrAddFilter(label.c_str());
            log->SetFilterLevel(label.c_str(), "NoGroup", 0);
            log->SetFilterLevel(label.c_str(), label.c_str(), 7);
        }
        Run("logWindow " + Quoted(label));
        break;
    }
    case 2:
        if (!stack)
            break;
        if (stack->GetStateFlags() & kStateBillboard) {
            stack->ChangeStateFlags(kStateBillboard, false);
            Run("displayAnimBillboard off  " + Quoted(label) + "\n");
        } else {
            Run("displayAnimBillboard on  " + Quoted(label) + "\n");
            stack->ChangeStateFlags(kStateBillboard, true);
        }
        break;
    case 4:
        if (stack)
            Run("showbones " + std::to_string(stack->GetObjectId()) + "\n");
        break;
    case 5:
        if (stack)
            stack->SetStateFlags(stack->GetStateFlags() ^ kStateAnimInfo);
        break;
    case 6: {
        const std::string text = CommandText(frame, operand);
        int32_t values[4];
        Evaluate(me, operand, values);
        Run(QHFormatDebugCommand(text.data(), text.size(), values) + "\n");
        break;
    }
    case 7:
        Run("dumpHappy " + Quoted(DefinitionName(stack ? stack : &me)) + "\n");
        break;
    default: break;
    }
    return kPrimitiveTrue;
}
