#include "framework/diagnostics/h/JBPropertyDocument.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBXMLParser.h"
#include "framework/kernel/h/JBXMLWriter.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "framework/text/h/JBTextUtils.h"

namespace {

constexpr const char kRootName[] = "cJBPropertySetString";
constexpr const char kElementName[] = "Element";
// Fraction digits of a float in XML: enough for every float of magnitude
// 0.01 or more to read back exactly.
constexpr int kFloatFractionDigits = 10;
// The XML reader holds the whole document in memory and the parser takes
// 32-bit lengths; property documents are a few kilobytes.
constexpr std::size_t kMaxXmlDocument = 256u << 20;
// Binary texts arrive in pieces of this size, so a corrupt length costs no
// more memory than the bytes really there.
constexpr uint32_t kReadPiece = 64u << 10;

// Stores value under name; a property of another type under the same name
// gives way, so the last one in a document wins.
bool Store(cXKPropertyHolderBase& set, const char* name, const Any& value) {
    if (set.SetProperty(name, value))
        return true;
    Any* old = set.GetProperty(name);
    if (old && old->GetTypeId() == value.GetTypeId())
        return true;  // same type: SetProperty assigned it
    set.RemoveProperty(name);
    return set.SetProperty(name, value);
}

// The value text of a float: fixed point, rounded to at most ten fraction
// digits, without trailing zeros. The framework's fixed form gives the
// shortest digits of the value (its fraction limit does not count leading
// zeros); the rounding to ten places is done on those digits.
std::string FloatText(float value) {
    char buffer[400];
    if (!FormatDoubleFixed(static_cast<double>(value), buffer, sizeof buffer, 400))
        return "0";
    std::string text = buffer;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        text.erase(0, 1);
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return buffer;  // nan, inf
    std::size_t point = text.find('.');
    if (point == std::string::npos)
        return buffer;
    std::string digits = text.substr(0, point) + text.substr(point + 1);
    std::size_t keep = point + kFloatFractionDigits;
    if (digits.size() > keep) {
        bool up = digits[keep] >= '5';
        digits.resize(keep);
        for (std::size_t i = keep; up && i-- > 0;) {
            if (digits[i] != '9') {
                ++digits[i];
                up = false;
                break;
            }
            digits[i] = '0';
        }
        if (up) {
            digits.insert(digits.begin(), '1');
            ++point;
        }
    }
    std::string whole = digits.substr(0, point);
    std::string fraction = digits.substr(point);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (whole.empty())
        whole = "0";
    const bool zero = whole.find_first_not_of('0') == std::string::npos && fraction.empty();
    return (negative && !zero ? "-" : "") + whole + (fraction.empty() ? "" : "." + fraction);
}

// A double as float, without undefined behaviour for values out of range.
float ToFloat(double d) {
    if (std::isnan(d))
        return std::numeric_limits<float>::quiet_NaN();
    if (d > static_cast<double>(FLT_MAX))
        return std::numeric_limits<float>::infinity();
    if (d < -static_cast<double>(FLT_MAX))
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// One "%d" conversion: white space, an optional sign, at least one digit.
// Values past 32 bits saturate.
bool ScanSint32(const char* text, int32_t& out) {
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value <= int64_t{INT32_MAX} + 1)
            value = value * 10 + (*p - '0');
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    if (value < INT32_MIN)
        value = INT32_MIN;
    out = static_cast<int32_t>(value);
    return true;
}

// ------------------------------------------------------------------ XML

// The reader's content handler: a small state machine over the elements.
class cPropertyXMLReader {
public:
    enum eState { kBeforeRoot = 0, kInRoot = 1, kInProperty = 2, kInElement = 3 };

    void Begin(cXKPropertyHolderBase* into) {
        mInto = into;
        mState = kBeforeRoot;
        mFailed = false;
        mCurrentSet = nullptr;
        mText.clear();
        mKey.clear();
    }
    void End() {
        mInto = nullptr;
        mCurrentSet = nullptr;
        mState = kBeforeRoot;
    }
    bool Failed() const { return mFailed; }
    eState State() const { return mState; }

    // The parser goes on after a handler's false; the first one decides the
    // document and every later event is ignored.
    bool StartElement(const char* name, const char** attributes) {
        if (mFailed || !mInto)
            return false;
        switch (mState) {
        case kBeforeRoot:
            if (!TextEqualsNoCase(name, kRootName))
                return Fail();
            mState = kInRoot;
            return true;
        case kInRoot:
            return StartProperty(attributes);
        case kInProperty:
            if (!mCurrentSet || !TextEqualsNoCase(name, kElementName))
                return Fail();
            mText.clear();
            mState = kInElement;
            return true;
        case kInElement:
            break;
        }
        return Fail();
    }

    bool EndElement() {
        if (mFailed || !mInto)
            return false;
        switch (mState) {
        case kBeforeRoot:
            return Fail();
        case kInRoot:
            mState = kBeforeRoot;
            return true;
        case kInProperty:
            mState = kInRoot;
            return EndProperty();
        case kInElement:
            mState = kInProperty;
            if (mCurrentSet)
                mCurrentSet->Insert(mText);
            return true;
        }
        return Fail();
    }

    bool Characters(const char* text, int length) {
        if (mFailed)
            return false;
        if ((mState == kInProperty || mState == kInElement) && length > 0)
            mText.append(text, static_cast<std::size_t>(length));
        return true;
    }

private:
    bool Fail() {
        mFailed = true;
        return false;
    }

    bool StartProperty(const char** attributes) {
        const char* key = nullptr;
        const char* type = nullptr;
        for (const char** a = attributes; a && a[0] && a[1]; a += 2) {
            if (TextEqualsNoCase(a[0], "key"))
                key = a[1];
            else if (TextEqualsNoCase(a[0], "type"))
                type = a[1];
        }
        if (!key || !type)
            return Fail();
        mKey = key;
        mType = ParseHexUInt32(type);
        mText.clear();
        mCurrentSet = nullptr;
        mState = kInProperty;
        if (mType == AnyStringSet::kTypeId) {
            Store(*mInto, mKey.c_str(), AnyStringSet());
            Any* stored = mInto->GetProperty(mKey.c_str());
            if (!stored || stored->GetTypeId() != AnyStringSet::kTypeId)
                return Fail();
            mCurrentSet = static_cast<AnyStringSet*>(stored);
        }
        return true;
    }

    bool EndProperty() {
        const char* name = mKey.c_str();
        const char* text = mText.c_str();
        switch (mType) {
        case AnyString::kTypeId:
            Store(*mInto, name, AnyString(text));
            return true;
        case AnySint32::kTypeId: {
            int32_t value = 0;
            if (ScanSint32(text, value))
                Store(*mInto, name, AnySint32(value));
            return true;
        }
        case AnyFloat32::kTypeId:
            Store(*mInto, name, AnyFloat32(ToFloat(StrToDouble(text))));
            return true;
        case AnyBoolean::kTypeId:
            Store(*mInto, name, AnyBoolean(TextEqualsNoCase(text, "true")));
            return true;
        case AnyUint32::kTypeId:
            Store(*mInto, name, AnyUint32(StrToUInt32(text)));
            return true;
        case AnyStringSet::kTypeId:
            mCurrentSet = nullptr;
            return true;
        default:
            return Fail();
        }
    }

    cXKPropertyHolderBase* mInto = nullptr;
    eState mState = kBeforeRoot;
    bool mFailed = false;
    std::string mKey;
    uint32_t mType = 0;
    std::string mText;
    AnyStringSet* mCurrentSet = nullptr;  // owned by the set being read
};

// Writes one property's element; false for a type the document cannot keep.
bool WriteXmlProperty(cIJBXmlWriter& w, const std::string& name, Any& value) {
    const uint32_t type = value.GetTypeId();
    const char* element = nullptr;
    std::string text;
    switch (type) {
    case AnyString::kTypeId:
        element = "AnyString";
        text = static_cast<AnyString&>(value).CStr();
        break;
    case AnySint32::kTypeId:
        element = "AnySint32";
        text = std::to_string(static_cast<AnySint32&>(value).Get());
        break;
    case AnyFloat32::kTypeId:
        element = "AnyFloat32";
        text = FloatText(static_cast<AnyFloat32&>(value).Get());
        break;
    case AnyStringSet::kTypeId:
        element = "AnyStringSet";
        break;
    case AnyBoolean::kTypeId:
        element = "AnyBoolean";
        text = static_cast<AnyBoolean&>(value).Get() ? "true" : "false";
        break;
    case AnyUint32::kTypeId:
        element = "AnyUint32";
        text = std::to_string(static_cast<AnyUint32&>(value).Get());
        break;
    default:
        return false;
    }
    cXKString typeText;
    typeText.Format("0x%08x", type);
    if (!w.StartElement(element) || !w.WriteAttribute("key", name.c_str()) ||
        !w.WriteAttribute("type", typeText.CStr()))
        return false;
    if (type == AnyStringSet::kTypeId) {
        for (const std::string& s : static_cast<AnyStringSet&>(value).Strings())
            if (!w.StartElement(kElementName) || !w.WriteText(s.c_str()) || !w.EndElement(kElementName))
                return false;
    } else if (!text.empty() && !w.WriteText(text.c_str())) {
        return false;
    }
    return w.EndElement(element);
}

// The whole stream, read byte by byte: a generic stream cannot tell its size
// and a failed read of several bytes may have used some of them.
bool ReadAll(cXKIStream& stream, std::vector<char>& bytes) {
    bytes.reserve(8096);
    uint8_t c = 0;
    while (stream.Read(&c, 1)) {
        if (bytes.size() >= kMaxXmlDocument)
            return false;
        bytes.push_back(static_cast<char>(c));
    }
    return true;
}

// The document object and its content handler share one count.
class cQHPropertySetXMLDocument : public cIQHPropertySetDocument, public cIJBXMLDocumentHandler, public cJBHeapObject {
public:
    cQHPropertySetXMLDocument() = default;
    // The nested form: the handlers to restore and the outer handler to tell.
    cQHPropertySetXMLDocument(cIJBXMLParser* parser, cIJBXMLDocumentHandler* parent, bool* failed)
        : mParser(parser), mParent(parent), mFailedOut(failed) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out)
            return false;
        if (iid == kJBIID_cIJBUnknown || iid == kQHIID_cIQHPropertySetDocument)
            *out = static_cast<cIQHPropertySetDocument*>(this);
        else if (iid == kJBIID_cIJBXMLDocumentHandler)
            *out = static_cast<cIJBXMLDocumentHandler*>(this);
        else
            return false;
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        if (mRefCount <= 1) {
            delete this;
            return 0;
        }
        return --mRefCount;
    }

    bool Read(cXKIStream& stream, cXKPropertyHolderBase& into, bool) override {
        std::vector<char> bytes;
        try {
            if (!ReadAll(stream, bytes) || bytes.empty())
                return false;
        } catch (const std::bad_alloc&) {
            return false;
        }
        cJBRefPtr<cIJBXMLParser> parser = NewParser();
        if (!parser)
            return false;
        mReader.Begin(&into);
        mDepth = 0;
        parser->SetDocumentHandler(this);
        bool ok = parser->Parse(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
        // The parser holds this object; let go of it before the parser goes.
        parser->SetDocumentHandler(nullptr);
        ok = ok && !mReader.Failed() && mReader.State() == cPropertyXMLReader::kBeforeRoot;
        mReader.End();
        return ok;
    }

    bool Write(cXKOStream& stream, cXKPropertyHolderBase& from, bool) override {
        cIJBUnknown* object = CreateXmlStringWriter();
        if (!object)
            return false;
        object->AddRef();
        cIJBXmlWriter* w = nullptr;
        cIJBXmlStringWriter* text = nullptr;
        bool ok = object->QueryInterface(kJBIID_cIJBXmlWriter, reinterpret_cast<void**>(&w)) &&
                  object->QueryInterface(kJBIID_cIJBXmlStringWriter, reinterpret_cast<void**>(&text));
        ok = ok && w->WriteHeader() && w->StartElement(kRootName);
        std::string name;
        Any* value = nullptr;
        for (bool more = ok && from.First(&name, &value); ok && more; more = from.Next(&name, &value))
            ok = value && WriteXmlProperty(*w, name, *value);
        ok = ok && w->EndElement(kRootName) && stream.Write(text->GetText(), text->GetLength());
        if (text)
            text->Release();
        if (w)
            w->Release();
        object->Release();
        return ok;
    }

    bool StartElement(const char* name, const char** attributes, int, int) override {
        ++mDepth;
        return mReader.StartElement(name, attributes) || Report();
    }
    bool EndElement(const char* name) override {
        const bool ok = mReader.EndElement() || Report();
        if (mParent && --mDepth == 0) {
            // The embedded root ends, whatever the reader made of it.
            // Restoring the outer handlers drops the parser's reference to
            // this object: keep it alive to the end of the call.
            cJBRefPtr<cIJBXMLDocumentHandler> self(this);
            cJBRefPtr<cIJBXMLDocumentHandler> parent(mParent);
            mReader.End();
            mParent = nullptr;
            mParser->PopHandlers();
            parent->EndElement(name);
        }
        return ok;
    }
    bool Characters(const char* text, int length) override { return mReader.Characters(text, length); }
    bool StartCdata() override { return true; }
    bool EndCdata() override { return true; }
    bool Reserved8() override { return true; }
    bool Reserved9() override { return true; }
    bool StartNamespace(const char*, const char*) override { return true; }
    bool NotationDecl(const char*, const char*, const char*, const char*) override { return true; }

    // Nested reading: the reader starts on the root element the outer
    // handler has just been given.
    bool BeginNested(cXKPropertyHolderBase& into, const char* name, const char** attributes) {
        mReader.Begin(&into);
        mDepth = 1;
        return mReader.StartElement(name, attributes) || Report();
    }

    virtual ~cQHPropertySetXMLDocument() = default;

private:
    static cJBRefPtr<cIJBXMLParser> NewParser() {
        cIJBUnknown* object = CreateXMLParser();
        if (!object)
            return {};
        object->AddRef();
        cIJBXMLParser* parser = nullptr;
        object->QueryInterface(kJBIID_cIJBXMLParser, reinterpret_cast<void**>(&parser));
        object->Release();
        return cJBRefPtr<cIJBXMLParser>::Adopt(parser);
    }

    bool Report() {
        if (mFailedOut)
            *mFailedOut = true;
        return false;
    }

    uint32_t mRefCount = 0;
    cPropertyXMLReader mReader;
    cIJBXMLParser* mParser = nullptr;            // nested form only; not counted
    cIJBXMLDocumentHandler* mParent = nullptr;   // nested form only; held by the saved handlers
    bool* mFailedOut = nullptr;
    uint32_t mDepth = 0;  // nested form: elements open since the embedded root
};

// ------------------------------------------------------------------ binary

bool WriteBytes(cXKOStream& s, const char* data, uint32_t n) {
    return s.WriteUInt32(n) && (n == 0 || s.Write(data, n));
}

// A text of a 32-bit length; false when the stream ends first.
bool ReadBytes(cXKIStream& s, std::string& out) {
    uint32_t n = 0;
    if (!s.ReadUInt32(&n))
        return false;
    out.clear();
    while (out.size() < n) {
        const uint32_t piece = std::min<uint32_t>(kReadPiece, n - static_cast<uint32_t>(out.size()));
        const std::size_t at = out.size();
        out.resize(at + piece);
        if (!s.Read(&out[at], piece))
            return false;
    }
    return true;
}

bool WriteBinaryValue(cXKOStream& s, Any& value) {
    switch (value.GetTypeId()) {
    case AnyString::kTypeId: {
        const cIJBString& text = static_cast<AnyString&>(value).Get();
        return WriteBytes(s, text.Data(), text.Length());
    }
    case AnySint32::kTypeId:
        return s.WriteInt32(static_cast<AnySint32&>(value).Get());
    case AnyFloat32::kTypeId:
        return s.WriteFloat(static_cast<AnyFloat32&>(value).Get());
    case AnyStringSet::kTypeId: {
        const auto& strings = static_cast<AnyStringSet&>(value).Strings();
        if (strings.size() > UINT32_MAX || !s.WriteUInt32(static_cast<uint32_t>(strings.size())))
            return false;
        for (const std::string& text : strings)
            if (text.size() > UINT32_MAX || !WriteBytes(s, text.data(), static_cast<uint32_t>(text.size())))
                return false;
        return true;
    }
    case AnyBoolean::kTypeId:
        return s.WriteUInt8(static_cast<AnyBoolean&>(value).Get() ? 1 : 0);
    case AnyUint32::kTypeId:
        return s.WriteUInt32(static_cast<AnyUint32&>(value).Get());
    default:
        return false;
    }
}

bool ReadBinaryProperty(cXKIStream& s, cXKPropertyHolderBase& into) {
    uint32_t type = 0;
    std::string name;
    if (!s.ReadUInt32(&type) || !ReadBytes(s, name))
        return false;
    switch (type) {
    case AnyString::kTypeId: {
        std::string text;
        if (!ReadBytes(s, text))
            return false;
        return Store(into, name.c_str(), AnyString(text.c_str()));
    }
    case AnySint32::kTypeId: {
        int32_t v = 0;
        return s.ReadInt32(&v) && Store(into, name.c_str(), AnySint32(v));
    }
    case AnyFloat32::kTypeId: {
        float v = 0;
        return s.ReadFloat(&v) && Store(into, name.c_str(), AnyFloat32(v));
    }
    case AnyStringSet::kTypeId: {
        uint32_t count = 0;
        if (!s.ReadUInt32(&count))
            return false;
        AnyStringSet set;
        std::string text;
        for (uint32_t i = 0; i < count; ++i) {
            if (!ReadBytes(s, text))
                return false;
            set.Insert(text);
        }
        return Store(into, name.c_str(), set);
    }
    case AnyBoolean::kTypeId: {
        uint8_t v = 0;
        return s.ReadUInt8(&v) && Store(into, name.c_str(), AnyBoolean(v != 0));
    }
    case AnyUint32::kTypeId: {
        uint32_t v = 0;
        return s.ReadUInt32(&v) && Store(into, name.c_str(), AnyUint32(v));
    }
    default:
        return false;
    }
}

class cQHPropertySetBinaryDocument final
    : public cJBCountedSlotsOf<cQHPropertySetBinaryDocument, cIQHPropertySetDocument> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHPropertySetDocument*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kQHIID_cIQHPropertySetDocument});
    }

    bool Read(cXKIStream& s, cXKPropertyHolderBase& into, bool) override {
        uint32_t magic = 0;
        uint16_t version = 0;
        uint32_t count = 0;
        if (!s.ReadUInt32(&magic) || magic != kQHPropertySetBinaryMagic || !s.ReadUInt16(&version) ||
            version > kQHPropertySetBinaryVersion || !s.ReadUInt32(&count))
            return false;
        try {
            for (uint32_t i = 0; i < count; ++i)
                if (!ReadBinaryProperty(s, into))
                    return false;
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    bool Write(cXKOStream& s, cXKPropertyHolderBase& from, bool) override {
        if (!s.WriteUInt32(kQHPropertySetBinaryMagic) || !s.WriteUInt16(kQHPropertySetBinaryVersion) ||
            !s.WriteUInt32(from.Count()))
            return false;
        std::string name;
        Any* value = nullptr;
        for (bool more = from.First(&name, &value); more; more = from.Next(&name, &value)) {
            if (!value || name.size() > UINT32_MAX)
                return false;
            // The type is checked before anything of the property is written.
            switch (value->GetTypeId()) {
            case AnyString::kTypeId:
            case AnySint32::kTypeId:
            case AnyFloat32::kTypeId:
            case AnyStringSet::kTypeId:
            case AnyBoolean::kTypeId:
            case AnyUint32::kTypeId:
                break;
            default:
                return false;
            }
            if (!s.WriteUInt32(value->GetTypeId()) ||
                !WriteBytes(s, name.data(), static_cast<uint32_t>(name.size())) || !WriteBinaryValue(s, *value))
                return false;
        }
        return true;
    }

    ~cQHPropertySetBinaryDocument() = default;
};

}  // namespace

cIQHPropertySetDocument* QHCreatePropertySetXMLDocument() {
    try {
        auto* doc = new cQHPropertySetXMLDocument();
        doc->AddRef();
        return doc;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

cIQHPropertySetDocument* QHCreatePropertySetBinaryDocument() {
    try {
        auto* doc = new cQHPropertySetBinaryDocument();
        doc->AddRef();
        return doc;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool QHStartNestedPropertySet(cIJBXMLParser& parser, cIJBXMLDocumentHandler& parent, cXKPropertyHolderBase& into,
                              const char* name, const char** attributes, int, int, bool* failed) {
    cQHPropertySetXMLDocument* reader = nullptr;
    try {
        reader = new cQHPropertySetXMLDocument(&parser, &parent, failed);
    } catch (const std::bad_alloc&) {
        return false;
    }
    cJBRefPtr<cIJBXMLDocumentHandler> keep(static_cast<cIJBXMLDocumentHandler*>(reader));
    parser.PushHandlers();
    parser.SetDocumentHandler(reader);
    reader->BeginNested(into, name, attributes);
    return true;
}
