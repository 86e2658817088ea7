#pragma once
// The name lookups the sound and cinematic primitives share with their
// describe routines.

#include <cstdint>

class cIJBString;
class cIQHResourceFile;
class cIQHTreeFinder;

// The resource file of a sound id and the id inside it: 0-9999 private,
// 10000-19999 global (id - 10000), 20000 and up semi-global (id - 20000).
cIQHResourceFile* QHSoundSource(cIQHTreeFinder* finder, int32_t id, int32_t& idInSource);
// The display name of a sound id of the tree's sources; false for a
// negative id or a sound without a name.
bool QHFindSoundName(cIQHTreeFinder* finder, int16_t id, cIJBString& out);
// Entry index + 1 of the scene names in the group the cinematic flags
// choose (bit 5 global, bit 6 the tree's semi-global file, else its own);
// false when there is none.
bool QHFindSceneName(cIQHTreeFinder* finder, uint8_t flags, int32_t index, cIJBString& out);
