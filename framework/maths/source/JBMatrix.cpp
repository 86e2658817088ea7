#include "framework/maths/h/JBMatrix.h"

#include <cmath>

#include "framework/maths/h/JBFloat.h"

namespace {

// out = b*a for n x n row-major matrices; out may alias a or b.
template <int N>
void Multiply(float* out, const float* a, const float* b) {
    float r[N * N];
    for (int row = 0; row < N; ++row)
        for (int col = 0; col < N; ++col) {
            float sum = 0.0f;
            for (int k = 0; k < N; ++k)
                sum += b[N * row + k] * a[N * k + col];
            r[N * row + col] = sum;
        }
    for (int i = 0; i < N * N; ++i)
        out[i] = r[i];
}

template <int N>
void Transpose(float* out, const float* m) {
    float r[N * N];
    for (int row = 0; row < N; ++row)
        for (int col = 0; col < N; ++col)
            r[N * col + row] = m[N * row + col];
    for (int i = 0; i < N * N; ++i)
        out[i] = r[i];
}

// Inverse through an LU decomposition with column pivoting: a = L*U*P^T with
// L lower triangular (holding the pivots) and U unit upper triangular. A
// determinant product of exactly 0 gives the zero matrix, by design: callers
// test for that rather than for an error.
template <int N>
void Invert(float* out, const float* m) {
    float a[N * N];
    for (int i = 0; i < N * N; ++i)
        a[i] = m[i];
    int perm[N];
    for (int i = 0; i < N; ++i)
        perm[i] = i;
    float det = 1.0f;

    for (int i = 0; i < N; ++i) {
        int best = i;
        for (int j = i + 1; j < N; ++j)
            if (std::fabs(a[N * i + perm[j]]) > std::fabs(a[N * i + perm[best]]))
                best = j;
        if (best != i) {
            const int t = perm[i];
            perm[i] = perm[best];
            perm[best] = t;
            det = -det;
        }
        const float pivot = a[N * i + perm[i]];
        det *= pivot;
        if (det == 0.0f) {
            for (int k = 0; k < N * N; ++k)
                out[k] = 0.0f;
            return;
        }
        for (int j = i + 1; j < N; ++j)
            a[N * i + perm[j]] /= pivot;
        for (int r = i + 1; r < N; ++r) {
            const float f = a[N * r + perm[i]];
            for (int j = i + 1; j < N; ++j)
                a[N * r + perm[j]] -= f * a[N * i + perm[j]];
        }
    }

    float result[N * N];
    for (int k = 0; k < N; ++k) {
        // Forward through L, then backward through U, for the unit vector e_k.
        float z[N];
        for (int i = 0; i < N; ++i) {
            float v = (i == k) ? 1.0f : 0.0f;
            for (int j = 0; j < i; ++j)
                v -= a[N * i + perm[j]] * z[j];
            z[i] = v / a[N * i + perm[i]];
        }
        float y[N];
        for (int i = N - 1; i >= 0; --i) {
            float v = z[i];
            for (int j = i + 1; j < N; ++j)
                v -= a[N * i + perm[j]] * y[j];
            y[i] = v;
        }
        // y solves for the permuted unknowns; undoing the permutation gives
        // column k of the inverse.
        for (int i = 0; i < N; ++i)
            result[N * perm[i] + k] = y[i];
    }
    for (int i = 0; i < N * N; ++i)
        out[i] = result[i];
}

template <int N>
bool EqualsUlp(const float* a, const float* b) {
    for (int i = 0; i < N * N; ++i)
        if (FloatsDifferUlp(a[i], b[i]))
            return false;
    return true;
}

}  // namespace

cJBMatrix2& Matrix2FromAngle(cJBMatrix2& out, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    out = {{c, -s, s, c}};
    return out;
}

cJBMatrix2& Matrix2FromScale(cJBMatrix2& out, float sx, float sy) {
    out = {{sx, 0, 0, sy}};
    return out;
}

cJBMatrix3& Matrix3FromScale(cJBMatrix3& out, float sx, float sy, float sz) {
    out = {{sx, 0, 0, 0, sy, 0, 0, 0, sz}};
    return out;
}

cJBMatrix4& Matrix4FromTranslation(cJBMatrix4& out, const cJBVector3& t) {
    out = {{1, 0, 0, t.x, 0, 1, 0, t.y, 0, 0, 1, t.z, 0, 0, 0, 1}};
    return out;
}

cJBMatrix4& Matrix4FromRotationScaleTranslation(const cJBMatrix3& m3, const cJBVector3& s, const cJBVector3& t,
                                                cJBMatrix4& out) {
    cJBMatrix4 r;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            r.At(row, col) = m3.At(row, col) * s[col];
        r.At(row, 3) = t[row];
    }
    out = r;
    return out;
}

cJBMatrix2& MultiplyMatrix2(cJBMatrix2& out, const cJBMatrix2& a, const cJBMatrix2& b) {
    Multiply<2>(out.m, a.m, b.m);
    return out;
}

cJBMatrix3& MultiplyMatrix3(cJBMatrix3& out, const cJBMatrix3& a, const cJBMatrix3& b) {
    Multiply<3>(out.m, a.m, b.m);
    return out;
}

cJBMatrix4& MultiplyMatrix4(cJBMatrix4& out, const cJBMatrix4& a, const cJBMatrix4& b) {
    Multiply<4>(out.m, a.m, b.m);
    return out;
}

cJBMatrix3& MultiplyMatrix3InPlace(cJBMatrix3& self, const cJBMatrix3& other) {
    return MultiplyMatrix3(self, self, other);
}

cJBMatrix4& MultiplyMatrix4InPlace(cJBMatrix4& self, const cJBMatrix4& other) {
    return MultiplyMatrix4(self, self, other);
}

cJBMatrix3& AddMatrix3(cJBMatrix3& self, const cJBMatrix3& other) {
    for (int i = 0; i < 9; ++i)
        self.m[i] += other.m[i];
    return self;
}

cJBMatrix3& SubtractMatrix3(cJBMatrix3& self, const cJBMatrix3& other) {
    for (int i = 0; i < 9; ++i)
        self.m[i] -= other.m[i];
    return self;
}

cJBMatrix3& AbsMatrix3(cJBMatrix3& out, const cJBMatrix3& m) {
    for (int i = 0; i < 9; ++i)
        out.m[i] = std::fabs(m.m[i]);
    return out;
}

cJBMatrix3& TransposeMatrix3(cJBMatrix3& out, const cJBMatrix3& m) {
    Transpose<3>(out.m, m.m);
    return out;
}

cJBMatrix4& TransposeMatrix4(cJBMatrix4& out, const cJBMatrix4& m) {
    Transpose<4>(out.m, m.m);
    return out;
}

cJBMatrix3& InvertMatrix3(cJBMatrix3& out, const cJBMatrix3& m) {
    Invert<3>(out.m, m.m);
    return out;
}

cJBMatrix4& InvertMatrix4(cJBMatrix4& out, const cJBMatrix4& m) {
    Invert<4>(out.m, m.m);
    return out;
}

bool Matrix3EqualsUlp(const cJBMatrix3& a, const cJBMatrix3& b) { return EqualsUlp<3>(a.m, b.m); }
bool Matrix4EqualsUlp(const cJBMatrix4& a, const cJBMatrix4& b) { return EqualsUlp<4>(a.m, b.m); }

cJBVector3& MultiplyMatrix3Vector(cJBVector3& out, const cJBMatrix3& m, const cJBVector3& v) {
    out = {m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, m.m[3] * v.x + m.m[4] * v.y + m.m[5] * v.z,
           m.m[6] * v.x + m.m[7] * v.y + m.m[8] * v.z};
    return out;
}

cJBVector3& MultiplyMatrix3TransposeVector(cJBVector3& out, const cJBMatrix3& m, const cJBVector3& v) {
    out = {m.m[0] * v.x + m.m[3] * v.y + m.m[6] * v.z, m.m[1] * v.x + m.m[4] * v.y + m.m[7] * v.z,
           m.m[2] * v.x + m.m[5] * v.y + m.m[8] * v.z};
    return out;
}

cJBVector3& TransformPointMatrix4(cJBVector3& out, const cJBMatrix4& m, const cJBVector3& p) {
    out = {m.m[0] * p.x + m.m[1] * p.y + m.m[2] * p.z + m.m[3], m.m[4] * p.x + m.m[5] * p.y + m.m[6] * p.z + m.m[7],
           m.m[8] * p.x + m.m[9] * p.y + m.m[10] * p.z + m.m[11]};
    return out;
}
