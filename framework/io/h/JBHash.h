#pragma once
// Hashes of NUL-terminated names. The CRCs derive resource ids from names, so
// their results are fixed for good; lowerCase folds ASCII capitals only.

#include <cstdint>

// Builds both CRC tables; every hash also builds them on first use, from any
// thread.
void BuildCRCTables();

// OpenPGP CRC-24: not reflected, polynomial 0x1864CFB, start 0xB704CE, no final
// xor. The top eight bits of the result are clear.
uint32_t HashCRC24(const char* text, bool lowerCase);

// MSB-first CRC-32, polynomial 0x04C11DB7, start 0xFFFFFFFF, no reflection and
// no final inversion.
uint32_t HashCRC32(const char* text, bool lowerCase);

// h = h * 33 + byte, bytes taken as signed 8-bit values, 32-bit wrap.
uint32_t HashStringTimes33(const char* text);
