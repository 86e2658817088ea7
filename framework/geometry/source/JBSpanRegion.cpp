#include "framework/geometry/h/JBSpanRegion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Ceiling and floor as int32 with NaN giving 0 and other values saturating.
int32_t ToInt(double value) {
    if (std::isnan(value))
        return 0;
    if (value <= -2147483648.0)
        return INT32_MIN;
    if (value >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(value);
}
int32_t CeilInt(double value) { return ToInt(std::ceil(value)); }

int16_t Column(int64_t x) {
    return static_cast<int16_t>(std::clamp<int64_t>(x, INT16_MIN, INT16_MAX));
}

bool Less(const cJBSpan& a, const cJBSpan& b) {
    if (a.y != b.y)
        return a.y < b.y;
    if (a.x0 != b.x0)
        return a.x0 < b.x0;
    return a.x1 < b.x1;
}

// More rows than a span's columns could ever address is a broken shape, not
// a picture; it is cut there so that huge coordinates cannot stall the caller.
constexpr int64_t kMaxRows = 65536;

struct sVertex {
    float x;
    float y;
    int32_t row;
};

// x in 16.16 fixed point with 0xFFFF added, so that x >> 16 is the ceiling.
struct sEdge {
    int32_t x = 0;
    int32_t step = 0;
    int32_t end = 0;

    void Set(const sVertex& from, const sVertex& to, int32_t row) {
        const double slope = (static_cast<double>(to.x) - from.x) / (static_cast<double>(to.y) - from.y);
        x = static_cast<int32_t>(static_cast<int64_t>(ToInt(
                std::floor((from.x + (row - static_cast<double>(from.y)) * slope) * 65536.0 + 0.5))) +
            0xFFFF);
        step = ToInt(std::floor(slope * 65536.0 + 0.5));
        end = to.row;
    }
};

}  // namespace

void cJBSpanRegion::Append(int32_t y, int32_t x0, int32_t x1) {
    mSpans.push_back(cJBSpan{y, Column(x0), Column(x1)});
}

void cJBSpanRegion::SetRect(const sJBSurfaceRect& rect) {
    mSpans.clear();
    if (rect.top >= rect.bottom || rect.left >= rect.right)
        return;
    const int64_t rows = std::min<int64_t>(int64_t{rect.bottom} - rect.top, kMaxRows);
    mSpans.reserve(static_cast<size_t>(rows));
    for (int64_t i = 0; i < rows; ++i)
        Append(static_cast<int32_t>(rect.top + i), rect.left, rect.right);
}

void cJBSpanRegion::SetEllipse(float x0, float y0, float x1, float y1) {
    mSpans.clear();
    const int32_t first = CeilInt(static_cast<double>(y0) - 0.5);
    const int32_t last = CeilInt(static_cast<double>(y1) - 0.5);
    const double h = static_cast<double>(y1) - y0;
    if (last < first || !(h > 0.0))
        return;
    const double cx = (static_cast<double>(x0) + x1) / 2 - 0.5;
    const double cy = (static_cast<double>(y0) + y1) / 2 - 0.5;
    const double r2 = h * h / 4;
    const double k = (static_cast<double>(x1) - x0) / h;
    for (int64_t i = first; i <= last && i - first < kMaxRows; ++i) {
        const double t = static_cast<double>(i) - cy;
        if (r2 - t * t > 0) {
            const double w = std::sqrt(r2 - t * t) * k;
            const int32_t a = CeilInt(cx - w), b = CeilInt(cx + w);
            if (a < b)
                Append(static_cast<int32_t>(i), a, b);
        }
    }
}

void cJBSpanRegion::SetPolygon(const float* points, uint32_t count) {
    mSpans.clear();
    if (!points || count < 3)
        return;
    uint32_t top = 0;
    for (uint32_t k = 1; k < count; ++k)
        if (points[2 * k + 1] < points[2 * top + 1])
            top = k;
    std::vector<sVertex, JBAllocator<sVertex>> v(count);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t from = (top + k) % count;
        v[k].x = points[2 * from] - 0.5f;
        v[k].y = points[2 * from + 1] - 0.5f;
        v[k].row = CeilInt(v[k].y);
    }
    const int64_t n = count;
    int64_t i = v[0].row;
    sEdge left, right;
    left.end = right.end = static_cast<int32_t>(i);
    int64_t leftStart = 0, leftNext = 1;
    int64_t rightStart = 0, rightNext = n - 1;
    for (int64_t rows = 0; rows < kMaxRows; ++rows, ++i) {
        if (i == left.end) {
            while (leftNext < n && v[static_cast<size_t>(leftNext)].row <= i)
                leftStart = leftNext++;
            if (leftNext >= n)
                return;
            left.Set(v[static_cast<size_t>(leftStart)], v[static_cast<size_t>(leftNext)],
                     static_cast<int32_t>(i));
        }
        if (i == right.end) {
            while (rightNext > 0 && v[static_cast<size_t>(rightNext)].row == i)
                rightStart = rightNext--;
            if (rightNext <= 0 || v[static_cast<size_t>(rightNext)].row < i)
                return;
            right.Set(v[static_cast<size_t>(rightStart)], v[static_cast<size_t>(rightNext)],
                      static_cast<int32_t>(i));
        }
        Append(static_cast<int32_t>(i), left.x >> 16, right.x >> 16);
        left.x = static_cast<int32_t>(static_cast<uint32_t>(left.x) + static_cast<uint32_t>(left.step));
        right.x = static_cast<int32_t>(static_cast<uint32_t>(right.x) + static_cast<uint32_t>(right.step));
    }
}

void cJBSpanRegion::SetFromColorKey(cIJBSurface* surface) {
    mSpans.clear();
    if (!surface)
        return;
    const sJBSurfaceRect bounds = *surface->GetBounds();
    uint32_t key = 0;
    if (!surface->GetColorKey(key)) {
        SetRect({0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top});
        return;
    }
    if (!surface->Lock(kJBSurfaceLockDirect))
        return;
    const uint32_t bytes = surface->GetBitsPerPixel() / 8;
    const uint8_t* bits = surface->GetBits();
    const int32_t width = surface->GetWidth(), height = surface->GetHeight();
    if (bits && bytes >= 1 && bytes <= 4 && surface->GetBitsPerPixel() % 8 == 0) {
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = bits + static_cast<ptrdiff_t>(y) * surface->GetPitch();
            int32_t start = -1;
            for (int32_t x = 0; x <= width; ++x) {
                bool differs = false;
                if (x < width) {
                    uint32_t value = 0;
                    for (uint32_t b = 0; b < bytes; ++b)
                        value |= static_cast<uint32_t>(row[static_cast<size_t>(x) * bytes + b]) << (8 * b);
                    differs = value != key;
                }
                if (differs && start < 0)
                    start = x;
                else if (!differs && start >= 0) {
                    Append(y, start, x);
                    start = -1;
                }
            }
        }
    }
    surface->Unlock(kJBSurfaceLockDirect);
}

void cJBSpanRegion::Union(const cJBSpanRegion& a, const cJBSpanRegion& b) {
    Spans out;
    out.reserve(a.mSpans.size() + b.mSpans.size());
    size_t ia = 0, ib = 0;
    const Spans& sa = a.mSpans;
    const Spans& sb = b.mSpans;
    while (ia < sa.size() && ib < sb.size()) {
        const cJBSpan current = Less(sb[ib], sa[ia]) ? sb[ib++] : sa[ia++];
        int16_t end = current.x1;
        for (;;) {
            if (ia < sa.size() && sa[ia].y == current.y && sa[ia].x0 <= end) {
                end = std::max(end, sa[ia++].x1);
            } else if (ib < sb.size() && sb[ib].y == current.y && sb[ib].x0 <= end) {
                end = std::max(end, sb[ib++].x1);
            } else {
                break;
            }
        }
        out.push_back(cJBSpan{current.y, current.x0, end});
    }
    out.insert(out.end(), sa.begin() + static_cast<ptrdiff_t>(ia), sa.end());
    out.insert(out.end(), sb.begin() + static_cast<ptrdiff_t>(ib), sb.end());
    mSpans.swap(out);
}

bool cJBSpanRegion::ContainsPoint(int32_t x, int32_t y) const {
    const int16_t probe = Column(int64_t{x} + 1);
    const cJBSpan key{y, probe, probe};
    auto it = std::lower_bound(mSpans.begin(), mSpans.end(), key, Less);
    if (it == mSpans.begin())
        return false;
    const cJBSpan& candidate = *(it - 1);
    return candidate.y == y && candidate.x0 <= x && x < candidate.x1;
}

void cJBSpanRegion::FillSpans(cIJBSurface* surface, uint32_t colour) const {
    if (!surface)
        return;
    const sJBSurfaceRect bounds = *surface->GetBounds();
    auto it = mSpans.begin();
    while (it != mSpans.end() && it->y < bounds.top)
        ++it;
    if (!surface->Lock(kJBSurfaceLockFill))
        return;
    for (; it != mSpans.end() && it->y < bounds.bottom; ++it) {
        const int32_t a = std::max<int32_t>(it->x0, bounds.left);
        const int32_t b = std::min<int32_t>(it->x1, bounds.right);
        if (a < b)
            surface->FillRect(colour, a, it->y, b, it->y + 1, 0);
    }
    surface->Unlock(kJBSurfaceLockFill);
}

void FillEllipse(cIJBSurface* surface, int32_t left, int32_t top, int32_t right, int32_t bottom,
                 uint32_t colour) {
    if (!surface || !surface->Lock(kJBSurfaceLockFill))
        return;
    cJBSpanRegion region;
    region.SetEllipse(static_cast<float>(left), static_cast<float>(top),
                      static_cast<float>(int64_t{right} + 1), static_cast<float>(int64_t{bottom} + 1));
    region.FillSpans(surface, colour);
    surface->Unlock(kJBSurfaceLockFill);
}

void FillTriangle(cIJBSurface* surface, float x0, float y0, float x1, float y1, float x2, float y2,
                  uint32_t colour) {
    const float points[6] = {x0, y0, x1, y1, x2, y2};
    cJBSpanRegion region;
    region.SetPolygon(points, 3);
    region.FillSpans(surface, colour);
}

bool DrawRectFrame(cIJBSurface* surface, const sJBSurfaceRect& r, uint32_t colour, int32_t t) {
    if (!surface)
        return false;
    return surface->DrawLine(r.left, r.top, r.right - 1, r.top, colour, t) &&
           surface->DrawLine(r.left, r.bottom - t, r.right - 1, r.bottom - t, colour, t) &&
           surface->DrawLine(r.right - t, r.top, r.right - t, r.bottom - 1, colour, t) &&
           surface->DrawLine(r.left, r.top, r.left, r.bottom - 1, colour, t);
}
