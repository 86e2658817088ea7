#pragma once
// Where a line of 16-bit text may be broken, and how many units form one
// visible cluster of Thai text (a base with its vowel and tone marks), so
// that the caret and deletion move over whole clusters.
//
// The tests work on single 16-bit units; a surrogate pair is kept together
// as one character by the break search and the cluster sizes.

#include <cstdint>

// The length of the first segment of text that may not be broken; a line
// may be broken after it. 0 for n = 0.
uint32_t FindLineBreak(const char16_t* text, uint32_t n);

// Not one of the characters that must not begin a line (closing marks,
// small kana, ...).
bool MayStartLine(char16_t unit);
// Not one of the characters that must not end a line (opening marks,
// currency signs, ...).
bool MayEndLine(char16_t unit);
bool IsLineTerminator(char16_t unit);
// Blanks, dashes and the control units up to 0x20 (other than CR and LF):
// a line may break after them.
bool IsBreakSpace(char16_t unit);
bool IsIdeographic(char16_t unit);
bool IsHangul(char16_t unit);
bool IsThaiCharacter(char16_t unit);

// Class 1-17 of a Thai unit (consonants, vowels by position, marks, digits,
// signs); 0 for every other unit.
int ThaiCharClass(char16_t unit);
// 0 when unit may not follow previous in typed Thai text, non-zero when it
// may. next is the unit after it (0 while typing).
int ThaiSequenceCheck(char16_t unit, char16_t previous, char16_t next);
bool IsThaiCombiningMark(char16_t unit);
// Units of the Thai cluster at the start of text (at most 4).
uint32_t ThaiClusterLength(const char16_t* text, uint32_t n);

// Units (bytes, or 16-bit units for code page 16) of the cluster that begins
// at text, or ends at end; available bounds the text. Code pages as in
// JBTextUtils.h.
uint32_t ClusterSizeAt(const void* text, uint32_t available, int codePage);
uint32_t ClusterSizeBefore(const void* end, uint32_t available, int codePage);
