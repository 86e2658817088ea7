#pragma once
// Text tokens: the "$Me", "$Money:0" and 46 other names that texts shown to
// the player carry, and what they expand to. The expander is written against
// a source of values (cQHTextTokenSource) so that the rules can be run with
// any world behind them; cQHObjectInstance::ExpandTextTokens binds it to the
// object, its frame and the game's components.

#include <cstdint>
#include <string>

class cIJBString;
class cIJBUnknown;
class cIQHObjectInstance;
class cQHTreeStackFrame;

// No expansion makes a text longer than this; a replacement that would is
// not made and the token stays.
constexpr std::size_t kQHMaxExpandedTextLength = 65535;

// Text groups the tokens read localized texts from.
constexpr uint32_t kQHTokenGroupShared = 0x7F96C284;
constexpr uint32_t kQHTokenGroupBehaviour = 0x7FE59FD0;
constexpr uint32_t kQHTokenGroupGlobal = 0x7FD46CD0;
constexpr uint32_t kQHTokenGroupWords = 0x7FA7DC7C;

// Where a token reads from. Every lookup answers false when what it names is
// missing; the token then stays in the text.
class cQHTextTokenSource {
public:
    virtual ~cQHTextTokenSource() = default;

    // The calling frame's locals; no frame has no locals.
    virtual bool HasFrame() = 0;
    virtual int32_t GetLocalCount() = 0;
    virtual int16_t GetLocal(int32_t index) = 0;
    // The subject id (the frame's stack object when 0 was given).
    virtual int16_t GetSubject() = 0;

    // Neighbours by id; which: 0 the name, 1 the first name, 2 the last name.
    virtual bool HasNeighbour(int16_t id) = 0;
    virtual bool GetNeighbourText(int16_t id, int32_t which, std::string& out) = 0;
    virtual bool GetNeighbourFamily(int16_t id, int32_t& family) = 0;
    // Records the neighbour in the outputs ("$Neighbor", "$FullName").
    virtual void SetNeighbourOutputs(int16_t id) = 0;

    virtual bool GetFamilyName(int32_t family, std::string& out) = 0;
    virtual bool GetFamilyAssets(int32_t family, int32_t& out) = 0;
    virtual bool GetFamilySecondValue(int32_t family, int16_t& out) = 0;
    virtual bool GetFamilyLot(int32_t family, int32_t& lot) = 0;
    // Records the family's second value in the second output word.
    virtual void SetFamilyOutput(int16_t value) = 0;
    virtual bool GetNeighbourhoodName(int32_t index, std::string& out) = 0;
    virtual bool GetPrimaryNeighbourhoodName(std::string& out) = 0;
    virtual bool GetLotName(int32_t lot, std::string& out) = 0;
    virtual bool GetGroupName(int32_t group, std::string& out) = 0;

    // The GUID of the token at a position of a personal (owner: neighbour id)
    // or family (owner: family id) inventory's counted or singular list.
    virtual bool GetInventoryTokenGuid(bool family, int32_t owner, bool counted, int32_t position,
                                       uint32_t& guid) = 0;
    virtual bool GetCatalogText(uint32_t guid, bool description, std::string& out) = 0;

    // This object.
    virtual bool GetMyName(std::string& out) = 0;
    // Whether this object is a person, and its neighbour id.
    virtual bool IsMePerson() = 0;
    virtual int16_t GetMyNeighbourId() = 0;
    // Objects on the lot by id.
    virtual bool GetObjectDisplayName(int16_t id, std::string& out) = 0;
    virtual bool GetObjectCatalogName(int16_t id, std::string& out) = 0;
    // which: 0 the group of its record, 1 its private group, 2 the group of
    // its semi-global record; false when the object is missing, in which case
    // `exists` is false too.
    virtual bool GetObjectGroup(int16_t id, int32_t which, uint32_t& group, bool& exists) = 0;
    virtual bool IsPersonObject(int16_t id) = 0;
    // Records the object in the person output ("$Object").
    virtual void SetObjectOutput(int16_t id) = 0;
    // The frame's stack object's attribute; false without a stack object or
    // past its attribute count.
    virtual bool GetStackObjectAttribute(int32_t index, int16_t& value) = 0;

    // A want or fear entry of a person object: its description or help text.
    virtual bool GetWantText(int16_t person, bool fear, bool help, int32_t entry, std::string& out) = 0;
    virtual bool FormatPropertyValue(const std::string& name, std::string& out) = 0;

    virtual bool GetLocalizedText(uint32_t table, uint32_t index, uint32_t group, std::string& out) = 0;
    virtual std::string FormatNumber(int32_t value) = 0;
    virtual std::string FormatHour(int32_t hour) = 0;
    virtual std::string ComposeFullName(const std::string& first, const std::string& last) = 0;
};

// The match of one token: position, length (token and the numbers read) and
// the two numbers (-1 when absent). A ':' after the token is consumed even
// without digits, then a second ':' likewise.
struct sQHTokenMatch {
    int32_t position = -1;
    uint32_t length = 0;
    int32_t first = -1;
    int32_t second = -1;
};
sQHTokenMatch QHFindTextTokenWithNumbers(const std::string& text, const char* token, uint32_t start);

// Expands every token of text in place. Raises behaviour error 28 for
// "$TokenNameLocal" when this object is not a person.
void QHExpandTextTokens(std::string& text, cQHTextTokenSource& source);

// The object-bound form of the object interface's operation.
void QHExpandObjectTextTokens(cIQHObjectInstance& me, cIJBString& text, int16_t subject, cQHTreeStackFrame* frame,
                              int16_t* idPair, cIJBUnknown** personOut);

// The application property of that name, formatted: text copied, 32-bit
// integers number-formatted, floats with "%f"; false for a missing property
// or another type.
bool QHFormatPropertyValue(const char* name, cIJBString& out);

// The names the tokens read that the neighbourhood, its families, lots and
// inventories, the object catalog and the want simulator own. The
// neighbourhood and people code implement it and hand it down through the
// component table (QHVMServices.h).
class cIQHTextTokenNames {
public:
    virtual bool GetFamilyName(int32_t family, cIJBString& out) = 0;
    virtual bool GetFamilyAssets(int32_t family, int32_t& out) = 0;
    virtual bool GetFamilySecondValue(int32_t family, int16_t& out) = 0;
    virtual bool GetFamilyLot(int32_t family, int32_t& lot) = 0;
    virtual bool GetNeighbourhoodName(int32_t index, cIJBString& out) = 0;
    virtual bool GetPrimaryNeighbourhoodName(cIJBString& out) = 0;
    virtual bool GetLotName(int32_t lot, cIJBString& out) = 0;
    virtual bool GetGroupName(int32_t group, cIJBString& out) = 0;
    virtual bool GetInventoryTokenGuid(bool family, int32_t owner, bool counted, int32_t position,
                                       uint32_t& guid) = 0;
    virtual bool GetCatalogText(uint32_t guid, bool description, cIJBString& out) = 0;
    // The want or fear list entry of a person object (description formatted
    // with 0, 10, 10, or its help text).
    virtual bool GetWantText(cIQHObjectInstance* person, bool fear, bool help, int32_t entry, cIJBString& out) = 0;

protected:
    ~cIQHTextTokenNames() = default;
};
