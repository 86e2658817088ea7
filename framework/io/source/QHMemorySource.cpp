#include "framework/io/h/QHMemorySource.h"

#include <cstring>

cQHMemorySource::cQHMemorySource(const void* data, std::size_t size)
    : mCurrent(static_cast<const uint8_t*>(data)), mEnd(static_cast<const uint8_t*>(data) + (data ? size : 0)) {}

bool cQHMemorySource::Read(void* destination, std::size_t length) {
    if (length > Remaining()) {
        mError = true;
        return false;
    }
    if (length) {
        std::memcpy(destination, mCurrent, length);
        mCurrent += length;
    }
    return true;
}

PackBitsReader::PackBitsReader(const void* data, std::size_t size)
    : mControl(static_cast<const uint8_t*>(data)), mEnd(static_cast<const uint8_t*>(data) + (data ? size : 0)) {}

bool PackBitsReader::NextRun(uint8_t& first) {
    mLeft = 0;
    if (mControl >= mEnd)
        return false;
    const int8_t c = static_cast<int8_t>(*mControl);
    const std::size_t available = static_cast<std::size_t>(mEnd - mControl) - 1;
    if (c < 0) {
        if (available < 1) {
            mError = true;
            mControl = mEnd;
            return false;
        }
        mByte = mControl + 1;
        mLeft = static_cast<uint32_t>(-c);
        mStep = 0;
        mControl += 2;
    } else {
        const std::size_t n = static_cast<std::size_t>(c) + 1;
        if (available < n) {
            mError = true;
            mControl = mEnd;
            return false;
        }
        mByte = mControl + 1;
        mLeft = static_cast<uint32_t>(c);
        mStep = 1;
        mControl += 1 + n;
    }
    first = *mByte;
    mByte += mStep;
    return true;
}

bool PackBitsReader::Next(uint8_t& out) {
    if (mLeft == 0)
        return NextRun(out);
    out = *mByte;
    mByte += mStep;
    --mLeft;
    return true;
}
