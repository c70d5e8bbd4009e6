// Motion blur over runs of equal clamped steps. A step (sx, sy) with sx at
// least width - 1 clamps every sample to the first or last column whatever
// the pixel, and likewise for rows, so steps are capped there and the
// capped steps, which never decrease as l grows, fall into at most
// width + height runs; each run's end is found by bisection.
#include "raster/motion_blur.h"

#include <algorithm>
#include <cmath>

#include "raster/workerpool.h"

namespace orlenza {

namespace {

struct TStepper {
    double Cos, Sin;
    int Mode; // 0: (l, l); 1: (l, round(sin l)); 2: (round(cos l), l)
    int64_t MaxX, MaxY;
    std::pair<int64_t, int64_t> At(int64_t l) const {
        int64_t sx, sy;
        switch (Mode) {
        case 0: sx = sy = l; break;
        case 1: sx = l, sy = int64_t(std::nearbyint(Sin * double(l))); break;
        default: sx = int64_t(std::nearbyint(Cos * double(l))), sy = l; break;
        }
        return {std::min(sx, MaxX), std::min(sy, MaxY)};
    }
};

} // namespace

std::vector<TMotionRun> MotionBlurRuns(int width, int height, int radius, int angle) {
    std::vector<TMotionRun> runs;
    if (radius <= 0 || width <= 0 || height <= 0) return runs;
    const double e = double(std::abs(angle)) * M_PI / 180.0;
    TStepper st{std::cos(e), std::sin(e), 0, width - 1, height - 1};
    const double cx = std::nearbyint(st.Cos * radius), cy = std::nearbyint(st.Sin * radius);
    st.Mode = cx == cy ? 0 : (cy < cx ? 1 : 2);
    int64_t l = 1;
    while (l <= radius) {
        const auto s = st.At(l);
        // The last l2 in [l, radius] with the same capped step.
        int64_t lo = l, hi = radius;
        while (lo < hi) {
            const int64_t mid = lo + (hi - lo + 1) / 2;
            if (st.At(mid) == s) lo = mid;
            else hi = mid - 1;
        }
        runs.push_back({int(s.first), int(s.second), lo - l + 1});
        l = lo + 1;
    }
    return runs;
}

void MotionBlurBitmap(const TBitmap32& src, TBitmap32& dst, int radius, int angle) {
    if (src.Width() != dst.Width() || src.Height() != dst.Height()) return;
    if (angle < -90 || angle > 90 || radius < 0 || src.Empty()) return;
    const int w = src.Width(), h = src.Height();
    const bool neg = angle < 0;
    const std::vector<TMotionRun> runs = MotionBlurRuns(w, h, radius, angle);
    const int64_t divisor = 2 * int64_t(radius) + 1;
    const bool inPlace = &src == &dst;
    auto work = [&](int y) {
        for (int x = 0; x < w; ++x) {
            int64_t r = 0, g = 0, b = 0;
            for (const TMotionRun& run : runs) {
                const int ax = std::clamp(neg ? x - run.Sx : x + run.Sx, 0, w - 1);
                const int bx = std::clamp(neg ? x + run.Sx : x - run.Sx, 0, w - 1);
                const int ay = std::max(y - run.Sy, 0), by = std::min(y + run.Sy, h - 1);
                const TColor32 p = src.ScanLine(ay)[ax], q = src.ScanLine(by)[bx];
                r += run.Count * int64_t(((p >> 16) & 255) + ((q >> 16) & 255));
                g += run.Count * int64_t(((p >> 8) & 255) + ((q >> 8) & 255));
                b += run.Count * int64_t((p & 255) + (q & 255));
            }
            const TColor32 c = src.ScanLine(y)[x];
            auto ch = [&](int64_t s, int shift) {
                return TColor32(std::min<int64_t>(255, (s + ((c >> shift) & 255)) / divisor)) << shift;
            };
            dst.ScanLine(y)[x] = (c & 0xFF000000u) | ch(r, 16) | ch(g, 8) | ch(b, 0);
        }
    };
    if (inPlace) {
        for (int y = 0; y < h; ++y) work(y);
    } else {
        ParallelRows(0, h, work);
    }
    dst.Changed();
}

} // namespace orlenza
