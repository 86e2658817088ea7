#pragma once
// The XML text writer component: a streaming writer that turns start
// element, attribute, text, end element ... calls made in document order into
// well-formed XML text, with escaping, CDATA sections, comments, processing
// instructions and optional indentation. One class writes to an output
// stream, the other into a string it owns.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBString;
class cXKOStream;
class cJBCOMDirector;

constexpr uint32_t kJBIID_cIJBXmlWriter = 0x8C0F3D0D;
constexpr uint32_t kJBIID_cIJBXmlWriterOutput = 0x2C7EA02C;
constexpr uint32_t kJBIID_cIJBXmlStringWriter = 0xED50B6AC;

constexpr uint32_t kJBCLSID_cJBXmlFileWriter = 0x0C7E8D17;
constexpr uint32_t kJBCLSID_cJBXmlStringWriter = 0xED50B6AC;
constexpr uint32_t kJBDirectorID_XmlWriter = 0xCC7E8CD1;

// Every operation answers true on success and false when a write failed or
// the operation is not allowed in the writer's current state. The writer
// does not check that end tags match start tags: the caller keeps the order.
class cIJBXmlWriter : public cIJBUnknown {
public:
    // The declaration of XML 1.0 in UTF-8, without a line break after it.
    virtual bool WriteHeader() = 0;
    virtual bool StartElement(const char* name) = 0;
    virtual bool EndElement(const char* name) = 0;
    virtual bool StartProcessingInstruction(const char* target) = 0;
    virtual bool EndProcessingInstruction() = 0;
    // Only while a start tag or a processing instruction is open.
    virtual bool WriteAttribute(const char* name, const char* value) = 0;
    virtual bool WriteText(const char* text) = 0;
    // Consecutive calls share one section; the text is written as it is.
    virtual bool WriteCData(const char* text) = 0;
    // Runs of hyphens in text are reduced to one.
    virtual bool WriteComment(const char* text) = 0;
    // The output primitive every other operation writes through.
    virtual bool WriteRaw(const char* chars, uint32_t length) = 0;

protected:
    virtual ~cIJBXmlWriter() = default;
};

// Second interface of the stream writer.
class cIJBXmlWriterOutput : public cIJBUnknown {
public:
    // Replaces the output stream (a counted reference; null detaches it, and
    // writing without a stream fails) and sets the indent flag.
    virtual bool SetOutput(cXKOStream* output, bool indent) = 0;

protected:
    virtual ~cIJBXmlWriterOutput() = default;
};

// Second interface of the string writer, which always indents.
class cIJBXmlStringWriter : public cIJBUnknown {
public:
    // The writer's own string; no reference is added.
    virtual cIJBString* GetString() = 0;
    virtual const char* GetText() = 0;
    virtual uint32_t GetLength() = 0;

protected:
    virtual ~cIJBXmlStringWriter() = default;
};

// Kind 1 creators (new objects with a count of 0; null when out of memory).
cIJBUnknown* CreateXmlFileWriter();
cIJBUnknown* CreateXmlStringWriter();

// Registers both classes; created once on first use.
cJBCOMDirector* GetXmlWriterDirector();
