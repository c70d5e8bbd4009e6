#include "raster/axis_sampler.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/numbers.h"
#include "raster/blend.h"
#include "raster/sampler.h"
#include "raster/workerpool.h"

namespace orlenza {

namespace {
// Far outside any bitmap, and small enough that nothing overflows.
int64_t Position(double v) {
    double s = v * 256.0;
    if (!(s > -4e15 && s < 4e15)) return INT64_MIN / 4;
    return RoundInt64(s);
}
} // namespace

bool SampleAxisAligned(const TBitmap32& map, TBitmap32& dest, double ax, double ex, double dy, double fy, int n,
                       const TFloatRect& mapArea) {
    if (n < 1 || n > 6 || !(ax != 0) || !(dy != 0) || !std::isfinite(ax) || !std::isfinite(ex) ||
        !std::isfinite(dy) || !std::isfinite(fy))
        return false;
    if (map.Empty() || dest.Empty()) return true;
    double xa = ax * mapArea.Left + ex, xb = ax * mapArea.Right + ex;
    double ya = dy * mapArea.Top + fy, yb = dy * mapArea.Bottom + fy;
    if (!std::isfinite(xa) || !std::isfinite(xb) || !std::isfinite(ya) || !std::isfinite(yb)) return false;
    TRect clip = dest.ClipRect();
    int x0 = std::max(FloorInt(std::min(xa, xb)), clip.Left), x1 = std::min(CeilInt(std::max(xa, xb)), clip.Right - 1);
    int y0 = std::max(FloorInt(std::min(ya, yb)), clip.Top), y1 = std::min(CeilInt(std::max(ya, yb)), clip.Bottom - 1);
    if (x1 < x0 || y1 < y0) return true;
    const int cols = x1 - x0 + 1;
    // Sub-pixel offsets of the sampler: index j + n i has x offset from i and y offset from j.
    std::vector<double> off(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) off[size_t(i)] = (i + 0.5) / n - 0.5;
    // Map positions per column (for each x offset) and per row (for each y offset).
    std::vector<int64_t> px(size_t(cols) * size_t(n));
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < cols; ++c)
            px[size_t(i) * size_t(cols) + size_t(c)] = Position((x0 + c + 0.5 + off[size_t(i)] - ex) / ax);
    const int count = n * n;
    const int master = map.MasterAlpha();
    ParallelRows(y0, y1 + 1, [&](int y) {
        thread_local std::vector<TColor32> line;
        thread_local std::vector<uint32_t> sums;
        line.resize(size_t(cols));
        if (count == 1) {
            int64_t py = Position((y + 0.5 + off[0] - fy) / dy);
            for (int c = 0; c < cols; ++c) line[size_t(c)] = SampleBilinear(map, px[size_t(c)], py);
        } else {
            sums.assign(size_t(cols) * 4, 0);
            for (int i = 0; i < n; ++i) {
                const int64_t* pxi = px.data() + size_t(i) * size_t(cols);
                for (int j = 0; j < n; ++j) {
                    int64_t py = Position((y + 0.5 + off[size_t(j)] - fy) / dy);
                    for (int c = 0; c < cols; ++c) {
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
                line[size_t(c)] = (a[0] / count) | ((a[1] / count) << 8) | ((a[2] / count) << 16) |
                                  ((a[3] / count) << 24);
            }
        }
        BlendOrMergeLine(line.data(), dest.PixelPtr(x0, y), cols, master);
    });
    dest.Changed();
    return true;
}

} // namespace orlenza
