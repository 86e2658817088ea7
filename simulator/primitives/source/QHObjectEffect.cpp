// Starts, stops and steers the visual effects of an object's model: the
// effect by name from text lists, the bone of one of the object's slots,
// at once or through the object's timed-event queue, and the icon an
// effect shows (a model icon, a conversation icon or a want/fear balloon).
#include <string>
#include <vector>

#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHPersonDescription.h"
#include "simulator/behaviour/h/QHEffectServices.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHSceneObject.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/primitives/h/QHPrimitives.h"
#include "simulator/primitives/source/QHPrimitiveSupport.h"

namespace {

using namespace qhprim;

enum eEffectErrors : int16_t {
    kNoEffectName = 79,
    kNoModel = 80,
    kDefaultEffect = 131,
};

constexpr uint32_t kEffectNames = 143;
constexpr uint32_t kSheetNames = 149;
constexpr uint32_t kGlobalGroup = 0x7FD46CD0;
constexpr uint32_t kPropertiesService = 0x0AC1887E;
constexpr int32_t kPersonKind = 2;
constexpr int32_t kHeadlineSlot = 4;
constexpr int32_t kModelIndexField = 204;
constexpr int32_t kPersonDataNeighbourId = 31;

bool ListText(uint32_t list, int32_t index, uint32_t group, cXKString& out) {
    if (index < 0 || index >= 0xFFFF)
        return false;
    out = cXKLocalizedString(list, static_cast<uint32_t>(index) + 1, group);
    return out.Length() != 0;
}

cIQHObjectType* TreeOwner(cQHTreeStackFrame* frame) {
    cIQHObjectFolder* registry = Registry();
    return registry && frame ? registry->FindByScopeTable(frame->GetTreeSource()) : nullptr;
}

// False only when the application says headlines are off.
bool HeadlinesShown() {
    cIJBFrameWork* framework = GetFrameWork();
    cXKPropertyHolderBase* holder = nullptr;
    if (!framework ||
        !framework->FindService(kPropertiesService, kJBIID_cXKPropertyHolderBase, reinterpret_cast<void**>(&holder)) ||
        !holder)
        return true;
    bool shown = true;
    if (Any* value = holder->GetProperty("ShowHeadlines")) {
        switch (value->GetTypeId()) {
        case AnyBoolean::kTypeId: shown = static_cast<AnyBoolean*>(value)->Get(); break;
        case AnySint32::kTypeId: shown = static_cast<AnySint32*>(value)->Get() != 0; break;
        case AnyUint32::kTypeId: shown = static_cast<AnyUint32*>(value)->Get() != 0; break;
        default: break;
        }
    }
    holder->Release();
    return shown;
}

cIQHUIPaintingService* Painting() {
    return GetUIPaintingServiceShared();
}

void ModelIcon(cIQHEffect* effect, cIQHObjectType* entry, uint16_t flags, int16_t temp6) {
    cIQHUIPaintingService* painting = Painting();
    if (!entry || !painting)
        return;
    const int32_t index = (flags & 0x800) ? temp6 : DefinitionField(entry, kModelIndexField);
    cXKString name;
    if (painting->MakeModelIcon(entry, (flags & 0x200) != 0, index, name))
        effect->SetAttachment(0, name);
}

void Balloon(cQHObjectInstance& me, cIQHEffect* effect, cIQHObjectInstance* subject) {
    cIQHPersonData* person = QHPersonDataOf(subject);
    Check(person != nullptr, kBadWhom);
    std::vector<sQHWantFearEntry> entries;
    if (cIQHWantsAndFears* wants = QHGetWantsAndFears())
        wants->GetWantFearEntries(person->GetPersonData(kPersonDataNeighbourId), me.GetTemp(4) != 0, entries);
    const int16_t at = me.GetTemp(5);
    Check(at >= 0 && at < static_cast<int32_t>(entries.size()), kTempOutOfRange);
    const sQHWantFearEntry& entry = entries[static_cast<std::size_t>(at)];
    if (entry.empty)
        return;
    cIQHThumbnailCache* thumbnails = QHGetThumbnailCache();
    cIJBUnknown* first = nullptr;
    int32_t personLayer = 0;
    cXKString name;
    if (cIQHObjectType* definition = entry.definitionGuid ? DefinitionByGuid(entry.definitionGuid) : nullptr) {
        const bool isPerson = DefinitionField(definition, 9) == kPersonKind;
        if (thumbnails)
            first = isPerson ? thumbnails->GetPersonThumbnail(entry.definitionGuid)
                             : thumbnails->GetObjectThumbnail(entry.definitionGuid);
        personLayer = isPerson ? 1 : 0;
        name.Format("BalloonEffectThumbnail_WantFear_0x%08x", static_cast<unsigned>(definition->Field202()));
    } else {
        name.Format("BalloonEffectThumbnail_WantFear_0x%08x_0x%08x", static_cast<unsigned>(entry.firstKey[0]),
                    static_cast<unsigned>(entry.firstKey[1]));
        if (thumbnails)
            first = thumbnails->GetPicture(entry.firstKey[0], entry.firstKey[1]);
    }
    cIJBUnknown* second = thumbnails ? thumbnails->GetPicture(entry.secondKey[0], entry.secondKey[1]) : nullptr;
    if (second)
        name.AppendString(cXKString().Format("_0x%08x_0x%08x", static_cast<unsigned>(entry.secondKey[0]),
                                             static_cast<unsigned>(entry.secondKey[1])));
    cIQHUIPaintingService* painting = Painting();
    if (painting && painting->ComposePicture(name, {{first, personLayer, 1.0f, 1, 4}, {second, 0, 0.61f, 2, 5}}))
        effect->SetAttachment(0, name);
}

}  // namespace

int32_t cQHPrimitives::ObjectEffect(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    const uint8_t action = operand[0];
    const auto flags = static_cast<uint16_t>(Word16At(operand, 10));
    // 1. The object.
    cIQHObjectInstance* object =
        RawObject(me, me.EvaluateOperand(operand[1], Word16At(operand, 2), nullptr, nullptr, false, false));
    Check(object != nullptr, kNoObjectReference);
    // 2. The effect's name; -1 is the default effect.
    const int16_t index = (flags & 0x8) ? me.GetTemp(0) : Word16At(operand, 4);
    const bool defaultEffect = index == -1;
    cIQHObjectType* owner = TreeOwner(frame);
    cXKString name;
    if (!defaultEffect) {
        bool found = false;
        if (flags & 0x1)
            found = ListText(kEffectNames, index, kGlobalGroup, name);
        else if (flags & 0x2)
            found = owner && owner->GetSecondOwner() && ListText(kEffectNames, index, owner->GetSecondGroup(), name);
        else
            found = owner && ListText(kEffectNames, index, owner->GetGroup(), name);
        Check(found, kNoEffectName);
    }
    // 3. The model: a multi-tile part's is its lead's.
    cIQHObjectInstance* modelObject = object;
    if (object->IsDefinitionFlag10()) {
        cIJBUnknown* part = nullptr;
        if (object->QueryInterface(kJBIID_MultiTilePart, reinterpret_cast<void**>(&part)) && part) {
            part->Release();
            if (cIQHObjectInstance* lead = object->GetLeadObject())
                modelObject = lead;
        }
    }
    cIQHSceneObject* scene = SceneOf(modelObject);
    Check(scene != nullptr, kNoModel);
    // 4. The bone of the slot.
    const uint8_t slotNumber = operand[6];
    const uint8_t slotType = operand[9];
    cXKString bone;
    if (action <= 3 || action == 6 || action == 7) {
        cIJBUnknown* slot = slotType == 0   ? object->GetTargetingSlotEntry(slotNumber)
                            : slotType == 1 ? object->GetRoutingSlotEntry(slotNumber)
                            : slotType == 2 ? object->GetSlotEntry(slotNumber)
                                            : nullptr;
        Check(slot != nullptr, kBadSlotNumber);
        object->GetSlotName(slot, 0, bone, true);
    }
    // 5. Headlines the player turned off.
    if (modelObject->GetObjectKind() == kPersonKind && slotType == 2 && slotNumber == kHeadlineSlot &&
        !HeadlinesShown())
        return kPrimitiveTrue;
    // 6, 7, 8.
    const int32_t id = (flags & 0x40) ? me.GetTemp(1) : 0;
    if (defaultEffect)
        Check(action == 4 || action == 5 || action == 8 || action == 9 || action == 14, kDefaultEffect);
    if ((action == 0 || action == 1 || action == 6) && !object->IsInWorld())
        return kPrimitiveTrue;
    // 9. The action.
    cIQHObjectEffects* effects = scene->GetOrAddObjectEffectsExtension();
    if (!effects)
        return kPrimitiveTrue;
    switch (action) {
    case 0:
    case 1:
    case 6:
        if (flags & 0x80) {
            if (cIQHTimedAction* record = effects->QueueEffect(5, name, bone, id))
                object->QueueEvent(0, record, me.GetTemp(2), me.GetTemp(3), effects->GetEventListener());
        } else {
            effects->PlayEffect(action == 0 ? 0 : action == 1 ? 2 : 4, name, bone, 2, id);
        }
        break;
    case 2: effects->PlayEffect(1, name, bone, 2, 0); break;
    case 3: effects->PlayEffect(3, name, bone, 2, 0); break;
    case 4:
        effects->StopAllEffects(0, 2);
        effects->StopAllEffects(0, 5);
        break;
    case 5: effects->StopAllEffects(1, 7); break;
    case 8:
        effects->StopAllEffects(1, 2);
        object->FlushEvents();
        break;
    case 9: effects->ClearEffects(0); break;
    case 14: effects->StopAllEffects(0, 0); break;
    case 10:
    case 11:
    case 12:
    case 13: effects->SetStateForAll(15, static_cast<float>(action - 10), 1); break;
    case 7: {
        std::vector<int16_t>* row = me.GetObjectArrayCount() > 0 ? me.ObjectArrayRow(0) : nullptr;
        Check(row != nullptr, kBadArray);
        std::vector<int16_t> ids;
        effects->ListEffectIdsOnBone(bone, ids);
        *row = ids;
        break;
    }
    default: break;
    }
    // 10. The icon of a started effect.
    if (action != 0 && action != 1)
        return kPrimitiveTrue;
    cIQHEffect* effect = effects->FindEffect(name, bone, id);
    if (!effect)
        return kPrimitiveTrue;
    const uint8_t iconOwner = operand[12];
    const int16_t iconIndex = Word16At(operand, 13);
    if (flags & 0x1000) {
        cXKString icon;
        if (cIQHUIPaintingService* painting = Painting(); painting && painting->GetIconName(me.GetTemp(6), icon))
            effect->SetAttachment(0, icon);
    } else if (flags & 0x4) {
        cIQHObjectType* entry = nullptr;
        if (flags & 0x100) {
            entry = DefinitionByGuid(me.GetObjectDefinition() ? me.GetObjectDefinition()->Field202() : 0);
        } else if (flags & 0x400) {
            entry = DefinitionByGuid(GuidFromWords(me.GetTemp(5), me.GetTemp(4)));
        } else {
            cIQHObjectInstance* iconObject =
                RawObject(me, me.EvaluateOperand(iconOwner, iconIndex, nullptr, nullptr, false, false));
            Check(iconObject != nullptr, kNoObjectReference);
            entry = iconObject->GetObjectDefinition();
        }
        ModelIcon(effect, entry, flags, me.GetTemp(6));
    } else if (flags & 0x20) {
        const int16_t value = me.EvaluateOperand(iconOwner, iconIndex, nullptr, nullptr, false, false);
        effect->SetFloatParameter(13, static_cast<float>(value), 1);
        cXKString sheet;
        const uint8_t sheetIndex = operand[15];
        if ((owner && ListText(kSheetNames, sheetIndex, owner->GetGroup(), sheet)) ||
            (owner && owner->GetSecondOwner() && ListText(kSheetNames, sheetIndex, owner->GetSecondGroup(), sheet)) ||
            ListText(kSheetNames, sheetIndex, kGlobalGroup, sheet))
            effect->SetAttachment(0, sheet);
    } else if (flags & 0x10) {
        const int16_t neighbourId = me.EvaluateOperand(iconOwner, iconIndex, nullptr, nullptr, false, false);
        cIQHNeighbourRegistry* table = QHGetNeighbourRegistry();
        cIQHPersonDescription* neighbour = table ? table->GetNeighbor(neighbourId, 1) : nullptr;
        if (cIQHObjectType* entry = neighbour ? DefinitionByGuid(neighbour->GetRecordId()) : nullptr)
            ModelIcon(effect, entry, flags, me.GetTemp(6));
    } else if (flags & 0x2000) {
        Balloon(me, effect,
                RawObject(me, me.EvaluateOperand(iconOwner, iconIndex, nullptr, nullptr, false, false)));
    }
    effect->SetAttachmentObject(3, object);
    return kPrimitiveTrue;
}
