// RefPack compression (thorough and fast) and expansion beside zlib's
// deflate (levels 1 and 6) and inflate, on the same three inputs: text,
// structured binary records and random bytes. Throughput counts input bytes
// for compression and output bytes for expansion; "ratio" is compressed size
// over original size.
//
// BM_MixedVsZlib measures both codecs in one run on a mixed corpus of about
// 10 MB (the project's own sources as text, this program's own machine code,
// package-like binary records), cut into 64 KiB records that are packed each
// on its own as a package stores its resources; its counters give the speeds
// and their ratio ("speed_vs_zlib": above 1 is faster than zlib) against
// inflate and deflate -6.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// ---- The mixed corpus.

constexpr std::size_t kRecord = 64 * 1024;
constexpr std::size_t kPart = 10 * 1024 * 1024 / 3;

void AppendFile(Bytes& out, const std::filesystem::path& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.resize(std::min(bytes.size(), limit - out.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

Bytes SourceText() {
    Bytes out;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(K2G_SOURCE_DIR)) {
        const std::string ext = entry.path().extension().string();
        const std::string path = entry.path().string();
        if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h" || ext == ".md") &&
            path.find("/build") == std::string::npos)
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        if (out.size() >= kPart)
            break;
        AppendFile(out, f, kPart);
    }
    return out;
}

Bytes MachineCode() {
    Bytes out;
    AppendFile(out, "/proc/self/exe", kPart);
    return out;
}

// Records of a package: ids, small counters, floats and short names.
Bytes PackageRecords() {
    Bytes out;
    uint32_t x = 4;
    uint32_t id = 0x7F000000;
    static const char* names[] = {"chair_dining", "lamp_floor", "sofa_modern", "bed_double", "sink_kitchen"};
    while (out.size() < kPart) {
        const uint32_t fields[6] = {0x4F424A44, 0x7F3A2B1Cu, id++, Next(x) % 500, 0x3F800000u + (Next(x) & 0xFFF),
                                    Next(x) % 16};
        const uint8_t* p = reinterpret_cast<const uint8_t*>(fields);
        out.insert(out.end(), p, p + sizeof fields);
        const char* name = names[Next(x) % 5];
        out.push_back(static_cast<uint8_t>(std::strlen(name)));
        out.insert(out.end(), name, name + std::strlen(name));
    }
    out.resize(kPart);
    return out;
}

const std::vector<Bytes>& MixedRecords() {
    static const std::vector<Bytes> records = [] {
        std::vector<Bytes> all;
        for (const Bytes& part : {SourceText(), MachineCode(), PackageRecords()})
            for (std::size_t at = 0; at < part.size(); at += kRecord)
                all.emplace_back(part.begin() + static_cast<std::ptrdiff_t>(at),
                                 part.begin() + static_cast<std::ptrdiff_t>(std::min(part.size(), at + kRecord)));
        return all;
    }();
    return records;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// mode 0: RefPack expansion against inflate; 1: fast RefPack compression
// against deflate -6; 2: thorough RefPack compression against deflate -6.
void BM_MixedVsZlib(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const std::vector<Bytes>& records = MixedRecords();
    std::size_t total = 0;
    for (const Bytes& r : records)
        total += r.size();
    cXKRefPackCodec codec;
    std::vector<Bytes> packed(records.size()), deflated(records.size());
    std::size_t packedBytes = 0, deflatedBytes = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        packed[i].resize(codec.GetMaxCompressedSize(kRecord));
        packed[i].resize(RefPackCompressBlock(records[i].data(), static_cast<uint32_t>(records[i].size()),
                                              packed[i].data(), mode == 1 ? 1 : 0));
        deflated[i].resize(compressBound(kRecord));
        uLongf n = deflated[i].size();
        compress2(deflated[i].data(), &n, records[i].data(), records[i].size(), 6);
        deflated[i].resize(n);
        packedBytes += packed[i].size();
        deflatedBytes += n;
    }
    Bytes out(std::max<std::size_t>(codec.GetMaxCompressedSize(kRecord), compressBound(kRecord)));
    std::chrono::steady_clock::duration refpackTime{}, zlibTime{};
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < records.size(); ++i) {
            const uint32_t size = static_cast<uint32_t>(records[i].size());
            if (mode == 0)
                benchmark::DoNotOptimize(RefPackDecompress(packed[i].data(), static_cast<uint32_t>(packed[i].size()),
                                                           nullptr, out.data(), size));
            else
                benchmark::DoNotOptimize(RefPackCompressBlock(records[i].data(), size, out.data(), mode == 1 ? 1 : 0));
        }
        auto t1 = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < records.size(); ++i) {
            uLongf n = out.size();
            if (mode == 0)
                uncompress(out.data(), &n, deflated[i].data(), deflated[i].size());
            else
                compress2(out.data(), &n, records[i].data(), records[i].size(), 6);
            benchmark::DoNotOptimize(n);
        }
        auto t2 = std::chrono::steady_clock::now();
        refpackTime += t1 - t0;
        zlibTime += t2 - t1;
    }
    const double megabytes = static_cast<double>(total) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["refpack_MBps"] = megabytes / Seconds(refpackTime);
    state.counters["zlib_MBps"] = megabytes / Seconds(zlibTime);
    state.counters["speed_vs_zlib"] = Seconds(zlibTime) / Seconds(refpackTime);
    state.counters["refpack_ratio"] = static_cast<double>(packedBytes) / static_cast<double>(total);
    state.counters["zlib_ratio"] = static_cast<double>(deflatedBytes) / static_cast<double>(total);
    static const char* labels[] = {"expand vs inflate", "fast vs deflate -6", "thorough vs deflate -6"};
    state.SetLabel(labels[mode]);
}

}  // namespace

BENCHMARK(BM_MixedVsZlib)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefPackCompressThorough)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefPackCompressFast)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflate)
    ->ArgsProduct({{0, 1, 2}, {1, 6}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefPackDecompress)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
