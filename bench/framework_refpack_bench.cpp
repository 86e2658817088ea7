// RefPack compression (thorough and fast) and expansion beside zlib's
// deflate (levels 1 and 6) and inflate, on the same three inputs: text,
// structured binary records and random bytes. Throughput counts input bytes
// for compression and output bytes for expansion; "ratio" is compressed size
// over original size.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/io/h/JBRefPack.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr std::size_t kSize = 1 << 20;

// The high bits of the generator: its low bits repeat with short periods.
uint32_t Next(uint32_t& x) {
    x = x * 1664525u + 1013904223u;
    return x >> 16;
}

Bytes MakeText() {
    static const char* words[] = {"the ",   "person ", "walks ", "to ",     "kitchen ",
                                  "and ",   "cooks ",  "a ",     "meal ",   "for ",
                                  "guest ", "while ",  "music ", "plays ",  "softly.\n",
                                  "Hunger ", "drops ", "by ",    "twenty ", "points; "};
    Bytes out;
    uint32_t x = 1;
    while (out.size() < kSize) {
        const char* w = words[Next(x) % 20];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    out.resize(kSize);
    return out;
}

// Records of ids, small counters and floats, as a save or a package holds.
Bytes MakeStructured() {
    Bytes out;
    uint32_t x = 2;
    uint32_t id = 0x10000;
    while (out.size() < kSize) {
        const uint32_t fields[8] = {id++, 0x0C1A0000u | (Next(x) & 0xF), Next(x) % 100, 0,
                                    0x3F800000u, 0x40000000u + (Next(x) & 0xFF), 7, Next(x) % 3};
        const uint8_t* p = reinterpret_cast<const uint8_t*>(fields);
        out.insert(out.end(), p, p + sizeof fields);
    }
    out.resize(kSize);
    return out;
}

Bytes MakeRandom() {
    Bytes out(kSize);
    uint32_t x = 3;
    for (auto& b : out)
        b = static_cast<uint8_t>(Next(x) >> 8);
    return out;
}

const Bytes& Input(int kind) {
    static const Bytes text = MakeText();
    static const Bytes structured = MakeStructured();
    static const Bytes random = MakeRandom();
    return kind == 0 ? text : kind == 1 ? structured : random;
}

void Label(benchmark::State& state, int kind) {
    static const char* names[] = {"text", "structured", "random"};
    state.SetLabel(names[kind]);
}

void RefPackCompressBench(benchmark::State& state, uint32_t option) {
    const int kind = static_cast<int>(state.range(0));
    const Bytes& in = Input(kind);
    cXKRefPackCodec codec;
    Bytes out(codec.GetMaxCompressedSize(kSize));
    uint32_t n = 0;
    for (auto _ : state) {
        n = RefPackCompressBlock(in.data(), kSize, out.data(), option);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
    state.counters["ratio"] = static_cast<double>(n) / kSize;
    Label(state, kind);
}

void BM_RefPackCompressThorough(benchmark::State& state) { RefPackCompressBench(state, 0); }
void BM_RefPackCompressFast(benchmark::State& state) { RefPackCompressBench(state, 1); }

void BM_RefPackDecompress(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const Bytes& in = Input(kind);
    cXKRefPackCodec codec;
    Bytes block(codec.GetMaxCompressedSize(kSize));
    block.resize(RefPackCompressBlock(in.data(), kSize, block.data(), 0));
    Bytes out(kSize);
    for (auto _ : state) {
        const int32_t r = RefPackDecompress(block.data(), static_cast<uint32_t>(block.size()),
                                            nullptr, out.data(), kSize);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
    state.counters["ratio"] = static_cast<double>(block.size()) / kSize;
    Label(state, kind);
}

void BM_ZlibDeflate(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const int level = static_cast<int>(state.range(1));
    const Bytes& in = Input(kind);
    Bytes out(compressBound(kSize));
    uLongf n = 0;
    for (auto _ : state) {
        n = out.size();
        compress2(out.data(), &n, in.data(), kSize, level);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
    state.counters["ratio"] = static_cast<double>(n) / kSize;
    Label(state, kind);
}

void BM_ZlibInflate(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const Bytes& in = Input(kind);
    Bytes packed(compressBound(kSize));
    uLongf n = packed.size();
    compress2(packed.data(), &n, in.data(), kSize, 6);
    Bytes out(kSize);
    for (auto _ : state) {
        uLongf produced = kSize;
        uncompress(out.data(), &produced, packed.data(), n);
        benchmark::DoNotOptimize(produced);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
    state.counters["ratio"] = static_cast<double>(n) / kSize;
    Label(state, kind);
}

}  // namespace

BENCHMARK(BM_RefPackCompressThorough)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefPackCompressFast)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflate)
    ->ArgsProduct({{0, 1, 2}, {1, 6}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefPackDecompress)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
