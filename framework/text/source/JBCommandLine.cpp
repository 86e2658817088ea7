#include "framework/text/h/JBCommandLine.h"

#include <cstring>

#include "framework/text/h/JBTextUtils.h"

namespace {

bool IsSwitchChar(char c) { return c == '/' || c == '-' || c == '\\'; }

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool SameLetter(char a, char b) { return LowerAscii(a) == LowerAscii(b); }

// The program name of a path: no folder, no extension, lower case.
cXKString ProgramName(const char* path) {
    const char* start = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '\\' || *p == '/' || *p == ':')
            start = p + 1;
    }
    const char* dot = std::strrchr(start, '.');
    cXKString name(start, static_cast<uint32_t>(dot ? dot - start : std::strlen(start)));
    name.MakeLower();
    return name;
}

}  // namespace

void SplitCommandLine(const char* text, uint32_t length, cJBCommandLine::ArgList& out) {
    out.clear();
    if (!text)
        return;
    std::size_t n = length == kJBNpos ? std::strlen(text) : length;
    std::size_t begin = 0;
    std::size_t end = n;
    while (begin < end && IsSeparator(text[begin]))
        ++begin;
    while (end > begin && IsSeparator(text[end - 1]))
        --end;
    if (begin == end)
        return;

    auto add = [&out](const char* p, std::size_t len) {
        // An argument enclosed in quotes loses them; a lone quote loses itself.
        if (len > 0 && p[0] == '"' && p[len - 1] == '"') {
            --len;
            if (len > 0) {
                ++p;
                --len;
            }
        }
        out.emplace_back(p, static_cast<uint32_t>(len));
    };

    std::size_t argStart = begin;
    unsigned quotes = 0;
    std::size_t i = begin;
    while (i < end) {
        char c = text[i];
        if (c == '"') {
            ++quotes;
        } else if (IsSeparator(c) && quotes % 2 == 0) {
            add(text + argStart, i - argStart);
            while (i < end && IsSeparator(text[i]))
                ++i;
            argStart = i;
            quotes = 0;
            continue;
        }
        ++i;
    }
    add(text + argStart, end - argStart);
}

void JoinCommandLine(const cJBCommandLine::ArgList& args, cIJBString& out) {
    cXKString text;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0)
            text.AppendChars(" ", 1);
        const cXKString::Text& arg = args[i].GetText();
        bool quote = arg.find_first_of(" \t\n") != cXKString::Text::npos;
        if (quote)
            text.AppendChars("\"", 1);
        text.AppendString(args[i]);
        if (quote)
            text.AppendChars("\"", 1);
    }
    out.AssignString(text);
}

void PutProgramPathFirst(cIJBCommandLine& commandLine, const char* path) {
    cXKString modulePath;
    if (!path) {
        GetModulePath(modulePath);
        path = modulePath.CStr();
    }
    if (commandLine.GetArgCount() > 0 &&
        ProgramName(path).EqualsString(ProgramName(commandLine.GetArg(0)), true)) {
        commandLine.RemoveArg(0);
        commandLine.InsertArg(path, 0);
        return;
    }
    if (*path)
        commandLine.InsertArg(path, 0);
}

cJBCommandLine::cJBCommandLine() = default;

cJBCommandLine::cJBCommandLine(const char* text) { SetText(text, kJBNpos); }

cJBCommandLine::cJBCommandLine(const char* text, uint32_t length) { SetText(text, length); }

cJBCommandLine::cJBCommandLine(const cIJBCommandLine& other) {
    other.GetText(mText);
    int count = other.GetArgCount();
    mArgs.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (int i = 0; i < count; ++i)
        mArgs.emplace_back(other.GetArgString(i));
}

cJBCommandLine::cJBCommandLine(int argc, const char* const* argv) {
    for (int i = 0; i < argc && argv && argv[i]; ++i)
        mArgs.emplace_back(argv[i]);
    RebuildText();
}

cJBCommandLine::cJBCommandLine(const cJBCommandLine& other)
    : cIJBCommandLine(), cJBHeapObject(), mArgs(other.mArgs), mText(other.mText) {}

cJBCommandLine& cJBCommandLine::operator=(const cJBCommandLine& other) {
    if (this != &other) {
        mArgs = other.mArgs;
        mText = other.mText;
    }
    return *this;
}

cJBCommandLine::~cJBCommandLine() = default;

bool cJBCommandLine::QueryInterface(uint32_t iid, void** out) {
    if (!out || (iid != kJBIID_cIJBUnknown && iid != kJBIID_cIJBCommandLine))
        return false;
    *out = static_cast<cIJBCommandLine*>(this);
    AddRef();
    return true;
}

uint32_t cJBCommandLine::AddRef() { return ++mRefCount; }

uint32_t cJBCommandLine::Release() {
    if (mRefCount < 2) {
        delete this;
        return 0;
    }
    return --mRefCount;
}

void cJBCommandLine::SetText(const char* text, uint32_t length) {
    if (!text)
        mText.SetChars(nullptr, 0);
    else
        mText.SetChars(text, length);
    SplitCommandLine(mText.Data(), mText.Length(), mArgs);
}

int cJBCommandLine::GetArgCount() const { return static_cast<int>(mArgs.size()); }

const char* cJBCommandLine::GetArg(int index) const { return GetArgString(index).CStr(); }

const cIJBString& cJBCommandLine::GetArgString(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= mArgs.size())
        return mEmpty;
    return mArgs[static_cast<std::size_t>(index)];
}

bool cJBCommandLine::GetText(cIJBString& out) const {
    out.AssignString(mText);
    return true;
}

int cJBCommandLine::FindArg(const char* text, bool caseSensitive) const {
    for (std::size_t i = 0; i < mArgs.size(); ++i) {
        if (mArgs[i].EqualsCStr(text, caseSensitive))
            return static_cast<int>(i);
    }
    return -1;
}

int cJBCommandLine::FindArgContaining(const char* text, bool caseSensitive) const {
    for (std::size_t i = 0; i < mArgs.size(); ++i) {
        if (mArgs[i].FindCStr(text, 0, caseSensitive) != kJBNpos)
            return static_cast<int>(i);
    }
    return -1;
}

bool cJBCommandLine::FindSwitch(const char* name, cIJBString& out, bool stripQuotes) const {
    std::size_t nameLen = std::strlen(name);
    if (nameLen == 0)
        return false;
    for (const cXKString& arg : mArgs) {
        const cXKString::Text& a = arg.GetText();
        if (a.size() < nameLen + 3 || !IsSwitchChar(a[0]) || a[nameLen + 1] != ':')
            continue;
        bool same = true;
        for (std::size_t i = 0; i < nameLen && same; ++i)
            same = SameLetter(a[i + 1], name[i]);
        if (!same)
            continue;
        std::size_t begin = nameLen + 2;
        std::size_t end = a.size();
        if (stripQuotes) {
            auto isQuote = [](char c) { return c == '"' || c == '\''; };
            if (isQuote(a[begin]) && isQuote(a[end - 1])) {
                // A value of a single quote character becomes empty.
                ++begin;
                end = end > begin ? end - 1 : begin;
            }
        }
        out.SetChars(a.data() + begin, static_cast<uint32_t>(end - begin));
        return true;
    }
    return false;
}

bool cJBCommandLine::HasSwitch(const char* name) const {
    if (FindSwitchIndex(name, 0) >= 0)
        return true;
    cXKString scratch;
    return FindSwitch(name, scratch, true);
}

bool cJBCommandLine::FindSwitchLetter(char letter, cIJBString& out, bool stripQuotes) const {
    for (const cXKString& arg : mArgs) {
        const cXKString::Text& a = arg.GetText();
        if (a.size() < 2 || !IsSwitchChar(a[0]) || !SameLetter(a[1], letter))
            continue;
        if (a.size() == 2)
            return true;
        if (stripQuotes && a.size() > 3 && a[2] == '"' && a.back() == '"')
            out.SetChars(a.data() + 3, static_cast<uint32_t>(a.size() - 4));
        else
            out.SetChars(a.data() + 2, static_cast<uint32_t>(a.size() - 2));
        return true;
    }
    return false;
}

int cJBCommandLine::FindSwitchIndex(const char* name, int start) const {
    std::size_t nameLen = std::strlen(name);
    for (std::size_t i = start < 0 ? 0 : static_cast<std::size_t>(start); i < mArgs.size(); ++i) {
        const cXKString::Text& a = mArgs[i].GetText();
        if (a.size() != nameLen + 1 || !IsSwitchChar(a[0]))
            continue;
        bool same = true;
        for (std::size_t k = 0; k < nameLen && same; ++k)
            same = SameLetter(a[k + 1], name[k]);
        if (same)
            return static_cast<int>(i);
    }
    return -1;
}

int cJBCommandLine::FindSwitchLetterIndex(char letter, int start) const {
    for (std::size_t i = start < 0 ? 0 : static_cast<std::size_t>(start); i < mArgs.size(); ++i) {
        const cXKString::Text& a = mArgs[i].GetText();
        if (a.size() == 2 && IsSwitchChar(a[0]) && SameLetter(a[1], letter))
            return static_cast<int>(i);
    }
    return -1;
}

bool cJBCommandLine::InsertArg(const char* text, int position) {
    std::size_t at;
    if (mArgs.empty() || position < 0)
        at = 0;
    else if (static_cast<std::size_t>(position) >= mArgs.size())
        at = mArgs.size();
    else
        at = static_cast<std::size_t>(position);
    mArgs.insert(mArgs.begin() + static_cast<std::ptrdiff_t>(at), cXKString(text));
    RebuildText();
    return true;
}

bool cJBCommandLine::RemoveArg(int index) {
    if (!mArgs.empty() && index >= 0) {
        std::size_t at = static_cast<std::size_t>(index) >= mArgs.size()
                             ? mArgs.size() - 1
                             : static_cast<std::size_t>(index);
        mArgs.erase(mArgs.begin() + static_cast<std::ptrdiff_t>(at));
    }
    RebuildText();
    return true;
}

void cJBCommandLine::RebuildText() { JoinCommandLine(mArgs, mText); }
