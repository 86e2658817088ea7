#pragma once
// Property sets: reference-counted bags of typed values under keys, keyed by
// 32-bit ids or by names. Values are small polymorphic "Any" holders with a
// 32-bit type id; the common scalars and strings are kept inside the set's
// entries, other kinds as owned clones. A set belongs to one thread at a time.

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"
#include "framework/system/h/JBMemory.h"
#include "framework/system/h/JBRefCount.h"

class cIJBString;

constexpr uint32_t kJBIID_cJBPropertySetUint32 = 0xEBB10CDD;
constexpr uint32_t kJBIID_cXKPropertyHolderBase = 0x4BB0D269;

// ---- Values

class Any : public cJBHeapObject {
public:
    virtual ~Any() = default;
    // False, leaving this value, when the other value is of another type.
    virtual bool Assign(const Any& other) = 0;
    // -1, 0 or 1. Values of different types order by their type ids.
    virtual int Compare(const Any& other) const = 0;
    virtual Any* Clone() const = 0;
    virtual uint32_t GetTypeId() const = 0;
    virtual const char* GetTypeName() const = 0;

protected:
    Any() = default;
    Any(const Any&) = default;
    Any& operator=(const Any&) = default;
};

class AnyUint32 final : public Any {
public:
    static constexpr uint32_t kTypeId = 0xEB61E4F7;
    explicit AnyUint32(uint32_t value = 0) : mValue(value) {}
    bool Assign(const Any& other) override;
    int Compare(const Any& other) const override;
    Any* Clone() const override { return new AnyUint32(*this); }
    uint32_t GetTypeId() const override { return kTypeId; }
    const char* GetTypeName() const override { return "AnyUint32"; }
    uint32_t Get() const { return mValue; }
    void Set(uint32_t value) { mValue = value; }

private:
    uint32_t mValue;
};

class AnySint32 final : public Any {
public:
    static constexpr uint32_t kTypeId = 0x0C264712;
    explicit AnySint32(int32_t value = 0) : mValue(value) {}
    bool Assign(const Any& other) override;
    int Compare(const Any& other) const override;
    Any* Clone() const override { return new AnySint32(*this); }
    uint32_t GetTypeId() const override { return kTypeId; }
    const char* GetTypeName() const override { return "AnySint32"; }
    int32_t Get() const { return mValue; }
    void Set(int32_t value) { mValue = value; }

private:
    int32_t mValue;
};

class AnyFloat32 final : public Any {
public:
    static constexpr uint32_t kTypeId = 0xABC78708;
    explicit AnyFloat32(float value = 0) : mValue(value) {}
    bool Assign(const Any& other) override;
    // NaN orders after every number and equal to itself, so that sorting by
    // value stays a strict order.
    int Compare(const Any& other) const override;
    Any* Clone() const override { return new AnyFloat32(*this); }
    uint32_t GetTypeId() const override { return kTypeId; }
    const char* GetTypeName() const override { return "AnyFloat32"; }
    float Get() const { return mValue; }
    void Set(float value) { mValue = value; }

private:
    float mValue;
};

class AnyBoolean final : public Any {
public:
    static constexpr uint32_t kTypeId = 0xCBA908E1;
    explicit AnyBoolean(bool value = false) : mValue(value ? 1 : 0) {}
    bool Assign(const Any& other) override;
    int Compare(const Any& other) const override;
    Any* Clone() const override { return new AnyBoolean(*this); }
    uint32_t GetTypeId() const override { return kTypeId; }
    const char* GetTypeName() const override { return "AnyBoolean"; }
    bool Get() const { return mValue != 0; }
    void Set(bool value) { mValue = value ? 1 : 0; }

private:
    uint8_t mValue;
};

// Holds a counted reference to a framework string. Copies share the string,
// so it is never changed in place: Set makes a new one.
class AnyString final : public Any {
public:
    static constexpr uint32_t kTypeId = 0x0B8BEA18;
    AnyString();
    explicit AnyString(const char* text);
    explicit AnyString(cIJBString* text);  // takes a reference; null means ""
    AnyString(const AnyString& other);
    AnyString(AnyString&& other) noexcept;
    AnyString& operator=(const AnyString& other);
    ~AnyString() override;
    bool Assign(const Any& other) override;
    // Case-sensitive.
    int Compare(const Any& other) const override;
    Any* Clone() const override { return new AnyString(*this); }
    uint32_t GetTypeId() const override { return kTypeId; }
    const char* GetTypeName() const override { return "AnyString"; }
    const cIJBString& Get() const { return *mText; }
    const char* CStr() const;
    void Set(const char* text);

private:
    cIJBString* mText;  // never null
};

class AnyVector3 final : public Any {
public:
    static constexpr uint32_t kTypeId = 0x2BCB870C;
    AnyVector3() = default;
    AnyVector3(float x, float y, float z) : mX(x), mY(y), mZ(z) {}
    bool Assign(const Any& other) override;
    // Component by component, x first.
    int Compare(const Any& other) const override;
    Any* Clone() const override { return new AnyVector3(*this); }
    uint32_t GetTypeId() const override { return kTypeId; }
    const char* GetTypeName() const override { return "AnyVector3"; }
    float X() const { return mX; }
    float Y() const { return mY; }
    float Z() const { return mZ; }
    void Set(float x, float y, float z) {
        mX = x;
        mY = y;
        mZ = z;
    }

private:
    float mX = 0, mY = 0, mZ = 0;
};

// A set of distinct strings (case-sensitive), kept sorted.
class AnyStringSet final : public Any {
public:
    static constexpr uint32_t kTypeId = 0xAD9A861E;
    AnyStringSet() = default;
    bool Assign(const Any& other) override;
    // Lexicographic over the sorted strings.
    int Compare(const Any& other) const override;
    Any* Clone() const override { return new AnyStringSet(*this); }
    uint32_t GetTypeId() const override { return kTypeId; }
    const char* GetTypeName() const override { return "AnyStringSet"; }
    bool Insert(const std::string& text);  // false when it was there
    bool Erase(const std::string& text);
    bool Contains(const std::string& text) const;
    std::size_t Count() const { return mStrings.size(); }
    const std::vector<std::string>& Strings() const { return mStrings; }

private:
    std::vector<std::string> mStrings;
};

// The box: a pointer to another value, which it does not own (the property
// entry holding the box deletes the boxed value).
class AnyAny final : public Any {
public:
    static constexpr uint32_t kTypeId = 0xAE24D4F7;
    explicit AnyAny(Any* value = nullptr) : mValue(value) {}
    bool Assign(const Any& other) override;
    int Compare(const Any& other) const override;
    Any* Clone() const override { return new AnyAny(mValue); }
    uint32_t GetTypeId() const override { return kTypeId; }
    const char* GetTypeName() const override { return "AnyAny"; }
    Any* Get() const { return mValue; }
    void Set(Any* value) { mValue = value; }

private:
    Any* mValue;
};

// ---- Entries

// One property: its key and its value. AnyUint32, AnySint32, AnyFloat32,
// AnyBoolean and AnyString values live inside the entry; any other value is
// cloned and the clone, owned by the entry, is held by an AnyAny in it.
class JBPropertyEntry {
public:
    JBPropertyEntry(uint32_t key, const Any& value);
    JBPropertyEntry(JBPropertyEntry&& other) noexcept;
    JBPropertyEntry& operator=(JBPropertyEntry&& other) noexcept;
    JBPropertyEntry(const JBPropertyEntry&) = delete;
    JBPropertyEntry& operator=(const JBPropertyEntry&) = delete;
    ~JBPropertyEntry();

    uint32_t Key() const { return mKey; }
    void SetKey(uint32_t key) { mKey = key; }
    // The value handed out: the boxed value for boxed entries.
    Any* Value();

private:
    Any* Inline() { return std::launder(reinterpret_cast<Any*>(mStorage)); }
    void Destroy() noexcept;
    void MoveFrom(JBPropertyEntry& other) noexcept;

    uint32_t mKey;
    alignas(8) unsigned char mStorage[16];  // an inline value: table pointer and 8 bytes
};

// The sorted entries shared by both kinds of set.
class JBPropertyEntries {
public:
    using Vector = std::vector<JBPropertyEntry, JBAllocator<JBPropertyEntry>>;

    // Position of the first entry whose key is not below key.
    std::size_t LowerBound(uint32_t key) const;
    JBPropertyEntry* Find(uint32_t key);
    // True when inserted; with an existing key the stored value's Assign.
    bool Set(uint32_t key, const Any& value);
    bool AddIfAbsent(uint32_t key, const Any& value);
    bool Remove(uint32_t key);
    void RemoveAll() { mEntries.clear(); }
    std::size_t Count() const { return mEntries.size(); }
    Vector& Entries() { return mEntries; }

private:
    Vector mEntries;
};

// ---- Sets

class cJBPropertySetUint32 : public cJBCountedSlotsOf<cJBPropertySetUint32, cIJBUnknown> {
public:
    // Created with no reference: the creator adds the first one.
    cJBPropertySetUint32() = default;
    cJBPropertySetUint32(const cJBPropertySetUint32&) = delete;
    cJBPropertySetUint32& operator=(const cJBPropertySetUint32&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    // Inserts, or assigns to the stored value (false for a value of another
    // type, which leaves the stored one).
    virtual bool SetProperty(uint32_t key, const Any& value);
    virtual bool RemoveProperty(uint32_t key);
    virtual void RemoveAll();
    // Iteration in key order through the set's one cursor: false for a null
    // out pointer (the cursor stays) or at the end.
    virtual bool First(uint32_t* key, Any** value);
    virtual bool Next(uint32_t* key, Any** value);
    virtual Any* GetProperty(uint32_t key);
    virtual bool CopyPropertyTo(uint32_t key, Any& target);
    virtual bool HasProperty(uint32_t key);
    virtual uint32_t Count();
    // Replaces this set's properties by the other's; a no-op on itself.
    virtual void CopyFrom(cJBPropertySetUint32& other);
    virtual ~cJBPropertySetUint32();
    // "0x%08x" of the key, written into text; returns its characters.
    virtual const char* GetKeyName(uint32_t key, cIJBString& text);

    bool AddPropertyIfAbsent(uint32_t key, const Any& value);

private:
    JBPropertyEntries mEntries;
    std::size_t mCursor = 0;
};

// Sets keyed by names. Names match without regard to (ASCII) case.
class cXKPropertyHolderBase : public cJBCountedSlotsOf<cXKPropertyHolderBase, cIJBUnknown> {
public:
    cXKPropertyHolderBase(const cXKPropertyHolderBase&) = delete;
    cXKPropertyHolderBase& operator=(const cXKPropertyHolderBase&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    virtual bool SetProperty(const char* name, const Any& value) = 0;
    virtual bool RemoveProperty(const char* name) = 0;
    // Removes the properties; the names stay known.
    virtual void RemoveAll();
    virtual bool First(std::string* name, Any** value) = 0;
    virtual bool Next(std::string* name, Any** value) = 0;
    virtual Any* GetProperty(const char* name) = 0;
    virtual bool CopyPropertyTo(const char* name, Any& target) = 0;
    virtual bool HasProperty(const char* name) = 0;
    virtual uint32_t Count();
    // Replaces this set's properties by the other's; a no-op on itself.
    virtual void CopyFrom(cXKPropertyHolderBase& other);
    virtual ~cXKPropertyHolderBase();
    virtual const char* GetKeyName(uint32_t key, cIJBString& text);

protected:
    cXKPropertyHolderBase() = default;

    JBPropertyEntries mEntries;
    std::size_t mCursor = 0;
};

// Each name is stored once in a byte buffer, followed by a zero; a name's key
// is its offset there, so entries stay sorted by a 32-bit key.
class cJBPropertySetString final : public cXKPropertyHolderBase {
public:
    cJBPropertySetString() = default;

    bool SetProperty(const char* name, const Any& value) override;
    bool RemoveProperty(const char* name) override;
    bool First(std::string* name, Any** value) override;
    bool Next(std::string* name, Any** value) override;
    Any* GetProperty(const char* name) override;
    bool CopyPropertyTo(const char* name, Any& target) override;
    bool HasProperty(const char* name) override;
    ~cJBPropertySetString() override;
    // The name stored at key.
    const char* GetKeyName(uint32_t key, cIJBString& text) override;

    bool AddPropertyIfAbsent(const char* name, const Any& value);
    // The offset of a known name, or kJBNoName.
    static constexpr uint32_t kJBNoName = 0xFFFFFFFFu;
    uint32_t FindNameOffset(const char* name) const;
    uint32_t FindOrAddName(const char* name);

private:
    bool Yield(std::string* name, Any** value);

    std::vector<char, JBAllocator<char>> mNames;
};
