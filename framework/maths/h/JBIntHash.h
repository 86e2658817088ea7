#pragma once
// Integer hashes that spread keys for hash tables.

#include <cstddef>
#include <cstdint>

uint32_t HashUint32(uint32_t key);
// The low 32 bits of a 64-bit mix. Callers hash a two-word key (hi, lo) as
// HashUint64((uint64_t(HashUint32(hi)) << 32) | HashUint32(lo)).
uint32_t HashUint64(uint64_t key);
// One mix step of the lookup2 byte hash; returns the mixed c.
uint32_t JenkinsMix(uint32_t a, uint32_t b, uint32_t c);
// The lookup2 byte hash of length bytes, seeded with initial.
uint32_t HashBytes(const void* data, uint32_t length, uint32_t initial);
