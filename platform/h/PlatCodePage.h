#pragma once
// Windows code pages (by number) to and from UTF-16, over the C library's
// converters.

#include <cstddef>

namespace plat {

// Whether the code page number is known here.
bool IsCodePageAvailable(unsigned codePage);

// Bytes of codePage into UTF-16. Bytes that do not decode become U+FFFD.
// False (produced 0) for an unknown code page or when the output does not fit
// in capacity units.
bool CodePageToUtf16(unsigned codePage, const char* source, std::size_t sourceBytes,
                     char16_t* destination, std::size_t capacity, std::size_t& produced);

// UTF-16 into codePage. Characters the code page lacks (and lone surrogates)
// become a blank. False (produced 0) for an unknown code page or when the
// output does not fit in capacity bytes.
bool Utf16ToCodePage(unsigned codePage, const char16_t* source, std::size_t sourceUnits,
                     char* destination, std::size_t capacity, std::size_t& produced);

}  // namespace plat
