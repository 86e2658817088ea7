#pragma once
// Ids derived from fixed names. Resources and commands are known by names, but
// only the derived words are stored and compared, so the derivation must never
// change.

#include <cstdint>

// The resource key scheme marks instance ids with a top byte of 0xFF.
constexpr uint32_t kJBInstanceIdMark = 0xFF000000u;

// HashCRC24(name, lowerCase) with the instance mark.
uint32_t MakeInstanceId(const char* name, bool lowerCase);

// A 64-bit id as the two instance words of a resource key.
struct sJBNamedId {
    uint32_t instance = 0;      // HashCRC24(name, case kept) | 0xFF000000
    uint32_t instanceHigh = 0;  // HashCRC32(name, lower-cased)

    uint64_t AsKey() const { return (uint64_t(instanceHigh) << 32) | instance; }
    friend bool operator==(const sJBNamedId&, const sJBNamedId&) = default;
};

sJBNamedId MakeNamedId(const char* name);
