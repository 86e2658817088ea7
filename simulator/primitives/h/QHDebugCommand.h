#pragma once
// The cheat line of the debug window primitive: a text from a package with
// up to four values. The text is not trusted as a printf format: only the
// integer conversions are filled in, everything else is copied as it stands.

#include <cstdint>
#include <string>

// Fills "%d %i %u %x %X %o %c" (flags "-+ #0", width, precision; length
// letters h, hh, l, ll ignored) with the values in order; "%%" gives "%".
// Any other conversion, a conversion past the fourth value and a width or
// precision above 1,000,000 are copied literally and consume no value. "%c"
// writes the value's low byte, nothing for 0.
std::string QHFormatDebugCommand(const char* text, std::size_t length, const int32_t values[4]);

// A name placed between the double quotes of a cheat line: '"' becomes '\'',
// CR, LF and '#' a blank, '$' becomes "$$".
std::string QHQuoteCheatLabel(const std::string& label);
