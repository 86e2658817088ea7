#pragma once
// Number-to-text formatting shared by the text streams: the framework's own
// formatter into a buffer on the stack, so a number costs no allocation.

#include <cstddef>

constexpr std::size_t kStreamNumberBufferSize = 64;

// An impossible format leaves an empty text.
int FormatStreamNumber(char (&buffer)[kStreamNumberBufferSize], const char* format, ...)
    __attribute__((format(printf, 2, 3)));
