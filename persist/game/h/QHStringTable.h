#pragma once
// String tables: numbered texts (from 1), each in up to 44 languages with an
// optional comment, read lazily one language at a time from the record of
// the table's key and written back in one stored form. Language indexes are
// the locale's language code minus one (0-43); 0xFF means the current
// language, and every lookup falls back to language 0.
//
// Around them: the factories that connect tables to the resource manager
// (tables by type, single strings and comments by string key), catalog texts
// (the three texts of a game object) and the view of a table as a resource
// of its own (cIQHStringTableView, declared with the persistence system).
//
// Tables are used on the main thread; they take no lock.

#include <cstdint>

#include "framework/kernel/h/JBPersistKey.h"
#include "framework/kernel/h/JBUnknown.h"

class cIJBPersistResource;
class cIJBString;
class cIQHMemoryRecord;
class cIQHResourceFile;
class cXKOStream;

constexpr uint32_t kJBIID_cIQHStringTable = 0xFB4CB0DE;
// Answered with the table itself, by the tables' own code.
constexpr uint32_t kQHIID_cQHStringTableSelf = 0xFB4CBAAB;
constexpr uint32_t kJBIID_cIQHCatalogTexts = 0xFB7E1E6B;

// The language argument that means the current language.
constexpr uint8_t kQHCurrentLanguage = 0xFF;
// Languages a table can hold.
constexpr uint32_t kQHStringTableLanguages = 44;
// Values a stored table can hold (its counts are signed 16-bit).
constexpr uint32_t kQHStringTableMaxValues = 32767;

// Stored forms (the first two bytes of the payload behind the name field).
constexpr uint16_t kQHStringFormLanguages = 0xFFFD;  // written by tables
constexpr uint16_t kQHStringFormComments = 0xFFFE;
constexpr uint16_t kQHStringFormPlain = 0xFFFF;
constexpr uint16_t kQHStringFormStream = 0xFFF6;

class cIQHStringTable : public cIJBUnknown {
public:
    virtual cIJBPersistResource* GetResource() = 0;  // no reference added
    // Copies another table's name and every language (this one is detached:
    // type, group and instance 0). Nothing for an object of another kind.
    virtual void CopyFrom(cIJBUnknown* other) = 0;
    // The values of lang, or of language 0 when lang is absent.
    virtual int32_t GetCount(uint8_t lang) = 0;
    // String index (from 1) of lang, falling back to language 0 (also for an
    // empty string, unless lang is 0); a shared empty string when neither
    // has it. No reference added.
    virtual const cIJBString* GetStringRef(int32_t index, uint8_t lang) = 0;
    virtual bool GetString(cIJBString& out, int32_t index, uint8_t lang) = 0;
    // Indexes below 1 do nothing; a list that is too short grows with empty
    // strings. An absent or empty language starts from language 0's values.
    virtual void SetString(const cIJBString& text, int32_t index, uint8_t lang) = 0;
    // Inserts into every language (and an empty comment into language 0's).
    virtual void InsertString(const cIJBString& text, int32_t index) = 0;
    virtual void RemoveString(int32_t index) = 0;
    // Comments belong to language 0.
    virtual bool GetComment(cIJBString& out, int32_t index) = 0;
    virtual void SetComment(const cIJBString& text, int32_t index) = 0;
    // A changed key unloads every language; type 0 means STR#.
    virtual void SetTableKey(const cJBResourceKey& key) = 0;
    // {type, the file's group (0 without a file), tableId & 0xFFFF, 0}.
    virtual void SetKeyFrom(cIQHResourceFile* file, int32_t tableId, uint32_t type) = 0;
    // Tables load lazily: nothing to do; 0.
    virtual int32_t Load() = 0;
    virtual int32_t Bind(cIQHResourceFile* file, int32_t tableId) = 0;
    // Writes the table under its key into the best segment of its group; 0
    // in every case (CanSave tells whether a segment can take it).
    virtual int32_t Save() = 0;
    virtual int32_t BindAndSave(cIQHResourceFile* file, int32_t tableId) = 0;
    // Every language's values and language 0's comments; the name stays.
    virtual void LoadAll() = 0;
    virtual bool GetName(cIJBString& out) = 0;
    virtual void SetName(const cIJBString& name) = 0;
    virtual int16_t GetTableId() = 0;
    // The instance becomes the id sign-extended.
    virtual void SetTableId(int16_t id) = 0;
    virtual bool CanSave() = 0;
    // Orders the strings of the current language by their bytes (a prefix
    // first, ties in number order); GetOrderedIndex(i) is the number of the
    // i-th (from 1).
    virtual void Sort() = 0;
    virtual void ResetOrder() = 0;
    virtual int32_t GetOrderedIndex(int32_t i) = 0;
    // Forgets every language read or set (the order stays).
    virtual void Unload() = 0;
    virtual void Reserved29(JBWord a) = 0;
    virtual bool Reserved30() = 0;

protected:
    virtual ~cIQHStringTable() = default;
};

// The three texts of a game object, read from its old single record (CATS)
// or from its catalog table (CTSS), saved as the table.
class cIQHCatalogTexts : public cIJBUnknown {
public:
    // 0, or -1 when neither form exists.
    virtual int32_t Load(cIQHResourceFile* file, uint32_t instance) = 0;
    virtual int32_t Save(cIQHResourceFile* file, uint32_t instance) = 0;
    virtual bool GetName(cIJBString& out) = 0;
    virtual bool GetNameRef(cIJBString** out) = 0;  // a reference for the caller
    virtual bool GetThird(cIJBString& out) = 0;
    virtual bool GetThirdRef(cIJBString** out) = 0;
    virtual bool GetDescription(cIJBString& out) = 0;
    virtual bool GetDescriptionRef(cIJBString** out) = 0;
    virtual bool SetName(const cIJBString& text) = 0;
    virtual bool SetThird(const cIJBString& text) = 0;
    virtual bool SetDescription(const cIJBString& text) = 0;

protected:
    virtual ~cIQHCatalogTexts() = default;
};

// Creators of the classes (count 0) for the component object.
cIJBUnknown* QHCreateStringTable();
cIJBUnknown* QHCreateStringTableFactory();
cIJBUnknown* QHCreateTableStringFactory();
cIJBUnknown* QHCreateTableCommentFactory();
cIJBUnknown* QHCreateStringTableView();
cIJBUnknown* QHCreateCatalogTexts();

// A table that reads its languages from record (name field in front of the
// payload) instead of through the persistence system; one reference for the
// caller.
cIQHStringTable* QHCreateStringTableOver(cIQHMemoryRecord* record);
// The stored form of table: the 64-byte name field (when asked), then form
// 0xFFFD. False, with nothing written, for a table of more than 32,767
// values or a table of another kind.
bool QHWriteStringTable(cIQHStringTable& table, cXKOStream& stream, bool nameField);
// Save's own result: true when the table was written.
bool QHSaveStringTable(cIQHStringTable& table);
// The texts of an old catalog record's payload: the description, then the
// name when bytes remain; each ends at its zero byte or at the payload's end.
void QHReadCatalogRecord(const uint8_t* payload, uint32_t size, cIJBString& description, cIJBString& name);
// Forgets the current language, which tables look up once per run of the
// persistence system.
void QHResetStringTableLanguage();
