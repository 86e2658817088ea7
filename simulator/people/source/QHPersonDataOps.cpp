// The person data operations that read more than one value: age bands and
// kinds, the values of the job, school and definition objects found by the
// GUIDs in the person data, the level and rating computations and the
// influence a person still needs.
#include <algorithm>
#include <cmath>

#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "persist/game/h/QHInventory.h"
#include "persist/game/h/QHInventoryToken.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHStringTable.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHPerson.h"
#include "simulator/sim/h/QHObjectManager.h"

namespace {

constexpr uint32_t kRatingRecordKind = 0xAE82B295;
constexpr uint32_t kGroupRecordKind = 0xEF5079E1;
constexpr uint32_t kRestrictedContent = 0xD07B9CE9;
constexpr uint32_t kTextListType = 0x2026960B;
constexpr int32_t kTextList = 147;

int16_t ConstantOf(cIQHObjectType* object, int32_t table, int32_t row) {
    cIQHTreeFinder* finder = object ? object->GetTreeProvider() : nullptr;
    cIQHBehaviorConstants* constants = nullptr;
    if (!finder || row < 0 ||
        !finder->GetConstants(static_cast<int16_t>(table), kJBIID_cIQHBehaviorConstants,
                              reinterpret_cast<void**>(&constants)) ||
        !constants)
        return 0;
    const int16_t value = static_cast<uint32_t>(row) < constants->GetCount() ? constants->GetValue(row) : 0;
    constants->Release();
    return value;
}

}  // namespace

// ---------------------------------------------------------------- age and kind

int32_t cQHPerson::GetAgeClass() {
    const int32_t age = Age();
    if (age <= 1)
        return 7;
    if (age == 2)
        return 2;
    if (age <= 15)
        return 1;
    if (age <= 18)
        return 3;
    return age <= 50 ? 0 : 4;
}

int32_t cQHPerson::GetAgeGroupBit() {
    const int32_t age = Age();
    if (age <= 1)
        return 32;
    if (age == 2)
        return 1;
    if (age <= 15)
        return 2;
    if (age <= 18)
        return 4;
    if (age <= 50)
        return mPersonData[175] != 0 ? 64 : 8;
    return 16;
}

int32_t cQHPerson::GetKindBit() {
    return Kind() == 1 ? 2 : (Kind() == 2 ? 4 : 1);
}

int32_t cQHPerson::GetGenderBit() {
    return mPersonData[65] == 0 ? 2 : 1;
}

bool cQHPerson::IsBaby() {
    return Kind() == 0 && Age() >= 0 && Age() <= 1;
}
bool cQHPerson::IsToddler() {
    return Kind() == 0 && Age() == 2;
}
bool cQHPerson::IsChild() {
    return Kind() == 0 && Age() >= 3 && Age() <= 15;
}
bool cQHPerson::IsTeen() {
    return Kind() == 0 && Age() >= 16 && Age() <= 18;
}
bool cQHPerson::IsYoungAdult() {
    return Kind() == 0 && Age() >= 19 && Age() <= 50 && mPersonData[175] != 0;
}
bool cQHPerson::IsAdult() {
    return Kind() == 0 && Age() >= 19 && Age() <= 50;
}
bool cQHPerson::IsElder() {
    return Kind() == 0 && Age() > 50;
}
bool cQHPerson::IsKind2Young() {
    return Kind() == 2 && Age() >= 0 && Age() <= 18;
}
bool cQHPerson::IsKind2Grown() {
    return Kind() == 2 && Age() > 18;
}
bool cQHPerson::IsKind1Young() {
    return Kind() == 1 && Age() >= 0 && Age() <= 18;
}
bool cQHPerson::IsKind1Grown() {
    return Kind() == 1 && Age() > 18;
}

int32_t cQHPerson::GetAvailabilityFlag() {
    const int32_t ageClass = GetAgeClass();
    switch (Kind()) {
    case 0:
        switch (ageClass) {
        case 0: return 64;
        case 1: return 16;
        case 2: return 512;
        case 3: return 2048;
        case 4: return 1024;
        case 7: return 0x10000;
        default: return 0;
        }
    case 1: return ageClass == 0 || ageClass == 4 ? 4096 : 0;
    case 2: return ageClass == 0 || ageClass == 4 ? 8192 : 0;
    default: return 0;
    }
}

bool cQHPerson::IsContentAvailable() {
    cIQHObjectDefinition* definition = GetDefinitionData();
    const uint32_t field203 = definition ? static_cast<uint32_t>(definition->GetFieldValue(203)) : 0;
    return !(field203 == kRestrictedContent && (GetInstalledContentMask() & 8) == 0);
}

bool cQHPerson::GetFlag158Bit0() {
    return (mPersonData[158] & 1) != 0;
}

int32_t cQHPerson::GetStage() {
    return std::clamp<int32_t>(mPersonData[174], 1, 8);
}

int32_t cQHPerson::GetSelector173() {
    const uint32_t nibble = static_cast<uint16_t>(mPersonData[173]) >> 8 & 0xF;
    const uint32_t reversed = (nibble & 1) << 3 | (nibble & 2) << 1 | (nibble & 4) >> 1 | (nibble & 8) >> 3;
    return static_cast<int32_t>(reversed) + 1;
}

// ---------------------------------------------------------------- objects by GUID

cIQHObjectType* cQHPerson::ObjectOfGuid(int32_t lowIndex) {
    const uint32_t guid = static_cast<uint32_t>(static_cast<uint16_t>(mPersonData[lowIndex + 1])) << 16 |
                          static_cast<uint16_t>(mPersonData[lowIndex]);
    return guid != 0 ? QHFindDefinitionByGuid(guid) : nullptr;
}

cIQHObjectType* cQHPerson::GetJobObject() {
    return ObjectOfGuid(89);
}
cIQHObjectType* cQHPerson::GetSchoolObject() {
    return ObjectOfGuid(107);
}
cIQHObjectType* cQHPerson::GetObject168() {
    return ObjectOfGuid(167);
}
cIQHObjectType* cQHPerson::GetDefinitionObject() {
    return ObjectOfGuid(170);
}

bool cQHPerson::HasJob() {
    return mPersonData[57] != 0 && GetJobObject() != nullptr;
}

int32_t cQHPerson::GetJobConstant(int32_t table) {
    return ConstantOf(GetJobObject(), table, mPersonData[57]);
}

int32_t cQHPerson::GetNextJobValue(int32_t table) {
    return ConstantOf(GetJobObject(), table, mPersonData[57] + 1);
}

int32_t cQHPerson::GetJobValue4121() {
    return ConstantOf(GetJobObject(), 4121, 0);
}

int32_t cQHPerson::GetSchoolConstant(int32_t table) {
    return ConstantOf(GetSchoolObject(), table, IsTeen() ? 1 : 0);
}

int32_t cQHPerson::GetDefinitionConstant(int32_t table, int32_t row) {
    return ConstantOf(GetDefinitionObject(), table, row == -1 ? GetStage() : row);
}

int32_t cQHPerson::GetPay() {
    if (mPersonData[195] != 0)
        return GetJobConstant(4098) * mPersonData[196];
    return GetJobConstant(4096);
}

int32_t cQHPerson::GetFirstHighStageValue() {
    for (int32_t k = 1; k <= 9; ++k)
        if (GetDefinitionConstant(4128 + k, -1) > 999)
            return k;
    return 0;
}

int32_t cQHPerson::GetMappedStageValue(int32_t id) {
    static constexpr int32_t kMap[][2] = {{4100, 4101}, {4101, 4103}, {4102, 4107}, {4103, 4105},
                                          {4104, 4111}, {4105, 4109}, {4107, 4113}};
    for (const auto& entry : kMap)
        if (entry[0] == id)
            return GetDefinitionConstant(entry[1], -1);
    return 0;
}

int32_t cQHPerson::LevelAgainst8200(int32_t value) {
    for (int32_t row = 0; row < 12; ++row)
        if (value >= GetDefinitionConstant(8200, row))
            return 13 - row;
    return 0;
}

int32_t cQHPerson::GetLevelOf83() {
    const int32_t rating = mPersonData[83];
    for (int32_t row = 2; row >= 0; --row)
        if (rating >= GetDefinitionConstant(8196, row))
            return row + 1;
    return 0;
}

bool cQHPerson::TextOf(cIQHObjectType* object, int32_t entry, cIJBString& text) {
    if (!object)
        return false;
    cXKLocalizedString name(kTextList, static_cast<uint32_t>(entry), object->GetGroup(), 0, kTextListType);
    text.SetCStr(name.CStr());
    return name.Length() > 0;
}

bool cQHPerson::GetSchoolName1(cIJBString& text) {
    return TextOf(GetSchoolObject(), 1, text);
}
bool cQHPerson::GetSchoolName2(cIJBString& text) {
    return TextOf(GetSchoolObject(), 2, text);
}
bool cQHPerson::GetStageName1(cIJBString& text) {
    return TextOf(GetDefinitionObject(), 2 * GetStage() + 1, text);
}
bool cQHPerson::GetStageName2(cIJBString& text) {
    return TextOf(GetDefinitionObject(), 2 * GetStage() + 2, text);
}

// ---------------------------------------------------------------- ratings

bool cQHPerson::InterpolateRating(float low, float high, float knee, int16_t* out) {
    const float x = mPersonData[83];
    if (x == 0.0f) {
        // A rating of 0 counts only for a person whose record holds one.
        cIQHInventory* record = GetNeighbourRecord();
        if (!record || record->FindSingularByGuid(0, kRatingRecordKind, 0, 0, false) >= record->GetSingularCount())
            return false;
    }
    const float g = static_cast<float>(GetDefinitionConstant(8194, 1));
    const bool kneeInside = low <= high ? (knee >= low && knee <= high) : (knee <= low && knee >= high);
    float result = 0.0f;
    if (kneeInside && g != 1000.0f && x < g && g != 0.0f)
        result = low + (knee - low) * x / g;
    else if (kneeInside && g != 1000.0f && x >= g)
        result = knee + (x - g) * (high - knee) / (1000.0f - g);
    else
        result = low + (high - low) * x * 0.001f;
    const float scaled = result * 10.0f;
    const float rounded = low <= high ? std::floor(scaled) : std::ceil(scaled);
    const int32_t a = static_cast<int32_t>(low * 10.0f), b = static_cast<int32_t>(high * 10.0f);
    const int32_t value = std::isfinite(rounded)
                              ? static_cast<int32_t>(std::clamp(rounded, -2147483520.0f, 2147483520.0f))
                              : a;
    if (out)
        *out = static_cast<int16_t>(std::clamp(static_cast<int32_t>(static_cast<int16_t>(value)), std::min(a, b),
                                               std::max(a, b)));
    return true;
}

int32_t cQHPerson::GetInfluenceNeeded() {
    if (mPersonData[176] > 3)
        return 0;
    const int32_t k = std::max<int32_t>(mPersonData[176], 0) + 1;
    cIQHObjectType* own = GetObjectDefinition();
    cIQHTreeFinder* finder = own ? own->GetTreeProvider() : nullptr;
    cIQHBehaviorConstants* levels = nullptr;
    int32_t value = 0;
    if (finder && finder->GetConstants(323, kJBIID_cIQHBehaviorConstants, reinterpret_cast<void**>(&levels)) &&
        levels) {
        if (static_cast<uint32_t>(k) < levels->GetCount())
            value = levels->GetValue(k);
        levels->Release();
    }
    // The neighbour's influence total comes from the neighbourhood's
    // neighbour data, which no component offers yet: a total of 0.
    const int32_t points = 0;
    return std::max(value - points, 0);
}

int16_t cQHPerson::GetGroupPartner(cIQHInventory* record) {
    if (!(GetInstalledContentMask() & 4) || !IsInWorld())
        return 0;
    if (!record)
        record = GetNeighbourRecord();
    if (!record)
        return 0;
    for (int32_t i = 0, n = record->GetSingularCount(); i < n; ++i) {
        cIQHInventoryToken* token = record->GetSingularAt(i);
        if (token && token->GetGuid() == kGroupRecordKind && token->GetPropertyCount() > 1 &&
            token->GetProperty(1) != GetNeighbourId())
            return token->GetProperty(1);
    }
    return 0;
}

int32_t cQHPerson::FrameObjectType(int32_t) {
    cQHTreeStackFrame* top = cQHTreeStack::GetTopFrame();
    if (!top)
        return 0;
    cIQHObjectManager* module = GetObjectModule();
    cIQHObjectInstance* object = module ? module->GetObjectById(top->GetStackObjectId()) : nullptr;
    cIQHObjectDefinition* definition = object ? object->GetDefinitionData() : nullptr;
    return definition ? definition->GetFieldValue(kQHFieldObjectType) : 0;
}

// ---------------------------------------------------------------- level texts

namespace {
constexpr int32_t kPersonJobLevel = 57;
constexpr int32_t kPersonLevelObject = 167;
constexpr int32_t kPersonLevelObjectHigh = 168;
constexpr int32_t kPersonLevelStep = 169;
constexpr int32_t kFemaleOffsetTable = 4121;
}  // namespace

const cIJBString* cQHPerson::JobText(int32_t second, cXKString& text) {
    cIQHObjectType* job = GetJobObject();
    const int32_t level = mPersonData[kPersonJobLevel];
    if (!job || level == 0)
        return nullptr;
    const int32_t female = IsFemale() ? ConstantOf(job, kFemaleOffsetTable, 0) : 0;
    TextOf(job, 2 * level + 2 * female + second, text);
    return &text;
}

// Each text has its own buffer: a caller may hold both at once.
const cIJBString* cQHPerson::GetJobText1() {
    static cXKString text;
    return JobText(0, text);
}

const cIJBString* cQHPerson::GetJobText2() {
    static cXKString text;
    return JobText(1, text);
}

const cIJBString* cQHPerson::GetObject168LevelText() {
    static cXKString text;
    if (mPersonData[kPersonLevelObject] == 0 && mPersonData[kPersonLevelObjectHigh] == 0)
        return nullptr;
    cIQHObjectType* object = GetObject168();
    if (!object)
        return nullptr;
    int32_t step = mPersonData[kPersonLevelStep];
    if (IsFemale())
        step += ConstantOf(object, kFemaleOffsetTable, 0);
    TextOf(object, 2 * step, text);
    return &text;
}
