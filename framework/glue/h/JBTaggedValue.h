#pragma once
// Tagged values: a kind byte and one payload word, holding a number, a truth
// value, an interned string or a whole nested table of values. Content
// authors edit them in tuning tables and user-interface data; cQHDataTables
// keeps numbered, named tables of them as a serialisable resource.

#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBPersistKey.h"
#include "framework/kernel/h/JBUnknown.h"
#include "framework/system/h/JBMemory.h"
#include "framework/text/h/JBString.h"

class cJBCOMDirector;

// ---------------------------------------------------------------- string table

constexpr uint32_t kJBIID_cIJBInternTable = 0x6B1D4E21;

// The string table that string values intern their texts into. A handle is
// the address of the interned text; each Intern adds one use of the text,
// each ReleaseHandle drops one, and the text goes away with its last use.
class cIJBInternTable : public cIJBUnknown {
public:
    // Number of distinct texts held.
    virtual uint32_t GetCount() = 0;
    // The handle of text when it is held (no use added), else null.
    virtual const char* Find(const char* text) = 0;
    // Uses of the text behind handle; 0 for null.
    virtual uint32_t GetUseCount(const char* handle) = 0;
    // Null text gives a null handle and adds nothing.
    virtual const char* Intern(const char* text) = 0;
    // Null does nothing.
    virtual void ReleaseHandle(const char* handle) = 0;

protected:
    ~cIJBInternTable() = default;
};

// A new plain table with one reference for the caller.
cIJBInternTable* JBCreatePlainInternTable();
// The table string values use: a process-wide plain table unless another was
// installed. Never null; no reference for the caller.
cIJBInternTable* JBGetTaggedValueStringTable();
// Installs table (null: back to the plain one). Handles belong to the table
// that made them, so a table may only be swapped while no string value lives.
void JBSetTaggedValueStringTable(cIJBInternTable* table);

// ---------------------------------------------------------------- values

enum : uint8_t {
    kJBTaggedFloat = 0,
    kJBTaggedInteger = 1,
    kJBTaggedPointer = 2,  // a pointer or an unsigned value; 0 is the empty value
    kJBTaggedBool = 3,
    kJBTaggedString = 4,
    kJBTaggedTable = 5,
};

class cJBTaggedTable;

class cJBTaggedValue {
public:
    cJBTaggedValue() = default;  // empty: kind 2, payload 0
    explicit cJBTaggedValue(int32_t value) { SetInteger(value); }
    explicit cJBTaggedValue(bool value) { SetBool(value); }
    explicit cJBTaggedValue(const char* text) { SetString(text); }
    cJBTaggedValue(const cJBTaggedValue& other);
    cJBTaggedValue(cJBTaggedValue&& other) noexcept;
    cJBTaggedValue& operator=(const cJBTaggedValue& other);
    cJBTaggedValue& operator=(cJBTaggedValue&& other) noexcept;
    ~cJBTaggedValue() { Clear(); }

    // A string gives its handle back and a table goes back to the pool; the
    // value is then empty. Every setter clears first.
    void Clear();
    void SetFloat(float value);
    void SetInteger(int32_t value);
    // Pointers are kept at full width in memory; the stream form keeps only
    // the low 32 bits, so a pointer never survives a save.
    void SetPointer(JBWord value);
    void SetBool(bool value);
    void SetString(const char* text);
    // Copies table into a table of the value's own.
    void SetTable(const cJBTaggedTable& table);
    // The setter of other's kind with its payload: strings are interned again
    // and tables copied.
    void Assign(const cJBTaggedValue& other);

    uint8_t GetKind() const { return mKind; }
    bool IsEmpty() const { return mKind == kJBTaggedPointer && mWord == 0; }
    JBWord GetPayload() const { return mWord; }
    float GetFloat() const;
    int32_t GetInteger() const { return static_cast<int32_t>(static_cast<uint32_t>(mWord)); }
    JBWord GetPointer() const { return mWord; }
    bool GetBool() const { return (mWord & 0xFF) != 0; }
    // The interned text of a string value, else null.
    const char* GetString() const;
    // The value's own table, or null for other kinds.
    cJBTaggedTable* GetTable() const;

    // "%f", "true"/"false", the text, or "%d" of the 32-bit payload for
    // integers and pointers. False for a table.
    bool ToText(cIJBString& out) const;
    // A float rounds to the nearest integer, ties to even (NaN gives 0, out
    // of range saturates); integers and pointers give their payload; truth
    // values, strings and tables give 0.
    int32_t ToInteger() const;
    double ToDouble() const;
    bool Equals(const cJBTaggedValue& other) const;
    std::size_t Hash() const;

    bool Write(cXKOStream& stream) const;
    // On failure the value keeps what it held.
    bool Read(cXKIStream& stream);

    void Swap(cJBTaggedValue& other) noexcept {
        std::swap(mKind, other.mKind);
        std::swap(mWord, other.mWord);
    }

private:
    friend bool JBReadTaggedTable(cXKIStream& stream, cJBTaggedTable& table);
    bool ReadNested(cXKIStream& stream, uint32_t depth);

    uint8_t mKind = kJBTaggedPointer;
    JBWord mWord = 0;
};

struct JBTaggedValueHash {
    std::size_t operator()(const cJBTaggedValue& v) const { return v.Hash(); }
};
struct JBTaggedValueEqual {
    bool operator()(const cJBTaggedValue& a, const cJBTaggedValue& b) const { return a.Equals(b); }
};

// A hash map of tagged keys to tagged values, made with room for 100
// entries. Equality (through the values) does not depend on entry order.
class cJBTaggedTable
    : public std::unordered_map<cJBTaggedValue, cJBTaggedValue, JBTaggedValueHash, JBTaggedValueEqual,
                                JBAllocator<std::pair<const cJBTaggedValue, cJBTaggedValue>>> {
public:
    static constexpr std::size_t kInitialBuckets = 100;
    cJBTaggedTable() : unordered_map(kInitialBuckets) {}
};

// The stream form of a table: the number of entries, then each key and value.
bool JBWriteTaggedTable(cXKOStream& stream, const cJBTaggedTable& table);
// Reads into table (emptied first); on failure table is left empty.
bool JBReadTaggedTable(cXKIStream& stream, cJBTaggedTable& table);

// Tables nest at most this deep in the stream form; deeper data is refused.
constexpr uint32_t kJBTaggedMaxDepth = 32;

// ---------------------------------------------------------------- data tables

constexpr uint32_t kJBCLSID_cQHDataTables = 0x3053CF74;
constexpr uint32_t kJBIID_cIQHDataTables = 0x3053CF67;
constexpr uint32_t kJBIID_cIJBResourceFlags = 0x456B8543;

using JBTableIdList = std::vector<uint32_t>;

// Numbered, named tables of tagged values. Every change but a lookup's own
// insertion sets the modified flag.
class cIQHDataTables : public cIJBUnknown {
public:
    virtual void GetKey(cJBResourceKey& out) = 0;
    virtual bool SetKey(const cJBResourceKey& key) = 0;
    virtual uint32_t GetType() = 0;
    virtual uint32_t GetGroup() = 0;
    virtual uint32_t GetInstance() = 0;
    virtual bool SetType(uint32_t type) = 0;
    virtual bool SetGroup(uint32_t group) = 0;
    virtual bool SetInstance(uint32_t instance) = 0;
    virtual uint32_t GetRefCount() = 0;
    // Writes the type name "cQHDataTables".
    virtual bool WriteTypeName(cXKOStream& stream) = 0;
    virtual void Reserved13() = 0;
    virtual bool IsModified() = 0;
    virtual void SetModified(bool modified) = 0;
    virtual void RemoveAllTables() = 0;
    virtual bool IsEmpty() = 0;
    // False when the id is taken (the old table and name stay).
    virtual bool AddTable(uint32_t id, const cIJBString& name) = 0;
    virtual bool RemoveTable(uint32_t id) = 0;
    virtual bool ClearTable(uint32_t id) = 0;
    virtual bool HasTable(uint32_t id) = 0;
    // Appends every id, ascending.
    virtual void GetTableIds(JBTableIdList& out) = 0;
    // The table inside the resource, or null.
    virtual cJBTaggedTable* GetTableData(uint32_t id) = 0;
    virtual bool GetTable(uint32_t id, cJBTaggedTable& out) = 0;
    virtual bool SetTable(uint32_t id, const cJBTaggedTable& table) = 0;
    virtual bool GetValue(uint32_t id, const cJBTaggedValue& key, cJBTaggedValue& out) = 0;
    // False only when the table does not exist.
    virtual bool SetValue(uint32_t id, const cJBTaggedValue& key, const cJBTaggedValue& value) = 0;
    virtual bool RemoveValue(uint32_t id, const cJBTaggedValue& key) = 0;
    virtual bool HasValue(uint32_t id, const cJBTaggedValue& key) = 0;
    virtual bool GetTableName(uint32_t id, cIJBString& out) = 0;
    virtual bool SetTableName(uint32_t id, const cIJBString& name) = 0;
    // The three readers look the key up as a string value and leave an empty
    // value under it when it is missing (the modified flag stays as it was).
    // A missing table reads as 0.
    virtual double GetFloat(uint32_t id, const char* key) = 0;
    virtual int32_t GetInteger(uint32_t id, const char* key) = 0;
    virtual int32_t GetIntegerAlias(uint32_t id, const char* key) = 0;
    // The low byte of the value's payload.
    virtual bool GetBool(uint32_t id, const char* key) = 0;
    // No reference for the caller.
    virtual cIJBStreamable* GetStreamable() = 0;

protected:
    ~cIQHDataTables() = default;
};

// The class factory: a new object with a count of 0.
cIJBUnknown* JBNewDataTablesObject();
// Registers class kJBCLSID_cQHDataTables with a director.
void JBRegisterDataTablesClass(cJBCOMDirector& director);
