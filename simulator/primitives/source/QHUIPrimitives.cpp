// The primitives that reach the user interface outside the dialog queue:
// UI controls for tutorials, and the text notifications and tutorial steps
// of the dialog primitive. Texts come from the text lists of the tree's
// object definition, its semi-global file or the global group.
#include <string>

#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "framework/text/h/JBTextUtils.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHPersonDescription.h"
#include "persist/game/h/QHUserInterfaceRoot.h"
#include "simulator/behaviour/h/QHDialogRequest.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHUIServices.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHInteraction.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/primitives/h/QHPrimitives.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulatorSystem.h"

namespace {

constexpr uint32_t kGlobalTextGroup = 0x7FD46CD0;
constexpr uint32_t kControlList = 150;
constexpr uint32_t kMessageList = 301;
constexpr uint32_t kInteractionList = 302;
constexpr int16_t kErrorNoText = 94;
constexpr int16_t kErrorBadTemp = 2;
constexpr int16_t kErrorNoObject = 23;
constexpr int16_t kErrorNoNeighbour = 55;
constexpr int16_t kErrorNoObjectArray = 108;
constexpr int16_t kErrorNoControl = 122;
constexpr int16_t kErrorBadControlText = 125;

enum eGroup { kPrivate, kSemiGlobal, kGlobal };

// The object definition whose trees the frame runs.
cIQHObjectType* TreeDefinition(cQHTreeStackFrame* frame) {
    cIQHObjectFolder* registry = nullptr;
    if (cIJBUnknown* found = QHGetDefinitionRegistry())
        if (found->QueryInterface(kJBIID_cIQHObjectFolder, reinterpret_cast<void**>(&registry)) && registry)
            registry->Release();  // the application service keeps it
    return registry ? registry->FindByScopeTable(frame->GetTreeSource()) : nullptr;
}

// Entry of a list in a group; empty when the group or the entry is missing.
void GroupText(cIQHObjectType* owner, eGroup group, uint32_t list, int32_t entry, cXKString& out) {
    out.SetCStr("");
    if (entry < 0)
        return;
    uint32_t id = kGlobalTextGroup;
    if (group != kGlobal) {
        if (!owner || (group == kSemiGlobal && !owner->GetSecondOwner()))
            return;
        id = group == kSemiGlobal ? owner->GetSecondGroup() : owner->GetGroup();
    }
    const cXKLocalizedString text(list, static_cast<uint32_t>(entry), id);
    out.SetChars(text.Data(), text.Length());
}

eGroup ControlGroup(uint8_t flags, uint8_t globalBit, uint8_t semiGlobalBit) {
    return (flags & globalBit) ? kGlobal : (flags & semiGlobalBit) ? kSemiGlobal : kPrivate;
}

uint32_t GuidOf(const cXKString& text) {
    return static_cast<uint32_t>(static_cast<uint64_t>(StrToInt64(text.CStr())));
}

// Bytes 13-14: the message entry in list 301.
int32_t MessageEntry(const uint8_t* operand) { return operand[13] | (operand[14] << 8); }

void Check(bool ok, int16_t error) {
    if (!ok)
        QHRaiseVMError(error);
}

cIQHObjectInstance* RawObject(cQHObjectInstance& me, int16_t id) {
    cIQHObjectManager* module = me.GetObjectModule();
    if (!module)
        module = QHGetObjectManager();
    return module && id != 0 ? module->GetObjectById(id) : nullptr;
}

}  // namespace

cIQHTextNotificationService* QHGetNotificationService() {
    cIQHUIServiceManager* ui = GetUIServiceManager();
    return ui ? ui->GetNotificationService() : nullptr;
}

cIQHTutorialController* QHGetTutorialController() {
    cIQHUIServiceManager* ui = GetUIServiceManager();
    return ui ? ui->GetTutorialController() : nullptr;
}

cIQHWindowLookup* QHGetWindowLookup() {
    const auto getter = QHGetVMComponents().windowLookup;
    return getter ? getter() : nullptr;
}

int32_t cQHPrimitives::UIControl(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    const uint8_t action = operand[0];
    const auto eventTree = static_cast<int16_t>(operand[8] | (operand[9] << 8));
    if (action == 8) {
        const int16_t id = me.EvaluateDataReference(operand[13], static_cast<int16_t>(operand[11] | (operand[12] << 8)),
                                                    nullptr, nullptr, nullptr, false, true);
        if (cIQHTextNotificationService* notifications = QHGetNotificationService())
            notifications->SetNotificationEventTree(id, eventTree, me.GetObjectId());
        return kPrimitiveTrue;
    }
    cIQHObjectType* owner = TreeDefinition(frame);
    const uint8_t flags = operand[5];
    cXKString controlText, windowText;
    GroupText(owner, ControlGroup(flags, 4, 8), kControlList, QHOperandWord(operand + 1, 1) + 1, controlText);
    GroupText(owner, ControlGroup(flags, 1, 2), kControlList, QHOperandWord(operand + 1, 0) + 1, windowText);
    Check(controlText.Length() != 0 && windowText.Length() != 0, kErrorBadControlText);
    const uint32_t control = GuidOf(controlText);
    const uint32_t window = GuidOf(windowText);
    cIQHTutorialController* tutorial = QHGetTutorialController();
    if (control == 0) {
        Check(window == 0, kErrorBadControlText);
        Check(action == 3 || action == 4 || action == 7, kErrorBadControlText);
        if (tutorial && action == 3)
            tutorial->PlayControlEffect(nullptr);
        else if (tutorial && action == 4)
            tutorial->SetControlEventTree(nullptr, me.GetObjectId(), eventTree);
        else if (tutorial && action == 7)
            tutorial->ResetAllEventTrees();
        return kPrimitiveTrue;
    }
    Check(window != 0, kErrorBadControlText);
    cIQHWindowLookup* windows = QHGetWindowLookup();
    cIJBUnknown* found = windows ? windows->FindWindowByGuid(window) : nullptr;
    cIJBUnknown* target = found ? windows->FindControlByGuid(found, control) : nullptr;
    Check(target != nullptr, kErrorNoControl);
    if (!tutorial)
        return kPrimitiveTrue;
    switch (action) {
    case 0: tutorial->PressControl(target); break;
    case 1:
        tutorial->ClearControlState(target);
        tutorial->SetControlEnabled(target, false);
        break;
    case 2:
        tutorial->ClearControlState(target);
        tutorial->SetControlEnabled(target, true);
        break;
    case 3: tutorial->PlayControlEffect(target); break;
    case 4: tutorial->SetControlEventTree(target, me.GetObjectId(), eventTree); break;
    case 5: tutorial->ResetControlState(target); break;
    case 7: tutorial->ResetAllEventTrees(); break;
    case 9: tutorial->SetControlVisible(target, true); break;
    case 10: tutorial->SetControlVisible(target, false); break;
    default: break;  // 6 and the actions past 10 do nothing
    }
    return kPrimitiveTrue;
}

namespace {

// The kinds that go to the notification service and the tutorial panel;
// false for the kinds the dialog queue serves.
bool ShowWithoutQueue(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand, int32_t& result) {
    const uint8_t kind = operand[5];
    const uint8_t flags = operand[8];
    const int32_t t = (operand[7] >> 4) & 7;
    const bool firstVisit = frame->GetPrimitiveState() == 0;
    const eGroup group = (flags & 0x40) ? kGlobal : (flags & 1) ? kSemiGlobal : kPrivate;
    switch (kind) {
    case 9: {
        cIQHTextNotificationService* notifications = QHGetNotificationService();
        result = notifications && notifications->RemoveNotification(me.GetTemp(t)) ? kPrimitiveTrue : kPrimitiveFalse;
        return true;
    }
    case 8:
    case 10:
    case 28: {
        cIQHObjectInstance* owner = RawObject(me, frame->GetMeId());
        if (!owner)
            owner = RawObject(me, frame->GetStackObjectId());
        Check(owner != nullptr, kErrorNoObject);
        const int32_t entry = (flags & 2) ? owner->GetTemp(0) + 1 : MessageEntry(operand);
        cXKString text;
        GroupText(TreeDefinition(frame), group, kMessageList, entry, text);
        cIQHTextNotificationService* notifications = QHGetNotificationService();
        if (!notifications) {
            result = kPrimitiveTrue;
            return true;
        }
        cIJBUnknown* person = nullptr;
        me.ExpandTextTokens(text, 0, frame, nullptr, &person);
        cIJBUnknown* icon = nullptr;
        int16_t objectId = 0;
        const int32_t iconKind = (operand[7] >> 1) & 7;
        if (iconKind == 0) {
            icon = person;
            if (!icon) {
                icon = owner->GetObjectDefinition();
                objectId = owner->GetObjectId();
            }
        } else if (iconKind == 2) {
            cIQHNeighbourRegistry* registry = QHGetNeighbourRegistry();
            cIQHPersonDescription* neighbour = registry ? registry->GetNeighbor(frame->GetStackObjectId(), 0) : nullptr;
            Check(neighbour != nullptr, kErrorNoNeighbour);
            icon = neighbour;
        }
        int32_t id = -1;
        if (kind == 8) {
            Check(t >= 0 && t <= 7, kErrorBadTemp);
            int32_t type = operand[12];
            if (type == 4) {
                type = kQHNotificationPerson;
                objectId = me.GetTemp(1);
            }
            id = notifications->PostNotification(type, text, icon, objectId);
            if (id == -1) {
                result = kPrimitiveFalse;
                return true;
            }
        } else {
            id = me.GetTemp(t);
            if (!notifications->UpdateNotification(id, text, icon, objectId, kind == 28)) {
                result = kPrimitiveFalse;
                return true;
            }
        }
        notifications->SetNotificationTimeout(id, operand[10]);
        notifications->SetNotificationPriority(id, operand[9]);
        if (kind == 8)
            me.SetTemp(t, static_cast<int16_t>(id));
        result = kPrimitiveTrue;
        return true;
    }
    case 22:
    case 25: {
        cIQHTutorialController* tutorial = QHGetTutorialController();
        if (me.GetTemp(1) == 0) {
            if (tutorial)
                tutorial->HideTutorialStep();
            result = kPrimitiveTrue;
            return true;
        }
        if (!firstVisit) {
            result = kPrimitiveYield;
            return true;
        }
        frame->SetPrimitiveState(1);
        cIQHObjectInstance* owner = RawObject(me, frame->GetMeId());
        if (!owner)
            owner = RawObject(me, frame->GetStackObjectId());
        auto temp = [owner](int32_t n) { return owner ? owner->GetTemp(n) : 0; };
        cIQHObjectType* definition = TreeDefinition(frame);
        cXKString title, message, element;
        GroupText(definition, group, kMessageList, (flags & 0x10) ? temp(3) : operand[6], title);
        GroupText(definition, group, kMessageList,
                  (flags & 2) ? temp(0) : MessageEntry(operand), message);
        GroupText(definition, group, kMessageList, (flags & 0x20) ? temp(4) : operand[2] * 256 + operand[0], element);
        if (tutorial)
            tutorial->ShowTutorialStep(title, message, ParseHexUInt32(element.CStr()), me.GetTemp(1), me.GetTemp(2),
                                       kind == 25);
        result = kPrimitiveTrue;
        return true;
    }
    default: break;
    }
    return false;
}

}  // namespace

namespace {

class cDialogPost final : public cIQHDialogPost {
public:
    cDialogPost(int16_t owner, cQHTreeStackFrame* frame, uint16_t node, int32_t kind)
        : mWords{static_cast<JBWord>(owner), reinterpret_cast<JBWord>(frame), node, static_cast<JBWord>(kind)} {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != kJBIID_cIJBUnknown && iid != kJBIID_cIQHDialogPost))
            return false;
        *out = static_cast<cIQHDialogPost*>(this);
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++mRefs; }
    uint32_t Release() override {
        if (--mRefs == 0) {
            delete this;
            return 0;
        }
        return mRefs;
    }
    const JBWord* GetWords() override { return mWords; }

private:
    ~cDialogPost() = default;
    JBWord mWords[4];
    uint32_t mRefs = 0;
};

void PostDialog(cIQHObjectManager* module, cQHObjectInstance& me, cQHTreeStackFrame* frame, int32_t kind) {
    if (!module)
        return;
    cJBRefPtr<cIQHDialogPost> post(new cDialogPost(me.GetObjectId(), frame, frame->GetNodeIndex(), kind));
    module->QueueServiceDialog(post.Get());
}

cIQHWinProcDialog* PendingDialog(cIQHObjectManager* module, cQHObjectInstance& me) {
    cIJBUnknown* found = module ? module->FindDialogOfObject(&me) : nullptr;
    cIQHWinProcDialog* request = nullptr;
    if (!found || !found->QueryInterface(kJBIID_cIQHWinProcDialog, reinterpret_cast<void**>(&request)) || !request)
        return nullptr;
    request->Release();  // the queue holds it
    return request;
}

bool NeedsObjectArray(uint8_t kind) {
    switch (kind) {
    case 5: case 6: case 7: case 11: case 12: case 13: case 15: case 33: case 51: case 52: return true;
    default: return false;
    }
}

}  // namespace

int32_t cQHPrimitives::ShowDialog(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    cIQHObjectManager* module = me.GetObjectModule();
    if (!module)
        module = QHGetObjectManager();
    cIQHWinProcDialog* pending = PendingDialog(module, me);
    if (frame->GetPrimitiveState() == 0 && pending) {
        // A request left from an earlier run of the node is not this one's.
        const uint32_t state = pending->GetState();
        if (state == kQHDialogRunning)
            pending->Close();
        if (state == kQHDialogRunning || state == kQHDialogClosed)
            pending = nullptr;
    }
    int32_t result = kPrimitiveTrue;
    if (ShowWithoutQueue(me, frame, operand, result))
        return result;
    frame->SetPrimitiveState(1);
    const uint8_t kind = operand[5];
    const int32_t t = (operand[7] >> 4) & 7;
    if (operand[7] & 1) {
        PostDialog(module, me, frame, -1);
        return kPrimitiveTrue;
    }
    if (pending) {
        switch (pending->GetState()) {
        case kQHDialogReady:
        case kQHDialogRunning: return kPrimitiveYield;
        case kQHDialogAccepted:
            pending->MarkClosed();
            if (kind == 3) {
                cXKString typed;
                pending->GetResultText(typed);
                if (cIQHSimulatorSystem* system = GetKynSystem())
                    system->SetReportText(typed);
            }
            return kPrimitiveTrue;
        case 3:
        case kQHDialogCancelled: {
            const bool third = pending->GetState() == kQHDialogCancelled;
            pending->MarkClosed();
            if (kind == 2) {
                Check(t >= 0 && t <= 7, kErrorBadTemp);
                me.SetTemp(t, third ? 1 : 0);
            }
            return kPrimitiveFalse;
        }
        default: return kPrimitiveTrue;
        }
    }
    if (kind == 18)
        return kPrimitiveTrue;
    if (NeedsObjectArray(kind))
        if (cIQHObjectInstance* stack = RawObject(me, frame->GetStackObjectId()))
            Check(stack->GetObjectArrayCount() >= 1, kErrorNoObjectArray);
    PostDialog(module, me, frame, kind);
    return kPrimitiveYield;
}

namespace {

cIQHInteractionMenu* InteractionMenu() {
    const auto getter = QHGetVMComponents().interactionMenu;
    return getter ? getter() : nullptr;
}

cIQHPersonData* PersonOf(cIQHObjectInstance& object) {
    cIQHPersonData* data = nullptr;
    if (!object.QueryInterface(kJBIID_cIQHPersonData, reinterpret_cast<void**>(&data)) || !data)
        return nullptr;
    data->Release();  // the object holds it
    return data;
}

// The running interaction of me when the stack may yield and me is a person.
cIQHInteraction* CurrentInteraction(cQHObjectInstance& me) {
    cIQHPersonData* person = me.MayYield() ? PersonOf(me) : nullptr;
    return person ? person->GetCurrentInteraction() : nullptr;
}

}  // namespace

int32_t cQHPrimitives::InteractionString(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    const uint8_t flags = operand[2];
    cIQHInteractionMenu* menu = InteractionMenu();
    const bool building = menu && menu->IsCheckingInteraction();
    if (operand[9] != 0) {
        uint32_t guid = 0;
        cIQHObjectInstance* object = nullptr;
        if (flags & 0x20) {
            guid = (flags & 0x40) ? (static_cast<uint32_t>(static_cast<uint16_t>(me.GetTemp(3))) << 16) |
                                        static_cast<uint16_t>(me.GetTemp(2))
                                  : static_cast<uint32_t>(operand[5] | (operand[6] << 8) | (operand[7] << 16)) |
                                        (static_cast<uint32_t>(operand[8]) << 24);
            Check(guid != 0, kErrorNoControl);
        } else {
            const int16_t id = me.EvaluateDataReference(operand[11], static_cast<int16_t>(operand[12] | (operand[13] << 8)),
                                                        nullptr, nullptr, nullptr, false, true);
            object = RawObject(me, id);
            Check(object != nullptr, kErrorNoObject);
        }
        const int32_t index = (flags & 0x80) ? me.GetTemp(1) : operand[10];
        if (building) {
            menu->SetCheckedInteractionIcon(index, guid, object);
        } else if (cIQHInteraction* interaction = CurrentInteraction(me)) {
            interaction->SetIconObject(object);
            interaction->SetIcon(index, guid);
        }
        return kPrimitiveTrue;
    }
    const int32_t entry = (flags & 0x10) ? me.GetTemp(0) : QHOperandWord(operand, 7);
    cIQHObjectType* owner = TreeDefinition(frame);
    cXKString text;
    if (flags & 0x04) {
        GroupText(owner, kGlobal, kInteractionList, entry, text);
    } else if (flags & 0x08) {
        GroupText(owner, kSemiGlobal, kInteractionList, entry, text);
    } else {
        GroupText(owner, kPrivate, kInteractionList, entry, text);
        if (text.Length() == 0)
            GroupText(owner, kSemiGlobal, kInteractionList, entry, text);
        if (text.Length() == 0)
            GroupText(owner, kGlobal, kInteractionList, entry, text);
    }
    Check(text.Length() != 0, kErrorNoText);
    int16_t pair[2] = {0, static_cast<int16_t>(building ? me.GetTemp(0) : 0)};
    cIJBUnknown* person = nullptr;
    me.ExpandTextTokens(text, 0, frame, pair, &person);
    if (building) {
        if (pair[0] == 0) {
            pair[0] = frame->GetStackObjectId();
            pair[1] = me.GetTemp(0);
        }
        if (cIQHPersonData* actor = PersonOf(me)) {
            const int16_t parameters[4] = {pair[0], pair[1], 0, 0};
            menu->AddDynamicEntry(text, parameters, actor, (operand[3] & 1) != 0, (operand[3] & 2) != 0);
            menu->SetDynamicAdded(true);
        }
    } else if (cIQHInteraction* interaction = CurrentInteraction(me)) {
        interaction->SetLabel(text);
    }
    return kPrimitiveTrue;
}
