#pragma once
// A small reader of tag markup: start tags with attributes and the text
// between them. Element and attribute names become 32-bit ids through a
// stack of name tables; the reader reports elements, attributes and text to
// a handler object.
//
//   <button x=5 y="a &amp; b">hi
//
// A name found in no table that starts with a digit is its own id (decimal,
// or hexadecimal after 0x). Closing tags are not matched: "</button>" is an
// element only when a table holds the name "/button".

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBString;
class cIJBVariant;
class cJBVariant;
class cJBCOMDirector;
struct cJBResourceKey;

constexpr uint32_t kJBCLSID_cXKMarkupReader = 0xBA2E7953;
constexpr uint32_t kJBIID_cIJBMarkupReader = 0x5A2C1570;
constexpr uint32_t kJBCLSID_cXKNameTable = 0xBA2E7954;
constexpr uint32_t kJBIID_cIJBNameTable = 0x1A2BDEBB;
constexpr uint32_t kJBIID_cIJBMarkupElementHandler = 0x1A2BDEB9;
constexpr uint32_t kJBIID_cIJBMarkupTagHandler = 0x1A2BDEBA;

class cIJBNameTable : public cIJBUnknown {
public:
    // A signed 32-bit value; false when the name exists.
    virtual bool AddInteger(const char* name, int32_t n) = 0;
    // The value is referenced; false when the name exists.
    virtual bool AddValue(const char* name, cIJBVariant* value) = 0;
    virtual bool Remove(const char* name) = 0;
    // The value with one reference for the caller.
    virtual bool Find(const char* name, cIJBVariant** out) = 0;
    virtual void Clear() = 0;

protected:
    virtual ~cIJBNameTable() = default;
};

class cIJBMarkupReader;

// One attribute of the current element.
struct sJBMarkupAttribute {
    uint32_t id;
    cJBVariant* value;  // owned by the reader
};

// The handler object: the three parse callbacks.
class cIJBMarkupHandler : public cIJBUnknown {
public:
    virtual void OnParseBegin(cIJBMarkupReader* reader) = 0;
    virtual void OnParseEnd(cIJBMarkupReader* reader, bool success) = 0;
    virtual void OnText(cIJBMarkupReader* reader, const cIJBString& text) = 0;

protected:
    ~cIJBMarkupHandler() = default;
};

// Queried from the handler object; optional.
class cIJBMarkupElementHandler : public cIJBUnknown {
public:
    virtual void OnElementStart(cIJBMarkupReader* reader, uint32_t element) = 0;
    virtual void OnElementEnd(cIJBMarkupReader* reader, uint32_t element) = 0;
    virtual void OnAttribute(cIJBMarkupReader* reader, uint32_t attribute, const cIJBVariant& value) = 0;

protected:
    ~cIJBMarkupElementHandler() = default;
};

// Queried from the handler object; optional. Called after OnElementEnd with
// every attribute of the tag.
class cIJBMarkupTagHandler : public cIJBUnknown {
public:
    virtual void OnTag(cIJBMarkupReader* reader, uint32_t element, const sJBMarkupAttribute* attributes,
                       uint32_t count) = 0;

protected:
    ~cIJBMarkupTagHandler() = default;
};

class cIJBMarkupReader : public cIJBUnknown {
public:
    // Releases the previous handler; false for null.
    virtual bool SetHandler(cIJBMarkupHandler* handler) = 0;
    virtual void SetUserObject(cIJBUnknown* object) = 0;
    // Without a reference.
    virtual cIJBUnknown* GetUserObject() = 0;
    // Each is refused while a parse runs; false after a syntax error.
    virtual bool ParseString(const cIJBString& text) = 0;
    virtual bool ParseFile(const cIJBString& path) = 0;
    // The record under key, read through the resource manager.
    virtual bool ParseResource(const cJBResourceKey& key) = 0;
    // These four act on the top name table.
    virtual bool AddNameId(const char* name, int32_t id) = 0;
    virtual bool AddNameValue(const char* name, cIJBVariant* value) = 0;
    virtual bool RemoveName(const char* name) = 0;
    virtual void ClearNames() = 0;
    virtual void PushNameTable(cIJBNameTable* table) = 0;
    // False when only one table is left.
    virtual bool PopNameTable() = 0;

protected:
    virtual ~cIJBMarkupReader() = default;
};

// New objects with one reference for the caller.
cIJBMarkupReader* JBCreateMarkupReader();
cIJBNameTable* JBCreateNameTable();
// Registers the reader and name table classes with a director.
void JBRegisterMarkupClasses(cJBCOMDirector& director);
// The same text decoding as quoted attribute values: &lt; &gt; &amp; &quot;
// &apos; are replaced, anything else stays.
void JBDecodeMarkupEntities(const char* text, uint32_t n, cIJBString& out);
