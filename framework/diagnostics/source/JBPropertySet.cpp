#include "framework/diagnostics/h/JBPropertySet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <utility>

#include "framework/text/h/JBString.h"
#include "framework/text/h/JBTextUtils.h"

namespace {

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

template <class T>
int ThreeWay(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Values of different types order by their type ids; null when the other
// value is not exactly of type T.
template <class T>
const T* SameType(const Any& self, const Any& other, int& order) {
    order = ThreeWay(self.GetTypeId(), other.GetTypeId());
    return order == 0 ? dynamic_cast<const T*>(&other) : nullptr;
}

template <class T>
const T* AssignableFrom(const Any& other) {
    return other.GetTypeId() == T::kTypeId ? dynamic_cast<const T*>(&other) : nullptr;
}

}  // namespace

// ---- values

bool AnyUint32::Assign(const Any& other) {
    const auto* o = AssignableFrom<AnyUint32>(other);
    if (o)
        mValue = o->mValue;
    return o != nullptr;
}

int AnyUint32::Compare(const Any& other) const {
    int order;
    const auto* o = SameType<AnyUint32>(*this, other, order);
    return o ? ThreeWay(mValue, o->mValue) : order;
}

bool AnySint32::Assign(const Any& other) {
    const auto* o = AssignableFrom<AnySint32>(other);
    if (o)
        mValue = o->mValue;
    return o != nullptr;
}

int AnySint32::Compare(const Any& other) const {
    int order;
    const auto* o = SameType<AnySint32>(*this, other, order);
    return o ? ThreeWay(mValue, o->mValue) : order;
}

bool AnyFloat32::Assign(const Any& other) {
    const auto* o = AssignableFrom<AnyFloat32>(other);
    if (o)
        mValue = o->mValue;
    return o != nullptr;
}

int AnyFloat32::Compare(const Any& other) const {
    int order;
    const auto* o = SameType<AnyFloat32>(*this, other, order);
    if (!o)
        return order;
    const bool aNan = std::isnan(mValue);
    const bool bNan = std::isnan(o->mValue);
    if (aNan || bNan)
        return aNan == bNan ? 0 : (aNan ? 1 : -1);
    return ThreeWay(mValue, o->mValue);
}

bool AnyBoolean::Assign(const Any& other) {
    const auto* o = AssignableFrom<AnyBoolean>(other);
    if (o)
        mValue = o->mValue;
    return o != nullptr;
}

int AnyBoolean::Compare(const Any& other) const {
    int order;
    const auto* o = SameType<AnyBoolean>(*this, other, order);
    return o ? ThreeWay(mValue, o->mValue) : order;
}

AnyString::AnyString() : mText(new cXKString()) { mText->AddRef(); }

AnyString::AnyString(const char* text) : mText(new cXKString(text ? text : "")) { mText->AddRef(); }

AnyString::AnyString(cIJBString* text) : mText(text ? text : new cXKString()) { mText->AddRef(); }

AnyString::AnyString(const AnyString& other) : Any(other), mText(other.mText) { mText->AddRef(); }

// Sharing is cheaper than stealing here: the moved-from value must keep a
// string, and sharing one needs no allocation.
AnyString::AnyString(AnyString&& other) noexcept : Any(other), mText(other.mText) { mText->AddRef(); }

AnyString& AnyString::operator=(const AnyString& other) {
    Assign(other);
    return *this;
}

AnyString::~AnyString() { mText->Release(); }

bool AnyString::Assign(const Any& other) {
    const auto* o = AssignableFrom<AnyString>(other);
    if (!o)
        return false;
    cIJBString* old = mText;
    mText = o->mText;
    mText->AddRef();
    old->Release();
    return true;
}

int AnyString::Compare(const Any& other) const {
    int order;
    const auto* o = SameType<AnyString>(*this, other, order);
    return o ? Sign(mText->CompareString(*o->mText, true)) : order;
}

const char* AnyString::CStr() const { return mText->CStr(); }

void AnyString::Set(const char* text) {
    cIJBString* fresh = new cXKString(text ? text : "");
    fresh->AddRef();
    mText->Release();
    mText = fresh;
}

bool AnyVector3::Assign(const Any& other) {
    const auto* o = AssignableFrom<AnyVector3>(other);
    if (o)
        Set(o->mX, o->mY, o->mZ);
    return o != nullptr;
}

int AnyVector3::Compare(const Any& other) const {
    int order;
    const auto* o = SameType<AnyVector3>(*this, other, order);
    if (!o)
        return order;
    if (int c = ThreeWay(mX, o->mX))
        return c;
    if (int c = ThreeWay(mY, o->mY))
        return c;
    return ThreeWay(mZ, o->mZ);
}

bool AnyStringSet::Assign(const Any& other) {
    const auto* o = AssignableFrom<AnyStringSet>(other);
    if (o && o != this)
        mStrings = o->mStrings;
    return o != nullptr;
}

int AnyStringSet::Compare(const Any& other) const {
    int order;
    const auto* o = SameType<AnyStringSet>(*this, other, order);
    return o ? ThreeWay(mStrings, o->mStrings) : order;
}

bool AnyStringSet::Insert(const std::string& text) {
    auto it = std::lower_bound(mStrings.begin(), mStrings.end(), text);
    if (it != mStrings.end() && *it == text)
        return false;
    mStrings.insert(it, text);
    return true;
}

bool AnyStringSet::Erase(const std::string& text) {
    auto it = std::lower_bound(mStrings.begin(), mStrings.end(), text);
    if (it == mStrings.end() || *it != text)
        return false;
    mStrings.erase(it);
    return true;
}

bool AnyStringSet::Contains(const std::string& text) const {
    return std::binary_search(mStrings.begin(), mStrings.end(), text);
}

bool AnyAny::Assign(const Any& other) {
    const auto* o = AssignableFrom<AnyAny>(other);
    if (o)
        mValue = o->mValue;
    return o != nullptr;
}

int AnyAny::Compare(const Any& other) const {
    int order;
    const auto* o = SameType<AnyAny>(*this, other, order);
    if (!o)
        return order;
    std::less<const Any*> less;
    return less(mValue, o->mValue) ? -1 : (less(o->mValue, mValue) ? 1 : 0);
}

// ---- entries

namespace {

template <class T>
bool PlaceCopy(void* storage, const Any& value) {
    const auto* v = dynamic_cast<const T*>(&value);
    if (!v)
        return false;
    static_assert(sizeof(T) <= 16 && alignof(T) <= 8, "an inline value must fit its entry");
    ::new (storage) T(*v);
    return true;
}

}  // namespace

JBPropertyEntry::JBPropertyEntry(uint32_t key, const Any& value) : mKey(key) {
    if (PlaceCopy<AnyUint32>(mStorage, value) || PlaceCopy<AnySint32>(mStorage, value) ||
        PlaceCopy<AnyFloat32>(mStorage, value) || PlaceCopy<AnyBoolean>(mStorage, value) ||
        PlaceCopy<AnyString>(mStorage, value))
        return;
    static_assert(sizeof(AnyAny) <= sizeof(mStorage));
    ::new (static_cast<void*>(mStorage)) AnyAny(value.Clone());
}

void JBPropertyEntry::MoveFrom(JBPropertyEntry& other) noexcept {
    mKey = other.mKey;
    Any* source = other.Inline();
    void* place = mStorage;
    switch (source->GetTypeId()) {
    case AnyUint32::kTypeId: ::new (place) AnyUint32(*static_cast<AnyUint32*>(source)); break;
    case AnySint32::kTypeId: ::new (place) AnySint32(*static_cast<AnySint32*>(source)); break;
    case AnyFloat32::kTypeId: ::new (place) AnyFloat32(*static_cast<AnyFloat32*>(source)); break;
    case AnyBoolean::kTypeId: ::new (place) AnyBoolean(*static_cast<AnyBoolean*>(source)); break;
    case AnyString::kTypeId: ::new (place) AnyString(std::move(*static_cast<AnyString*>(source))); break;
    default: {
        // The boxed value changes hands: the source no longer deletes it.
        auto* box = static_cast<AnyAny*>(source);
        ::new (place) AnyAny(box->Get());
        box->Set(nullptr);
        break;
    }
    }
}

JBPropertyEntry::JBPropertyEntry(JBPropertyEntry&& other) noexcept { MoveFrom(other); }

JBPropertyEntry& JBPropertyEntry::operator=(JBPropertyEntry&& other) noexcept {
    if (this != &other) {
        Destroy();
        MoveFrom(other);
    }
    return *this;
}

JBPropertyEntry::~JBPropertyEntry() { Destroy(); }

void JBPropertyEntry::Destroy() noexcept {
    Any* value = Inline();
    if (value->GetTypeId() == AnyAny::kTypeId)
        delete static_cast<AnyAny*>(value)->Get();
    value->~Any();
}

Any* JBPropertyEntry::Value() {
    Any* value = Inline();
    if (value->GetTypeId() == AnyAny::kTypeId)
        return static_cast<AnyAny*>(value)->Get();
    return value;
}

std::size_t JBPropertyEntries::LowerBound(uint32_t key) const {
    auto it = std::lower_bound(mEntries.begin(), mEntries.end(), key,
                               [](const JBPropertyEntry& e, uint32_t k) { return e.Key() < k; });
    return static_cast<std::size_t>(it - mEntries.begin());
}

JBPropertyEntry* JBPropertyEntries::Find(uint32_t key) {
    const std::size_t pos = LowerBound(key);
    return pos < mEntries.size() && mEntries[pos].Key() == key ? &mEntries[pos] : nullptr;
}

bool JBPropertyEntries::Set(uint32_t key, const Any& value) {
    const std::size_t pos = LowerBound(key);
    if (pos < mEntries.size() && mEntries[pos].Key() == key)
        return mEntries[pos].Value()->Assign(value);
    // Built before the vector moves: value may live in one of its entries.
    JBPropertyEntry entry(key, value);
    mEntries.insert(mEntries.begin() + static_cast<std::ptrdiff_t>(pos), std::move(entry));
    return true;
}

bool JBPropertyEntries::AddIfAbsent(uint32_t key, const Any& value) {
    const std::size_t pos = LowerBound(key);
    if (pos < mEntries.size() && mEntries[pos].Key() == key)
        return false;
    JBPropertyEntry entry(key, value);
    mEntries.insert(mEntries.begin() + static_cast<std::ptrdiff_t>(pos), std::move(entry));
    return true;
}

bool JBPropertyEntries::Remove(uint32_t key) {
    const std::size_t pos = LowerBound(key);
    if (pos >= mEntries.size() || mEntries[pos].Key() != key)
        return false;
    mEntries.erase(mEntries.begin() + static_cast<std::ptrdiff_t>(pos));
    return true;
}

// ---- sets keyed by ids

bool cJBPropertySetUint32::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(this, iid, out, {kJBIID_cIJBUnknown, kJBIID_cJBPropertySetUint32});
}

bool cJBPropertySetUint32::SetProperty(uint32_t key, const Any& value) { return mEntries.Set(key, value); }

bool cJBPropertySetUint32::RemoveProperty(uint32_t key) { return mEntries.Remove(key); }

void cJBPropertySetUint32::RemoveAll() {
    mEntries.RemoveAll();
    mCursor = 0;
}

bool cJBPropertySetUint32::First(uint32_t* key, Any** value) {
    if (!key || !value)
        return false;
    mCursor = 0;
    return Next(key, value);
}

bool cJBPropertySetUint32::Next(uint32_t* key, Any** value) {
    if (!key || !value || mCursor >= mEntries.Count())
        return false;
    JBPropertyEntry& e = mEntries.Entries()[mCursor++];
    *key = e.Key();
    *value = e.Value();
    return true;
}

Any* cJBPropertySetUint32::GetProperty(uint32_t key) {
    JBPropertyEntry* e = mEntries.Find(key);
    return e ? e->Value() : nullptr;
}

bool cJBPropertySetUint32::CopyPropertyTo(uint32_t key, Any& target) {
    Any* value = GetProperty(key);
    return value && target.Assign(*value);
}

bool cJBPropertySetUint32::HasProperty(uint32_t key) { return mEntries.Find(key) != nullptr; }

uint32_t cJBPropertySetUint32::Count() { return static_cast<uint32_t>(mEntries.Count()); }

void cJBPropertySetUint32::CopyFrom(cJBPropertySetUint32& other) {
    if (&other == this)
        return;
    RemoveAll();
    uint32_t key;
    Any* value;
    for (bool more = other.First(&key, &value); more; more = other.Next(&key, &value))
        SetProperty(key, *value);
}

cJBPropertySetUint32::~cJBPropertySetUint32() = default;

const char* cJBPropertySetUint32::GetKeyName(uint32_t key, cIJBString& text) {
    text.Format("0x%08x", key);
    return text.CStr();
}

bool cJBPropertySetUint32::AddPropertyIfAbsent(uint32_t key, const Any& value) {
    return mEntries.AddIfAbsent(key, value);
}

// ---- sets keyed by names

bool cXKPropertyHolderBase::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(this, iid, out, {kJBIID_cIJBUnknown, kJBIID_cXKPropertyHolderBase});
}

void cXKPropertyHolderBase::RemoveAll() {
    mEntries.RemoveAll();
    mCursor = 0;
}

uint32_t cXKPropertyHolderBase::Count() { return static_cast<uint32_t>(mEntries.Count()); }

void cXKPropertyHolderBase::CopyFrom(cXKPropertyHolderBase& other) {
    if (&other == this)
        return;
    RemoveAll();
    std::string name;
    Any* value;
    for (bool more = other.First(&name, &value); more; more = other.Next(&name, &value))
        SetProperty(name.c_str(), *value);
}

cXKPropertyHolderBase::~cXKPropertyHolderBase() = default;

const char* cXKPropertyHolderBase::GetKeyName(uint32_t key, cIJBString& text) {
    text.Format("0x%08x", key);
    return text.CStr();
}

uint32_t cJBPropertySetString::FindNameOffset(const char* name) const {
    if (!name)
        return kJBNoName;
    const std::size_t length = std::strlen(name);
    std::size_t offset = 0;
    while (offset < mNames.size()) {
        const char* stored = mNames.data() + offset;
        const std::size_t storedLength = std::strlen(stored);  // every name ends with a zero
        if (storedLength == length && TextEqualsNoCase(stored, name, length))
            return static_cast<uint32_t>(offset);
        offset += storedLength + 1;
    }
    return kJBNoName;
}

uint32_t cJBPropertySetString::FindOrAddName(const char* name) {
    uint32_t offset = FindNameOffset(name);
    if (offset != kJBNoName)
        return offset;
    if (!name)
        name = "";
    const std::size_t length = std::strlen(name);
    // Keys are 32-bit offsets, and kJBNoName must stay free.
    if (mNames.size() + length + 1 >= kJBNoName)
        throw std::length_error("cJBPropertySetString::FindOrAddName: Too many names.");
    offset = static_cast<uint32_t>(mNames.size());
    mNames.insert(mNames.end(), name, name + length + 1);
    return offset;
}

bool cJBPropertySetString::SetProperty(const char* name, const Any& value) {
    if (!name)
        return false;
    return mEntries.Set(FindOrAddName(name), value);
}

bool cJBPropertySetString::RemoveProperty(const char* name) {
    const uint32_t offset = FindNameOffset(name);
    if (offset == kJBNoName || !mEntries.Remove(offset))
        return false;
    // Later names move down; their keys follow, which keeps the order.
    const std::size_t removed = std::strlen(mNames.data() + offset) + 1;
    mNames.erase(mNames.begin() + offset, mNames.begin() + static_cast<std::ptrdiff_t>(offset + removed));
    for (JBPropertyEntry& e : mEntries.Entries())
        if (e.Key() > offset)
            e.SetKey(e.Key() - static_cast<uint32_t>(removed));
    return true;
}

bool cJBPropertySetString::Yield(std::string* name, Any** value) {
    if (mCursor >= mEntries.Count())
        return false;
    JBPropertyEntry& e = mEntries.Entries()[mCursor++];
    name->assign(mNames.data() + e.Key());
    *value = e.Value();
    return true;
}

bool cJBPropertySetString::First(std::string* name, Any** value) {
    if (!name || !value)
        return false;
    mCursor = 0;
    return Yield(name, value);
}

bool cJBPropertySetString::Next(std::string* name, Any** value) {
    if (!name || !value)
        return false;
    return Yield(name, value);
}

Any* cJBPropertySetString::GetProperty(const char* name) {
    const uint32_t offset = FindNameOffset(name);
    if (offset == kJBNoName)
        return nullptr;
    JBPropertyEntry* e = mEntries.Find(offset);
    return e ? e->Value() : nullptr;
}

bool cJBPropertySetString::CopyPropertyTo(const char* name, Any& target) {
    Any* value = GetProperty(name);
    return value && target.Assign(*value);
}

bool cJBPropertySetString::HasProperty(const char* name) { return GetProperty(name) != nullptr; }

cJBPropertySetString::~cJBPropertySetString() = default;

const char* cJBPropertySetString::GetKeyName(uint32_t key, cIJBString& text) {
    if (key >= mNames.size())
        return cXKPropertyHolderBase::GetKeyName(key, text);
    text.SetCStr(mNames.data() + key);
    return text.CStr();
}

bool cJBPropertySetString::AddPropertyIfAbsent(const char* name, const Any& value) {
    if (!name)
        return false;
    return mEntries.AddIfAbsent(FindOrAddName(name), value);
}
