#include "persist/game/h/QHMemoryRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "persist/tests/PersistTestSupport.h"

namespace persist_memory_record_tests {

using namespace k2gpersist;

cJBRefPtr<cIQHMemoryRecord> NewMemoryRecord() {
    cJBRefPtr<cIQHMemoryRecord> record;
    cJBRefPtr<cIJBUnknown> object(QHCreateMemoryRecord());
    object->QueryInterface(kQHIID_cIQHMemoryRecord, record.ReceiveInto());
    return record;
}

// A copy of bytes as a segment would hand them out.
cJBRefPtr<cIQHMemoryRecord> CopyOf(const Bytes& bytes, const cJBResourceKey& key = {}) {
    auto source = cJBRefPtr<cJBDBRecordMemoryBlock>::Adopt(NewBlockRecord(bytes, key));
    cIQHMemoryRecord* copy = nullptr;
    EXPECT_TRUE(QHCopySerialRecord(*source, &copy));
    EXPECT_EQ(source->GetAccessFlags(), 0);  // the source let go of its bytes
    return cJBRefPtr<cIQHMemoryRecord>::Adopt(copy);
}

TEST(PersistMemoryRecord, CopiesOfRecordsCarryTheNameFieldInFront) {
    struct Case {
        Bytes bytes;
        uint32_t nameField;
        uint32_t payload;
        const char* name;  // null: no name
    };
    Bytes named(100, 0);
    std::memcpy(named.data(), "chair", 5);
    named[64] = 'P';
    Bytes unnamed(100, 0);
    unnamed[1] = 'x';
    const Case cases[] = {
        {named, 64, 36, "chair"},
        {Bytes(40, 'n'), 40, 0, "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
        {unnamed, 64, 36, nullptr},
        {{}, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        auto record = CopyOf(c.bytes, Key(1, 2, 3));
        EXPECT_EQ(record->GetNameFieldSize(), c.nameField);
        EXPECT_EQ(record->GetPayloadSize(), c.payload);
        EXPECT_EQ(record->GetRecord()->GetSize(), c.payload);
        EXPECT_EQ(*record->GetKey(), Key(1, 2, 3));
        cXKString name;
        EXPECT_EQ(record->GetName(name), c.name != nullptr);
        if (c.name) {
            EXPECT_EQ(Text(name), c.name);
        }
        if (c.payload) {
            EXPECT_EQ(record->GetPayload(), record->GetData() + 64);
            // The record interface reads the payload.
            char first = 0;
            ASSERT_TRUE(record->GetRecord()->Read(&first, 1));
            EXPECT_EQ(first, c.bytes[64]);
            EXPECT_EQ(record->GetPosition(), 1u);
        }
    }
    // A name set by hand wins over the field.
    auto record = CopyOf(named);
    record->SetName(cXKString("table"));
    cXKString name;
    ASSERT_TRUE(record->GetName(name));
    EXPECT_EQ(Text(name), "table");
}

TEST(PersistMemoryRecord, PaddedStringsEndOnEvenOffsetsWithinTheData) {
    auto record = NewMemoryRecord();
    ASSERT_TRUE(record->Write("ab\0xy", 5));
    cXKString text("old");
    ASSERT_TRUE(record->ReadPaddedString(text));
    EXPECT_EQ(Text(text), "ab");
    EXPECT_EQ(record->GetPosition(), 4u);
    // "y" has no terminator: nothing moves, the error flag is set.
    ASSERT_TRUE(record->SetPosition(4));
    EXPECT_FALSE(record->ReadPaddedString(text));
    EXPECT_EQ(Text(text), "ab");
    EXPECT_EQ(record->GetPosition(), 4u);
    EXPECT_TRUE(record->GetInputStream()->IsEnd());
    ASSERT_TRUE(record->Fill(0, 1));
    ASSERT_TRUE(record->ReadPaddedString(text));
    EXPECT_EQ(Text(text), "y");
    EXPECT_EQ(record->GetPosition(), 6u);
    EXPECT_FALSE(record->GetInputStream()->IsEnd());
    EXPECT_FALSE(record->SetPosition(7));
    // An odd-sized record ends with its last text: the position stays in it.
    auto odd = NewMemoryRecord();
    ASSERT_TRUE(odd->Write("a\0bc\0", 5));
    ASSERT_TRUE(odd->ReadPaddedString(text) && odd->ReadPaddedString(text));
    EXPECT_EQ(Text(text), "bc");
    EXPECT_EQ(odd->GetPosition(), 5u);
    EXPECT_FALSE(odd->ReadPaddedString(text));
}

TEST(PersistMemoryRecord, SizesStreamsAndCommit) {
    auto record = NewMemoryRecord();
    EXPECT_TRUE(record->SetByteOrder(false));
    ASSERT_TRUE(record->GetOutputStream()->WriteUInt16(0x1234));
    EXPECT_EQ(record->GetData()[0], 0x12);
    record->SetNameFieldSize(2);
    ASSERT_TRUE(record->SetPayloadSizeChecked(4));
    EXPECT_EQ(record->GetBufferInterface()->GetSize(), 6u);
    EXPECT_EQ(record->GetPayloadLength(), 4u);
    EXPECT_EQ(record->GetPayload()[3], 0);  // grown bytes are 0
    EXPECT_FALSE(record->GetRecord()->SetLength(1));
    EXPECT_EQ(record->GetRecord()->GetAccessFlags(), kJBRecordAccessReadWrite);

    // The buffer saves and loads itself as a size and the bytes.
    auto copy = NewMemoryRecord();
    ASSERT_TRUE(record->GetBufferInterface()->SaveTo(*copy->GetOutputStream()));
    auto loaded = NewMemoryRecord();
    ASSERT_TRUE(loaded->GetBufferInterface()->LoadFrom(*copy->GetInputStream()));
    EXPECT_EQ(loaded->GetBufferInterface()->GetSize(), 6u);
    EXPECT_EQ(std::memcmp(loaded->GetData(), record->GetData(), 6), 0);
    auto truncated = NewMemoryRecord();
    ASSERT_TRUE(truncated->Write("\x09\0\0\0abc", 7));
    EXPECT_FALSE(loaded->GetBufferInterface()->LoadFrom(*truncated->GetInputStream()));
    EXPECT_TRUE(loaded->GetInputStream()->IsEnd());

    EXPECT_TRUE(record->GetRecord()->Commit());
    EXPECT_EQ(record->GetBufferInterface()->GetSize(), 0u);
    EXPECT_EQ(record->GetData(), nullptr);
}

}  // namespace persist_memory_record_tests
