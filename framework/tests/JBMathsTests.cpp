#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "framework/io/h/XKStream.h"
#include "framework/maths/h/JBFloat.h"
#include "framework/maths/h/JBMathsStream.h"
#include "framework/maths/h/JBMatrix.h"
#include "framework/maths/h/JBQuaternion.h"
#include "framework/maths/h/JBTransform.h"
#include "framework/maths/h/JBVector.h"
#include "framework/maths/h/XKSmoothedValue.h"

namespace {

constexpr float kTol = 1e-5f;

float FromBits(uint32_t bits) { return std::bit_cast<float>(bits); }

void ExpectNear(const cJBVector3& a, const cJBVector3& b, float tol = kTol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

template <class M>
void ExpectNearMatrix(const M& a, const M& b, float tol = kTol) {
    for (size_t i = 0; i < sizeof(a.m) / sizeof(a.m[0]); ++i)
        EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

// The same rotation, whichever of q and -q.
void ExpectSameRotation(const cJBQuaternion& a, const cJBQuaternion& b, float tol = kTol) {
    const float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    EXPECT_NEAR(std::fabs(d), 1.0f, tol);
}

cJBQuaternion AxisAngle(float x, float y, float z, float angle) {
    const float axis[3] = {x, y, z};
    cJBQuaternion q;
    return AxisAngleToQuaternion(q, axis, 1, angle);
}

cJBMatrix3 RotX(float a) {
    cJBMatrix3 m;
    RotationMatrixX(m.m, 3, a);
    return m;
}

cJBMatrix3 RotZ(float a) {
    cJBMatrix3 m;
    return MatrixFromEuler(m, 0, 0, a);
}

// ---- scalars ----

TEST(MathsFloat, UlpWindowIsAsymmetricAndSignedZerosAgree) {
    const uint32_t one = std::bit_cast<uint32_t>(1.0f);
    struct Case {
        float a, b;
        bool equal;
    } cases[] = {
        {0.0f, -0.0f, true},
        {1.0f, FromBits(one + 32), true},    // image(a) - image(b) = -32
        {1.0f, FromBits(one + 33), false},   // -33
        {FromBits(one + 31), 1.0f, true},    // +31
        {FromBits(one + 32), 1.0f, false},   // +32
        {FromBits(16), FromBits(0x80000000u | 15), true},    // across zero: 31
        {FromBits(16), FromBits(0x80000000u | 16), false},   // 32
        {FromBits(0x80000000u | 16), FromBits(16), true},    // -32
        {1.0f, -1.0f, false},
        {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), false},  // wraps
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloatsEqualUlp(c.a, c.b), c.equal) << c.a << " vs " << c.b;
        EXPECT_NE(FloatsDifferUlp(c.a, c.b), c.equal);
    }
    EXPECT_EQ(FloatOrderedImage(-0.0f), 0);
    EXPECT_LT(FloatOrderedImage(-1.0f), FloatOrderedImage(-0.5f));
}

TEST(MathsFloat, SignAndNearlyZero) {
    EXPECT_EQ(Sign(3.0f), 1.0f);
    EXPECT_EQ(Sign(-1e-30f), -1.0f);
    EXPECT_EQ(Sign(-0.0f), 0.0f);
    EXPECT_EQ(Sign(std::nanf("")), 0.0f);
    EXPECT_TRUE(IsNearlyZero(FromBits(0x2F03126F)));
    EXPECT_TRUE(IsNearlyZero(-FromBits(0x2F03126F)));
    EXPECT_FALSE(IsNearlyZero(FromBits(0x2F031270)));
    EXPECT_FLOAT_EQ(Epsilon(8), 6.0796738e-5f);
    EXPECT_EQ(Epsilon(0), 0.0f);
    EXPECT_FLOAT_EQ(Epsilon(23), (8388608.0f - 1.0f) / 4194304.0f);
}

TEST(MathsFloat, AngleWrappingEndsForEveryInput) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float in, out;
    } cases[] = {
        {0.0f, 0.0f},
        {-0.5f, kJBTwoPi - 0.5f},
        {7.0f, 7.0f - kJBTwoPi},
        {kJBTwoPi, 0.0f},
        {-3 * kJBTwoPi + 1.0f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(NormalizeAngle(c.in), c.out, 1e-5f) << c.in;
    EXPECT_EQ(NormalizeAngle(inf), inf);
    EXPECT_EQ(NormalizeAngle(-inf), -inf);
    EXPECT_TRUE(std::isnan(NormalizeAngle(std::nanf(""))));
    // Far beyond the point where adding 2*pi stops changing the value.
    for (float big : {1.5e8f, -1.5e8f, 3e38f, -3e38f}) {
        const float r = NormalizeAngle(big);
        EXPECT_GE(r, 0.0f) << big;
        EXPECT_LT(r, kJBTwoPi) << big;
    }

    EXPECT_NEAR(WrapAngleDifference(0.0f, 1.5f * kJBPi), -0.5f * kJBPi, 1e-5f);
    EXPECT_NEAR(WrapAngleDifference(6.0f, 0.2f), 0.2f + kJBTwoPi - 6.0f, 1e-5f);
    EXPECT_EQ(WrapAngleDifference(0.0f, kJBPi), -kJBPi);  // [-pi, pi): pi itself wraps
    EXPECT_EQ(WrapAngleDifference(0.0f, -kJBPi), -kJBPi);
    EXPECT_EQ(WrapAngleDifference(0.0f, inf), inf);
    const float r = WrapAngleDifference(-2e30f, 2e30f);
    EXPECT_GE(r, -kJBPi);
    EXPECT_LT(r, kJBPi);
}

TEST(MathsFloat, SaturatingConversions) {
    EXPECT_EQ(FloatToInt32Saturated(std::nanf("")), 0);
    EXPECT_EQ(FloatToInt32Saturated(3e9f), INT32_MAX);
    EXPECT_EQ(FloatToInt32Saturated(-3e9f), INT32_MIN);
    EXPECT_EQ(FloatToInt32Saturated(-2.7f), -2);
    EXPECT_EQ(FloatToUint32Saturated(-1.0f), 0u);
    EXPECT_EQ(FloatToUint32Saturated(5e9f), UINT32_MAX);
}

// ---- vectors and matrices ----

TEST(MathsVector, NormaliseAndCompare) {
    cJBVector3 v;
    ExpectNear(Normalize3(v, 3, 0, 4), {0.6f, 0, 0.8f});
    cJBVector4 q;
    Normalize4(q, 1, 1, 1, 1);
    EXPECT_FLOAT_EQ(q.w, 0.5f);
    cJBVector4 d;
    Subtract4(d, {5, 6, 7, 8}, {1, 2, 3, 4});
    EXPECT_EQ(d.x + d.y + d.z + d.w, 16.0f);
    EXPECT_FALSE(Vector3DiffersUlp({1, 2, 3}, {1, 2, 3}));
    EXPECT_TRUE(Vector3DiffersUlp({1, 2, 3}, {1, 2, 3.001f}));
    EXPECT_TRUE(Vector2DiffersUlp({1, 2}, {1.001f, 2}));
    ExpectNear(Cross3({1, 0, 0}, {0, 1, 0}), {0, 0, 1});  // right-handed
}

TEST(MathsMatrix, ProductAppliesFirstArgumentFirst) {
    // (out, a, b) stores b*a: rotate about X first, then about Z.
    const float x = 0.3f, z = 1.1f;
    cJBMatrix3 p, e;
    MultiplyMatrix3(p, RotX(x), RotZ(z));
    MatrixFromEuler(e, x, 0, z);
    ExpectNearMatrix(p, e);

    // In place: self = other*self, and out may alias an input.
    cJBMatrix3 s = RotX(x);
    MultiplyMatrix3InPlace(s, RotZ(z));
    ExpectNearMatrix(s, e);

    cJBMatrix2 r90, sc, m2;
    Matrix2FromAngle(r90, kJBHalfPi);
    Matrix2FromScale(sc, 2, 3);
    MultiplyMatrix2(m2, sc, r90);  // scale, then rotate: (x, y) -> (-3y, 2x)
    EXPECT_NEAR(m2.At(0, 1), -3.0f, kTol);
    EXPECT_NEAR(m2.At(1, 0), 2.0f, kTol);

    cJBMatrix4 t, rs, m4;
    Matrix4FromTranslation(t, {1, 2, 3});
    Matrix4FromRotationScaleTranslation(RotZ(kJBHalfPi), {2, 2, 2}, {0, 0, 0}, rs);
    MultiplyMatrix4(m4, rs, t);  // rotate and scale, then translate
    cJBVector3 p1;
    ExpectNear(TransformPointMatrix4(p1, m4, {1, 0, 0}), {1, 4, 3});
    cJBMatrix4 m4b = rs;
    MultiplyMatrix4InPlace(m4b, t);
    ExpectNearMatrix(m4b, m4);
}

TEST(MathsMatrix, InverseOfRegularAndSingularMatrices) {
    const cJBMatrix3 cases3[] = {
        RotZ(0.7f),
        {{2, 0, 0, 0, 3, 0, 0, 0, 4}},
        {{0, 1, 0, 0, 0, 1, 1, 0, 0}},     // needs pivoting on every row
        {{0, 2, 1, 1e-3f, 0, 5, 7, 1, 0}},  // small leading entries
        {{1, 2, 3, 0, 1, 4, 5, 6, 0}},
    };
    for (const cJBMatrix3& m : cases3) {
        cJBMatrix3 inv, prod;
        InvertMatrix3(inv, m);
        MultiplyMatrix3(prod, inv, m);
        ExpectNearMatrix(prod, cJBMatrix3{}, 1e-4f);
    }
    const cJBMatrix4 cases4[] = {
        {{1, 2, 0, 4, 0, 1, 3, 5, 2, 0, 1, 6, 0, 0, 0, 1}},
        {{0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 2, 0, 3, 0, 0}},
        {{4, -2, 1, 3, 3, 6, -4, 2, 2, 1, 8, -5, 1, 2, 3, 4}},
    };
    for (const cJBMatrix4& m : cases4) {
        cJBMatrix4 inv, prod;
        InvertMatrix4(inv, m);
        MultiplyMatrix4(prod, m, inv);
        ExpectNearMatrix(prod, cJBMatrix4{}, 1e-4f);
    }
    // Singular: nine (sixteen) zeros, not an error; also when the input is
    // the output.
    cJBMatrix3 sing = {{1, 2, 3, 2, 4, 6, 0, 1, 1}};
    InvertMatrix3(sing, sing);
    ExpectNearMatrix(sing, cJBMatrix3{{0, 0, 0, 0, 0, 0, 0, 0, 0}}, 0.0f);
    cJBMatrix4 sing4 = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}}, out4;
    InvertMatrix4(out4, sing4);
    for (float e : out4.m)
        EXPECT_EQ(e, 0.0f);
}

TEST(MathsMatrix, ElementwiseOperationsAndTolerance) {
    cJBMatrix3 a = {{1, -2, 3, -4, 5, -6, 7, -8, 9}}, t, abs;
    TransposeMatrix3(t, a);
    EXPECT_EQ(t.At(0, 1), -4.0f);
    AbsMatrix3(abs, a);
    AddMatrix3(a, abs);  // negatives cancel
    EXPECT_EQ(a.At(0, 1), 0.0f);
    EXPECT_EQ(a.At(2, 2), 18.0f);
    SubtractMatrix3(a, abs);
    EXPECT_EQ(a.At(2, 1), -8.0f);

    cJBMatrix4 m4 = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}, t4;
    TransposeMatrix4(t4, m4);
    EXPECT_EQ(t4.At(3, 0), 4.0f);
    TransposeMatrix4(t4, t4);
    EXPECT_TRUE(Matrix4EqualsUlp(t4, m4));
    t4.m[7] = std::nextafter(t4.m[7], 100.0f);
    EXPECT_TRUE(Matrix4EqualsUlp(t4, m4));
    t4.m[7] = 8.01f;
    EXPECT_FALSE(Matrix4EqualsUlp(t4, m4));
    cJBMatrix3 b = RotZ(0.5f), c = b;
    c.m[8] = -c.m[8];
    EXPECT_TRUE(Matrix3EqualsUlp(b, b));
    EXPECT_FALSE(Matrix3EqualsUlp(b, c));
}

// ---- quaternions ----

TEST(MathsQuaternion, RotationConventions) {
    // A quarter turn about +Z takes +X to +Y (right-handed).
    const cJBQuaternion qz = AxisAngle(0, 0, 2, kJBHalfPi);  // axis length is divided out
    cJBVector3 v{1, 0, 0};
    ExpectNear(RotateVectorByQuaternion(v, qz), {0, 1, 0});
    ExpectNear(InverseRotateVectorByQuaternion(v, qz), {1, 0, 0});

    cJBMatrix3 m;
    MatrixFromQuaternion(m, qz);
    ExpectNearMatrix(m, RotZ(kJBHalfPi));

    // The non-unit forms scale by |q|^2.
    const cJBQuaternion q2{qz.x * 2, qz.y * 2, qz.z * 2, qz.w * 2};
    cJBVector3 out;
    ExpectNear(QuaternionRotateVector(out, {1, 0, 0}, q2), {0, 4, 0});
    float m4[16] = {};
    MatrixFromQuaternionInto(m4, 4, q2);
    EXPECT_NEAR(m4[4 * 1 + 0], 4.0f, kTol);
    EXPECT_NEAR(m4[4 * 2 + 2], 4.0f, kTol);
    EXPECT_EQ(m4[3], 0.0f);  // outside the block: untouched

    // Composition: MultiplyQuaternionsNormalized is "this, then other";
    // MultiplyQuaternions(out, a, b) applies b first.
    const cJBQuaternion qx = AxisAngle(1, 0, 0, kJBHalfPi);
    cJBQuaternion c = qx;
    MultiplyQuaternionsNormalized(c, qz);
    cJBVector3 x{1, 0, 0};
    ExpectNear(RotateVectorByQuaternion(x, c), {0, 1, 0});  // x stays under qx, then goes to y under qz
    cJBQuaternion c2;
    MultiplyQuaternions(c2, qz, qx);
    ExpectSameRotation(c, c2);
    cJBQuaternion back = c;
    MultiplyByConjugate(back, qz);
    ExpectSameRotation(back, qx);

    cJBQuaternion inv;
    InvertQuaternion(inv, q2);
    cJBQuaternion one;
    MultiplyQuaternions(one, inv, q2);
    EXPECT_NEAR(one.w, 1.0f, kTol);
    EXPECT_NEAR(std::fabs(one.x) + std::fabs(one.y) + std::fabs(one.z), 0.0f, kTol);

    const float zeroAxis[3] = {0, 0, 0};
    cJBQuaternion id;
    AxisAngleToQuaternion(id, zeroAxis, 1, 1.0f);
    EXPECT_EQ(id.w, 1.0f);
}

TEST(MathsQuaternion, MatrixRoundTripsIncludingHalfTurns) {
    const cJBQuaternion cases[] = {
        AxisAngle(1, 2, 3, 0.4f), AxisAngle(0, 1, 0, kJBPi),    AxisAngle(1, 0, 0, kJBPi),
        AxisAngle(0, 0, 1, kJBPi), AxisAngle(1, 1, 0, 3.0f),    AxisAngle(-1, 2, -3, 2.5f),
        cJBQuaternion{},
    };
    for (const cJBQuaternion& q : cases) {
        cJBMatrix3 m;
        cJBQuaternion back;
        QuaternionFromMatrix(back, MatrixFromQuaternion(m, q));
        ExpectSameRotation(back, q);
        EXPECT_NEAR(back.x * back.x + back.y * back.y + back.z * back.z + back.w * back.w, 1.0f, kTol);
    }
}

TEST(MathsQuaternion, EulerAngles) {
    const cJBVector3 cases[] = {{0.3f, -0.2f, 1.0f}, {-2.0f, 1.2f, 3.0f}, {0, 0, 0}, {1.0f, 0.0f, -0.5f}};
    for (const cJBVector3& a : cases) {
        cJBQuaternion q;
        cJBMatrix3 fromQ, fromE;
        QuaternionFromEuler(q, a);
        MatrixFromQuaternion(fromQ, q);
        MatrixFromEuler(fromE, a.x, a.y, a.z);
        ExpectNearMatrix(fromQ, fromE);
        cJBVector3 back;
        ExpectNear(EulerFromMatrix(back, fromE), a, 1e-4f);
        ExpectNear(EulerFromQuaternion(back, q), a, 1e-4f);
    }
    // Exactly a quarter turn about Y: z is 0 and the rest is folded into x.
    cJBMatrix3 lock;
    MatrixFromEuler(lock, 0.3f, kJBHalfPi, 0.5f);
    cJBVector3 e;
    EulerFromMatrix(e, lock);
    EXPECT_EQ(e.z, 0.0f);
    cJBMatrix3 again;
    MatrixFromEuler(again, e.x, e.y, e.z);
    ExpectNearMatrix(again, lock, 1e-4f);
}

TEST(MathsQuaternion, ShortestArc) {
    const cJBVector3 pairs[][2] = {
        {{1, 0, 0}, {0, 1, 0}},
        {{0, 0, 1}, {0.6f, 0, 0.8f}},
        {{0.48f, 0.6f, 0.64f}, {0, -1, 0}},
    };
    for (const auto& p : pairs) {
        cJBQuaternion q;
        QuaternionFromVectors(q, p[0], p[1]);
        cJBVector3 v = p[0];
        ExpectNear(RotateVectorByQuaternion(v, q), p[1]);
    }
    // Opposite directions: a half turn about a perpendicular axis, w = 0.
    const cJBVector3 opposite[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.6f, 0.8f, 0}};
    for (const cJBVector3& from : opposite) {
        cJBQuaternion q;
        QuaternionFromVectors(q, from, -from);
        EXPECT_EQ(q.w, 0.0f);
        EXPECT_NEAR(q.x * from.x + q.y * from.y + q.z * from.z, 0.0f, kTol);
        cJBVector3 v = from;
        ExpectNear(RotateVectorByQuaternion(v, q), -from);
    }
}

TEST(MathsQuaternion, HeadingAndLookAt) {
    const cJBVector3 forward{0, 1, 0}, up{0, 0, 1};
    for (float h : {0.0f, 0.5f, 2.0f, -1.0f}) {
        const cJBQuaternion q = AxisAngle(0, 0, 1, h);
        EXPECT_NEAR(HeadingFromQuaternion(q, forward, up), h, kTol);
        // Pitched straight up first: forward has no horizontal part left, so
        // the up vector decides and the result is still a real angle.
        cJBQuaternion pitched = AxisAngle(1, 0, 0, kJBHalfPi);
        MultiplyQuaternionsNormalized(pitched, q);
        const float hp = HeadingFromQuaternion(pitched, forward, up);
        EXPECT_TRUE(std::isfinite(hp));
        EXPECT_LE(std::fabs(hp), kJBPi);
    }

    struct Case {
        cJBVector3 forward, up;
    } cases[] = {
        {{0, 2, 0}, {0, 0, 1}}, {{1, 1, 0}, {0, 0.2f, 1}}, {{0, 0, 1}, {0, 0, 1}},  // up == forward
        {{1, 0, 0}, {-1, 0, 0}}, {{0, 1, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        cJBMatrix3 m, mt, prod;
        LookAtMatrix(m, c.forward, c.up);
        MultiplyMatrix3(prod, TransposeMatrix3(mt, m), m);
        ExpectNearMatrix(prod, cJBMatrix3{}, 1e-5f);
        cJBVector3 f;
        Normalize3(f, c.forward.x, c.forward.y, c.forward.z);
        ExpectNear(m.Column(1), f);
        ExpectNear(Cross3(m.Column(1), m.Column(2)), m.Column(0));  // right = forward x up
    }
    cJBMatrix3 m;
    LookAtMatrix(m, {0, 1, 0}, {0, 0, 1});
    ExpectNearMatrix(m, cJBMatrix3{});  // the rest frame: X right, Y forward, Z up
}

TEST(MathsQuaternion, Slerp) {
    const cJBQuaternion a = AxisAngle(0, 0, 1, 0.0f), b = AxisAngle(0, 0, 1, kJBHalfPi);
    cJBQuaternion r;
    ExpectSameRotation(SlerpQuaternion(r, 0.0f, a, b), a);
    ExpectSameRotation(SlerpQuaternion(r, 1.0f, a, b), b);
    ExpectSameRotation(SlerpQuaternion(r, 0.5f, a, b), AxisAngle(0, 0, 1, kJBPi / 4));
    // -a is the same rotation as a: the blend still takes the short way.
    const cJBQuaternion na{-a.x, -a.y, -a.z, -a.w};
    ExpectSameRotation(SlerpQuaternion(r, 0.5f, na, b), AxisAngle(0, 0, 1, kJBPi / 4));
    // Nearly equal inputs take the normalised linear blend.
    const cJBQuaternion c = AxisAngle(0, 0, 1, 0.1f);
    SlerpQuaternion(r, 0.5f, a, c);
    ExpectSameRotation(r, AxisAngle(0, 0, 1, 0.05f), 1e-4f);
    EXPECT_NEAR(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w, 1.0f, kTol);
}

TEST(MathsQuaternion, OrderedEulerAngles) {
    // Non-repeated axes X, Y, Z with the third axis in the h field.
    const uint32_t xyz = MakeEulerOrder(0, 1, 2, 0, 1);
    cJBMatrix3 m;
    MatrixFromEuler(m, 0.3f, -0.4f, 1.2f);
    cJBEulerAngles e;
    EulerFromMatrixOrdered(e, m.m, xyz);
    EXPECT_NEAR(e.a0, 0.3f, 1e-5f);
    EXPECT_NEAR(e.a1, -0.4f, 1e-5f);
    EXPECT_NEAR(e.a2, 1.2f, 1e-5f);
    EXPECT_EQ(e.order, xyz);
    const uint32_t negated = MakeEulerOrder(0, 1, 2, 0, -1);
    EulerFromMatrixOrdered(e, m.m, negated);
    EXPECT_NEAR(e.a2, -1.2f, 1e-5f);
    EXPECT_EQ(e.order, negated);

    cJBQuaternion q;
    QuaternionFromEuler(q, {0.3f, -0.4f, 1.2f});
    const cJBQuaternion q3{q.x * 3, q.y * 3, q.z * 3, q.w * 3};  // length does not matter
    cJBEulerAngles fromQ;
    EulerFromQuaternionOrdered(fromQ, q3, xyz);
    EXPECT_NEAR(fromQ.a0 + fromQ.a1 + fromQ.a2, 0.3f - 0.4f + 1.2f, 1e-4f);

    // Repeated first axis (X, Y, X): a pure turn about Y is the middle angle.
    const uint32_t xyx = MakeEulerOrder(0, 1, 0, 2, 1);
    float ry[9];
    RotationMatrixY(ry, 3, 0.5f);
    EulerFromMatrixOrdered(e, ry, xyx);
    EXPECT_NEAR(e.a0, 0.0f, 1e-6f);
    EXPECT_NEAR(e.a1, 0.5f, 1e-6f);
    EXPECT_NEAR(e.a2, 0.0f, 1e-6f);
    // At the identity the sine vanishes: the fallback branch.
    const cJBMatrix3 id;
    EulerFromMatrixOrdered(e, id.m, xyx);
    EXPECT_EQ(e.a1, 0.0f);
    EXPECT_EQ(e.a2, 0.0f);
    // Out-of-range axis fields stay inside the matrix.
    EulerFromMatrixOrdered(e, id.m, 0x00330303u);
    EXPECT_FALSE(std::isnan(e.a0));
}

// ---- placements ----

TEST(MathsRigidTransform, ComposeInvertAndPlanes) {
    cJBRigidTransform a{{1, 2, 3}, AxisAngle(0, 0, 1, 0.7f)};
    cJBRigidTransform b{{-4, 0.5f, 2}, AxisAngle(1, 1, 0, 1.1f)};
    const cJBVector3 p{0.3f, -1.2f, 2.5f};

    cJBVector3 seq = p;
    b.TransformPoint(a.TransformPoint(seq));
    cJBRigidTransform ab = a;
    ab.Compose(b);  // a, then b
    cJBVector3 composed = p;
    ExpectNear(ab.TransformPoint(composed), seq);

    cJBRigidTransform inv = ab;
    inv.Invert();
    ExpectNear(inv.TransformPoint(composed), p, 1e-5f);
    cJBVector3 q = seq;
    ExpectNear(ab.InverseTransformPoint(q), p, 1e-5f);

    cJBMatrix4 m4;
    ab.ToMatrix4(m4);
    cJBVector3 viaMatrix;
    ExpectNear(TransformPointMatrix4(viaMatrix, m4, p), seq);
    EXPECT_EQ(m4.m[15], 1.0f);

    // A point on a plane stays on the moved plane.
    cJBPlane plane{0, 0, 1, -2};  // z = 2
    const cJBVector3 on{5, -3, 2};
    a.TransformPlane(plane);
    cJBVector3 moved = on;
    EXPECT_NEAR(plane.Distance(a.TransformPoint(moved)), 0.0f, 1e-5f);

    cJBVector3 v{1, 0, 0};
    a.RotateVector(v);
    a.InverseRotateVector(v);
    ExpectNear(v, {1, 0, 0});
}

cJBMatrix4x3 Placement(int kind) {
    cJBMatrix4x3 m;
    m.translation = {1, -2, 3};
    m.flags = kJBXformTranslation;
    const cJBQuaternion q = AxisAngle(1, 2, 2, 0.8f);
    switch (kind) {
        case 0: break;                                     // translation only
        case 1: m.SetRotation(q); break;                   // rotation
        case 2: m.SetRotationScaled(q, 2.5f); break;       // uniform scale
        case 3: m.SetScale(2, 3, 0.5f); break;             // non-uniform
        case 4: {
            cJBMatrix4 g = {{1, 0.5f, 0, 4, 0.2f, 2, 0.3f, 5, 0, 0.1f, 1.5f, 6, 0, 0, 0, 1}};  // shear
            m.SetFromMatrix4(g);
            break;
        }
    }
    return m;
}

TEST(MathsMatrix4x3, InversesUndoTheTransformOnEveryPath) {
    const cJBVector3 p{0.7f, 1.5f, -2.0f};
    for (int kind = 0; kind < 5; ++kind) {
        SCOPED_TRACE(kind);
        const cJBMatrix4x3 m = Placement(kind);
        cJBVector3 out, back;
        m.TransformPoint(out, p);
        ExpectNear(m.InverseTransformPoint(back, out), p, 1e-4f);
        m.RotateVector(out, p);
        ExpectNear(m.InverseRotateVector(back, out), p, 1e-4f);

        cJBMatrix4x3 inv = m;
        inv.Invert();
        EXPECT_EQ(inv.flags, m.flags);
        m.TransformPoint(out, p);
        ExpectNear(inv.TransformPoint(back, out), p, 1e-4f);

        cJBMatrix4 m4;
        m.ToMatrix4(m4);
        m.TransformPoint(out, p);
        ExpectNear(TransformPointMatrix4(back, m4, p), out, 1e-5f);

        // Planes: a point on the plane stays on the mapped plane.
        const cJBPlane plane{0.3f, -0.5f, 0.8f, 1.2f};
        const cJBVector3 on{-4.0f, 0.0f, 0.0f};  // 0.3*-4 + 1.2 = 0
        cJBPlane moved;
        m.TransformPlane(moved, plane);
        m.TransformPoint(out, on);
        EXPECT_NEAR(moved.Distance(out), 0.0f, 1e-4f);
    }
}

TEST(MathsMatrix4x3, ComposeMatchesSequentialApplication) {
    const cJBVector3 p{0.7f, 1.5f, -2.0f};
    for (int first = 0; first < 5; ++first)
        for (int second = 0; second < 5; ++second) {
            const cJBMatrix4x3 a = Placement(first), b = Placement(second);
            cJBVector3 mid, expected, got;
            a.TransformPoint(mid, p);
            b.TransformPoint(expected, mid);
            cJBMatrix4x3 c = a;
            c.Compose(b);
            EXPECT_EQ(c.flags, a.flags | b.flags);
            ExpectNear(c.TransformPoint(got, p), expected, 1e-4f);
        }
    // A rigid transform applied after a scale.
    cJBMatrix4x3 m = Placement(3);
    const cJBRigidTransform r{{0, 1, 0}, AxisAngle(0, 0, 1, 0.5f)};
    cJBVector3 expected, got;
    m.TransformPoint(expected, p);
    r.TransformPoint(expected);
    m.ApplyRigidTransform(r);
    EXPECT_EQ(m.flags, kJBXformTranslation | kJBXformRotation | kJBXformScale | kJBXformNonUniformScale);
    ExpectNear(m.TransformPoint(got, p), expected, 1e-4f);
    // And onto a bare translation, whose block is the identity.
    cJBMatrix4x3 t = Placement(0);
    t.ApplyRigidTransform(r);
    t.TransformPoint(got, p);
    cJBVector3 e2 = p + cJBVector3{1, -2, 3};
    ExpectNear(got, r.TransformPoint(e2), 1e-5f);
}

TEST(MathsMatrix4x3, FlagsAndScale) {
    cJBMatrix4x3 m;
    m.flags = kJBXformTranslation;
    const cJBQuaternion q = AxisAngle(0, 1, 0, 0.6f);
    // A scale within the ULP window of 1 leaves the block a pure rotation.
    m.SetRotationScaled(q, std::nextafter(1.0f, 2.0f));
    EXPECT_EQ(m.flags, kJBXformTranslation | kJBXformRotation);
    cJBMatrix3 r;
    EXPECT_TRUE(Matrix3EqualsUlp(m.linear, MatrixFromQuaternion(r, q)));
    EXPECT_EQ(m.GetUniformScale(), 1.0f);

    m.SetRotationScaled(q, 3.0f);
    EXPECT_EQ(m.flags, kJBXformTranslation | kJBXformRotation | kJBXformScale);
    EXPECT_NEAR(m.GetUniformScale(), 3.0f, kTol);
    cJBVector3 s;
    ExpectNear(m.GetScale(s), {3, 3, 3});
    cJBMatrix3 rot;
    ExpectNearMatrix(m.GetRotationOnly(rot), r);

    // A uniform SetScale still counts as non-uniform.
    m.SetScale(2, 2, 2);
    EXPECT_EQ(m.flags, kJBXformTranslation | kJBXformScale | kJBXformNonUniformScale);
    m.SetScale(1, 2, 4);
    ExpectNear(m.GetScale(s), {1, 2, 4});
    ExpectNearMatrix(m.GetRotationOnly(rot), cJBMatrix3{});

    m.SetFromMatrix4(cJBMatrix4{});
    EXPECT_EQ(m.flags, kJBXformAll);
    cJBMatrix4x3 plain;
    ExpectNear(plain.GetScale(s), {1, 1, 1});
    cJBVector3 v;
    ExpectNear(plain.TransposeRotateVector(v, {1, 2, 3}), {1, 2, 3});
}

// ---- streams ----

TEST(MathsStream, RecordsRoundTripAndMatricesGoByColumns) {
    cXKMemoryStream s;
    cXKOStream& o = s;
    cXKIStream& in = s;
    const cJBMatrix3 m = {{1, 2, 3, 4, 5, 6, 7, 8, 9}};
    WriteVector4Alias(WriteVector4(WriteVector3(WriteVector2(o, {1, 2}), {3, 4, 5}), {6, 7, 8, 9}), {10, 11, 12, 13});
    WriteMatrix3(o, m);
    EXPECT_EQ(s.GetSize(), (2 + 3 + 4 + 4 + 9) * 4u);

    cJBVector2 v2;
    cJBVector3 v3;
    cJBVector4 v4, w4;
    ReadVector4(ReadFloat4(ReadVector3(ReadVector2(in, v2), v3), v4), w4);
    EXPECT_EQ(v2.y, 2.0f);
    ExpectNear(v3, {3, 4, 5}, 0.0f);
    EXPECT_EQ(v4.w, 9.0f);
    EXPECT_EQ(w4.x, 10.0f);
    float column[3];
    for (float& f : column)
        in.ReadFloat(&f);
    EXPECT_EQ(column[0], 1.0f);
    EXPECT_EQ(column[1], 4.0f);
    EXPECT_EQ(column[2], 7.0f);

    cXKMemoryStream s2;
    WriteMatrix3(s2, m);
    cJBMatrix3 back;
    ReadMatrix3(s2, back);
    EXPECT_TRUE(Matrix3EqualsUlp(back, m));
    EXPECT_FALSE(static_cast<cXKIStream&>(s2).IsEnd());
}

// ---- smoothed values ----

TEST(MathsSmoothed, ScalarSteps) {
    struct Case {
        float current, target, tolerance, minStep;
        uint32_t elapsed, duration;
        float expected;
    } cases[] = {
        {0, 10, 0.01f, 0.1f, 50, 10, 10 * 0.1f},     // proportional: 10 * 50 * 0.02 / 10
        {0, 10, 0.01f, 0.1f, 1000, 10, 10},          // step beyond the target: lands
        {0, 1, 0.01f, 0.25f, 1, 1000, 0.25f},        // step below tolerance: exactly the minimum
        {1, 0, 0.01f, 0.25f, 1, 1000, 0.75f},        // ... toward the target
        {0, 0.05f, 0.01f, 0.25f, 1, 1000, 0.05f},    // within tolerance: lands
        {0, 0.2f, 0.01f, 0.25f, 1, 1000, 0.2f},      // minimum step would overshoot: lands
        {3, 7, 0.01f, 0.25f, 5, 0, 7},               // no time base: arrives
    };
    for (const Case& c : cases) {
        cXKSmoothedValue v;
        v.current = c.current;
        v.target = c.target;
        v.tolerance = c.tolerance;
        v.minStep = c.minStep;
        v.duration = c.duration;
        v.Update(c.elapsed);
        EXPECT_NEAR(v.current, c.expected, 1e-6f) << c.current << " -> " << c.target;
    }
}

TEST(MathsSmoothed, AnglesTakeTheShortWayAndVectorsMoveAlongTheDiagonal) {
    cXKSmoothedValue a;
    a.current = 6.2f + kJBTwoPi;  // wrapped first
    a.target = 0.1f;
    a.duration = 1;
    a.tolerance = 1e-6f;
    a.UpdateAngle(10);  // 0.2 of the way
    const float d = 0.1f + kJBTwoPi - 6.2f;
    EXPECT_NEAR(a.current, 6.2f + 0.2f * d, 1e-4f);

    cXKSmoothedVector v;
    v.current = {0, 0, 0};
    v.target = {3, 0, 4};
    v.tolerance = 1.0f;
    v.minStep = 0.5f;
    v.duration = 1000;
    v.Update(1);  // proportional step far below tolerance: creeps by 0.5
    ExpectNear(v.current, {0.3f, 0, 0.4f});
    v.duration = 1;
    v.Update(100);  // step of twice the distance: lands
    ExpectNear(v.current, {3, 0, 4}, 0.0f);

    cXKSmoothedVector4 w;
    w.target = {1, 2, 3, 4};
    w.duration = 10;
    w.Update(250);  // half the way, component by component
    EXPECT_NEAR(w.current.w, 2.0f, 1e-5f);
    EXPECT_NEAR(w.current.x, 0.5f, 1e-5f);
}

}  // namespace
