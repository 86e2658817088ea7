// Operand evaluation: an (owner, index) pair of a node names a VM variable;
// its value is read, and where it can be written a reference into the
// owning object's storage is handed out, so that a primitive writes without
// a second lookup. Every check raises its VM error in the order the owner
// defines; nothing here allocates.
#include <cmath>

#include "persist/game/h/QHBehaviourResources.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHMotiveVector.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHShortVarRef.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulator.h"

namespace {

enum eErrors : int16_t {
    kBadTemp = 2,
    kBadAttribute = 6,
    kBadObjectData = 7,
    kBadParam = 8,
    kBadOwner = 9,
    kNoStackObject = 10,
    kBadStackObjectIndex = 15,
    kNoStackObjectRequired = 21,
    kBadMotive = 26,
    kBadSlot = 27,
    kNotAPerson = 28,
    kBadPersonData = 33,
    kBadDefinitionField = 35,
    kBadRoomValue = 41,
    kBadConstant = 46,
    kNoNeighbour = 55,
    kJobData = 58,
    kBadNeighbourhoodValue = 60,
    kBadGlobal = 63,
    kBadDefinitionWord = 64,
    kBadTokenField = 86,
    kOwnerMinusOne = 91,
    kBadArray = 108,
    kBadArrayElement = 109,
};

constexpr int32_t kMotives = 16;
constexpr int32_t kKindPerson = 2;
constexpr int32_t kNeighbourValues = 11;
constexpr int32_t kDefinitionFields = 108;
constexpr uint32_t kStateRemoved = 0x10000;
constexpr int16_t kRoomKindWord = 59;
constexpr int16_t kRoomKindCounted = 22;

void Check(bool ok, int16_t error) {
    if (!ok)
        QHRaiseVMError(error);
}

bool Below(int32_t index, int32_t bound) {
    return index >= 0 && index < bound;
}

// Rounded half away from zero, then kept to 16 bits.
int16_t MotiveValue(float motive) {
    const float rounded = motive < 0.0f ? motive - 0.5f : motive + 0.5f;
    if (std::isnan(rounded))
        return 0;
    if (rounded >= 32767.0f)
        return 32767;
    if (rounded <= -32768.0f)
        return -32768;
    return static_cast<int16_t>(rounded);
}

cIQHPersonData* PersonData(cIQHObjectInstance* object) {
    cIQHPersonData* person = nullptr;
    if (!object || !object->QueryInterface(kJBIID_cIQHPersonData, reinterpret_cast<void**>(&person)) || !person)
        return nullptr;
    person->Release();  // the person is its own person data
    return person;
}

// The motive of a person; the address of its current value goes to extra.
int16_t ReadMotive(cIQHObjectInstance* object, int32_t motive, void** extra) {
    cIQHPersonData* person = PersonData(object);
    if (!person)
        return 0;
    if (extra)
        if (cIQHMotiveVector* set = person->GetMotiveSet())
            *extra = set->GetCurrentRef(motive);
    return MotiveValue(person->GetMotive(motive));
}

// Definition fields that form a 32-bit value with the field below them are
// written through that field.
bool LowHalfField(int32_t index) {
    switch (index) {
    case 1:
    case 15:
    case 22:
    case 24:
    case 30:
    case 53:
    case 65:
    case 71:
    case 73:
    case 93: return true;
    default: return false;
    }
}

int16_t FieldOperand(cIQHObjectDefinition* definition, int32_t index, cQHShortVarRef& ref) {
    int32_t value = 0;
    Check(definition && definition->GetField(index, value), kBadDefinitionField);
    if (index > 200) {
        ref.InitElement(definition->GetFieldAddress(index), 0, 2);
    } else if (LowHalfField(index)) {
        ref.InitElement(definition->GetFieldAddress(index - 1), index - 1, kDefinitionFields);
    } else {
        ref.InitElement(definition->GetFieldAddress(index), index, kDefinitionFields);
    }
    return static_cast<int16_t>(value);
}

// The constants of a tree reference and the item inside them.
int16_t Constant(cQHTreeStackFrame* frame, int16_t index, const int16_t* temps, bool byTemp) {
    cIQHTreeFinder* finder = frame->GetTreeSource();
    cIQHPrimitiveDescriber* provider = finder ? finder->GetNodeInfoProvider() : nullptr;
    int16_t treeId = 0;
    int32_t item = 0;
    const bool split = provider && (byTemp ? provider->DecodeTempRef10(index, treeId, item)
                                           : provider->DecodeConstantRef13(index, treeId, item));
    Check(split, kBadConstant);
    cIQHBehaviorConstants* constants = nullptr;
    Check(finder->GetConstants(treeId, kJBIID_cIQHBehaviorConstants, reinterpret_cast<void**>(&constants)) &&
              constants,
          kBadConstant);
    const auto count = static_cast<int32_t>(constants->GetCount());
    if (byTemp)
        item = temps[item & 7];
    const bool inside = Below(item, count);
    const int16_t value = inside ? constants->GetValue(item) : static_cast<int16_t>(0);
    constants->Release();
    Check(inside, kBadConstant);
    return value;
}

}  // namespace

cQHTreeStackFrame* cQHObjectInstance::OperandFrame() {
    cQHTreeStackFrame* frame = GetTopFrame();
    if (!frame)
        QHRaiseMissingFrame();
    return frame;
}

// The object whose id the top frame names, or null.
cQHObjectInstance* cQHObjectInstance::StackObject() {
    const int16_t id = OperandFrame()->GetStackObjectId();
    if (id <= 0 || !mOwnerModule)
        return nullptr;
    return dynamic_cast<cQHObjectInstance*>(mOwnerModule->GetObjectById(id));
}

cQHObjectInstance* cQHObjectInstance::RequiredStackObject(int16_t error) {
    cQHObjectInstance* object = StackObject();
    Check(object != nullptr, error);
    return object;
}

int16_t cQHObjectInstance::SlotHolding(cIQHObjectInstance* object, int32_t slot) {
    Check(object && Below(slot, object->GetSlotCount()), kBadSlot);
    cIQHObjectInstance* held = object->GetObjectInSlot(slot);
    return held ? held->GetObjectId() : static_cast<int16_t>(0);
}

void cQHObjectInstance::NoticeActivity(int16_t id) {
    if (mOwnerModule)
        mOwnerModule->WakeObject(id);
}

int16_t cQHObjectInstance::EvaluateDataReference(int16_t owner, int16_t index, cQHShortVarRef* ref, void** extra,
                                                 int32_t* zero, bool frameVariablesOnly, bool readOnly) {
    if (zero)
        *zero = 0;
    return EvaluateOperand(owner, index, ref, extra, frameVariablesOnly, readOnly);
}

int16_t cQHObjectInstance::PersonOnlyReference(int16_t, int16_t, cQHShortVarRef&, bool, bool&) {
    QHRaiseVMError(kNotAPerson);
}

int16_t cQHObjectInstance::EvaluateAnyOperand(int16_t owner, int16_t index, cQHShortVarRef* out, void** extra,
                                              bool frameVariablesOnly, bool readOnly) {
    cQHShortVarRef local;
    cQHShortVarRef& ref = out ? *out : local;
    ref.Clear();
    if (extra)
        *extra = nullptr;
    bool kept = false;
    bool computed = false;
    int16_t value = 0;
    switch (owner) {
    case 0:  // my attribute
        Check(Below(index, static_cast<int32_t>(mAttributes.size())), kBadAttribute);
        ref.InitRange(mAttributes.data(), index, static_cast<int32_t>(mAttributes.size()));
        break;
    case 1: {  // the stack object's attribute
        cQHObjectInstance* so = RequiredStackObject(kNoStackObject);
        Check(Below(index, static_cast<int32_t>(so->mAttributes.size())), kBadAttribute);
        ref.InitRange(so->mAttributes.data(), index, static_cast<int32_t>(so->mAttributes.size()));
        break;
    }
    case 2:  // my semi-attribute
        Check(Below(index, static_cast<int32_t>(mSemiAttributes.size())), kBadAttribute);
        ref.InitRange(mSemiAttributes.data(), index, static_cast<int32_t>(mSemiAttributes.size()));
        break;
    case 3:  // my object data
        Check(Below(index, kQHObjectDataCount), kBadObjectData);
        ref.InitRange(mData, index, kQHObjectDataCount);
        if (index == kQHDataNoSleep)
            NoticeActivity(mObjectId);
        break;
    case 4: {  // the stack object's object data
        Check(Below(index, kQHObjectDataCount), kBadObjectData);
        cQHObjectInstance* so = RequiredStackObject(kNoStackObject);
        ref.InitRange(so->mData, index, kQHObjectDataCount);
        if (index == kQHDataNoSleep)
            NoticeActivity(so->mObjectId);
        break;
    }
    case 5: {  // the stack object's semi-attribute
        cQHObjectInstance* so = RequiredStackObject(kNoStackObject);
        Check(Below(index, static_cast<int32_t>(so->mSemiAttributes.size())), kBadAttribute);
        ref.InitRange(so->mSemiAttributes.data(), index, static_cast<int32_t>(so->mSemiAttributes.size()));
        break;
    }
    case 6: {  // global
        Check(Below(index, kQHSimulatorGlobalCount), kBadGlobal);
        cIQHSimulator* simulator = HeldSimulator();
        if (int16_t* globals = simulator ? simulator->GetGlobalRef(0) : nullptr)
            ref.InitRange(globals, index, kQHSimulatorGlobalCount);
        break;
    }
    case 7:  // literal
        value = index;
        computed = true;
        break;
    case 8:  // temp
        Check(Below(index, kQHObjectTempCount), kBadTemp);
        ref.InitRange(mTemps, index, kQHObjectTempCount);
        kept = true;
        break;
    case 9: {  // parameter
        cQHTreeStackFrame* frame = OperandFrame();
        Check(Below(index, frame->GetParamCount()), kBadParam);
        ref.InitRange(frame->GetParamRef(0), index, frame->GetParamCount());
        kept = true;
        break;
    }
    case 10:  // stack object id
        Check(index == 0, kBadStackObjectIndex);
        ref.Init(OperandFrame()->GetStackObjectIdRef());
        kept = true;
        break;
    case 11: {  // temp by temp
        Check(Below(index, kQHObjectTempCount), kBadTemp);
        const int16_t temp = mTemps[index];
        Check(Below(temp, kQHObjectTempCount), kBadTemp);
        ref.InitRange(mTemps, temp, kQHObjectTempCount);
        kept = true;
        break;
    }
    case 13: {  // the stack object's temp
        cQHObjectInstance* so = RequiredStackObject(kNoStackObject);
        Check(Below(index, kQHObjectTempCount), kBadTemp);
        ref.InitRange(so->mTemps, index, kQHObjectTempCount);
        break;
    }
    case 14:  // my motive
        Check(Below(index, kMotives), kBadMotive);
        Check(GetObjectKind() == kKindPerson, kNotAPerson);
        value = ReadMotive(this, index, extra);
        computed = true;
        break;
    case 15: {  // the stack object's motive
        Check(Below(index, kMotives), kBadMotive);
        cQHObjectInstance* so = RequiredStackObject(kNoStackObjectRequired);
        Check(so->GetObjectKind() == kKindPerson, kNotAPerson);
        value = ReadMotive(so, index, extra);
        computed = true;
        break;
    }
    case 16:  // the stack object's slot
        value = SlotHolding(RequiredStackObject(kNoStackObjectRequired), index);
        computed = true;
        break;
    case 17: {  // the stack object's motive by temp
        Check(Below(index, kQHObjectTempCount), kBadTemp);
        const int16_t motive = mTemps[index];
        Check(Below(motive, kMotives), kBadMotive);
        cQHObjectInstance* so = RequiredStackObject(kNoStackObjectRequired);
        Check(so->GetObjectKind() == kKindPerson, kNotAPerson);
        value = ReadMotive(so, motive, extra);
        computed = true;
        break;
    }
    case 19:    // the stack object's person data
    case 31: {  // ... by temp
        int32_t word = index;
        if (owner == 19)
            Check(Below(index, kQHPersonDataCount), kBadPersonData);
        cQHObjectInstance* so = RequiredStackObject(kNoStackObjectRequired);
        Check(so->GetObjectKind() == kKindPerson, kNotAPerson);
        if (owner == 31) {
            Check(Below(index, kQHObjectTempCount), kBadTemp);
            word = mTemps[index];
            Check(Below(word, kQHPersonDataCount), kBadPersonData);
        }
        if (cIQHPersonData* person = PersonData(so))
            ref.InitRange(person->GetPersonDataArray(), word, kQHPersonDataCount);
        break;
    }
    case 20:  // my slot
        value = SlotHolding(this, index);
        computed = true;
        break;
    case 21:    // the stack object's definition field
    case 51: {  // ... of its multi-tile group's lead
        cQHObjectInstance* so = RequiredStackObject(kNoStackObject);
        cIQHObjectInstance* source = so;
        if (owner == 51 && so->IsDefinitionFlag10())
            if (cIQHObjectInstance* lead = so->GetLeadObject())
                source = lead;
        value = FieldOperand(source->GetDefinitionData(), index, ref);
        computed = true;
        break;
    }
    case 22:    // the stack object's attribute by parameter
    case 50: {  // ... semi-attribute by parameter
        cQHTreeStackFrame* frame = OperandFrame();
        Check(Below(index, frame->GetParamCount()), kBadParam);
        cQHObjectInstance* so = RequiredStackObject(kNoStackObjectRequired);
        const int16_t number = frame->GetParam(index);
        if (number < 0)
            break;
        std::vector<int16_t>& values = owner == 22 ? so->mAttributes : so->mSemiAttributes;
        Check(number < static_cast<int32_t>(values.size()), kBadAttribute);
        ref.InitRange(values.data(), number, static_cast<int32_t>(values.size()));
        break;
    }
    case 23:  // a value of the room in my temp 0
        Check(index >= 0 && index <= 5, kBadRoomValue);
        value = RoomValue(index, static_cast<int16_t>(static_cast<uint16_t>(mTemps[0])));
        computed = true;
        break;
    case 24:  // the neighbour registry's value for the stack object id
        if (cIQHNeighbourRegistry* registry = QHGetNeighbourRegistry())
            ref.InitElement(registry->GetNeighbourValueCell(OperandFrame()->GetStackObjectId(), index), 0,
                            kNeighbourValues);
        break;
    case 25: {  // local
        cQHTreeStackFrame* frame = OperandFrame();
        Check(Below(index, frame->GetLocalCount()), kBadParam);
        ref.InitRange(frame->GetLocalRef(0), index, frame->GetLocalCount());
        kept = true;
        break;
    }
    case 26:  // tree constant
    case 47:  // tree constant by temp
        value = Constant(OperandFrame(), index, mTemps, owner == 47);
        computed = true;
        break;
    case 32: {  // a neighbour's person data
        cIQHNeighbourRegistry* registry = QHGetNeighbourRegistry();
        cIQHPersonData* person =
            registry ? registry->GetNeighbourPersonData(OperandFrame()->GetStackObjectId(), readOnly) : nullptr;
        Check(person != nullptr, kNoNeighbour);
        Check(Below(index, kQHPersonDataCount), kBadPersonData);
        ref.InitRange(person->GetPersonDataArray(), index, kQHPersonDataCount);
        break;
    }
    case 33:
        QHRaiseVMError(kJobData);
    case 34:  // neighbourhood data
        Check(index >= 1 && index <= 15, kBadNeighbourhoodValue);
        if (cIQHNeighbourhoodData* data = QHGetNeighbourhoodData())
            value = data->GetNeighbourhoodValue(index);
        computed = true;
        break;
    case 35: {  // whether the stack object's function table has the entry
        cQHObjectInstance* so = RequiredStackObject(kNoStackObject);
        value = so->GetFunctionTableValue8(index) != 0 ? 1 : 0;
        computed = true;
        break;
    }
    case 36:  // definition words: no definition here has a word list
        QHRaiseVMError(kBadDefinitionWord);
    case 37:
        RequiredStackObject(kNoStackObject);
        QHRaiseVMError(kBadDefinitionWord);
    case 38: {  // a neighbour's definition field
        cIQHNeighbourRegistry* registry = QHGetNeighbourRegistry();
        const int16_t id = OperandFrame()->GetStackObjectId();
        Check(registry && registry->HasNeighbour(id), kNoNeighbour);
        value = FieldOperand(registry->GetNeighbourDefinition(id), index, ref);
        ref.Clear();
        computed = true;
        break;
    }
    case 39:  // my token's location word
        Check(Below(index, kQHObjectExtraWordCount), kBadTokenField);
        ref.InitRange(mExtraWords, index, kQHObjectExtraWordCount);
        break;
    case 40: {  // the stack object's token location word
        cQHObjectInstance* so = RequiredStackObject(kNoStackObject);
        Check(Below(index, kQHObjectExtraWordCount), kBadTokenField);
        ref.InitRange(so->mExtraWords, index, kQHObjectExtraWordCount);
        break;
    }
    case 41:  // my array cursor
        Check(Below(index, static_cast<int32_t>(mArrayCursors.size())), kBadArray);
        ref.InitRange(mArrayCursors.data(), index, static_cast<int32_t>(mArrayCursors.size()));
        break;
    case 42: {  // the stack object's array cursor
        cQHObjectInstance* so = RequiredStackObject(kNoStackObjectRequired);
        Check(Below(index, static_cast<int32_t>(so->mArrayCursors.size())), kBadArray);
        ref.InitRange(so->mArrayCursors.data(), index, static_cast<int32_t>(so->mArrayCursors.size()));
        break;
    }
    case 43:    // my array element at the cursor
    case 44:    // the stack object's ...
    case 45:    // my array element by temp 0
    case 46: {  // the stack object's ... by my temp 0
        cQHObjectInstance* object = owner == 44 || owner == 46 ? RequiredStackObject(kNoStackObjectRequired) : this;
        Check(Below(index, static_cast<int32_t>(object->mArrays.size())), kBadArray);
        std::vector<int16_t>& row = object->mArrays[static_cast<std::size_t>(index)];
        const int16_t element = owner <= 44 ? object->mArrayCursors[static_cast<std::size_t>(index)] : mTemps[0];
        if (owner == 46 && element < 0)
            break;
        Check(Below(element, static_cast<int32_t>(row.size())), kBadArrayElement);
        ref.InitFromVector(row, element);
        break;
    }
    case 48:    // my slot by temp
    case 49: {  // the stack object's slot by my temp
        Check(Below(index, kQHObjectTempCount), kBadTemp);
        cIQHObjectInstance* object = owner == 49 ? RequiredStackObject(kNoStackObjectRequired) : this;
        value = SlotHolding(object, mTemps[index]);
        computed = true;
        break;
    }
    case 12:
    case 18:
    case 28:
    case 29:
    case 30: value = PersonOnlyReference(owner, index, ref, readOnly, computed); break;
    case -1: QHRaiseVMError(kOwnerMinusOne);
    default: QHRaiseVMError(kBadOwner);
    }
    if (!computed)
        value = ref.GetValue();
    if (frameVariablesOnly && !kept) {
        ref.Clear();
        if (extra)
            *extra = nullptr;
    }
    return value;
}

// Room values of the lot world; 0 without it.
int16_t cQHObjectInstance::RoomValue(int32_t which, int16_t room) {
    if (which == 5) {
        int16_t count = 0;
        if (std::vector<cIQHObjectInstance*>* objects = mOwnerModule ? mOwnerModule->GetObjectTable() : nullptr)
            for (cIQHObjectInstance* object : *objects)
                if (object && !object->TestStateFlags(kStateRemoved) &&
                    object->GetObjectData(kRoomKindWord) == kRoomKindCounted && object->GetRoom() == room)
                    ++count;
        return count;
    }
    cIQHRoomQueries* rooms = QHGetRoomQueries();
    if (!rooms)
        return 0;
    switch (which) {
    case 0: {
        const float scaled = (rooms->GetRoomScore(room) - 0.25f) * 400.0f;
        if (std::isnan(scaled) || scaled <= 0.0f)
            return 0;
        return scaled >= 100.0f ? static_cast<int16_t>(100) : static_cast<int16_t>(scaled);
    }
    case 1: return rooms->QueryRoom(room, 2, 0) == 0 ? 1 : 0;
    case 2: return static_cast<int16_t>(rooms->GetRoomRecordValue(room, 2));
    case 3: return static_cast<int16_t>(rooms->GetRoomFloorArea(room));
    default: return rooms->IsRoomItemType3(room) ? 1 : 0;
    }
}
