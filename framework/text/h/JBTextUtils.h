#pragma once
// Free text and number helpers used all over the framework: number reading and
// writing with the framework's own rules, hexadecimal text, code pages and the
// conversion of text between them, character sizes in multi-byte text, quoted
// field splitting, environment variables, starting programs, and the
// program's own path.
//
// Code pages are framework code-page ids:
//    8  UTF-8, the framework's own encoding
//   16  UTF-16, counted in 16-bit units (char16_t)
//    0  plain 8-bit text, one byte per character
//   -1  the system's ANSI code page (UTF-8 on this platform)
//   -2  the framework's own encoding (taken as 8)
//   any other value: a Windows code page number (932, 936, 949 and 950 are
//   the double-byte ones that matter for character sizes).
// Counts are in units of their code page: 16-bit units for 16, bytes otherwise.

#include <cstddef>
#include <cstdint>

class cIJBString;
class cXKString;

constexpr int kJBCodePageUtf8 = 8;
constexpr int kJBCodePageUtf16 = 16;
constexpr int kJBCodePagePlain = 0;
constexpr int kJBCodePageAnsi = -1;
constexpr int kJBCodePageFramework = -2;

// ---- Number reading. None of them fails: they stop at the first character
// they cannot use and return what they have (0 for nothing).

// Optional sign; "0x"/"0X" reads hexadecimal, a leading "0" octal, else
// decimal. 64-bit arithmetic that wraps silently.
int64_t StrToInt64(const char* text);
// Hexadecimal after an exact leading "0x"/"0X", else decimal (white space and
// a sign allowed). A value above 32 bits gives 0xFFFFFFFF; '-' negates in 32
// bits.
uint32_t StrToUInt32(const char* text);
// The value of one hexadecimal digit (either case), -1 for any other character.
int HexDigitValue(char c);
// White space, optional "0x", then at most 8 (16) hexadecimal digits.
uint32_t ParseHexUInt32(const char* text);
uint64_t ParseHexUInt64(const char* text);
// The framework's own decimal reader ('.' as separator, 'e'/'E' exponent).
// end (may be null) receives the first character not used.
double ParseDouble(const char* text, const char** end);
double ParseDoubleWide(const char16_t* text, const char16_t** end);
double StrToDouble(const char* text);
// Decimal form only (exponent letters e, E, d, D; no hex, inf or nan),
// correctly rounded.
double StrToDoubleCrt(const char* text);

// ---- Number writing. The digits are the shortest ones that read back as the
// same double, so at most 17 significant digits ever reach the output. Both
// write a terminating zero; false when the buffer is too small (it then holds
// a cut text). NaN and infinities are written "nan", "inf" and "-inf".

// Fixed notation, no exponent, at most maxFractionDigits fraction digits
// (dropped, not rounded), no trailing zeros.
bool FormatDoubleFixed(double value, char* buffer, int size, int maxFractionDigits);
// Fixed when -4 <= exponent < precision, else "<mantissa>e<sign><digits>".
bool FormatDoubleGeneral(double value, char* buffer, int size, int precision);

// ---- Hexadecimal text and search.

// Two upper-case digits per byte and a terminating zero (2n + 1 bytes).
void BytesToHexText(const void* bytes, uint32_t n, char* buffer);
// length counts characters (two per byte). A non-hex character counts as '0'
// and makes the result false; the whole text is still converted.
bool HexTextToBytes(const char* text, uint32_t length, void* buffer);
// First case-insensitive (ASCII) occurrence; an empty needle returns text.
const char* StrStrNoCase(const char* text, const char* needle);
// Equality without regard to ASCII case; other bytes compare as they are. A
// null text equals only another null text.
bool TextEqualsNoCase(const char* a, const char* b);
// The same over exactly n bytes (zeros included) of both texts.
bool TextEqualsNoCase(const char* a, const char* b, std::size_t n);

// ---- Fills (any alignment of buffer).
void FillBytes(void* buffer, int value, std::size_t n);
void FillUint16(void* buffer, uint16_t value, std::size_t n);
void FillWordsCount(void* buffer, uint32_t value, std::size_t n);

// ---- Environment (through the platform's lock).

// Not set: 0. Fits (length < size): copies it with its zero and returns the
// length. Too small: returns the size needed, terminator included.
uint32_t GetEnvVar(const char* name, char* buffer, uint32_t size);
// A null value removes the variable.
bool SetEnvVar(const char* name, const char* value);

// ---- Code pages and characters.

int GetAnsiCodePage();
int GetFrameworkCodePage();
// Forgets the cached ANSI code page. The process locale is never changed (it
// is shared by every thread and number formatting must not follow it): the
// result is the name of the locale in effect for the category (a <clocale>
// LC_* value), or null for an unknown category.
const char* SetLocaleAndResetCodePage(int category, const char* locale);

bool IsDbcsLeadByte(uint8_t byte, int codePage);
bool IsUtf8LeadByte(uint8_t byte);
bool IsUtf8TrailByte(uint8_t byte);
int Utf8TrailByteCount(uint8_t byte);
bool IsValidUtf8(const void* bytes, uint32_t n);

uint32_t CharSizeInCodePage(const void* text, uint32_t available, int codePage);
uint32_t PrevCharSizeInCodePage(const void* end, uint32_t available, int codePage);
uint32_t CountCharsInCodePage(const void* text, uint32_t length, int codePage);
// Units taken by the first n characters. available bounds the text; kJBNpos
// (the default) means the text ends at its terminating zero.
uint32_t CharsToBytesInCodePage(const void* text, uint32_t n, int codePage,
                                uint32_t available = 0xFFFFFFFFu);
bool IsLeadByteInCodePage(uint8_t byte, int codePage);
int TrailByteCountInCodePage(uint8_t byte, int codePage);

// Converts sourceCount units. destinationCount is the capacity on input and
// the number of units produced on output; the result is the number of source
// units consumed. A two-step conversion that cannot finish produces nothing.
uint32_t ConvertCodePage(const void* source, uint32_t sourceCount, int sourceCodePage,
                         void* destination, uint32_t& destinationCount,
                         int destinationCodePage);

// Text of a code page into a framework string; returns the units consumed.
uint32_t StringFromCodePageText(const void* text, uint32_t count, int codePage, cIJBString& out);
// A framework string into a code page; length is the capacity in units on
// input and the units written on output. Returns the bytes consumed.
uint32_t CopyStringToCodePage(const cIJBString& s, void* buffer, uint32_t& length, int codePage);
// The source's bytes are text of codePage; out receives them in the framework
// encoding. Code page 16 is refused. True when the whole source converted.
bool ConvertStringFromCodePage(const cIJBString& source, int codePage, cIJBString& out);
// The reverse: framework text into codePage (16: out holds UTF-16LE bytes).
bool ConvertStringCodePage(const cIJBString& source, cIJBString& out, int codePage);

// One character at text (or ending at end) as a 16-bit unit. available is the
// number of units there; it is left unchanged for a single byte below 127 and
// otherwise becomes the units used. A character outside the 16-bit range or a
// malformed sequence gives U+FFFD and still consumes its units.
char16_t DecodeCharAt(const void* text, uint32_t& available, int codePage);
char16_t DecodeCharBefore(const void* end, uint32_t& available, int codePage);

// ---- Programs and paths.

// argv is the child's argument vector (null-terminated; argv[0] by
// convention the program). A null argv runs the program with no arguments.
// Returns the exit status, 128 + signal when killed, -1 when it could not start.
int RunProgramAndWait(const char* programPath, const char* const* argv);
// Arguments end with a null (at most 32 slots). The program path becomes the
// first argument unless the first one already equals it. 0 once the process
// was created, -1 otherwise; the process is not waited for.
int StartDetachedProgram(const char* programPath, ...) __attribute__((sentinel));
// Only http:, https: and mailto: addresses are opened.
bool OpenURLInBrowser(const char* url);
// The current directory, then the folders of PATH. out receives the full path
// (at most 260 characters).
bool FindInSearchPath(const char* fileName, cIJBString& out);
// The program file's full path in UTF-8; returns its length (0 when unknown).
uint32_t GetModulePath(cIJBString& out);
// The same into a buffer with a terminating zero; 0 when it does not fit.
uint32_t GetModulePathChars(char* buffer, uint32_t size);

// ---- Splitting.

// Splits a line into fields at separator (a blank means any run of blanks and
// tabs); separators inside double quotes belong to the field and a field
// enclosed in quotes loses them. count is the capacity of fields on input and
// the number of fields on output; false when text was left over. length may
// be kJBNpos for a zero-terminated text.
bool SplitQuotedFields(const char* text, uint32_t length, char separator, cXKString* fields,
                       uint32_t& count);
