#pragma once
// A piecewise-linear curve of float keys, read from a text of comma-separated
// numbers "x0,y0,x1,y1,...". Audio ambience, neighbourhood and terrain code
// keep their tuning curves this way.

#include <cstdint>
#include <utility>
#include <vector>

class cXKFloatCurve {
public:
    // Keys are kept as at most this many numbers (20 keys); more are ignored.
    static constexpr uint32_t kMaxNumbers = 40;

    cXKFloatCurve() = default;

    // Replaces the keys. False for an empty text and for an odd count of
    // numbers; both leave the curve empty. Keys are expected in ascending x:
    // a key whose x does not move on far enough for its y step is dropped.
    bool ParseKeys(const char* text);
    // Below the first key its y, above the last key its y, linear between.
    // An empty curve answers 0.
    float Evaluate(float x) const;
    void GetKeys(std::vector<std::pair<float, float>>& out) const;
    uint32_t GetSegmentCount() const { return mCount; }

private:
    struct Segment {
        float x;
        float y;
        float previousX;
        float previousY;
        float slope;
    };
    std::vector<Segment> mSegments;
    uint32_t mCount = 0;
};
