/*
 * Arithmetic on 16.16 fixed-point values and on integer and float rectangles, plus two geometry
 * helpers. The rectangle routines build their result from the inputs' edges and report emptiness
 * through false and the all-zero rectangle. SplitSpan gives the integer step offsets of an even
 * division, with the remainder spread across the steps.
 */
#include "raster/fixed.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace orlenza {

// Truncates toward zero: a = 3.0 (196608) and b = 2.0 (131072) give 98304, that is 1.5. A quotient
// outside 32 bits clamps to INT32_MAX or INT32_MIN.
TFixed FixedDiv(TFixed a, TFixed b) {
    if (b == 0) return 0;
    int64_t q = (int64_t(a) * 65536) / int64_t(b);
    if (q > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (q < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return TFixed(q);
}

TRect OffsetRectBy(const TRect& r, int dx, int dy) {
    return TRect(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy);
}
TFloatRect OffsetRectBy(const TFloatRect& r, float dx, float dy) {
    return TFloatRect(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy);
}
TRect InflateRectBy(const TRect& r, int dx, int dy) {
    return TRect(r.Left - dx, r.Top - dy, r.Right + dx, r.Bottom + dy);
}
TFloatRect InflateRectBy(const TFloatRect& r, float dx, float dy) {
    return TFloatRect(r.Left - dx, r.Top - dy, r.Right + dx, r.Bottom + dy);
}

bool IntersectRect(TRect& dst, const TRect& a, const TRect& b) {
    TRect r(std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom));
    if (r.IsEmpty()) {
        dst = TRect();
        return false;
    }
    dst = r;
    return true;
}

bool IntersectRect(TFloatRect& dst, const TFloatRect& a, const TFloatRect& b) {
    TFloatRect r(std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                 std::min(a.Bottom, b.Bottom));
    if (IsRectEmpty(r)) {
        dst = TFloatRect();
        return false;
    }
    dst = r;
    return true;
}

bool UnionRect(TRect& dst, const TRect& a, const TRect& b) {
    TRect r;
    // An empty side does not widen the union; two empty inputs give false.
    if (a.IsEmpty())
        r = b;
    else if (b.IsEmpty())
        r = a;
    else
        r = TRect(std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                  std::max(a.Bottom, b.Bottom));
    if (r.IsEmpty()) {
        dst = TRect();
        return false;
    }
    dst = r;
    return true;
}

bool UnionRect(TFloatRect& dst, const TFloatRect& a, const TFloatRect& b) {
    TFloatRect r;
    if (IsRectEmpty(a))
        r = b;
    else if (IsRectEmpty(b))
        r = a;
    else
        r = TFloatRect(std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                       std::max(a.Bottom, b.Bottom));
    if (IsRectEmpty(r)) {
        dst = TFloatRect();
        return false;
    }
    dst = r;
    return true;
}

int64_t SqrDistanceToSegment(TPoint p, TPoint a, TPoint b) {
    int64_t dx = int64_t(b.X) - a.X, dy = int64_t(b.Y) - a.Y;
    int64_t len2 = dx * dx + dy * dy;
    double nx = a.X, ny = a.Y;
    // Projection parameter of P onto AB, clamped to the segment's ends; a zero-length segment
    // keeps A as the nearest point.
    if (len2 != 0) {
        double t = double((int64_t(p.X) - a.X) * dx + (int64_t(p.Y) - a.Y) * dy) / double(len2);
        t = std::clamp(t, 0.0, 1.0);
        nx = (1 - t) * a.X + t * b.X;
        ny = (1 - t) * a.Y + t * b.Y;
    }
    int64_t ex = int64_t(p.X) - RoundInt(nx), ey = int64_t(p.Y) - RoundInt(ny);
    // Coordinates far apart could exceed 64 bits: saturate.
    unsigned __int128 d = (unsigned __int128)(ex * (__int128)ex) + (unsigned __int128)(ey * (__int128)ey);
    return d > (unsigned __int128)INT64_MAX ? INT64_MAX : int64_t(d);
}

void SplitSpan(int total, int n, int* values) {
    values[0] = 0;
    if (n <= 0) return;
    int q = total / n;
    int r = total - q * n;
    // Example: total 10 and n 4 give q 2, r 2 and values 0, 2, 5, 7, 10. Total -10 gives q -2, r
    // -2, sign -1 and values 0, -2, -5, -7, -10.
    int sign = r > 0 ? 1 : (r < 0 ? -1 : 0);
    int64_t ar = r < 0 ? -int64_t(r) : r;
    // After i steps the accumulator has overflowed floor(i |r| / n) times, so
    // Values[i] = i q + sign floor(i |r| / n). Four interleaved accumulators
    // (one per i mod 4) keep the carries independent of each other.
    int64_t a4 = (4 * ar) % n, c4 = (4 * ar) / n;
    int64_t acc[4], car[4];
    for (int j = 0; j < 4; ++j) {
        acc[j] = (j * ar) % n;
        car[j] = (j * ar) / n;
    }
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        for (int j = 0; j < 4; ++j) {
            values[i + j] = int(int64_t(i + j) * q + sign * car[j]);
            acc[j] += a4;
            int64_t c = acc[j] >= n;
            // acc stays below n: adding a4 < n overflows at most once, and n & -c subtracts n only
            // then, without a branch.
            acc[j] -= n & -c;
            car[j] += c4 + c;
        }
    }
    // The tail goes on with accumulator j's carry for the values after the last full group of
    // four.
    for (int j = 0; i < n; ++i, ++j) values[i] = int(int64_t(i) * q + sign * car[j]);
    // Equals n q + r.
    values[n] = total;
}

} // namespace orlenza
