#pragma once
// Two small readers over bytes already in memory: a bounded source that
// copies out what is asked or reports an underflow, and the run decoder of
// PackBits-compressed bytes. The image library reads a JPEG's alpha segment
// with them; both never step past the bytes they were given.

#include <cstddef>
#include <cstdint>

class cQHMemorySource {
public:
    cQHMemorySource(const void* data, std::size_t size);

    // Copies length bytes and moves on; when fewer remain nothing is copied,
    // the error flag is set and the answer is false.
    bool Read(void* destination, std::size_t length);
    std::size_t Remaining() const { return static_cast<std::size_t>(mEnd - mCurrent); }
    bool HasError() const { return mError; }
    const uint8_t* Current() const { return mCurrent; }

private:
    const uint8_t* mCurrent;
    const uint8_t* mEnd;
    bool mError = false;
};

// PackBits: a signed control byte c, then either c + 1 literal bytes
// (c >= 0) or one byte repeated 1 - c times (c < 0).
class PackBitsReader {
public:
    PackBitsReader(const void* data, std::size_t size);

    // Starts the next run and gives its first byte. False at the end of the
    // input or when a run is cut short by it (the error flag is then set).
    bool NextRun(uint8_t& first);
    // The next decoded byte: the rest of the current run, else a new run.
    bool Next(uint8_t& out);
    // Bytes of the current run not handed out yet, and the step between
    // them (0 for a repeated byte, 1 for literal bytes).
    uint32_t RunRemaining() const { return mLeft; }
    uint32_t Step() const { return mStep; }
    bool HasError() const { return mError; }

private:
    const uint8_t* mByte = nullptr;     // the byte the run hands out next
    const uint8_t* mControl;            // the next control byte
    const uint8_t* mEnd;
    uint32_t mLeft = 0;
    uint32_t mStep = 0;
    bool mError = false;
};
