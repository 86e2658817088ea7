#include "persist/framework/h/JBDBRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/io/h/XKFile.h"
#include "framework/text/h/JBVariant.h"
#include "persist/tests/PersistTestSupport.h"

namespace {

using namespace k2gpersist;

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes CountWord(uint32_t n) {
    return Bytes{static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                 static_cast<uint8_t>(n >> 24)};
}

// ---------------------------------------------------------------- strings

TEST(PersistRecordStrings, ReadStringAcceptsEveryStoredForm) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool native;
        std::optional<std::string> text;
    };
    const Bytes max(200000, 'x');
    const std::vector<Case> cases = {
        {"empty count", {0, 0, 0, 0}, true, ""},
        {"count and bytes", {3, 0, 0, 0, 'a', 'b', 'c'}, true, "abc"},
        {"swapped count", {0, 0, 0, 3, 'a', 'b', 'c'}, false, "abc"},
        {"utf16 word", {3, 0, 0, 0x10, 'a', 0, 'b', 0, 'c', 0}, true, "abc"},
        {"utf16 swapped units", {0x10, 0, 0, 2, 0, 'h', 0x26, 0x3A}, false, "h\xE2\x98\xBA"},
        {"utf16 under a byte count", {4, 0, 0, 0, 'a', 0, 'b', 0}, true, "ab"},
        {"odd utf16 byte dropped", {5, 0, 0, 0, 'a', 0, 'b', 0, 'z'}, true, "ab"},
        {"longest count", Concat({CountWord(200000), max}), true, std::string(200000, 'x')},
        {"count too long", Concat({CountWord(200001), max, Bytes{'x'}}), true, std::nullopt},
        {"count beyond the record", {9, 0, 0, 0, 'a'}, true, std::nullopt},
        {"utf16 beyond the record", {3, 0, 0, 0x10, 'a', 0}, true, std::nullopt},
        {"seven-bit length", {3, 'a', 'b', 'c'}, true, "abc"},
        {"two-byte length", Concat({Bytes{0x81, 0x01}, Bytes(129, 'q')}), true, std::string(129, 'q')},
        {"seven-bit length beyond the record", {5, 'a', 'b', 'c'}, true, std::nullopt},
        {"bare text", {'h', 'e', 'l', 'l', 'o'}, true, "hello"},
        {"short record", {'h', 'i'}, true, "hi"},
        {"empty record", {}, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = cJBRefPtr<cJBDBRecordMemoryBlock>::Adopt(NewBlockRecord(c.bytes));
        record->SetByteOrder(c.native);
        cXKString text("untouched");
        const bool ok = record->ReadString(text);
        EXPECT_EQ(ok, c.text.has_value());
        if (ok && c.text) {
            EXPECT_EQ(Text(text), *c.text);
        }
    }
}

TEST(PersistRecordStrings, WrittenStringsReadBackAndNearTheEndNothingIsInvented) {
    auto record = cJBRefPtr<cJBDBRecordWriteBuffer>::Adopt(NewBufferRecord());
    for (const char* text : {"", "a", "Grüße", "a longer text of more than thirty-two bytes in all"})
        ASSERT_TRUE(record->WriteString(cXKString(text)));
    EXPECT_EQ(Bytes(record->GetBytes().begin(), record->GetBytes().begin() + 9),
              (Bytes{0, 0, 0, 0, 1, 0, 0, 0, 'a'}));
    ASSERT_TRUE(record->SetPosition(0));
    for (const char* text : {"", "a", "Grüße", "a longer text of more than thirty-two bytes in all"}) {
        cXKString read;
        ASSERT_TRUE(record->ReadString(read));
        EXPECT_EQ(Text(read), text);
    }
    // A record of four bytes or more with fewer than four left is not text.
    auto tail = cJBRefPtr<cJBDBRecordMemoryBlock>::Adopt(NewBlockRecord(BytesOf("0123456789")));
    ASSERT_TRUE(tail->SetPosition(8));
    cXKString read;
    EXPECT_FALSE(tail->ReadString(read));
}

// ---------------------------------------------------------------- variants

// One stored field: its value and width; floats are never swapped.
struct Field {
    uint64_t value;
    int width;
    bool isFloat = false;
};

Bytes Encode(const std::vector<Field>& fields, bool native) {
    Bytes out;
    for (const Field& f : fields) {
        const bool swap = !native && !f.isFloat;
        for (int i = 0; i < f.width; ++i) {
            const int shift = 8 * (swap ? f.width - 1 - i : i);
            out.push_back(static_cast<uint8_t>(f.value >> shift));
        }
    }
    return out;
}

uint64_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
uint64_t Bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return u;
}

TEST(PersistRecordVariants, EveryKindHasItsStreamCodeInBothByteOrders) {
    struct Case {
        const char* name;
        std::function<void(cJBVariant&)> make;
        std::vector<Field> stored;  // empty: cannot be written
        bool readsBack = true;
    };
    const uint32_t u32s[] = {1, 2, 3};
    const int16_t s16s[] = {-1, 2};
    const bool flags[] = {true, false};
    const char16_t smile[] = {0x263A};
    const std::vector<Case> cases = {
        {"empty", [](cJBVariant&) {}, {{0, 4}}},
        {"sint8", [](cJBVariant& v) { v.SetValSint8(-2); }, {{1, 4}, {0xFE, 1}}},
        {"uint8", [](cJBVariant& v) { v.SetValUint8(200); }, {{5, 4}, {200, 1}}},
        {"sint16", [](cJBVariant& v) { v.SetValSint16(-2); }, {{2, 4}, {0xFFFE, 2}}},
        {"uint16", [](cJBVariant& v) { v.SetValUint16(0x1234); }, {{6, 4}, {0x1234, 2}}},
        {"sint32", [](cJBVariant& v) { v.SetValSint32(-5); }, {{3, 4}, {0xFFFFFFFB, 4}}},
        {"uint32", [](cJBVariant& v) { v.SetValUint32(0xDEADBEEF); }, {{7, 4}, {0xDEADBEEF, 4}}},
        {"sint64", [](cJBVariant& v) { v.SetValSint64(-3); }, {{4, 4}, {0xFFFFFFFFFFFFFFFDull, 8}}},
        {"uint64", [](cJBVariant& v) { v.SetValUint64(0x0102030405060708ull); },
         {{8, 4}, {0x0102030405060708ull, 8}}},
        {"float", [](cJBVariant& v) { v.SetValFloat32(1.5f); }, {{9, 4}, {Bits(1.5f), 4, true}}},
        {"double", [](cJBVariant& v) { v.SetValFloat64(-0.25); }, {{10, 4}, {Bits(-0.25), 8, true}}},
        {"bool", [](cJBVariant& v) { v.SetValBool(true); }, {{11, 4}, {1, 1}}},
        {"tchar", [](cJBVariant& v) { v.SetValTChar('x'); }, {{12, 4}, {'x', 1}}},
        {"char", [](cJBVariant& v) { v.SetValChar('y'); }, {{17, 4}, {'y', 1}}, false},
        {"wchar", [](cJBVariant& v) { v.SetValWChar(0x263A); }, {{16, 4}, {0x263A, 2}}, false},
        {"uint32 array", [&](cJBVariant& v) { v.SetArrayUint32(u32s, 3); },
         {{0x8007, 4}, {3, 4}, {1, 4}, {2, 4}, {3, 4}}},
        {"sint16 array", [&](cJBVariant& v) { v.SetArraySint16(s16s, 2); },
         {{0x8002, 4}, {2, 4}, {0xFFFF, 2}, {2, 2}}},
        {"bool array", [&](cJBVariant& v) { v.SetArrayBool(flags, 2); }, {{0x800B, 4}, {2, 4}, {1, 1}, {0, 1}}},
        {"raw bytes", [](cJBVariant& v) { v.SetRawData("\xAB\xCD", 2); }, {{0x8000, 4}, {2, 4}, {0xAB, 1}, {0xCD, 1}}},
        {"string", [](cJBVariant& v) { v.SetValString(cXKString("hi")); },
         {{0x800C, 4}, {2, 4}, {'h', 1}, {'i', 1}}},
        {"char text", [](cJBVariant& v) { v.SetArrayChar("ab", 2); }, {{0x8011, 4}, {2, 4}, {'a', 1}, {'b', 1}}},
        {"wchar text", [&](cJBVariant& v) { v.SetArrayWChar(smile, 1); }, {{0x8010, 4}, {1, 4}, {0x263A, 2}}},
        {"pointer", [](cJBVariant& v) { v.SetValVoidPtr(&v); }, {}},
        {"interface", [](cJBVariant& v) { v.SetInterface(new cXKString("held")); }, {}},
    };
    for (bool native : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (native ? " native" : " swapped"));
            cJBVariant value;
            c.make(value);
            auto record = cJBRefPtr<cJBDBRecordWriteBuffer>::Adopt(NewBufferRecord());
            record->SetByteOrder(native);
            if (c.stored.empty()) {
                EXPECT_FALSE(record->WriteVariant(value));
                continue;
            }
            ASSERT_TRUE(record->WriteVariant(value));
            const Bytes written(record->GetBytes().begin(), record->GetBytes().end());
            EXPECT_EQ(written, Encode(c.stored, native));
            ASSERT_TRUE(record->SetPosition(0));
            cIJBVariant* read = nullptr;
            EXPECT_EQ(record->ReadVariant(&read), c.readsBack);
            if (read) {
                // Raw bytes never compare equal as variants; their bytes do.
                if (value.GetType() == kJBVarRawData)
                    EXPECT_EQ(std::memcmp(read->ArrayRaw(), value.ArrayRaw(), value.GetCount()), 0);
                else
                    EXPECT_TRUE(read->Equals(value));
                EXPECT_EQ(read->GetCount(), value.GetCount());
                EXPECT_EQ(record->GetPosition(), record->GetSize());
                read->Release();
            }
        }
    }
}

TEST(PersistRecordVariants, BadCodesAndCountsFailWithoutAllocating) {
    const std::vector<Bytes> cases = {
        {13, 0, 0, 0},                                 // no such code
        {0x0D, 0x80, 0, 0, 0, 0, 0, 0},                // no such array code
        {7, 0, 0, 0, 1, 2},                            // value cut short
        {0x07, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0x3F},    // a count far beyond the record
        {0x00, 0x80, 0, 0, 3, 0, 0, 0, 1, 2},          // raw bytes cut short
    };
    for (const Bytes& bytes : cases) {
        auto record = cJBRefPtr<cJBDBRecordMemoryBlock>::Adopt(NewBlockRecord(bytes));
        cIJBVariant* read = nullptr;
        EXPECT_FALSE(record->ReadVariant(&read));
        EXPECT_EQ(read, nullptr);
    }
}

// ---------------------------------------------------------------- byte order

TEST(PersistRecordByteOrder, SwappedRecordsSwapIntegersAndArraysButNeverFloats) {
    auto record = cJBRefPtr<cJBDBRecordWriteBuffer>::Adopt(NewBufferRecord());
    record->SetByteOrder(false);
    const uint16_t units[] = {0x1234, 0xABCD};
    const float floats[] = {1.0f};
    ASSERT_TRUE(record->WriteUint16(0x1234));
    ASSERT_TRUE(record->WriteUint64(0x0102030405060708ull));
    ASSERT_TRUE(record->WriteUint16Array(units, 2));
    ASSERT_TRUE(record->WriteFloatArray(floats, 1));
    Bytes expected = {0x12, 0x34, 1, 2, 3, 4, 5, 6, 7, 8, 0x12, 0x34, 0xAB, 0xCD};
    const Bytes one = Encode({{Bits(1.0f), 4, true}}, true);
    expected.insert(expected.end(), one.begin(), one.end());
    EXPECT_EQ(Bytes(record->GetBytes().begin(), record->GetBytes().end()), expected);

    ASSERT_TRUE(record->SetPosition(0));
    uint16_t a = 0;
    uint64_t b = 0;
    uint16_t c[2] = {};
    float d = 0;
    ASSERT_TRUE(record->ReadUint16(a) && record->ReadUint64(b) && record->ReadUint16Array(c, 2) &&
                record->ReadFloat(d));
    EXPECT_EQ(a, 0x1234);
    EXPECT_EQ(b, 0x0102030405060708ull);
    EXPECT_EQ(c[1], 0xABCD);
    EXPECT_EQ(d, 1.0f);

    // A long array goes through a heap copy; the caller's data stays as it was.
    std::vector<uint32_t> many(1000, 0x11223344);
    ASSERT_TRUE(record->WriteUint32Array(many.data(), 1000));
    EXPECT_EQ(many[999], 0x11223344u);
    EXPECT_EQ(record->GetBytes().back(), 0x44);
}

// ---------------------------------------------------------------- record kinds

TEST(PersistRecordKinds, MemoryBlocksAreBoundedReadViews) {
    auto record = cJBRefPtr<cJBDBRecordMemoryBlock>::Adopt(NewBlockRecord(BytesOf("0123456789")));
    char buffer[16] = {};
    EXPECT_TRUE(record->Read(buffer, 10));  // a read may end at the size
    EXPECT_FALSE(record->Read(buffer, 1));
    EXPECT_FALSE(record->SetPosition(10));
    EXPECT_TRUE(record->SetPosition(9));
    EXPECT_FALSE(record->Skip(1));
    EXPECT_TRUE(record->SeekBy(-9));
    EXPECT_FALSE(record->SeekBy(-1));
    EXPECT_FALSE(record->Read(buffer, 11));  // no partial reads
    EXPECT_EQ(record->GetPosition(), 0u);
    // Other readers share the block: writes are refused.
    EXPECT_FALSE(record->Write("x", 1));
    EXPECT_FALSE(record->SetLength(5));

    // Two views of one block read independently; a detached view reads nothing.
    cJBRefPtr<cJBDBRecordMemoryBlock> other(new cJBDBRecordMemoryBlock({}, record->GetBlock()));
    record->Detach();
    EXPECT_EQ(record->GetAccessFlags(), 0);
    EXPECT_FALSE(record->Read(buffer, 1));
    EXPECT_TRUE(other->Read(buffer, 4));
    EXPECT_EQ(std::string(buffer, 4), "0123");
}

// Reads ranges of a byte string, counting the calls.
class cTestWindow final : public cJBDBRecordFileWindow {
public:
    cTestWindow(const std::string& store, uint32_t offset, uint32_t size)
        : cJBDBRecordFileWindow({}, offset, size), mStore(store) {
        AddRef();
    }
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    bool fail = false;

protected:
    bool ReadAt(void* buffer, uint32_t offset, uint32_t size) override {
        calls.emplace_back(offset, size);
        if (fail || offset + size > mStore.size())
            return false;
        std::memcpy(buffer, mStore.data() + offset, size);
        return true;
    }

private:
    std::string mStore;
};

TEST(PersistRecordKinds, FileWindowsReadThroughTheWindowAndLongReadsStraight) {
    std::string store(20000, '\0');
    for (std::size_t i = 0; i < store.size(); ++i)
        store[i] = static_cast<char>(i * 7);
    auto window = cJBRefPtr<cTestWindow>::Adopt(new cTestWindow(store, 100, 15000));
    std::string got(15000, '\0');

    ASSERT_TRUE(window->Read(got.data(), 10));
    ASSERT_TRUE(window->Read(got.data() + 10, 10));
    EXPECT_EQ(window->calls, (std::vector<std::pair<uint32_t, uint32_t>>{{100, 4096}}));
    // Longer than what the window holds plus a window: the rest comes straight.
    ASSERT_TRUE(window->Read(got.data() + 20, 9000));
    EXPECT_EQ(window->calls.back(), (std::pair<uint32_t, uint32_t>{4196, 9000 - 4076}));
    ASSERT_TRUE(window->Read(got.data() + 9020, 5980));
    EXPECT_EQ(window->calls.back(), (std::pair<uint32_t, uint32_t>{9120, 5980}));
    EXPECT_EQ(got, store.substr(100, 15000));
    // Near the end the window holds only what is left of the range.
    ASSERT_TRUE(window->SetPosition(14000));
    char tail[10];
    ASSERT_TRUE(window->Read(tail, 10));
    EXPECT_EQ(window->calls.back(), (std::pair<uint32_t, uint32_t>{14100, 1000}));
    EXPECT_EQ(std::string(tail, 10), store.substr(14100, 10));

    ASSERT_TRUE(window->SetPosition(14999));
    EXPECT_FALSE(window->Read(got.data(), 2));
    EXPECT_EQ(window->GetFailed(), 1);
    EXPECT_FALSE(window->Write("x", 1));

    auto broken = cJBRefPtr<cTestWindow>::Adopt(new cTestWindow(store, 0, 100));
    broken->fail = true;
    EXPECT_FALSE(broken->Read(got.data(), 4));
    EXPECT_EQ(broken->GetFailed(), 1);
}

TEST(PersistRecordKinds, WriteBuffersGrowAndMoveLargeRecordsToATemporaryFile) {
    auto record = cJBRefPtr<cJBDBRecordWriteBuffer>::Adopt(NewBufferRecord(Key(0xABCD, 0, 1)));
    ASSERT_TRUE(record->Write("abc", 3));
    ASSERT_TRUE(record->SetPosition(1));
    ASSERT_TRUE(record->Write("XYZ", 3));  // overwrites and extends
    ASSERT_TRUE(record->SetLength(6));
    EXPECT_EQ(ContentOf(*record), (Bytes{'a', 'X', 'Y', 'Z', 0, 0}));
    ASSERT_TRUE(record->SetPosition(10));  // beyond the end: the gap reads as zeros
    ASSERT_TRUE(record->Write("!", 1));
    EXPECT_EQ(record->GetSize(), 11u);
    EXPECT_FALSE(record->SeekBy(-12));

    // Reaching the spill size moves everything to the file, the position kept.
    const std::string big(kJBRecordSpillSize, 'b');
    ASSERT_TRUE(record->SetPosition(3));
    ASSERT_TRUE(record->Write(big.data(), static_cast<uint32_t>(big.size())));
    EXPECT_TRUE(record->HasSpilled());
    EXPECT_TRUE(record->GetBytes().empty());
    EXPECT_EQ(record->GetSize(), 3 + kJBRecordSpillSize);
    ASSERT_TRUE(record->SetPosition(0));
    char head[5] = {};
    ASSERT_TRUE(record->Read(head, 5));
    EXPECT_EQ(std::string(head, 5), "aXYbb");
    EXPECT_FALSE(record->Read(head, kJBRecordSpillSize));

    // A copy of it starts at position 0, straight in a file of its own.
    auto copy = cJBRefPtr<cJBDBRecordWriteBuffer>::Adopt(NewBufferRecord());
    ASSERT_TRUE(copy->LoadFrom(*record));
    EXPECT_TRUE(copy->HasSpilled());
    EXPECT_EQ(copy->GetPosition(), 0u);
    EXPECT_EQ(copy->GetSize(), record->GetSize());
    ASSERT_TRUE(copy->SetPosition(kJBRecordSpillSize));
    ASSERT_TRUE(copy->Read(head, 3));
    EXPECT_EQ(std::string(head, 3), "bbb");

    record->Detach();
    EXPECT_EQ(record->GetSize(), 0u);
    EXPECT_FALSE(record->Write("x", 1));
}

// ---------------------------------------------------------------- stream parts

TEST(PersistRecordStreams, TheStreamPartsKeepTheFrameworkStringFormAndTheRecordsByteOrder) {
    auto record = cJBRefPtr<cJBDBRecordWriteBuffer>::Adopt(NewBufferRecord());
    record->SetByteOrder(false);
    cJBRefPtr<cXKOStream> out;
    cJBRefPtr<cXKIStream> in;
    ASSERT_TRUE(record->QueryInterface(kJBIID_cXKOStream, out.ReceiveInto()));
    ASSERT_TRUE(record->QueryInterface(kJBIID_cXKIStream, in.ReceiveInto()));
    // A 40-byte text: one length byte, which the tolerant serial reader would
    // take for bare text.
    const cXKString text(std::string(40, 't'));
    ASSERT_TRUE(out->WriteString(text));
    ASSERT_TRUE(out->WriteUInt16(0x1234));
    EXPECT_EQ(record->GetBytes()[0], 40);
    EXPECT_EQ(record->GetBytes()[41], 0x12);

    ASSERT_TRUE(record->SetPosition(0));
    cXKString read;
    uint16_t value = 0;
    ASSERT_TRUE(in->ReadString(read));
    ASSERT_TRUE(in->ReadUInt16(&value));
    EXPECT_EQ(Text(read), Text(text));
    EXPECT_EQ(value, 0x1234);
    EXPECT_FALSE(in->IsEnd());
    EXPECT_FALSE(in->ReadUInt16(&value));
    EXPECT_TRUE(in->IsEnd());

    // The parts answer for the whole record.
    cJBRefPtr<cIJBPersistDBSerialRecord> serial;
    ASSERT_TRUE(in->QueryInterface(kJBIID_cIJBPersistDBSerialRecord, serial.ReceiveInto()));
    EXPECT_EQ(serial->GetRecord(), record->GetRecord());
    EXPECT_EQ(serial->GetOutputStream(), out.Get());
}

// ---------------------------------------------------------------- records and segments

TEST(PersistRecordLifecycle, CommitAndAbortGoBackToTheSegmentOnce) {
    auto segment = NewSegment();
    cIJBPersistDBRecord* record = nullptr;
    ASSERT_TRUE(segment->OpenRecordCreate(Key(1, 2, 3), &record));
    ASSERT_TRUE(record->Write("kept", 4));
    // A key open for writing is not opened again, not even for reading.
    cIJBPersistDBRecord* second = nullptr;
    EXPECT_FALSE(segment->OpenRecord(Key(1, 2, 3), &second, kJBRecordAccessRead));
    EXPECT_TRUE(record->Commit());
    EXPECT_EQ(record->GetAccessFlags(), 0);
    EXPECT_FALSE(record->Commit());
    EXPECT_FALSE(record->Abort());
    record->Release();
    EXPECT_EQ(segment->stored.at(Key(1, 2, 3)), BytesOf("kept"));

    ASSERT_TRUE(segment->OpenRecord(Key(1, 2, 3), &record, kJBRecordAccessWrite));
    ASSERT_TRUE(record->Write("DROP", 4));
    EXPECT_TRUE(record->Abort());
    EXPECT_FALSE(record->Commit());
    record->Release();
    EXPECT_EQ(segment->stored.at(Key(1, 2, 3)), BytesOf("kept"));

    // Two readers of one key read independently.
    ASSERT_TRUE(segment->OpenRecord(Key(1, 2, 3), &record, kJBRecordAccessRead));
    ASSERT_TRUE(segment->OpenRecord(Key(1, 2, 3), &second, kJBRecordAccessRead));
    char byte = 0;
    ASSERT_TRUE(record->Read(&byte, 1) && record->Read(&byte, 1));
    ASSERT_TRUE(second->Read(&byte, 1));
    EXPECT_EQ(byte, 'k');
    // The segment lives while its records do.
    cTestSegment* raw = segment.Get();
    segment.Reset();
    EXPECT_EQ(raw->OpenCount(), 2u);
    EXPECT_TRUE(record->Commit());
    EXPECT_TRUE(second->Commit());  // the segment goes with the last record
    record->Release();
    second->Release();
}

TEST(PersistRecordLifecycle, TheRecordFileSeesAnOpenRecordAsAFile) {
    auto segment = NewSegment();
    cJBRefPtr<cIJBUnknown> object(JBCreateRecordFile());
    cJBRefPtr<cIJBFile> file;
    cJBRefPtr<cIJBDBRecordFile> holder;
    ASSERT_TRUE(object->QueryInterface(kJBIID_cIJBFile, file.ReceiveInto()));
    ASSERT_TRUE(object->QueryInterface(kJBIID_cIJBDBRecordFile, holder.ReceiveInto()));
    EXPECT_EQ(file->GetPosition(), -1);
    EXPECT_EQ(file->GetLength(), 0u);
    EXPECT_FALSE(file->Close());

    cIJBPersistDBRecord* record = nullptr;
    ASSERT_TRUE(segment->OpenRecordCreate(Key(5, 0, 1), &record));
    holder->SetRecord(record);
    record->Release();
    uint32_t access = 0, creation = 0, share = 0;
    ASSERT_TRUE(file->GetModes(access, creation, share));
    EXPECT_EQ(access, kJBFileAccessWrite);
    ASSERT_TRUE(file->WriteExact("hello world", 11));
    EXPECT_EQ(file->Seek(-5, kJBFileSeekEnd), 6);
    char text[16] = {};
    uint32_t n = 16;
    ASSERT_TRUE(file->Read(text, n));  // clipped to what is left
    EXPECT_EQ(std::string(text, n), "world");
    EXPECT_EQ(file->Seek(0, 7), -1);
    EXPECT_FALSE(file->Open(kJBFileAccessRead, kJBFileOpenExisting, 0));
    EXPECT_EQ(std::string(file->GetPathCStr()), "");
    // Closing commits: the segment keeps the bytes.
    EXPECT_TRUE(file->Close());
    EXPECT_EQ(holder->GetRecord(), nullptr);
    EXPECT_EQ(segment->stored.at(Key(5, 0, 1)), BytesOf("hello world"));
}

}  // namespace
