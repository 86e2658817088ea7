#include "framework/glue/h/JBTaggedValue.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>

#include "framework/maths/h/JBFloat.h"
#include "framework/system/h/JBRefCount.h"

// ---------------------------------------------------------------- string table

namespace {

class cJBPlainInternTable final : public cJBUnknownImplOf<cIJBInternTable> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBInternTable*>(this), iid, out, {kJBIID_cIJBInternTable}) ||
               cJBUnknownImplOf<cIJBInternTable>::QueryInterface(iid, out);
    }

    uint32_t GetCount() override {
        std::lock_guard<std::mutex> hold(mLock);
        return static_cast<uint32_t>(mTexts.size());
    }

    const char* Find(const char* text) override {
        if (!text)
            return nullptr;
        std::lock_guard<std::mutex> hold(mLock);
        auto it = mTexts.find(std::string_view(text));
        return it == mTexts.end() ? nullptr : it->second->text;
    }

    uint32_t GetUseCount(const char* handle) override {
        if (!handle)
            return 0;
        std::lock_guard<std::mutex> hold(mLock);
        auto it = mTexts.find(std::string_view(handle));
        return it == mTexts.end() ? 0 : it->second->uses;
    }

    const char* Intern(const char* text) override {
        if (!text)
            return nullptr;
        std::lock_guard<std::mutex> hold(mLock);
        const std::string_view view(text);
        auto it = mTexts.find(view);
        if (it != mTexts.end()) {
            ++it->second->uses;
            return it->second->text;
        }
        // One block per text, so that the handle (the text's address) stays
        // put however the index grows.
        auto* entry = static_cast<Entry*>(JBMemAlloc(sizeof(Entry) + view.size() + 1));
        if (!entry)
            throw std::bad_alloc();
        entry->uses = 1;
        std::memcpy(entry->text, text, view.size() + 1);
        try {
            mTexts.emplace(std::string_view(entry->text, view.size()), entry);
        } catch (...) {
            JBMemFree(entry);
            throw;
        }
        return entry->text;
    }

    void ReleaseHandle(const char* handle) override {
        if (!handle)
            return;
        std::lock_guard<std::mutex> hold(mLock);
        auto it = mTexts.find(std::string_view(handle));
        if (it == mTexts.end() || it->second->text != handle)
            return;  // not one of ours
        Entry* entry = it->second;
        if (--entry->uses == 0) {
            mTexts.erase(it);
            JBMemFree(entry);
        }
    }

private:
    struct Entry {
        uint32_t uses;
        char text[1];
    };

    ~cJBPlainInternTable() override {
        for (auto& [view, entry] : mTexts)
            JBMemFree(entry);
    }

    std::mutex mLock;
    std::unordered_map<std::string_view, Entry*, std::hash<std::string_view>, std::equal_to<std::string_view>,
                       JBAllocator<std::pair<const std::string_view, Entry*>>>
        mTexts;
};

std::atomic<cIJBInternTable*> gInstalledTable{nullptr};

cIJBInternTable* PlainTable() {
    // Never destroyed: values in static objects may give handles back during
    // the process's own teardown.
    static cIJBInternTable* const table = JBCreatePlainInternTable();
    return table;
}

}  // namespace

cIJBInternTable* JBCreatePlainInternTable() {
    auto* table = new cJBPlainInternTable;
    table->AddRef();
    return table;
}

cIJBInternTable* JBGetTaggedValueStringTable() {
    if (cIJBInternTable* table = gInstalledTable.load(std::memory_order_acquire))
        return table;
    return PlainTable();
}

void JBSetTaggedValueStringTable(cIJBInternTable* table) {
    if (table)
        table->AddRef();
    if (cIJBInternTable* old = gInstalledTable.exchange(table, std::memory_order_acq_rel))
        old->Release();
}

// ---------------------------------------------------------------- table pool

namespace {

// Tables owned by values come from 2 KB pages: content tables hold many
// small nested tables, and one page keeps a few dozen of them together.
class cTablePool final : public cJBPagePool {
public:
    static constexpr int kPageSizeClass = 11;
    static constexpr std::size_t kPageBytes = std::size_t{1} << kPageSizeClass;
    static constexpr std::size_t kSlotBytes = (sizeof(cJBTaggedTable) + 15) & ~std::size_t{15};
    static constexpr std::size_t kFirstSlot = (sizeof(JBPoolPage) + kSlotBytes - 1) / kSlotBytes * kSlotBytes;
    static constexpr uint32_t kCapacity = static_cast<uint32_t>((kPageBytes - kFirstSlot) / kSlotBytes);
    static_assert(kCapacity >= 1);
    static_assert(alignof(cJBTaggedTable) <= 16);

    JBPoolPage* NewPage() override {
        auto* page = static_cast<JBPoolPage*>(SizeClassAlloc(kPageSizeClass));
        if (!page)
            return nullptr;
        char* slots = reinterpret_cast<char*>(page) + kFirstSlot;
        page->freeChain = slots;
        for (uint32_t i = 0; i < kCapacity; ++i)
            *reinterpret_cast<void**>(slots + i * kSlotBytes) =
                i + 1 < kCapacity ? slots + (i + 1) * kSlotBytes : nullptr;
        page->count = 0;
        return page;
    }
    void FreePage(JBPoolPage* page) override { SizeClassFree(page, kPageSizeClass); }

    cJBTaggedTable* Take() {
        void* slot;
        {
            std::lock_guard<std::mutex> hold(mLock);
            slot = PagePoolAllocObject(*this);
        }
        if (!slot)
            throw std::bad_alloc();
        try {
            return new (slot) cJBTaggedTable;
        } catch (...) {
            std::lock_guard<std::mutex> hold(mLock);
            PagePoolFreeObject(*this, slot, kPageBytes, kCapacity);
            throw;
        }
    }

    void Give(cJBTaggedTable* table) {
        table->~cJBTaggedTable();
        std::lock_guard<std::mutex> hold(mLock);
        PagePoolFreeObject(*this, table, kPageBytes, kCapacity);
    }

private:
    std::mutex mLock;
};

cTablePool& TablePool() {
    // Never destroyed, for the same reason as the plain string table.
    static cTablePool* const pool = new cTablePool;
    return *pool;
}

}  // namespace

// ---------------------------------------------------------------- values

cJBTaggedValue::cJBTaggedValue(const cJBTaggedValue& other) { Assign(other); }

cJBTaggedValue::cJBTaggedValue(cJBTaggedValue&& other) noexcept { Swap(other); }

cJBTaggedValue& cJBTaggedValue::operator=(const cJBTaggedValue& other) {
    Assign(other);
    return *this;
}

cJBTaggedValue& cJBTaggedValue::operator=(cJBTaggedValue&& other) noexcept {
    if (this != &other) {
        cJBTaggedValue taken(std::move(other));
        Swap(taken);
    }
    return *this;
}

void cJBTaggedValue::Clear() {
    if (mKind == kJBTaggedString)
        JBGetTaggedValueStringTable()->ReleaseHandle(reinterpret_cast<const char*>(mWord));
    else if (mKind == kJBTaggedTable && mWord)
        TablePool().Give(reinterpret_cast<cJBTaggedTable*>(mWord));
    mKind = kJBTaggedPointer;
    mWord = 0;
}

void cJBTaggedValue::SetFloat(float value) {
    Clear();
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    mKind = kJBTaggedFloat;
    mWord = bits;
}

void cJBTaggedValue::SetInteger(int32_t value) {
    Clear();
    mKind = kJBTaggedInteger;
    mWord = static_cast<uint32_t>(value);
}

void cJBTaggedValue::SetPointer(JBWord value) {
    Clear();
    mKind = kJBTaggedPointer;
    mWord = value;
}

void cJBTaggedValue::SetBool(bool value) {
    Clear();
    mKind = kJBTaggedBool;
    mWord = value ? 1 : 0;
}

void cJBTaggedValue::SetString(const char* text) {
    // Interned before the old text is given back: text may be that text.
    const char* handle = JBGetTaggedValueStringTable()->Intern(text);
    Clear();
    mKind = kJBTaggedString;
    mWord = reinterpret_cast<JBWord>(handle);
}

void cJBTaggedValue::SetTable(const cJBTaggedTable& table) {
    // Copied first: table may lie inside the table this value gives up.
    cJBTaggedTable* own = TablePool().Take();
    try {
        *own = table;
    } catch (...) {
        TablePool().Give(own);
        throw;
    }
    Clear();
    mKind = kJBTaggedTable;
    mWord = reinterpret_cast<JBWord>(own);
}

void cJBTaggedValue::Assign(const cJBTaggedValue& other) {
    if (this == &other)
        return;
    switch (other.mKind) {
    case kJBTaggedString:
        SetString(other.GetString());
        break;
    case kJBTaggedTable:
        if (const cJBTaggedTable* table = other.GetTable())
            SetTable(*table);
        else
            Clear();
        break;
    default:
        Clear();
        mKind = other.mKind;
        mWord = other.mWord;
        break;
    }
}

float cJBTaggedValue::GetFloat() const {
    const uint32_t bits = static_cast<uint32_t>(mWord);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

const char* cJBTaggedValue::GetString() const {
    return mKind == kJBTaggedString ? reinterpret_cast<const char*>(mWord) : nullptr;
}

cJBTaggedTable* cJBTaggedValue::GetTable() const {
    return mKind == kJBTaggedTable ? reinterpret_cast<cJBTaggedTable*>(mWord) : nullptr;
}

bool cJBTaggedValue::ToText(cIJBString& out) const {
    switch (mKind) {
    case kJBTaggedFloat:
        out.Format("%f", static_cast<double>(GetFloat()));
        return true;
    case kJBTaggedBool:
        out.SetCStr(GetBool() ? "true" : "false");
        return true;
    case kJBTaggedString: {
        const char* text = GetString();
        out.SetCStr(text ? text : "");
        return true;
    }
    case kJBTaggedTable:
        return false;
    default:  // integers and pointers
        out.Format("%d", GetInteger());
        return true;
    }
}

int32_t cJBTaggedValue::ToInteger() const {
    switch (mKind) {
    case kJBTaggedFloat: {
        // Written out rather than left to the rounding mode of the moment.
        const double x = GetFloat();
        double r = std::floor(x);
        const double fraction = x - r;
        if (fraction > 0.5 || (fraction == 0.5 && std::fmod(r, 2.0) != 0.0))
            r += 1.0;
        return FloatToInt32Saturated(static_cast<float>(r));
    }
    case kJBTaggedInteger:
    case kJBTaggedPointer:
        return GetInteger();
    default:
        return 0;
    }
}

double cJBTaggedValue::ToDouble() const {
    switch (mKind) {
    case kJBTaggedFloat:
        return GetFloat();
    case kJBTaggedInteger:
        return GetInteger();
    case kJBTaggedPointer:
        return static_cast<double>(mWord);
    default:
        return 0.0;
    }
}

bool cJBTaggedValue::Equals(const cJBTaggedValue& other) const {
    if (mKind != other.mKind)
        return false;
    if (mKind == kJBTaggedString) {
        const char* a = GetString();
        const char* b = other.GetString();
        if (a == b)
            return true;
        return a && b && std::strcmp(a, b) == 0;
    }
    if (mKind == kJBTaggedTable) {
        const cJBTaggedTable* a = GetTable();
        const cJBTaggedTable* b = other.GetTable();
        if (a == b)
            return true;
        if (!a || !b || a->size() != b->size())
            return false;
        // Looked up by key, so two tables filled in another order, or grown
        // to other bucket counts, still compare equal.
        for (const auto& [key, value] : *a) {
            auto it = b->find(key);
            if (it == b->end() || !it->second.Equals(value))
                return false;
        }
        return true;
    }
    return mWord == other.mWord;
}

std::size_t cJBTaggedValue::Hash() const {
    if (mKind == kJBTaggedTable) {
        const cJBTaggedTable* table = GetTable();
        return (table ? table->size() : 0) * 5 + 5;
    }
    return mWord;
}

bool cJBTaggedValue::Write(cXKOStream& stream) const {
    if (!stream.WriteUInt8(mKind))
        return false;
    switch (mKind) {
    case kJBTaggedFloat:
        return stream.WriteFloat(GetFloat());
    case kJBTaggedInteger:
        return stream.WriteInt32(GetInteger());
    case kJBTaggedPointer:
        return stream.WriteUInt32(static_cast<uint32_t>(mWord));
    case kJBTaggedBool:
        return stream.WriteUInt32(GetBool() ? 1 : 0);
    case kJBTaggedString:
        return stream.WriteCString(GetString());
    case kJBTaggedTable: {
        const cJBTaggedTable* table = GetTable();
        if (table)
            return JBWriteTaggedTable(stream, *table);
        return stream.WriteUInt32(0);
    }
    default:
        return true;
    }
}

bool cJBTaggedValue::Read(cXKIStream& stream) { return ReadNested(stream, 0); }

bool cJBTaggedValue::ReadNested(cXKIStream& stream, uint32_t depth) {
    uint8_t kind = 0;
    if (!stream.ReadUInt8(&kind))
        return false;
    cJBTaggedValue value;
    switch (kind) {
    case kJBTaggedFloat: {
        float f = 0;
        if (!stream.ReadFloat(&f))
            return false;
        value.SetFloat(f);
        break;
    }
    case kJBTaggedInteger: {
        int32_t i = 0;
        if (!stream.ReadInt32(&i))
            return false;
        value.SetInteger(i);
        break;
    }
    case kJBTaggedPointer: {
        uint32_t u = 0;
        if (!stream.ReadUInt32(&u))
            return false;
        value.SetPointer(u);
        break;
    }
    case kJBTaggedBool: {
        uint32_t u = 0;
        if (!stream.ReadUInt32(&u))
            return false;
        value.SetBool(u != 0);
        break;
    }
    case kJBTaggedString: {
        cXKString text;
        if (!stream.ReadString(text))
            return false;
        value.SetString(text.CStr());
        break;
    }
    case kJBTaggedTable: {
        // Nesting comes from package data: a bound keeps a crafted chain of
        // tables from exhausting the stack.
        if (depth >= kJBTaggedMaxDepth)
            return false;
        uint32_t count = 0;
        if (!stream.ReadUInt32(&count))
            return false;
        cJBTaggedTable table;
        // No room is reserved from the count: the table grows only by entries
        // that were actually read.
        for (uint32_t i = 0; i < count; ++i) {
            cJBTaggedValue key;
            cJBTaggedValue item;
            if (!key.ReadNested(stream, depth + 1) || !item.ReadNested(stream, depth + 1))
                return false;
            table.insert_or_assign(std::move(key), std::move(item));
        }
        value.SetTable(table);
        break;
    }
    default:
        return false;
    }
    Swap(value);
    return true;
}

bool JBWriteTaggedTable(cXKOStream& stream, const cJBTaggedTable& table) {
    if (!stream.WriteUInt32(static_cast<uint32_t>(table.size())))
        return false;
    for (const auto& [key, value] : table)
        if (!key.Write(stream) || !value.Write(stream))
            return false;
    return true;
}

bool JBReadTaggedTable(cXKIStream& stream, cJBTaggedTable& table) {
    table.clear();
    uint32_t count = 0;
    if (!stream.ReadUInt32(&count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        cJBTaggedValue key;
        cJBTaggedValue value;
        if (!key.ReadNested(stream, 1) || !value.ReadNested(stream, 1)) {
            table.clear();
            return false;
        }
        table.insert_or_assign(std::move(key), std::move(value));
    }
    return true;
}
