#include "simulator/people/h/QHActionLogRecords.h"

#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHObjectInstance.h"

namespace {

// The motive fields of a snapshot, in field order, with their motives.
struct sMotiveField {
    float sQHActionLogMotives::*field;
    int32_t motive;
};
constexpr sMotiveField kMotiveFields[] = {
    {&sQHActionLogMotives::mood, 3},      {&sQHActionLogMotives::energy, 5},  {&sQHActionLogMotives::comfort, 6},
    {&sQHActionLogMotives::food, 7},      {&sQHActionLogMotives::hygiene, 8}, {&sQHActionLogMotives::bladder, 9},
    {&sQHActionLogMotives::environ, 13},  {&sQHActionLogMotives::socialPub, 14},
    {&sQHActionLogMotives::fun, 15},      {&sQHActionLogMotives::thirst, 0},
};

}  // namespace

uint32_t QHActionLogKey(cIQHObjectInstance* object) {
    cIQHObjectType* type = object ? object->GetObjectDefinition() : nullptr;
    return type ? type->Field202() : 0;
}

void QHActionLogSnapshot(cIQHPersonData* person, sQHActionLogMotives& out) {
    out = sQHActionLogMotives();
    if (!person)
        return;
    out.personKey = static_cast<int32_t>(QHActionLogKey(person->GetPerson()));
    for (const sMotiveField& f : kMotiveFields)
        out.*f.field = person->GetMotive(f.motive);
    out.data160 = person->GetPersonData(160);
}

void QHActionLogDifference(cIQHPersonData* person, sQHActionLogMotives& inOut) {
    sQHActionLogMotives fresh;
    QHActionLogSnapshot(person, fresh);
    for (const sMotiveField& f : kMotiveFields)
        inOut.*f.field = fresh.*f.field - inOut.*f.field;
}

void QHActionLogCopyMotives(cIQHPersonData* person, sQHActionLogMotives& inOut) {
    sQHActionLogMotives fresh;
    QHActionLogSnapshot(person, fresh);
    for (const sMotiveField& f : kMotiveFields)
        inOut.*f.field = fresh.*f.field;
}

bool sQHActionLogEntry::SameContext(cIQHObjectInstance* stackObject, int32_t tree) const {
    const int32_t key = static_cast<int32_t>(QHActionLogKey(stackObject));
    const int16_t id = stackObject ? stackObject->GetObjectId() : static_cast<int16_t>(0);
    return key == stackKey && id == stackObjectId && (stackObject ? tree : -1) == treeId;
}

void sQHActionLogEntry::Start(cIQHPersonData* person, cIQHObjectInstance* stackObject, int32_t tree, int32_t tick) {
    stackKey = static_cast<int32_t>(QHActionLogKey(stackObject));
    stackObjectId = stackObject ? stackObject->GetObjectId() : static_cast<int16_t>(0);
    treeId = stackObject ? tree : -1;
    for (int32_t& c : counters)
        c = 0;
    QHActionLogSnapshot(person, motives);
    startTick = tick;
}

void QHActionLogCopyPersonData(cIQHPersonData* person, sQHActionLogPersonData& out) {
    out = sQHActionLogPersonData();
    if (!person)
        return;
    cIQHObjectInstance* object = person->GetPerson();
    out.personKey = static_cast<int32_t>(QHActionLogKey(object));
    out.objectId = object ? object->GetObjectId() : 0;
    for (int32_t i = 0; i < kQHPersonDataCount; ++i)
        out.data[i] = person->GetPersonData(i);
}
