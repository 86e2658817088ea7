#pragma once
// The simulator's small shared records: the named float tuning table, the
// tuning holders that read the simulation's tables, the piecewise-linear
// curve with its "(x;y)" text form, the described record stored in
// neighbourhood packages, and a few one-line helpers.

#include <cstdint>

#include "framework/io/h/XKStream.h"

class cIJBPersistResource;
class cIJBString;
class cIQHResourceFile;
struct cJBResourceKey;

constexpr uint32_t kQHCLSID_cQHTuningTable = 0x7B6FAF7F;
constexpr uint32_t kJBIID_cIQHTuningTable = 0x7B6FAF7E;
// The record type a table is stored under and the layout the writer uses.
constexpr uint32_t kQHTypeTuningTable = 0x46434E53;
constexpr int32_t kQHTuningTableVersion = 81;

constexpr uint32_t kJBIID_cIQHTuningCurve = 0x1B5A2143;

constexpr uint32_t kQHCLSID_cQHDescribedRecord = 0xAC8A7A2E;
constexpr uint32_t kJBIID_cIQHDescribedRecord = 0xAC8A7A29;
constexpr int32_t kQHDescribedRecordVersion = 8;

// Named float values, each with a second text. Names compare without regard
// to ASCII case.
class cIQHTuningTable : public cIJBStreamable {
public:
    // Null outside the table; no reference added.
    virtual const cIJBString* GetNameAt(int32_t index) = 0;
    // The named value; when absent, the default (added first when add is
    // true).
    virtual float GetFloat(const char* name, float fallback, bool add) = 0;
    // Adds the name at the end or changes its value; only a change makes the
    // table dirty.
    virtual void SetFloat(const char* name, float value) = 0;
    virtual const cIJBString* GetText(const char* name) = 0;  // null when absent
    virtual void SetText(const char* name, const cIJBString& text) = 0;
    virtual bool Has(const char* name) = 0;
    // Every entry of that name.
    virtual void Remove(const char* name) = 0;
    virtual void Clear() = 0;
    // Empties the table and fills it from the stored table of that number in
    // the source's package; the table is clean afterwards. True when it was
    // read.
    virtual bool Load(cIQHResourceFile* source, int32_t tableId) = 0;
    // Stores the table under that number in the target's package (nothing
    // without a target).
    virtual bool Save(cIQHResourceFile* target, int32_t tableId) = 0;
    virtual bool IsDirty() = 0;
    virtual void SetDirty(bool dirty) = 0;
    // Drops one reference without ever deleting the table.
    virtual uint32_t DropRef() = 0;

protected:
    virtual ~cIQHTuningTable() = default;
};

// A holder of a few tunables read from a table of the resource group
// "global" on first use. The simulator system owns its holders.
class cIQHTuningHolder : public cIJBUnknown {
public:
    // The package of the group "global" the values are read from; null
    // while there is none. No reference added.
    virtual cIQHResourceFile* GetTable() = 0;
    virtual int16_t GetCount() = 0;
    virtual bool IsLoaded() = 0;
    virtual bool Load() = 0;

protected:
    virtual ~cIQHTuningHolder() = default;
};

// The neighbourhood tunables of table 4. GetValue answers the floats of
// kinds 3 to 5 (3 is the lot-worth factor), GetIntTunable the integers of
// kinds 0 to 2 (0 is the money of a new family); each loads the holder
// first when it is not loaded, and answers false, leaving out, for another
// kind.
class cIQHLotTuning : public cIQHTuningHolder {
public:
    virtual bool GetValue(int32_t index, float& out) = 0;
    virtual bool GetIntTunable(int32_t index, int32_t& out) = 0;

protected:
    ~cIQHLotTuning() override = default;
};

// A piecewise-linear function through points sorted by x.
class cIQHTuningCurve : public cIJBUnknown {
public:
    // Adds every "(x;y)" pair of the text; anything else is skipped.
    virtual void ParseText(const char* text) = 0;
    // A point at an x already present, or one that is not finite, is ignored.
    virtual void AddPoint(float x, float y) = 0;
    // (0, 0) outside.
    virtual void GetPoint(int32_t index, float& x, float& y) = 0;
    virtual int32_t GetCount() = 0;
    // Keeps at most n points from now on (0: no limit).
    virtual void Reserve(int32_t n) = 0;
    // 0 without points; the first or last y beyond the ends.
    virtual float Evaluate(float x) = 0;

protected:
    virtual ~cIQHTuningCurve() = default;
};

// A record of a neighbourhood package with a name and description kept in
// a text list beside it.
class cIQHDescribedRecord : public cIJBStreamable {
public:
    virtual void GetRecordKey(cJBResourceKey& out) = 0;
    virtual void SetRecordKey(const cJBResourceKey& key) = 0;
    virtual void SetValueA(int32_t value) = 0;
    virtual void SetKind(uint32_t kind) = 0;
    virtual void SetFlag(uint32_t flag) = 0;
    virtual void SetName(const char* text) = 0;
    virtual void SetDescription(const char* text) = 0;
    virtual void SetFurtherA(const char* text) = 0;
    virtual void SetFurtherB(const char* text) = 0;
    virtual const cIJBString& GetName() = 0;
    // The name and description from the record's text list, and back.
    virtual bool LoadTexts() = 0;
    virtual bool SaveTexts() = 0;

    // Read-only views for the record's users.
    virtual int32_t GetValueA() = 0;
    virtual uint32_t GetKind() = 0;
    virtual uint32_t GetFlag() = 0;
    virtual uint32_t GetValueB() = 0;
    virtual const cIJBString& GetDescription() = 0;

    // As a neighbourhood descriptor: the second further string is the
    // folder name ("N001"), the third the fourth text, value B the content
    // level. The flags word (1 hidden and not saved, 2 template) lives in
    // memory only.
    virtual const cIJBString& GetFurtherA() = 0;
    virtual const cIJBString& GetFurtherB() = 0;
    virtual void SetValueB(uint32_t value) = 0;
    virtual void SetFlagsMask(uint32_t mask, bool on) = 0;
    virtual bool TestFlagsMask(uint32_t mask) = 0;

protected:
    virtual ~cIQHDescribedRecord() = default;
};

// New objects with a count of 0.
cIJBUnknown* QHCreateTuningTable();
cIJBUnknown* QHCreateTuningCurve();
cIJBUnknown* QHCreateDescribedRecord();

// The content version this run provides: the position of the highest bit of
// the installed-content mask plus one (1 with the base content alone).
uint32_t QHRunningContentVersion();

// The entry of text table 137 that describes a value: -1 for no text, 0 for
// a value without its own entry.
int32_t QHTextEntryFor137(int32_t value);

// A tile as a 16.16 position: x from b, y from a.
struct sQHFixedTile {
    int32_t x = 0;
    int32_t y = 0;
};
inline sQHFixedTile QHFixedTileOf(int32_t a, int32_t b) {
    return {static_cast<int32_t>(static_cast<uint32_t>(b) << 16), static_cast<int32_t>(static_cast<uint32_t>(a) << 16)};
}

// A set of levels as bits.
struct sQHLevelMask {
    uint32_t value = 0;
    void SetBits(uint32_t mask, bool on) { value = on ? value | mask : value & ~mask; }
    bool HasAllBits(uint32_t mask) const { return (mask & value) == mask; }
};
