#pragma once
// One command line split into its words: the leading default arguments and
// the switches ("-name") each with the words that follow it. Commands read
// their arguments by index, by count with a range check or by switch name,
// and may demand that every switch given was handled. Quotes and
// parentheses group words; their outer characters are dropped.

#include <cstdint>
#include <string>
#include <vector>

class cJBArgumentList {
public:
    cJBArgumentList();
    cJBArgumentList(const cJBArgumentList& other);
    cJBArgumentList& operator=(const cJBArgumentList& other);

    // Replaces the contents with the words of text. With hasCommandName the
    // first word is the command and not a default argument; caseSensitive
    // decides how switch names compare. Throws cError on malformed text,
    // keeping what was read before the fault.
    virtual void Parse(const char* text, bool hasCommandName, bool caseSensitive);
    // Hands out the next unused occurrence of a switch that takes no
    // arguments; false when none is left.
    virtual bool HasSwitch(const char* name);
    // Hands out the next unused occurrence of a switch with between minimum
    // and maximum arguments: the address of its first argument's token entry
    // (count receives how many), or null when none is left.
    virtual const char* const* GetSwitchArguments(const char* name, uint32_t* count, uint32_t minimum,
                                                  uint32_t maximum);
    virtual const char* const* GetSwitchArgumentsExactly(const char* name, uint32_t n);
    virtual const char* GetArgument(uint32_t index) const;
    virtual void GetArgv(uint32_t& count, const char* const*& table) const;
    virtual uint32_t GetArgumentLength(uint32_t index) const;
    // Every word, switch words and the command name included.
    virtual uint32_t GetCount() const;
    // The words before the first switch, the command name excluded.
    virtual uint32_t GetDefaultCount() const;
    virtual uint32_t GetSwitchCount() const;
    // The default arguments' token entries (null when there are none), after
    // checking their count against minimum and maximum.
    virtual const char* const* GetDefaultArguments(uint32_t* count, uint32_t minimum, uint32_t maximum) const;
    virtual const char* const* GetDefaultArgumentsExactly(uint32_t n) const;
    // Whether an unused occurrence remains; uses nothing up.
    virtual bool IsSwitchPresent(const char* name) const;
    virtual uint32_t CountUnusedSwitches() const;
    virtual void GetUnusedSwitches(std::vector<std::string>& names) const;
    // Throws "Unhandled switches: ..." when any occurrence is unused.
    virtual void CheckAllSwitchesUsed() const;
    virtual ~cJBArgumentList();

private:
    struct Switch {
        const char* name;
        uint32_t firstArgument;  // token index of the word after the switch
        uint32_t argumentCount;
        bool consumed;
    };

    void CopyFrom(const cJBArgumentList& other);
    // Index in mSwitches of the first unused occurrence of name, or -1.
    int32_t FindUnused(const char* name) const;

    std::vector<char> mBuffer;
    uint32_t mDefaultCount = 0;
    bool mHasCommandName = false;
    bool mCaseSensitive = false;
    std::vector<const char*> mTokens;  // then the end entry once parsing succeeded
    uint32_t mTokenCount = 0;
    std::vector<Switch> mSwitches;
};
