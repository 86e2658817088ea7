#pragma once
// Plain vector and plane records of the maths layer. All records are 32-bit
// floats, copied by value; functions write to an out record and return it.

#include <cstdint>

struct cJBVector2 {
    float x = 0.0f;
    float y = 0.0f;
};

struct cJBVector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    // Component i (0 x, 1 y, anything else z).
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    cJBVector3& operator+=(const cJBVector3& o) {
        x += o.x, y += o.y, z += o.z;
        return *this;
    }
    cJBVector3& operator-=(const cJBVector3& o) {
        x -= o.x, y -= o.y, z -= o.z;
        return *this;
    }
    cJBVector3& operator*=(float s) {
        x *= s, y *= s, z *= s;
        return *this;
    }
};

// Four floats: quaternion components and plane coefficients travel as these.
struct cJBVector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
};

// A point p lies on the plane when n.p + d = 0; n is not necessarily unit.
struct cJBPlane {
    float nx = 0.0f;
    float ny = 0.0f;
    float nz = 0.0f;
    float d = 0.0f;

    cJBVector3 Normal() const { return {nx, ny, nz}; }
    void SetNormal(const cJBVector3& n) { nx = n.x, ny = n.y, nz = n.z; }
    // n.p + d: positive on the side the normal points to.
    float Distance(const cJBVector3& p) const { return nx * p.x + ny * p.y + nz * p.z + d; }
};

inline cJBVector3 operator+(const cJBVector3& a, const cJBVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline cJBVector3 operator-(const cJBVector3& a, const cJBVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline cJBVector3 operator-(const cJBVector3& a) { return {-a.x, -a.y, -a.z}; }
inline cJBVector3 operator*(const cJBVector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline cJBVector3 operator*(float s, const cJBVector3& a) { return {a.x * s, a.y * s, a.z * s}; }
// Exact component equality; use Vector3DiffersUlp for tolerance.
inline bool operator==(const cJBVector3& a, const cJBVector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

inline float Dot3(const cJBVector3& a, const cJBVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline cJBVector3 Cross3(const cJBVector3& a, const cJBVector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float LengthSquared3(const cJBVector3& v) { return Dot3(v, v); }
float Length3(const cJBVector3& v);

// (x, y, z) scaled by 1/length. No zero check: callers pass non-zero vectors.
cJBVector3& Normalize3(cJBVector3& out, float x, float y, float z);
cJBVector4& Normalize4(cJBVector4& out, float x, float y, float z, float w);
cJBVector4& Subtract4(cJBVector4& out, const cJBVector4& a, const cJBVector4& b);

// True when some component differs under the ULP test (JBFloat.h).
bool Vector2DiffersUlp(const cJBVector2& a, const cJBVector2& b);
bool Vector3DiffersUlp(const cJBVector3& a, const cJBVector3& b);
