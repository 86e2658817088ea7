#include "commandparser/h/JBOptionSet.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "commandparser/h/JBArgumentList.h"
#include "commandparser/h/JBCommandParser.h"
#include "commandparser/h/JBCommandParserError.h"
#include "framework/maths/h/JBVector.h"

namespace {

// Every formatted chunk of help and every message goes through a buffer of
// this size; longer output is cut.
constexpr size_t kChunkSize = 1024;

struct BuiltinType {
    const char* name;
    uint32_t code;
};

// Names accepted inside "<...>" tokens, in lookup order. The printf-like
// forms are only recognised as whole tokens (ParseArgumentToken).
constexpr BuiltinType kBuiltinTypes[] = {
    {"bool", kJBOptionTypeBool},
    {"int", kJBOptionTypeInt},
    {"float", kJBOptionTypeFloat},
    {"double", kJBOptionTypeDouble},
    {"cstr", kJBOptionTypeCStr},
    {"cstring", kJBOptionTypeCStr},
    {"string", kJBOptionTypeString},
    {"vector2", kJBOptionTypeVector2},
    {"vector3", kJBOptionTypeVector3},
    {"vector4", kJBOptionTypeVector4},
    {"colorRGB", kJBOptionTypeColorRGB},
    {"colorRGBA", kJBOptionTypeColorRGBA},
    {"colorARGB", kJBOptionTypeColorARGB},
};

constexpr const char* kHelpNames[] = {
    "invalid", "bool", "int", "float", "double", "string", "string",
    "vector2", "vector3", "vector4", "rgb",    "rgba",   "rgba",
};

constexpr uint32_t kMaxEnumTypes = 256;  // codes 13 to 268

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "-" followed by an ASCII letter; "-5" and "--x" are values.
bool IsOptionWord(const char* word) { return word && word[0] == '-' && IsAsciiLetter(word[1]); }

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool IsRepeating(uint32_t code) { return (code & kJBOptionRepeatFlag) == kJBOptionRepeatFlag; }

void AppendFormat(cXKString& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(cXKString& out, const char* format, ...) {
    char buffer[kChunkSize];
    va_list args;
    va_start(args, format);
    int n = JBVFormat(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return;
    out.AppendCStr(buffer);
}

// Each line of text as prefix + line + "\n": an empty text gives one line of
// the prefix alone, and so does the end of a text that ends in a newline.
void AppendLines(cXKString& out, const char* text, const char* prefix) {
    std::string_view rest = text ? text : "";
    for (;;) {
        size_t nl = rest.find('\n');
        std::string line(rest.substr(0, nl));
        AppendFormat(out, "%s%s\n", prefix, line.c_str());
        if (nl == std::string_view::npos)
            break;
        rest.remove_prefix(nl + 1);
    }
}

// The C library's decimal conversions, for option sets used without a parser.
int32_t DecimalInt(const char* word) {
    errno = 0;
    long long v = std::strtoll(word, nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

double DecimalDouble(const char* word) { return std::strtod(word, nullptr); }

// Splits the next word off text (space, tab and newline separate words).
bool NextWord(std::string_view& text, std::string& word) {
    size_t start = 0;
    while (start < text.size() && IsSeparator(text[start]))
        ++start;
    if (start == text.size()) {
        text = {};
        return false;
    }
    size_t end = start;
    while (end < text.size() && !IsSeparator(text[end]))
        ++end;
    word.assign(text.substr(start, end - start));
    text.remove_prefix(end);
    return true;
}

bool RestHasWord(std::string_view text) {
    for (char c : text)
        if (!IsSeparator(c))
            return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- declaration

cJBOptionSet::cJBOptionSet(bool helpAllowed) : mHelpAllowed(helpAllowed) {}

cJBOptionSet::~cJBOptionSet() = default;

void cJBOptionSet::Reset() {
    mFull.SetCStr("");
    mPositional.clear();
    mOptions.clear();
    mTypes.clear();
    mMessage.SetCStr("no error");
}

int cJBOptionSet::Define(const char* brief, ...) {
    Reset();
    mBrief.SetCStr(brief ? brief : "");
    va_list items;
    va_start(items, brief);
    int result = DefineItems(items);
    va_end(items);
    return result;
}

int cJBOptionSet::DefineItems(va_list& items) {
    for (;;) {
        const char* item = va_arg(items, const char*);
        if (!item)
            return kDefineOk;

        if (item[0] == ':') {
            const cJBOptionEnumPair* table = va_arg(items, const cJBOptionEnumPair*);
            static const cJBOptionEnumPair kEmpty[] = {{nullptr, 0}};
            cJBOptionType type{cXKString(item + 1), cJBOptionEnum(table ? table : kEmpty), table};
            mTypes.push_back(std::move(type));
            continue;
        }

        std::string_view declaration = item;
        std::string word;
        bool isOption = false;
        cJBOption option;
        bool haveToken = NextWord(declaration, word);
        if (haveToken && IsOptionWord(word.c_str())) {
            isOption = true;
            if (word.back() == '^') {
                word.pop_back();
                option.bit = va_arg(items, int);
            }
            option.name.SetCStr(word.c_str() + 1);
            haveToken = NextWord(declaration, word);
        }
        cJBOptionList<cJBOptionRecord>& records = isOption ? option.arguments : mPositional;

        int depth = 0;
        int previousDepth = 0;
        while (haveToken) {
            if (word == "...") {
                if (RestHasWord(declaration) || records.empty())
                    return kDefineMisplacedEllipsis;
                records.back().type |= kJBOptionRepeatFlag;
                break;
            }
            std::string_view token = word;
            if (!token.empty() && token.front() == '[') {
                token.remove_prefix(1);
                ++depth;
            }
            cJBOptionRecord record;
            // A token that opens a group is optional; the tokens after it in
            // the same group are required once the group is present.
            record.required = depth == previousDepth;
            while (!token.empty() && token.back() == ']') {
                token.remove_suffix(1);
                --depth;
            }
            record.destination = va_arg(items, void*);
            if (!token.empty() && token.back() == '^') {
                token.remove_suffix(1);
                record.bit = va_arg(items, int);
            }
            std::string text(token);
            ParseArgumentToken(text.c_str(), record.type, record.name);
            records.push_back(std::move(record));
            previousDepth = depth;
            haveToken = NextWord(declaration, word);
        }
        if (depth != 0)
            return kDefineUnbalanced;

        const char* description = va_arg(items, const char*);
        if (isOption) {
            option.description.SetCStr(description ? description : "");
            mOptions.push_back(std::move(option));
        } else if (description) {
            mFull.AppendCStr(description);
        }
    }
}

void cJBOptionSet::ParseArgumentToken(const char* token, uint32_t& code, cXKString& name) const {
    name.SetCStr("");
    std::string_view text = token ? token : "";
    if (text.empty()) {
        code = kJBOptionTypeInvalid;
        return;
    }
    if (text.size() >= 2 && text[0] == '%') {
        switch (text[1]) {
        case 'b': code = kJBOptionTypeBool; break;
        case 'd': code = kJBOptionTypeInt; break;
        case 'f':
        case 'g': code = kJBOptionTypeFloat; break;
        case 's': code = kJBOptionTypeCStr; break;
        default: code = kJBOptionTypeInvalid; break;
        }
        return;
    }
    if (text.size() >= 2 && text.front() == '<' && text.back() == '>')
        text = text.substr(1, text.size() - 2);
    size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
        name.SetChars(text.data(), static_cast<uint32_t>(colon));
        text.remove_prefix(colon + 1);
    }
    code = TypeCodeFromName(std::string(text).c_str());
}

uint32_t cJBOptionSet::TypeCodeFromName(const char* typeName) const {
    std::string_view name = typeName ? typeName : "";
    uint32_t flags = 0;
    if (name.size() >= 2 && name.substr(name.size() - 2) == "[]") {
        name.remove_suffix(2);
        flags = kJBOptionListFlag;
    }
    for (const BuiltinType& t : kBuiltinTypes)
        if (EqualsNoCase(name, t.name))
            return t.code | flags;
    for (size_t i = 0; i < mTypes.size() && i < kMaxEnumTypes; ++i) {
        const cXKString& typeNameText = mTypes[i].name;
        if (EqualsNoCase(name, std::string_view(typeNameText.Data(), typeNameText.Length())))
            return (kJBOptionTypeFirstEnum + static_cast<uint32_t>(i)) | flags;
    }
    return kJBOptionTypeInvalid;
}

const char* cJBOptionSet::TypeName(uint32_t code) const {
    uint32_t base = code & kJBOptionTypeMask;
    if (base < kJBOptionTypeFirstEnum)
        return kHelpNames[base];
    uint32_t index = base - kJBOptionTypeFirstEnum;
    if (index < kMaxEnumTypes && index < mTypes.size())
        return mTypes[index].name.CStr();
    return "unknown";
}

// ---------------------------------------------------------------- parsing

void cJBOptionSet::ParseArguments(const cJBArgumentList& args, cIJBCommandParser* evaluator) {
    uint32_t count = 0;
    const char* const* tokens = nullptr;
    args.GetArgv(count, tokens);
    if (ParseArgumentVector(count, tokens, evaluator) != kResultOk)
        throw nJBCommandParser::cError(nJBCommandParser::cError::PlainText{}, mMessage.CStr());
}

void cJBOptionSet::SetBit(int32_t bit) {
    if (bit != -1)
        mBits |= 1u << (static_cast<uint32_t>(bit) % 32u);
}

int cJBOptionSet::ParseArgumentVector(uint32_t count, const char* const* tokens, cIJBCommandParser* evaluator) {
    mMessage.SetCStr("no error");
    mBits = 0;
    mSplitLists.clear();
    if (!tokens)
        count = 0;
    const char* const* cursor = count ? tokens + 1 : tokens;
    const char* const* end = tokens + count;
    size_t position = 0;
    bool repeatTook = false;
    while (cursor < end) {
        const char* word = *cursor;
        if (IsOptionWord(word)) {
            int result = ParseOption(cursor, end, evaluator);
            if (result == kResultHelp)
                GetHelpText(tokens[0], 1);
            if (result != kResultOk)
                return result;
            continue;
        }
        if (position >= mPositional.size()) {
            mMessage.SetCStr("");
            AppendFormat(mMessage, "Too many default arguments (expecting at most %d)\n",
                         static_cast<int>(mPositional.size()));
            return kResultTooMany;
        }
        cJBOptionRecord& record = mPositional[position];
        int result;
        if (position + 1 == mPositional.size() && IsRepeating(record.type)) {
            result = AppendListElement(record, word, evaluator);
            repeatTook = true;
        } else {
            result = ParseOptionValue(record, word, evaluator);
            ++position;
        }
        if (result != kResultOk)
            return result;
        ++cursor;
    }
    // Only the first record that received nothing is examined.
    size_t firstUnfilled = position + (repeatTook ? 1 : 0);
    if (firstUnfilled < mPositional.size() && mPositional[firstUnfilled].required) {
        mMessage.SetCStr("Not enough arguments");
        return kResultNotEnough;
    }
    return kResultOk;
}

int cJBOptionSet::ParseOption(const char* const*& cursor, const char* const* end, cIJBCommandParser* evaluator) {
    const char* name = *cursor + 1;
    ++cursor;
    if (mHelpAllowed && (EqualsNoCase(name, "help") || EqualsNoCase(name, "h")))
        return kResultHelp;
    cJBOption* option = nullptr;
    for (cJBOption& candidate : mOptions) {
        if (EqualsNoCase(name, std::string_view(candidate.name.Data(), candidate.name.Length()))) {
            option = &candidate;
            break;
        }
    }
    if (!option) {
        mMessage.SetCStr("");
        AppendFormat(mMessage, "Unknown option '%s'", name);
        return kResultUnknownOption;
    }
    SetBit(option->bit);
    int result = ParseOptionArguments(option->arguments, cursor, end, evaluator);
    if (result != kResultOk) {
        mMessage.AppendCStr(" in -");
        mMessage.AppendCStr(name);
    }
    return result;
}

int cJBOptionSet::ParseOptionArguments(cJBOptionList<cJBOptionRecord>& records, const char* const*& cursor,
                                       const char* const* end, cIJBCommandParser* evaluator) {
    size_t i = 0;
    bool repeatTook = false;
    while (cursor < end) {
        if (i >= records.size())
            return kResultOk;  // the rest goes back to the positional arguments
        const char* word = *cursor;
        if (IsOptionWord(word))
            break;
        int result;
        if (i + 1 == records.size() && IsRepeating(records[i].type)) {
            result = AppendListElement(records[i], word, evaluator);
            repeatTook = true;
        } else {
            result = ParseOptionValue(records[i], word, evaluator);
            ++i;
        }
        if (result != kResultOk)
            return result;
        ++cursor;
    }
    if (i < records.size() && records[i].required && !repeatTook) {
        int missing = 0;
        for (size_t k = i; k < records.size() && records[k].required; ++k)
            ++missing;
        mMessage.SetCStr("");
        AppendFormat(mMessage, "Not enough arguments: expecting at least %d more", missing);
        return kResultNotEnough;
    }
    return kResultOk;
}

int cJBOptionSet::ParseOptionValue(cJBOptionRecord& record, const char* word, cIJBCommandParser* evaluator) {
    SetBit(record.bit);
    uint32_t code = record.type;
    if (code & kJBOptionListFlag) {
        // Text elements point into the split list, so it is kept until the
        // next parse instead of dying with this call.
        cJBArgumentList local;
        const bool keep = record.destination && (code & kJBOptionTypeMask) == kJBOptionTypeCStr;
        cJBArgumentList& elements = keep ? mSplitLists.emplace_front() : local;
        elements.Parse(word, false, false);
        uint32_t n = 0;
        const char* const* table = nullptr;
        elements.GetArgv(n, table);
        for (uint32_t k = 0; k < n; ++k) {
            int result = AppendListElement(record, table[k], evaluator);
            if (result != kResultOk)
                return result;
        }
        return kResultOk;
    }
    if (code >= kJBOptionTypeFirstEnum) {
        uint32_t index = code - kJBOptionTypeFirstEnum;
        if (index < mTypes.size()) {
            int32_t value = 0;
            if (mTypes[index].lookup.HasName(word, value)) {
                if (record.destination)
                    *static_cast<int32_t*>(record.destination) = value;
                return kResultOk;
            }
            mMessage.SetCStr("");
            AppendFormat(mMessage, "Unknown enum '%s' of type %s", word, mTypes[index].name.CStr());
            return kResultBadEnum;
        }
    }
    if (code < kJBOptionTypeBool || code > kJBOptionTypeColorARGB) {
        mMessage.SetCStr("");
        AppendFormat(mMessage, "Unknown arg type %d", static_cast<int>(code));
        return kResultBadType;
    }
    void* dest = record.destination;
    if (!dest)
        return kResultOk;
    switch (code) {
    case kJBOptionTypeBool:
        *static_cast<bool*>(dest) = evaluator ? evaluator->EvaluateBool(word) : DecimalInt(word) != 0;
        break;
    case kJBOptionTypeInt:
        *static_cast<int32_t*>(dest) = evaluator ? evaluator->EvaluateInt(word) : DecimalInt(word);
        break;
    case kJBOptionTypeFloat:
        *static_cast<float*>(dest) =
            evaluator ? evaluator->EvaluateFloat(word) : static_cast<float>(DecimalDouble(word));
        break;
    case kJBOptionTypeDouble:
        *static_cast<double*>(dest) = evaluator ? evaluator->EvaluateFloat(word) : DecimalDouble(word);
        break;
    case kJBOptionTypeCStr: *static_cast<const char**>(dest) = word; break;
    case kJBOptionTypeString: static_cast<cXKString*>(dest)->SetCStr(word); break;
    default:
        // Vectors and colours need the evaluator: without one nothing is stored.
        if (!evaluator)
            break;
        float* out = static_cast<float*>(dest);
        switch (code) {
        case kJBOptionTypeVector2: evaluator->EvaluateVector2(out, word, 1); break;
        case kJBOptionTypeVector3: evaluator->EvaluateVector3(out, word, 1); break;
        case kJBOptionTypeVector4: evaluator->EvaluateVector4(out, word, 1); break;
        case kJBOptionTypeColorRGB: evaluator->EvaluateColor(out, word); break;
        case kJBOptionTypeColorRGBA: evaluator->EvaluateColorRGBA(out, word); break;
        case kJBOptionTypeColorARGB: evaluator->EvaluateColorARGB(out, word); break;
        default: break;
        }
        break;
    }
    return kResultOk;
}

int cJBOptionSet::AppendListElement(cJBOptionRecord& record, const char* word, cIJBCommandParser* evaluator) {
    void* dest = record.destination;
    if (!dest)
        return kResultOk;
    uint32_t element = record.type & kJBOptionTypeMask;
    if (element < kJBOptionTypeBool || element > kJBOptionTypeColorARGB) {
        mMessage.SetCStr("");
        AppendFormat(mMessage, "Unknown vector arg type %d", static_cast<int>(record.type));
        return kResultBadType;
    }
    switch (element) {
    case kJBOptionTypeBool:
        static_cast<cJBOptionList<bool>*>(dest)->push_back(evaluator ? evaluator->EvaluateBool(word)
                                                                     : DecimalInt(word) != 0);
        break;
    case kJBOptionTypeInt:
        static_cast<cJBOptionList<int32_t>*>(dest)->push_back(evaluator ? evaluator->EvaluateInt(word)
                                                                        : DecimalInt(word));
        break;
    case kJBOptionTypeFloat:
        static_cast<cJBOptionList<float>*>(dest)->push_back(
            evaluator ? evaluator->EvaluateFloat(word) : static_cast<float>(DecimalDouble(word)));
        break;
    case kJBOptionTypeDouble:
        static_cast<cJBOptionList<double>*>(dest)->push_back(evaluator ? evaluator->EvaluateFloat(word)
                                                                       : DecimalDouble(word));
        break;
    case kJBOptionTypeCStr: static_cast<cJBOptionList<const char*>*>(dest)->push_back(word); break;
    case kJBOptionTypeString: static_cast<cJBOptionList<cXKString>*>(dest)->emplace_back(word); break;
    case kJBOptionTypeVector2:
        if (evaluator) {
            cJBVector2 v;
            float f[2] = {0.0f, 0.0f};
            evaluator->EvaluateVector2(f, word, 1);
            v.x = f[0], v.y = f[1];
            static_cast<cJBOptionList<cJBVector2>*>(dest)->push_back(v);
        }
        break;
    case kJBOptionTypeVector3:
    case kJBOptionTypeColorRGB:
        if (evaluator) {
            float f[3] = {0.0f, 0.0f, 0.0f};
            if (element == kJBOptionTypeVector3)
                evaluator->EvaluateVector3(f, word, 1);
            else
                evaluator->EvaluateColor(f, word);
            cJBVector3 v;
            v.x = f[0], v.y = f[1], v.z = f[2];
            static_cast<cJBOptionList<cJBVector3>*>(dest)->push_back(v);
        }
        break;
    default:
        if (evaluator) {
            float f[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            if (element == kJBOptionTypeVector4)
                evaluator->EvaluateVector4(f, word, 1);
            else if (element == kJBOptionTypeColorRGBA)
                evaluator->EvaluateColorRGBA(f, word);
            else
                evaluator->EvaluateColorARGB(f, word);
            cJBVector4 v;
            v.x = f[0], v.y = f[1], v.z = f[2], v.w = f[3];
            static_cast<cJBOptionList<cJBVector4>*>(dest)->push_back(v);
        }
        break;
    }
    return kResultOk;
}

// ---------------------------------------------------------------- help

const char* cJBOptionSet::GetHelpText(const char* commandName, int level) {
    cXKString text;
    FormatHelp(commandName, text, level);
    mMessage.Swap(text);
    return mMessage.CStr();
}

void cJBOptionSet::FormatHelp(const char* commandName, cXKString& out, int level) const {
    const char* name = commandName ? commandName : "";
    if (level == 0) {
        AppendFormat(out, "%s, %s", name, mBrief.CStr());
        return;
    }
    const bool html = level == 2;
    if (html) {
        AppendFormat(out, "<tr><td><a name=\"%s\"></a><b>%s</b> ", name, name);
        FormatArgumentList(mPositional, out, level);
        out.AppendCStr("<br><blockquote><p>");
        AppendLines(out, mFull.CStr(), "");
        out.AppendCStr(" Options:</p>");
        for (const cJBOption& option : mOptions) {
            AppendFormat(out, "<b>-%s</b> ", option.name.CStr());
            FormatArgumentList(option.arguments, out, level);
            out.AppendCStr("<br><blockquote>");
            AppendLines(out, option.description.CStr(), "");
            out.AppendCStr("</blockquote>");
        }
        if (!mTypes.empty()) {
            out.AppendCStr("\n<p>Types:</p>");
            FormatEnumTypes(out, "", level);
        }
        out.AppendCStr("</blockquote></td></tr>");
        return;
    }
    AppendFormat(out, "%s ", name);
    FormatArgumentList(mPositional, out, level);
    AppendLines(out, mFull.CStr(), "    ");
    out.AppendCStr("\n    Options:\n");
    for (const cJBOption& option : mOptions) {
        AppendFormat(out, "    -%s ", option.name.CStr());
        FormatArgumentList(option.arguments, out, level);
        AppendLines(out, option.description.CStr(), "        ");
    }
    if (!mTypes.empty())
        FormatEnumTypes(out, "    ", level);
}

void cJBOptionSet::FormatArgumentList(const cJBOptionList<cJBOptionRecord>& records, cXKString& out,
                                      int level) const {
    const bool html = level == 2;
    if (html)
        out.AppendCStr("<i>");
    int open = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const cJBOptionRecord& record = records[i];
        if (i > 0)
            out.AppendCStr(" ");
        if (!record.required) {
            out.AppendCStr("[");
            ++open;
        }
        out.AppendCStr(html ? "&lt;" : "<");
        const char* list = (record.type & kJBOptionRepeatFlag) == kJBOptionListFlag ? "[]" : "";
        if (record.name.Length() != 0)
            AppendFormat(out, "%s:%s%s", record.name.CStr(), TypeName(record.type), list);
        else
            AppendFormat(out, "%s%s", TypeName(record.type), list);
        out.AppendCStr(html ? "&gt;" : ">");
        if (IsRepeating(record.type))
            out.AppendCStr(" ...");
    }
    for (; open > 0; --open)
        out.AppendCStr("]");
    if (html)
        out.AppendCStr("</i>");
    out.AppendCStr("\n");
}

void cJBOptionSet::FormatEnumTypes(cXKString& out, const char* prefix, int level) const {
    out.AppendCStr("\n");
    for (const cJBOptionType& type : mTypes) {
        if (level == 2)
            AppendFormat(out, "<p><b>%s</b></p><blockquote><i>", type.name.CStr());
        else
            AppendFormat(out, "%s%s:\n", prefix, type.name.CStr());
        for (const cJBOptionEnumPair* pair = type.source; pair && pair->name; ++pair) {
            if (level == 2)
                AppendFormat(out, "%s</br>\n", pair->name);
            else
                AppendFormat(out, "%s   %s\n", prefix, pair->name);
        }
        if (level == 2)
            out.AppendCStr("</i></blockquote>");
    }
}
