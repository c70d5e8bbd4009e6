#pragma once
// Fixed-point numbers, integer and float rectangle routines and small
// geometric helpers shared by the raster routines.
#include <cstdint>
#include <vector>

#include "base/numbers.h"
#include "base/types.h"

namespace orlenza {

// 16.16 fixed point.
using TFixed = int32_t;
constexpr TFixed kFixedOne = 65536;

struct TFixedPoint {
    TFixed X = 0, Y = 0;
    constexpr TFixedPoint() = default;
    constexpr TFixedPoint(TFixed x, TFixed y) : X(x), Y(y) {}
    friend constexpr bool operator==(const TFixedPoint&, const TFixedPoint&) = default;
};
using TArrayOfFixedPoint = std::vector<TFixedPoint>;
using TArrayOfArrayOfFixedPoint = std::vector<TArrayOfFixedPoint>;

// round(x * 65536), saturating; NaN gives 0.
inline TFixed Fixed(double x) { return RoundInt(x * 65536.0); }
inline TFixedPoint FixedPoint(double x, double y) { return TFixedPoint(Fixed(x), Fixed(y)); }
inline double FixedToFloat(TFixed v) { return double(v) / 65536.0; }
// 64-bit product shifted right by 16 (arithmetic: floor).
inline TFixed FixedMul(TFixed a, TFixed b) { return TFixed((int64_t(a) * int64_t(b)) >> 16); }
// a * 65536 div b (truncating); b = 0 gives 0 instead of a fault. Saturates.
TFixed FixedDiv(TFixed a, TFixed b);

// Rectangle routines. The bool forms return false and the all-zero
// rectangle for an empty intersection or union.
TRect OffsetRectBy(const TRect& r, int dx, int dy);
TFloatRect OffsetRectBy(const TFloatRect& r, float dx, float dy);
TRect InflateRectBy(const TRect& r, int dx, int dy);
TFloatRect InflateRectBy(const TFloatRect& r, float dx, float dy);
bool IntersectRect(TRect& dst, const TRect& a, const TRect& b);
bool IntersectRect(TFloatRect& dst, const TFloatRect& a, const TFloatRect& b);
bool UnionRect(TRect& dst, const TRect& a, const TRect& b);
bool UnionRect(TFloatRect& dst, const TFloatRect& a, const TFloatRect& b);
inline bool IsRectEmpty(const TFloatRect& r) { return !(r.Right > r.Left) || !(r.Bottom > r.Top); }

// Squared distance from P to the nearest point of segment AB (nearest point
// rounded to integers); A = B gives the squared distance to A. Saturates
// at INT64_MAX.
int64_t SqrDistanceToSegment(TPoint p, TPoint a, TPoint b);

// Values[0..n] := start offsets of n nearly equal integer steps adding up to
// total (values must hold n + 1 entries). n <= 0 sets only Values[0] := 0.
void SplitSpan(int total, int n, int* values);

} // namespace orlenza
