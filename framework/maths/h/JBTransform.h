#pragma once
// The two placement records: the rigid transform (rotation and translation)
// and the flagged affine transform whose flags let operations take cheaper
// paths.

#include <cstdint>

#include "framework/maths/h/JBMatrix.h"
#include "framework/maths/h/JBQuaternion.h"
#include "framework/maths/h/JBVector.h"

// Maps p to R(q)*p + t. Default-constructed: the identity.
struct cJBRigidTransform {
    cJBVector3 translation;
    cJBQuaternion rotation;

    cJBMatrix3& GetRotationMatrix(cJBMatrix3& out) const;
    // The vector and point operations work in place.
    cJBVector3& RotateVector(cJBVector3& v) const;         // R(q)*v
    cJBVector3& InverseRotateVector(cJBVector3& v) const;  // R(q)^T*v
    cJBVector3& TransformPoint(cJBVector3& p) const;       // R(q)*p + t
    cJBVector3& InverseTransformPoint(cJBVector3& p) const;  // R(q)^T*(p - t)
    cJBPlane& TransformPlane(cJBPlane& plane) const;
    cJBRigidTransform& Invert();
    // This, then other.
    cJBRigidTransform& Compose(const cJBRigidTransform& other);
    cJBMatrix4& ToMatrix4(cJBMatrix4& out) const;
};

// What the linear block of a cJBMatrix4x3 may contain. Without any of the
// bits 2 to 16 it holds the identity.
constexpr uint32_t kJBXformTranslation = 1;
constexpr uint32_t kJBXformRotation = 2;
constexpr uint32_t kJBXformScale = 4;
constexpr uint32_t kJBXformNonUniformScale = 8;
constexpr uint32_t kJBXformGeneral = 16;
constexpr uint32_t kJBXformAll = 31;

// Maps p to M*p + t.
struct cJBMatrix4x3 {
    uint32_t flags = 0;
    cJBMatrix3 linear;
    cJBVector3 translation;

    cJBVector3& TransformPoint(cJBVector3& out, const cJBVector3& p) const;
    cJBVector3& RotateVector(cJBVector3& out, const cJBVector3& v) const;
    cJBVector3& TransposeRotateVector(cJBVector3& out, const cJBVector3& v) const;
    cJBMatrix3& GetInverseLinear(cJBMatrix3& out) const;
    cJBVector3& InverseTransformPoint(cJBVector3& out, const cJBVector3& p) const;
    cJBVector3& InverseRotateVector(cJBVector3& out, const cJBVector3& v) const;
    cJBPlane& TransformPlane(cJBPlane& out, const cJBPlane& plane) const;
    cJBMatrix4x3& Invert();
    // This, then other.
    cJBMatrix4x3& Compose(const cJBMatrix4x3& other);
    cJBMatrix4x3& ApplyRigidTransform(const cJBRigidTransform& rigid);
    cJBMatrix4x3& SetRotation(const cJBQuaternion& q);
    cJBMatrix4x3& SetRotationScaled(const cJBQuaternion& q, float scale);
    cJBMatrix4x3& SetScale(float sx, float sy, float sz);
    cJBMatrix4x3& SetFromMatrix4(const cJBMatrix4& m4);
    cJBMatrix4& ToMatrix4(cJBMatrix4& out) const;
    cJBVector3& GetScale(cJBVector3& out) const;
    float GetUniformScale() const;
    cJBMatrix3& GetRotationOnly(cJBMatrix3& out) const;
};
