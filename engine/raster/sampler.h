#pragma once
// Drawing a bitmap (the map) through an arbitrary point transform with
// N x N oversampling and bilinear interpolation, straight colours.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/types.h"
#include "raster/bitmap32.h"

namespace orlenza {

// Bilinear sample of the map at (x, y) in 1/256 pixel: the four neighbours
// interpolated channel by channel. A point left of or above the clip
// rectangle, or beyond its last column or row, gives the OuterColor; a point
// exactly on the last column or row gives that column's or row's pixel.
// Per channel: top = c00 (256 - fx) + c10 fx, bottom likewise,
// result = ((top >> 1) (256 - fy) + (bottom >> 1) fy + 16384) >> 15.
TColor32 SampleBilinear(const TBitmap32& map, int64_t x, int64_t y);

// An affine point map for raster callers that have no transform class of
// their own (X' = A x + C y + E, Y' = B x + D y + F); it offers what
// TdtpSampler::SetTransform needs.
struct TAffineMap {
    double A = 1, B = 0, C = 0, D = 1, E = 0, F = 0;
    bool Linear() const { return true; }
    std::unique_ptr<TAffineMap> Clone() const { return std::make_unique<TAffineMap>(*this); }
    bool Invert();
    TFloatPoint XFormP(TFloatPoint p) const {
        return TFloatPoint(float(A * p.X + C * p.Y + E), float(B * p.X + D * p.Y + F));
    }
    // Steps applied after the present ones.
    void Translate(double tx, double ty);
    void Scale(double sx, double sy);
    void Rotate(double deg, double cx = 0, double cy = 0);
};

class TdtpSampler {
public:
    using TPointMap = std::function<TFloatPoint(TFloatPoint)>;
    virtual ~TdtpSampler() = default;

    // Takes the map-to-destination transform (not owned: it must outlive the
    // sampler's use) and builds its inverse from a copy. Works with any
    // transform class offering Linear(), Clone(), Invert() -> bool and
    // XFormP(TFloatPoint). A transform that cannot be inverted, or gives
    // non-finite points, makes the sampler draw nothing.
    template <class T>
    void SetTransform(const T& t) {
        auto inv = std::shared_ptr(t.Clone());
        bool ok = inv->Invert();
        const T* fwd = &t;
        SetTransformFunctions(
            t.Linear(), [fwd](TFloatPoint p) { return fwd->XFormP(p); },
            [inv](TFloatPoint p) { return inv->XFormP(p); }, ok);
    }
    // The same with plain functions: forward map, inverse map, and whether
    // the inverse exists.
    void SetTransformFunctions(bool linear, TPointMap forward, TPointMap inverse, bool valid);
    bool TransformValid() const { return FValid; }
    bool Linear() const { return FLinear; }

    TBitmap32* Dest() const { return FDest; }
    void SetDest(TBitmap32* d) { FDest = d; }
    TFloatRect DestRect() const { return FDestRect; }
    void SetDestRect(const TFloatRect& r) { FDestRect = r; }

    // Sampled colours of count destination pixels from (x, y); the pointer
    // stays valid until the next call.
    virtual const TColor32* SampleSpan(int x, int y, int count) = 0;
    // Draws the area r of the map (map pixels) onto Dest.
    virtual void SampleRect(const TFloatRect& r) = 0;

protected:
    TFloatPoint Forward(TFloatPoint p) const { return FForward(p); }
    TFloatPoint Inverse(TFloatPoint p) const { return FInverse(p); }
    TPointMap FForward, FInverse;
    bool FLinear = false;
    bool FValid = false;
    TBitmap32* FDest = nullptr;
    TFloatRect FDestRect;
};

class TdtpMapSampler : public TdtpSampler {
public:
    TdtpMapSampler(); // oversampling 2
    // 1..6; N * N equal to the present count does nothing; other values
    // raise "Illegal oversampling value" and keep the setting.
    void SetOverSampling(int n);
    int SamplingCount() const { return FSamplingCount; }
    const std::vector<TFloatPoint>& SamplingPoints() const { return FSamplingPoints; }

    TBitmap32* Map() const { return FMap; }
    void SetMap(TBitmap32* m) { FMap = m; }

    const TColor32* SampleSpan(int x, int y, int count) override;
    void SampleRect(const TFloatRect& r) override;

    static constexpr int FElementSize = 4;

private:
    struct TScratch {
        std::vector<TColor32> Buffer;
        std::vector<uint64_t> Work;
        std::vector<int> XSpans, YSpans;
    };
    void FillSpan(int x, int y, int count, TScratch& s) const;
    template <bool kExpanded, class TPut>
    void SampleRun(int x, int y, int count, double ox, double oy, const int* xs, const int* ys, TPut&& put,
                   uint64_t* sums = nullptr, bool first = false) const;

    TBitmap32* FMap = nullptr;
    int FN = 2;
    int FSamplingCount = 0;
    std::vector<TFloatPoint> FSamplingPoints;
    TScratch FScratch;
};

} // namespace orlenza
