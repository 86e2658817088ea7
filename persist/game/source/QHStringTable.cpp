// String tables: their stored forms, lazy reading by language, editing,
// sorting and writing.

#include "persist/game/h/QHStringTable.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/diagnostics/h/XKDebug.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocale.h"
#include "framework/text/h/JBString.h"
#include "framework/text/h/JBTextUtils.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "persist/game/h/QHPersistSystem.h"

namespace {

constexpr uint32_t kSTR = 0x53545223;  // 'STR#'
// The language whose bullets mark optional line breaks.
constexpr int kBulletLanguage = 18;

// The current language index, looked up once per run (-1 unknown).
std::atomic<int> gCurrentLanguage{-1};

int CurrentLanguage() {
    int current = gCurrentLanguage.load(std::memory_order_relaxed);
    if (current < 0) {
        uint32_t code = 1;
        if (cIJBLocaleService* locale = GetLocale())
            code = locale->GetLanguage();
        if (code < 1 || code > kQHStringTableLanguages)
            code = 1;
        current = static_cast<int>(code) - 1;
        gCurrentLanguage.store(current, std::memory_order_relaxed);
    }
    return current;
}

// The index a language byte names, or -1 for a byte that names none.
int Resolve(uint8_t lang) {
    if (lang == kQHCurrentLanguage)
        return CurrentLanguage();
    return lang < kQHStringTableLanguages ? lang : -1;
}

using Strings = std::vector<cXKString>;

// One language of the values or of the comments: a list, or absent (the
// record could not be read or its form does not carry the language).
struct sLanguage {
    bool absent = false;
    Strings list;
};
using Languages = std::array<std::unique_ptr<sLanguage>, kQHStringTableLanguages>;

// ---------------------------------------------------------------- reading

enum class eKind { kValues, kComments };

// The bytes of a payload, read front to back; nothing is read past the end.
class cCursor {
public:
    cCursor(const uint8_t* bytes, uint32_t size) : mAt(bytes), mEnd(bytes + size) {
        // Texts before the payload's last zero byte end at a zero byte
        // inside it: they are measured without a bound.
        const void* last = size ? memrchr(bytes, 0, size) : nullptr;
        mLastZero = last ? static_cast<const uint8_t*>(last) : bytes;
        mHasZero = last != nullptr;
    }
    bool Skip(uint32_t n) {
        if (static_cast<uint32_t>(mEnd - mAt) < n)
            return false;
        mAt += n;
        return true;
    }
    bool Byte(uint8_t& out) {
        if (mAt == mEnd)
            return false;
        out = *mAt++;
        return true;
    }
    bool Int16(int16_t& out) {
        if (mEnd - mAt < 2)
            return false;
        out = static_cast<int16_t>(mAt[0] | (mAt[1] << 8));
        mAt += 2;
        return true;
    }
    // The zero-terminated text at the cursor; false (nothing moved) without
    // its terminator.
    bool Text(const char*& text, uint32_t& length) {
        if (!mHasZero || mAt > mLastZero)
            return false;
        text = reinterpret_cast<const char*>(mAt);
        length = static_cast<uint32_t>(std::strlen(text));
        mAt += length + 1;
        return true;
    }
    bool Bytes(const char*& text, uint32_t length) {
        if (static_cast<uint32_t>(mEnd - mAt) < length)
            return false;
        text = reinterpret_cast<const char*>(mAt);
        mAt += length;
        return true;
    }

private:
    const uint8_t* mAt;
    const uint8_t* mEnd;
    const uint8_t* mLastZero;
    bool mHasZero;
};

// A value as the game shows it: text that is not UTF-8 comes from the
// system's code page, line ends are single CRs, and for the one language
// that uses them, bullets become zero-width spaces.
// Whether text holds a byte above 0x7F, and whether it holds a CR: most
// values hold neither and are taken as they are. Eight bytes at a time.
void Scan(const char* text, uint32_t length, bool& ascii, bool& cr) {
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kCRs = 0x0D0D0D0D0D0D0D0Dull;
    uint64_t seen = 0;
    bool anyCR = false;
    uint32_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, 8);
        seen |= word;
        const uint64_t x = word ^ kCRs;  // a CR becomes a zero byte
        anyCR = anyCR || ((x - kOnes) & ~x & kHigh) != 0;
    }
    for (; i < length; ++i) {
        seen |= static_cast<uint8_t>(text[i]);
        anyCR = anyCR || text[i] == '\r';
    }
    ascii = (seen & kHigh) == 0;
    cr = anyCR;
}

void AppendValue(Strings& out, const char* text, uint32_t length, bool convert, bool bullets) {
    bool ascii = true;
    bool cr = false;
    Scan(text, length, ascii, cr);
    if (convert && !ascii && !IsValidUtf8(text, length))
        StringFromCodePageText(text, length, kJBCodePageAnsi, out.emplace_back());
    else
        out.emplace_back(text, length);
    auto& chars = out.back().GetText();
    if (cr)
        for (std::size_t at = 0; (at = chars.find("\r\n", at)) != chars.npos; ++at)
            chars.erase(at + 1, 1);
    if (bullets && !ascii)
        for (std::size_t at = 0; (at = chars.find("\xE2\x80\xA2", at)) != chars.npos; at += 3)
            chars[at + 2] = static_cast<char>(0x8B);
}

// Counts are signed 16-bit: 0 or less means no entries.
int32_t Count(cCursor& cursor) {
    int16_t count = 0;
    return cursor.Int16(count) && count > 0 ? count : 0;
}

// Parses one language of a payload into into; false when the form does not
// carry the language (the language is then absent). A truncated payload
// keeps what was read before the break.
bool Parse(cIQHMemoryRecord& record, int lang, eKind kind, Strings& into) {
    const uint8_t* payload = record.GetPayload();
    const uint32_t size = record.GetPayloadSize();
    cCursor cursor(payload, size);
    const bool values = kind == eKind::kValues;
    int16_t form = 0;
    if (size < 2 || !cursor.Int16(form))
        return lang == 0;
    const char* text = nullptr;
    uint32_t length = 0;
    switch (static_cast<uint16_t>(form)) {
    case kQHStringFormLanguages: {
        const bool bullets = lang == kBulletLanguage;
        for (int32_t i = 0, n = Count(cursor); i < n; ++i) {
            uint8_t code = 0;
            const char* comment = nullptr;
            uint32_t commentLength = 0;
            if (!cursor.Byte(code) || !cursor.Text(text, length) || !cursor.Text(comment, commentLength))
                break;
            if (code == 0 || code - 1 != lang)
                continue;
            if (values)
                AppendValue(into, text, length, true, bullets);
            else
                into.emplace_back(comment, commentLength);
        }
        return true;
    }
    case kQHStringFormComments:
    case kQHStringFormPlain: {
        const bool comments = static_cast<uint16_t>(form) == kQHStringFormComments;
        if (!values && !comments)
            return true;  // no comments: an empty list
        if (lang != 0)
            return false;
        for (int32_t i = 0, n = Count(cursor); i < n; ++i) {
            const char* comment = nullptr;
            uint32_t commentLength = 0;
            if (!cursor.Text(text, length) || (comments && !cursor.Text(comment, commentLength)))
                break;
            if (values)
                AppendValue(into, text, length, true, false);
            else
                into.emplace_back(comment, commentLength);
        }
        return true;
    }
    case kQHStringFormStream: {
        // Stream strings carry a base-128 length: read through the record's
        // own input stream, from behind the form code.
        cXKIStream* stream = record.GetInputStream();
        if (!stream || !record.SetPosition(2))
            return true;
        int16_t groups = 0;
        if (!stream->ReadInt16(&groups))
            return true;
        cXKString value;
        cXKString comment;
        for (int32_t g = 0; g < groups; ++g) {
            uint8_t group = 0;
            int16_t strings = 0;
            if (!stream->ReadUInt8(&group) || !stream->ReadInt16(&strings))
                break;
            const bool wanted = group == lang;
            bool broken = false;
            for (int32_t i = 0; i < strings; ++i) {
                if (!stream->Skip(2) || !stream->ReadString(value) || !stream->ReadString(comment)) {
                    broken = true;
                    break;
                }
                if (!wanted)
                    continue;
                if (values)
                    AppendValue(into, value.Data(), value.Length(), true, lang == kBulletLanguage);
                else
                    into.push_back(comment);
            }
            if (broken || wanted)
                break;
        }
        return true;
    }
    default: {
        // The oldest form: a big-endian count of length-prefixed texts, in a
        // Mac character set whose curly quote and o-mark are mapped here.
        if (!values)
            return true;
        if (lang != 0)
            return false;
        cursor = cCursor(payload, size);
        const uint32_t n = (static_cast<uint32_t>(payload[0]) << 8) | payload[1];
        cursor.Skip(2);
        std::string chars;
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t entry = 0;
            if (!cursor.Byte(entry) || !cursor.Bytes(text, entry))
                break;
            chars.assign(text, entry);
            for (char& c : chars) {
                if (static_cast<uint8_t>(c) == 0xA1)
                    c = 'o';
                else if (static_cast<uint8_t>(c) == 0xD5)
                    c = '\'';
            }
            AppendValue(into, chars.data(), static_cast<uint32_t>(chars.size()), false, false);
        }
        return true;
    }
    }
}

// ---------------------------------------------------------------- the table

class cQHStringTable final : public cIQHStringTable, public cJBPersistResource {
public:
    using cJBPersistResource::operator new;
    using cJBPersistResource::operator delete;

    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out)
            return false;
        if (iid == kJBIID_cIJBPersistResource)
            *out = static_cast<cIJBPersistResource*>(this);
        else if (iid == kJBIID_cIQHStringTable || iid == kQHIID_cQHStringTableSelf || iid == kJBIID_cIJBUnknown)
            *out = static_cast<cIQHStringTable*>(this);
        else
            return false;
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return cJBPersistResource::AddRef(); }
    uint32_t Release() override { return cJBPersistResource::Release(); }

    // A table reached through kQHIID_cQHStringTableSelf.
    static cJBRefPtr<cQHStringTable> From(cIJBUnknown* object) {
        cJBRefPtr<cIQHStringTable> table;
        if (!object || !object->QueryInterface(kQHIID_cQHStringTableSelf, table.ReceiveInto()) || !table)
            return {};
        return cJBRefPtr<cQHStringTable>(static_cast<cQHStringTable*>(table.Get()));
    }

    void SetSource(cIQHMemoryRecord* record) { mSource = cJBRefPtr<cIQHMemoryRecord>(record); }

    // ---- cIQHStringTable

    cIJBPersistResource* GetResource() override { return static_cast<cIJBPersistResource*>(this); }

    void CopyFrom(cIJBUnknown* other) override {
        cJBRefPtr<cQHStringTable> source = From(other);
        if (!source || source.Get() == this)
            return;
        source->LoadAll();
        mName = source->mName;
        Copy(source->mValues, mValues);
        Copy(source->mComments, mComments);
        mKey.type = mKey.group = mKey.instance = 0;
    }

    int32_t GetCount(uint8_t lang) override {
        if (const sLanguage* l = Values(Resolve(lang)); l && !l->absent)
            return static_cast<int32_t>(l->list.size());
        const sLanguage* zero = Values(0);
        return zero && !zero->absent ? static_cast<int32_t>(zero->list.size()) : 0;
    }

    const cIJBString* GetStringRef(int32_t index, uint8_t lang) override {
        const cXKString* found = Find(index, lang);
        return found ? found : &Empty();
    }

    bool GetString(cIJBString& out, int32_t index, uint8_t lang) override {
        const cXKString* found = Find(index, lang);
        if (!found)
            return false;
        out.AssignString(*found);
        return true;
    }

    void SetString(const cIJBString& text, int32_t index, uint8_t lang) override {
        const int l = Resolve(lang);
        if (index < 1 || l < 0)
            return;
        sLanguage* entry = Values(l);
        if (!entry)
            entry = (mValues[l] = std::make_unique<sLanguage>()).get();
        if (entry->absent || entry->list.empty()) {
            const sLanguage* zero = Values(0);
            Strings copy = zero && !zero->absent ? zero->list : Strings();
            entry->list = std::move(copy);
            entry->absent = false;
        }
        Put(entry->list, text, index);
    }

    void InsertString(const cIJBString& text, int32_t index) override {
        if (index < 1)
            return;
        // The comments too: they must stay numbered like the values.
        LoadAll();
        sLanguage& zero = Made(mValues, 0);
        Grow(zero.list, index - 1);
        zero.list.insert(zero.list.begin() + (index - 1), cXKString(text));
        for (uint32_t l = 1; l < kQHStringTableLanguages; ++l) {
            sLanguage* entry = mValues[l].get();
            if (!entry || entry->absent)
                continue;
            for (std::size_t i = entry->list.size(); i < static_cast<std::size_t>(index - 1); ++i)
                entry->list.push_back(zero.list[i]);
            entry->list.insert(entry->list.begin() + (index - 1), cXKString(text));
        }
        if (sLanguage* comments = mComments[0].get(); comments && !comments->absent) {
            Grow(comments->list, index - 1);
            comments->list.insert(comments->list.begin() + (index - 1), cXKString());
        }
    }

    void RemoveString(int32_t index) override {
        if (index < 1)
            return;
        LoadAll();
        for (auto& entry : mValues)
            if (entry && !entry->absent && static_cast<std::size_t>(index) <= entry->list.size())
                entry->list.erase(entry->list.begin() + (index - 1));
        if (sLanguage* comments = mComments[0].get();
            comments && !comments->absent && static_cast<std::size_t>(index) <= comments->list.size())
            comments->list.erase(comments->list.begin() + (index - 1));
    }

    bool GetComment(cIJBString& out, int32_t index) override {
        const sLanguage* comments = Comments(0);
        if (!comments || comments->absent || index < 1 || static_cast<std::size_t>(index) > comments->list.size())
            return false;
        out.AssignString(comments->list[index - 1]);
        return true;
    }

    void SetComment(const cIJBString& text, int32_t index) override {
        if (index < 1)
            return;
        Comments(0);
        sLanguage& comments = Made(mComments, 0);
        comments.absent = false;
        Put(comments.list, text, index);
    }

    void SetTableKey(const cJBResourceKey& key) override {
        if (!(key == mKey))
            Unload();
        mKey = key;
        if (mKey.type == 0)
            mKey.type = kSTR;
    }

    void SetKeyFrom(cIQHResourceFile* file, int32_t tableId, uint32_t type) override {
        SetTableKey(cJBResourceKey{type, file ? file->GetGroup() : 0, static_cast<uint32_t>(tableId) & 0xFFFF, 0});
    }

    int32_t Load() override { return 0; }

    int32_t Bind(cIQHResourceFile* file, int32_t tableId) override {
        SetKeyFrom(file, tableId, mKey.type);
        return Load();
    }

    int32_t Save() override {
        SaveTable();
        return 0;
    }

    int32_t BindAndSave(cIQHResourceFile* file, int32_t tableId) override {
        SetKeyFrom(file, tableId, mKey.type);
        return Save();
    }

    void LoadAll() override {
        const cXKString name = mName;
        LoadValues();
        Comments(0);
        mName = name;
    }

    bool GetName(cIJBString& out) override {
        Values(0);
        out.AssignString(mName);
        return true;
    }

    void SetName(const cIJBString& name) override {
        LoadAll();
        mName.AssignString(name);
    }

    int16_t GetTableId() override { return static_cast<int16_t>(mKey.instance & 0xFFFF); }
    void SetTableId(int16_t id) override { mKey.instance = static_cast<uint32_t>(static_cast<int32_t>(id)); }

    bool CanSave() override {
        cIQHPersistSystem* persist = GetPersistSystem();
        cJBRefPtr<cIJBPersistDBSegment> segment;
        return persist && persist->FindBestSegmentInGroup(mKey, kJBIID_cIJBPersistDBSegment, segment.ReceiveInto()) &&
               segment && persist->IsSegmentWritable(segment.Get());
    }

    void Sort() override {
        ResetOrder();
        const int32_t n = static_cast<int32_t>(mOrder.size()) - 1;
        std::vector<std::string> texts(static_cast<std::size_t>(n) + 1);
        cXKString text;
        for (int32_t i = 1; i <= n; ++i) {
            text.SetCStr("");
            GetString(text, i, kQHCurrentLanguage);
            texts[i].assign(text.Data(), text.Length());
        }
        // Byte order, a prefix before the longer text; equal texts keep
        // their number order.
        std::stable_sort(mOrder.begin() + 1, mOrder.end(), [&texts](int32_t a, int32_t b) {
            const std::string& x = texts[a];
            const std::string& y = texts[b];
            const int c = std::memcmp(x.data(), y.data(), std::min(x.size(), y.size()));
            return c != 0 ? c < 0 : x.size() < y.size();
        });
    }

    void ResetOrder() override {
        const int32_t n = GetCount(0);
        mOrder.resize(static_cast<std::size_t>(n) + 1);
        for (int32_t i = 0; i <= n; ++i)
            mOrder[i] = i;
    }

    int32_t GetOrderedIndex(int32_t i) override {
        if (i >= 0 && static_cast<std::size_t>(i) < mOrder.size())
            return mOrder[i];
        ResetOrder();
        return i;
    }

    void Unload() override {
        for (auto& entry : mValues)
            entry.reset();
        for (auto& entry : mComments)
            entry.reset();
    }

    void Reserved29(JBWord) override {}
    bool Reserved30() override { return false; }

    // ---- writing

    bool Write(cXKOStream& stream, bool nameField) {
        uint32_t total = 0;
        for (const auto& entry : mValues)
            if (entry && !entry->absent)
                total += static_cast<uint32_t>(entry->list.size());
        if (total > kQHStringTableMaxValues)
            return false;
        if (nameField) {
            uint8_t field[kQHRecordNameFieldSize] = {};
            std::memcpy(field, mName.Data(), std::min<uint32_t>(mName.Length(), sizeof field));
            if (!stream.Write(field, sizeof field))
                return false;
        }
        bool ok = stream.WriteUInt16(kQHStringFormLanguages) && stream.WriteUInt16(static_cast<uint16_t>(total));
        const sLanguage* zeroComments = mComments[0].get();
        for (uint32_t l = 0; ok && l < kQHStringTableLanguages; ++l) {
            const sLanguage* entry = mValues[l].get();
            if (!entry || entry->absent)
                continue;
            const sLanguage* own = mComments[l].get();
            const sLanguage* comments = own && !own->absent ? own : zeroComments;
            for (std::size_t i = 0; ok && i < entry->list.size(); ++i) {
                const uint8_t code = static_cast<uint8_t>(l + 1);
                // A value or comment ends at its first zero byte: the stored
                // form cannot hold one.
                const char* value = entry->list[i].CStr();
                const char* comment =
                    comments && !comments->absent && i < comments->list.size() ? comments->list[i].CStr() : "";
                ok = stream.Write(&code, 1) && stream.Write(value, static_cast<uint32_t>(std::strlen(value) + 1)) &&
                     stream.Write(comment, static_cast<uint32_t>(std::strlen(comment) + 1));
            }
        }
        return ok;
    }

    bool SaveTable();

    // Language reading with a record opened once for all of them.
    void LoadValues() {
        cJBRefPtr<cIQHMemoryRecord> record;
        bool opened = false;
        for (uint32_t l = 0; l < kQHStringTableLanguages; ++l)
            Read(mValues, static_cast<int>(l), eKind::kValues, record, opened);
    }

private:
    ~cQHStringTable() override = default;

    static const cXKString& Empty() {
        static const cXKString empty;
        return empty;
    }

    static void Copy(const Languages& from, Languages& to) {
        for (uint32_t l = 0; l < kQHStringTableLanguages; ++l)
            to[l] = from[l] ? std::make_unique<sLanguage>(*from[l]) : nullptr;
    }
    static sLanguage& Made(Languages& languages, int l) {
        if (!languages[l])
            languages[l] = std::make_unique<sLanguage>();
        languages[l]->absent = false;
        return *languages[l];
    }
    static void Grow(Strings& list, int32_t size) {
        while (list.size() < static_cast<std::size_t>(size))
            list.emplace_back();
    }
    static void Put(Strings& list, const cIJBString& text, int32_t index) {
        if (list.size() < static_cast<std::size_t>(index)) {
            Grow(list, index - 1);
            list.emplace_back(text);
        } else {
            list[index - 1].AssignString(text);
        }
    }

    const cXKString* Find(int32_t index, uint8_t lang) {
        if (index >= 1) {
            const sLanguage* l = Values(Resolve(lang));
            if (l && !l->absent && static_cast<std::size_t>(index) <= l->list.size() &&
                (lang == 0 || l->list[index - 1].Length() > 0))
                return &l->list[index - 1];
            const sLanguage* zero = Values(0);
            if (zero && !zero->absent && static_cast<std::size_t>(index) <= zero->list.size())
                return &zero->list[index - 1];
        }
        return nullptr;
    }

    sLanguage* Values(int l) {
        cJBRefPtr<cIQHMemoryRecord> record;
        bool opened = false;
        return Read(mValues, l, eKind::kValues, record, opened);
    }
    sLanguage* Comments(int l) {
        cJBRefPtr<cIQHMemoryRecord> record;
        bool opened = false;
        return Read(mComments, l, eKind::kComments, record, opened);
    }

    // The language's entry, read on its first use; null for a language no
    // index names and for a table bound to no group (nothing stored).
    sLanguage* Read(Languages& languages, int l, eKind kind, cJBRefPtr<cIQHMemoryRecord>& record, bool& opened) {
        if (l < 0)
            return nullptr;
        if (languages[l])
            return languages[l].get();
        if (mKey.group == 0 && !mSource)
            return nullptr;
        sLanguage& entry = *(languages[l] = std::make_unique<sLanguage>());
        if (!opened) {
            record = OpenRecord();
            opened = true;
        }
        if (!record) {
            entry.absent = true;
            return &entry;
        }
        record->SetPosition(0);
        cXKString name;
        mName.SetCStr(record->GetName(name) ? name.CStr() : "");
        entry.absent = !Parse(*record, l, kind, entry.list);
        if (entry.absent)
            entry.list.clear();
        return &entry;
    }

    cJBRefPtr<cIQHMemoryRecord> OpenRecord();

    cXKString mName;
    Languages mValues;
    Languages mComments;
    std::vector<int32_t> mOrder;
    cJBRefPtr<cIQHMemoryRecord> mSource;
};

// The table's record: through a resource file on its group, or by the whole
// key when the instance does not fit a file's 16-bit ids.
cJBRefPtr<cIQHMemoryRecord> cQHStringTable::OpenRecord() {
    cJBRefPtr<cIQHMemoryRecord> record;
    if (mSource) {
        mSource->SetNameFieldSize(0);
        const uint32_t size = mSource->GetPayloadSize();
        mSource->SetNameFieldSize(std::min(size, kQHRecordNameFieldSize));
        mSource->SetPosition(0);
        return mSource;
    }
    cIJBCOM* com = GetCOM();
    cJBRefPtr<cIQHResourceFile> file;
    if (!com || !com->GetClassObject(kQHCLSID_cQHResourceFile, kJBIID_cIQHResourceFile, file.ReceiveInto()) || !file)
        return record;
    cIQHMemoryRecord** out = reinterpret_cast<cIQHMemoryRecord**>(record.ReceiveInto());
    if (file->OpenGroup(mKey.group, 4) == 0 && file->OpenResourceById(mKey.type, mKey.instance & 0xFFFF, out))
        return record;
    if (mKey.instance > 0xFFFF)
        file->OpenResource(mKey, out);
    return record;
}

bool cQHStringTable::SaveTable() {
    LoadAll();
    cIQHPersistSystem* persist = GetPersistSystem();
    cIJBCOM* com = GetCOM();
    cJBRefPtr<cIJBPersistDBSegment> segment;
    if (!persist || !com || !persist->FindBestSegmentInGroup(mKey, kJBIID_cIJBPersistDBSegment, segment.ReceiveInto()) ||
        !segment)
        return false;
    cJBRefPtr<cIQHMemoryRecord> record;
    if (!com->GetClassObject(kQHCLSID_cQHMemoryRecord, kQHIID_cIQHMemoryRecord, record.ReceiveInto()) || !record)
        return false;
    if (!Write(*record->GetOutputStream(), false)) {
        cXKDebugMessage(8, __FILE__, __LINE__)
            .Log("Production", 2, "%s",
                 "cQHStringTable::Save: The table holds more than 32767 strings and cannot be stored.\n");
        return false;
    }
    cJBRefPtr<cIQHResourceFile> file;
    if (!com->GetClassObject(kQHCLSID_cQHResourceFile, kJBIID_cIQHResourceFile, file.ReceiveInto()) || !file)
        return false;
    file->OpenGroup(mKey.group, 0);
    const bool written =
        file->WriteResource(record.Get(), mKey.type, static_cast<uint16_t>(mKey.instance), mName, 1) == 0;
    file->Close(false);
    return written;
}

}  // namespace

cIJBUnknown* QHCreateStringTable() { return static_cast<cIQHStringTable*>(new cQHStringTable); }

cIQHStringTable* QHCreateStringTableOver(cIQHMemoryRecord* record) {
    auto* table = new cQHStringTable;
    table->AddRef();
    table->SetSource(record);
    return table;
}

bool QHWriteStringTable(cIQHStringTable& table, cXKOStream& stream, bool nameField) {
    cJBRefPtr<cQHStringTable> concrete = cQHStringTable::From(&table);
    if (!concrete)
        return false;
    concrete->LoadAll();
    return concrete->Write(stream, nameField);
}

bool QHSaveStringTable(cIQHStringTable& table) {
    cJBRefPtr<cQHStringTable> concrete = cQHStringTable::From(&table);
    return concrete && concrete->SaveTable();
}

void QHResetStringTableLanguage() { gCurrentLanguage.store(-1, std::memory_order_relaxed); }
