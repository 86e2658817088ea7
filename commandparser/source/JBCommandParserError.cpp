#include "commandparser/h/JBCommandParserError.h"

#include <cstdio>
#include <cstring>

namespace nJBCommandParser {

cError::cError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    SetFormattedV(format, args);
    va_end(args);
}

cError::cError(PlainText, const char* text) { SetText(text); }

void cError::SetFormattedV(const char* format, va_list args) {
    if (!format) {
        mMessage.clear();
        return;
    }
    char buffer[kMessageBufferSize];
    if (std::vsnprintf(buffer, sizeof buffer, format, args) < 0)
        buffer[0] = '\0';
    mMessage.assign(buffer);
}

void cError::SetText(const char* text) {
    if (!text)
        text = "";
    mMessage.assign(text, strnlen(text, kMessageBufferSize - 1));
}

void ThrowUnless(bool condition, const char* format, ...) {
    if (condition)
        return;
    cError error;
    va_list args;
    va_start(args, format);
    error.SetFormattedV(format, args);
    va_end(args);
    throw error;
}

void ThrowIfNull(const void* pointer, const char* format, ...) {
    if (pointer)
        return;
    cError error;
    va_list args;
    va_start(args, format);
    error.SetFormattedV(format, args);
    va_end(args);
    throw error;
}

}  // namespace nJBCommandParser

void InitFormattedError(nJBCommandParser::cError& error, const char* format, ...) {
    va_list args;
    va_start(args, format);
    error.SetFormattedV(format, args);
    va_end(args);
}
