#pragma once
// What the package segment's sources share: its private state, the hole
// sets, byte-order helpers and the header's encoding.

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/framework/source/JBDBPackedIndex.h"

class cJBDBRecord;

namespace k2gpacked {

// Hole sets.
constexpr int kFree = 0;
constexpr int kPending = 1;
constexpr int kWritten = 2;

// Largest file a package may make: offsets are 32-bit, and a length of
// 0xFFFFFFFF is the file class's failure answer.
constexpr uint64_t kMaxFileLength = 0xFFFFFFFEull;
// Largest uncompressed size of a compressed record.
constexpr uint32_t kMaxCompressedRecordSize = 0x1000000;
// Sizes the compression policy leaves alone.
constexpr uint32_t kMinCompressSize = 50;
constexpr uint32_t kMaxCompressSize = 16000000;
constexpr uint32_t kQuickCompressSize = 250000;
constexpr uint32_t kCopyStep = 16384;
constexpr uint32_t kIndexCacheVersion = 3;
constexpr uint32_t kMaxHeaderCount = 0x7FFFFFF;

inline uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

inline void Put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline void Append32(std::vector<uint8_t>& out, uint32_t v) {
    const size_t at = out.size();
    out.resize(at + 4);
    Put32(out.data() + at, v);
}

// A size as the 32-bit answers carry it; -1 for one they cannot.
inline int32_t SizeAnswer(uint64_t size) { return size > 0x7FFFFFFFu ? -1 : static_cast<int32_t>(size); }

void EncodeHeader(const PackedFileHeader& header, uint8_t* out);
void DecodeHeader(const uint8_t* in, PackedFileHeader& header);
// The reader's checks against the package's length (file length minus base
// offset); old files get index minor version 1 first.
bool CheckHeader(PackedFileHeader& header, uint64_t packageLength);

// Ranges by offset.
using HoleSet = std::map<uint32_t, uint32_t>;

}  // namespace k2gpacked

struct cJBDBSegmentPackedFile::sState {
    k2gpacked::HoleSet holes[3];
    // The open records, each holding one reference.
    std::multimap<cJBResourceKey, cJBDBRecord*> openRecords;
    std::map<uint32_t, uint32_t> typeCounts;
    std::map<uint32_t, uint32_t> groupCounts;
    std::set<uint32_t> compressTypes;
    std::set<uint32_t> compressGroups;
    // Holes as the hole table listed them, before the write-open checks.
    std::vector<PackedRange> loadedHoles;
    // The header bytes as they are on disk (read, or last written).
    uint8_t headerBytes[kJBPackedHeaderSize] = {};
};
