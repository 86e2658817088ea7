#pragma once
// The framework heap: a boundary-tag allocator with fast bins, 128 bins and a
// bin map, an unsorted bin, a top chunk and a last-remainder chunk, laid over
// segments of reserved-then-committed address space. Requests over a
// threshold get blocks of their own straight from the system.
//
// Layout of a chunk (all chunks start on 16 bytes):
//   +0  size of the previous chunk (valid only while that chunk is free)
//   +8  size of this chunk | flag bits
//   +16 user block (forward and back links while the chunk is free)
// An in-use chunk also owns the first word of the next chunk, so a request of
// n bytes takes (n + 8) rounded up to 16, at least 32.

#include "platform/h/PlatSync.h"

#include <cstddef>
#include <cstdint>

// The system calls the heap makes; tests replace them to watch or refuse.
struct JBHeapSystem {
    void* (*reserve)(std::size_t bytes, bool topDown);
    bool (*commit)(void* address, std::size_t bytes);
    bool (*decommit)(void* address, std::size_t bytes);
    bool (*release)(void* address, std::size_t bytes);
    void* (*reserveCommit)(std::size_t bytes, bool topDown);

    static const JBHeapSystem& Default();
};

struct JBHeapOptions {
    std::size_t fastBinRequestLimit = 64;     // largest request kept in fast bins; 0 switches them off
    std::size_t directThreshold = 0x20000;    // padded requests at least this large get their own mapping
    std::size_t directLimit = 0x10000;        // most direct blocks alive at once
    std::size_t trimThreshold = 0x20000;      // a free end chunk at least this large is decommitted
    std::size_t trimPad = 0x10000;            // kept committed beyond a trimmed chunk
    std::size_t segmentReservation = 0x1000000;
    std::size_t commitStep = 0x400000;
    bool topDown = false;
    bool growthAllowed = true;                // off: no direct blocks and no new committed memory
    const JBHeapSystem* system = nullptr;     // null: the platform's virtual memory
};

struct JBHeapStats {
    std::size_t segments = 0;
    std::size_t reservedBytes = 0;
    std::size_t committedBytes = 0;
    std::size_t directBlocks = 0;
    std::size_t directBytes = 0;
};

class JBHeap {
public:
    // Nothing this large can ever be served; refusing it early keeps every
    // size computation free of overflow.
    static constexpr std::size_t kMaxRequest = std::size_t(1) << 62;

    explicit JBHeap(const JBHeapOptions& options = JBHeapOptions());
    // Gives everything back, the first segment included. The process-wide
    // heap is never destroyed: static destructors may free into it to the end.
    ~JBHeap();
    JBHeap(const JBHeap&) = delete;
    JBHeap& operator=(const JBHeap&) = delete;

    // All three run under the heap's recursive lock. Out of memory gives null;
    // a failed Reallocate leaves the old block valid.
    void* Allocate(std::size_t bytes);
    void Free(void* block);
    void* Reallocate(void* block, std::size_t bytes);

    // The end-of-run clean-up: gives back every direct block and every later
    // segment and leaves the first segment to the process. The heap then
    // starts over empty; no block from before may be freed into it.
    void ReleaseAll();

    JBHeapStats GetStats();

    // Walks every segment and bin and checks the boundary tags; false when
    // anything is inconsistent.
    bool Verify();

    // The chunk size a request takes (0 for requests that can never be
    // served), and the size of a block's chunk (0 for a direct block).
    static std::size_t ChunkSizeForRequest(std::size_t bytes) {
        if (bytes >= kMaxRequest)
            return 0;
        const std::size_t size = (bytes + 8 + 15) & ~std::size_t(15);
        return size < 32 ? 32 : size;
    }
    static std::size_t ChunkSizeOf(const void* block) {
        const std::size_t head = reinterpret_cast<const std::size_t*>(block)[-1];
        return (head & 2) ? 0 : head & ~std::size_t(15);
    }
    // Bytes the caller may use in a block (at least what was asked for).
    static std::size_t UsableSize(const void* block);
    static bool IsDirect(const void* block);

    struct Chunk {
        std::size_t prevSize;
        std::size_t head;
        Chunk* fd;
        Chunk* bk;
    };
    struct Segment;
    struct DirectTrailer;

private:
    static constexpr int kBinCount = 128;
    static constexpr int kFastBinCount = 10;

    void* AllocateLocked(std::size_t bytes);
    void FreeLocked(void* block);
    void* ReallocateLocked(void* block, std::size_t bytes);

    void* SystemAllocate(std::size_t nb);
    void* AllocateDirect(std::size_t nb);
    void FreeDirect(Chunk* p);
    bool GrowSegment(std::size_t nb);
    bool NewSegment(std::size_t nb);
    void RetireTop();
    void ConsolidateFastBins();
    // Merges a free chunk with its free neighbours and puts the result in
    // the top or the unsorted bin; returns the merged chunk.
    Chunk* CoalesceAndBin(Chunk* p, std::size_t size);
    void InsertUnsorted(Chunk* p);
    void PlaceInBin(Chunk* p, std::size_t size);
    void* TakeFromTop(std::size_t nb);
    void* SplitAndTake(Chunk* victim, std::size_t size, std::size_t nb, bool rememberRemainder);
    void Trim();
    void ReleaseSegments(bool includingFirst);
    void MarkBin(int index) { mBinMap[index >> 5] |= 1u << (index & 31); }
    void UnmarkBin(int index) { mBinMap[index >> 5] &= ~(1u << (index & 31)); }

    plat::CriticalSection mLock;
    JBHeapOptions mOptions;
    const JBHeapSystem* mSystem;
    std::size_t mFastLimit;  // largest chunk size that goes to a fast bin
    bool mHaveFastChunks = false;
    Chunk* mFastBins[kFastBinCount] = {};
    // Bin headers: only their link words are used. Bin 1 is the unsorted
    // bin, 2..63 hold one small size each, 64..127 ranges of large sizes.
    Chunk mBins[kBinCount];
    uint32_t mBinMap[kBinCount / 32] = {};
    Chunk* mTop = nullptr;
    Chunk* mLastRemainder = nullptr;
    Segment* mSegments = nullptr;  // circular list; the first one is never trimmed
    DirectTrailer* mDirect = nullptr;
    std::size_t mDirectCount = 0;
    std::size_t mDirectBytes = 0;
    std::size_t mSegmentCount = 0;
};
