#pragma once
// Number-to-text formatting shared by the text streams: the framework's own
// formatter into a buffer on the stack, so a number costs no allocation.

#include <cstddef>
#include <type_traits>

#include "framework/io/h/XKStream.h"

constexpr std::size_t kStreamNumberBufferSize = 64;

// An impossible format leaves an empty text.
int FormatStreamNumber(char (&buffer)[kStreamNumberBufferSize], const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Writes v as text through out.WriteCString: "%d" or "%u" up to 32 bits,
// "%lld" or "%llu" for 64 bits, "%g" for floating point.
template <class T>
bool WriteNumberText(cXKOStream& out, T v) {
    char text[kStreamNumberBufferSize];
    if constexpr (std::is_floating_point_v<T>)
        FormatStreamNumber(text, "%g", static_cast<double>(v));
    else if constexpr (sizeof(T) == 8 && std::is_signed_v<T>)
        FormatStreamNumber(text, "%lld", static_cast<long long>(v));
    else if constexpr (sizeof(T) == 8)
        FormatStreamNumber(text, "%llu", static_cast<unsigned long long>(v));
    else if constexpr (std::is_signed_v<T>)
        FormatStreamNumber(text, "%d", static_cast<int>(v));
    else
        FormatStreamNumber(text, "%u", static_cast<unsigned>(v));
    return out.WriteCString(text);
}
