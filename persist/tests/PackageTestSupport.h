#pragma once
// Helpers of the package tests: packages opened on paths, their contents
// read through the segment, file bytes, and the hand-made fixtures.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/tests/PackageChecker.h"

namespace k2gpackage {

inline Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline Bytes Filled(size_t n, uint8_t seed) {
    Bytes b(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = static_cast<uint8_t>(x >> 16);
    }
    return b;
}

using Package = cJBRefPtr<cJBDBSegmentPackedFile>;

// A package segment on path, initialised; opened when read or write is set
// (null when that fails).
inline Package MakePackage(const std::string& path, bool read, bool write,
                           uint32_t options = kJBPackedDefaultOptions) {
    Package p(new cJBDBSegmentPackedFile);
    p->Init();
    p->SetOptions(options);
    cXKString text(path.c_str());
    p->SetPath(text);
    if ((read || write) && !p->Open(read, write))
        return nullptr;
    return p;
}

// Every key the segment lists, read whole through ReadRecord.
inline Content ReadThrough(cIJBPersistDBSegment& segment) {
    Content out;
    JBResourceKeyList keys;
    segment.GetRecordKeys(keys, nullptr);
    for (const cJBResourceKey& key : keys) {
        const int32_t size = segment.GetRecordSize(key);
        Bytes bytes(size > 0 ? static_cast<size_t>(size) : 0);
        uint32_t n = static_cast<uint32_t>(bytes.size());
        if (size < 0 || segment.ReadRecord(key, bytes.data(), n) != size)
            bytes.assign(1, 0xEE);
        out[key] = bytes;
    }
    return out;
}

inline Bytes ReadRecordBytes(cIJBPersistDBSegment& segment, const cJBResourceKey& key) {
    const int32_t size = segment.GetRecordSize(key);
    if (size < 0)
        return Bytes(1, 0xEE);
    Bytes bytes(static_cast<size_t>(size));
    uint32_t n = static_cast<uint32_t>(size);
    if (segment.ReadRecord(key, bytes.data(), n) != size)
        return Bytes(1, 0xEE);
    return bytes;
}

inline bool Store(cIJBPersistDBSegment& segment, const cJBResourceKey& key, const Bytes& bytes) {
    return segment.WriteRecord(key, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// The 192-byte package of the format fixtures: record A "hello" at 96,
// record B (1,000 x 'A', stored as 15 bytes) at 101, the compressed-records
// directory at 116 and the index of three entries at 132.
inline const cJBResourceKey kFixtureA{0x12345678, 0x7F000001, 1, 0};
inline const cJBResourceKey kFixtureB{0x12345678, 0x7F000001, 2, 0};
inline const Bytes kFixtureBStored{0x0F, 0x00, 0x00, 0x00, 0x10, 0xFB, 0x00, 0x03, 0xE8, 0xCD, 0x00, 0x00, 0xE2, 0x41, 0xFC};

inline Bytes FixturePackage() {
    Bytes b(192, 0);
    const uint8_t header[] = {'D', 'B', 'P', 'F', 1, 0, 0, 0, 1, 0, 0, 0};
    std::copy(std::begin(header), std::end(header), b.begin());
    auto put = [&](size_t at, uint32_t v) { Put32(b, at, v); };
    put(0x20, 7);
    put(0x24, 3);
    put(0x28, 0x84);
    put(0x2C, 0x3C);
    put(0x3C, 1);
    const char hello[] = "hello";
    std::copy(hello, hello + 5, b.begin() + 0x60);
    std::copy(kFixtureBStored.begin(), kFixtureBStored.end(), b.begin() + 0x65);
    // The directory: B with 1,000 bytes.
    put(0x74, 0x12345678);
    put(0x78, 0x7F000001);
    put(0x7C, 2);
    put(0x80, 1000);
    const uint32_t index[] = {0x12345678, 0x7F000001, 1,          0x60,       5,          0x12345678, 0x7F000001, 2,
                              0x65,       15,         0xE86B1EEF, 0xE86B1EEF, 0x286B1F03, 0x74,       0x10};
    for (size_t i = 0; i < std::size(index); ++i)
        put(0x84 + 4 * i, index[i]);
    return b;
}

// The marker before an embedded package, put together here so that no file
// of the project holds it whole.
inline Bytes EmbeddedMarker() {
    const char rest[] = "2G-EMBEDDED-PKG";
    Bytes marker(1, static_cast<uint8_t>(~0xB4u));
    marker.insert(marker.end(), rest, rest + 15);
    return marker;
}

}  // namespace k2gpackage
