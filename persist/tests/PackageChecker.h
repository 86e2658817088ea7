#pragma once
// An independent reading of a package file's bytes, written from the file
// format alone and sharing no code with the package segment: it checks the
// header, that every range lies in the file and that no two overlap, that
// the holes are sorted and apart, and that every compressed record decodes
// to its listed size; and it gives the records' contents. The tests and the
// fuzz targets run it over every package the segment writes.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/io/h/JBRefPack.h"
#include "framework/kernel/h/JBPersistKey.h"

namespace k2gpackage {

using Bytes = std::vector<uint8_t>;
using Content = std::map<cJBResourceKey, Bytes>;

struct PackageView {
    std::string error;  // empty when the package's layout is sound
    // The first compressed record that does not decode (its key is left out
    // of content); empty when all do.
    std::string contentError;
    Content content;  // decoded records (without the directory)
    uint32_t indexMinor = 0;
    uint32_t userMajor = 0;
    uint32_t userMinor = 0;
    uint32_t holeCount = 0;
    uint64_t holeBytes = 0;
    std::vector<cJBResourceKey> compressed;
};

inline uint32_t LE32(const Bytes& b, uint64_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

inline PackageView InspectPackage(const Bytes& file, uint32_t base = 0) {
    PackageView view;
    auto fail = [&](const std::string& why) {
        view.error = why;
        view.content.clear();
        return view;
    };
    if (file.size() < static_cast<uint64_t>(base) + 96)
        return fail("shorter than a header");
    const uint64_t length = file.size() - base;
    auto word = [&](uint32_t at) { return LE32(file, base + static_cast<uint64_t>(at)); };
    if (std::memcmp(file.data() + base, "DBPF", 4) != 0)
        return fail("magic");
    const uint32_t major = word(4), minor = word(8);
    if (major > 1)
        return fail("major version");
    view.userMajor = word(12);
    view.userMinor = word(16);
    const uint32_t count = word(36), indexOffset = word(40), indexSize = word(44);
    const uint32_t holes = word(48), holeOffset = word(52), holeSize = word(56);
    uint32_t indexMinor = (major == 0 || minor == 0) ? 1 : word(60);
    if (indexMinor != 1 && indexMinor != 2)
        return fail("index minor version");
    view.indexMinor = indexMinor;
    const uint32_t entry = indexMinor == 2 ? 24 : 20;
    if (count >= 0x7FFFFFF || holes >= 0x7FFFFFF)
        return fail("counts");
    if (static_cast<uint64_t>(count) * entry > indexSize || static_cast<uint64_t>(indexOffset) + indexSize > length)
        return fail("index range");
    if (static_cast<uint64_t>(holes) * 8 != holeSize || static_cast<uint64_t>(holeOffset) + holeSize > length)
        return fail("hole table range");

    struct Range {
        uint64_t start, end;
        cJBResourceKey key;
        int kind;  // 0 record, 1 index, 2 hole table, 3 hole
    };
    std::vector<Range> ranges;
    std::map<cJBResourceKey, std::pair<uint32_t, uint32_t>> records;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = indexOffset + i * entry;
        cJBResourceKey key{word(at), word(at + 4), word(at + 8), entry == 24 ? word(at + 12) : 0};
        const uint32_t offset = word(at + entry - 8), size = word(at + entry - 4);
        if (size == 0) {
            records[key] = {0, 0};
            continue;
        }
        if (offset < 96 || static_cast<uint64_t>(offset) + size > length)
            return fail("record outside the file");
        ranges.push_back({offset, static_cast<uint64_t>(offset) + size, key, 0});
        records[key] = {offset, size};
    }
    if (count && indexSize)
        ranges.push_back({indexOffset, static_cast<uint64_t>(indexOffset) + indexSize, {}, 1});
    if (holes) {
        ranges.push_back({holeOffset, static_cast<uint64_t>(holeOffset) + holeSize, {}, 2});
        uint64_t previousEnd = 0;
        for (uint32_t i = 0; i < holes; ++i) {
            const uint32_t offset = word(holeOffset + 8 * i), size = word(holeOffset + 8 * i + 4);
            const uint64_t end = static_cast<uint64_t>(offset) + size;
            if (size == 0 || offset < 96 || end > length)
                return fail("hole outside the file");
            if (i && offset <= previousEnd)
                return fail("holes unsorted or adjacent");
            previousEnd = end;
            ranges.push_back({offset, end, {}, 3});
            view.holeBytes += size;
        }
        view.holeCount = holes;
    }
    std::sort(ranges.begin(), ranges.end(),
              [](const Range& a, const Range& b) { return a.start != b.start ? a.start < b.start : a.end < b.end; });
    for (size_t i = 1; i < ranges.size(); ++i) {
        const Range& a = ranges[i - 1];
        const Range& b = ranges[i];
        if (a.kind == 0 && b.kind == 0 && a.start == b.start && a.end == b.end && a.key == b.key)
            continue;
        if (b.start < a.end)
            return fail("ranges overlap");
    }

    const cJBResourceKey directoryKey{0xE86B1EEF, 0xE86B1EEF, 0x286B1F03, 0};
    std::map<cJBResourceKey, uint32_t> listed;
    if (auto d = records.find(directoryKey); d != records.end()) {
        const uint32_t step = indexMinor == 2 ? 20 : 16;
        const auto [offset, size] = d->second;
        if (size % step)
            return fail("directory size");
        for (uint32_t at = offset; at < offset + size; at += step) {
            cJBResourceKey key{LE32(file, base + at), LE32(file, base + at + 4), LE32(file, base + at + 8),
                               step == 20 ? LE32(file, base + at + 12) : 0};
            listed[key] = LE32(file, base + at + step - 4);
        }
    }
    for (const auto& [key, range] : records) {
        if (key == directoryKey)
            continue;
        const uint8_t* bytes = file.data() + base + range.first;
        auto l = listed.find(key);
        if (l == listed.end()) {
            view.content[key] = Bytes(bytes, bytes + range.second);
            continue;
        }
        const uint32_t size = l->second;
        view.compressed.push_back(key);
        auto bad = [&](const char* why) {
            if (view.contentError.empty())
                view.contentError = why;
        };
        if (range.second < 9 || LE32(file, base + range.first) != range.second || bytes[4] != 0x10 ||
            bytes[5] != 0xFB || size <= range.second || size > 0x1000000) {
            bad("compressed record form");
            continue;
        }
        const uint32_t inHeader = static_cast<uint32_t>(bytes[6]) << 16 | static_cast<uint32_t>(bytes[7]) << 8 | bytes[8];
        if (inHeader != size) {
            bad("compressed size");
            continue;
        }
        Bytes out(size);
        if (RefPackDecompress(bytes + 4, range.second - 4, nullptr, out.data(), size) != static_cast<int32_t>(size)) {
            bad("compressed record does not decode");
            continue;
        }
        view.content[key] = std::move(out);
    }
    for (const auto& [key, size] : listed)
        if (!records.count(key) && view.contentError.empty())
            view.contentError = "directory lists a missing key";
    return view;
}

}  // namespace k2gpackage
