/*
 * Draws a bitmap through an axis-aligned scale-and-offset map as a fast path for n x n oversampled
 * bilinear sampling. Map positions are in 1/256-pixel fixed point. The column positions for every
 * x offset are worked out once, and each row works out its own y positions. ParallelRows fills a
 * thread-local line per destination row and blends it into dest. With one sample per pixel,
 * precomputed column taps feed the packed-lane Interpolate. Otherwise every sample goes through
 * SampleBilinear and the channels are averaged.
 */
#include "raster/axis_sampler.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/numbers.h"
#include "raster/blend.h"
#include "raster/sampler.h"
#include "raster/workerpool.h"

namespace orlenza {

namespace {

// Pixel as four 16-bit lanes B, G, R, A.
inline uint64_t Expand(uint32_t p) {
    // Each byte of 0xAARRGGBB is moved into its own 16-bit lane (B lowest, A highest) with a zero
    // high byte. A lane can then take a product of up to 255 * 256 without carrying into its
    // neighbour.
    uint64_t e = p;
    e = (e | (e << 16)) & 0x0000FFFF0000FFFFull;
    return (e | (e << 8)) & 0x00FF00FF00FF00FFull;
}

// The bilinear rule of SampleBilinear (sampler.h) on four neighbours.
inline TColor32 Interpolate(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t fx, uint32_t fy) {
    uint64_t ifx = 256 - fx;
    uint64_t top = Expand(c00) * ifx + Expand(c10) * fx;
    uint64_t bot = Expand(c01) * ifx + Expand(c11) * fx;
    // Each lane is halved to 15 bits, and the mask clears the bit shifted in from the lane above.
    // The vertical products of even and odd lanes, split 32 bits apart below, then fit.
    top = (top >> 1) & 0x7FFF7FFF7FFF7FFFull;
    bot = (bot >> 1) & 0x7FFF7FFF7FFF7FFFull;
    constexpr uint64_t kLo = 0x0000FFFF0000FFFFull;
    constexpr uint64_t kHalf = 0x0000400000004000ull;
    uint64_t ify = 256 - fy;
    // The total weight is 256 * 256 / 2 = 2^15. Adding kHalf (2^14) and shifting by 15 rounds the
    // weighted sum to nearest.
    uint64_t re = ((top & kLo) * ify + (bot & kLo) * fy + kHalf) >> 15;
    uint64_t ro = (((top >> 16) & kLo) * ify + ((bot >> 16) & kLo) * fy + kHalf) >> 15;
    re &= 0x000000FF000000FFull;
    ro &= 0x000000FF000000FFull;
    // re holds B and R, and ro holds G and A, 32 bits apart. They are put back at bits 0, 16, 8
    // and 24.
    return uint32_t(re) | (uint32_t(re >> 32) << 16) | (uint32_t(ro) << 8) | (uint32_t(ro >> 32) << 24);
}

// A sample position split into pixel and fraction; Inside false where
// SampleBilinear gives the outer colour.
struct TTap {
    int Index = 0;
    uint32_t Frac = 0;
    bool Inside = false;
};

inline TTap Tap(int64_t pos, int lo, int hi) {
    TTap t;
    // Inside spans lo * 256 through (hi - 1) * 256 inclusive, and an empty range is always
    // outside. For lo 0 and hi 10, pos 2304 gives index 9 with fraction 0, while 2305 is outside.
    // A zero fraction never reads the next pixel.
    if (lo >= hi || pos < int64_t(lo) * 256 || pos > int64_t(hi - 1) * 256) return t;
    t.Index = int(pos >> 8);
    t.Frac = uint32_t(pos & 255);
    t.Inside = true;
    return t;
}

// Far outside any bitmap, and small enough that nothing overflows.
int64_t Position(double v) {
    double s = v * 256.0;
    // NaN fails both comparisons, so it falls into the far-outside value together with infinities
    // and huge positions.
    if (!(s > -4e15 && s < 4e15)) return INT64_MIN / 4;
    return RoundInt64(s);
}
} // namespace

bool SampleAxisAligned(const TBitmap32& map, TBitmap32& dest, double ax, double ex, double dy, double fy, int n,
                       const TFloatRect& mapArea) {
    // Every rejection happens before anything is touched, so false always means nothing was drawn.
    if (n < 1 || n > 6 || !(ax != 0) || !(dy != 0) || !std::isfinite(ax) || !std::isfinite(ex) ||
        !std::isfinite(dy) || !std::isfinite(fy))
        return false;
    // An empty bitmap counts as done, not as an unsupported map.
    if (map.Empty() || dest.Empty()) return true;
    double xa = ax * mapArea.Left + ex, xb = ax * mapArea.Right + ex;
    double ya = dy * mapArea.Top + fy, yb = dy * mapArea.Bottom + fy;
    if (!std::isfinite(xa) || !std::isfinite(xb) || !std::isfinite(ya) || !std::isfinite(yb)) return false;
    TRect clip = dest.ClipRect();
    // Inclusive destination box of the mapped area, intersected with the clip: xa 10.3 and xb 20.7
    // cover columns 10..21.
    int x0 = std::max(FloorInt(std::min(xa, xb)), clip.Left), x1 = std::min(CeilInt(std::max(xa, xb)), clip.Right - 1);
    int y0 = std::max(FloorInt(std::min(ya, yb)), clip.Top), y1 = std::min(CeilInt(std::max(ya, yb)), clip.Bottom - 1);
    if (x1 < x0 || y1 < y0) return true;
    const int cols = x1 - x0 + 1;
    // Sub-pixel offsets of the sampler: index j + n i has x offset from i and y offset from j.
    std::vector<double> off(static_cast<size_t>(n));
    // Offsets are centred in the pixel: n = 1 gives 0, n = 2 gives -0.25 and 0.25, and n = 3 gives
    // -1/3, 0 and 1/3.
    for (int i = 0; i < n; ++i) off[size_t(i)] = (i + 0.5) / n - 0.5;
    // Map positions per column (for each x offset) and per row (for each y offset).
    std::vector<int64_t> px(size_t(cols) * size_t(n));
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < cols; ++c)
            px[size_t(i) * size_t(cols) + size_t(c)] = Position((x0 + c + 0.5 + off[size_t(i)] - ex) / ax);
    const int count = n * n;
    const int master = map.MasterAlpha();
    const TRect mclip = map.ClipRect();
    const TColor32 outer = map.OuterColor();
    std::vector<TTap> taps(static_cast<size_t>(cols));
    // Only the first offset's positions get taps. These serve the n = 1 path, where there is only
    // one offset.
    for (int c = 0; c < cols; ++c) taps[size_t(c)] = Tap(px[size_t(c)], mclip.Left, mclip.Right);
    ParallelRows(y0, y1 + 1, [&](int y) {
        // The buffers are reused across the rows a thread handles. They are resized on each row
        // because cols can differ between calls.
        thread_local std::vector<TColor32> line;
        thread_local std::vector<uint32_t> sums;
        line.resize(size_t(cols));
        if (count == 1) {
            // One sample per pixel: the taps of the columns are shared by every row.
            TTap ty = Tap(Position((y + 0.5 + off[0] - fy) / dy), mclip.Top, mclip.Bottom);
            if (!ty.Inside) {
                std::fill(line.begin(), line.end(), outer);
            } else {
                const TColor32* r0 = map.ScanLine(ty.Index);
                // With a zero fraction the lower row aliases the upper one, so the last map row
                // never reads past the bitmap. Its weight is zero anyway.
                const TColor32* r1 = ty.Frac ? r0 + map.Width() : r0;
                for (int c = 0; c < cols; ++c) {
                    const TTap& tx = taps[size_t(c)];
                    if (!tx.Inside) {
                        line[size_t(c)] = outer;
                        continue;
                    }
                    int i = tx.Index, d = tx.Frac ? 1 : 0;
                    line[size_t(c)] = Interpolate(r0[i], r0[i + d], r1[i], r1[i + d], tx.Frac, ty.Frac);
                }
            }
        } else {
            // Four 32-bit sums per column: at most 36 samples of 255 each.
            sums.assign(size_t(cols) * 4, 0);
            for (int i = 0; i < n; ++i) {
                const int64_t* pxi = px.data() + size_t(i) * size_t(cols);
                for (int j = 0; j < n; ++j) {
                    int64_t py = Position((y + 0.5 + off[size_t(j)] - fy) / dy);
                    for (int c = 0; c < cols; ++c) {
                        // SampleBilinear handles positions outside the map itself, so this path
                        // needs no taps.
                        TColor32 s = SampleBilinear(map, pxi[c], py);
                        uint32_t* a = sums.data() + size_t(c) * 4;
                        a[0] += s & 255;
                        a[1] += (s >> 8) & 255;
                        a[2] += (s >> 16) & 255;
                        a[3] += s >> 24;
                    }
                }
            }
            for (int c = 0; c < cols; ++c) {
                const uint32_t* a = sums.data() + size_t(c) * 4;
                // Integer division truncates the mean: samples 255, 255, 255 and 0 give 765 / 4 =
                // 191.
                line[size_t(c)] = (a[0] / count) | ((a[1] / count) << 8) | ((a[2] / count) << 16) |
                                  ((a[3] / count) << 24);
            }
        }
        // The finished row is put on dest at (x0, y) by the blend rule with map's master alpha.
        BlendOrMergeLine(line.data(), dest.PixelPtr(x0, y), cols, master);
    });
    dest.Changed();
    return true;
}

} // namespace orlenza
