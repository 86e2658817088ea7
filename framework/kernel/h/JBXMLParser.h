#pragma once
// The XML parser component: an expat parser behind a small interface.
// Clients create the parser through the component object, give it handler
// objects for document events, declarations, comments, processing
// instructions and text that no other handler takes, feed it text in chunks,
// and read error and position information afterwards.
//
// Strings reach the handlers as zero-terminated UTF-8. With namespace
// processing (the default) an element or attribute name in a namespace
// arrives as "<uri>@<local name>".

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"
#include "framework/system/h/JBMemory.h"

class cIJBString;

constexpr uint32_t kJBIID_cIJBXMLParser = 0x6B6B01CD;
constexpr uint32_t kJBIID_cIJBXMLDocumentHandler = 0x4B6B9C9B;
constexpr uint32_t kJBIID_cIJBXMLHandler2 = 0x4B6B9C9F;
constexpr uint32_t kJBIID_cIJBXMLDeclHandler = 0x4B6B9CA3;
constexpr uint32_t kJBIID_cIJBXMLDefaultHandler = 0x6B6B9CA6;
constexpr uint32_t kJBIID_cIJBXMLCommentHandler = 0x6B6B9CA9;
constexpr uint32_t kJBIID_cIJBXMLPIHandler = 0x6B6B9CAD;

constexpr uint32_t kJBCLSID_cXKXMLParser = 0x6B6B01D1;
constexpr uint32_t kJBCLSID_cXKXMLNullHandler = 0x8B6B99CA;
constexpr uint32_t kJBDirectorID_XMLParser = 0xCB6B39F6;

// Element structure and text. The parser calls slots 3-7, 10 and 11.
class cIJBXMLDocumentHandler : public cIJBUnknown {
public:
    // attributes holds name and value pointers alternating, ended by a null
    // pointer; count is the number of entries (twice the attributes);
    // specified counts the attributes given in the element (not defaulted),
    // also as entries.
    virtual bool StartElement(const char* name, const char** attributes, int count,
                              int specified) = 0;
    virtual bool EndElement(const char* name) = 0;
    // Not zero-terminated.
    virtual bool Characters(const char* text, int length) = 0;
    virtual bool StartCdata() = 0;
    virtual bool EndCdata() = 0;
    // Slots the parser never calls.
    virtual bool Reserved8() = 0;
    virtual bool Reserved9() = 0;
    // prefix is null for the default namespace; uri is null when it is undeclared.
    virtual bool StartNamespace(const char* prefix, const char* uri) = 0;
    virtual bool NotationDecl(const char* name, const char* base, const char* systemId,
                              const char* publicId) = 0;

protected:
    virtual ~cIJBXMLDocumentHandler() = default;
};

// Kept, saved and restored with the others; no event reaches it.
class cIJBXMLHandler2 : public cIJBUnknown {
protected:
    virtual ~cIJBXMLHandler2() = default;
};

class cIJBXMLDeclHandler : public cIJBUnknown {
public:
    virtual bool UnparsedEntityDecl(const char* name, const char* base, const char* systemId,
                                    const char* publicId, const char* notationName) = 0;

protected:
    virtual ~cIJBXMLDeclHandler() = default;
};

// Text that no other handler takes (the XML declaration, the document type,
// white space outside the root, ...), with internal entities expanded.
class cIJBXMLDefaultHandler : public cIJBUnknown {
public:
    // Not zero-terminated.
    virtual bool DefaultText(const char* text, int length) = 0;

protected:
    virtual ~cIJBXMLDefaultHandler() = default;
};

class cIJBXMLCommentHandler : public cIJBUnknown {
public:
    virtual bool Comment(const char* text) = 0;

protected:
    virtual ~cIJBXMLCommentHandler() = default;
};

class cIJBXMLPIHandler : public cIJBUnknown {
public:
    virtual bool ProcessingInstruction(const char* target, const char* data) = 0;

protected:
    virtual ~cIJBXMLPIHandler() = default;
};

// The parser. A document runs from the first Parse (or GetBuffer) until its
// final chunk or its first error; handlers, encoding, base and the namespace
// flag carry over to the next document.
class cIJBXMLParser : public cIJBUnknown {
public:
    // False for null data, a length of 0, no document handler, or a syntax
    // error (which ends the document).
    virtual bool Parse(const char* data, uint32_t length, bool isFinal) = 0;
    // Room for length bytes that ParseBuffer then parses; starts a document
    // when none runs. Null when no parser can be created.
    virtual void* GetBuffer(uint32_t length) = 0;
    virtual bool ParseBuffer(uint32_t length, bool isFinal) = 0;
    // The document's encoding name ("UTF-8" until set); true.
    virtual bool SetEncoding(const cIJBString& encoding) = 0;
    // Taken only between documents; returns whether it was.
    virtual bool SetNoNamespaces(bool noNamespaces) = 0;
    // Each returns whether the handler is non-null; null removes it.
    virtual bool SetDocumentHandler(cIJBXMLDocumentHandler* handler) = 0;
    virtual bool SetHandler2(cIJBXMLHandler2* handler) = 0;
    virtual bool SetDeclHandler(cIJBXMLDeclHandler* handler) = 0;
    virtual bool SetCommentHandler(cIJBXMLCommentHandler* handler) = 0;
    virtual bool SetDefaultHandler(cIJBXMLDefaultHandler* handler) = 0;
    virtual bool SetPIHandler(cIJBXMLPIHandler* handler) = 0;
    // Saves the six handlers as one set; PopHandlers restores the newest set
    // (false when none is saved).
    virtual bool PushHandlers() = 0;
    virtual bool PopHandlers() = 0;
    // Error and position of the running document, or of the end of the last
    // one. Error codes above 22 read as 0.
    virtual uint32_t GetErrorCode() = 0;
    // The message of an error code; false for a code without one.
    virtual bool GetErrorText(cIJBString& out, uint32_t code) = 0;
    // 1-based line, 0-based column.
    virtual uint32_t GetLine() = 0;
    virtual uint32_t GetColumn() = 0;
    virtual uint32_t GetByteIndex() = 0;
    virtual uint32_t GetByteCount() = 0;
    // The base for relative system ids; false when the running document
    // refuses it.
    virtual bool SetBase(const cIJBString& base) = 0;
    // Copies the base into out; whether it is non-empty.
    virtual bool GetBase(cIJBString& out) = 0;

protected:
    virtual ~cIJBXMLParser() = default;
};

// All six handler interfaces under one count, answering every event with
// true and doing nothing: a handler that wants a few events derives from it
// and overrides those. New objects have a count of 0; the last Release
// deletes them.
class cXKXMLHandlerBase : public cIJBXMLDocumentHandler,
                          public cIJBXMLHandler2,
                          public cIJBXMLDeclHandler,
                          public cIJBXMLDefaultHandler,
                          public cIJBXMLCommentHandler,
                          public cIJBXMLPIHandler,
                          public cJBHeapObject {
public:
    cXKXMLHandlerBase() = default;
    cXKXMLHandlerBase(const cXKXMLHandlerBase&) = delete;
    cXKXMLHandlerBase& operator=(const cXKXMLHandlerBase&) = delete;

    // Id 1 gives the document handler.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    bool StartElement(const char* name, const char** attributes, int count, int specified) override;
    bool EndElement(const char* name) override;
    bool Characters(const char* text, int length) override;
    bool StartCdata() override;
    bool EndCdata() override;
    bool Reserved8() override;
    bool Reserved9() override;
    bool StartNamespace(const char* prefix, const char* uri) override;
    bool NotationDecl(const char* name, const char* base, const char* systemId, const char* publicId) override;
    bool UnparsedEntityDecl(const char* name, const char* base, const char* systemId, const char* publicId,
                            const char* notationName) override;
    bool DefaultText(const char* text, int length) override;
    bool Comment(const char* text) override;
    bool ProcessingInstruction(const char* target, const char* data) override;

protected:
    ~cXKXMLHandlerBase() override = default;

private:
    uint32_t mRefCount = 0;
};

// Kind 1 creators (new objects with a count of 0; null when out of memory).
cIJBUnknown* CreateXMLParser();
cIJBUnknown* CreateXMLNullHandler();
