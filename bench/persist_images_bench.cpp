// Image reading: a native image block of a 512 x 512 16-bit image, raw and
// RefPack-compressed, read into a new image, beside copying (raw) or
// expanding (compressed) the same pixels into a new buffer; and a 24-bit
// bitmap of 1024 x 1024 read into a 32-bit image, beside a plain loop that
// turns the rows over and widens the pixels into a buffer. The baselines'
// buffers come from the framework heap, as an image's pixels do: a new
// image of megabytes is fresh memory, whose first touch costs the same on
// both sides.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/io/h/JBRefPack.h"
#include "framework/maths/h/JBSurface.h"
#include "framework/system/h/JBMemory.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/framework/h/JBDBRecord.h"
#include "persist/framework/h/XKImageResource.h"
#include "persist/framework/source/XKImageCodecs.h"
#include "persist/tests/PersistImageTestSupport.h"

namespace {

constexpr int32_t kSide = 512;

cJBRefPtr<cJBDBRecordMemoryBlock> Record(const std::vector<uint8_t>& bytes) {
    cJBDBMemoryBlock* block = cJBDBMemoryBlock::Create(static_cast<uint32_t>(bytes.size()));
    std::memcpy(block->Data(), bytes.data(), bytes.size());
    cJBRefPtr<cJBDBRecordMemoryBlock> record(new cJBDBRecordMemoryBlock({}, block));
    block->Release();
    return record;
}

cJBRefPtr<cIJBImageCodec> Codec() {
    cJBRefPtr<cIJBUnknown> factory(JBCreateImageResourceFactory());
    cJBRefPtr<cIJBImageCodec> codec;
    factory->QueryInterface(kJBIID_cIJBImageCodec, codec.ReceiveInto());
    return codec;
}

// A 16-bit image with some structure, so that it compresses as art does.
std::vector<uint8_t> ImageBlock(bool compress) {
    cJBRefPtr<cIJBSurface> image = cJBRefPtr<cIJBSurface>::Adopt(JBCreateMemorySurface());
    image->Create(kSide, kSide, 5, 16);
    image->Lock(kJBSurfaceLockDirect);
    uint32_t noise = 1;
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            noise = noise * 1103515245u + 12345u;
            const uint32_t v = static_cast<uint32_t>((x / 8 + y / 16) * 37) ^ ((noise >> 28) & 3);
            JBPutPixel(image->GetBits() + y * image->GetPitch() + x * 2, 2, v);
        }
    image->Unlock(kJBSurfaceLockDirect);
    cJBRefPtr<cJBDBRecordWriteBuffer> out(new cJBDBRecordWriteBuffer({}, kJBRecordAccessReadWrite));
    Codec()->WriteImage(image.Get(), out.Get(), compress);
    return std::vector<uint8_t>(out->GetBytes().begin(), out->GetBytes().end());
}

void BM_NativeBlockRead(benchmark::State& state) {
    const bool compressed = state.range(0) != 0;
    auto record = Record(ImageBlock(compressed));
    auto codec = Codec();
    for (auto _ : state) {
        record->SetPosition(0);
        cIJBSurface* image = nullptr;
        if (!codec->ReadImage(&image, record.Get()))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(image);
        image->Release();
    }
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 2);
}
BENCHMARK(BM_NativeBlockRead)->Arg(0)->Arg(1)->ArgNames({"compressed"});

// The pixels copied (raw) or expanded (compressed) into a new buffer.
void BM_NativeBlockBaseline(benchmark::State& state) {
    const bool compressed = state.range(0) != 0;
    const std::vector<uint8_t> block = ImageBlock(compressed);
    const size_t size = kSide * kSide * 2;
    const uint8_t* data = block.data() + 20;
    cXKRefPackCodec codec;
    for (auto _ : state) {
        auto* pixels = static_cast<uint8_t*>(JBMemAlloc(size));
        if (compressed) {
            uint32_t produced = 0;
            codec.Decompress(data, static_cast<uint32_t>(block.size() - 20), pixels, static_cast<uint32_t>(size),
                             &produced);
        } else {
            std::memcpy(pixels, data, size);
        }
        benchmark::DoNotOptimize(pixels);
        JBMemFree(pixels);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
BENCHMARK(BM_NativeBlockBaseline)->Arg(0)->Arg(1)->ArgNames({"compressed"});

constexpr int32_t kBitmapSide = 1024;

std::vector<uint8_t> Bitmap24() {
    std::vector<uint32_t> colours(kBitmapSide * kBitmapSide);
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    return k2gimages::Bitmap(
        k2gimages::BitmapSpec().Size(kBitmapSide, kBitmapSide).Pixels(k2gimages::Rows24(kBitmapSide, kBitmapSide, colours)));
}

void BM_Bitmap24Into32(benchmark::State& state) {
    auto record = Record(Bitmap24());
    for (auto _ : state) {
        record->SetPosition(0);
        cJBRefPtr<cIJBSurface> image = cJBRefPtr<cIJBSurface>::Adopt(JBCreateMemorySurface());
        if (!JBReadBitmapStream(record.Get(), image.Get(), {9, 32}))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(image->GetBits());
    }
    state.SetItemsProcessed(state.iterations() * kBitmapSide * kBitmapSide);
}
BENCHMARK(BM_Bitmap24Into32);

// Rows turned over and pixels widened to 32 bits, into a new buffer.
void BM_Bitmap24Baseline(benchmark::State& state) {
    const std::vector<uint8_t> file = Bitmap24();
    const uint8_t* rows = file.data() + 54;
    const size_t rowBytes = kBitmapSide * 3;
    for (auto _ : state) {
        auto* out = static_cast<uint32_t*>(JBMemAlloc(size_t{kBitmapSide} * kBitmapSide * 4));
        for (int32_t y = 0; y < kBitmapSide; ++y) {
            const uint8_t* s = rows + (kBitmapSide - 1 - y) * rowBytes;
            uint32_t* t = out + static_cast<size_t>(y) * kBitmapSide;
            for (int32_t x = 0; x < kBitmapSide; ++x, s += 3)
                t[x] = 0xFF000000u | static_cast<uint32_t>(s[2]) << 16 | static_cast<uint32_t>(s[1]) << 8 | s[0];
        }
        benchmark::DoNotOptimize(out);
        JBMemFree(out);
    }
    state.SetItemsProcessed(state.iterations() * kBitmapSide * kBitmapSide);
}
BENCHMARK(BM_Bitmap24Baseline);

}  // namespace
