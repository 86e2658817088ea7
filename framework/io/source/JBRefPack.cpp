#include "framework/io/h/JBRefPack.h"

#include <algorithm>
#include <cstring>

#include "framework/text/h/JBString.h"

namespace {

constexpr uint32_t kHashSize = 0x10000;
constexpr uint32_t kChainSize = 0x20000;
constexpr uint32_t kChainMask = kChainSize - 1;
// Farthest distance a 4-byte code can carry (offset field of 17 bits, + 1).
constexpr uint32_t kWindow = 0x1FFFF;
constexpr uint32_t kMaxMatch = 1028;
constexpr uint32_t kMaxLiteralRun = 112;

// memcpy must not see a null pointer, even for nothing to copy.
void CopyBytes(uint8_t* to, const uint8_t* from, uint32_t n) {
    if (n != 0)
        std::memcpy(to, from, n);
}

uint32_t HeaderBytes(const uint8_t* block) {
    // Bit 0 tells the long header (three more bytes) from the short one.
    return (block[0] & 1) ? 5 : 2;
}

// Copies n bytes in steps of eight; may write up to seven bytes past n.
inline void CopyWords(uint8_t* to, const uint8_t* from, uint32_t n) {
    uint8_t* const end = to + n;
    do {
        std::memcpy(to, from, 8);
        to += 8;
        from += 8;
    } while (to < end);
}

// The decoder writes whole words where it can. A word that runs past the end
// of a literal run or a copy lands on bytes that the following codes write
// again, so it only ever does so below the block's uncompressed size (never
// into the caller's room beyond it); the input is read in words only where
// the block holds that many more bytes.
int32_t Decode(const uint8_t* in, uint32_t length, uint32_t* consumed, uint8_t* out,
               uint32_t capacity) {
    if (length < 2)
        return -1;
    const uint32_t header = HeaderBytes(in);
    if (length < header + 3)
        return -1;
    const uint32_t size = ReadBigEndian(in + header, 3);
    if (size > capacity)
        return -1;

    const uint8_t* ip = in + header + 3;
    const uint8_t* const inEnd = in + length;
    uint8_t* op = out;
    uint8_t* const outEnd = out + size;
    // Room for a word written past the bytes a code owns.
    constexpr uint32_t kSlack = 16;
    for (;;) {
        if (ip >= inEnd)
            return -1;  // no end code
        const uint32_t b0 = ip[0];
        uint32_t literals;
        uint32_t copy;
        uint32_t offset;
        if (b0 < 0x80) {
            if (inEnd - ip < 2)
                return -1;
            literals = b0 & 3;
            copy = ((b0 >> 2) & 7) + 3;
            offset = ((b0 & 0x60u) << 3) + ip[1] + 1;
            ip += 2;
        } else if (b0 < 0xC0) {
            if (inEnd - ip < 3)
                return -1;
            literals = ip[1] >> 6;
            copy = (b0 & 0x3Fu) + 4;
            offset = ((ip[1] & 0x3Fu) << 8) + ip[2] + 1;
            ip += 3;
        } else if (b0 < 0xE0) {
            if (inEnd - ip < 4)
                return -1;
            literals = b0 & 3;
            copy = ((b0 & 0x0Cu) << 6) + ip[3] + 5;
            offset = ((b0 & 0x10u) << 12) + (static_cast<uint32_t>(ip[1]) << 8) + ip[2] + 1;
            ip += 4;
        } else {
            // A run of literals, or the end code with its last 0-3.
            const bool end = b0 >= 0xFC;
            const uint32_t n = end ? (b0 & 3) : ((b0 & 0x1Fu) + 1) * 4;
            ++ip;
            if (n > static_cast<uint64_t>(outEnd - op) || n > static_cast<uint64_t>(inEnd - ip))
                return -1;
            if (n != 0 && static_cast<uint64_t>(outEnd - op) >= n + kSlack &&
                static_cast<uint64_t>(inEnd - ip) >= n + kSlack)
                CopyWords(op, ip, n);
            else
                CopyBytes(op, ip, n);
            op += n;
            ip += n;
            if (end)
                break;
            continue;
        }
        if (static_cast<uint64_t>(literals) + copy > static_cast<uint64_t>(outEnd - op) ||
            literals > static_cast<uint64_t>(inEnd - ip))
            return -1;
        if (static_cast<uint64_t>(outEnd - op) >= kSlack && static_cast<uint64_t>(inEnd - ip) >= 4)
            std::memcpy(op, ip, 4);  // 0-3 literals; the copy writes over the rest
        else
            CopyBytes(op, ip, literals);
        op += literals;
        ip += literals;
        if (offset > static_cast<uint64_t>(op - out))
            return -1;  // reaches before the start of the output
        // An offset shorter than the copy repeats the bytes this copy has
        // just produced: byte by byte, unless the offset spans a whole word.
        const uint8_t* from = op - offset;
        if (offset >= 8 && static_cast<uint64_t>(outEnd - op) >= copy + kSlack) {
            CopyWords(op, from, copy);
        } else if (offset == 1) {
            std::memset(op, *from, copy);
        } else {
            for (uint32_t i = 0; i < copy; ++i)
                op[i] = from[i];
        }
        op += copy;
    }
    if (op != outEnd)
        return -1;
    if (consumed)
        *consumed = static_cast<uint32_t>(ip - in);
    return static_cast<int32_t>(size);
}

// The greedy encoder and its work tables.
class cRefPackEncoder {
public:
    cRefPackEncoder(const uint8_t* in, uint32_t length, uint8_t* out)
        : mIn(in), mLength(length), mOut(out) {}
    ~cRefPackEncoder() {
        JBMemFree(mHead);
        JBMemFree(mChain);
    }
    cRefPackEncoder(const cRefPackEncoder&) = delete;
    cRefPackEncoder& operator=(const cRefPackEncoder&) = delete;

    uint32_t Run(bool fast) {
        // A short input has few distinct hashes: its head table is sized to
        // it, and the hashes that share a slot are told apart on the walk
        // (MatchesHash), so the candidates and the codes stay exactly those
        // of the full table, which is cleared at a cost that does not
        // depend on the input.
        uint32_t headSlots = 256;
        while (headSlots < kHashSize && headSlots < mLength)
            headSlots <<= 1;
        mHeadMask = headSlots - 1;
        mHead = static_cast<uint32_t*>(JBMemAlloc(headSlots * sizeof(uint32_t)));
        // Positions below the length index the chain directly, so a short
        // input needs only as many slots as it has bytes.
        const uint32_t chainSlots = std::max(1u, std::min(mLength, kChainSize));
        mChain = static_cast<uint32_t*>(JBMemAlloc(chainSlots * sizeof(uint32_t)));
        if (!mHead || !mChain)
            return 0;
        // Entries hold position + 1, so that "none" is 0 and the table starts
        // as plain zero bytes. Chain slots need no start value: a slot is
        // always written when its position is entered, before any walk can
        // reach it.
        std::memset(mHead, 0, headSlots * sizeof(uint32_t));
        return headSlots == kHashSize ? Encode<false>(fast) : Encode<true>(fast);
    }

private:
    template <bool kShared>
    uint32_t Encode(bool fast) {
        uint8_t* o = mOut;
        uint32_t pos = 0;
        uint32_t pending = 0;  // literals waiting before pos
        while (pos < mLength) {
            uint32_t bestLength = 2;
            uint32_t bestSize = 2;
            uint32_t bestOffset = 0;
            FindMatch<kShared>(pos, bestLength, bestSize, bestOffset);
            if (bestSize >= bestLength) {
                Insert(pos);
                ++pos;
                ++pending;
                continue;
            }
            o = FlushLiteralRuns(o, pos - pending, pending);
            const uint8_t* literals = mIn + pos - pending;
            const uint32_t copy = bestLength;
            const uint32_t off = bestOffset;
            if (bestSize == 2) {
                *o++ = static_cast<uint8_t>(((off >> 8) << 5) | ((copy - 3) << 2) | pending);
                *o++ = static_cast<uint8_t>(off);
            } else if (bestSize == 3) {
                *o++ = static_cast<uint8_t>(0x80 | (copy - 4));
                *o++ = static_cast<uint8_t>((pending << 6) | (off >> 8));
                *o++ = static_cast<uint8_t>(off);
            } else {
                *o++ = static_cast<uint8_t>(0xC0 | ((off >> 16) << 4) | (((copy - 5) >> 8) << 2) |
                                            pending);
                *o++ = static_cast<uint8_t>(off >> 8);
                *o++ = static_cast<uint8_t>(off);
                *o++ = static_cast<uint8_t>(copy - 5);
            }
            CopyBytes(o, literals, pending);
            o += pending;
            pending = 0;
            if (fast) {
                Insert(pos);
            } else {
                for (uint32_t i = 0; i < copy; ++i)
                    Insert(pos + i);
            }
            pos += copy;
        }
        o = FlushLiteralRuns(o, pos - pending, pending);
        *o++ = static_cast<uint8_t>(0xFC | pending);
        CopyBytes(o, mIn + pos - pending, pending);
        o += pending;
        return static_cast<uint32_t>(o - mOut);
    }

    // Positions past the end read as 0: only the hash of the last two
    // positions looks there, and it only selects candidates.
    uint32_t ByteAt(uint32_t p) const { return p < mLength ? mIn[p] : 0; }
    uint32_t Hash(uint32_t p) const {
        if (p + 2 < mLength) {
            const uint8_t* b = mIn + p;
            return ((static_cast<uint32_t>(b[0]) << 8) | b[2]) ^ (static_cast<uint32_t>(b[1]) << 4);
        }
        return ((ByteAt(p) << 8) | ByteAt(p + 2)) ^ (ByteAt(p + 1) << 4);
    }
    void Insert(uint32_t p) {
        const uint32_t h = Hash(p) & mHeadMask;
        mChain[p & kChainMask] = mHead[h];
        mHead[h] = p + 1;
    }

    static uint32_t CodeSize(uint32_t offset, uint32_t length) {
        if (offset < 1024 && length <= 10)
            return 2;
        if (offset > 0x3FFF || length > 67)
            return 4;
        return 3;
    }

    // The number of equal bytes at a and b, at most limit; words first.
    static uint32_t CommonLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
        uint32_t n = 0;
        while (n + 8 <= limit) {
            uint64_t x, y;
            std::memcpy(&x, a + n, 8);
            std::memcpy(&y, b + n, 8);
            if (x != y)
                return n + static_cast<uint32_t>(__builtin_ctzll(x ^ y) >> 3);
            n += 8;
        }
        while (n < limit && a[n] == b[n])
            ++n;
        return n;
    }

    template <bool kShared>
    void FindMatch(uint32_t pos, uint32_t& bestLength, uint32_t& bestSize, uint32_t& bestOffset) const {
        const uint32_t maxLength = std::min(kMaxMatch, mLength - pos);
        // Candidates are counted from 1 here (position + 1).
        const uint32_t lowest = pos > kWindow ? pos - kWindow + 1 : 1;
        const uint8_t* here = mIn + pos;
        const uint32_t hash = Hash(pos);
        // Chain links always point backwards, and the slot of a position
        // in reach has not been reused yet, so the walk ends.
        uint32_t next;
        for (uint32_t link = mHead[hash & mHeadMask]; link >= lowest; link = next) {
            const uint32_t c = link - 1;
            if (bestLength >= maxLength)
                break;  // nothing longer is possible
            // The walk waits on memory: the next candidate's link and bytes
            // are asked for while this one is looked at.
            next = mChain[c & kChainMask];
            const uintptr_t ahead = reinterpret_cast<uintptr_t>(mIn) + (next - 1) + bestLength;
            __builtin_prefetch(reinterpret_cast<const void*>(ahead));
            __builtin_prefetch(&mChain[(next - 1) & kChainMask]);
            const uint8_t* there = mIn + c;
            // Only a candidate that matches beyond the best length can
            // replace it: the bytes up to there are checked first.
            if (there[bestLength] != here[bestLength])
                continue;
            if (bestLength >= 3) {
                uint32_t x, y;
                std::memcpy(&x, there + bestLength - 3, 4);
                std::memcpy(&y, here + bestLength - 3, 4);
                if (x != y)
                    continue;
            }
            if (kShared && Hash(c) != hash)
                continue;  // a neighbour in a shared head slot
            const uint32_t length = CommonLength(there, here, maxLength);
            const uint32_t offset = static_cast<uint32_t>(pos - c - 1);
            const uint32_t size = CodeSize(offset, length);
            if (length > bestLength && static_cast<int32_t>(length - size) >
                                           static_cast<int32_t>(bestLength - bestSize)) {
                bestLength = length;
                bestSize = size;
                bestOffset = offset;
                if (length >= kMaxMatch)
                    break;
            }
        }
    }

    // Emits runs of a multiple of 4 literals (at most 112 each) while more
    // than 3 are pending; the 0-3 left ride on the next code.
    uint8_t* FlushLiteralRuns(uint8_t* o, uint32_t start, uint32_t& pending) const {
        while (pending > 3) {
            const uint32_t n = std::min(pending & ~3u, kMaxLiteralRun);
            *o++ = static_cast<uint8_t>(0xE0 + n / 4 - 1);
            CopyBytes(o, mIn + start, n);
            o += n;
            start += n;
            pending -= n;
        }
        return o;
    }

    const uint8_t* mIn;
    uint32_t mLength;
    uint8_t* mOut;
    uint32_t* mHead = nullptr;
    uint32_t* mChain = nullptr;
    uint32_t mHeadMask = kHashSize - 1;
};

}  // namespace

uint32_t ReadBigEndian(const void* bytes, uint32_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    uint32_t value = 0;
    for (uint32_t i = 0; i < n && i < 4; ++i)
        value = (value << 8) | b[i];
    return value;
}

uint8_t* WriteBigEndian(void* output, uint32_t value, uint32_t n) {
    uint8_t* o = static_cast<uint8_t*>(output);
    n = std::min(n, 4u);
    for (uint32_t i = n; i-- > 0;)
        *o++ = static_cast<uint8_t>(value >> (8 * i));
    return o;
}

int RefPackIsCompressed(const void* block, uint32_t length) {
    if (!block || length < 2)
        return 0;
    const uint32_t magic = ReadBigEndian(block, 2);
    return magic == 0x10FB || magic == 0x11FB ? kRefPackCompressed : 0;
}

uint32_t RefPackDecompressedSize(const void* block, uint32_t length) {
    if (!block || length < 2)
        return 0;
    const uint8_t* b = static_cast<const uint8_t*>(block);
    const uint32_t at = ReadBigEndian(b, 2) == 0x10FB ? 2 : 5;
    if (length < at + 3)
        return 0;
    return ReadBigEndian(b + at, 3);
}

int32_t RefPackDecompress(const void* block, uint32_t length, uint32_t* consumed, void* output,
                          uint32_t capacity) {
    if (!block || (!output && capacity != 0))
        return -1;
    return Decode(static_cast<const uint8_t*>(block), length, consumed,
                  static_cast<uint8_t*>(output), capacity);
}

int32_t RefPackDecompressSized(const void* block, uint32_t length, void* output) {
    if (!block)
        return 0;
    const uint32_t size = RefPackDecompressedSize(block, length);
    if (!output && size != 0)
        return -1;
    return Decode(static_cast<const uint8_t*>(block), length, nullptr,
                  static_cast<uint8_t*>(output), size);
}

uint32_t RefPackCompress(const void* data, uint32_t length, void* output, bool fast) {
    if ((!data && length != 0) || !output)
        return 0;
    cRefPackEncoder encoder(static_cast<const uint8_t*>(data), length,
                            static_cast<uint8_t*>(output));
    return encoder.Run(fast);
}

uint32_t RefPackCompressBlock(const void* data, uint32_t length, void* output, uint32_t option) {
    if (length > kRefPackMaxLength || !output)
        return 0;
    uint8_t* o = WriteBigEndian(output, 0x10FB, 2);
    o = WriteBigEndian(o, length, 3);
    const uint32_t codes = RefPackCompress(data, length, o, option != 0);
    return codes == 0 ? 0 : codes + 5;
}

// ---- cXKRefPackCodec

bool cXKRefPackCodec::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(static_cast<cIJBCodec*>(this), iid, out, {kJBIID_cIJBCodec, kJBIID_cIJBUnknown});
}

bool cXKRefPackCodec::Compress(const void* data, uint32_t length, void* record, uint32_t* size) {
    if (size)
        *size = 0;
    if (!record || !size)
        return false;
    uint8_t* r = static_cast<uint8_t*>(record);
    const uint32_t block = RefPackCompressBlock(data, length, r + 4, mOption);
    if (block == 0)
        return false;
    const uint32_t total = block + 4;
    for (int i = 0; i < 4; ++i)
        r[i] = static_cast<uint8_t>(total >> (8 * i));
    *size = total;
    return true;
}

bool cXKRefPackCodec::Decompress(const void* record, uint32_t recordSize, void* output,
                                 uint32_t capacity, uint32_t* size) {
    if (size)
        *size = 0;
    if (!record || recordSize < 4)
        return false;
    const int32_t result = RefPackDecompress(static_cast<const uint8_t*>(record) + 4,
                                             recordSize - 4, nullptr, output, capacity);
    if (result < 0)
        return false;
    if (size)
        *size = static_cast<uint32_t>(result);
    return true;
}

uint32_t cXKRefPackCodec::GetMaxCompressedSize(uint32_t length) {
    const uint64_t size = static_cast<uint64_t>(length) * 15 / 10 + 1024;
    return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}

uint32_t cXKRefPackCodec::GetCompressedSize(const void* record, uint32_t available) {
    if (!record || available < 4)
        return 0;
    const uint8_t* r = static_cast<const uint8_t*>(record);
    return r[0] | (static_cast<uint32_t>(r[1]) << 8) | (static_cast<uint32_t>(r[2]) << 16) |
           (static_cast<uint32_t>(r[3]) << 24);
}

uint32_t cXKRefPackCodec::GetDecompressedSize(const void* record, uint32_t available) {
    if (!record || available < 4)
        return 0;
    return RefPackDecompressedSize(static_cast<const uint8_t*>(record) + 4, available - 4);
}

bool cXKRefPackCodec::GetVersion(cIJBString& out) {
    out.SetCStr("0.90");
    return true;
}

bool cXKRefPackCodec::CanDecompress(const void* record, uint32_t available) const {
    if (!record || available <= 6)
        return false;
    const uint8_t* r = static_cast<const uint8_t*>(record);
    if (RefPackIsCompressed(r + 4, available - 4) == 0)
        return false;
    const uint32_t header = ReadBigEndian(r + 4, 2) == 0x10FB ? 5 : 8;
    if (available - 4 < header)
        return false;
    const uint32_t compressed = r[0] | (static_cast<uint32_t>(r[1]) << 8) |
                                (static_cast<uint32_t>(r[2]) << 16) |
                                (static_cast<uint32_t>(r[3]) << 24);
    const uint32_t uncompressed = RefPackDecompressedSize(r + 4, available - 4);
    return compressed <= kRefPackMaxRecordSize && uncompressed <= kRefPackMaxRecordSize;
}

cIJBUnknown* CreateRefPackCodec() { return static_cast<cIJBCodec*>(new cXKRefPackCodec()); }
