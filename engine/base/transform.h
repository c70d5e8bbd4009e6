#pragma once
// Affine matrices and the point transforms built on them.
#include "base/types.h"

#include <memory>

namespace orlenza {

// X' = A*x + C*y + E ; Y' = B*x + D*y + F
struct TdtpMatrix {
    double A = 1, B = 0, C = 0, D = 1, E = 0, F = 0;
    friend constexpr bool operator==(const TdtpMatrix&, const TdtpMatrix&) = default;
    static constexpr TdtpMatrix Identity() { return {}; }
    bool IsFinite() const;
    double Determinant() const { return A * D - B * C; }
};

// M1 o M2: M2 applied first.
TdtpMatrix Compose(const TdtpMatrix& m1, const TdtpMatrix& m2);

// Inverse, or false (and `out` untouched) when the matrix is singular or not
// finite: an inverse with NaN or infinite coefficients must never be used.
bool InvertMatrix(const TdtpMatrix& m, TdtpMatrix& out);

class TdtpGenericTransform {
public:
    virtual ~TdtpGenericTransform() = default;
    virtual std::unique_ptr<TdtpGenericTransform> Clone() const = 0;
    virtual void Assign(const TdtpGenericTransform& source);
    static bool IsLinear() { return false; }
    virtual bool Linear() const { return false; }
    // Returns false when the transform cannot be inverted; it is then left
    // unchanged and marked invalid (Valid() false) so nothing draws through it.
    virtual bool Invert() = 0;
    virtual TFloatPoint XFormP(TFloatPoint p) const = 0;
    void XFormPoints(TFloatPoint* p, int count) const;
};

class TdtpTransform : public TdtpGenericTransform {
public:
    TdtpTransform() = default;
    explicit TdtpTransform(const TdtpMatrix& m) : FMatrix(m) {}
    std::unique_ptr<TdtpGenericTransform> Clone() const override {
        return std::make_unique<TdtpTransform>(*this);
    }
    void Assign(const TdtpGenericTransform& source) override;
    static bool IsLinear() { return true; }
    bool Linear() const override { return true; }

    const TdtpMatrix& Matrix() const { return FMatrix; }
    void SetMatrix(const TdtpMatrix& m) {
        FMatrix = m;
        FValid = true;
    }
    // False after a failed Invert (or with non-finite coefficients): whoever
    // draws through this transform must draw nothing.
    bool Valid() const { return FValid && FMatrix.IsFinite(); }

    bool Invert() override;
    TFloatPoint XFormP(TFloatPoint p) const override;
    TFloatPoint XFormP(double x, double y) const;
    // Full-precision variant for callers that keep doubles.
    void XForm(double x, double y, double& ox, double& oy) const;
    double XFormX(double x) const { return XFormP(x, 0).X; }
    double XFormY(double y) const { return XFormP(0, y).Y; }
    // Vertical length in source units -> device pixels (C*v + D*v).
    double VerticalScale(double v) const { return FMatrix.C * v + FMatrix.D * v; }

    // Each step is applied after everything already in the matrix.
    void Translate(double tx, double ty);
    void Scale(double sx, double sy);
    void Rotate(double angleDeg, double cx = 0, double cy = 0);

private:
    TdtpMatrix FMatrix;
    bool FValid = true;
};

} // namespace orlenza
