#pragma once
// The one error type of the command language. Every failure of a command,
// an expression, an argument list or an option is thrown as a cError by
// value; the parser adds the line, the command and the script position as
// the error travels outwards.

#include <cstdarg>
#include <string>

#include "framework/kernel/h/JBException.h"

namespace nJBCommandParser {

class cError : public cIJBExceptionBase {
public:
    // Messages are formatted through a buffer of this size, so a longer text
    // is cut to kMessageBufferSize - 1 characters.
    static constexpr int kMessageBufferSize = 2048;

    // Tag for the constructor that takes a finished text, never read as a
    // format (script lines and file names may hold a '%').
    struct PlainText {};

    cError() = default;
    explicit cError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    cError(PlainText, const char* text);
    cError(const cError&) = default;
    cError& operator=(const cError&) = default;
    ~cError() override = default;

    const char* GetMessage() const override { return mMessage.c_str(); }

    // Replaces the message (same buffer rules as the constructors).
    void SetFormattedV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    void SetText(const char* text);

private:
    std::string mMessage;
};

// Throws cError with the formatted message unless the condition holds.
void ThrowUnless(bool condition, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Throws cError with the formatted message when the pointer is null.
void ThrowIfNull(const void* pointer, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace nJBCommandParser

// Gives error a message formatted printf-style (cut to 2047 characters). Other
// subsystems raise command-language errors through it.
void InitFormattedError(nJBCommandParser::cError& error, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
