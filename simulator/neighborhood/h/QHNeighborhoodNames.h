#pragma once
// Names that come from packages and become one component of a path (a
// neighbourhood's folder name, a lot's package name): 1 to 128 bytes, no
// '/', '\\', ':', NUL or control byte, and not "." or "..". A name that
// fails is never joined into a path.

#include <cstdint>

constexpr uint32_t kQHMaxPathNameLength = 128;

bool QHIsSafePathName(const char* name);
