#pragma once
// The instance counter of a group in a database: a small record (type
// 0x0F9F0C21, instance 0 of the group) holding the next free instance for
// things the game stores one per instance, such as object packages.

#include <cstdint>

class cIJBPersistDBSegment;

constexpr uint32_t kQHInstanceCounterType = 0x0F9F0C21;
constexpr uint32_t kQHInstanceCounterVersion = 4;
constexpr uint32_t kQHInstanceCounterStart = 1000;

// The next free instance of group (the counter starts at 1000 when the
// database has none), counted on; 0 when the counter cannot be read or
// written, or has run out.
uint32_t QHTakeNextInstance(cIJBPersistDBSegment* database, uint32_t group);
