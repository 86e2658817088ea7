// Records come from packages and folders: typed reads of any bytes must stay
// inside the record and allocate no more than the record could hold, and
// every variant that reads must write back and read again to the same bytes.
//
// The first byte picks the byte order and seeds the reads; the rest is the
// record. The same bytes go through a read view, a write buffer and the
// game's in-memory record.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "framework/text/h/JBVariant.h"
#include "fuzz/FuzzSupport.h"
#include "persist/framework/h/JBDBRecord.h"
#include "persist/game/h/QHMemoryRecord.h"

namespace {

using k2gfuzz::Check;

// The next byte of the input as an operand of the reads, cycling.
class cOperands {
public:
    cOperands(const uint8_t* data, size_t size, uint8_t seed) : mData(data), mSize(size), mAt(seed) {}
    uint32_t Next() { return mSize ? mData[mAt++ % mSize] : mAt++; }
    uint32_t Next16() { return Next() | (Next() << 8); }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mAt;
};

std::vector<uint8_t> Written(const cIJBVariant& value, bool native) {
    cJBRefPtr<cJBDBRecordWriteBuffer> out(new cJBDBRecordWriteBuffer({}, kJBRecordAccessReadWrite));
    out->SetByteOrder(native);
    Check(out->WriteVariant(value));
    return std::vector<uint8_t>(out->GetBytes().begin(), out->GetBytes().end());
}

template <class T>
void ReadArray(cJBDBRecord& record, uint32_t count, bool (cJBDBRecord::*read)(T*, uint32_t)) {
    std::vector<T> elements(count);
    const uint32_t before = record.GetPosition();
    if ((record.*read)(elements.data(), count))
        Check(record.GetPosition() == before + count * sizeof(T));
}

// Read views keep their position inside the record; a write buffer may be
// placed anywhere (writes there fill the gap).
void Drive(cJBDBRecord& record, cOperands& operands, bool native, bool readView) {
    for (int step = 0; step < 48; ++step) {
        const uint32_t size = record.GetSize();
        switch (operands.Next() % 8) {
        case 0: {
            cXKString text;
            if (record.ReadString(text))
                Check(text.Length() <= 4 * size + 4);
            break;
        }
        case 1: {
            cIJBVariant* value = nullptr;
            if (!record.ReadVariant(&value))
                break;
            const std::vector<uint8_t> first = Written(*value, native);
            cJBRefPtr<cJBDBRecordWriteBuffer> again(new cJBDBRecordWriteBuffer({}, kJBRecordAccessReadWrite));
            again->SetByteOrder(native);
            Check(again->LoadFrom(first.data(), static_cast<uint32_t>(first.size())));
            cIJBVariant* reread = nullptr;
            Check(again->ReadVariant(&reread));
            // A text whose second byte is 0 reads as UTF-16 by the stored
            // forms' own rule; every other value comes back as it was.
            const bool utf16Like =
                value->GetType() == kJBVarString && value->GetCount() >= 2 && value->ArrayTChar()[1] == 0;
            Check(utf16Like || Written(*reread, native) == first);
            reread->Release();
            value->Release();
            break;
        }
        case 2:
            ReadArray<uint32_t>(record, operands.Next16() % (size / 4 + 3), &cJBDBRecord::ReadUint32Array);
            break;
        case 3:
            ReadArray<uint16_t>(record, operands.Next16() % (size / 2 + 3), &cJBDBRecord::ReadUint16Array);
            break;
        case 4:
            ReadArray<double>(record, operands.Next() % (size / 8 + 3), &cJBDBRecord::ReadDoubleArray);
            break;
        case 5:
            record.SetPosition(operands.Next16() % (size + 2));
            break;
        case 6:
            record.SeekBy(static_cast<int8_t>(operands.Next()));
            break;
        default: {
            uint64_t wide = 0;
            uint32_t a = 0, b = 0, c = 0;
            record.ReadUint64(wide);
            record.ReadUint32x3(a, b, c);
            break;
        }
        }
        Check(!readView || record.GetPosition() <= record.GetSize());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20))
        return 0;
    const bool native = (data[0] & 1) == 0;
    const uint8_t* bytes = data + 1;
    const uint32_t length = static_cast<uint32_t>(size - 1);

    cJBDBMemoryBlock* block = cJBDBMemoryBlock::Create(length);
    Check(block != nullptr);
    for (uint32_t i = 0; i < length; ++i)
        block->Data()[i] = bytes[i];
    cJBRefPtr<cJBDBRecordMemoryBlock> view(new cJBDBRecordMemoryBlock({}, block));
    block->Release();
    view->SetByteOrder(native);
    cOperands viewOperands(bytes, length, data[0]);
    Drive(*view, viewOperands, native, true);

    cJBRefPtr<cJBDBRecordWriteBuffer> buffer(new cJBDBRecordWriteBuffer({}, kJBRecordAccessReadWrite));
    buffer->SetByteOrder(native);
    Check(buffer->LoadFrom(bytes, length));
    cOperands bufferOperands(bytes, length, static_cast<uint8_t>(data[0] + 1));
    Drive(*buffer, bufferOperands, native, false);

    // The in-memory record: padded strings to the end, then its buffer
    // loaded from the bytes as a size and data.
    cJBRefPtr<cIJBUnknown> object(QHCreateMemoryRecord());
    cJBRefPtr<cIQHMemoryRecord> memory;
    Check(object->QueryInterface(kQHIID_cIQHMemoryRecord, memory.ReceiveInto()));
    Check(memory->Write(bytes, length));
    cXKString text;
    uint32_t strings = 0;
    while (memory->ReadPaddedString(text))
        Check(++strings <= length);
    cJBRefPtr<cIQHMemoryRecord> loaded;
    Check(cJBRefPtr<cIJBUnknown>(QHCreateMemoryRecord())
              ->QueryInterface(kQHIID_cIQHMemoryRecord, loaded.ReceiveInto()));
    cJBRefPtr<cXKIStream> input;
    Check(view->QueryInterface(kJBIID_cXKIStream, input.ReceiveInto()));
    if (length)
        Check(view->SetPosition(0));
    if (loaded->GetBufferInterface()->LoadFrom(*input))
        Check(loaded->GetBufferInterface()->GetSize() + 4 <= length);
    return 0;
}
