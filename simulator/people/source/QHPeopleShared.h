#pragma once
// What the people code shares between its sources.

#include <cstdint>
#include <string>

#include "framework/system/h/JBRefCount.h"

// Flag bits of an interaction definition that the people code reads.
constexpr uint32_t kQHDefinitionVisitors = 1u << 0;
constexpr uint32_t kQHDefinitionJoinable = 1u << 1;
constexpr uint32_t kQHDefinitionDebug = 1u << 7;
constexpr uint32_t kQHDefinitionTakeWhenBest = 1u << 8;
constexpr uint32_t kQHDefinitionAllowsNesting = 1u << 14;
constexpr uint32_t kQHDefinitionNested = 1u << 15;
constexpr uint32_t kQHDefinitionBlockedByGlobal = 1u << 17;
constexpr uint32_t kQHDefinitionOnSelf = 1u << 20;
constexpr uint32_t kQHDefinitionOwnIcon = 1u << 22;
constexpr uint32_t kQHDefinitionFurious = 1u << 23;

class cIQHInteraction;
class cIQHObjectInstance;
class cIQHPersonData;
class cIQHTreeTableEntry;

// The application property "testingCheatsEnabled" read as a boolean; false
// without the property service or the property.
bool QHPeopleTestingCheats();

// What Init of an interaction (no initiating object) looks up and asks,
// resolved by a caller that holds it already: the ids of the actor and the
// target as the object manager knows them, the definition the target's
// table gives for the index, its flags and whether the actor is a visitor.
struct sQHResolvedInit {
    int16_t actorId;
    int16_t targetId;
    int32_t index;
    int32_t priority;
    cIQHTreeTableEntry* definition;  // not null
    uint32_t flags;
    bool visitor;
    // Marked checked and not available, as an availability check starts.
    bool checking;
};
// A new interaction, initialised from what the caller resolved.
cJBRefPtr<cIQHInteraction> QHNewResolvedInteraction(const sQHResolvedInit& init);
// The outputs of an availability check, in one step; own: x was made by
// this module.
void QHStoreCheckResult(cIQHInteraction* x, bool own, bool available, bool hidden, bool checkMark, int16_t checkWord,
                        int16_t sortKey);
