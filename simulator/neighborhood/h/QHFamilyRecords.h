#pragma once
// A neighbourhood's household records: the family (FAMI, interface
// cIQHFamily in persist/game/h/QHFamily.h) with its names, friends and
// clothing bin, and its history of snapshots (FAMh, cIQHFamilyHistory in
// persist/game/h/QHFamilyHistory.h).

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

// The record versions written.
constexpr uint32_t kQHFamilyRecordVersion = 81;
constexpr uint32_t kQHFamilyHistoryVersion = 81;
// The resource types of a family's other stored parts.
constexpr uint32_t kQHFamilyHistoryType = 0x46414D68;   // FAMh
constexpr uint32_t kQHFamilyTextsType = 0x53545223;     // STR#
constexpr uint32_t kQHFamilyOldTextsType = 0x46414D73;  // FAMs
// Families whose clothing bin is kept; other ids have none.
constexpr int32_t kQHFamilyFirstInventoryId = 1;
constexpr int32_t kQHFamilyLastInventoryId = 32751;

// New objects with no reference yet.
cIJBUnknown* QHCreateFamily();
cIJBUnknown* QHCreateFamilyHistory();
