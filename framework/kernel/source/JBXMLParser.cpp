// The XML parser component over expat, its do-nothing handler and the
// director that registers both.

#include "framework/kernel/h/JBXMLParser.h"

#include <expat.h>

#include <climits>
#include <deque>
#include <exception>
#include <new>

#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/system/h/JBMemory.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"

namespace {

// The highest expat error code the component passes on; later codes read as
// 0 so that callers see only codes they know.
constexpr uint32_t kLastKnownErrorCode = 22;
// Between namespace URI and local name in reported names.
constexpr XML_Char kNamespaceSeparator = '@';

struct sHandlerSet {
    cJBRefPtr<cIJBXMLDocumentHandler> document;
    cJBRefPtr<cIJBXMLHandler2> second;
    cJBRefPtr<cIJBXMLDeclHandler> decl;
    cJBRefPtr<cIJBXMLDefaultHandler> defaultText;
    cJBRefPtr<cIJBXMLCommentHandler> comment;
    cJBRefPtr<cIJBXMLPIHandler> pi;
};

class cXKXMLParser final : public cJBCountedSlotsOf<cXKXMLParser, cIJBXMLParser> {
public:
    cXKXMLParser() : mEncoding("UTF-8") {}
    cXKXMLParser(const cXKXMLParser&) = delete;
    cXKXMLParser& operator=(const cXKXMLParser&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBXMLParser*>(this), iid, out,
                                 {kJBIID_cIJBXMLParser, kJBIID_cIJBUnknown});
    }

    bool Parse(const char* data, uint32_t length, bool isFinal) override {
        if (!data || length == 0 || length > static_cast<uint32_t>(INT_MAX) || mInParse)
            return false;
        if (!EnsureParser())
            return false;
        mInParse = true;
        XML_Parse(mParser, data, static_cast<int>(length), isFinal);
        return FinishChunk(isFinal);
    }

    void* GetBuffer(uint32_t length) override {
        if (length > static_cast<uint32_t>(INT_MAX) || mInParse || !EnsureParser())
            return nullptr;
        return XML_GetBuffer(mParser, static_cast<int>(length));
    }

    bool ParseBuffer(uint32_t length, bool isFinal) override {
        if (!mParser || length > static_cast<uint32_t>(INT_MAX) || mInParse)
            return false;
        mInParse = true;
        XML_ParseBuffer(mParser, static_cast<int>(length), isFinal);
        return FinishChunk(isFinal);
    }

    bool SetEncoding(const cIJBString& encoding) override {
        mEncoding.AssignString(encoding);
        if (mParser)
            XML_SetEncoding(mParser, EncodingName());
        return true;
    }

    bool SetNoNamespaces(bool noNamespaces) override {
        if (mParser)
            return false;
        mNoNamespaces = noNamespaces;
        return true;
    }

    bool SetDocumentHandler(cIJBXMLDocumentHandler* handler) override {
        return Store(mHandlers.document, handler);
    }
    bool SetHandler2(cIJBXMLHandler2* handler) override { return Store(mHandlers.second, handler); }
    bool SetDeclHandler(cIJBXMLDeclHandler* handler) override {
        return Store(mHandlers.decl, handler);
    }
    bool SetCommentHandler(cIJBXMLCommentHandler* handler) override {
        return Store(mHandlers.comment, handler);
    }
    bool SetDefaultHandler(cIJBXMLDefaultHandler* handler) override {
        return Store(mHandlers.defaultText, handler);
    }
    bool SetPIHandler(cIJBXMLPIHandler* handler) override { return Store(mHandlers.pi, handler); }

    bool PushHandlers() override {
        mStack.push_back(mHandlers);
        return true;
    }

    bool PopHandlers() override {
        if (mStack.empty())
            return false;
        // The set leaves the stack first: a handler released below may call
        // back into the parser.
        sHandlerSet set = std::move(mStack.back());
        mStack.pop_back();
        SetDocumentHandler(set.document.Get());
        SetHandler2(set.second.Get());
        SetDeclHandler(set.decl.Get());
        SetCommentHandler(set.comment.Get());
        SetDefaultHandler(set.defaultText.Get());
        SetPIHandler(set.pi.Get());
        return true;
    }

    uint32_t GetErrorCode() override {
        if (mParser)
            mErrorCode = XML_GetErrorCode(mParser);
        return mErrorCode >= 1 && mErrorCode <= kLastKnownErrorCode ? mErrorCode : 0;
    }

    bool GetErrorText(cIJBString& out, uint32_t code) override {
        const XML_LChar* text = XML_ErrorString(static_cast<XML_Error>(code));
        if (!text)
            return false;
        out.SetCStr(text);
        return true;
    }

    uint32_t GetLine() override {
        if (mParser)
            mLine = static_cast<uint32_t>(XML_GetCurrentLineNumber(mParser));
        return mLine;
    }
    uint32_t GetColumn() override {
        if (mParser)
            mColumn = static_cast<uint32_t>(XML_GetCurrentColumnNumber(mParser));
        return mColumn;
    }
    uint32_t GetByteIndex() override {
        if (mParser)
            mByteIndex = static_cast<uint32_t>(XML_GetCurrentByteIndex(mParser));
        return mByteIndex;
    }
    uint32_t GetByteCount() override {
        if (mParser)
            mByteCount = static_cast<uint32_t>(XML_GetCurrentByteCount(mParser));
        return mByteCount;
    }

    bool SetBase(const cIJBString& base) override {
        mBase.AssignString(base);
        if (mParser)
            return XML_SetBase(mParser, mBase.CStr()) == XML_STATUS_OK;
        return true;
    }

    bool GetBase(cIJBString& out) override {
        if (mParser) {
            const XML_Char* base = XML_GetBase(mParser);
            mBase.SetCStr(base ? base : "");
        }
        out.SetChars(mBase.Data(), mBase.Length());
        return mBase.Length() != 0;
    }

    ~cXKXMLParser() override { FreeParser(); }

private:
    template <class I>
    static bool Store(cJBRefPtr<I>& slot, I* handler) {
        // Copy first: the old handler may be the new one.
        cJBRefPtr<I> keep(handler);
        slot.Swap(keep);
        return handler != nullptr;
    }

    const char* EncodingName() const {
        return mEncoding.Length() != 0 ? mEncoding.CStr() : nullptr;
    }

    bool EnsureParser() {
        if (mParser)
            return true;
        if (!mHandlers.document)
            return false;
        mParser = mNoNamespaces ? XML_ParserCreate(EncodingName())
                                : XML_ParserCreateNS(EncodingName(), kNamespaceSeparator);
        if (!mParser)
            return false;
        XML_SetUserData(mParser, this);
        XML_SetElementHandler(mParser, &OnStartElement, &OnEndElement);
        XML_SetCharacterDataHandler(mParser, &OnCharacters);
        XML_SetCommentHandler(mParser, &OnComment);
        XML_SetCdataSectionHandler(mParser, &OnStartCdata, &OnEndCdata);
        XML_SetDefaultHandlerExpand(mParser, &OnDefault);
        XML_SetUnparsedEntityDeclHandler(mParser, &OnUnparsedEntityDecl);
        XML_SetNotationDeclHandler(mParser, &OnNotationDecl);
        XML_SetStartNamespaceDeclHandler(mParser, &OnStartNamespace);
        XML_SetProcessingInstructionHandler(mParser, &OnProcessingInstruction);
        XML_SetExternalEntityRefHandler(mParser, &OnExternalEntityRef);
        if (mHandlers.decl)
            XML_SetParamEntityParsing(mParser, XML_PARAM_ENTITY_PARSING_ALWAYS);
        if (mBase.Length() != 0)
            XML_SetBase(mParser, mBase.CStr());
        return true;
    }

    void FreeParser() {
        if (mParser) {
            XML_ParserFree(mParser);
            mParser = nullptr;
        }
    }

    // After each chunk: keep where the parse stands, end the document on its
    // final chunk or its first error, and hand on what a handler threw.
    bool FinishChunk(bool isFinal) {
        mInParse = false;
        const uint32_t code = static_cast<uint32_t>(XML_GetErrorCode(mParser));
        mErrorCode = code;
        mLine = static_cast<uint32_t>(XML_GetCurrentLineNumber(mParser));
        mColumn = static_cast<uint32_t>(XML_GetCurrentColumnNumber(mParser));
        mByteIndex = static_cast<uint32_t>(XML_GetCurrentByteIndex(mParser));
        mByteCount = static_cast<uint32_t>(XML_GetCurrentByteCount(mParser));
        if (isFinal || code != XML_ERROR_NONE)
            FreeParser();
        if (mPending) {
            std::exception_ptr pending = std::move(mPending);
            mPending = nullptr;
            FreeParser();
            std::rethrow_exception(pending);
        }
        return code == XML_ERROR_NONE;
    }

    // Handlers run inside expat, which is C: an exception must not cross
    // it. The first one stops the parse and is thrown again once expat has
    // returned.
    template <class F>
    static void Call(void* user, F&& f) {
        cXKXMLParser* self = static_cast<cXKXMLParser*>(user);
        if (self->mPending)
            return;
        try {
            f(*self);
        } catch (...) {
            self->mPending = std::current_exception();
            XML_StopParser(self->mParser, XML_FALSE);
        }
    }

    static void XMLCALL OnStartElement(void* user, const XML_Char* name, const XML_Char** atts) {
        Call(user, [&](cXKXMLParser& self) {
            // A local reference: the handler may replace itself.
            cJBRefPtr<cIJBXMLDocumentHandler> h = self.mHandlers.document;
            if (!h)
                return;
            int count = 0;
            while (atts[count])
                ++count;
            h->StartElement(name, atts, count, XML_GetSpecifiedAttributeCount(self.mParser));
        });
    }
    static void XMLCALL OnEndElement(void* user, const XML_Char* name) {
        Call(user, [&](cXKXMLParser& self) {
            if (cJBRefPtr<cIJBXMLDocumentHandler> h = self.mHandlers.document)
                h->EndElement(name);
        });
    }
    static void XMLCALL OnCharacters(void* user, const XML_Char* text, int length) {
        Call(user, [&](cXKXMLParser& self) {
            if (cJBRefPtr<cIJBXMLDocumentHandler> h = self.mHandlers.document)
                h->Characters(text, length);
        });
    }
    static void XMLCALL OnStartCdata(void* user) {
        Call(user, [&](cXKXMLParser& self) {
            if (cJBRefPtr<cIJBXMLDocumentHandler> h = self.mHandlers.document)
                h->StartCdata();
        });
    }
    static void XMLCALL OnEndCdata(void* user) {
        Call(user, [&](cXKXMLParser& self) {
            if (cJBRefPtr<cIJBXMLDocumentHandler> h = self.mHandlers.document)
                h->EndCdata();
        });
    }
    static void XMLCALL OnStartNamespace(void* user, const XML_Char* prefix, const XML_Char* uri) {
        Call(user, [&](cXKXMLParser& self) {
            if (cJBRefPtr<cIJBXMLDocumentHandler> h = self.mHandlers.document)
                h->StartNamespace(prefix, uri);
        });
    }
    static void XMLCALL OnNotationDecl(void* user, const XML_Char* name, const XML_Char* base,
                                       const XML_Char* systemId, const XML_Char* publicId) {
        Call(user, [&](cXKXMLParser& self) {
            if (cJBRefPtr<cIJBXMLDocumentHandler> h = self.mHandlers.document)
                h->NotationDecl(name, base, systemId, publicId);
        });
    }
    static void XMLCALL OnUnparsedEntityDecl(void* user, const XML_Char* name,
                                             const XML_Char* base, const XML_Char* systemId,
                                             const XML_Char* publicId,
                                             const XML_Char* notationName) {
        Call(user, [&](cXKXMLParser& self) {
            if (cJBRefPtr<cIJBXMLDeclHandler> h = self.mHandlers.decl)
                h->UnparsedEntityDecl(name, base, systemId, publicId, notationName);
        });
    }
    static void XMLCALL OnDefault(void* user, const XML_Char* text, int length) {
        Call(user, [&](cXKXMLParser& self) {
            if (cJBRefPtr<cIJBXMLDefaultHandler> h = self.mHandlers.defaultText)
                h->DefaultText(text, length);
        });
    }
    static void XMLCALL OnComment(void* user, const XML_Char* text) {
        Call(user, [&](cXKXMLParser& self) {
            if (cJBRefPtr<cIJBXMLCommentHandler> h = self.mHandlers.comment)
                h->Comment(text);
        });
    }
    static void XMLCALL OnProcessingInstruction(void* user, const XML_Char* target,
                                                const XML_Char* data) {
        Call(user, [&](cXKXMLParser& self) {
            if (cJBRefPtr<cIJBXMLPIHandler> h = self.mHandlers.pi)
                h->ProcessingInstruction(target, data);
        });
    }
    // External entities are accepted but never read: the parser touches no
    // file or address a document names.
    static int XMLCALL OnExternalEntityRef(XML_Parser parser, const XML_Char* context,
                                           const XML_Char*, const XML_Char*, const XML_Char*) {
        XML_Parser entity = XML_ExternalEntityParserCreate(parser, context, "UTF-8");
        if (!entity)
            return XML_STATUS_ERROR;
        XML_ParserFree(entity);
        return XML_STATUS_OK;
    }

    std::deque<sHandlerSet, JBAllocator<sHandlerSet>> mStack;
    sHandlerSet mHandlers;
    XML_Parser mParser = nullptr;
    cXKString mBase;
    cXKString mEncoding;
    bool mNoNamespaces = false;
    uint32_t mErrorCode = 0;
    uint32_t mLine = 0;
    uint32_t mColumn = 0;
    uint32_t mByteIndex = 0;
    uint32_t mByteCount = 0;
    std::exception_ptr mPending;
    // Set while expat runs: a handler may not feed the parser it is called
    // from.
    bool mInParse = false;
};

// Answers every event with true and does nothing: a handler to install where
// a caller wants events dropped.
class cXKXMLNullHandler final : public cXKXMLHandlerBase {};

class cXKXMLParserDirector final : public cJBCOMDirector {
public:
    cXKXMLParserDirector() {
        RegisterClassFactory(kJBCLSID_cXKXMLParser, &CreateXMLParser);
        RegisterClassFactory(kJBCLSID_cXKXMLNullHandler, &CreateXMLNullHandler);
    }
    uint32_t GetDirectorID() override { return kJBDirectorID_XMLParser; }
};

}  // namespace

cIJBUnknown* CreateXMLParser() {
    try {
        return static_cast<cIJBXMLParser*>(new cXKXMLParser());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool cXKXMLHandlerBase::QueryInterface(uint32_t iid, void** out) {
    if (!out)
        return false;
    switch (iid) {
    case kJBIID_cIJBUnknown:
    case kJBIID_cIJBXMLDocumentHandler:
        *out = static_cast<cIJBXMLDocumentHandler*>(this);
        break;
    case kJBIID_cIJBXMLHandler2:
        *out = static_cast<cIJBXMLHandler2*>(this);
        break;
    case kJBIID_cIJBXMLDeclHandler:
        *out = static_cast<cIJBXMLDeclHandler*>(this);
        break;
    case kJBIID_cIJBXMLDefaultHandler:
        *out = static_cast<cIJBXMLDefaultHandler*>(this);
        break;
    case kJBIID_cIJBXMLCommentHandler:
        *out = static_cast<cIJBXMLCommentHandler*>(this);
        break;
    case kJBIID_cIJBXMLPIHandler:
        *out = static_cast<cIJBXMLPIHandler*>(this);
        break;
    default:
        return false;
    }
    AddRef();
    return true;
}

uint32_t cXKXMLHandlerBase::AddRef() { return ++mRefCount; }

uint32_t cXKXMLHandlerBase::Release() {
    if (mRefCount <= 1) {
        delete this;
        return 0;
    }
    return --mRefCount;
}

bool cXKXMLHandlerBase::StartElement(const char*, const char**, int, int) { return true; }
bool cXKXMLHandlerBase::EndElement(const char*) { return true; }
bool cXKXMLHandlerBase::Characters(const char*, int) { return true; }
bool cXKXMLHandlerBase::StartCdata() { return true; }
bool cXKXMLHandlerBase::EndCdata() { return true; }
bool cXKXMLHandlerBase::Reserved8() { return true; }
bool cXKXMLHandlerBase::Reserved9() { return true; }
bool cXKXMLHandlerBase::StartNamespace(const char*, const char*) { return true; }
bool cXKXMLHandlerBase::NotationDecl(const char*, const char*, const char*, const char*) { return true; }
bool cXKXMLHandlerBase::UnparsedEntityDecl(const char*, const char*, const char*, const char*, const char*) {
    return true;
}
bool cXKXMLHandlerBase::DefaultText(const char*, int) { return true; }
bool cXKXMLHandlerBase::Comment(const char*) { return true; }
bool cXKXMLHandlerBase::ProcessingInstruction(const char*, const char*) { return true; }

cIJBUnknown* CreateXMLNullHandler() {
    try {
        return static_cast<cIJBXMLDocumentHandler*>(new cXKXMLNullHandler());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

cJBCOMDirector* GetXMLParserDirector() {
    static cXKXMLParserDirector director;
    return &director;
}
