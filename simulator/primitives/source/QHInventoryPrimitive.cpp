// The inventory primitive: trees add, remove, count, search and copy the
// tokens of the global, lot, family, neighbour and game-wide inventories,
// read and write their properties, turn a token back into an object, and
// keep one temporary token per object with eight location words saying
// where it was read from. Positions are 1-based in tree variables and
// 0-based in the inventories; every index read from an operand is checked
// by the inventory, which answers "none" outside its lists.
#include "simulator/primitives/h/QHPrimitives.h"

#include "framework/kernel/h/JBCOM.h"
#include "persist/game/h/QHInventory.h"
#include "persist/game/h/QHInventoryToken.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHPrimitiveServices.h"
#include "simulator/behaviour/h/QHShortVarRef.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/objects/h/QHObjectModule.h"
#include "simulator/sim/h/QHObjectDefinition.h"
#include "simulator/sim/h/QHObjectManager.h"

namespace {

enum eErrors : int16_t {
    kReadOnlyArea = 19,
    kValueOutOfRange = 20,
    kNoStackObject = 21,
    kNoInventory = 87,
    kBadResultOperand = 89,
    kBadTokenIndex = 116,
    kBadWideDestination = 120,
    kTempTokenHasInstance = 156,
    kOverwritesInstance = 157,
};

// Location words of the temporary token.
enum eLocationWord : int32_t {
    kWordKind = 0,
    kWordId = 1,
    kWordList = 2,
    kWordPosition = 3,
    kWordGuidLow = 4,
    kWordGuidHigh = 5,
    kWordFlags = 6,
    kWordPropertyCount = 7,
};

constexpr int32_t kLastKind = 4;
constexpr uint8_t kLastSingularOperation = 19;
constexpr uint8_t kLastCountedOperation = 11;

void Check(bool ok, int16_t error) {
    if (!ok)
        QHRaiseVMError(error);
}

cIQHInventory* InventoryOf(int32_t kind, int16_t id) {
    cIQHInventorySource* source = QHGetInventorySource();
    cIQHInventory* inventory = nullptr;
    if (source) {
        switch (kind) {
        case 0: inventory = source->GetGlobalInventory(); break;
        case 1: inventory = source->GetLotInventory(id); break;
        case 2: inventory = source->GetFamilyInventory(id); break;
        case 3: inventory = source->GetNeighborInventory(id); break;
        case 4: inventory = source->GetGameWideInventory(); break;
        default: break;
        }
    }
    Check(inventory != nullptr && kind >= 0 && kind <= kLastKind, kNoInventory);
    return inventory;
}

// One run of the primitive: the operand, me, the chosen inventory and the
// filter of the singular operations.
class cInventoryRun {
public:
    cInventoryRun(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand)
        : mMe(me), mFrame(frame), mBytes(operand) {}

    int32_t Run();

private:
    int16_t At(int32_t n) const { return static_cast<int16_t>(mBytes[n] | (mBytes[n + 1] << 8)); }
    int16_t Value(int32_t ownerByte) {
        return mMe.EvaluateOperand(mBytes[ownerByte], At(ownerByte + 1), nullptr, nullptr, false, false);
    }
    void Reference(int32_t ownerByte, cQHShortVarRef& ref) {
        mMe.EvaluateOperand(mBytes[ownerByte], At(ownerByte + 1), &ref, nullptr, false, false);
    }
    // Writing a result: the reference must name a variable (code), and
    // the value must lie in its range (20).
    static void Write(cQHShortVarRef& ref, int32_t value, int16_t noCell) {
        Check(ref.cell != nullptr, noCell);
        Check(ref.SetIfInRange(value), kValueOutOfRange);
    }
    static int32_t Exit(bool ok) { return ok ? kPrimitiveTrue : kPrimitiveFalse; }
    bool Found(int32_t position, int32_t count) const { return position >= 0 && position < count; }
    uint32_t StackObjectGuid();
    bool ReadIntoTemp(cIQHInventoryToken* token, int32_t list, int32_t position);
    int32_t Singular(uint8_t op);
    int32_t Counted(uint8_t op);
    int32_t AddStackObject(bool skipContents);
    int32_t CreateFromToken();

    cQHObjectInstance& mMe;
    cQHTreeStackFrame* mFrame;
    const uint8_t* mBytes;
    cIQHInventory* mInventory = nullptr;
    int32_t mKind = 0;
    int16_t mId = 0;
    uint32_t mGuid = 0;
    uint16_t mValues = 0;
    uint16_t mMask = 0;
};

uint32_t cInventoryRun::StackObjectGuid() {
    cIQHObjectManager* objects = mMe.GetObjectModule();
    cIQHObjectInstance* object = objects ? objects->GetObjectById(mFrame->GetStackObjectId()) : nullptr;
    Check(object != nullptr, kNoStackObject);
    cIQHObjectType* definition = object->GetObjectDefinition();
    return definition ? definition->Field202() : 0;
}

bool cInventoryRun::ReadIntoTemp(cIQHInventoryToken* token, int32_t list, int32_t position) {
    cIQHInventoryToken* temp = mMe.TemporaryToken();
    if (!token || !temp)
        return false;
    temp->CopyFrom(token);
    int16_t* words = mMe.GetExtraWords();
    const uint32_t guid = temp->GetGuid();
    const int32_t properties = temp->GetPropertyCount();
    words[kWordKind] = static_cast<int16_t>(mKind);
    words[kWordId] = mId;
    words[kWordList] = static_cast<int16_t>(list);
    words[kWordPosition] = static_cast<int16_t>(position);
    words[kWordGuidLow] = static_cast<int16_t>(guid & 0xFFFF);
    words[kWordGuidHigh] = static_cast<int16_t>(guid >> 16);
    words[kWordFlags] = static_cast<int16_t>(temp->GetFlags());
    words[kWordPropertyCount] = static_cast<int16_t>(properties > 32767 ? 32767 : properties);
    return true;
}

int32_t cInventoryRun::Run() {
    bool counted = (mBytes[0] & 8) != 0;
    const uint8_t op = mBytes[4];
    if (!counted && op == 9) {
        // Saving back goes to where the temporary token came from.
        const int16_t* words = mMe.GetExtraWords();
        mKind = words[kWordKind];
        mId = words[kWordId];
        counted = words[kWordList] != 0;
    } else {
        mKind = mBytes[0] & 7;
        mId = Value(1);
    }
    mInventory = InventoryOf(mKind, mId);
    mGuid = static_cast<uint32_t>(mBytes[5]) | (static_cast<uint32_t>(mBytes[6]) << 8) |
            (static_cast<uint32_t>(mBytes[7]) << 16) | (static_cast<uint32_t>(mBytes[8]) << 24);
    const bool takesStackGuid = counted ? (op == 0 || op == 2 || op == 4 || op == 6 || op == 7)
                                        : (op == 0 || op == 2 || op == 3);
    if (mGuid == 0 && takesStackGuid)
        mGuid = StackObjectGuid();
    mValues = static_cast<uint16_t>(((mBytes[0] & 0x10) ? 1 : 0) | ((mBytes[0] & 0x20) ? 2 : 0) |
                                    ((mBytes[9] & 1) ? 8 : 0) | ((mBytes[9] & 2) ? 16 : 0));
    mMask = static_cast<uint16_t>((mBytes[9] >> 2) & 0x1F);
    return counted ? Counted(op) : Singular(op);
}

int32_t cInventoryRun::Singular(uint8_t op) {
    cIQHInventory& inventory = *mInventory;
    const bool reverse = (mBytes[0] & 0x80) != 0;
    cIQHInventoryToken* temp = mMe.TemporaryToken();
    if (op > kLastSingularOperation)
        return kPrimitiveFalse;
    switch (op) {
    case 0:
        return Exit(inventory.GetSingularCount() < kQHInventoryMaxTokens &&
                    inventory.AddNewSingularToken(mGuid, mValues));
    case 1: return Exit(inventory.RemoveSingularAt(Value(10) - 1));
    case 2: return Exit(inventory.RemoveSingularMatching(mGuid, mValues, mMask));
    case 3:
    case 12: {
        cQHShortVarRef start;
        Reference(10, start);
        Check(start.cell != nullptr, kReadOnlyArea);
        const int32_t position = op == 3
                                     ? inventory.FindSingularByGuid(start.GetValue(), mGuid, mValues, mMask, reverse)
                                     : inventory.FindSingular(start.GetValue(), mValues, mMask, reverse);
        if (!Found(position, inventory.GetSingularCount()))
            return kPrimitiveFalse;
        Write(start, position + 1, kReadOnlyArea);
        return kPrimitiveTrue;
    }
    case 4: {
        cIQHInventoryToken* token = inventory.GetSingularAt(Value(10) - 1);
        const int16_t value = Value(13);
        if (!token)
            return kPrimitiveFalse;
        token->PushProperty(value);
        return kPrimitiveTrue;
    }
    case 5: {
        const int16_t index = Value(10);
        cQHShortVarRef result;
        Reference(13, result);
        cIQHInventoryToken* token = inventory.GetSingularAt(index - 1);
        if (!token)
            return kPrimitiveFalse;
        // The result operand is checked first, so a bad one loses nothing.
        Check(result.cell != nullptr, kBadResultOperand);
        int16_t popped = 0;
        if (!token->PopProperty(popped))
            return kPrimitiveFalse;
        Write(result, popped, kBadResultOperand);
        return kPrimitiveTrue;
    }
    case 6: {
        const int32_t position = Value(10) - 1;
        return Exit(ReadIntoTemp(inventory.GetSingularAt(position), 0, position));
    }
    case 7: {
        const int32_t index = Value(10) - 1;
        cQHShortVarRef result;
        Reference(13, result);
        if (!temp || index < 0 || index >= temp->GetPropertyCount())
            return kPrimitiveFalse;
        Write(result, temp->GetProperty(index), kBadResultOperand);
        return kPrimitiveTrue;
    }
    case 8: {
        const int32_t index = Value(10) - 1;
        const int16_t value = Value(13);
        if (!temp || index < 0 || index >= temp->GetPropertyCount())
            return kPrimitiveFalse;
        temp->SetProperty(index, value);
        return kPrimitiveTrue;
    }
    case 9: {
        cIQHInventoryToken* token = inventory.GetSingularAt(mMe.GetExtraWords()[kWordPosition]);
        if (!token || !temp)
            return kPrimitiveFalse;
        if (token->GetInstanceId() == temp->GetInstanceId()) {
            token->CopyFrom(temp);
            return kPrimitiveTrue;
        }
        QHRaiseVMError(temp->GetInstanceId() != 0 ? kTempTokenHasInstance : kOverwritesInstance);
    }
    case 10:
    case 13: {
        cQHShortVarRef result;
        Reference(13, result);
        Write(result, op == 10 ? inventory.GetSingularCount() : inventory.CountSingular(mValues, mMask),
              kBadResultOperand);
        return kPrimitiveTrue;
    }
    case 11: {
        if (!temp)
            return kPrimitiveFalse;
        Check(temp->GetInstanceId() == 0, kTempTokenHasInstance);
        if (inventory.GetSingularCount() >= kQHInventoryMaxTokens)
            return kPrimitiveFalse;
        void* made = nullptr;
        cIJBCOM* com = GetCOM();
        if (!com || !com->GetClassObject(kQHCLSID_cQHInventoryToken, kJBIID_cIQHInventoryToken, &made) || !made)
            return kPrimitiveFalse;
        auto* token = static_cast<cIQHInventoryToken*>(made);
        token->CopyFrom(temp);
        token->SetFlags(static_cast<uint16_t>(mMe.GetExtraWords()[kWordFlags]));
        const bool added = inventory.AddSingularToken(token);
        token->Release();
        return Exit(added);
    }
    case 14: {
        const int16_t property = Value(10);
        const int16_t value = Value(13);
        cIQHInventoryToken* token = inventory.GetSingularAt(Value(6) - 1);
        if (!token)
            return kPrimitiveFalse;
        token->SetProperty(property - 1, value);
        return kPrimitiveTrue;
    }
    case 15: {
        const int16_t index = Value(6);
        const int32_t property = Value(10) - 1;
        cQHShortVarRef result;
        Reference(13, result);
        cIQHInventoryToken* token = inventory.GetSingularAt(index - 1);
        if (!token)
            return kPrimitiveFalse;
        Write(result, token->GetProperty(property), kBadResultOperand);
        return kPrimitiveTrue;
    }
    case 16:
    case 19: return AddStackObject(op == 19);
    case 17: return CreateFromToken();
    default: {  // 18
        if (mBytes[6] & 8)
            return kPrimitiveFalse;
        cIQHInventory* other = InventoryOf(mBytes[6] & 7, Value(13));
        return Exit(inventory.CopySingularFrom(other, Value(10) - 1, true, true));
    }
    }
}

int32_t cInventoryRun::AddStackObject(bool skipContents) {
    cIQHObjectManager* objects = mMe.GetObjectModule();
    cIQHObjectInstance* object = objects ? objects->GetObjectById(mFrame->GetStackObjectId()) : nullptr;
    const uint32_t store = mInventory->GetOwnerGroup();
    if (!objects || store == 0 || !object)
        return kPrimitiveFalse;
    if (mInventory->GetSingularCount() >= kQHInventoryMaxTokens)
        return kPrimitiveFalse;
    const int32_t archive =
        objects->SaveObjectPackage(object->GetObjectId(), store, nullptr, skipContents ? kQHPackageSkipContents : 0);
    if (archive == 0)
        return kPrimitiveFalse;
    cIQHObjectType* definition = object->GetObjectDefinition();
    void* made = nullptr;
    cIJBCOM* com = GetCOM();
    bool added = false;
    if (com && com->GetClassObject(kQHCLSID_cQHInventoryToken, kJBIID_cIQHInventoryToken, &made) && made) {
        auto* token = static_cast<cIQHInventoryToken*>(made);
        token->SetGuid(definition ? definition->Field202() : 0);
        token->SetFlags(mValues);
        token->SetInstanceId(archive);
        added = mInventory->AddSingularToken(token);
        token->Release();
    }
    if (!added)
        objects->DeleteObjectPackage(archive, store, nullptr);
    return Exit(added);
}

int32_t cInventoryRun::CreateFromToken() {
    cIQHObjectManager* objects = mMe.GetObjectModule();
    const uint32_t store = mInventory->GetOwnerGroup();
    if (!objects || store == 0)
        return kPrimitiveFalse;
    cIQHInventoryToken* token = mInventory->GetSingularAt(Value(10) - 1);
    if (!token)
        return kPrimitiveFalse;
    int16_t id = 0;
    if (token->GetInstanceId() != 0) {
        // The object module takes no location record: where the token lies
        // is not passed on.
        id = objects->LoadObjectPackage(token->GetInstanceId(), store, nullptr, 0);
    } else {
        cIQHObjectFolder* registry = nullptr;
        cIJBUnknown* found = QHGetDefinitionRegistry();
        if (!found || !found->QueryInterface(kJBIID_cIQHObjectFolder, reinterpret_cast<void**>(&registry)) ||
            !registry)
            return kPrimitiveFalse;
        registry->Release();  // the application service keeps it
        cIQHObjectType* definition = registry->FindByGUID(token->GetGuid());
        cIQHObjectType* linked = definition ? definition->GetRelatedType() : nullptr;
        cIQHObjectDefinition* record = linked ? linked->GetDefinition() : nullptr;
        if (!record)
            return kPrimitiveFalse;
        const int32_t type = record->GetFieldValue(kQHFieldObjectType);
        if (type == 2 || type == 16 || type == 17)
            return kPrimitiveFalse;
        id = objects->CreateObject(linked, 0, nullptr, false);
    }
    if (id == 0 || !objects->GetObjectById(id))
        return kPrimitiveFalse;
    mFrame->SetStackObjectId(id);
    return kPrimitiveTrue;
}

int32_t cInventoryRun::Counted(uint8_t op) {
    cIQHInventory& inventory = *mInventory;
    const auto category = static_cast<int16_t>(mBytes[9]);
    const auto flags = static_cast<uint16_t>((mBytes[0] >> 4) & 7);
    if (op > kLastCountedOperation)
        return kPrimitiveFalse;
    switch (op) {
    case 0: return Exit(inventory.AddCounted(mGuid, category, flags, Value(13)));
    case 1:
    case 3: {
        const int16_t count = Value(13);
        cIQHInventoryToken* token = inventory.GetCountedAt(Value(10) - 1);
        if (!token)
            return kPrimitiveFalse;
        const uint32_t guid = token->GetGuid();
        const int16_t key = token->GetProperty(1);
        if (op == 1)
            inventory.AddCounted(guid, key, flags, count);
        else
            inventory.RemoveCounted(guid, key, count);
        return kPrimitiveTrue;
    }
    case 2: return Exit(inventory.RemoveCounted(mGuid, category, Value(13)));
    case 4: return Exit(inventory.RemoveCountedEntry(mGuid, category));
    case 5: {
        const int32_t index = Value(10) - 1;
        Check(index >= 0, kBadTokenIndex);
        return Exit(inventory.RemoveCountedAt(index));
    }
    case 6: {
        cQHShortVarRef count;
        cQHShortVarRef position;
        Reference(13, count);
        Reference(10, position);
        const int32_t found = inventory.FindCounted(mGuid, category);
        cIQHInventoryToken* token = Found(found, inventory.GetCountedCount()) ? inventory.GetCountedAt(found) : nullptr;
        if (!token)
            return kPrimitiveFalse;
        Check(count.cell != nullptr, kBadResultOperand);
        Check(position.cell != nullptr, kBadResultOperand);
        Write(count, token->GetProperty(0), kBadResultOperand);
        Write(position, found + 1, kBadResultOperand);
        return kPrimitiveTrue;
    }
    case 7: {
        const int32_t found = inventory.FindCounted(mGuid, category);
        if (!Found(found, inventory.GetCountedCount()))
            return kPrimitiveFalse;
        return Exit(ReadIntoTemp(inventory.GetCountedAt(found), 1, found));
    }
    case 8: {
        const int32_t position = Value(10) - 1;
        return Exit(ReadIntoTemp(inventory.GetCountedAt(position), 1, position));
    }
    case 9: {
        cQHShortVarRef start;
        cQHShortVarRef guid;
        Reference(10, start);
        Reference(13, guid);
        const int32_t found = inventory.FindCountedByKey(category, start.GetValue() - 1);
        cIQHInventoryToken* token = Found(found, inventory.GetCountedCount()) ? inventory.GetCountedAt(found) : nullptr;
        if (!token)
            return kPrimitiveFalse;
        Check(start.cell != nullptr, kBadResultOperand);
        Check(guid.cell != nullptr && guid.HasNext(), kBadWideDestination);
        Write(start, found + 1, kBadResultOperand);
        const uint32_t value = token->GetGuid();
        guid.SetIfInRange(static_cast<int16_t>(value & 0xFFFF));
        guid.Advance();
        guid.SetIfInRange(static_cast<int16_t>(value >> 16));
        return kPrimitiveTrue;
    }
    case 10: {
        cQHShortVarRef result;
        Reference(13, result);
        Write(result, inventory.GetCountedCount(), kBadResultOperand);
        return kPrimitiveTrue;
    }
    default: {  // 11
        if (!(mBytes[6] & 8))
            return kPrimitiveFalse;
        cIQHInventory* other = InventoryOf(mBytes[6] & 7, Value(13));
        return Exit(other->AddCountedFrom(&inventory, Value(10) - 1));
    }
    }
}

}  // namespace

int32_t cQHPrimitives::ManageInventory(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    cInventoryRun run(me, frame, operand);
    return run.Run();
}

int32_t cQHObjectInstance::ExecuteObjectPrimitive51(cQHTreeStackFrame* frame, const uint8_t* operand) {
    return cQHPrimitives::ManageInventory(*this, frame, operand);
}
