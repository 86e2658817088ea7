// Find Best Object: among the objects that offer a criterion's function,
// the one with the best appeal for its distance (and, for a person, its
// weights) becomes the stack object.
#include <cfloat>
#include <set>

#include "framework/maths/h/JBVector.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/people/h/QHPersonAutonomy.h"
#include "simulator/primitives/h/QHPrimitives.h"
#include "simulator/primitives/source/QHPrimitiveSupport.h"

using namespace qhprim;

namespace {

constexpr int32_t kScoreWord = 66;
constexpr int16_t kFixedAppeal = 50;
constexpr int16_t kRunKindCalled = 4;
// Autonomy tunables while the tuning holder gives no value of its own.
constexpr float kHalfValueDistance = 5.0f;
constexpr float kFloorToFloorCost = 10.0f;

struct sCriterion {
    int16_t function;
    int16_t appealWord;  // -1: a fixed appeal
};

// By criterion 0..25; function 0 marks a criterion without an entry.
constexpr sCriterion kCriteria[26] = {
    {18, 31}, {19, 32}, {20, 33}, {21, 36}, {0, 0},  {0, 0},  {24, 37}, {25, 38}, {26, 26}, {0, 0},
    {14, 61}, {28, 39}, {16, 64}, {17, 65}, {29, 15}, {31, -1}, {0, 0},  {0, 0},  {0, 0},  {0, 0},
    {0, 0},   {0, 0},   {0, 0},   {42, -1}, {0, 0},  {44, -1},
};

cJBVector3 LocationOf(cIQHObjectInstance* object) {
    cJBVector3 v{-1.0f, -1.0f, 0.0f};
    int32_t level = 0;
    object->GetLocationVector(&v.x, &v.y, &level);
    v.z = static_cast<float>(level);
    return v;
}

bool Locked(cIQHObjectInstance* o, int16_t function, bool ignoreLockout) {
    if (!ignoreLockout && o->GetObjectData(25) > 0)
        return true;
    if (function == 42 || function == 44)
        return false;
    return o->IsData8Bit5() || o->GetObjectData(87) > 0 || o->IsData8Bit9();
}

}  // namespace

int32_t cQHPrimitives::FindBestObject(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    const int16_t criterion = QHOperandWord(operand, 0);
    if (criterion < 0 || criterion > 25 || kCriteria[criterion].function == 0)
        return kPrimitiveFalse;
    const sCriterion c = kCriteria[criterion];
    const uint8_t flags = operand[2];
    cIQHObjectInstance* relative = &me;
    if (flags & 0x08) {
        relative = RawObject(me, me.EvaluateOperand(operand[3], Word16At(operand, 4), nullptr, nullptr, false, true));
        Check(relative != nullptr, kNoObjectReference);
    }
    const int16_t referenceRoom = (flags & 0x24) ? relative->GetRoom() : static_cast<int16_t>(-1);
    cIQHLotWorld* world = QHGetLotWorld();
    const bool lineOfSight = (flags & 0x10) && world && world->HasLineOfSightTester();
    const cJBVector3 origin = lineOfSight ? LocationOf(relative) : cJBVector3{-1.0f, -1.0f, 0.0f};
    cIQHObjectManager* objects = me.GetObjectModule();
    const sQHObjectIndexRecord* index = objects ? objects->GetEntryPointIndex(c.function) : nullptr;

    cIQHPersonAutonomy* person = nullptr;
    if (me.GetObjectKind() == 2 || IsPerson(&me))
        me.QueryInterface(kJBIID_cIQHPersonAutonomy, reinterpret_cast<void**>(&person));
    cJBRefPtr<cIQHPersonAutonomy> heldPerson = cJBRefPtr<cIQHPersonAutonomy>::Adopt(person);
    std::set<int16_t> rooms;
    const bool roomSet = person && person->CollectReachableRooms(rooms, me.GetRoom());
    if (person)
        person->PrepareFindBest(0);

    float best = -FLT_MAX;
    int16_t bestId = 0;
    if (index) {
        const int16_t relativeId = relative->GetObjectId();
        const bool ignoreLockout = (flags & 0x40) != 0;
        for (const auto& [id, values] : index->entries) {
            cIQHObjectInstance* o = objects->GetObjectById(id);
            if (!o || IsGone(o) || (o->GetObjectData(56) & 1))
                continue;
            const int16_t use = o->GetObjectData(107);
            if (c.function != 31 ? use != 0 : ((use >> 8) & 0xFF) != 2)
                continue;
            if (roomSet && !rooms.count(o->GetRoom()))
                continue;
            if (Locked(o, c.function, ignoreLockout))
                continue;
            const int16_t action = o->GetFunctionTableValue8(c.function);
            const int16_t guard = o->GetFunctionTableValue9(c.function);
            if (action == 0 && guard == 0)
                continue;
            // The appeal goes to my score word, where a guard tree may change
            // it; without one the word keeps what was written.
            int16_t appeal = c.appealWord < 0 ? kFixedAppeal : o->GetObjectData(c.appealWord);
            me.SetObjectData(kScoreWord, appeal);
            if (appeal == 0)
                continue;
            if (guard != 0) {
                if (!me.RunTreeImmediately(o->GetTreeSource(), id, guard, relativeId, kRunKindCalled, nullptr, 0, 0,
                                           0))
                    continue;
                appeal = me.GetObjectData(kScoreWord);
                if (appeal == 0)
                    continue;
            }
            if (flags & 0x01) {
                if (world && world->GetRoomAt(LocationOf(o), 0, 1) != 0)
                    continue;
            } else if (flags & 0x02) {
                if (!world || world->GetRoomAt(LocationOf(o), 0, 1) == 0)
                    continue;
            } else if (flags & 0x04) {
                if (o->GetRoom() != referenceRoom)
                    continue;
            } else if ((flags & 0x20) && o->GetRoom() == referenceRoom) {
                continue;
            }
            const float d = relative->DistanceTo(o, kFloorToFloorCost);
            float s = static_cast<float>(appeal) * (1.0f / (1.0f + d / kHalfValueDistance));
            if (person)
                s = s * person->GetAutonomyWeight(o, 0) * (person->GetAttractionBonus(o) + 1.0f);
            if (!(s > best))
                continue;
            if (lineOfSight && world->IsLineOfSightBlocked(origin, LocationOf(o)))
                continue;
            best = s;
            bestId = id;
        }
    }
    if (bestId == 0)
        return kPrimitiveFalse;
    frame->SetStackObjectId(bestId);
    return kPrimitiveTrue;
}
