#pragma once
// A program's command line, kept both as one text and as a list of
// arguments, with the switch lookups that start-up code asks for. Switches
// start with '/', '-' or '\' and are written "name:value", or as a single
// letter with the value attached directly ("-ofile.txt").

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"
#include "framework/system/h/JBMemory.h"
#include "framework/text/h/JBString.h"

constexpr uint32_t kJBIID_cIJBCommandLine = 0xA31E539C;

class cIJBCommandLine : public cIJBUnknown {
public:
    virtual int GetArgCount() const = 0;
    // The argument's text; the empty text for an index outside the list.
    virtual const char* GetArg(int index) const = 0;
    virtual bool GetText(cIJBString& out) const = 0;
    // Index of the first argument equal to / containing text, or -1.
    virtual int FindArg(const char* text, bool caseSensitive) const = 0;
    virtual int FindArgContaining(const char* text, bool caseSensitive) const = 0;
    // "/name:value" (name without case). out receives the value; with
    // stripQuotes a value enclosed in quotes (" or ') loses them. Not found:
    // false, out unchanged.
    virtual bool FindSwitch(const char* name, cIJBString& out, bool stripQuotes) const = 0;
    // "/name" alone, or "/name:value".
    virtual bool HasSwitch(const char* name) const = 0;
    // "/x" (out unchanged) or "/xvalue" (out receives value); the letter in
    // either case. With stripQuotes, /x"value" gives value.
    virtual bool FindSwitchLetter(char letter, cIJBString& out, bool stripQuotes) const = 0;
    // First argument at or after start that is exactly a switch character and
    // the name (without case) / the letter (either case); -1 when none. A
    // negative start counts as 0.
    virtual int FindSwitchIndex(const char* name, int start) const = 0;
    virtual int FindSwitchLetterIndex(char letter, int start) const = 0;
    // Positions outside the list are clamped (front for negative, end for
    // too large); RemoveArg does nothing for a negative index or an empty
    // list. Both rebuild the text and return true.
    virtual bool InsertArg(const char* text, int position) = 0;
    virtual bool RemoveArg(int index) = 0;
    virtual ~cIJBCommandLine() = default;
    // The argument as a string, or an empty string outside the list. No
    // reference is taken.
    virtual const cIJBString& GetArgString(int index) const = 0;
};

class cJBCommandLine final : public cIJBCommandLine, public cJBHeapObject {
public:
    using ArgList = std::vector<cXKString, JBAllocator<cXKString>>;

    cJBCommandLine();
    // Keeps the text and splits it into arguments.
    explicit cJBCommandLine(const char* text);
    cJBCommandLine(const char* text, uint32_t length);
    // Copies the text and the arguments of any command line.
    explicit cJBCommandLine(const cIJBCommandLine& other);
    // The arguments as the system handed them to main, kept as they are; the
    // text is rebuilt from them.
    cJBCommandLine(int argc, const char* const* argv);
    cJBCommandLine(const cJBCommandLine& other);
    cJBCommandLine& operator=(const cJBCommandLine& other);
    cJBCommandLine& AssignFrom(const cJBCommandLine& other) { return *this = other; }
    ~cJBCommandLine() override;

    // cIJBUnknown
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    // cIJBCommandLine
    int GetArgCount() const override;
    const char* GetArg(int index) const override;
    bool GetText(cIJBString& out) const override;
    int FindArg(const char* text, bool caseSensitive) const override;
    int FindArgContaining(const char* text, bool caseSensitive) const override;
    bool FindSwitch(const char* name, cIJBString& out, bool stripQuotes) const override;
    bool HasSwitch(const char* name) const override;
    bool FindSwitchLetter(char letter, cIJBString& out, bool stripQuotes) const override;
    int FindSwitchIndex(const char* name, int start) const override;
    int FindSwitchLetterIndex(char letter, int start) const override;
    bool InsertArg(const char* text, int position) override;
    bool RemoveArg(int index) override;
    const cIJBString& GetArgString(int index) const override;

    // Replaces the text and splits it again.
    void SetText(const char* text, uint32_t length);
    const ArgList& Args() const { return mArgs; }

private:
    void RebuildText();

    uint32_t mRefCount = 0;
    ArgList mArgs;
    cXKString mText;
    cXKString mEmpty;
};

// Splits a command line: arguments are separated by runs of blanks, tabs and
// line feeds outside double quotes; an argument enclosed in double quotes
// loses them, quotes inside an argument stay. length kJBNpos: a C string.
void SplitCommandLine(const char* text, uint32_t length, cJBCommandLine::ArgList& out);

// The arguments joined by one blank, those holding a blank, tab or line feed
// enclosed in double quotes.
void JoinCommandLine(const cJBCommandLine::ArgList& args, cIJBString& out);

// Makes the program's full path the first argument: it replaces argument 0
// when both name the same program (file names compared without folder,
// extension or case), else it goes in front. A null path means the running
// program's own path.
void PutProgramPathFirst(cIJBCommandLine& commandLine, const char* path);
