#pragma once
// Property-set documents: a named property set kept as XML text (root element
// "cJBPropertySetString", one element per property) or as a binary stream
// that starts with the word 0xCBE750E0. Both keep six value types: string,
// signed and unsigned 32-bit, 32-bit float, boolean and string set; a set
// holding any other type cannot be written.
//
// Reading and writing answer false on failure and report nothing. What was
// read before a failure stays in the set, so callers that must not see half
// a document read into a scratch set first.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBXMLDocumentHandler;
class cIJBXMLParser;
class cXKIStream;
class cXKOStream;
class cXKPropertyHolderBase;

constexpr uint32_t kQHIID_cIQHPropertySetDocument = 0xEBE701F3;

// The first word of a binary document.
constexpr uint32_t kQHPropertySetBinaryMagic = 0xCBE750E0;
// The version written; a reader takes this one and every lower one.
constexpr uint16_t kQHPropertySetBinaryVersion = 2;

class cIQHPropertySetDocument : public cIJBUnknown {
public:
    // binary is ignored by the document objects: each reads its own kind.
    virtual bool Read(cXKIStream& stream, cXKPropertyHolderBase& into, bool binary) = 0;
    virtual bool Write(cXKOStream& stream, cXKPropertyHolderBase& from, bool binary) = 0;

protected:
    ~cIQHPropertySetDocument() = default;
};

// New document objects with one reference for the caller; null when out of
// memory. The XML one also answers kJBIID_cIJBXMLDocumentHandler with the
// content handler it gives the parser.
cIQHPropertySetDocument* QHCreatePropertySetXMLDocument();
cIQHPropertySetDocument* QHCreatePropertySetBinaryDocument();

// Reading a property set embedded in another XML document. Call it from the
// outer handler's StartElement for the "cJBPropertySetString" element: it
// saves the parser's handlers, makes a property reader the document handler
// (the parser holds the only reference) and lets it take that element.
// Properties go into `into`, which must outlive the element. When the
// element ends the reader restores the saved handlers and hands the end
// element on to parent. False when out of memory; a failure inside the
// element shows in `failed`, when given, which must outlive the element too.
bool QHStartNestedPropertySet(cIJBXMLParser& parser, cIJBXMLDocumentHandler& parent,
                              cXKPropertyHolderBase& into, const char* name, const char** attributes,
                              int count, int specified, bool* failed);
