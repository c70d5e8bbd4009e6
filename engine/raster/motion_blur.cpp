// Motion blur over runs of equal clamped steps. A step (sx, sy) with sx at
// least width - 1 clamps every sample to the first or last column whatever
// the pixel, and likewise for rows, so steps are capped there and the
// capped steps, which never decrease as l grows, fall into at most
// width + height runs; each run's end is found by bisection.
//
// In place, rows above the pixel's are already blurred, rows below are not,
// and within its own row the pixels before it are blurred and the others
// not. So for every row but the first and the last (where clamped samples
// fall into the row itself) the samples from other rows are whole rows as
// they stand, shifted by a run's step: they are added up for the row at
// once, a shifted row at a time, in 16- or 32-bit lanes. What is left, the
// samples of runs without a vertical step, lies in the pixel's own row: the
// ones ahead are the row's old pixels and the ones behind its new ones, each
// a window sum read from running sums as the row is written left to right.
#include "raster/motion_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "raster/color_adjust_p.h"
#include "raster/motion_blur_p.h"
#include "raster/scratch.h"
#include "raster/stack_blur.h"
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

namespace {

// Adds count x the row shifted by shift pixels (clamped at its ends) to the
// accumulator, four lanes a pixel in the row's byte order (alpha's lane is
// added too and never read).
template <class A>
void AddShiftedRow(A* acc, const TColor32* row, int w, int64_t shift, uint32_t count) {
    const uint8_t* src = reinterpret_cast<const uint8_t*>(row);
    // x + shift < 0 below lo, > w - 1 from hi on.
    const int lo = int(std::clamp<int64_t>(-shift, 0, w));
    const int hi = int(std::clamp<int64_t>(int64_t(w) - shift, lo, w));
    auto addPixel = [&](int x0, int x1, const uint8_t* p) {
        const A c0 = A(count * p[0]), c1 = A(count * p[1]), c2 = A(count * p[2]);
        for (int x = x0; x < x1; ++x) {
            acc[4 * size_t(x)] += c0;
            acc[4 * size_t(x) + 1] += c1;
            acc[4 * size_t(x) + 2] += c2;
        }
    };
    addPixel(0, lo, src);
    addPixel(hi, w, src + 4 * size_t(w - 1));
    A* a = acc + 4 * size_t(lo);
    const uint8_t* s = src + 4 * (int64_t(lo) + shift);
    const size_t n = 4 * size_t(hi - lo);
    size_t i = 0;
    if constexpr (sizeof(A) == 2)
        if (detail::HaveAvx2()) i = detail::AddBytesTimesAvx2(a, s, n, count);
    if (count == 1) {
        for (; i < n; ++i) a[i] = A(a[i] + s[i]);
    } else {
        for (; i < n; ++i) a[i] = A(a[i] + A(count * s[i]));
    }
}

// Rows 1 .. h - 2 of the in-place blur (see the file's head); A is the lane
// type, wide enough for every other-row sum. Rows go in chunks of kChunk:
// the samples from rows below the chunk's row (not yet blurred) and from
// rows above the chunk (blurred before it) are summed for the chunk's rows
// on the worker pool; then row after row, the samples from rows of the
// chunk above it and those of the row itself are added as the row is
// written, which is the part that must stay in order.
template <class A, class Div>
void BlurInnerRows(TBitmap32& b, const std::vector<TMotionRun>& runs, bool neg, int64_t sameRow, const Div& div) {
    const int w = b.Width(), h = b.Height();
    constexpr int kChunk = 16;
    const size_t lanes = size_t(w) * 4;
    TScratchBlock accBlock(lanes * kChunk * sizeof(A));
    TScratchBlock oldBlock(size_t(w) * 4);
    A* accs = accBlock.As<A>();
    TColor32* old = oldBlock.As<TColor32>();
    auto shift = [neg](const TMotionRun& run) { return neg ? -int64_t(run.Sx) : int64_t(run.Sx); };
    for (int c0 = 1; c0 < h - 1; c0 += kChunk) {
        const int c1 = std::min(c0 + kChunk, h - 1);
        ParallelRows(c0, c1, [&](int y) {
            A* acc = accs + size_t(y - c0) * lanes;
            std::memset(acc, 0, lanes * sizeof(A));
            for (const TMotionRun& run : runs) {
                if (run.Sy == 0) continue;
                const uint32_t count = uint32_t(run.Count);
                AddShiftedRow(acc, b.ScanLine(std::min(y + run.Sy, h - 1)), w, -shift(run), count);
                if (y - run.Sy < c0) AddShiftedRow(acc, b.ScanLine(std::max(y - run.Sy, 0)), w, shift(run), count);
            }
        });
        for (int y = c0; y < c1; ++y) {
            A* acc = accs + size_t(y - c0) * lanes;
            for (const TMotionRun& run : runs)
                if (run.Sy != 0 && y - run.Sy >= c0)
                    AddShiftedRow(acc, b.ScanLine(y - run.Sy), w, shift(run), uint32_t(run.Count));
            TColor32* row = b.ScanLine(y);
            if (sameRow == 0) {
                for (int x = 0; x < w; ++x) {
                    const TColor32 c = row[x];
                    const A* a = acc + 4 * size_t(x);
                    auto ch = [&](int lane) {
                        const uint64_t s = uint64_t(a[lane]) + ((c >> (8 * lane)) & 255);
                        return TColor32(std::min<uint64_t>(255, div.Div(s))) << (8 * lane);
                    };
                    row[x] = (c & 0xFF000000u) | ch(2) | ch(1) | ch(0);
                }
                continue;
            }
            // The samples of the own row: L = sameRow steps of 1, 2, ..., L
            // columns to both sides, clamped; ahead the old pixels, behind
            // the new ones. Both are window sums moved on a pixel at a time:
            // ahead(x + 1) = ahead(x) - old[min(x + 1, w - 1)] + old[min(x + 1 + L, w - 1)],
            // behind(x + 1) = behind(x) + new[x] - new[max(x - L, 0)] from x = 1 on,
            // behind(0) = L old[0] (the pixel itself), behind(1) = L new[0].
            std::memcpy(old, row, size_t(w) * 4);
            const int64_t L = sameRow;
            auto px = [](TColor32 c, int lane) { return int64_t((c >> (8 * lane)) & 255); };
            int64_t ahead[3], behind[3];
            for (int lane = 0; lane < 3; ++lane) {
                // ahead(0): columns 1 .. min(L, w - 1), the rest clamped to w - 1.
                int64_t s = 0;
                const int64_t end = std::min<int64_t>(L, w - 1);
                for (int64_t c = 1; c <= end; ++c) s += px(old[c], lane);
                s += (L - end) * px(old[w - 1], lane);
                ahead[lane] = s;
                behind[lane] = L * px(old[0], lane);
            }
            for (int x = 0; x < w; ++x) {
                const TColor32 c = old[x];
                TColor32 out = c & 0xFF000000u;
                for (int lane = 0; lane < 3; ++lane) {
                    const uint64_t s = uint64_t(int64_t(acc[4 * size_t(x) + size_t(lane)]) + px(c, lane) + ahead[lane] +
                                                behind[lane]);
                    out |= TColor32(std::min<uint64_t>(255, div.Div(s))) << (8 * lane);
                }
                row[x] = out;
                if (x + 1 < w) {
                    const TColor32 leaving = old[x + 1];
                    const TColor32 entering = old[size_t(std::min<int64_t>(int64_t(x) + 1 + L, w - 1))];
                    for (int lane = 0; lane < 3; ++lane) {
                        ahead[lane] += px(entering, lane) - px(leaving, lane);
                        behind[lane] = x == 0 ? L * px(out, lane)
                                              : behind[lane] + px(out, lane) -
                                                    px(row[size_t(std::max<int64_t>(int64_t(x) - L, 0))], lane);
                    }
                }
            }
        }
    }
}

// Exact n div d for the sums of the blur (n < 256 d).
struct TWideDivider {
    uint64_t D;
    uint64_t Div(uint64_t n) const { return n / D; }
};
struct TMagicDivider {
    TTentDivider T;
    uint64_t Div(uint64_t n) const { return T.Div(uint32_t(n)); }
};

} // namespace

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
    if (!inPlace) {
        ParallelRows(0, h, work);
        dst.Changed();
        return;
    }
    // In place: the first and last rows sample themselves through the
    // clamped rows and are worked pixel by pixel; the rows between go row at
    // a time when every sum fits the lanes (always but for radii of
    // millions).
    int64_t sameRow = 0, otherRows = 0;
    for (const TMotionRun& run : runs) (run.Sy == 0 ? sameRow : otherRows) += run.Count;
    const bool fits = otherRows <= (int64_t(1) << 23);
    work(0);
    if (h > 2 && fits) {
        auto inner = [&](const auto& div) {
            if (2 * otherRows * 255 <= 65535) BlurInnerRows<uint16_t>(dst, runs, neg, sameRow, div);
            else BlurInnerRows<uint32_t>(dst, runs, neg, sameRow, div);
        };
        if (divisor <= (int64_t(1) << 22)) inner(TMagicDivider{TTentDivider(uint32_t(divisor))});
        else inner(TWideDivider{uint64_t(divisor)});
    } else {
        for (int y = 1; y < h - 1; ++y) work(y);
    }
    if (h > 1) work(h - 1);
    dst.Changed();
}

} // namespace orlenza
