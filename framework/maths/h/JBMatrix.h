#pragma once
// Matrix records of the maths layer. Storage is row-major (element (r, c) of
// an n x n matrix at index n*r + c) and vectors are columns: v' = M*v. A 4x4
// matrix keeps its translation in elements 3, 7 and 11, and every matrix the
// layer builds has the bottom row (0, 0, 0, 1).
//
// A product function called with (out, a, b) stores b*a: the transform that
// applies a first and then b. The in-place forms compute this = other*this.
// Out records may alias the inputs.

#include "framework/maths/h/JBVector.h"

// Default-constructed matrices are the identity.
struct cJBMatrix2 {
    float m[4] = {1, 0, 0, 1};

    float& At(int r, int c) { return m[2 * r + c]; }
    float At(int r, int c) const { return m[2 * r + c]; }
};

struct cJBMatrix3 {
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    float& At(int r, int c) { return m[3 * r + c]; }
    float At(int r, int c) const { return m[3 * r + c]; }
    cJBVector3 Column(int c) const { return {m[c], m[3 + c], m[6 + c]}; }
    cJBVector3 Row(int r) const { return {m[3 * r], m[3 * r + 1], m[3 * r + 2]}; }
};

struct cJBMatrix4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    float& At(int r, int c) { return m[4 * r + c]; }
    float At(int r, int c) const { return m[4 * r + c]; }
    cJBVector3 Translation() const { return {m[3], m[7], m[11]}; }
};

cJBMatrix2& Matrix2FromAngle(cJBMatrix2& out, float angle);  // (cos, -sin, sin, cos)
cJBMatrix2& Matrix2FromScale(cJBMatrix2& out, float sx, float sy);
cJBMatrix3& Matrix3FromScale(cJBMatrix3& out, float sx, float sy, float sz);
cJBMatrix4& Matrix4FromTranslation(cJBMatrix4& out, const cJBVector3& t);
// out = [m3 with column c multiplied by s_c, t; 0 0 0 1].
cJBMatrix4& Matrix4FromRotationScaleTranslation(const cJBMatrix3& m3, const cJBVector3& s, const cJBVector3& t,
                                                cJBMatrix4& out);

cJBMatrix2& MultiplyMatrix2(cJBMatrix2& out, const cJBMatrix2& a, const cJBMatrix2& b);  // b*a
cJBMatrix3& MultiplyMatrix3(cJBMatrix3& out, const cJBMatrix3& a, const cJBMatrix3& b);  // b*a
cJBMatrix4& MultiplyMatrix4(cJBMatrix4& out, const cJBMatrix4& a, const cJBMatrix4& b);  // b*a
cJBMatrix3& MultiplyMatrix3InPlace(cJBMatrix3& self, const cJBMatrix3& other);           // other*self
cJBMatrix4& MultiplyMatrix4InPlace(cJBMatrix4& self, const cJBMatrix4& other);           // other*self

cJBMatrix3& AddMatrix3(cJBMatrix3& self, const cJBMatrix3& other);
cJBMatrix3& SubtractMatrix3(cJBMatrix3& self, const cJBMatrix3& other);
cJBMatrix3& AbsMatrix3(cJBMatrix3& out, const cJBMatrix3& m);
cJBMatrix3& TransposeMatrix3(cJBMatrix3& out, const cJBMatrix3& m);
cJBMatrix4& TransposeMatrix4(cJBMatrix4& out, const cJBMatrix4& m);
// The inverse, or the zero matrix when the determinant is exactly 0.
cJBMatrix3& InvertMatrix3(cJBMatrix3& out, const cJBMatrix3& m);
cJBMatrix4& InvertMatrix4(cJBMatrix4& out, const cJBMatrix4& m);

// All elements agree under the ULP test (JBFloat.h).
bool Matrix3EqualsUlp(const cJBMatrix3& a, const cJBMatrix3& b);
bool Matrix4EqualsUlp(const cJBMatrix4& a, const cJBMatrix4& b);

// out = m*v, and out = m^T*v.
cJBVector3& MultiplyMatrix3Vector(cJBVector3& out, const cJBMatrix3& m, const cJBVector3& v);
cJBVector3& MultiplyMatrix3TransposeVector(cJBVector3& out, const cJBMatrix3& m, const cJBVector3& v);
// out = the point m*(p, 1), without the projective divide.
cJBVector3& TransformPointMatrix4(cJBVector3& out, const cJBMatrix4& m, const cJBVector3& p);
