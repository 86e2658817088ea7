#include "framework/io/h/JBMarkupReader.h"

#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "framework/glue/h/JBTaggedValue.h"
#include "framework/io/h/XKFile.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBMemory.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "framework/text/h/JBTextUtils.h"
#include "framework/text/h/JBVariant.h"

namespace {

using VariantRef = cJBRefPtr<cIJBVariant>;

// Larger markup than this is not a window script; refusing it keeps a bad
// resource size from becoming a huge allocation.
constexpr uint64_t kMaxInput = 64u << 20;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
        const size_t n = a.size() < b.size() ? a.size() : b.size();
        for (size_t i = 0; i < n; ++i) {
            const char x = Lower(a[i]), y = Lower(b[i]);
            if (x != y)
                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        }
        return a.size() < b.size();
    }
};

VariantRef NewVariant(cJBVariant* variant) { return VariantRef(variant); }

class cXKNameTable final : public cJBUnknownImplOf<cIJBNameTable> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBNameTable*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBNameTable});
    }
    bool AddInteger(const char* name, int32_t n) override {
        return Insert(name, NewVariant(new cJBVariant(n)));
    }
    bool AddValue(const char* name, cIJBVariant* value) override {
        return value && Insert(name, VariantRef(value));
    }
    bool Remove(const char* name) override { return name && mNames.erase(name) != 0; }
    bool Find(const char* name, cIJBVariant** out) override {
        if (!name || !out)
            return false;
        auto it = mNames.find(name);
        if (it == mNames.end())
            return false;
        *out = it->second.Get();
        (*out)->AddRef();
        return true;
    }
    void Clear() override { mNames.clear(); }

private:
    bool Insert(const char* name, VariantRef value) {
        return name && mNames.emplace(name, std::move(value)).second;
    }
    std::map<std::string, VariantRef, NoCaseLess> mNames;
};

enum TokenKind { kText = 0, kWord = 1, kOpen = 2, kClose = 3, kEquals = 4 };

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool EndsWord(char c) {
    return c == '\0' || IsBlank(c) || c == '"' || c == '<' || c == '>' || c == '=';
}

class cXKMarkupReader final : public cJBUnknownImplOf<cIJBMarkupReader> {
public:
    cXKMarkupReader() { PushNameTable(nullptr); }
    ~cXKMarkupReader() override { ClearAttributes(); }

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBMarkupReader*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBMarkupReader});
    }
    bool SetHandler(cIJBMarkupHandler* handler) override {
        mHandler.Reset();
        mElements.Reset();
        mTags.Reset();
        if (!handler)
            return false;
        mHandler = handler;
        handler->QueryInterface(kJBIID_cIJBMarkupElementHandler, mElements.ReceiveInto());
        handler->QueryInterface(kJBIID_cIJBMarkupTagHandler, mTags.ReceiveInto());
        return true;
    }
    void SetUserObject(cIJBUnknown* object) override { mUser = object; }
    cIJBUnknown* GetUserObject() override { return mUser.Get(); }

    bool ParseString(const cIJBString& text) override {
        if (mState != 0)
            return false;
        return Parse(std::string(text.Data(), text.Length()));
    }
    bool ParseFile(const cIJBString& path) override {
        if (mState != 0)
            return false;
        cJBRefPtr<cXKFile> file(new cXKFile(path));
        if (!file->Open(kJBFileAccessRead, kJBFileOpenExisting, kJBFileShareRead))
            return false;
        const uint32_t length = file->GetLength();
        if (length == 0 || length == kJBFileBadLength || length > kMaxInput)
            return false;
        std::string data(length, '\0');
        if (!file->ReadExact(data.data(), length))
            return false;
        file->Close();
        return Parse(std::move(data));
    }
    bool ParseResource(const cJBResourceKey& key) override {
        if (mState != 0)
            return false;
        cIJBPersistResourceManager* resources = GetResourceManager();
        if (!resources)
            return false;
        cIJBPersistDBRecord* record = nullptr;
        if (!resources->OpenRecord(key, &record, false) || !record)
            return false;
        std::string text;
        bool read = false;
        {
            cJBRefPtr<cIJBPersistDBSerialRecord> serial;
            if (record->QueryInterface(kJBIID_cIJBPersistDBSerialRecord, serial.ReceiveInto()) && serial) {
                const uint32_t size = serial->GetSize();
                if (size <= kMaxInput) {
                    text.resize(size);
                    read = serial->Read(text.data(), size);
                }
            }
        }
        resources->CloseRecord(key, record);
        return read && Parse(std::move(text));
    }
    bool AddNameId(const char* name, int32_t id) override { return Top()->AddInteger(name, id); }
    bool AddNameValue(const char* name, cIJBVariant* value) override {
        return Top()->AddValue(name, value);
    }
    bool RemoveName(const char* name) override { return Top()->Remove(name); }
    void ClearNames() override { Top()->Clear(); }
    void PushNameTable(cIJBNameTable* table) override {
        if (table) {
            mTables.emplace_back(table);
            return;
        }
        auto* fresh = new cXKNameTable;
        mTables.emplace_back(static_cast<cIJBNameTable*>(fresh));
    }
    bool PopNameTable() override {
        if (mTables.size() <= 1)
            return false;
        mTables.pop_back();
        return true;
    }

private:
    cIJBNameTable* Top() { return mTables.back().Get(); }

    // The first table holding the name decides. Either 32-bit kind counts as
    // an id: callers add names with signed and unsigned values alike.
    bool LookUp(const std::string& name, uint32_t& id) {
        for (auto it = mTables.rbegin(); it != mTables.rend(); ++it) {
            VariantRef value;
            if ((*it)->Find(name.c_str(), reinterpret_cast<cIJBVariant**>(value.ReceiveInto()))) {
                const uint16_t type = value->GetType();
                if (type == kJBVarSint32 || type == kJBVarUint32) {
                    id = value->GetValUint32();
                    return true;
                }
                return false;
            }
        }
        if (!name.empty() && name[0] >= '0' && name[0] <= '9') {
            id = StrToUInt32(name.c_str());
            return true;
        }
        return false;
    }
    bool FindValue(const std::string& name, VariantRef& out) {
        for (auto it = mTables.rbegin(); it != mTables.rend(); ++it)
            if ((*it)->Find(name.c_str(), reinterpret_cast<cIJBVariant**>(out.ReceiveInto())))
                return true;
        return false;
    }

    bool NextToken(int& kind, std::string& text) {
        const char* p = mCursor;
        if (mState == 1 && *p != '<' && *p != '\0') {
            const char* start = p;
            while (*p != '<' && *p != '\0')
                ++p;
            text.assign(start, p);
            mCursor = p;
            kind = kText;
            return true;
        }
        while (IsBlank(*p))
            ++p;
        if (*p == '\0') {
            mCursor = p;
            return false;
        }
        if (*p == '"') {
            const char* start = ++p;
            while (*p != '"' && *p != '\0')
                ++p;
            cXKString decoded;
            JBDecodeMarkupEntities(start, static_cast<uint32_t>(p - start), decoded);
            text.assign(decoded.Data(), decoded.Length());
            if (*p == '"')
                ++p;
            mCursor = p;
            kind = kText;
            return true;
        }
        if (*p == '<' || *p == '>' || *p == '=') {
            kind = *p == '<' ? kOpen : *p == '>' ? kClose : kEquals;
            text.assign(p, 1);
            mCursor = p + 1;
            return true;
        }
        const char* start = p;
        while (!EndsWord(*p))
            ++p;
        text.assign(start, p);
        mCursor = p;
        kind = kWord;
        return true;
    }

    void ClearAttributes() {
        for (sJBMarkupAttribute& a : mAttributes)
            if (a.value)
                a.value->Release();
        mAttributes.clear();
    }
    void CommitAttribute() {
        if (!mPending)
            return;
        mPending = false;
        cJBVariant* value = mPendingValue.Detach();
        if (!value) {
            value = new cJBVariant;
            value->AddRef();
        }
        mAttributes.push_back({mPendingId, value});
        if (mElements)
            mElements->OnAttribute(this, mPendingId, *value);
    }
    // A word in a known tag: commit what is pending, then take the name.
    void AttributeName(const std::string& name) {
        CommitAttribute();
        uint32_t id = 0;
        if (LookUp(name, id)) {
            mPending = true;
            mPendingId = id;
            mState = 4;
        } else {
            mState = 7;
        }
    }
    void TagEnd() {
        CommitAttribute();
        if (mElements)
            mElements->OnElementEnd(this, mElement);
        if (mTags)
            mTags->OnTag(this, mElement, mAttributes.data(), static_cast<uint32_t>(mAttributes.size()));
        mElementOpen = false;
        mState = 1;
    }
    void SetPendingValue(cJBVariant* value) {
        mPendingValue = cJBRefPtr<cJBVariant>(value);
    }

    bool Parse(std::string input) {
        // The handler may drop the reader or swap handlers from a callback.
        cJBRefPtr<cIJBMarkupReader> self(this);
        cJBRefPtr<cIJBMarkupHandler> handler = mHandler;
        cJBRefPtr<cIJBMarkupElementHandler> elements = mElements;
        cJBRefPtr<cIJBMarkupTagHandler> tags = mTags;
        mInput = std::move(input);
        mCursor = mInput.c_str();
        mState = 1;
        mElementOpen = false;
        mPending = false;
        mPendingValue.Reset();
        if (handler)
            handler->OnParseBegin(this);
        bool ok = true;
        int kind = 0;
        std::string token;
        while (ok && NextToken(kind, token)) {
            switch (mState) {
            case 1:
                if (kind == kText || kind == kWord) {
                    if (mHandler) {
                        cXKString text(token.data(), static_cast<uint32_t>(token.size()));
                        mHandler->OnText(this, text);
                    }
                } else if (kind == kOpen) {
                    mState = 2;
                } else {
                    ok = false;
                }
                break;
            case 2:
                if (kind == kWord) {
                    uint32_t id = 0;
                    if (LookUp(token, id)) {
                        mElement = id;
                        mElementOpen = true;
                        ClearAttributes();
                        if (mElements)
                            mElements->OnElementStart(this, id);
                        mState = 3;
                    } else {
                        mState = 6;
                    }
                } else if (kind == kClose) {
                    mState = 1;
                } else {
                    ok = false;
                }
                break;
            case 3:
            case 7:
                if (kind == kWord)
                    AttributeName(token);
                else if (kind == kClose)
                    TagEnd();
                else if (mState == 7 && kind == kEquals)
                    mState = 8;
                else
                    ok = false;
                break;
            case 4:
                if (kind == kEquals)
                    mState = 5;
                else if (kind == kWord)
                    AttributeName(token);
                else if (kind == kClose)
                    TagEnd();
                else
                    ok = false;
                break;
            case 5:
                if (kind == kText) {
                    cXKString text(token.data(), static_cast<uint32_t>(token.size()));
                    SetPendingValue(new cJBVariant(static_cast<const cIJBString&>(text)));
                    mState = 3;
                } else if (kind == kWord) {
                    VariantRef found;
                    uint32_t id = 0;
                    if (FindValue(token, found)) {
                        SetPendingValue(new cJBVariant(*found));
                    } else if (LookUp(token, id)) {
                        SetPendingValue(new cJBVariant(static_cast<int32_t>(id)));
                    } else {
                        cXKString text(token.data(), static_cast<uint32_t>(token.size()));
                        SetPendingValue(new cJBVariant(static_cast<const cIJBString&>(text)));
                    }
                    mState = 3;
                } else {
                    ok = false;
                }
                break;
            case 6:
                if (kind == kClose)
                    mState = 1;
                break;
            case 8:
                if (kind == kWord || kind == kText)
                    mState = 3;
                else
                    ok = false;
                break;
            default:
                ok = false;
                break;
            }
        }
        mPending = false;
        mPendingValue.Reset();
        mState = 0;
        if (handler)
            handler->OnParseEnd(this, ok);
        mInput.clear();
        mCursor = nullptr;
        return ok;
    }

    cJBRefPtr<cIJBMarkupHandler> mHandler;
    cJBRefPtr<cIJBMarkupElementHandler> mElements;
    cJBRefPtr<cIJBMarkupTagHandler> mTags;
    std::vector<cJBRefPtr<cIJBNameTable>> mTables;
    cJBRefPtr<cIJBUnknown> mUser;
    int mState = 0;
    std::string mInput;
    const char* mCursor = nullptr;
    uint32_t mElement = 0;
    bool mElementOpen = false;
    bool mPending = false;
    uint32_t mPendingId = 0;
    cJBRefPtr<cJBVariant> mPendingValue;
    std::vector<sJBMarkupAttribute> mAttributes;
};

template <class T, class I>
cIJBUnknown* Create() {
    try {
        return static_cast<I*>(new T);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

void JBDecodeMarkupEntities(const char* text, uint32_t n, cIJBString& out) {
    static const struct {
        const char* name;
        char c;
    } kEntities[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    std::string result;
    result.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        if (text[i] == '&') {
            uint32_t end = i + 1;
            while (end < n && end <= i + 9 && text[end] != ';')
                ++end;
            if (end < n && end <= i + 9 && text[end] == ';') {
                const std::string name(text + i + 1, end - i - 1);
                bool replaced = false;
                for (const auto& e : kEntities) {
                    if (name == e.name) {
                        result += e.c;
                        replaced = true;
                        break;
                    }
                }
                if (replaced) {
                    i = end;
                    continue;
                }
            }
        }
        result += text[i];
    }
    out.SetChars(result.data(), static_cast<uint32_t>(result.size()));
}

cIJBMarkupReader* JBCreateMarkupReader() {
    cIJBMarkupReader* reader = new cXKMarkupReader;
    reader->AddRef();
    return reader;
}

cIJBNameTable* JBCreateNameTable() {
    cIJBNameTable* table = new cXKNameTable;
    table->AddRef();
    return table;
}

void JBRegisterMarkupClasses(cJBCOMDirector& director) {
    director.RegisterClassFactory(kJBCLSID_cXKMarkupReader, &Create<cXKMarkupReader, cIJBMarkupReader>);
    director.RegisterClassFactory(kJBCLSID_cXKNameTable, &Create<cXKNameTable, cIJBNameTable>);
}
