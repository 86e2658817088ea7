#pragma once
// The framework's type-tagged value: one scalar of fifteen kinds, an array of
// one of them, a text, raw bytes, or a counted interface pointer. Settings,
// scripts, messages and the command language hand values around as variants
// and read them back in whatever type they need; the variant converts between
// the numeric kinds and to and from text.

#include <cstddef>
#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"
#include "framework/system/h/JBMemory.h"

class cIJBString;

constexpr uint32_t kJBIID_cIJBVariant = 0x60FD4D2B;

// Type codes. Bit 15 marks an array of the kind in the low 15 bits; the array
// bit alone is raw bytes. The text kinds (8-bit, 16-bit and the string kind)
// are arrays of characters, stored without a terminating zero.
constexpr uint16_t kJBVarEmpty = 0;
constexpr uint16_t kJBVarBool = 1;
constexpr uint16_t kJBVarUint8 = 2;
constexpr uint16_t kJBVarSint8 = 3;
constexpr uint16_t kJBVarUint16 = 4;
constexpr uint16_t kJBVarSint16 = 5;
constexpr uint16_t kJBVarUint32 = 6;
constexpr uint16_t kJBVarSint32 = 7;
constexpr uint16_t kJBVarUint64 = 8;
constexpr uint16_t kJBVarSint64 = 9;
constexpr uint16_t kJBVarFloat32 = 10;
constexpr uint16_t kJBVarFloat64 = 11;
constexpr uint16_t kJBVarChar = 12;
constexpr uint16_t kJBVarWChar = 13;
constexpr uint16_t kJBVarTChar = 14;
constexpr uint16_t kJBVarVoidPtr = 15;  // a pointer-sized word, not owned
constexpr uint16_t kJBVarInterface = 16;  // holds one reference
constexpr uint16_t kJBVarArray = 0x8000;
constexpr uint16_t kJBVarRawData = 0x8000;
constexpr uint16_t kJBVarCharText = 0x800C;
constexpr uint16_t kJBVarWCharText = 0x800D;
constexpr uint16_t kJBVarString = 0x800E;

// Flags of the text form.
constexpr uint32_t kJBVarTextHex = 1;        // unsigned 8/16/32-bit kinds as "0x%0Nx"
constexpr uint32_t kJBVarTextBoolWords = 2;  // a Bool as "True"/"False"

// Bytes of one element of an array code (or of a scalar kind); 0 for the
// empty and interface kinds and unknown codes.
std::size_t JBVariantElementSize(uint16_t type);

// The conversion getters never fail for the scalar kinds: a value of another
// kind is converted numerically, or through its text form. Float to integer
// conversions are defined for every value: NaN gives 0, values beyond the
// 64-bit range saturate, and narrower kinds keep the low bits.
class cIJBVariant : public cIJBUnknown {
public:
    virtual uint16_t GetType() const = 0;
    virtual uint32_t GetCount() const = 0;
    virtual bool IsEmpty() const = 0;
    virtual bool Clear() = 0;
    // Becomes a copy of the source; assigning a variant to itself keeps it.
    virtual void Assign(const cIJBVariant& source) = 0;
    // A new heap variant with one reference.
    virtual bool Clone(cIJBVariant** out) const = 0;
    virtual bool NoOperation(JBWord argument) = 0;

    virtual bool GetValBool() const = 0;
    virtual bool GetValBool(bool& out) const = 0;
    virtual void SetValBool(bool value) = 0;
    virtual uint8_t GetValUint8() const = 0;
    virtual bool GetValUint8(uint8_t& out) const = 0;
    virtual void SetValUint8(uint8_t value) = 0;
    virtual int8_t GetValSint8() const = 0;
    virtual bool GetValSint8(int8_t& out) const = 0;
    virtual void SetValSint8(int8_t value) = 0;
    virtual uint16_t GetValUint16() const = 0;
    virtual bool GetValUint16(uint16_t& out) const = 0;
    virtual void SetValUint16(uint16_t value) = 0;
    virtual int16_t GetValSint16() const = 0;
    virtual bool GetValSint16(int16_t& out) const = 0;
    virtual void SetValSint16(int16_t value) = 0;
    virtual uint32_t GetValUint32() const = 0;
    virtual bool GetValUint32(uint32_t& out) const = 0;
    virtual void SetValUint32(uint32_t value) = 0;
    virtual int32_t GetValSint32() const = 0;
    virtual bool GetValSint32(int32_t& out) const = 0;
    virtual void SetValSint32(int32_t value) = 0;
    virtual uint64_t GetValUint64() const = 0;
    virtual bool GetValUint64(uint64_t& out) const = 0;
    virtual void SetValUint64(uint64_t value) = 0;
    virtual int64_t GetValSint64() const = 0;
    virtual bool GetValSint64(int64_t& out) const = 0;
    virtual void SetValSint64(int64_t value) = 0;
    virtual float GetValFloat32() const = 0;
    virtual bool GetValFloat32(float& out) const = 0;
    virtual void SetValFloat32(float value) = 0;
    virtual double GetValFloat64() const = 0;
    virtual bool GetValFloat64(double& out) const = 0;
    virtual void SetValFloat64(double value) = 0;
    virtual char GetValChar() const = 0;
    virtual bool GetValChar(char& out) const = 0;
    virtual void SetValChar(char value) = 0;
    virtual char16_t GetValWChar() const = 0;
    virtual bool GetValWChar(char16_t& out) const = 0;
    virtual void SetValWChar(char16_t value) = 0;
    virtual char GetValTChar() const = 0;
    virtual bool GetValTChar(char& out) const = 0;
    virtual void SetValTChar(char value) = 0;
    virtual void* GetValVoidPtr() const = 0;
    virtual bool GetValVoidPtr(void*& out) const = 0;
    virtual void SetValVoidPtr(void* value) = 0;

    // A new string (one reference) when the variant is the string kind or
    // holds a string object; otherwise false and out becomes null.
    virtual bool GetValString(cIJBString** out, uint32_t flags, char separator) const = 0;
    // Fills the caller's string with the text of any kind; true only for the
    // string kind and a held string object.
    virtual bool GetValString(cIJBString& out, uint32_t flags, char separator) const = 0;
    virtual void SetValString(const cIJBString& text) = 0;
    // Reads text into the given type code (arrays: count elements, or one per
    // field when count is 0, fields split at separator). Never fails on a
    // malformed number; false for codes it cannot read.
    virtual bool SetValFromText(const char* text, uint16_t type, uint32_t count, char separator) = 0;
    // Raw data only: length is the room on input and the bytes copied on output.
    virtual bool GetRawData(void* buffer, uint32_t& length) const = 0;
    virtual void SetRawData(const void* data, uint32_t n) = 0;
    // The held interface without a reference, or null.
    virtual cIJBUnknown* GetInterface() const = 0;
    virtual bool QueryValInterface(uint32_t iid, void** out) const = 0;
    virtual void SetInterface(cIJBUnknown* object) = 0;
    virtual bool Equals(const cIJBVariant& other) const = 0;
    virtual bool NotEquals(const cIJBVariant& other) const = 0;
    virtual cIJBVariant& AssignFrom(const cIJBVariant& other) = 0;

    // Direct access: the stored value read as the kind without any check, and
    // the address of the value field.
    virtual bool ValBool() const = 0;
    virtual bool* RefBool() = 0;
    virtual uint8_t ValUint8() const = 0;
    virtual uint8_t* RefUint8() = 0;
    virtual int8_t ValSint8() const = 0;
    virtual int8_t* RefSint8() = 0;
    virtual uint16_t ValUint16() const = 0;
    virtual uint16_t* RefUint16() = 0;
    virtual int16_t ValSint16() const = 0;
    virtual int16_t* RefSint16() = 0;
    virtual uint32_t ValUint32() const = 0;
    virtual uint32_t* RefUint32() = 0;
    virtual int32_t ValSint32() const = 0;
    virtual int32_t* RefSint32() = 0;
    virtual uint64_t ValUint64() const = 0;
    virtual uint64_t* RefUint64() = 0;
    virtual int64_t ValSint64() const = 0;
    virtual int64_t* RefSint64() = 0;
    virtual float ValFloat32() const = 0;
    virtual float* RefFloat32() = 0;
    virtual double ValFloat64() const = 0;
    virtual double* RefFloat64() = 0;
    virtual char ValChar() const = 0;
    virtual char* RefChar() = 0;
    virtual char16_t ValWChar() const = 0;
    virtual char16_t* RefWChar() = 0;
    virtual char ValTChar() const = 0;
    virtual char* RefTChar() = 0;
    virtual void* ValVoidPtr() const = 0;
    virtual void* ValPointer() const = 0;

    // Arrays: SetArray stores a copy of n elements (data may be null: the
    // elements are then left as allocated); Array returns the buffer without
    // any check.
    virtual void SetArrayBool(const bool* data, uint32_t n) = 0;
    virtual bool* ArrayBool() const = 0;
    virtual void SetArrayUint8(const uint8_t* data, uint32_t n) = 0;
    virtual uint8_t* ArrayUint8() const = 0;
    virtual void SetArraySint8(const int8_t* data, uint32_t n) = 0;
    virtual int8_t* ArraySint8() const = 0;
    virtual void SetArrayUint16(const uint16_t* data, uint32_t n) = 0;
    virtual uint16_t* ArrayUint16() const = 0;
    virtual void SetArraySint16(const int16_t* data, uint32_t n) = 0;
    virtual int16_t* ArraySint16() const = 0;
    virtual void SetArrayUint32(const uint32_t* data, uint32_t n) = 0;
    virtual uint32_t* ArrayUint32() const = 0;
    virtual void SetArraySint32(const int32_t* data, uint32_t n) = 0;
    virtual int32_t* ArraySint32() const = 0;
    virtual void SetArrayUint64(const uint64_t* data, uint32_t n) = 0;
    virtual uint64_t* ArrayUint64() const = 0;
    virtual void SetArraySint64(const int64_t* data, uint32_t n) = 0;
    virtual int64_t* ArraySint64() const = 0;
    virtual void SetArrayFloat32(const float* data, uint32_t n) = 0;
    virtual float* ArrayFloat32() const = 0;
    virtual void SetArrayFloat64(const double* data, uint32_t n) = 0;
    virtual double* ArrayFloat64() const = 0;
    virtual void SetArrayChar(const char* data, uint32_t n) = 0;
    virtual char* ArrayChar() const = 0;
    virtual void SetArrayWChar(const char16_t* data, uint32_t n) = 0;
    virtual char16_t* ArrayWChar() const = 0;
    virtual void SetArrayTChar(const char* data, uint32_t n) = 0;
    virtual char* ArrayTChar() const = 0;
    virtual void SetArrayVoidPtr(void* const* data, uint32_t n) = 0;
    virtual void** ArrayVoidPtr() const = 0;
    virtual void SetArrayRaw(const void* data, uint32_t n) = 0;
    virtual void* ArrayRaw() const = 0;

    virtual void SetValInterface(cIJBUnknown* object) = 0;  // as SetInterface
    virtual bool GetValInterface(uint32_t iid, void** out) const = 0;  // as QueryValInterface
    virtual cIJBUnknown* ValInterface() const = 0;

    virtual ~cIJBVariant() = default;
};

// The variant itself: embedded by value in records, or made on the heap
// (Clone) and kept alive by its reference count. A variant belongs to one
// thread at a time. An embedded variant must not be released: the last
// Release deletes the object.
class cJBVariant final : public cIJBVariant, public cJBHeapObject {
public:
    cJBVariant();
    explicit cJBVariant(bool value);
    explicit cJBVariant(uint8_t value);
    explicit cJBVariant(int8_t value);
    explicit cJBVariant(uint16_t value);
    explicit cJBVariant(int16_t value);
    explicit cJBVariant(uint32_t value);
    explicit cJBVariant(int32_t value);
    explicit cJBVariant(uint64_t value);
    explicit cJBVariant(int64_t value);
    explicit cJBVariant(float value);
    explicit cJBVariant(double value);
    explicit cJBVariant(void* value);  // the VoidPtr kind
    explicit cJBVariant(const char* text);  // 8-bit text without the terminator
    explicit cJBVariant(const cIJBString& text);  // the string kind
    // n raw bytes under the type code with the array bit set.
    cJBVariant(const void* data, uint32_t n, uint16_t type);
    explicit cJBVariant(cIJBUnknown* object);  // the interface kind, one reference
    cJBVariant(const cJBVariant& other);
    explicit cJBVariant(const cIJBVariant& other);
    cJBVariant& operator=(const cJBVariant& other);
    ~cJBVariant() override;

    // cIJBUnknown
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    // cIJBVariant
    uint16_t GetType() const override;
    uint32_t GetCount() const override;
    bool IsEmpty() const override;
    bool Clear() override;
    void Assign(const cIJBVariant& source) override;
    bool Clone(cIJBVariant** out) const override;
    bool NoOperation(JBWord argument) override;

    bool GetValBool() const override;
    bool GetValBool(bool& out) const override;
    void SetValBool(bool value) override;
    uint8_t GetValUint8() const override;
    bool GetValUint8(uint8_t& out) const override;
    void SetValUint8(uint8_t value) override;
    int8_t GetValSint8() const override;
    bool GetValSint8(int8_t& out) const override;
    void SetValSint8(int8_t value) override;
    uint16_t GetValUint16() const override;
    bool GetValUint16(uint16_t& out) const override;
    void SetValUint16(uint16_t value) override;
    int16_t GetValSint16() const override;
    bool GetValSint16(int16_t& out) const override;
    void SetValSint16(int16_t value) override;
    uint32_t GetValUint32() const override;
    bool GetValUint32(uint32_t& out) const override;
    void SetValUint32(uint32_t value) override;
    int32_t GetValSint32() const override;
    bool GetValSint32(int32_t& out) const override;
    void SetValSint32(int32_t value) override;
    uint64_t GetValUint64() const override;
    bool GetValUint64(uint64_t& out) const override;
    void SetValUint64(uint64_t value) override;
    int64_t GetValSint64() const override;
    bool GetValSint64(int64_t& out) const override;
    void SetValSint64(int64_t value) override;
    float GetValFloat32() const override;
    bool GetValFloat32(float& out) const override;
    void SetValFloat32(float value) override;
    double GetValFloat64() const override;
    bool GetValFloat64(double& out) const override;
    void SetValFloat64(double value) override;
    char GetValChar() const override;
    bool GetValChar(char& out) const override;
    void SetValChar(char value) override;
    char16_t GetValWChar() const override;
    bool GetValWChar(char16_t& out) const override;
    void SetValWChar(char16_t value) override;
    char GetValTChar() const override;
    bool GetValTChar(char& out) const override;
    void SetValTChar(char value) override;
    void* GetValVoidPtr() const override;
    bool GetValVoidPtr(void*& out) const override;
    void SetValVoidPtr(void* value) override;

    bool GetValString(cIJBString** out, uint32_t flags, char separator) const override;
    bool GetValString(cIJBString& out, uint32_t flags, char separator) const override;
    void SetValString(const cIJBString& text) override;
    bool SetValFromText(const char* text, uint16_t type, uint32_t count, char separator) override;
    bool GetRawData(void* buffer, uint32_t& length) const override;
    void SetRawData(const void* data, uint32_t n) override;
    cIJBUnknown* GetInterface() const override;
    bool QueryValInterface(uint32_t iid, void** out) const override;
    void SetInterface(cIJBUnknown* object) override;
    bool Equals(const cIJBVariant& other) const override;
    bool NotEquals(const cIJBVariant& other) const override;
    cIJBVariant& AssignFrom(const cIJBVariant& other) override;

    bool ValBool() const override;
    bool* RefBool() override;
    uint8_t ValUint8() const override;
    uint8_t* RefUint8() override;
    int8_t ValSint8() const override;
    int8_t* RefSint8() override;
    uint16_t ValUint16() const override;
    uint16_t* RefUint16() override;
    int16_t ValSint16() const override;
    int16_t* RefSint16() override;
    uint32_t ValUint32() const override;
    uint32_t* RefUint32() override;
    int32_t ValSint32() const override;
    int32_t* RefSint32() override;
    uint64_t ValUint64() const override;
    uint64_t* RefUint64() override;
    int64_t ValSint64() const override;
    int64_t* RefSint64() override;
    float ValFloat32() const override;
    float* RefFloat32() override;
    double ValFloat64() const override;
    double* RefFloat64() override;
    char ValChar() const override;
    char* RefChar() override;
    char16_t ValWChar() const override;
    char16_t* RefWChar() override;
    char ValTChar() const override;
    char* RefTChar() override;
    void* ValVoidPtr() const override;
    void* ValPointer() const override;

    void SetArrayBool(const bool* data, uint32_t n) override;
    bool* ArrayBool() const override;
    void SetArrayUint8(const uint8_t* data, uint32_t n) override;
    uint8_t* ArrayUint8() const override;
    void SetArraySint8(const int8_t* data, uint32_t n) override;
    int8_t* ArraySint8() const override;
    void SetArrayUint16(const uint16_t* data, uint32_t n) override;
    uint16_t* ArrayUint16() const override;
    void SetArraySint16(const int16_t* data, uint32_t n) override;
    int16_t* ArraySint16() const override;
    void SetArrayUint32(const uint32_t* data, uint32_t n) override;
    uint32_t* ArrayUint32() const override;
    void SetArraySint32(const int32_t* data, uint32_t n) override;
    int32_t* ArraySint32() const override;
    void SetArrayUint64(const uint64_t* data, uint32_t n) override;
    uint64_t* ArrayUint64() const override;
    void SetArraySint64(const int64_t* data, uint32_t n) override;
    int64_t* ArraySint64() const override;
    void SetArrayFloat32(const float* data, uint32_t n) override;
    float* ArrayFloat32() const override;
    void SetArrayFloat64(const double* data, uint32_t n) override;
    double* ArrayFloat64() const override;
    void SetArrayChar(const char* data, uint32_t n) override;
    char* ArrayChar() const override;
    void SetArrayWChar(const char16_t* data, uint32_t n) override;
    char16_t* ArrayWChar() const override;
    void SetArrayTChar(const char* data, uint32_t n) override;
    char* ArrayTChar() const override;
    void SetArrayVoidPtr(void* const* data, uint32_t n) override;
    void** ArrayVoidPtr() const override;
    void SetArrayRaw(const void* data, uint32_t n) override;
    void* ArrayRaw() const override;

    void SetValInterface(cIJBUnknown* object) override;
    bool GetValInterface(uint32_t iid, void** out) const override;
    cIJBUnknown* ValInterface() const override;

private:
    template <class T>
    bool ConvertedValue(uint16_t kind, T& out) const;
    template <class T>
    void SetScalar(uint16_t kind, T value);
    void SetArrayOf(uint16_t type, const void* data, uint32_t n);
    void AppendText(cIJBString& out, uint32_t flags, char separator) const;
    bool ReadArrayFromText(const char* text, uint16_t type, uint32_t count, char separator);

    // Scalars are stored in place from the first byte; arrays, texts and raw
    // data hold an owned buffer; the interface kind the object pointer.
    union Value {
        uint64_t u64;  // first, so that value-initialisation clears all 8 bytes
        bool b;
        uint8_t u8;
        int8_t s8;
        uint16_t u16;
        int16_t s16;
        uint32_t u32;
        int32_t s32;
        int64_t s64;
        float f32;
        double f64;
        char c;
        char16_t wc;
        void* ptr;
        cIJBUnknown* object;
        unsigned char bytes[8];
    };
    Value mValue{};
    uint16_t mRefCount = 0;
    uint16_t mType = kJBVarEmpty;
    uint32_t mCount = 0;
};
