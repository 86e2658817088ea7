#include "framework/maths/h/JBTransform.h"

#include <cmath>

#include "framework/maths/h/JBFloat.h"

namespace {

constexpr uint32_t kLinearBits = kJBXformRotation | kJBXformScale | kJBXformNonUniformScale | kJBXformGeneral;

float ColumnLength(const cJBMatrix3& m, int c) { return Length3(m.Column(c)); }

}  // namespace

// ---- cJBRigidTransform ----

cJBMatrix3& cJBRigidTransform::GetRotationMatrix(cJBMatrix3& out) const { return MatrixFromQuaternion(out, rotation); }

cJBVector3& cJBRigidTransform::RotateVector(cJBVector3& v) const { return RotateVectorByQuaternion(v, rotation); }

cJBVector3& cJBRigidTransform::InverseRotateVector(cJBVector3& v) const {
    return InverseRotateVectorByQuaternion(v, rotation);
}

cJBVector3& cJBRigidTransform::TransformPoint(cJBVector3& p) const {
    RotateVectorByQuaternion(p, rotation);
    p += translation;
    return p;
}

cJBVector3& cJBRigidTransform::InverseTransformPoint(cJBVector3& p) const {
    p -= translation;
    return InverseRotateVectorByQuaternion(p, rotation);
}

cJBPlane& cJBRigidTransform::TransformPlane(cJBPlane& plane) const {
    cJBVector3 n = plane.Normal();
    RotateVectorByQuaternion(n, rotation);
    plane.SetNormal(n);
    plane.d -= Dot3(n, translation);
    return plane;
}

cJBRigidTransform& cJBRigidTransform::Invert() {
    rotation = {-rotation.x, -rotation.y, -rotation.z, rotation.w};
    RotateVectorByQuaternion(translation, rotation);
    translation = -translation;
    return *this;
}

cJBRigidTransform& cJBRigidTransform::Compose(const cJBRigidTransform& other) {
    MultiplyQuaternionsNormalized(rotation, other.rotation);
    other.TransformPoint(translation);
    return *this;
}

cJBMatrix4& cJBRigidTransform::ToMatrix4(cJBMatrix4& out) const {
    cJBMatrix3 r;
    GetRotationMatrix(r);
    return Matrix4FromRotationScaleTranslation(r, {1, 1, 1}, translation, out);
}

// ---- cJBMatrix4x3 ----

cJBVector3& cJBMatrix4x3::TransformPoint(cJBVector3& out, const cJBVector3& p) const {
    if (flags & kLinearBits)
        MultiplyMatrix3Vector(out, linear, p);
    else
        out = p;
    out += translation;
    return out;
}

cJBVector3& cJBMatrix4x3::RotateVector(cJBVector3& out, const cJBVector3& v) const {
    if (flags & kLinearBits)
        return MultiplyMatrix3Vector(out, linear, v);
    out = v;
    return out;
}

cJBVector3& cJBMatrix4x3::TransposeRotateVector(cJBVector3& out, const cJBVector3& v) const {
    if (flags & kLinearBits)
        return MultiplyMatrix3TransposeVector(out, linear, v);
    out = v;
    return out;
}

cJBMatrix3& cJBMatrix4x3::GetInverseLinear(cJBMatrix3& out) const {
    if (!(flags & kLinearBits)) {
        out = linear;
    } else if (!(flags & (kJBXformGeneral | kJBXformScale))) {
        // Without scale or shear the block is orthonormal.
        TransposeMatrix3(out, linear);
    } else if (!(flags & (kJBXformGeneral | kJBXformNonUniformScale))) {
        // s*R: the inverse is R^T/s, i.e. the transpose over s^2.
        const float s = GetUniformScale();
        TransposeMatrix3(out, linear);
        const float k = 1.0f / (s * s);
        for (float& e : out.m)
            e *= k;
    } else {
        InvertMatrix3(out, linear);
    }
    return out;
}

cJBVector3& cJBMatrix4x3::InverseTransformPoint(cJBVector3& out, const cJBVector3& p) const {
    if (!(flags & kLinearBits)) {
        out = p - translation;
    } else if (flags & (kJBXformScale | kJBXformGeneral)) {
        cJBMatrix3 inv;
        GetInverseLinear(inv);
        cJBVector3 a, b;
        MultiplyMatrix3Vector(a, inv, p);
        MultiplyMatrix3Vector(b, inv, translation);
        out = a - b;
    } else {
        cJBVector3 a, b;
        MultiplyMatrix3TransposeVector(a, linear, p);
        MultiplyMatrix3TransposeVector(b, linear, translation);
        out = a - b;
    }
    return out;
}

cJBVector3& cJBMatrix4x3::InverseRotateVector(cJBVector3& out, const cJBVector3& v) const {
    if (!(flags & kLinearBits)) {
        out = v;
    } else if (flags & (kJBXformScale | kJBXformGeneral)) {
        cJBMatrix3 inv;
        GetInverseLinear(inv);
        MultiplyMatrix3Vector(out, inv, cJBVector3(v));
    } else {
        MultiplyMatrix3TransposeVector(out, linear, cJBVector3(v));
    }
    return out;
}

cJBPlane& cJBMatrix4x3::TransformPlane(cJBPlane& out, const cJBPlane& plane) const {
    // Normals transform by the inverse transpose so they stay perpendicular
    // to the plane under scale and shear.
    cJBMatrix3 inv;
    GetInverseLinear(inv);
    cJBVector3 n;
    MultiplyMatrix3TransposeVector(n, inv, plane.Normal());
    const float d = plane.d - Dot3(n, translation);
    out.SetNormal(n);
    out.d = d;
    return out;
}

cJBMatrix4x3& cJBMatrix4x3::Invert() {
    cJBMatrix3 inv;
    GetInverseLinear(inv);
    linear = inv;
    cJBVector3 t;
    MultiplyMatrix3Vector(t, linear, translation);
    translation = -t;
    return *this;
}

cJBMatrix4x3& cJBMatrix4x3::Compose(const cJBMatrix4x3& other) {
    const cJBVector3 t = translation;
    cJBVector3 moved;
    other.TransformPoint(moved, t);
    // A block whose flags say identity is taken as the identity.
    if (!(flags & kLinearBits))
        linear = other.flags & kLinearBits ? other.linear : cJBMatrix3{};
    else if (other.flags & kLinearBits)
        MultiplyMatrix3(linear, linear, other.linear);
    flags |= other.flags;
    translation = moved;
    return *this;
}

cJBMatrix4x3& cJBMatrix4x3::ApplyRigidTransform(const cJBRigidTransform& rigid) {
    cJBMatrix3 r;
    rigid.GetRotationMatrix(r);
    if (flags & kLinearBits)
        MultiplyMatrix3(linear, linear, r);
    else
        linear = r;
    flags |= kJBXformTranslation | kJBXformRotation;
    rigid.TransformPoint(translation);
    return *this;
}

cJBMatrix4x3& cJBMatrix4x3::SetRotation(const cJBQuaternion& q) {
    flags = (flags & kJBXformTranslation) | kJBXformRotation;
    MatrixFromQuaternion(linear, q);
    return *this;
}

cJBMatrix4x3& cJBMatrix4x3::SetRotationScaled(const cJBQuaternion& q, float scale) {
    SetRotation(q);
    if (FloatsDifferUlp(scale, 1.0f)) {
        flags |= kJBXformScale;
        for (float& e : linear.m)
            e *= scale;
    }
    return *this;
}

cJBMatrix4x3& cJBMatrix4x3::SetScale(float sx, float sy, float sz) {
    flags = (flags & kJBXformTranslation) | kJBXformScale | kJBXformNonUniformScale;
    Matrix3FromScale(linear, sx, sy, sz);
    return *this;
}

cJBMatrix4x3& cJBMatrix4x3::SetFromMatrix4(const cJBMatrix4& m4) {
    flags = kJBXformAll;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            linear.At(r, c) = m4.At(r, c);
    translation = m4.Translation();
    return *this;
}

cJBMatrix4& cJBMatrix4x3::ToMatrix4(cJBMatrix4& out) const {
    cJBMatrix3 m;  // identity
    if (flags & kLinearBits)
        m = linear;
    return Matrix4FromRotationScaleTranslation(m, {1, 1, 1}, translation, out);
}

cJBVector3& cJBMatrix4x3::GetScale(cJBVector3& out) const {
    if (!(flags & kJBXformScale)) {
        out = {1, 1, 1};
    } else if (!(flags & kJBXformNonUniformScale)) {
        const float s = ColumnLength(linear, 0);
        out = {s, s, s};
    } else {
        out = {ColumnLength(linear, 0), ColumnLength(linear, 1), ColumnLength(linear, 2)};
    }
    return out;
}

float cJBMatrix4x3::GetUniformScale() const {
    if (!(flags & kJBXformScale))
        return 1.0f;
    return ColumnLength(linear, 0);
}

cJBMatrix3& cJBMatrix4x3::GetRotationOnly(cJBMatrix3& out) const {
    out = linear;
    if (flags & kJBXformScale) {
        cJBVector3 s;
        GetScale(s);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                out.At(r, c) /= s[c];
    }
    return out;
}
