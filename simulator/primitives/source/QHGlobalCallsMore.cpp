// The global calls on appearance, families, money and travel. Appearance
// work happens in the character library behind the person model's outfit
// interface; without a model or a service each call ends as it does for a
// missing service.
#include <cstdio>
#include <string>

#include "framework/static/h/JBGuid.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHPersonDescription.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHSceneObject.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/people/h/QHPersonState.h"
#include "simulator/primitives/source/QHGlobalCalls.h"
#include "simulator/primitives/source/QHPrimitiveSupport.h"
#include "simulator/sim/h/QHSimulator.h"

namespace {

using namespace qhprim;

constexpr uint32_t kTextListType = 0x2026960B;
constexpr uint32_t kGlobalTextGroup = 0x7FD46CD0;
constexpr int32_t kFastSpeed = 4;
constexpr int32_t kPersonDataVariant = 84;
constexpr int16_t kVariantBit = 4;
constexpr const char* kDefaultFace = "c5702693-eddc-467f-832a-f5746c798bc9";

bool SlowEnough() {
    cIQHSimulator* simulator = QHGetSimulator();
    return !simulator || simulator->GetSpeed() < kFastSpeed;
}

cIQHPersonOutfits* OutfitsOf(cIQHSceneObject* scene) {
    cIQHPersonOutfits* outfits = nullptr;
    if (!scene || !scene->QueryInterface(kJBIID_cIQHPersonOutfits, reinterpret_cast<void**>(&outfits)) || !outfits)
        return nullptr;
    outfits->Release();
    return outfits;
}

// The outfits of an object that must have them: error 28 without.
cIQHPersonOutfits* RequiredOutfits(cIQHSceneObject* scene) {
    cIQHPersonOutfits* outfits = OutfitsOf(scene);
    Check(outfits != nullptr, kNotAPerson);
    return outfits;
}

bool ListText(uint32_t table, uint32_t entry, uint32_t group, std::string& out) {
    if (table > 0xFFFF || entry > 0xFFFF || entry == 0)
        return false;
    cXKLocalizedString text(table, entry, group);
    out = text.CStr();
    return !out.empty();
}

// Entry (entry + 1) of table: in the reference object's definition groups,
// then (unless temp 3 is 0 with a reference object) in the global lists.
bool TextOfList(cQHObjectInstance& me, int16_t table, int16_t entry, cIQHObjectInstance* reference,
                std::string& out) {
    if (table < 0 || entry < 0)
        return false;
    const auto t = static_cast<uint32_t>(table);
    const auto e = static_cast<uint32_t>(entry) + 1;
    if (cIQHObjectType* definition = reference ? reference->GetObjectDefinition() : nullptr) {
        if (ListText(t, e, definition->GetGroup(), out))
            return true;
        if (definition->GetSecondOwner() && ListText(t, e, definition->GetSecondGroup(), out))
            return true;
    }
    if (me.GetTemp(3) == 0 && reference)
        return false;
    return ListText(t, e, kGlobalTextGroup, out);
}

}  // namespace

// Age values map to one flag bit each; 0 and below -1 mean every age.
int32_t QHAgeFlag(int32_t age) {
    if (age >= 51)
        return 16;
    if (age >= 19)
        return 8;
    if (age >= 16)
        return 4;
    if (age >= 3)
        return 2;
    if (age == 2)
        return 1;
    if (age == 1)
        return 32;
    if (age == -1)
        return 64;
    return -1;
}

int32_t QHGenderFlag(int32_t gender) {
    return gender == 1 ? 1 : gender == 0 ? 2 : -1;
}

void QHKeepSelectionAfterRemoval(cQHObjectInstance& me, int16_t neighbourId, int16_t familyId) {
    constexpr int32_t kGlobalSelected = 3;
    constexpr int32_t kPersonDataNeighbourId = 31;
    constexpr int32_t kPersonDataFamily = 61;
    cIQHSimulator* simulator = QHGetSimulator();
    cIQHObjectManager* objects = me.GetObjectModule();
    cIQHObjectInstance* selected =
        simulator ? RawObject(me, static_cast<int16_t>(simulator->GetSimulatorGlobal(kGlobalSelected))) : nullptr;
    cIQHPersonData* person = QHPersonDataOf(selected);
    if (!person || !objects)
        return;
    if (person->GetPersonData(kPersonDataNeighbourId) != neighbourId) {
        objects->SetSelectedPerson(person);
        return;
    }
    cIQHPersonData* next = nullptr;
    if (const QHPersonList* persons = objects->GetPersons())
        for (cIQHPersonData* each : *persons) {
            if (!each || each->GetPersonData(kPersonDataFamily) != familyId)
                continue;
            // A person without the state interface counts as available.
            cIQHPersonState* state = nullptr;
            bool available = true;
            if (each->QueryInterface(kJBIID_cIQHPersonState, reinterpret_cast<void**>(&state)) && state) {
                available = !state->IsUnavailable();
                state->Release();
            }
            if (available) {
                next = each;
                break;
            }
        }
    objects->SetSelectedPerson(next);
}

int32_t QHGlobalCallMore(cQHObjectInstance& me, cQHTreeStackFrame* frame, int16_t call) {
    auto stackObject = [&] {
        cIQHObjectInstance* object = RawObject(me, frame->GetStackObjectId());
        Check(object != nullptr, kNoObjectForTemp);
        return object;
    };
    switch (call) {
    case 24:
    case 30:
        if (SlowEnough())
            if (cIQHPersonOutfits* outfits = OutfitsOf(SceneOf(&me))) {
                if (call == 24)
                    outfits->PickRandomOutfit(me.GetTemp(0));
                else
                    outfits->SwitchOutfitCategory(me.GetTemp(0));
            }
        return kPrimitiveTrue;
    case 41: {
        cIQHSceneObject* scene = SceneOf(stackObject());
        Check(scene != nullptr, kNotAPerson);
        JBGuid face;
        RequiredOutfits(scene)->ApplyFaceGuid(ParseGuidString(face, kDefaultFace), me.GetTemp(0) == 1);
        return kPrimitiveTrue;
    }
    case 42: {
        cIQHObjectInstance* object = stackObject();
        Check(IsPerson(object), kNotAPerson);
        if (cIQHPersonOutfits* outfits = OutfitsOf(SceneOf(object)))
            outfits->ReloadCharacterFile();
        return kPrimitiveTrue;
    }
    case 46:
    case 53: {
        cIQHObjectInstance* reference = call == 46 ? RawObject(me, frame->GetStackObjectId()) : RawObject(me, me.GetTemp(4));
        std::string text;
        if (!TextOfList(me, me.GetTemp(0), me.GetTemp(1), reference, text))
            return kPrimitiveFalse;
        JBGuid guid;
        ParseGuidString(guid, text.c_str());
        cIQHSceneObject* scene = SceneOf(call == 46 ? static_cast<cIQHObjectInstance*>(&me)
                                                    : RawObject(me, frame->GetStackObjectId()));
        if (!scene)
            return kPrimitiveFalse;
        cIQHPersonOutfits* outfits = RequiredOutfits(scene);
        if (call == 46)
            outfits->ApplyOutfitGuid(guid);
        else
            outfits->ApplyFaceGuid(guid, me.GetTemp(2) == 1);
        return kPrimitiveTrue;
    }
    case 47: {
        cIQHSceneObject* scene = SceneOf(&me);
        if (!scene)
            return kPrimitiveFalse;
        RequiredOutfits(scene)->RestoreOutfit();
        return kPrimitiveTrue;
    }
    case 69: {
        cIQHPersonData* person = QHPersonDataOf(&me);
        Check(person != nullptr, kNotAPerson);
        const int16_t word = person->GetPersonData(kPersonDataVariant);
        const bool on = me.GetTemp(0) != 0;
        if (((word & kVariantBit) != 0) == on)
            return kPrimitiveTrue;
        cIQHPersonOutfits* outfits = OutfitsOf(SceneOf(&me));
        if (outfits && !outfits->CanChange())
            return kPrimitiveTrue;
        person->SetPersonData(kPersonDataVariant, on ? (word | kVariantBit) : (word & ~kVariantBit));
        // The character files live in the character library; without it
        // the file cannot be loaded.
        return kPrimitiveFalse;
    }
    case 59:
    case 70:
        // Without the character-creation system nothing can be applied.
        return kPrimitiveFalse;
    case 76: {
        // The character file reader belongs to the character library: a
        // file that cannot be loaded does not fit.
        return kPrimitiveFalse;
    }
    case 48:
    case 74:
    case 75:
        // The neighbourhood resources these read are not reachable yet.
        me.SetTemp(1, -1);
        return kPrimitiveTrue;
    default: {
        const int32_t result = QHGlobalCallFamily(me, frame, call);
        // Calls still waiting for their services change nothing.
        return result >= 0 ? result : kPrimitiveTrue;
    }
    }
}
