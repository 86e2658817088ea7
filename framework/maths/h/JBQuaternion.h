#pragma once
// Quaternions and rotations. A unit quaternion q = (x, y, z, w) rotates v as
// q*v*q^-1 (Hamilton product); composing "a, then b" is the product b*a. The
// frame is right-handed and angles are radians. Euler angles (x, y, z) are
// rotations about X, then Y, then Z: R = Rz(z)*Ry(y)*Rx(x).

#include <cstdint>

#include "framework/maths/h/JBMatrix.h"
#include "framework/maths/h/JBVector.h"

// Default-constructed quaternions are the identity rotation.
struct cJBQuaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
};

cJBVector3& RotateVectorByQuaternion(cJBVector3& v, const cJBQuaternion& q);         // v = R(q)*v
cJBVector3& InverseRotateVectorByQuaternion(cJBVector3& v, const cJBQuaternion& q);  // v = R(q)^T*v
// self = normalize(other*self): self, then other.
cJBQuaternion& MultiplyQuaternionsNormalized(cJBQuaternion& self, const cJBQuaternion& other);
// self = normalize(conj(other)*self).
cJBQuaternion& MultiplyByConjugate(cJBQuaternion& self, const cJBQuaternion& other);
// Shortest-arc rotation taking the unit direction from onto the unit
// direction to. For opposite directions the result is a half turn about a
// perpendicular axis, not normalised (w = 0).
cJBQuaternion& QuaternionFromVectors(cJBQuaternion& out, const cJBVector3& from, const cJBVector3& to);
cJBMatrix3& MatrixFromQuaternion(cJBMatrix3& out, const cJBQuaternion& q);
cJBQuaternion& QuaternionFromMatrix(cJBQuaternion& out, const cJBMatrix3& m);
cJBQuaternion& QuaternionFromEuler(cJBQuaternion& out, const cJBVector3& angles);
cJBMatrix3& MatrixFromEuler(cJBMatrix3& out, float x, float y, float z);
// Inverse of MatrixFromEuler; in gimbal lock z is 0 and the rest goes to x.
cJBVector3& EulerFromMatrix(cJBVector3& out, const cJBMatrix3& m);
cJBVector3& EulerFromQuaternion(cJBVector3& out, const cJBQuaternion& q);
// Heading about +Z of the rotated forward direction; 0 faces +Y and grows
// counter-clockwise.
float HeadingFromQuaternion(const cJBQuaternion& q, const cJBVector3& forward, const cJBVector3& up);
// Orthonormal rotation with columns right, forward, up (right = forward x up).
cJBMatrix3& LookAtMatrix(cJBMatrix3& out, const cJBVector3& forward, const cJBVector3& up);

// The animation toolkit. Matrices are float arrays with a row stride, so the
// upper-left block of a 4x4 matrix can be written as well as a 3x3 one:
// element (r, c) at index stride*r + c. Quaternions need not be unit length.

// Axis components at axis[0], axis[stride], axis[2*stride].
cJBQuaternion& AxisAngleToQuaternion(cJBQuaternion& out, const float* axis, int stride, float angle);
// conj(q) / |q|^2.
cJBQuaternion& InvertQuaternion(cJBQuaternion& out, const cJBQuaternion& q);
// out = a*b, not normalised: b is applied first, then a.
cJBQuaternion& MultiplyQuaternions(cJBQuaternion& out, const cJBQuaternion& a, const cJBQuaternion& b);
cJBVector3& QuaternionRotateVector(cJBVector3& out, const cJBVector3& v, const cJBQuaternion& q);
float* MatrixFromQuaternionInto(float* out, int stride, const cJBQuaternion& q);
cJBQuaternion& SlerpQuaternion(cJBQuaternion& out, float t, const cJBQuaternion& a, const cJBQuaternion& b);
float* RotationMatrixX(float* out, int stride, float angle);
float* RotationMatrixY(float* out, int stride, float angle);

// An Euler axis order: byte 0 the first axis i, byte 1 the axis j, bits 16-17
// the repeated axis h, bits 20-21 the axis k, byte 3 a signed multiplier.
constexpr uint32_t MakeEulerOrder(uint32_t i, uint32_t j, uint32_t h, uint32_t k, int8_t multiplier) {
    return (i & 0xFF) | ((j & 0xFF) << 8) | ((h & 3) << 16) | ((k & 3) << 20) |
           (static_cast<uint32_t>(static_cast<uint8_t>(multiplier)) << 24);
}
// Angles (a0, a1, a2) times the multiplier, and the order code in the fourth
// word. m is a 3x3 matrix (stride 3).
struct cJBEulerAngles {
    float a0 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    uint32_t order = 0;
};
cJBEulerAngles& EulerFromMatrixOrdered(cJBEulerAngles& out, const float* m, uint32_t order);
cJBEulerAngles& EulerFromQuaternionOrdered(cJBEulerAngles& out, const cJBQuaternion& q, uint32_t order);
