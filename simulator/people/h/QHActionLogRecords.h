#pragma once
// The records a person gives the behaviour machine's action log: a motive
// snapshot, the difference of two snapshots, the entry that stays open
// while the person runs one tree on one stack object, and a full copy of
// the person data. A person's and a stack object's key is the GUID of its
// object definition.

#include <cstdint>
#include <string>
#include <vector>

#include "simulator/people/h/QHPersonData.h"

class cIQHObjectInstance;

// Thirteen 32-bit fields; built from no person every field is 0.
struct sQHActionLogMotives {
    int32_t personKey = 0;
    float mood = 0.0f;       // motive 3
    float energy = 0.0f;     // 5
    float comfort = 0.0f;    // 6
    float food = 0.0f;       // 7
    float hygiene = 0.0f;    // 8
    float bladder = 0.0f;    // 9
    float environ = 0.0f;    // 13
    float socialPub = 0.0f;  // 14
    float fun = 0.0f;        // 15
    int32_t reserved = 0;
    float thirst = 0.0f;     // 0
    int32_t data160 = 0;     // person data 160
};

// The key of an object: its definition's GUID, 0 without one.
uint32_t QHActionLogKey(cIQHObjectInstance* object);

void QHActionLogSnapshot(cIQHPersonData* person, sQHActionLogMotives& out);
// The motive fields become the fresh value minus the stored one; the key,
// the reserved field and person data 160 stay.
void QHActionLogDifference(cIQHPersonData* person, sQHActionLogMotives& inOut);
// The motive fields of a fresh snapshot; the others stay.
void QHActionLogCopyMotives(cIQHPersonData* person, sQHActionLogMotives& inOut);

struct sQHActionLogEntry {
    int32_t stackKey = 0;
    int16_t stackObjectId = 0;
    int32_t treeId = -1;
    sQHActionLogMotives motives;
    int32_t counters[3] = {};
    int32_t startTick = 0;
    std::string textA;
    std::string textB;
    std::vector<std::string> lines;

    // The stack object's key and id and the tree id (0, 0 and -1 without a
    // stack object) equal the entry's context.
    bool SameContext(cIQHObjectInstance* stackObject, int32_t tree) const;
    void Start(cIQHPersonData* person, cIQHObjectInstance* stackObject, int32_t tree, int32_t tick);
};

struct sQHActionLogPersonData {
    int32_t personKey = 0;
    int32_t objectId = 0;
    int32_t context[3] = {-1, 0, -1};
    int32_t counters[4] = {};
    int16_t data[kQHPersonDataCount] = {};
};

void QHActionLogCopyPersonData(cIQHPersonData* person, sQHActionLogPersonData& out);
