// Throughput of the name hashes beside table-less bitwise CRCs of the same
// parameters and std::hash of the same text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "framework/io/h/JBHash.h"

namespace {

std::string MakeText(std::size_t length) {
    // Resource-name-like text: mixed case, digits and separators.
    static const char kChars[] = "Sim/Objects/Chair_Wood-01.PNG abcdefghijKLMNOP";
    std::string s;
    s.reserve(length);
    for (std::size_t i = 0; i < length; ++i)
        s.push_back(kChars[(i * 7 + i / 13) % (sizeof(kChars) - 1)]);
    return s;
}

uint32_t BitwiseCRC(const char* text, bool lowerCase, int width, uint32_t poly, uint32_t init) {
    const uint32_t top = 1u << (width - 1);
    const uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    uint32_t crc = init;
    for (auto p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        unsigned char b = *p;
        if (lowerCase && b >= 'A' && b <= 'Z')
            b = static_cast<unsigned char>(b + 32);
        crc ^= static_cast<uint32_t>(b) << (width - 8);
        for (int i = 0; i < 8; ++i)
            crc = (crc & top) ? ((crc << 1) ^ poly) & mask : (crc << 1) & mask;
    }
    return crc;
}

template <class Hash>
void Run(benchmark::State& state, Hash hash) {
    const std::string text = MakeText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(text.data());
        benchmark::DoNotOptimize(hash(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_HashCRC24(benchmark::State& state) {
    const bool lower = state.range(1) != 0;
    Run(state, [lower](const std::string& t) { return HashCRC24(t.c_str(), lower); });
}
void BM_HashCRC32(benchmark::State& state) {
    const bool lower = state.range(1) != 0;
    Run(state, [lower](const std::string& t) { return HashCRC32(t.c_str(), lower); });
}
void BM_BaselineBitwiseCRC24(benchmark::State& state) {
    const bool lower = state.range(1) != 0;
    Run(state, [lower](const std::string& t) { return BitwiseCRC(t.c_str(), lower, 24, 0x864CFBu, 0xB704CEu); });
}
void BM_BaselineBitwiseCRC32(benchmark::State& state) {
    const bool lower = state.range(1) != 0;
    Run(state, [lower](const std::string& t) { return BitwiseCRC(t.c_str(), lower, 32, 0x04C11DB7u, 0xFFFFFFFFu); });
}
void BM_HashStringTimes33(benchmark::State& state) {
    Run(state, [](const std::string& t) { return HashStringTimes33(t.c_str()); });
}
void BM_BaselineStdHash(benchmark::State& state) {
    Run(state, [](const std::string& t) { return std::hash<std::string_view>{}(t); });
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t length : {16, 4096})
        for (int64_t lower : {0, 1})
            b->Args({length, lower});
}

}  // namespace

BENCHMARK(BM_HashCRC24)->Apply(Sizes);
BENCHMARK(BM_BaselineBitwiseCRC24)->Apply(Sizes);
BENCHMARK(BM_HashCRC32)->Apply(Sizes);
BENCHMARK(BM_BaselineBitwiseCRC32)->Apply(Sizes);
BENCHMARK(BM_HashStringTimes33)->Arg(16)->Arg(4096);
BENCHMARK(BM_BaselineStdHash)->Arg(16)->Arg(4096);
