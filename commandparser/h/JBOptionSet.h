#pragma once
// Typed argument declarations of commands. A command declares its arguments
// once, in its constructor, as a brief text and a list of declaration
// texts in a small grammar, each with pointers to the command's own fields;
// each execution hands the argument list to the option set, which checks the
// words against the declaration, converts them by type (through the parser's
// evaluation operations, so arguments may be expressions), stores them and
// sets bits in its bits word. The same declaration gives the command's help
// as a one-line summary, plain text or an HTML table row.
//
// Declaration grammar (one text per argument group):
//   "<name:type> [<name:type> [<type>]]"    positional arguments
//   "-option^ <name:type> <type> ..."       an option word and its arguments
// A token is "%b", "%d", "%f", "%g", "%s", or "<type>" / "<name:type>"; a
// type name ending in "[]" is a list. "[" opens an optional group, "]"
// closes it; a token ending in "^" (inside the brackets) takes a bit number;
// "..." repeats the last token. Every token takes one destination item (may
// be null), then its bit number when marked; each declaration ends with
// its description. An item ":name" followed by a cJBOptionEnumPair table
// declares an enumeration type usable by name in later declarations.
//
// Destinations by type (lists: cJBOptionList of the element in brackets):
//   bool bool (bool, packed)        int int32_t            float float
//   double double                   cstr const char* (points into the
//   argument list; valid while it lives; elements split from one list word
//   stay valid until the next parse)                       string cXKString
//   vector2 float[2] (cJBVector2)   vector3, colorRGB float[3] (cJBVector3)
//   vector4, colorRGBA, colorARGB float[4] (cJBVector4)    enum int32_t

#include <cstdarg>
#include <cstdint>
#include <forward_list>
#include <vector>

#include "commandparser/h/JBOptionEnum.h"
#include "framework/system/h/JBMemory.h"
#include "framework/text/h/JBString.h"

class cIJBCommandParser;
class cJBArgumentList;

template <class T>
using cJBOptionList = std::vector<T, JBAllocator<T>>;

// Type codes: the low 14 bits select the type; kJBOptionListFlag marks a
// list and kJBOptionRepeatFlag (which includes it) a repeating argument.
enum : uint32_t {
    kJBOptionTypeInvalid = 0,
    kJBOptionTypeBool = 1,
    kJBOptionTypeInt = 2,
    kJBOptionTypeFloat = 3,
    kJBOptionTypeDouble = 4,
    kJBOptionTypeCStr = 5,
    kJBOptionTypeString = 6,
    kJBOptionTypeVector2 = 7,
    kJBOptionTypeVector3 = 8,
    kJBOptionTypeVector4 = 9,
    kJBOptionTypeColorRGB = 10,
    kJBOptionTypeColorRGBA = 11,
    kJBOptionTypeColorARGB = 12,
    kJBOptionTypeFirstEnum = 13,  // 13 + i: the option set's i-th enumeration
    kJBOptionTypeMask = 0x3FFF,
    kJBOptionListFlag = 0x4000,
    kJBOptionRepeatFlag = 0xC000,
};

// One declared argument, positional or of an option.
struct cJBOptionRecord {
    uint32_t type = kJBOptionTypeInvalid;
    cXKString name;              // empty when the token gave only a type
    void* destination = nullptr;  // into the command; may be null
    bool required = false;
    int32_t bit = -1;            // -1: none
};

// One option, a word "-name" on the command line.
struct cJBOption {
    cXKString name;  // without "-" and "^"
    cXKString description;
    cJBOptionList<cJBOptionRecord> arguments;
    int32_t bit = -1;
};

// One enumeration type.
struct cJBOptionType {
    cXKString name;  // without the leading ':'
    cJBOptionEnum lookup;                       // exact-case matches
    const cJBOptionEnumPair* source = nullptr;  // not owned; help order
};

class cJBOptionSet {
public:
    // Results of ParseArgumentVector.
    enum : int {
        kResultOk = 0,
        kResultHelp = 1,
        kResultNotEnough = 2,
        kResultTooMany = 3,
        kResultBadType = 4,
        kResultUnknownOption = 5,
        kResultBadEnum = 6,
    };
    // Results of Define.
    enum : int {
        kDefineOk = 0,
        kDefineUnbalanced = 1,
        kDefineMisplacedEllipsis = 2,
    };

    explicit cJBOptionSet(bool helpAllowed = true);
    cJBOptionSet(const cJBOptionSet&) = delete;
    cJBOptionSet& operator=(const cJBOptionSet&) = delete;
    ~cJBOptionSet();

    // The brief text, then items ended by a null text (see the grammar
    // above). Earlier definitions are discarded first; items read before a
    // grammar fault stay defined.
    int Define(const char* brief, ...);
    // Parses the list's words; any non-zero result (help included) is thrown
    // as nJBCommandParser::cError carrying the message. The evaluator may be
    // null: numbers then use plain decimal conversion and vectors and
    // colours are not stored.
    void ParseArguments(const cJBArgumentList& args, cIJBCommandParser* evaluator);
    // Token 0 is the command name. Returns a result code and leaves the
    // message. Exceptions of the evaluator and of list splitting pass through.
    int ParseArgumentVector(uint32_t count, const char* const* tokens, cIJBCommandParser* evaluator);
    // Help level 0 (one line), 1 (plain text) or 2 (HTML table row) into the
    // message; the text stays valid until the message next changes.
    const char* GetHelpText(const char* commandName, int level);
    void FormatHelp(const char* commandName, cXKString& out, int level) const;

    uint32_t TypeCodeFromName(const char* typeName) const;
    // The help name of a type code: "invalid", "bool", ..., an enumeration's
    // name, or "unknown".
    const char* TypeName(uint32_t code) const;

    const char* GetMessage() const { return mMessage.CStr(); }
    const cJBOptionList<cJBOptionRecord>& GetPositional() const { return mPositional; }
    const cJBOptionList<cJBOption>& GetOptions() const { return mOptions; }

    // Cleared by every parse; bit n (mod 32) is set when an option or
    // argument declared with bit n was met.
    uint32_t mBits = 0;

private:
    void Reset();
    int DefineItems(va_list& items);
    void ParseArgumentToken(const char* token, uint32_t& code, cXKString& name) const;
    int ParseOption(const char* const*& cursor, const char* const* end, cIJBCommandParser* evaluator);
    int ParseOptionArguments(cJBOptionList<cJBOptionRecord>& records, const char* const*& cursor,
                             const char* const* end, cIJBCommandParser* evaluator);
    int ParseOptionValue(cJBOptionRecord& record, const char* word, cIJBCommandParser* evaluator);
    int AppendListElement(cJBOptionRecord& record, const char* word, cIJBCommandParser* evaluator);
    void SetBit(int32_t bit);
    void FormatArgumentList(const cJBOptionList<cJBOptionRecord>& records, cXKString& out, int level) const;
    void FormatEnumTypes(cXKString& out, const char* prefix, int level) const;

    cXKString mBrief;
    cXKString mFull;
    cJBOptionList<cJBOptionRecord> mPositional;
    cJBOptionList<cJBOption> mOptions;
    cJBOptionList<cJBOptionType> mTypes;
    bool mHelpAllowed;
    cXKString mMessage;
    // Lists split from one word for cstr list destinations; their texts stay
    // valid until the next parse.
    std::forward_list<cJBArgumentList> mSplitLists;
};
