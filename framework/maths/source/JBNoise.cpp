#include "framework/maths/h/JBNoise.h"

#include <cmath>
#include <new>

#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/maths/h/JBFloat.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/system/h/XKRandom.h"

namespace {

struct cJBNoiseGradient2 {
    float x = 0.0f, y = 0.0f;
};
struct cJBNoiseGradient3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

inline float Fade(float t) { return t * t * (3.0f - 2.0f * t); }
inline float Lerp(float a, float b, float s) { return a + (b - a) * s; }

// floor(x) as a wrapping lattice index and the fraction in [0, 1).
void Split(float x, uint32_t& i, float& f) {
    if (std::fabs(x) < 2147483648.0f) {
        const int32_t t = static_cast<int32_t>(x);
        f = x - static_cast<float>(t);
        int32_t cell = t;
        if (x < 0.0f && f < 0.0f) {
            cell -= 1;
            f += 1.0f;
        }
        i = static_cast<uint32_t>(cell);
        return;
    }
    // Floats this large are whole numbers; only the cell modulo the period
    // matters. NaN and the infinities land on cell 0 instead of overflowing
    // an integer conversion.
    f = 0.0f;
    const float r = std::fmod(x, 256.0f);
    i = std::isfinite(r) ? static_cast<uint32_t>(static_cast<int32_t>(r)) : 0u;
}

// One octave further: each axis doubled exactly, the carry of the fraction
// going into the cell so high octaves keep the fraction's precision.
inline void Double(uint32_t& i, float& f) {
    const float f2 = 2.0f * f;
    const bool carry = f2 >= 1.0f;
    i = 2u * i + (carry ? 1u : 0u);
    f = carry ? f2 - 1.0f : f2;
}

class cJBNoise final : public cJBUnknownImplOf<cIJBNoise> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBNoise*>(this), iid, out, {kJBIID_cIJBNoise}) ||
               cJBUnknownImplOf<cIJBNoise>::QueryInterface(iid, out);
    }

    void Init(uint32_t dimensions, int32_t seed) override {
        mDimensions = dimensions;
        cXKRandom random(seed);
        // The draws of all dimensions are interleaved per entry, in this
        // order, so a seed gives the same tables wherever it is used.
        for (int i = 0; i < 256; ++i) {
            mPermutation[i] = static_cast<uint8_t>(i);
            mG1[i] = static_cast<float>(1.0 - 2.0 * random.RandomUnitFloat());
            if (dimensions > 1) {
                const float angle = kJBTwoPi * static_cast<float>(random.RandomUnitFloat());
                mG2[i] = {std::cos(angle), std::sin(angle)};
            }
            if (dimensions > 2) {
                float a, b, c, s;
                do {
                    a = static_cast<float>(random.RandomUnitFloat());
                    b = static_cast<float>(random.RandomUnitFloat());
                    c = static_cast<float>(random.RandomUnitFloat());
                    s = a * a + b * b + c * c;
                } while (!(s > 0.0f && s <= 1.0f));
                const float inv = 1.0f / std::sqrt(s);
                mG3[i] = {a * inv, b * inv, c * inv};
            }
        }
        for (int j = 0; j < 256; ++j) {
            const uint32_t k = random.NextBelow(256);
            const uint8_t t = mPermutation[j];
            mPermutation[j] = mPermutation[k];
            mPermutation[k] = t;
        }
    }

    bool SupportsDimensions(uint32_t n) override { return mDimensions >= n; }

    float Noise1Lattice(uint32_t ix, float fx) override {
        const float a = fx * mG1[ix & 255];
        const float b = (fx - 1.0f) * mG1[(ix + 1) & 255];
        return Lerp(a, b, Fade(fx));
    }

    float Noise1(float x) override {
        uint32_t ix;
        float fx;
        Split(x, ix, fx);
        return Noise1Lattice(ix, fx);
    }

    float Noise2Lattice(uint32_t ix, float fx, uint32_t iy, float fy) override {
        const uint32_t p0 = mPermutation[ix & 255];
        const uint32_t p1 = mPermutation[(ix + 1) & 255];
        auto corner = [this](uint32_t index, float dx, float dy) {
            const cJBNoiseGradient2& g = mG2[index & 255];
            return g.x * dx + g.y * dy;
        };
        const float v00 = corner(iy + p0, fx, fy);
        const float v10 = corner(iy + p1, fx - 1.0f, fy);
        const float v01 = corner(iy + 1 + p0, fx, fy - 1.0f);
        const float v11 = corner(iy + 1 + p1, fx - 1.0f, fy - 1.0f);
        const float sx = Fade(fx);
        return Lerp(Lerp(v00, v10, sx), Lerp(v01, v11, sx), Fade(fy));
    }

    float Noise2(float x, float y) override {
        uint32_t ix, iy;
        float fx, fy;
        Split(x, ix, fx);
        Split(y, iy, fy);
        return Noise2Lattice(ix, fx, iy, fy);
    }

    float Noise3Lattice(uint32_t ix, float fx, uint32_t iy, float fy, uint32_t iz, float fz) override {
        const uint32_t p0 = mPermutation[ix & 255];
        const uint32_t p1 = mPermutation[(ix + 1) & 255];
        const uint32_t q00 = mPermutation[(iy + p0) & 255];
        const uint32_t q10 = mPermutation[(iy + p1) & 255];
        const uint32_t q01 = mPermutation[(iy + 1 + p0) & 255];
        const uint32_t q11 = mPermutation[(iy + 1 + p1) & 255];
        auto corner = [this](uint32_t index, float dx, float dy, float dz) {
            const cJBNoiseGradient3& g = mG3[index & 255];
            return g.x * dx + g.y * dy + g.z * dz;
        };
        const float sx = Fade(fx), sy = Fade(fy), sz = Fade(fz);
        float layer[2];
        for (uint32_t cz = 0; cz < 2; ++cz) {
            const float dz = fz - static_cast<float>(cz);
            const float v00 = corner(iz + cz + q00, fx, fy, dz);
            const float v10 = corner(iz + cz + q10, fx - 1.0f, fy, dz);
            const float v01 = corner(iz + cz + q01, fx, fy - 1.0f, dz);
            const float v11 = corner(iz + cz + q11, fx - 1.0f, fy - 1.0f, dz);
            layer[cz] = Lerp(Lerp(v00, v10, sx), Lerp(v01, v11, sx), sy);
        }
        return Lerp(layer[0], layer[1], sz);
    }

    float Noise3(float x, float y, float z) override {
        uint32_t ix, iy, iz;
        float fx, fy, fz;
        Split(x, ix, fx);
        Split(y, iy, fy);
        Split(z, iz, fz);
        return Noise3Lattice(ix, fx, iy, fy, iz, fz);
    }

    float FractalNoise1Lattice(uint32_t ix, float fx, float amplitude, float persistence, uint32_t octaves) override {
        float sum = 0.0f;
        for (uint32_t o = 0; o < octaves; ++o) {
            sum += amplitude * Noise1Lattice(ix, fx);
            Double(ix, fx);
            amplitude *= persistence;
        }
        return sum;
    }

    float FractalNoise1(float x, float amplitude, float persistence, uint32_t octaves) override {
        uint32_t ix;
        float fx;
        Split(x, ix, fx);
        return FractalNoise1Lattice(ix, fx, amplitude, persistence, octaves);
    }

    float FractalNoise2Lattice(uint32_t ix, float fx, uint32_t iy, float fy, float amplitude, float persistence,
                               uint32_t octaves) override {
        float sum = 0.0f;
        for (uint32_t o = 0; o < octaves; ++o) {
            sum += amplitude * Noise2Lattice(ix, fx, iy, fy);
            Double(ix, fx);
            Double(iy, fy);
            amplitude *= persistence;
        }
        return sum;
    }

    float FractalNoise2(float x, float y, float amplitude, float persistence, uint32_t octaves) override {
        uint32_t ix, iy;
        float fx, fy;
        Split(x, ix, fx);
        Split(y, iy, fy);
        return FractalNoise2Lattice(ix, fx, iy, fy, amplitude, persistence, octaves);
    }

    float FractalNoise3Lattice(uint32_t ix, float fx, uint32_t iy, float fy, uint32_t iz, float fz, float amplitude,
                               float persistence, uint32_t octaves) override {
        float sum = 0.0f;
        for (uint32_t o = 0; o < octaves; ++o) {
            sum += amplitude * Noise3Lattice(ix, fx, iy, fy, iz, fz);
            Double(ix, fx);
            Double(iy, fy);
            Double(iz, fz);
            amplitude *= persistence;
        }
        return sum;
    }

    float FractalNoise3(float x, float y, float z, float amplitude, float persistence, uint32_t octaves) override {
        uint32_t ix, iy, iz;
        float fx, fy, fz;
        Split(x, ix, fx);
        Split(y, iy, fy);
        Split(z, iz, fz);
        return FractalNoise3Lattice(ix, fx, iy, fy, iz, fz, amplitude, persistence, octaves);
    }

    uint32_t OctaveCount(float scale, float amplitude, float persistence, float minScale,
                         float minAmplitude) override {
        if (persistence == 0.0f)
            return 1;
        if (minAmplitude == 0.0f && minScale == 0.0f)
            return 0xFFFFFFFFu;
        float n = 3.4028235e38f;
        if (minAmplitude != 0.0f)
            n = std::log(amplitude / minAmplitude) / std::log(1.0f / persistence);
        if (minScale > 0.0f) {
            const float m = std::log(scale / minScale) * (1.0f / std::log(2.0f));
            if (n > m)
                n = m;
        }
        // A NaN from nonsensical inputs counts as the minimum of one octave.
        if (!(n >= 1.0f))
            n = 1.0f;
        return FloatToUint32Saturated(n + 0.5f);
    }

private:
    ~cJBNoise() override = default;

    uint32_t mDimensions = 0;
    float mG1[256] = {};
    cJBNoiseGradient2 mG2[256] = {};
    cJBNoiseGradient3 mG3[256] = {};
    uint8_t mPermutation[256] = {};
};

class cJBNoiseDirector final : public cJBCOMDirector {
public:
    cJBNoiseDirector() { RegisterClassFactory(kJBCLSID_cJBNoise, &CreateJBNoise); }
    uint32_t GetDirectorID() override { return kJBDirectorID_Noise; }
};

}  // namespace

cJBCOMDirector* GetNoiseDirector() {
    static cJBNoiseDirector director;
    return &director;
}

cIJBUnknown* CreateJBNoise() {
    try {
        return static_cast<cIJBNoise*>(new cJBNoise);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
