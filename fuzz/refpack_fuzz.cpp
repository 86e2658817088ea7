// Compressed records come from package files: any bytes must decode without
// reading outside the block or writing outside the room given, and whatever
// the encoder writes must decode back to its input.
//
// The first byte picks the test: even decodes the rest as a block, odd
// compresses it in both modes and expands it again.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/io/h/JBRefPack.h"

namespace {

// Larger claimed sizes only reach the early refusal; keeping the room small
// keeps the runs fast.
constexpr uint32_t kMaxRoom = 1u << 16;

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

// Exactly-sized heap copies, so that the sanitizer sees one byte too far.
void DecodeUntrusted(const uint8_t* data, uint32_t size, uint32_t capacity) {
    std::vector<uint8_t> block(data, data + size);
    std::vector<uint8_t> out(capacity);
    uint32_t consumed = 0;
    const int32_t r = RefPackDecompress(block.data(), size, &consumed, out.data(), capacity);
    if (r >= 0) {
        Check(static_cast<uint32_t>(r) <= capacity);
        Check(consumed <= size);
    }
    const uint32_t declared = RefPackDecompressedSize(block.data(), size);
    if (declared <= kMaxRoom) {
        std::vector<uint8_t> sized(declared);
        const int32_t s = RefPackDecompressSized(block.data(), size, sized.data());
        Check(s < 0 || static_cast<uint32_t>(s) == declared);
    }

    // The same bytes as a codec record.
    cXKRefPackCodec codec;
    uint32_t produced = 0;
    if (codec.CanDecompress(block.data(), size))
        codec.Decompress(block.data(), size, out.data(), capacity, &produced);
    codec.GetDecompressedSize(block.data(), size);
    codec.GetCompressedSize(block.data(), size);
}

void RoundTrip(const uint8_t* data, uint32_t size) {
    std::vector<uint8_t> input(data, data + size);
    cXKRefPackCodec codec;
    for (uint32_t option : {0u, 1u}) {
        codec.SetOption(option);
        std::vector<uint8_t> record(codec.GetMaxCompressedSize(size));
        uint32_t recordSize = 0;
        Check(codec.Compress(input.data(), size, record.data(), &recordSize));
        Check(recordSize <= record.size());
        Check(codec.CanDecompress(record.data(), recordSize));
        Check(codec.GetCompressedSize(record.data(), recordSize) == recordSize);
        std::vector<uint8_t> out(size);
        uint32_t produced = 0;
        Check(codec.Decompress(record.data(), recordSize, out.data(), size, &produced));
        Check(produced == size);
        Check(size == 0 || std::memcmp(out.data(), input.data(), size) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    const uint8_t mode = data[0];
    const uint32_t rest = static_cast<uint32_t>(size - 1);
    if (mode & 1) {
        RoundTrip(data + 1, rest);
    } else {
        // The room is the declared size give or take a little, so both the
        // fitting and the overflowing cases are reached.
        const uint32_t declared = RefPackDecompressedSize(data + 1, rest);
        const int32_t delta = static_cast<int32_t>(mode >> 1) - 64;
        int64_t capacity = static_cast<int64_t>(declared) + delta;
        if (capacity < 0)
            capacity = 0;
        if (capacity > kMaxRoom)
            capacity = kMaxRoom;
        DecodeUntrusted(data + 1, rest, static_cast<uint32_t>(capacity));
    }
    return 0;
}
