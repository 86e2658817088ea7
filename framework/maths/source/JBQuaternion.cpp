#include "framework/maths/h/JBQuaternion.h"

#include <cmath>

#include "framework/maths/h/JBFloat.h"

namespace {

// Hamilton product a*b.
cJBQuaternion Hamilton(const cJBQuaternion& a, const cJBQuaternion& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

cJBQuaternion Normalized(const cJBQuaternion& q) {
    const float inv = 1.0f / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
}

// R(q) for a unit quaternion, row-major.
void UnitRotation(float* m, int stride, const cJBQuaternion& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    m[0] = 1 - 2 * y * y - 2 * z * z;
    m[1] = 2 * x * y - 2 * z * w;
    m[2] = 2 * x * z + 2 * y * w;
    m[stride + 0] = 2 * x * y + 2 * z * w;
    m[stride + 1] = 1 - 2 * x * x - 2 * z * z;
    m[stride + 2] = 2 * y * z - 2 * x * w;
    m[2 * stride + 0] = 2 * x * z - 2 * y * w;
    m[2 * stride + 1] = 2 * y * z + 2 * x * w;
    m[2 * stride + 2] = 1 - 2 * x * x - 2 * y * y;
}

// q*v*conj(q) written out for any length of q: a rotation scaled by |q|^2.
void GeneralRotation(float* m, int stride, const cJBQuaternion& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    m[0] = ww + xx - yy - zz;
    m[1] = 2 * (x * y - w * z);
    m[2] = 2 * (x * z + w * y);
    m[stride + 0] = 2 * (x * y + w * z);
    m[stride + 1] = ww - xx + yy - zz;
    m[stride + 2] = 2 * (y * z - w * x);
    m[2 * stride + 0] = 2 * (x * z - w * y);
    m[2 * stride + 1] = 2 * (y * z + w * x);
    m[2 * stride + 2] = ww - xx - yy + zz;
}

cJBVector3 Apply(const cJBMatrix3& m, const cJBVector3& v) {
    cJBVector3 r;
    return MultiplyMatrix3Vector(r, m, v);
}

}  // namespace

cJBVector3& RotateVectorByQuaternion(cJBVector3& v, const cJBQuaternion& q) {
    cJBMatrix3 m;
    UnitRotation(m.m, 3, q);
    return MultiplyMatrix3Vector(v, m, cJBVector3(v));
}

cJBVector3& InverseRotateVectorByQuaternion(cJBVector3& v, const cJBQuaternion& q) {
    cJBMatrix3 m;
    UnitRotation(m.m, 3, q);
    return MultiplyMatrix3TransposeVector(v, m, cJBVector3(v));
}

cJBQuaternion& MultiplyQuaternionsNormalized(cJBQuaternion& self, const cJBQuaternion& other) {
    self = Normalized(Hamilton(other, self));
    return self;
}

cJBQuaternion& MultiplyByConjugate(cJBQuaternion& self, const cJBQuaternion& other) {
    const cJBQuaternion conj{-other.x, -other.y, -other.z, other.w};
    self = Normalized(Hamilton(conj, self));
    return self;
}

cJBQuaternion& QuaternionFromVectors(cJBQuaternion& out, const cJBVector3& from, const cJBVector3& to) {
    cJBVector3 n;
    Normalize3(n, from.x, from.y, from.z);
    cJBVector3 h = from + to;
    const float hh = LengthSquared3(h);
    if (hh > kJBFloatEpsilon) {
        h *= 1.0f / std::sqrt(hh);
        const cJBVector3 axis = Cross3(n, h);
        out = {axis.x, axis.y, axis.z, Dot3(n, h)};
    } else if (n.x * n.x + n.z * n.z < n.x * n.x + n.y * n.y) {
        // Opposite directions: a half turn about any perpendicular axis.
        out = {n.y, -n.x, 0.0f, 0.0f};
    } else {
        out = {n.z, 0.0f, -n.x, 0.0f};
    }
    return out;
}

cJBMatrix3& MatrixFromQuaternion(cJBMatrix3& out, const cJBQuaternion& q) {
    UnitRotation(out.m, 3, q);
    return out;
}

cJBQuaternion& QuaternionFromMatrix(cJBQuaternion& out, const cJBMatrix3& m) {
    cJBQuaternion q;
    const float tr = m.At(0, 0) + m.At(1, 1) + m.At(2, 2);
    if (tr > 0.0f) {
        const float s = std::sqrt(tr + 1.0f);
        q.w = s / 2;
        const float f = 0.5f / s;
        q.x = (m.At(2, 1) - m.At(1, 2)) * f;
        q.y = (m.At(0, 2) - m.At(2, 0)) * f;
        q.z = (m.At(1, 0) - m.At(0, 1)) * f;
    } else {
        // Work from the largest diagonal element so that s stays large.
        int i = m.At(1, 1) > m.At(0, 0) ? 1 : 0;
        if (m.At(2, 2) > m.At(i, i))
            i = 2;
        const int j = (i + 1) % 3;
        const int k = (j + 1) % 3;
        const float s = std::sqrt(m.At(i, i) - (m.At(k, k) + m.At(j, j)) + 1.0f);
        const float f = 0.5f / s;
        q[i] = s / 2;
        q[j] = (m.At(i, j) + m.At(j, i)) * f;
        q[k] = (m.At(i, k) + m.At(k, i)) * f;
        q.w = (m.At(k, j) - m.At(j, k)) * f;
    }
    out = Normalized(q);
    return out;
}

cJBQuaternion& QuaternionFromEuler(cJBQuaternion& out, const cJBVector3& angles) {
    const float sx = std::sin(angles.x / 2), cx = std::cos(angles.x / 2);
    const float sy = std::sin(angles.y / 2), cy = std::cos(angles.y / 2);
    const float sz = std::sin(angles.z / 2), cz = std::cos(angles.z / 2);
    out = {sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
           sx * sy * sz + cx * cy * cz};
    return out;
}

cJBMatrix3& MatrixFromEuler(cJBMatrix3& out, float x, float y, float z) {
    const float sx = std::sin(x), cx = std::cos(x);
    const float sy = std::sin(y), cy = std::cos(y);
    const float sz = std::sin(z), cz = std::cos(z);
    out = {{cz * cy, sx * sy * cz - cx * sz, cx * sy * cz + sx * sz,  //
            sz * cy, sx * sy * sz + cx * cz, cx * sy * sz - sx * cz,  //
            -sy, sx * cy, cx * cy}};
    return out;
}

cJBVector3& EulerFromMatrix(cJBVector3& out, const cJBMatrix3& m) {
    const float c = std::sqrt(m.At(0, 0) * m.At(0, 0) + m.At(1, 0) * m.At(1, 0));
    const float y = std::atan2(-m.At(2, 0), c);
    // Gimbal lock (also when c is not a number): x and z turn about the same
    // axis, so all of it is put into x.
    if (!(c > 1.1920929e-5f))
        out = {std::atan2(-m.At(1, 2), m.At(1, 1)), y, 0.0f};
    else
        out = {std::atan2(m.At(2, 1), m.At(2, 2)), y, std::atan2(m.At(1, 0), m.At(0, 0))};
    return out;
}

cJBVector3& EulerFromQuaternion(cJBVector3& out, const cJBQuaternion& q) {
    cJBMatrix3 m;
    return EulerFromMatrix(out, MatrixFromQuaternion(m, q));
}

float HeadingFromQuaternion(const cJBQuaternion& q, const cJBVector3& forward, const cJBVector3& up) {
    cJBVector3 f = forward;
    cJBVector3 u = up;
    RotateVectorByQuaternion(f, q);
    RotateVectorByQuaternion(u, q);
    const float uu = u.x * u.x + u.y * u.y;
    const float ff = f.x * f.x + f.y * f.y;
    float vx, vy;
    if (uu > 100.0f * ff) {
        // Forward points nearly straight up or down: the tilted up vector
        // tells the heading better.
        const float inv = 1.0f / std::sqrt(uu);
        vx = -u.y * inv;
        vy = u.x * inv;
        if (f.x * vx + f.y * vy < 0.0f)
            vx = -vx, vy = -vy;
    } else {
        const float inv = 1.0f / std::sqrt(ff);
        vx = f.x * inv;
        vy = f.y * inv;
    }
    return std::atan2(-vx, vy);
}

cJBMatrix3& LookAtMatrix(cJBMatrix3& out, const cJBVector3& forward, const cJBVector3& up) {
    cJBVector3 f, u;
    Normalize3(f, forward.x, forward.y, forward.z);
    Normalize3(u, up.x, up.y, up.z);
    float w = Dot3(u, f);
    if (std::fabs(w) > 0.999f) {
        const int k = std::fabs(f.x) < std::fabs(f.y) ? 1 : 0;
        if (std::fabs(f[k]) < std::fabs(f.z)) {
            const float inv = 1.0f / std::sqrt(f.x * f.x + f.z * f.z);
            u = {f.z * inv, 0.0f, -f.x * inv};
        } else {
            const float inv = 1.0f / std::sqrt(f.x * f.x + f.y * f.y);
            u = {f.y * inv, -f.x * inv, 0.0f};
        }
        w = 0.0f;
    }
    const cJBVector3 t = u - w * f;
    Normalize3(u, t.x, t.y, t.z);
    cJBVector3 r;
    const cJBVector3 c1 = Cross3(f, u);
    Normalize3(r, c1.x, c1.y, c1.z);
    const cJBVector3 c2 = Cross3(r, f);
    Normalize3(u, c2.x, c2.y, c2.z);
    out = {{r.x, f.x, u.x, r.y, f.y, u.y, r.z, f.z, u.z}};
    return out;
}

cJBQuaternion& AxisAngleToQuaternion(cJBQuaternion& out, const float* axis, int stride, float angle) {
    const float ax = axis[0], ay = axis[stride], az = axis[2 * stride];
    const float len = std::sqrt(ax * ax + ay * ay + az * az);
    if (len == 0.0f) {
        // No axis, no rotation: the identity rather than NaNs.
        out = cJBQuaternion{};
        return out;
    }
    const float s = std::sin(angle / 2) / len;
    out = {ax * s, ay * s, az * s, std::cos(angle / 2)};
    return out;
}

cJBQuaternion& InvertQuaternion(cJBQuaternion& out, const cJBQuaternion& q) {
    const float inv = 1.0f / (q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    out = {-q.x * inv, -q.y * inv, -q.z * inv, q.w * inv};
    return out;
}

cJBQuaternion& MultiplyQuaternions(cJBQuaternion& out, const cJBQuaternion& a, const cJBQuaternion& b) {
    out = Hamilton(a, b);
    return out;
}

cJBVector3& QuaternionRotateVector(cJBVector3& out, const cJBVector3& v, const cJBQuaternion& q) {
    cJBMatrix3 m;
    GeneralRotation(m.m, 3, q);
    out = Apply(m, v);
    return out;
}

float* MatrixFromQuaternionInto(float* out, int stride, const cJBQuaternion& q) {
    GeneralRotation(out, stride, q);
    return out;
}

cJBQuaternion& SlerpQuaternion(cJBQuaternion& out, float t, const cJBQuaternion& a, const cJBQuaternion& b) {
    const float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // a and -a are the same rotation; start from whichever is nearer b.
    const float sigma = c < 0.0f ? -1.0f : 1.0f;
    const float ac = std::fabs(c);
    cJBQuaternion r;
    if (ac < 0.95f) {
        const float theta = std::atan2(std::sqrt(1.0f - c * c), ac);
        cJBQuaternion o;
        for (int i = 0; i < 4; ++i)
            o[i] = b[i] - c * a[i];
        const float olen = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z + o.w * o.w);
        const float ka = sigma * std::cos(t * theta);
        const float ko = std::sin(t * theta) / olen;
        for (int i = 0; i < 4; ++i)
            r[i] = ka * a[i] + ko * o[i];
    } else {
        // Nearly equal: a normalised linear blend is accurate and avoids
        // dividing by a vanishing sine.
        for (int i = 0; i < 4; ++i)
            r[i] = t * b[i] + (1.0f - t) * sigma * a[i];
        r = Normalized(r);
    }
    out = r;
    return out;
}

float* RotationMatrixX(float* out, int stride, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    float* r0 = out;
    float* r1 = out + stride;
    float* r2 = out + 2 * stride;
    r0[0] = 1, r0[1] = 0, r0[2] = 0;
    r1[0] = 0, r1[1] = c, r1[2] = -s;
    r2[0] = 0, r2[1] = s, r2[2] = c;
    return out;
}

float* RotationMatrixY(float* out, int stride, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    float* r0 = out;
    float* r1 = out + stride;
    float* r2 = out + 2 * stride;
    r0[0] = c, r0[1] = 0, r0[2] = s;
    r1[0] = 0, r1[1] = 1, r1[2] = 0;
    r2[0] = -s, r2[1] = 0, r2[2] = c;
    return out;
}

cJBEulerAngles& EulerFromMatrixOrdered(cJBEulerAngles& out, const float* m, uint32_t order) {
    // Axis fields come from outside data (animation files); an index of 3
    // would read past the 3x3 block, so each is taken modulo 3.
    const int i = static_cast<int>((order & 0xFF) % 3);
    const int j = static_cast<int>(((order >> 8) & 0xFF) % 3);
    const uint32_t h = (order >> 16) & 3;
    const float mult = static_cast<float>(static_cast<int8_t>(order >> 24));
    const float eps = Epsilon(8);
    auto at = [m](int r, int c) { return m[3 * r + c]; };
    float a0, a1, a2;
    if ((order & 3) == h) {
        const int k = static_cast<int>(((order >> 20) & 3) % 3);
        const float s = std::sqrt(at(i, j) * at(i, j) + at(i, k) * at(i, k));
        a1 = std::atan2(s, at(i, i));
        if (eps < std::fabs(s)) {
            a0 = std::atan2(at(i, j), at(i, k));
            a2 = std::atan2(at(j, i), -at(k, i));
        } else {
            a0 = std::atan2(-at(j, k), at(j, j));
            a2 = 0.0f;
        }
    } else {
        const int k = static_cast<int>(h % 3);
        const float c = std::sqrt(at(j, i) * at(j, i) + at(i, i) * at(i, i));
        a1 = std::atan2(-at(k, i), c);
        if (eps < std::fabs(c)) {
            a0 = std::atan2(at(k, j), at(k, k));
            a2 = std::atan2(at(j, i), at(i, i));
        } else {
            a0 = std::atan2(-at(j, k), at(j, j));
            a2 = 0.0f;
        }
    }
    out = {mult * a0, mult * a1, mult * a2, order};
    return out;
}

cJBEulerAngles& EulerFromQuaternionOrdered(cJBEulerAngles& out, const cJBQuaternion& q, uint32_t order) {
    float m[9];
    MatrixFromQuaternionInto(m, 3, q);
    return EulerFromMatrixOrdered(out, m, order);
}
