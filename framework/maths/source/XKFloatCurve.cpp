#include "framework/maths/h/XKFloatCurve.h"

#include <cmath>

#include "framework/text/h/JBString.h"
#include "framework/text/h/JBTextUtils.h"

namespace {

constexpr float kLowestX = -3.4028235e38f;
constexpr double kFlat = 1e-10;

}  // namespace

bool cXKFloatCurve::ParseKeys(const char* text) {
    mSegments.clear();
    mCount = 0;
    cXKString fields[kMaxNumbers];
    uint32_t count = kMaxNumbers;
    if (!text || !*text)
        return false;
    // Text past the 40th number is ignored, so "left over" is no failure.
    SplitQuotedFields(text, kJBNpos, ',', fields, count);
    if (count == 0 || count % 2 != 0)
        return false;
    float previousX = kLowestX;
    float previousY = 0.0f;
    for (uint32_t i = 0; i < count; i += 2) {
        const float x = static_cast<float>(StrToDouble(fields[i].CStr()));
        const float y = static_cast<float>(StrToDouble(fields[i + 1].CStr()));
        if (i == 0)
            previousY = y;
        const double dx = static_cast<double>(x) - previousX;
        const double dy = static_cast<double>(y) - previousY;
        if (std::fabs(dy) < kFlat)
            mSegments.push_back({x, y, previousX, previousY, 0.0f});
        else if (dy * kFlat < dx)
            mSegments.push_back({x, y, previousX, previousY, static_cast<float>(dy / dx)});
        // The next key is measured from this one whether or not it was kept.
        previousX = x;
        previousY = y;
    }
    mCount = static_cast<uint32_t>(mSegments.size());
    return true;
}

float cXKFloatCurve::Evaluate(float x) const {
    const uint32_t n = mCount;
    if (n == 0)
        return 0.0f;
    if (n == 1)
        return mSegments[0].y;
    // Upper bound over the first n - 1 segments; a NaN counts as not less.
    uint32_t lo = 0;
    uint32_t hi = n - 1;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (x < mSegments[mid].x)
            hi = mid;
        else
            lo = mid + 1;
    }
    if (lo == 0)
        return mSegments[0].y;
    if (lo == n - 1 && x >= mSegments[n - 1].x)
        return mSegments[n - 1].y;
    const Segment& s = mSegments[lo];
    return (x - s.previousX) * s.slope + s.previousY;
}

void cXKFloatCurve::GetKeys(std::vector<std::pair<float, float>>& out) const {
    out.clear();
    for (uint32_t i = 0; i < mCount; ++i)
        out.emplace_back(mSegments[i].x, mSegments[i].y);
}
