// The object instance's identity, storage and plain data operations: the
// words, attributes, temps, flags, location forms and the fields of its
// definition that the object code reads.
#include "simulator/behaviour/h/QHObjectInstance.h"

#include <cmath>

#include "framework/glue/h/JBTaggedValue.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/maths/h/JBVector.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHStringTable.h"
#include "simulator/behaviour/h/QHBehaviourTables.h"
#include "simulator/behaviour/h/QHObjectErrorReport.h"
#include "simulator/behaviour/h/QHTreeTable.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulator.h"

namespace {

constexpr uint32_t kTypeStringList = 0x53545223;  // STR#
constexpr uint32_t kSemiAttributeLabels = 0x100;
constexpr int32_t kMaxArrayRows = 256;
constexpr int32_t kMinAttributes = 8;
// Containers followed by a position walk; a bad snap or save can make a cycle.
constexpr int32_t kMaxContainment = 64;

template <class T>
void Assign(T*& slot, T* value) {
    if (slot == value)
        return;
    if (value)
        value->AddRef();
    T* old = slot;
    slot = value;
    if (old)
        old->Release();
}

template <class T>
void Drop(T*& slot) {
    T* old = slot;
    slot = nullptr;
    if (old)
        old->Release();
}

bool InRange(int32_t index, std::size_t bound) {
    const auto i = static_cast<int16_t>(index);
    return i >= 0 && static_cast<std::size_t>(i) < bound;
}

int32_t BitCount(uint32_t value) {
    int32_t n = 0;
    for (; value; value &= value - 1)
        ++n;
    return n;
}

// The number of semi-attribute labels of the record's semi-global library.
int16_t SemiAttributeCount(cIQHObjectType* record) {
    if (!record || record->GetSecondGroup() == 0)
        return 0;
    cIQHPersistSystem* persist = GetPersistSystem();
    cJBRefPtr<cIQHStringTable> labels;
    if (!persist || !persist->GetResource({kTypeStringList, record->GetSecondGroup(), kSemiAttributeLabels, 0},
                                          kJBIID_cIQHStringTable, labels.ReceiveInto(), 0, 0) ||
        !labels)
        return 0;
    const int32_t count = labels->GetCount(0);
    return static_cast<int16_t>(count < 0 ? 0 : (count > 32767 ? 32767 : count));
}

}  // namespace

cQHObjectInstance::cQHObjectInstance(cIQHObjectType* record, cIQHObjectManager* owner) : mOwnerModule(owner) {
    mOwnerObject = this;
    UseDirectPrimitives<cQHObjectInstance>();
    if (cIQHSimulator* simulator = HeldSimulator())
        mEditorFlags = simulator->GetGlobalRef(53);
    mCacheTemps = mTemps;
    ResetFrames(8, mTemps);
    Assign(mRecord, record);
    Assign(mDefinition, record ? record->GetDefinition() : nullptr);
    mRememberedData7 = DefinitionField(45);
    int32_t attributes = DefinitionField(58);
    if (attributes < kMinAttributes)
        attributes = kMinAttributes;
    mAttributes.assign(static_cast<std::size_t>(attributes), 0);
    mSemiAttributes.assign(static_cast<std::size_t>(SemiAttributeCount(record)), 0);
    int32_t rows = DefinitionField(59);
    rows = rows < 0 ? 0 : (rows > kMaxArrayRows ? kMaxArrayRows : rows);
    mArrays.resize(static_cast<std::size_t>(rows));
    for (auto& row : mArrays)
        row.reserve(16);
    mArrayCursors.assign(static_cast<std::size_t>(rows), -1);
    mData[57] = 255;
    mData[71] = 0;
    for (int i = 72; i <= 75; ++i)
        mData[i] = 255;
    mData[79] = static_cast<int16_t>(mSemiAttributes.size());
    CreateRecordParts();
}

cQHObjectInstance::~cQHObjectInstance() {
    ReleaseRecordParts();
    mComponents.RemoveAll();
    Clear();
    Drop(mDataTables);
    Drop(mTableOverride);
    Drop(mHeld);
    Drop(mDefinition);
    Drop(mRecord);
}

bool cQHObjectInstance::QueryInterface(uint32_t iid, void** out) {
    if (!out)
        return false;
    switch (iid) {
    case kJBIID_cIQHObjectInstance:
    case kJBIID_cIQHObjectInstanceA:
    case kJBIID_cIQHObjectInstanceB:
    case kJBIID_cIJBUnknown: *out = static_cast<cIQHObjectInstance*>(this); break;
    case kJBIID_cIQHTreeStack: *out = static_cast<cQHTreeStack*>(this); break;
    case kJBIID_cQHComponentList: *out = &mComponents; break;
    default: return false;
    }
    AddRef();
    return true;
}

uint32_t cQHObjectInstance::AddRef() {
    return ++mRefCount;
}

uint32_t cQHObjectInstance::Release() {
    if (mRefCount <= 1) {
        mRefCount = 0;
        delete this;
        return 0;
    }
    return --mRefCount;
}

int16_t cQHObjectInstance::DefinitionField(int32_t index) {
    return mDefinition ? static_cast<int16_t>(mDefinition->GetFieldValue(index)) : static_cast<int16_t>(0);
}

cIQHObjectFunctionTable* cQHObjectInstance::FunctionTable() {
    // The type hands its table out as the table interface itself (and keeps
    // it), so no interface query, and no pair of atomic reference counts,
    // per lookup: autonomy's searches read two entries of every candidate.
    return mRecord ? static_cast<cIQHObjectFunctionTable*>(mRecord->GetFunctionTable()) : nullptr;
}

uint32_t cQHObjectInstance::GetSaveTag() {
    return 0x584F424A;  // XOBJ
}

cQHTreeStack* cQHObjectInstance::GetTreeStack() {
    return this;
}

cQHComponentList* cQHObjectInstance::GetComponentList() {
    return &mComponents;
}

bool cQHObjectInstance::AttachComponent(uint32_t id, cIQHObjectComponent* component) {
    return mComponents.AddAggregate(id, component);
}

bool cQHObjectInstance::QueryComponent(uint32_t id, uint32_t iid, void** out) {
    return mComponents.GetAggregate(id, iid, out);
}

bool cQHObjectInstance::DetachComponent(cIQHObjectComponent* component) {
    return mComponents.RemoveAggregate(component);
}

bool cQHObjectInstance::DetachComponentById(uint32_t id) {
    return mComponents.RemoveAggregateByKey(id);
}

bool cQHObjectInstance::QueryGroupComponent(uint32_t id, uint32_t iid, void** out) {
    return QueryComponent(id, iid, out);
}

bool cQHObjectInstance::QueryAnyComponent(uint32_t iid, void** out) {
    return mComponents.QueryAggregates(iid, out);
}

int32_t cQHObjectInstance::SetObjectData(int32_t index, int16_t value) {
    if (index >= 0 && index < kQHObjectDataCount)
        mData[index] = value;
    return index;
}

int16_t cQHObjectInstance::GetAttribute(int32_t index) {
    return InRange(index, mAttributes.size()) ? mAttributes[static_cast<uint16_t>(index)] : static_cast<int16_t>(0);
}

void cQHObjectInstance::SetAttribute(int32_t index, int16_t value) {
    if (InRange(index, mAttributes.size()))
        mAttributes[static_cast<uint16_t>(index)] = value;
}

int16_t cQHObjectInstance::GetSemiAttribute(int32_t index) {
    return InRange(index, mSemiAttributes.size()) ? mSemiAttributes[static_cast<uint16_t>(index)]
                                                  : static_cast<int16_t>(0);
}

void cQHObjectInstance::SetSemiAttribute(int32_t index, int16_t value) {
    if (InRange(index, mSemiAttributes.size()))
        mSemiAttributes[static_cast<uint16_t>(index)] = value;
}

int16_t cQHObjectInstance::GetTemp(int32_t index) {
    return InRange(index, kQHObjectTempCount) ? mTemps[static_cast<uint16_t>(index)] : static_cast<int16_t>(0);
}

void cQHObjectInstance::SetTemp(int32_t index, int16_t value) {
    if (InRange(index, kQHObjectTempCount))
        mTemps[static_cast<uint16_t>(index)] = value;
}

int16_t cQHObjectInstance::GetAttributeCount() {
    return static_cast<int16_t>(mAttributes.size());
}

// The storage follows the count: values that stay are kept, new ones are 0.
void cQHObjectInstance::SetAttributeCount(int16_t count) {
    mAttributes.resize(count < 0 ? 0 : static_cast<std::size_t>(count), 0);
}

int16_t cQHObjectInstance::GetSemiAttributeCount() {
    return static_cast<int16_t>(mSemiAttributes.size());
}

void cQHObjectInstance::SetSemiAttributeCount(int16_t count) {
    mSemiAttributes.resize(count < 0 ? 0 : static_cast<std::size_t>(count), 0);
}

uint32_t cQHObjectInstance::ChangeStateFlags(uint32_t mask, bool set) {
    mStateFlags = (mStateFlags & ~mask) | (set ? mask : 0u);
    return mStateFlags;
}

void cQHObjectInstance::SetStateFlags(uint32_t flags) {
    mStateFlags = flags;
}

uint32_t cQHObjectInstance::GetStateFlags() {
    return mStateFlags;
}

bool cQHObjectInstance::TestStateFlags2(uint16_t mask) {
    return (mStateFlags2 & mask) != 0;
}

uint16_t cQHObjectInstance::ChangeStateFlags2(uint16_t mask, bool set) {
    mStateFlags2 = static_cast<uint16_t>((mStateFlags2 & ~mask) | (set ? mask : 0u));
    return mStateFlags2;
}

uint32_t cQHObjectInstance::SetStateLevel(uint32_t level) {
    if ((mStateFlags & kQHStateLevelMask) != (level & kQHStateLevelMask))
        mStateFlags = (mStateFlags & ~kQHStateLevelMask) | (level & kQHStateLevelMask);
    return mStateFlags;
}

uint32_t cQHObjectInstance::GetStateLevel() {
    return mStateFlags & kQHStateLevelMask;
}

int32_t* cQHObjectInstance::GetFixedLocation() {
    return mLocation;
}

int32_t* cQHObjectInstance::CopyFixedLocation(int32_t* out) {
    if (out) {
        out[0] = mLocation[0];
        out[1] = mLocation[1];
    }
    return out;
}

int32_t* cQHObjectInstance::GetFixedLocationValue(int32_t* out) {
    return CopyFixedLocation(out);
}

int16_t cQHObjectInstance::GetLevel() {
    return static_cast<int16_t>(mLevel);
}

void cQHObjectInstance::SetLevel(int16_t level) {
    mLevel = level;
}

void cQHObjectInstance::SetRoom(int16_t room, int32_t areaId, bool propagate) {
    if (mData[kQHDataRoom] == room && mAreaId == areaId)
        return;
    mData[kQHDataRoom] = room;
    mAreaId = areaId;
    if (!propagate)
        return;
    const int32_t slots = GetSlotCount();
    for (int32_t i = 0; i < slots; ++i) {
        cIQHObjectInstance* held = GetObjectInSlot(i);
        if (held && held != static_cast<cIQHObjectInstance*>(this))
            held->SetRoom(room, areaId, true);
    }
}

void cQHObjectInstance::SetHighlighted(uint8_t highlighted) {
    if (mHighlighted == highlighted)
        return;
    mHighlighted = highlighted;
    cIJBMessageServer* server = GetMessageServer();
    cJBRefPtr<cIJBMessage> message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kQHMessageHighlightChanged));
    if (server && message) {
        message->SetData1(static_cast<JBWord>(mObjectId));
        server->Send(message.Get());
    }
}

uint8_t cQHObjectInstance::IsHighlighted() {
    return mHighlighted;
}

void cQHObjectInstance::GetLocationVector(float* x, float* y, int32_t* level) {
    if (x)
        *x = static_cast<float>(mLocation[0]) / 65536.0f;
    if (y)
        *y = static_cast<float>(mLocation[1]) / 65536.0f;
    if (level)
        *level = mLevel - 1;
}

// The own location as a world point, then the slot offsets of each holder,
// turned by the holder's direction, up to kMaxContainment holders.
cJBVector3& cQHObjectInstance::GetWorldPosition(cJBVector3& out) {
    cIQHLotWorld* world = QHGetLotWorld();
    float x = 0.0f;
    float y = 0.0f;
    int32_t level = 0;
    GetLocationVector(&x, &y, &level);
    const cJBVector3 location{x, y, static_cast<float>(level)};
    out = location;
    if (world)
        world->LocationVectorToWorldPoint(location, out);
    cIQHObjectInstance* object = this;
    for (int32_t depth = 0; depth < kMaxContainment && object->IsContained(); ++depth) {
        cIQHObjectInstance* holder = object->GetContainer();
        if (!holder)
            break;
        cJBVector3 offset;
        holder->GetSlotLocation(offset, object->GetContainerSlot());
        cJBVector3 turned = offset;
        if (world)
            world->RotateByDirection(offset, holder->GetObjectData(kQHDataDirection), turned);
        out.x += turned.x;
        out.y += turned.y;
        out.z += turned.z;
        object = holder;
    }
    return out;
}

// The walk of GetWorldPosition for x and y; z stays that of the own location.
cJBVector3& cQHObjectInstance::GetWorldPosition2(cJBVector3& out) {
    GetWorldPosition(out);
    float x = 0.0f;
    float y = 0.0f;
    int32_t level = 0;
    GetLocationVector(&x, &y, &level);
    const cJBVector3 location{x, y, static_cast<float>(level)};
    cJBVector3 point = location;
    if (cIQHLotWorld* world = QHGetLotWorld())
        world->LocationVectorToWorldPoint(location, point);
    out.z = point.z;
    return out;
}

int32_t cQHObjectInstance::GetRotationIndex() {
    const int32_t r = (10 - mData[kQHDataDirection]) % 8;
    return r < 0 ? r + 8 : r;
}

float cQHObjectInstance::GetPositionValue() {
    return mPositionValue;
}

float cQHObjectInstance::GetSecondPositionValue() {
    return mSecondPositionValue;
}

int16_t cQHObjectInstance::GetObjectId() {
    return mObjectId;
}

void cQHObjectInstance::SetObjectId(int16_t id) {
    mObjectId = id;
    mData[kQHDataOwnId] = id;
}

void cQHObjectInstance::SetPendingValue(bool flag, int32_t value) {
    mPendingFlag = flag ? 1 : 0;
    mPendingValue = value;
}

bool cQHObjectInstance::GetPendingValue(int32_t* out) {
    if (out)
        *out = mPendingValue;
    return mPendingFlag != 0;
}

int32_t cQHObjectInstance::GetDefinitionField18() {
    return DefinitionField(18);
}

// The multi-tile groups' table lookup of the value waits for their data
// tables; until then both give the definition's field.
int32_t cQHObjectInstance::GetDefinitionField18Via1() {
    return GetDefinitionField18();
}

int32_t cQHObjectInstance::GetDefinitionField18Via2() {
    return GetDefinitionField18();
}

void cQHObjectInstance::RememberData7() {
    mRememberedData7 = mData[kQHDataDisplayValue];
}

void cQHObjectInstance::RememberData86() {
    mRememberedData86 = mData[kQHDataDisplayValue2];
}

int32_t cQHObjectInstance::GetCustomValue() {
    return mCustomValue;
}

void cQHObjectInstance::SetCustomValue(int32_t value) {
    mCustomValue = value;
}

cIJBUnknown* cQHObjectInstance::GetHeldInterface() {
    return mHeld;
}

void cQHObjectInstance::SetHeldInterface(cIJBUnknown* held) {
    Assign(mHeld, held);
}

cIQHObjectType* cQHObjectInstance::GetObjectDefinition() {
    return mRecord;
}

void cQHObjectInstance::SetObjectDefinition(cIQHObjectType* definition) {
    Assign(mRecord, definition);
}

cIQHObjectManager* cQHObjectInstance::GetObjectModule() {
    return mOwnerModule;
}

cIQHObjectDefinition* cQHObjectInstance::GetDefinitionData() {
    return mDefinition;
}

cIJBUnknown* cQHObjectInstance::GetObjectDataTables() {
    if (!mDataTables) {
        cIJBCOM* com = GetCOM();
        cIJBUnknown* tables = nullptr;
        if (com && com->GetClassObject(kJBCLSID_cQHDataTables, kJBIID_cIQHDataTables,
                                       reinterpret_cast<void**>(&tables)) &&
            tables)
            mDataTables = tables;
    }
    return mDataTables;
}

void cQHObjectInstance::SetObjectDataTables(cIJBUnknown* tables) {
    Assign(mDataTables, tables);
}

cIQHTreeTable* cQHObjectInstance::GetTreeTable(int32_t argument) {
    if (mTableOverride)
        return mTableOverride;
    return mRecord ? mRecord->GetInteractionTable(argument != 0) : nullptr;
}

int16_t cQHObjectInstance::SemiAttributeCountOfRecord() {
    return SemiAttributeCount(mRecord);
}

cIQHTreeFinder* cQHObjectInstance::GetTreeSource() {
    return mRecord ? mRecord->GetTreeProvider() : nullptr;
}

uint32_t cQHObjectInstance::GetLabelGroup() {
    return mRecord ? mRecord->GetSecondGroup() : 0;
}

cIJBUnknown* cQHObjectInstance::GetFunctionTable() {
    return mRecord ? mRecord->GetFunctionTable() : nullptr;
}

bool cQHObjectInstance::GetName(cIJBString& out) {
    return mRecord && mRecord->GetName(out);
}

int16_t cQHObjectInstance::GetFunctionTableValue8(int32_t entry) {
    cIQHObjectFunctionTable* table = FunctionTable();
    return table ? table->GetActionTree(entry) : static_cast<int16_t>(0);
}

int16_t cQHObjectInstance::GetFunctionTableValue9(int32_t entry) {
    cIQHObjectFunctionTable* table = FunctionTable();
    return table ? table->GetGuardTree(entry) : static_cast<int16_t>(0);
}

int32_t cQHObjectInstance::GetObjectKind() {
    return DefinitionField(kQHFieldObjectType);
}

int32_t cQHObjectInstance::GetDefinitionField76() {
    return DefinitionField(76);
}

int32_t cQHObjectInstance::GetDefinitionField45() {
    return DefinitionField(45);
}

// The linked definition is the multi-tile group's; a plain object reads its
// own.
int32_t cQHObjectInstance::GetDefinitionField69() {
    return DefinitionField(69);
}

bool cQHObjectInstance::IsDefinitionFlag10() {
    return DefinitionField(10) != 0;
}

int32_t cQHObjectInstance::GetKindClass() {
    switch (GetObjectKind()) {
    case 8: return 0;
    case 9: return 2;
    case 10:
    case 12: return 1;
    default: return 3;
    }
}

bool cQHObjectInstance::IsFlagSet8_0or40_12() {
    return (mData[kQHDataObjectFlags] & 1) != 0 || (mData[kQHDataObjectFlags2] & 0x1000) != 0;
}

int16_t cQHObjectInstance::GetData8() {
    return mData[kQHDataObjectFlags];
}

int16_t cQHObjectInstance::GetData13() {
    return mData[kQHDataPlacementFlags];
}

int16_t cQHObjectInstance::GetData103() {
    return mData[103];
}

bool cQHObjectInstance::HasSidePlacement() {
    return (mData[kQHDataPlacementFlags] & 0x3F) != 0;
}

int32_t cQHObjectInstance::CountData13SideBits() {
    return BitCount(static_cast<uint16_t>(mData[kQHDataPlacementFlags]) & 0x5Fu);
}

int32_t cQHObjectInstance::CountData13OtherBits() {
    const auto word = static_cast<uint16_t>(mData[kQHDataPlacementFlags]);
    return BitCount(word & 0xF00u) + ((word & 0x80) ? 0 : 1) + ((word & 0x20) ? 0 : 1);
}

int32_t cQHObjectInstance::CountData69Bits() {
    return BitCount(static_cast<uint16_t>(mData[69]) & 0xFFu);
}

int32_t cQHObjectInstance::CountData103Bits() {
    return BitCount(static_cast<uint16_t>(mData[103]) & 0xFu);
}

int32_t cQHObjectInstance::GetValueByFlags() {
    if (mData[106] & 2)
        return 0;
    return (mData[106] & 1) ? mData[105] : mData[41];
}

int32_t cQHObjectInstance::GetEffectiveValue109() {
    const int32_t value = GetValueByFlags();
    return IsData15Set() ? value / 2 : value;
}

bool cQHObjectInstance::IsPortalLike() {
    if (IsDefinitionFlag10())
        return false;
    if (GetObjectKind() == 8 && (GetData13() & 0x50) != 0)
        return true;
    return DefinitionField(78) != 0;
}

bool cQHObjectInstance::IsBlockingFlag() {
    if (GetObjectKind() == 2)
        return true;
    if (GetDefinitionField69() != 0)
        return false;
    return (mData[43] & 0x10) == 0;
}

bool cQHObjectInstance::IsDefinitionFlag39or40or69() {
    return DefinitionField(39) != 0 || DefinitionField(40) != 0 || GetDefinitionField69() != 0;
}

bool cQHObjectInstance::HasUsableInteractions() {
    if (GetObjectKind() == 7)
        return false;
    cIQHObjectInstance* lead = GetLeadObject();
    if (lead && lead != static_cast<cIQHObjectInstance*>(this))
        return false;
    cIQHTreeTable* table = GetTreeTable(1);
    if (!table)
        return false;
    const auto count = static_cast<int32_t>(table->GetEntryCount());
    for (int32_t i = 0; i < count; ++i) {
        cIQHTreeTableEntry* entry = table->GetEntry(i);
        if (entry && !entry->IsAutonomyThresholdHigh() && !entry->GetDebugOnly())
            return true;
    }
    return false;
}

bool cQHObjectInstance::IsPersonOrGroupLead() {
    return GetObjectKind() == 2 || DefinitionField(43) == 1;
}

float cQHObjectInstance::DistanceTo(cIQHObjectInstance* other, float levelScale) {
    if (!other)
        return 0.0f;
    const int32_t* theirs = other->GetFixedLocation();
    const float dx = static_cast<float>(theirs[0] - mLocation[0]) / 65536.0f;
    const float dy = static_cast<float>(theirs[1] - mLocation[1]) / 65536.0f;
    const float dl = static_cast<float>(other->GetLevel() - GetLevel()) * levelScale;
    return std::sqrt(dx * dx + dy * dy + dl * dl);
}

uint32_t cQHObjectInstance::GetTileLocation(uint32_t* out) {
    const uint32_t packed = (static_cast<uint32_t>(mLocation[1] >> 16) & 0xFF) |
                            ((static_cast<uint32_t>(mLocation[0] >> 16) & 0xFF) << 8) |
                            ((static_cast<uint32_t>(mLevel) & 0xFF) << 16);
    if (out)
        *out = packed;
    return packed;
}

void cQHObjectInstance::SaveTemps() {
    if (mTempsBackupHeld)
        return;
    for (int i = 0; i < kQHObjectTempCount; ++i)
        mTempsBackup[i] = mTemps[i];
    mTempsBackupValue = GetNodeCounter();
    mTempsBackupHeld = 1;
}

void cQHObjectInstance::RestoreTemps() {
    if (!mTempsBackupHeld)
        return;
    for (int i = 0; i < kQHObjectTempCount; ++i)
        mTemps[i] = mTempsBackup[i];
    mTempsBackupHeld = 0;
}

void cQHObjectInstance::RememberClock() {
    cIQHSimulator* simulator = HeldSimulator();
    if (!simulator)
        return;
    mData[45] = static_cast<int16_t>(simulator->GetSimulatorGlobal(8));
    mData[46] = static_cast<int16_t>(simulator->GetSimulatorGlobal(7));
    mData[47] = static_cast<int16_t>(simulator->GetSimulatorGlobal(1));
    mData[24] = static_cast<int16_t>(simulator->GetSimulatorGlobal(0));
    mData[21] = static_cast<int16_t>(simulator->GetSimulatorGlobal(5));
}

void cQHObjectInstance::UpdateElapsedTime() {
    cIQHSimulator* simulator = HeldSimulator();
    if (!simulator) {
        mData[18] = 0;
        mData[48] = 0;
        return;
    }
    auto g = [simulator](int32_t n) { return static_cast<int16_t>(simulator->GetSimulatorGlobal(n)); };
    const int16_t b1 = static_cast<int16_t>(g(1) - mData[47]) < 0 ? -1 : 0;
    const auto m = static_cast<int16_t>(g(7) + b1 - mData[46]);
    const int16_t b2 = m < 0 ? -1 : 0;
    mData[18] = static_cast<int16_t>(g(8) + b2 - mData[45]);
    mData[48] = static_cast<int16_t>(m + 12 * static_cast<int16_t>(g(8) - mData[45]));
}

// The simulator system has no fast mode: only the kind and word 25 count.
bool cQHObjectInstance::CanSleep() {
    if (GetObjectKind() == 2)
        return false;
    return mData[kQHDataNoSleep] == 0;
}

int16_t* cQHObjectInstance::GetExtraWords() {
    return mExtraWords;
}

cIQHObjectInstance* cQHObjectInstance::AsObjectInstance() {
    return this;
}

cIQHObjectInstance* cQHObjectInstance::AsObjectInstance2() {
    return this;
}

bool cQHObjectInstance::HasEntryPoint6() {
    return GetFunctionTableValue8(6) != 0;
}

bool cQHObjectInstance::HasEntryPoint15() {
    return GetFunctionTableValue8(15) != 0;
}

bool cQHObjectInstance::HasEntryPoint26() {
    return GetFunctionTableValue8(26) != 0;
}

bool cQHObjectInstance::HasEntryPoint27() {
    return GetFunctionTableValue8(27) != 0;
}

int16_t cQHObjectInstance::GetRoom() {
    return mData[kQHDataRoom];
}

int32_t cQHObjectInstance::GetAreaId() {
    return mAreaId;
}

void cQHObjectInstance::ApplyDefaultDataFlags() {
    mData[kQHDataObjectFlags2] |= 0x2020;
    mData[kQHDataObjectFlags3] |= 3;
    mData[43] |= 0xA;
    mData[kQHDataPlacementSurface] |= 1;
    mData[23] = 2;
    mData[30] = 0;
    mData[49] = 1;
    mData[78] = 5;
}

void cQHObjectInstance::SetOwnerValue(int32_t value) {
    mOwnerValue = value;
}

int32_t cQHObjectInstance::GetOwnerValue() {
    return mOwnerValue;
}

void cQHObjectInstance::SetComponentTickFlag(uint8_t flag) {
    mComponentTickFlag = flag;
}

uint8_t cQHObjectInstance::GetComponentTickFlag() {
    return mComponentTickFlag;
}

void cQHObjectInstance::NotifyComponentsReady() {
    mComponents.NotifyReady();
}

void cQHObjectInstance::PrepareDelete() {
    OnPrepareDelete();
    mComponents.NotifyDeleting();
}

void cQHObjectInstance::SetData9(int16_t value) {
    mData[kQHDataFootprintSelector] = value;
}

// ---- The data-word tests.
bool cQHObjectInstance::IsData8Bit5() { return (mData[8] & (1 << 5)) != 0; }
bool cQHObjectInstance::IsData8Bit9() { return (mData[8] & (1 << 9)) != 0; }
bool cQHObjectInstance::IsData8Bit11() { return (mData[8] & (1 << 11)) != 0; }
bool cQHObjectInstance::IsData8Bit12() { return (mData[8] & (1 << 12)) != 0; }
bool cQHObjectInstance::IsData8Bit13() { return (mData[8] & (1 << 13)) != 0; }
bool cQHObjectInstance::IsData8Bit14() { return (mData[8] & (1 << 14)) != 0; }
bool cQHObjectInstance::IsData40Bit5() { return (mData[40] & (1 << 5)) != 0; }
bool cQHObjectInstance::IsData40Bit6() { return (mData[40] & (1 << 6)) != 0; }
bool cQHObjectInstance::IsData40Bit8() { return (mData[40] & (1 << 8)) != 0; }
bool cQHObjectInstance::IsData40Bit9() { return (mData[40] & (1 << 9)) != 0; }
bool cQHObjectInstance::IsData40Bit10() { return (mData[40] & (1 << 10)) != 0; }
bool cQHObjectInstance::IsData40Bit11() { return (mData[40] & (1 << 11)) != 0; }
bool cQHObjectInstance::IsData98Bit2() { return (mData[98] & (1 << 2)) != 0; }
bool cQHObjectInstance::IsData8Mask6() { return (GetData8() & 0x6) != 0; }
bool cQHObjectInstance::IsData8Mask14() { return (GetData8() & 0x14) != 0; }
bool cQHObjectInstance::IsData13Mask5F() { return (GetData13() & 0x5F) != 0; }
bool cQHObjectInstance::IsData13Mask50() { return (GetData13() & 0x50) != 0; }
bool cQHObjectInstance::IsData13Bit12() { return (GetData13() & (1 << 12)) != 0; }
bool cQHObjectInstance::IsData42Bit12() { return (GetObjectData(42) & (1 << 12)) != 0; }
bool cQHObjectInstance::IsData42Bit12Clear() { return (GetObjectData(42) & (1 << 12)) == 0; }
bool cQHObjectInstance::IsData15Set() { return mData[15] != 0; }
bool cQHObjectInstance::IsData60Set() { return mData[60] != 0; }
bool cQHObjectInstance::IsData106Set() { return mData[106] != 0; }
bool cQHObjectInstance::IsData39Positive() { return mData[39] > 0; }
bool cQHObjectInstance::IsData62Positive() { return mData[62] > 0; }
bool cQHObjectInstance::IsKind5() { return GetObjectKind() == 5; }
bool cQHObjectInstance::IsKind8Or9() { return GetObjectKind() == 8 || GetObjectKind() == 9; }
bool cQHObjectInstance::IsKind9Or8() { return IsKind8Or9(); }
bool cQHObjectInstance::IsKind9OrData8Bit10() { return GetObjectKind() == 9 || (mData[8] & (1 << 10)) != 0; }

// ---- Containment words (the slot operations of the containers fill them).
int16_t cQHObjectInstance::GetContainerId() {
    return mData[kQHDataContainerId];
}

int16_t cQHObjectInstance::GetContainerSlot() {
    return mData[kQHDataContainerSlot];
}

bool cQHObjectInstance::IsContained() {
    return mData[kQHDataContainerId] != 0;
}

cIQHObjectInstance* cQHObjectInstance::GetContainer() {
    if (!IsContained() || !mOwnerModule)
        return nullptr;
    return mOwnerModule->GetObjectById(mData[kQHDataContainerId]);
}

// ---- Display texts. The catalog's name of an object named after a person
// is a template whose "%s" takes the person's name; it is filled by plain
// substitution, never handed to a format function.
namespace {

// The texts a player or a script gave the object are the names of its data
// tables 3 (name), 4 (description) and 5 (note); empty when absent.
constexpr uint32_t kOwnNameTable = 3;
constexpr uint32_t kOwnDescriptionTable = 4;
constexpr uint32_t kOwnNoteTable = 5;

bool OwnText(cIJBUnknown* held, uint32_t table, cIJBString& out) {
    out.SetCStr("");
    cJBRefPtr<cIQHDataTables> tables;
    if (!held || !held->QueryInterface(kJBIID_cIQHDataTables, tables.ReceiveInto()) || !tables)
        return false;
    return tables->HasTable(table) && tables->GetTableName(table, out) && out.Length() != 0;
}

}  // namespace

bool cQHObjectInstance::GetDisplayName(cIJBString& out, int32_t plain) {
    out.SetCStr("");
    if (!mRecord)
        return false;
    if (!plain && DefinitionField(43) == 1) {
        cXKString name;
        cIQHNeighbourRegistry* registry = QHGetNeighbourRegistry();
        cXKString format;
        if (registry && registry->GetNeighbourName(GetAttribute(1), name) && mRecord->CatalogTextQuery1(format)) {
            const uint32_t at = format.FindCStr("%s", 0, true);
            if (at >= format.Length()) {
                out.AssignString(format);
                return true;
            }
            cXKString filled;
            filled.SetChars(format.Data(), at);
            filled.AppendString(name);
            filled.AppendChars(format.Data() + at + 2, format.Length() - at - 2);
            out.AssignString(filled);
            return true;
        }
    }
    if (plain && OwnText(mDataTables, kOwnNameTable, out))
        return true;
    mRecord->CatalogTextQuery1(out);
    return out.Length() != 0;
}

bool cQHObjectInstance::GetDisplayNameDefault(cIJBString& out) {
    return GetDisplayName(out, 0);
}

bool cQHObjectInstance::GetDisplayDescription(cIJBString& out, bool withNote) {
    out.SetCStr("");
    if (!OwnText(mDataTables, kOwnDescriptionTable, out)) {
        out.SetCStr("");
        if (mRecord)
            mRecord->CatalogTextQuery2(out);
    }
    cXKString note;
    if (withNote && OwnText(mDataTables, kOwnNoteTable, note)) {
        out.AppendChars("\n", 1);
        out.AppendString(note);
    }
    return out.Length() != 0;
}

bool cQHObjectInstance::GetErrorText(cIJBString& out) {
    return QHGetObjectErrorText(*this, out);
}
