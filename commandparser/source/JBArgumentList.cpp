#include "commandparser/h/JBArgumentList.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "commandparser/h/JBCommandParserError.h"

using nJBCommandParser::cError;

namespace {

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
unsigned char LowerAscii(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + 32) : u;
}

int CompareNames(const char* a, const char* b, bool caseSensitive) {
    for (;; ++a, ++b) {
        unsigned char ca = caseSensitive ? static_cast<unsigned char>(*a) : LowerAscii(*a);
        unsigned char cb = caseSensitive ? static_cast<unsigned char>(*b) : LowerAscii(*b);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

}  // namespace

cJBArgumentList::cJBArgumentList() : mBuffer(1, '\0') {}

cJBArgumentList::cJBArgumentList(const cJBArgumentList& other) { CopyFrom(other); }

cJBArgumentList& cJBArgumentList::operator=(const cJBArgumentList& other) {
    if (this != &other)
        CopyFrom(other);
    return *this;
}

cJBArgumentList::~cJBArgumentList() = default;

void cJBArgumentList::CopyFrom(const cJBArgumentList& other) {
    mBuffer = other.mBuffer;
    mDefaultCount = other.mDefaultCount;
    mHasCommandName = other.mHasCommandName;
    mCaseSensitive = other.mCaseSensitive;
    mTokenCount = other.mTokenCount;
    // Every pointer keeps its offset, now into our own buffer.
    const char* from = other.mBuffer.data();
    const char* to = mBuffer.data();
    mTokens.clear();
    mTokens.reserve(other.mTokens.size());
    for (const char* token : other.mTokens)
        mTokens.push_back(to + (token - from));
    mSwitches = other.mSwitches;
    for (Switch& s : mSwitches)
        s.name = to + (s.name - from);
}

void cJBArgumentList::Parse(const char* text, bool hasCommandName, bool caseSensitive) {
    if (!text)
        text = "";
    // Text handed out by this list (a token split again) lives in the buffer
    // that is about to be overwritten: work on a copy.
    std::string own;
    const std::less<const char*> before;
    if (!mBuffer.empty() && !before(text, mBuffer.data()) && before(text, mBuffer.data() + mBuffer.size())) {
        own.assign(text);
        text = own.c_str();
    }
    mHasCommandName = hasCommandName;
    mCaseSensitive = caseSensitive;
    mTokens.clear();
    mTokens.reserve(10);
    mSwitches.clear();
    mSwitches.reserve(10);
    mTokenCount = 0;
    mDefaultCount = 0;
    // Sized once, so the token pointers written below stay valid.
    const size_t textLength = std::strlen(text);
    if (mBuffer.size() < textLength + 1)
        mBuffer.resize(textLength + 1);
    char* const buffer = mBuffer.data();
    size_t write = 0;

    const char* p = text;
    for (;;) {
        while (IsWhite(*p))
            ++p;
        if (*p == '\0')
            break;
        const char* const start = p;
        const char* q = p;
        int depth = 0;
        const char* end = nullptr;
        while (!end) {
            const char c = *q;
            if (c == '"') {
                if (depth == 0 && q > start) {
                    end = q;
                    break;
                }
                const char* close = std::strchr(q + 1, '"');
                if (!close)
                    throw cError("missing end quote");
                q = close;
                if (depth == 0)
                    end = q;
                else
                    ++q;
            } else if (c == '(') {
                if (depth == 0 && q > start) {
                    end = q;
                    break;
                }
                ++depth;
                ++q;
            } else if (c == ')') {
                if (depth == 0)
                    throw cError("unexpected ')'");
                if (--depth == 0)
                    end = q;
                else
                    ++q;
            } else if (c == '\0') {
                if (depth != 0)
                    throw cError("missing ')'");
                end = q;
            } else if (depth == 0 && IsWhite(c)) {
                end = q;
            } else {
                ++q;
            }
        }

        const bool grouped = *start == '"' || *start == '(';
        const char* tokenText = grouped ? start + 1 : start;
        const size_t tokenLength = static_cast<size_t>(end - tokenText);
        p = grouped ? end + 1 : end;

        if (!grouped && tokenLength == 1 && tokenText[0] == '-')
            throw cError("illegal switch string");

        mTokens.push_back(buffer + write);
        ++mTokenCount;
        if (!grouped && tokenLength >= 2 && tokenText[0] == '-' && IsLetter(tokenText[1])) {
            mSwitches.push_back(Switch{buffer + write + 1, static_cast<uint32_t>(mTokens.size()), 0, false});
        } else if (mSwitches.empty()) {
            ++mDefaultCount;
        } else {
            ++mSwitches.back().argumentCount;
        }
        std::memcpy(buffer + write, tokenText, tokenLength);
        write += tokenLength;
        buffer[write++] = '\0';
    }

    mTokens.push_back(buffer + write);
    const bool caseRule = mCaseSensitive;
    std::stable_sort(mSwitches.begin(), mSwitches.end(), [caseRule](const Switch& a, const Switch& b) {
        return CompareNames(a.name, b.name, caseRule) < 0;
    });
    if (mHasCommandName && mDefaultCount != 0)
        --mDefaultCount;
}

int32_t cJBArgumentList::FindUnused(const char* name) const {
    if (!name)
        return -1;
    const bool caseRule = mCaseSensitive;
    auto first = std::lower_bound(mSwitches.begin(), mSwitches.end(), name, [caseRule](const Switch& s, const char* n) {
        return CompareNames(s.name, n, caseRule) < 0;
    });
    for (auto it = first; it != mSwitches.end() && CompareNames(it->name, name, caseRule) == 0; ++it)
        if (!it->consumed)
            return static_cast<int32_t>(it - mSwitches.begin());
    return -1;
}

bool cJBArgumentList::HasSwitch(const char* name) {
    const int32_t index = FindUnused(name);
    if (index < 0)
        return false;
    Switch& s = mSwitches[static_cast<size_t>(index)];
    if (s.argumentCount != 0)
        throw cError("Not expecting any arguments for switch '%s'", name);
    s.consumed = true;
    return true;
}

const char* const* cJBArgumentList::GetSwitchArguments(const char* name, uint32_t* count, uint32_t minimum,
                                                       uint32_t maximum) {
    const int32_t index = FindUnused(name);
    if (index < 0)
        return nullptr;
    Switch& s = mSwitches[static_cast<size_t>(index)];
    if (s.argumentCount < minimum)
        throw cError("Expecting at least %d arguments for switch '%s'", static_cast<int>(minimum), name);
    if (s.argumentCount > maximum)
        throw cError("Expecting at most %d arguments for switch '%s'", static_cast<int>(maximum), name);
    if (count)
        *count = s.argumentCount;
    s.consumed = true;
    return mTokens.data() + s.firstArgument;
}

const char* const* cJBArgumentList::GetSwitchArgumentsExactly(const char* name, uint32_t n) {
    return GetSwitchArguments(name, nullptr, n, n);
}

// Indexes past the tokens are a caller's fault; they read an empty text
// rather than memory outside the table.
const char* cJBArgumentList::GetArgument(uint32_t index) const { return index < mTokenCount ? mTokens[index] : ""; }

void cJBArgumentList::GetArgv(uint32_t& count, const char* const*& table) const {
    count = mTokenCount;
    table = mTokens.data();
}

uint32_t cJBArgumentList::GetArgumentLength(uint32_t index) const {
    if (index >= mTokenCount)
        return 0;
    if (index + 1 < mTokens.size())
        return static_cast<uint32_t>(mTokens[index + 1] - mTokens[index] - 1);
    return static_cast<uint32_t>(std::strlen(mTokens[index]));
}

uint32_t cJBArgumentList::GetCount() const { return mTokenCount; }

uint32_t cJBArgumentList::GetDefaultCount() const { return mDefaultCount; }

uint32_t cJBArgumentList::GetSwitchCount() const { return static_cast<uint32_t>(mSwitches.size()); }

const char* const* cJBArgumentList::GetDefaultArguments(uint32_t* count, uint32_t minimum, uint32_t maximum) const {
    if (mDefaultCount < minimum)
        throw cError("Expecting at least %d arguments", static_cast<int>(minimum));
    if (mDefaultCount > maximum)
        throw cError("Expecting at most %d arguments", static_cast<int>(maximum));
    if (count)
        *count = mDefaultCount;
    if (mDefaultCount == 0)
        return nullptr;
    return mTokens.data() + (mHasCommandName ? 1 : 0);
}

const char* const* cJBArgumentList::GetDefaultArgumentsExactly(uint32_t n) const {
    return GetDefaultArguments(nullptr, n, n);
}

bool cJBArgumentList::IsSwitchPresent(const char* name) const { return FindUnused(name) >= 0; }

uint32_t cJBArgumentList::CountUnusedSwitches() const {
    return static_cast<uint32_t>(
        std::count_if(mSwitches.begin(), mSwitches.end(), [](const Switch& s) { return !s.consumed; }));
}

void cJBArgumentList::GetUnusedSwitches(std::vector<std::string>& names) const {
    names.clear();
    for (const Switch& s : mSwitches)
        if (!s.consumed)
            names.emplace_back(s.name);
}

void cJBArgumentList::CheckAllSwitchesUsed() const {
    std::string unused;
    for (const Switch& s : mSwitches)
        if (!s.consumed) {
            unused += ' ';
            unused += s.name;
        }
    if (!unused.empty())
        throw cError("Unhandled switches: %s", unused.c_str());
}
