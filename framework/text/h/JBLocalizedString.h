#pragma once
// Text that comes from the text-list resources of the installed language,
// and small helpers of the user interface around it: the already-running
// message in the current language, the mask of installed content locations
// and the evaluation of vector expressions.

#include <cstdint>

#include "framework/glue/h/JBWin.h"
#include "framework/kernel/h/JBUnknown.h"
#include "framework/text/h/JBString.h"

struct cJBResourceKey;
struct cJBVector3;

// Text lists: the resource type, and the instance of entry index of table
// table: (table << 16) | (index & 0xFFFF).
constexpr uint32_t kJBResourceTypeTextList = 0x2026960B;
// A framework string whose text is loaded from a text-list resource. Every
// constructor that takes a key loads at once; a missing resource leaves the
// text empty and the string not loaded.
class cXKLocalizedString : public cXKString {
public:
    cXKLocalizedString();
    explicit cXKLocalizedString(const cJBResourceKey& key);
    cXKLocalizedString(uint32_t table, uint32_t index, uint32_t group,
                       uint32_t type = kJBResourceTypeTextList);
    cXKLocalizedString(uint32_t table, uint32_t index, uint32_t group, uint8_t option,
                       uint32_t type);
    // From an instance id that already combines table and index.
    static cXKLocalizedString FromInstance(uint32_t group, uint32_t instance,
                                           uint32_t type = kJBResourceTypeTextList);
    cXKLocalizedString(const cXKLocalizedString& other);
    cXKLocalizedString& operator=(const cXKLocalizedString& other);
    ~cXKLocalizedString() override;

    // Asks the resource manager for the text again. Bullets (U+2022) in the
    // resource become zero-width spaces (U+200B): the text lists mark
    // optional line breaks with them.
    bool Load();
    bool IsLoaded() const { return mLoaded; }
    void GetKey(cJBResourceKey& out) const;
    uint8_t GetOption() const { return mOption; }

private:
    uint32_t mType = 0;
    uint32_t mGroup = 0;
    uint32_t mInstance = 0;
    uint32_t mInstanceHigh = 0;
    bool mLoaded = false;
    uint8_t mOption = 0;
};

// The request to close the program and its tools before starting it again,
// in the locale service's current language (English without the service).
bool GetAlreadyRunningMessage(cIJBString& out);

// 1 << (n mod 32).
uint32_t BitMask(uint32_t n);
// Bits 0-4: the content locations whose folders exist. Asked through the
// directory test handed to SetContentLocationTest (none: nothing is
// installed); a non-zero mask is remembered.
uint32_t GetInstalledContentMask();
bool IsContentInstalled(uint32_t mask);
// The application's answer to "does content location n exist". Setting it
// forgets the remembered mask.
using JBContentLocationTestFn = bool (*)(uint32_t location);
void SetContentLocationTest(JBContentLocationTestFn test);

// The command language's expression evaluator, handed down when it starts.
// It returns false on a syntax error; otherwise components receives up to
// four values and count how many the result has.
using JBEvaluateExpressionFn = bool (*)(const char* text, float* components, uint32_t& count);
void SetExpressionEvaluator(JBEvaluateExpressionFn evaluator);
// Evaluates text as a three-component vector. False (out unchanged) without
// an evaluator, on a syntax error or for a result of another size.
bool EvaluateVector3(const char* text, cJBVector3& out);

// ---------------------------------------------------------------- value text

// Readers of the value texts that conditions and tunables compare with
// properties. Each accepts the whole text (surrounding spaces allowed) or
// fails and leaves out unchanged.
// "true"/"false", "yes"/"no", "on"/"off" (any case) or an integer (non-zero
// is true).
bool JBReadBoolValue(const char* text, bool& out);
// A decimal number with '.' whatever the language; saturates to the float
// range.
bool JBReadFloatValue(const char* text, float& out);
// Decimal with an optional sign, or hexadecimal after "0x"; false outside
// the 32-bit range.
bool JBReadSint32Value(const char* text, int32_t& out);
bool JBReadUint32Value(const char* text, uint32_t& out);

// While the cheat manager runs, the value texts of window conditions are
// expressions of the command language, read by its parser; it hands its
// readers down when it starts and takes them back when it stops. Each
// answers false for a text the parser rejects. Null restores the plain
// readers above.
struct sJBValueReaders {
    bool (*readBool)(const char* text, bool& out);
    bool (*readFloat)(const char* text, float& out);
    bool (*readSint32)(const char* text, int32_t& out);
    bool (*readUint32)(const char* text, uint32_t& out);
};
void SetValueReaders(const sJBValueReaders* readers);

// ---------------------------------------------------------------- resource keys

class Any;
class cXKPropertyHolderBase;

// Reads "<prefix>restypeid", "<prefix>groupid" and "<prefix>id" (unsigned
// 32-bit properties) into the type, group and instance of key; a missing one
// leaves its word. A group that is unset (0xFFFFFFFF) or local (top byte
// 0x7F) is resolved against context, when given: a game segment (it answers
// cIQHPersistDBSegment), whose own group replaces the group when it is unset
// or the local id the persistence system gives the segment, unless the
// segment is a package that keeps no group of its own. Always true.
bool ReadResourceKeyProperties(cJBResourceKey& key, const char* prefix,
                               cXKPropertyHolderBase& properties, cIJBUnknown* context);
// Writes the three properties. A group of 0x6Fxxxxxx is stored as the local
// group id of the segment holding the key, when one holds it. Always true.
bool WriteResourceKeyProperties(const cJBResourceKey& key, const char* prefix,
                                cXKPropertyHolderBase& properties);

// ---------------------------------------------------------------- user data

// The application's directory lookup: true with the path in out when the
// directory id is known. Handed down at start-up; none: nothing is known.
using JBUserDirectoryFn = bool (*)(uint32_t id, cIJBString& out);
void SetUserDirectoryLookup(JBUserDirectoryFn lookup);

constexpr uint32_t kJBUserDataDirectory = 0x2BCFCE83;

// An object that takes named text variables (the lighting configuration).
class cIJBVariableTarget : public cIJBUnknown {
public:
    virtual bool SetVariable(const char* name, const char* value) = 0;

protected:
    ~cIJBVariableTarget() = default;
};

// Gives the target "USER_DATA" = the user-data directory, when it is known.
void SetUserDataVariable(cIJBVariableTarget* target);

// ---------------------------------------------------------------- windows

constexpr uint32_t kJBSID_AppProperties = 0x0AC1887E;
constexpr uint32_t kJBIID_cIQHAppProperties = 0x6BB22F38;
constexpr uint32_t kJBSID_WinScriptService = 0x5A356E15;
constexpr uint32_t kJBIID_cIJBWinScriptService = 0xFA3562FA;
constexpr uint32_t kJBIID_cIJBWinScriptReader = 0x7A4A48ED;
constexpr uint32_t kJBIID_cIJBButton = 0x00008810;
constexpr uint32_t kJBIID_cIJBTextEdit = 0x231A1C57;
constexpr uint32_t kJBIID_cIJBWinValue = 0x4B42DA53;

// Window properties read by the helpers below (variants).
constexpr uint32_t kJBWinPropAnnounce = 0x030000EF;       // true: announce creation
constexpr uint32_t kJBWinPropFlag1Condition = 0x030000F0;  // sets window flag 1
constexpr uint32_t kJBWinPropFlag2Condition = 0x030000F1;  // sets window flag 2
constexpr uint32_t kJBWinPropKeepCondition = 0x030000F2;   // false: window removed
constexpr uint32_t kJBWinPropNotifyText = 0x030000F3;      // sent with the window

// Framework messages of these helpers.
constexpr uint32_t kJBMsgWindowCreated = 0x0E9DD622;    // interface slot: the window
constexpr uint32_t kJBMsgWindowNotify = 0x0F70F296;     // string: text; interface: window
constexpr uint32_t kJBMsgConditionQuery = 0x8E9DCE8E;   // string: name; interface: value
constexpr uint32_t kJBWindowScriptGroup = 0xA99D8A11;

class cIJBButton : public cIJBUnknown {
public:
    virtual cIJBWin* GetWindow() = 0;

protected:
    ~cIJBButton() = default;
};

// A child control of a text edit that carries a 32-bit value.
class cIJBWinValue : public cIJBUnknown {
public:
    virtual bool GetValue(uint32_t& out) = 0;

protected:
    ~cIJBWinValue() = default;
};

class cIJBTextEdit : public cIJBUnknown {
public:
    virtual cIJBWin* GetWindow() = 0;
    // The controls the edit works with: value 1 and the others.
    virtual void AttachPrimaryControl(cIJBWinValue* control) = 0;
    virtual void AttachSecondaryControl(cIJBWinValue* control) = 0;

protected:
    ~cIJBTextEdit() = default;
};

// A tree of windows read from a window script.
class cIJBWinTree : public cIJBUnknown {
public:
    virtual cIJBWin* GetTopWindow(uint32_t index) = 0;  // no reference added
    virtual void Shut(uint32_t how) = 0;
    virtual uint32_t GetTopWindowCount() = 0;

protected:
    ~cIJBWinTree() = default;
};

class cIJBWinScriptService : public cIJBUnknown {
public:
    // A new tree with one reference, or null.
    virtual cIJBWinTree* ReadWindowTree(const cJBResourceKey& key) = 0;

protected:
    ~cIJBWinScriptService() = default;
};

class cIJBWinScriptReader : public cIJBUnknown {
public:
    virtual void SetArgument(JBWord argument) = 0;
    virtual void SetOption(JBWord option) = 0;

protected:
    ~cIJBWinScriptReader() = default;
};

class cIQHAppProperties : public cIJBUnknown {
public:
    virtual cXKPropertyHolderBase* GetProperties() = 0;  // no reference added

protected:
    ~cIQHAppProperties() = default;
};

// Evaluates the condition under property id of the window: tests
// name=value / name!=value joined by "and" / "or". A test reads the
// application property of that name, or asks the game by message when
// there is none. result enters as the starting value for a leading
// connective. False (result unusable) when the window lacks the property or
// the text cannot be evaluated.
bool EvaluateWindowCondition(uint32_t propertyId, cIJBWin* window, bool& result);
// Sets window flags 1 and 2 from their conditions and sends the window's
// notification text; true when any of the three applied.
bool ApplyWindowConditions(cIJBWin* window);
// Builds the window tree of window script instance (screen-size variant:
// the group named after the screen size, when the resources have it),
// applies the conditions of its top windows and removes those whose keep
// condition is false. The tree goes to out, or is shut when out is null.
bool CreateWindowFromScript(uint32_t instance, JBWord readerArgument, cIJBWinProc* owner,
                            cIJBWinTree** out, bool screenSizeVariant);
