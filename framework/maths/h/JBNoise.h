#pragma once
// Seeded gradient noise in one, two or three dimensions, with fractal
// (octave) sums. Lattice indices wrap every 256 cells on each axis.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

constexpr uint32_t kJBIID_cIJBNoise = 0xBD33210E;
constexpr uint32_t kJBCLSID_cJBNoise = 0x9D332114;
constexpr uint32_t kJBDirectorID_Noise = 0xFD21F3F0;

// The split forms take a coordinate, find its cell (floor) and fraction in
// [0, 1) and call the matching lattice form through the table, so a derived
// class that replaces a lattice form changes the split and fractal forms too.
class cIJBNoise : public cIJBUnknown {
public:
    virtual void Init(uint32_t dimensions, int32_t seed) = 0;
    virtual bool SupportsDimensions(uint32_t n) = 0;
    virtual float Noise1Lattice(uint32_t ix, float fx) = 0;
    virtual float Noise1(float x) = 0;
    virtual float Noise2Lattice(uint32_t ix, float fx, uint32_t iy, float fy) = 0;
    virtual float Noise2(float x, float y) = 0;
    virtual float Noise3Lattice(uint32_t ix, float fx, uint32_t iy, float fy, uint32_t iz, float fz) = 0;
    virtual float Noise3(float x, float y, float z) = 0;
    virtual float FractalNoise1Lattice(uint32_t ix, float fx, float amplitude, float persistence,
                                       uint32_t octaves) = 0;
    virtual float FractalNoise1(float x, float amplitude, float persistence, uint32_t octaves) = 0;
    virtual float FractalNoise2Lattice(uint32_t ix, float fx, uint32_t iy, float fy, float amplitude,
                                       float persistence, uint32_t octaves) = 0;
    virtual float FractalNoise2(float x, float y, float amplitude, float persistence, uint32_t octaves) = 0;
    virtual float FractalNoise3Lattice(uint32_t ix, float fx, uint32_t iy, float fy, uint32_t iz, float fz,
                                       float amplitude, float persistence, uint32_t octaves) = 0;
    virtual float FractalNoise3(float x, float y, float z, float amplitude, float persistence,
                                uint32_t octaves) = 0;
    // How many octaves fit before the scale falls below minScale or the
    // amplitude below minAmplitude (0 = no limit on that side).
    virtual uint32_t OctaveCount(float scale, float amplitude, float persistence, float minScale,
                                 float minAmplitude) = 0;

protected:
    ~cIJBNoise() = default;
};

class cJBCOMDirector;

// The class factory: a new noise object with a reference count of 0, as its
// base interface; the caller takes the first reference (usually through
// QueryInterface with kJBIID_cIJBNoise). Null when memory runs out.
cIJBUnknown* CreateJBNoise();

// The noise library's director, registering kJBCLSID_cJBNoise. Built on first
// use, destroyed at exit; the scene module's director adds it as a child.
cJBCOMDirector* GetNoiseDirector();
