#include "framework/maths/h/JBMathsStream.h"

#include "framework/io/h/XKStream.h"
#include "framework/maths/h/JBMatrix.h"
#include "framework/maths/h/JBVector.h"

namespace {

cXKOStream& WriteFloats(cXKOStream& s, const float* f, int n) {
    for (int i = 0; i < n; ++i)
        s.WriteFloat(f[i]);
    return s;
}

cXKIStream& ReadFloats(cXKIStream& s, float* f, int n) {
    for (int i = 0; i < n; ++i)
        s.ReadFloat(&f[i]);
    return s;
}

}  // namespace

cXKOStream& WriteVector2(cXKOStream& s, const cJBVector2& v) {
    const float f[2] = {v.x, v.y};
    return WriteFloats(s, f, 2);
}

cXKOStream& WriteVector3(cXKOStream& s, const cJBVector3& v) {
    const float f[3] = {v.x, v.y, v.z};
    return WriteFloats(s, f, 3);
}

cXKOStream& WriteVector4(cXKOStream& s, const cJBVector4& v) {
    const float f[4] = {v.x, v.y, v.z, v.w};
    return WriteFloats(s, f, 4);
}

cXKOStream& WriteVector4Alias(cXKOStream& s, const cJBVector4& v) { return WriteVector4(s, v); }

cXKIStream& ReadVector2(cXKIStream& s, cJBVector2& v) {
    float f[2] = {v.x, v.y};
    ReadFloats(s, f, 2);
    v = {f[0], f[1]};
    return s;
}

cXKIStream& ReadVector3(cXKIStream& s, cJBVector3& v) {
    float f[3] = {v.x, v.y, v.z};
    ReadFloats(s, f, 3);
    v = {f[0], f[1], f[2]};
    return s;
}

cXKIStream& ReadFloat4(cXKIStream& s, cJBVector4& v) {
    float f[4] = {v.x, v.y, v.z, v.w};
    ReadFloats(s, f, 4);
    v = {f[0], f[1], f[2], f[3]};
    return s;
}

cXKIStream& ReadVector4(cXKIStream& s, cJBVector4& v) { return ReadFloat4(s, v); }

cXKOStream& WriteMatrix3(cXKOStream& s, const cJBMatrix3& m) {
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            s.WriteFloat(m.At(r, c));
    return s;
}

cXKIStream& ReadMatrix3(cXKIStream& s, cJBMatrix3& m) {
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            s.ReadFloat(&m.At(r, c));
    return s;
}
