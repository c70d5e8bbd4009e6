/*
 * Implements affine matrices as six coefficients with composition and inversion, and
 * TdtpTransform, which holds one matrix and a validity flag. Translate, Scale and Rotate each
 * compose a new step on the left of the stored matrix, so steps apply in call order. A failed
 * Invert leaves the matrix as it was and clears the flag, and Valid() reports the result.
 */
#include "base/transform.h"

#include <cmath>
#include <numbers>

namespace orlenza {

bool TdtpMatrix::IsFinite() const {
    return std::isfinite(A) && std::isfinite(B) && std::isfinite(C) && std::isfinite(D) &&
           std::isfinite(E) && std::isfinite(F);
}

TdtpMatrix Compose(const TdtpMatrix& m1, const TdtpMatrix& m2) {
    TdtpMatrix r;
    r.A = m1.A * m2.A + m1.C * m2.B;
    r.B = m1.B * m2.A + m1.D * m2.B;
    r.C = m1.A * m2.C + m1.C * m2.D;
    r.D = m1.B * m2.C + m1.D * m2.D;
    // m1 applied to m2's translation plus m1's own. Example: m1 a translation by 5 in x, m2 a
    // scale by 2: A = 2, E = 5, so x' = 2x + 5.
    r.E = m1.A * m2.E + m1.C * m2.F + m1.E;
    r.F = m1.B * m2.E + m1.D * m2.F + m1.F;
    return r;
}

bool InvertMatrix(const TdtpMatrix& m, TdtpMatrix& out) {
    if (!m.IsFinite()) return false;
    double det = m.A * m.D - m.B * m.C;
    // A zero or non-finite determinant has no usable inverse. Example: A = 2, E = 5 inverts to A =
    // 0.5, E = -2.5.
    if (det == 0 || !std::isfinite(det)) return false;
    double d = 1.0 / det;
    TdtpMatrix r;
    r.A = m.D * d;
    r.B = -m.B * d;
    r.C = -m.C * d;
    r.D = m.A * d;
    // The new translation is minus the old one carried through the inverse linear part.
    r.E = -m.E * r.A - m.F * r.C;
    r.F = -m.E * r.B - m.F * r.D;
    // Checked again because dividing by a tiny determinant can still overflow to infinity.
    if (!r.IsFinite()) return false;
    out = r;
    return true;
}

void TdtpGenericTransform::Assign(const TdtpGenericTransform&) {}

void TdtpGenericTransform::XFormPoints(TFloatPoint* p, int count) const {
    for (int i = 0; i < count; ++i) p[i] = XFormP(p[i]);
}

void TdtpTransform::Assign(const TdtpGenericTransform& source) {
    // Only another TdtpTransform is copied; any other kind of source leaves this transform
    // unchanged.
    if (auto t = dynamic_cast<const TdtpTransform*>(&source)) {
        FMatrix = t->FMatrix;
        FValid = t->FValid;
    }
}

bool TdtpTransform::Invert() {
    TdtpMatrix inv;
    if (!InvertMatrix(FMatrix, inv)) {
        // FMatrix is kept as it was; only the flag marks the transform as unusable.
        FValid = false;
        return false;
    }
    FMatrix = inv;
    return true;
}

void TdtpTransform::XForm(double x, double y, double& ox, double& oy) const {
    // The products are formed in long double before rounding back to double.
    const long double a = FMatrix.A, b = FMatrix.B, c = FMatrix.C, d = FMatrix.D;
    ox = static_cast<double>(a * x + c * y + FMatrix.E);
    oy = static_cast<double>(b * x + d * y + FMatrix.F);
}

TFloatPoint TdtpTransform::XFormP(double x, double y) const {
    double ox, oy;
    XForm(x, y, ox, oy);
    // Narrows the result to float precision.
    return {static_cast<float>(ox), static_cast<float>(oy)};
}

TFloatPoint TdtpTransform::XFormP(TFloatPoint p) const { return XFormP(p.X, p.Y); }

void TdtpTransform::Translate(double tx, double ty) {
    // Composing the step on the left makes it act after the existing matrix.
    FMatrix = Compose(TdtpMatrix{1, 0, 0, 1, tx, ty}, FMatrix);
}

void TdtpTransform::Scale(double sx, double sy) {
    FMatrix = Compose(TdtpMatrix{sx, 0, 0, sy, 0, 0}, FMatrix);
}

void TdtpTransform::Rotate(double angleDeg, double cx, double cy) {
    // When the centre is the origin, the two translations are skipped.
    bool centred = cx != 0 || cy != 0;
    if (centred) Translate(-cx, -cy);
    double a = angleDeg * std::numbers::pi / 180.0;
    double c = std::cos(a), s = std::sin(a);
    // x' = cos*x - sin*y, y' = sin*x + cos*y; with 90 degrees, (1, 0) becomes roughly (0, 1).
    FMatrix = Compose(TdtpMatrix{c, s, -s, c, 0, 0}, FMatrix);
    if (centred) Translate(cx, cy);
}

} // namespace orlenza
