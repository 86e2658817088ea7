#include "framework/maths/h/JBVector.h"

#include <cmath>

#include "framework/maths/h/JBFloat.h"

float Length3(const cJBVector3& v) { return std::sqrt(Dot3(v, v)); }

cJBVector3& Normalize3(cJBVector3& out, float x, float y, float z) {
    const float inv = 1.0f / std::sqrt(x * x + y * y + z * z);
    out = {x * inv, y * inv, z * inv};
    return out;
}

cJBVector4& Normalize4(cJBVector4& out, float x, float y, float z, float w) {
    const float inv = 1.0f / std::sqrt(x * x + y * y + z * z + w * w);
    out = {x * inv, y * inv, z * inv, w * inv};
    return out;
}

cJBVector4& Subtract4(cJBVector4& out, const cJBVector4& a, const cJBVector4& b) {
    out = {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
    return out;
}

bool Vector2DiffersUlp(const cJBVector2& a, const cJBVector2& b) {
    return FloatsDifferUlp(a.x, b.x) || FloatsDifferUlp(a.y, b.y);
}

bool Vector3DiffersUlp(const cJBVector3& a, const cJBVector3& b) {
    return FloatsDifferUlp(a.x, b.x) || FloatsDifferUlp(a.y, b.y) || FloatsDifferUlp(a.z, b.z);
}
