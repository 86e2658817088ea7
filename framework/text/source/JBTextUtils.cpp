// Text search, quoted field splitting, environment variables, programs and
// the program's own path.

#include "framework/text/h/JBTextUtils.h"

#include "framework/text/h/JBString.h"
#include "platform/h/PlatEnv.h"
#include "platform/h/PlatProcess.h"

#include <cstdarg>
#include <cstring>
#include <string>

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// Longest full path handed back by FindInSearchPath.
constexpr std::size_t kMaxSearchPath = 260;

// Most argument slots StartDetachedProgram fills, the program path included.
constexpr int kMaxDetachedArguments = 32;

// A field loses its enclosing quotes: the last one, then the first if
// anything is left.
void StoreField(const char* begin, const char* end, cXKString& field) {
    if (end > begin && begin[0] == '"' && end[-1] == '"') {
        --end;
        if (end > begin)
            ++begin;
    }
    field.SetChars(begin, static_cast<uint32_t>(end - begin));
}

}  // namespace

const char* StrStrNoCase(const char* text, const char* needle) {
    if (!*needle)
        return text;
    for (; *text; ++text) {
        std::size_t i = 0;
        while (needle[i] && LowerAscii(text[i]) == LowerAscii(needle[i]))
            ++i;
        if (!needle[i])
            return text;
    }
    return nullptr;
}

bool TextEqualsNoCase(const char* a, const char* b) {
    if (!a || !b)
        return a == b;
    for (; *a && *b; ++a, ++b)
        if (LowerAscii(*a) != LowerAscii(*b))
            return false;
    return *a == *b;
}

bool TextEqualsNoCase(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

uint32_t GetEnvVar(const char* name, char* buffer, uint32_t size) {
    std::string value;
    if (!plat::GetEnv(name, value))
        return 0;
    if (value.size() >= 0xFFFFFFFFu)
        return 0xFFFFFFFFu;
    const uint32_t length = static_cast<uint32_t>(value.size());
    if (buffer && length < size) {
        std::memcpy(buffer, value.data(), length);
        buffer[length] = '\0';
        return length;
    }
    return length + 1;
}

bool SetEnvVar(const char* name, const char* value) { return plat::SetEnv(name, value); }

int RunProgramAndWait(const char* programPath, const char* const* argv) {
    return plat::RunAndWait(programPath, argv);
}

int StartDetachedProgram(const char* programPath, ...) {
    if (!programPath)
        return -1;
    // Each argument is one element of the child's argument vector as it
    // stands: no quoting, since no command line is built and parsed again.
    const char* arguments[kMaxDetachedArguments + 1];
    int count = 0;
    va_list args;
    va_start(args, programPath);
    const char* argument = va_arg(args, const char*);
    if (!argument || std::strcmp(argument, programPath) != 0)
        arguments[count++] = programPath;
    while (argument && count < kMaxDetachedArguments) {
        arguments[count++] = argument;
        if (count < kMaxDetachedArguments)
            argument = va_arg(args, const char*);
    }
    va_end(args);
    arguments[count] = nullptr;
    return plat::StartDetached(programPath, arguments) ? 0 : -1;
}

bool OpenURLInBrowser(const char* url) { return plat::OpenUrl(url); }

bool FindInSearchPath(const char* fileName, cIJBString& out) {
    std::string path;
    if (!plat::FindInSearchPath(fileName, path) || path.size() > kMaxSearchPath)
        return false;
    out.SetChars(path.data(), static_cast<uint32_t>(path.size()));
    return true;
}

uint32_t GetModulePath(cIJBString& out) {
    std::string path;
    if (!plat::GetExecutablePath(path) || path.size() >= 0xFFFFFFFFu) {
        out.SetChars("", 0);
        return 0;
    }
    out.SetChars(path.data(), static_cast<uint32_t>(path.size()));
    return static_cast<uint32_t>(path.size());
}

uint32_t GetModulePathChars(char* buffer, uint32_t size) {
    std::string path;
    if (!plat::GetExecutablePath(path) || path.size() >= size) {
        if (size > 0)
            buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, path.data(), path.size());
    buffer[path.size()] = '\0';
    return static_cast<uint32_t>(path.size());
}

bool SplitQuotedFields(const char* text, uint32_t length, char separator, cXKString* fields,
                       uint32_t& count) {
    const uint32_t capacity = count;
    count = 0;
    if (length == kJBNpos)
        length = static_cast<uint32_t>(std::strlen(text));
    const char* p = text;
    const char* end = text + length;
    while (p < end && IsBlankOrTab(*p))
        ++p;
    while (end > p && IsBlankOrTab(end[-1]))
        --end;
    const bool blankSeparator = separator == ' ';
    auto isSeparator = [&](char c) { return blankSeparator ? IsBlankOrTab(c) : c == separator; };

    const char* fieldStart = p;
    uint32_t quotes = 0;
    while (p < end && count < capacity) {
        if (*p == '"')
            ++quotes;
        if (!isSeparator(*p) || (quotes & 1) != 0) {
            ++p;
            continue;
        }
        const char* fieldEnd = p;
        if (!blankSeparator)
            while (fieldEnd > fieldStart && IsBlankOrTab(fieldEnd[-1]))
                --fieldEnd;
        StoreField(fieldStart, fieldEnd, fields[count++]);
        ++p;
        while (p < end && IsBlankOrTab(*p))
            ++p;
        fieldStart = p;
        quotes = 0;
    }
    if (fieldStart < end && count < capacity) {
        StoreField(fieldStart, end, fields[count++]);
        fieldStart = end;
    }
    return fieldStart >= end;
}
