#include "framework/system/source/JBHeap.h"

#include "platform/h/PlatVirtualMemory.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

using Chunk = JBHeap::Chunk;

constexpr std::size_t kPrevInUse = 1;   // the chunk before this one is in use
constexpr std::size_t kDirect = 2;      // the chunk has a mapping of its own
constexpr std::size_t kInFastBin = 4;   // the chunk sits in a fast bin
constexpr std::size_t kSizeMask = ~std::size_t(15);

constexpr std::size_t kAlign = 16;
constexpr std::size_t kOverhead = 8;         // the size word in front of a user block
constexpr std::size_t kHeaderBytes = 16;     // from chunk start to user block
constexpr std::size_t kMinChunk = 32;
constexpr std::size_t kFenceChunk = 16;      // smaller than any real chunk
constexpr std::size_t kFenceBytes = 2 * kFenceChunk;
constexpr std::size_t kMinLargeChunk = 1024; // smaller chunks have a bin per size
constexpr std::size_t kMaxFastRequest = 160;
constexpr std::size_t kMaxRequest = JBHeap::kMaxRequest;
// Freeing a chunk larger than this consolidates the fast bins and may trim.
constexpr std::size_t kConsolidateThreshold = 65535;
constexpr std::size_t kDirectMagic = 19;

constexpr std::size_t RoundUp(std::size_t value, std::size_t unit) { return (value + unit - 1) & ~(unit - 1); }

inline std::size_t SizeOf(const Chunk* p) { return p->head & kSizeMask; }
inline Chunk* At(const void* base, std::size_t offset) {
    return reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(base) + offset);
}
inline Chunk* Before(const void* base, std::size_t offset) {
    return reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(base) - offset);
}
inline Chunk* Next(const Chunk* p) { return At(p, SizeOf(p)); }
inline Chunk* ChunkOfBlock(const void* block) { return Before(block, kHeaderBytes); }
inline void* BlockOf(Chunk* p) { return reinterpret_cast<char*>(p) + kHeaderBytes; }
inline bool PrevInUse(const Chunk* p) { return p->head & kPrevInUse; }
inline bool InUse(const Chunk* p) { return PrevInUse(Next(p)); }
inline std::size_t RequestToSize(std::size_t bytes) {
    const std::size_t size = (bytes + kOverhead + kAlign - 1) & kSizeMask;
    return size < kMinChunk ? kMinChunk : size;
}
inline void Unlink(Chunk* p) {
    p->fd->bk = p->bk;
    p->bk->fd = p->fd;
}
// Links p in front of position.
inline void LinkBefore(Chunk* p, Chunk* position) {
    p->fd = position;
    p->bk = position->bk;
    position->bk->fd = p;
    position->bk = p;
}
inline int FastIndex(std::size_t size) { return static_cast<int>(size >> 4) - 2; }
inline bool IsSmall(std::size_t size) { return size < kMinLargeChunk; }
inline int SmallIndex(std::size_t size) { return static_cast<int>(size >> 4); }
// Large bins: each power of two from 1 KB to 128 KB is split into eight bins
// (64..119); above that one bin per power of two, the last taking the rest.
inline int LargeIndex(std::size_t size) {
    const int log2 = 63 - __builtin_clzll(size);
    if (log2 < 17)
        return 64 + (log2 - 10) * 8 + static_cast<int>((size >> (log2 - 3)) & 7);
    return std::min(120 + (log2 - 17), 127);
}
inline int BinIndex(std::size_t size) { return IsSmall(size) ? SmallIndex(size) : LargeIndex(size); }

void* DefaultReserve(std::size_t bytes, bool topDown) { return plat::VirtualReserve(bytes, topDown); }
void* DefaultReserveCommit(std::size_t bytes, bool topDown) { return plat::VirtualReserveCommit(bytes, topDown); }

}  // namespace

// At the start of every segment.
struct JBHeap::Segment {
    Chunk* first;
    std::size_t committed;
    std::size_t reserved;
    uint8_t reservedAndCommitted;  // made by one reserve-and-commit call
    uint8_t releasable;            // 0 for the heap's first segment
    uint8_t trimmable;             // 0 for the heap's first segment
    uint8_t growthStopped;         // committing more failed once
    Segment* next;
    Segment* prev;
};

// At the end of every direct block; links all of them.
struct JBHeap::DirectTrailer {
    std::size_t size;  // of the whole mapping
    std::size_t magic;
    DirectTrailer* next;
    DirectTrailer* prev;
};

namespace {
constexpr std::size_t kSegmentHeader = RoundUp(sizeof(JBHeap::Segment), kAlign);
constexpr std::size_t kTrailerBytes = RoundUp(sizeof(JBHeap::DirectTrailer), kAlign);
}  // namespace

const JBHeapSystem& JBHeapSystem::Default() {
    static const JBHeapSystem system = {DefaultReserve, plat::VirtualCommit, plat::VirtualDecommit,
                                        plat::VirtualRelease, DefaultReserveCommit};
    return system;
}

JBHeap::JBHeap(const JBHeapOptions& options)
    : mOptions(options), mSystem(options.system ? options.system : &JBHeapSystem::Default()) {
    const std::size_t fast = std::min(mOptions.fastBinRequestLimit, kMaxFastRequest);
    mFastLimit = fast ? RequestToSize(fast) : 0;
    for (Chunk& bin : mBins)
        bin.fd = bin.bk = &bin;
}

JBHeap::~JBHeap() { ReleaseSegments(true); }


bool JBHeap::IsDirect(const void* block) { return ChunkOfBlock(block)->head & kDirect; }

std::size_t JBHeap::UsableSize(const void* block) {
    const Chunk* p = ChunkOfBlock(block);
    // A heap chunk also owns the first word of its successor; a direct block
    // has no successor.
    return (p->head & kDirect) ? SizeOf(p) - kHeaderBytes : SizeOf(p) - kOverhead;
}

void* JBHeap::Allocate(std::size_t bytes) {
    mLock.Enter();
    void* block = AllocateLocked(bytes);
    mLock.Leave();
    return block;
}

void JBHeap::Free(void* block) {
    if (!block)
        return;
    mLock.Enter();
    FreeLocked(block);
    mLock.Leave();
}

void* JBHeap::Reallocate(void* block, std::size_t bytes) {
    mLock.Enter();
    void* result = ReallocateLocked(block, bytes);
    mLock.Leave();
    return result;
}

void* JBHeap::AllocateLocked(std::size_t bytes) {
    if (bytes >= kMaxRequest)
        return nullptr;
    const std::size_t nb = RequestToSize(bytes);

    if (nb <= mFastLimit) {
        Chunk*& slot = mFastBins[FastIndex(nb)];
        if (Chunk* p = slot) {
            slot = p->fd;
            p->head &= ~kInFastBin;
            return BlockOf(p);
        }
    }

    const bool small = IsSmall(nb);
    const int index = small ? SmallIndex(nb) : LargeIndex(nb);
    if (small) {
        Chunk* bin = &mBins[index];
        Chunk* victim = bin->bk;
        if (victim != bin) {
            Unlink(victim);
            if (bin->bk == bin)
                UnmarkBin(index);
            Next(victim)->head |= kPrevInUse;
            return BlockOf(victim);
        }
    } else if (mHaveFastChunks) {
        // A large request would otherwise leave fragments of fast chunks
        // scattered in front of the memory it needs.
        ConsolidateFastBins();
    }

    Chunk* const unsorted = &mBins[1];
    for (;;) {
        Chunk* victim;
        while ((victim = unsorted->bk) != unsorted) {
            const std::size_t size = SizeOf(victim);
            Unlink(victim);
            // Runs of small requests carve consecutive pieces of the same
            // remainder, which keeps them close together.
            if (small && victim == mLastRemainder && unsorted->bk == unsorted && size >= nb + kMinChunk)
                return SplitAndTake(victim, size, nb, true);
            if (size == nb) {
                Next(victim)->head |= kPrevInUse;
                return BlockOf(victim);
            }
            PlaceInBin(victim, size);
        }

        if (!small) {
            // Best fit within the request's own bin: walk from the smallest.
            Chunk* bin = &mBins[index];
            for (Chunk* v = bin->bk; v != bin; v = v->bk) {
                const std::size_t size = SizeOf(v);
                if (size >= nb) {
                    Unlink(v);
                    return SplitAndTake(v, size, nb, false);
                }
            }
        }

        // The smallest larger bin that holds anything.
        for (int i = index + 1; i < kBinCount;) {
            const uint32_t bits = mBinMap[i >> 5] & (~0u << (i & 31));
            if (!bits) {
                i = ((i >> 5) + 1) << 5;
                continue;
            }
            i = (i & ~31) + __builtin_ctz(bits);
            Chunk* bin = &mBins[i];
            Chunk* v = bin->bk;
            if (v == bin) {
                UnmarkBin(i);  // the map is cleared lazily
                ++i;
                continue;
            }
            Unlink(v);
            if (bin->bk == bin)
                UnmarkBin(i);
            return SplitAndTake(v, SizeOf(v), nb, small);
        }

        if (void* block = TakeFromTop(nb))
            return block;
        if (!mHaveFastChunks)
            return SystemAllocate(nb);
        ConsolidateFastBins();
    }
}

void* JBHeap::SplitAndTake(Chunk* victim, std::size_t size, std::size_t nb, bool rememberRemainder) {
    const std::size_t rest = size - nb;
    if (rest < kMinChunk) {
        Next(victim)->head |= kPrevInUse;
        return BlockOf(victim);
    }
    victim->head = nb | (victim->head & kPrevInUse);
    Chunk* remainder = At(victim, nb);
    remainder->head = rest | kPrevInUse;
    At(remainder, rest)->prevSize = rest;
    InsertUnsorted(remainder);
    if (rememberRemainder)
        mLastRemainder = remainder;
    return BlockOf(victim);
}

void* JBHeap::TakeFromTop(std::size_t nb) {
    if (!mTop)
        return nullptr;
    const std::size_t size = SizeOf(mTop);
    if (size < nb + kMinChunk)
        return nullptr;
    Chunk* victim = mTop;
    mTop = At(victim, nb);
    mTop->head = (size - nb) | kPrevInUse;
    victim->head = nb | (victim->head & kPrevInUse);
    return BlockOf(victim);
}

void JBHeap::InsertUnsorted(Chunk* p) { LinkBefore(p, mBins[1].fd); }

void JBHeap::PlaceInBin(Chunk* p, std::size_t size) {
    int index;
    Chunk* position;
    if (IsSmall(size)) {
        index = SmallIndex(size);
        position = mBins[index].fd;
    } else {
        // Large bins are kept sorted, largest first, so that a best fit is
        // the first chunk big enough when walking from the back.
        index = LargeIndex(size);
        Chunk* bin = &mBins[index];
        position = bin->fd;
        if (position != bin && size < SizeOf(bin->bk)) {
            position = bin;
        } else {
            while (position != bin && SizeOf(position) > size)
                position = position->fd;
        }
    }
    LinkBefore(p, position);
    MarkBin(index);
}

void JBHeap::ConsolidateFastBins() {
    mHaveFastChunks = false;
    for (Chunk*& slot : mFastBins) {
        Chunk* p = slot;
        slot = nullptr;
        while (p) {
            Chunk* next = p->fd;
            p->head &= ~kInFastBin;
            CoalesceAndBin(p, SizeOf(p));
            p = next;
        }
    }
}

JBHeap::Chunk* JBHeap::CoalesceAndBin(Chunk* p, std::size_t size) {
    if (!PrevInUse(p)) {
        const std::size_t prevSize = p->prevSize;
        p = Before(p, prevSize);
        size += prevSize;
        Unlink(p);
    }
    Chunk* next = At(p, size);
    if (next == mTop) {
        size += SizeOf(next);
        p->head = size | kPrevInUse;
        mTop = p;
        return p;
    }
    if (!InUse(next)) {
        size += SizeOf(next);
        Unlink(next);
    } else {
        next->head &= ~kPrevInUse;
    }
    p->head = size | kPrevInUse;
    At(p, size)->prevSize = size;
    InsertUnsorted(p);
    return p;
}

void JBHeap::FreeLocked(void* block) {
    Chunk* p = ChunkOfBlock(block);
    const std::size_t size = SizeOf(p);
    if (p->head & kDirect) {
        FreeDirect(p);
        return;
    }
    if (size <= mFastLimit) {
        // Fast chunks still look in use to their neighbours, so they are
        // never merged until the bins are consolidated.
        p->head |= kInFastBin;
        Chunk*& slot = mFastBins[FastIndex(size)];
        p->fd = slot;
        slot = p;
        mHaveFastChunks = true;
        return;
    }
    Chunk* merged = CoalesceAndBin(p, size);
    const std::size_t mergedSize = SizeOf(merged);
    if (mergedSize > kConsolidateThreshold) {
        const bool beforeFence = SizeOf(At(merged, mergedSize)) == kFenceChunk;
        if (mHaveFastChunks)
            ConsolidateFastBins();
        if (beforeFence && mergedSize >= mOptions.trimThreshold)
            Trim();
    }
}

void* JBHeap::ReallocateLocked(void* block, std::size_t bytes) {
    if (!block)
        return AllocateLocked(bytes);
    if (bytes >= kMaxRequest)
        return nullptr;
    const std::size_t nb = RequestToSize(bytes);
    Chunk* p = ChunkOfBlock(block);
    const std::size_t oldSize = SizeOf(p);

    if (p->head & kDirect) {
        if (oldSize - kHeaderBytes >= bytes)
            return block;
        void* moved = AllocateLocked(bytes);
        if (!moved)
            return nullptr;
        std::memcpy(moved, block, oldSize - kHeaderBytes);
        FreeDirect(p);
        return moved;
    }

    std::size_t size = oldSize;
    if (size < nb) {
        Chunk* next = At(p, size);
        if (next == mTop) {
            const std::size_t total = size + SizeOf(mTop);
            if (total >= nb + kMinChunk) {
                p->head = nb | (p->head & kPrevInUse);
                mTop = At(p, nb);
                mTop->head = (total - nb) | kPrevInUse;
                return block;
            }
        } else if (!InUse(next) && size + SizeOf(next) >= nb) {
            size += SizeOf(next);
            Unlink(next);
            p->head = size | (p->head & kPrevInUse);
            At(p, size)->head |= kPrevInUse;
        }
    }
    if (size < nb) {
        void* moved = AllocateLocked(bytes);
        if (!moved)
            return nullptr;
        std::memcpy(moved, block, oldSize - kOverhead);
        FreeLocked(block);
        return moved;
    }
    // Give back the tail when it makes a chunk of its own.
    if (size - nb >= kMinChunk) {
        p->head = nb | (p->head & kPrevInUse);
        Chunk* rest = At(p, nb);
        rest->head = (size - nb) | kPrevInUse;
        FreeLocked(BlockOf(rest));
    }
    return block;
}

void* JBHeap::SystemAllocate(std::size_t nb) {
    if (!mOptions.growthAllowed)
        return nullptr;
    if (nb >= mOptions.directThreshold && mDirectCount < mOptions.directLimit) {
        if (void* block = AllocateDirect(nb))
            return block;
    }
    if (GrowSegment(nb) || NewSegment(nb))
        return TakeFromTop(nb);
    return nullptr;
}

void* JBHeap::AllocateDirect(std::size_t nb) {
    // nb already counts one size word; the header adds another, the trailer
    // sits at the end of the mapping.
    const std::size_t total = RoundUp(nb + kOverhead + kTrailerBytes, plat::kPageSize);
    void* base = mSystem->reserveCommit(total, mOptions.topDown);
    if (!base)
        return nullptr;
    Chunk* p = static_cast<Chunk*>(base);
    p->prevSize = 0;
    p->head = (total - kTrailerBytes) | kDirect | kPrevInUse;
    auto* trailer = reinterpret_cast<DirectTrailer*>(Next(p));
    trailer->size = total;
    trailer->magic = kDirectMagic;
    trailer->prev = nullptr;
    trailer->next = mDirect;
    if (mDirect)
        mDirect->prev = trailer;
    mDirect = trailer;
    ++mDirectCount;
    mDirectBytes += total;
    return BlockOf(p);
}

void JBHeap::FreeDirect(Chunk* p) {
    auto* trailer = reinterpret_cast<DirectTrailer*>(Next(p));
    if (trailer->next)
        trailer->next->prev = trailer->prev;
    if (trailer->prev)
        trailer->prev->next = trailer->next;
    else
        mDirect = trailer->next;
    const std::size_t total = trailer->size;
    --mDirectCount;
    mDirectBytes -= total;
    mSystem->release(p, total);
}

namespace {
// Two fake in-use chunks at the end of a segment's committed memory keep
// coalescing and "next chunk" lookups inside it. The first one also carries
// the last real chunk's in-use state and, when that chunk is free, its size.
void WriteFence(char* end, std::size_t lastFreeSize) {
    Chunk* first = reinterpret_cast<Chunk*>(end - kFenceBytes);
    Chunk* second = reinterpret_cast<Chunk*>(end - kFenceChunk);
    if (lastFreeSize) {
        first->prevSize = lastFreeSize;
        first->head = kFenceChunk;
    } else {
        first->head = kFenceChunk | kPrevInUse;
    }
    second->prevSize = 0;
    second->head = kFenceChunk | kPrevInUse;
}
}  // namespace

void JBHeap::RetireTop() {
    if (!mTop)
        return;
    const std::size_t size = SizeOf(mTop);
    Chunk* fence = At(mTop, size);
    fence->prevSize = size;
    fence->head &= ~kPrevInUse;
    InsertUnsorted(mTop);
    mTop = nullptr;
}

bool JBHeap::GrowSegment(std::size_t nb) {
    if (!mSegments)
        return false;
    const std::size_t need = RoundUp(nb + kMinChunk, plat::kPageSize);
    Segment* s = mSegments;
    do {
        const std::size_t room = s->reserved - s->committed;
        if (!s->growthStopped && room >= need) {
            const std::size_t add = std::min(std::max(need, RoundUp(mOptions.commitStep, plat::kPageSize)), room);
            char* end = reinterpret_cast<char*>(s) + s->committed;
            if (mSystem->commit(end, add)) {
                // The new memory starts where the fence was.
                Chunk* c = reinterpret_cast<Chunk*>(end - kFenceBytes);
                std::size_t size = add;
                if (mTop && Next(mTop) == c) {
                    size += SizeOf(mTop);
                    c = mTop;
                } else {
                    if (!PrevInUse(c)) {
                        const std::size_t prevSize = c->prevSize;
                        c = Before(c, prevSize);
                        size += prevSize;
                        Unlink(c);
                    }
                    RetireTop();
                    mTop = c;
                }
                c->head = size | kPrevInUse;
                s->committed += add;
                WriteFence(end + add, size);
                return true;
            }
            // Never hand out memory beyond what is committed: this segment
            // simply stops growing.
            s->growthStopped = 1;
        }
        s = s->next;
    } while (s != mSegments);
    return false;
}

bool JBHeap::NewSegment(std::size_t nb) {
    const std::size_t size = RoundUp(nb + kSegmentHeader + kFenceBytes + kMinChunk, plat::kPageSize);
    const std::size_t reservation =
        RoundUp(std::max(size, RoundUp(mOptions.segmentReservation, plat::kPageSize)), plat::kAllocationGranularity);
    std::size_t commit = std::min(std::max(size, RoundUp(mOptions.commitStep, plat::kPageSize)), reservation);
    bool together = false;
    void* base = mSystem->reserve(reservation, mOptions.topDown);
    if (base && !mSystem->commit(base, commit)) {
        mSystem->release(base, reservation);
        base = nullptr;
    }
    if (!base) {
        base = mSystem->reserveCommit(reservation, mOptions.topDown);
        if (!base)
            return false;
        commit = reservation;
        together = true;
    }
    auto* s = static_cast<Segment*>(base);
    const bool first = mSegments == nullptr;
    s->first = At(base, kSegmentHeader);
    s->committed = commit;
    s->reserved = reservation;
    s->reservedAndCommitted = together;
    s->releasable = !first;
    s->trimmable = !first;
    s->growthStopped = 0;
    if (first) {
        s->next = s->prev = s;
        mSegments = s;
    } else {
        s->next = mSegments;
        s->prev = mSegments->prev;
        mSegments->prev->next = s;
        mSegments->prev = s;
    }
    ++mSegmentCount;

    RetireTop();
    const std::size_t topSize = commit - kSegmentHeader - kFenceBytes;
    mTop = s->first;
    mTop->prevSize = 0;
    mTop->head = topSize | kPrevInUse;
    WriteFence(static_cast<char*>(base) + commit, topSize);
    return true;
}

void JBHeap::Trim() {
    const std::size_t step = RoundUp(std::max<std::size_t>(mOptions.commitStep / 2, 1), plat::kAllocationGranularity);
    const std::size_t keep = mOptions.trimPad + 64;
    Segment* s = mSegments;
    do {
        if (s->releasable && s->trimmable) {
            char* end = reinterpret_cast<char*>(s) + s->committed;
            Chunk* fence = reinterpret_cast<Chunk*>(end - kFenceBytes);
            Chunk* last = nullptr;
            if (mTop && Next(mTop) == fence)
                last = mTop;
            else if (!PrevInUse(fence))
                last = Before(fence, fence->prevSize);
            if (last) {
                const std::size_t size = SizeOf(last);
                // The largest multiple of the step strictly smaller than
                // what may go.
                const std::size_t steps = size > keep ? (size - keep - 1) / step : 0;
                const std::size_t cut = steps * step;
                if (steps && mSystem->decommit(end - cut, cut)) {
                    if (last != mTop)
                        Unlink(last);
                    last->head = (size - cut) | kPrevInUse;
                    s->committed -= cut;
                    WriteFence(end - cut, size - cut);
                    if (last != mTop)
                        InsertUnsorted(last);
                }
            }
        }
        s = s->next;
    } while (s != mSegments);
}

void JBHeap::ReleaseAll() {
    mLock.Enter();
    ReleaseSegments(false);
    mLock.Leave();
}

void JBHeap::ReleaseSegments(bool includingFirst) {
    while (mDirect) {
        DirectTrailer* trailer = mDirect;
        mDirect = trailer->next;
        const std::size_t total = trailer->size;
        mSystem->release(reinterpret_cast<char*>(trailer) + kTrailerBytes - total, total);
    }
    mDirectCount = 0;
    mDirectBytes = 0;
    if (mSegments) {
        Segment* first = mSegments;
        Segment* s = first->next;
        while (s != first) {
            Segment* next = s->next;
            if (s->releasable)
                mSystem->release(s, s->reserved);
            s = next;
        }
        if (includingFirst)
            mSystem->release(first, first->reserved);
    }
    // Start over empty: whatever stays (the first segment at exit) belongs
    // to the process from now on.
    mSegments = nullptr;
    mSegmentCount = 0;
    mTop = nullptr;
    mLastRemainder = nullptr;
    mHaveFastChunks = false;
    std::fill(std::begin(mFastBins), std::end(mFastBins), nullptr);
    for (Chunk& bin : mBins)
        bin.fd = bin.bk = &bin;
    std::fill(std::begin(mBinMap), std::end(mBinMap), 0u);
}

JBHeapStats JBHeap::GetStats() {
    mLock.Enter();
    JBHeapStats stats;
    stats.segments = mSegmentCount;
    if (Segment* s = mSegments) {
        do {
            stats.reservedBytes += s->reserved;
            stats.committedBytes += s->committed;
            s = s->next;
        } while (s != mSegments);
    }
    stats.directBlocks = mDirectCount;
    stats.directBytes = mDirectBytes;
    mLock.Leave();
    return stats;
}

bool JBHeap::Verify() {
    mLock.Enter();
    bool ok = true;
    std::size_t freeChunks = 0;
    bool topSeen = mTop == nullptr;
    auto fail = [&ok] { ok = false; };

    if (Segment* s = mSegments) {
        do {
            char* end = reinterpret_cast<char*>(s) + s->committed;
            Chunk* fence = reinterpret_cast<Chunk*>(end - kFenceBytes);
            Chunk* p = s->first;
            if (reinterpret_cast<char*>(p) != reinterpret_cast<char*>(s) + kSegmentHeader || !PrevInUse(p) ||
                s->committed > s->reserved)
                fail();
            bool prevFree = false;
            while (ok && p != fence) {
                const std::size_t size = SizeOf(p);
                Chunk* next = At(p, size);
                if (size < kMinChunk || (p->head & kDirect) || next > fence) {
                    fail();
                    break;
                }
                if (PrevInUse(p) == prevFree)
                    fail();
                const bool isTop = p == mTop;
                if (isTop) {
                    topSeen = true;
                    if (next != fence)
                        fail();
                }
                const bool isFree = isTop || !PrevInUse(next);
                if (isFree && prevFree)
                    fail();  // two free neighbours should have merged
                if (isFree && !isTop) {
                    ++freeChunks;
                    if (next->prevSize != size || (p->head & kInFastBin))
                        fail();
                }
                prevFree = isFree;
                p = next;
            }
            Chunk* second = At(fence, kFenceChunk);
            if (PrevInUse(fence) == prevFree || SizeOf(fence) != kFenceChunk || SizeOf(second) != kFenceChunk || !PrevInUse(second))
                fail();
            s = s->next;
        } while (ok && s != mSegments);
    }
    if (!topSeen)
        fail();

    std::size_t binned = 0;
    for (int i = 1; ok && i < kBinCount; ++i) {
        Chunk* bin = &mBins[i];
        std::size_t previous = ~std::size_t(0);
        for (Chunk* v = bin->fd; v != bin; v = v->fd) {
            const std::size_t size = SizeOf(v);
            if (v->fd->bk != v || InUse(v) || ++binned > freeChunks) {
                fail();
                break;
            }
            if (i > 1) {
                if (BinIndex(size) != i || !(mBinMap[i >> 5] & (1u << (i & 31))))
                    fail();
                if (!IsSmall(size) && size > previous)
                    fail();  // large bins are sorted, largest first
                previous = size;
            }
        }
    }
    if (binned != freeChunks)
        fail();
    for (int i = 0; ok && i < kFastBinCount; ++i) {
        for (Chunk* v = mFastBins[i]; v; v = v->fd) {
            if (!(v->head & kInFastBin) || FastIndex(SizeOf(v)) != i || SizeOf(v) > mFastLimit) {
                fail();
                break;
            }
        }
    }
    std::size_t directs = 0;
    for (DirectTrailer* t = mDirect; ok && t; t = t->next) {
        if (t->magic != kDirectMagic || (t->next && t->next->prev != t))
            fail();
        ++directs;
    }
    if (directs != mDirectCount)
        fail();
    mLock.Leave();
    return ok;
}
