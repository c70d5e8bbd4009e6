// The stack blur as two passes of one tent kernel (rows, then strips of
// columns), and the pixel routines of the outline-keeping blur.
//
// Along a line of n elements c(0..n-1) (indices clamped into the line) the
// tent sum S(x) = sum over k = -r..r of (r + 1 - |k|) c(x + k) moves on as
//   S(x + 1) = S(x) + In(x) - Out(x),
//   In(x)  = c(x + 1) + ... + c(x + r + 1)   (the rising half ahead),
//   Out(x) = c(x - r) + ... + c(x)           (the falling half behind),
// each half itself a running sum. An element is a group of L byte lanes (the
// four channels of a pixel for rows, the channels of a strip of pixels for
// columns) that are summed independently.
#include "raster/stack_blur.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "raster/workerpool.h"

namespace orlenza {

TTentDivider::TTentDivider(uint32_t d) {
    int l = 0;
    while ((uint64_t(1) << l) < d) ++l;
    // With k = 8 + 2l and m = ceil(2^k / d), n m / 2^k exceeds n / d by
    // n e / (d 2^k) < 1 / d for every n < 256 d (e = m d - 2^k < d), which
    // never lifts the quotient to the next integer.
    FShift = 8 + 2 * l;
    FMagic = ((uint64_t(1) << FShift) + d - 1) / d;
}

namespace {

// Plain division for the sums of radii too large for the multiply.
struct TPlainDivider {
    uint64_t D;
    uint64_t Div(uint64_t n) const { return n / D; }
};

// One tent pass over a line of n elements of L lanes; element i of the
// source starts at src + i * srcStep, of the destination at dst + i * dstStep.
// The source is not written.
template <int L, class S, class Div>
void TentLine(const uint8_t* src, ptrdiff_t srcStep, uint8_t* dst, ptrdiff_t dstStep, int n, int r,
              const Div& div) {
    S sum[L] = {}, in[L] = {}, out[L] = {};
    auto at = [&](int64_t i) { return src + std::clamp<int64_t>(i, 0, n - 1) * srcStep; };
    for (int k = -r; k <= r; ++k) {
        const uint8_t* p = at(k);
        const S w = S(r + 1 - (k < 0 ? -k : k));
        for (int c = 0; c < L; ++c) sum[c] += w * S(p[c]);
        if (k <= 0)
            for (int c = 0; c < L; ++c) out[c] += S(p[c]);
        else
            for (int c = 0; c < L; ++c) in[c] += S(p[c]);
    }
    {
        const uint8_t* p = at(int64_t(r) + 1);
        for (int c = 0; c < L; ++c) in[c] += S(p[c]);
    }
    for (int x = 0; x < n; ++x) {
        uint8_t* d = dst + x * dstStep;
        for (int c = 0; c < L; ++c) d[c] = uint8_t(div.Div(sum[c]));
        const uint8_t* next = at(x + 1);
        const uint8_t* leaving = at(int64_t(x) - r);
        const uint8_t* entering = at(int64_t(x) + r + 2);
        for (int c = 0; c < L; ++c) {
            sum[c] += in[c] - out[c];
            out[c] += S(next[c]) - S(leaving[c]);
            in[c] += S(entering[c]) - S(next[c]);
        }
    }
}

// Per-thread scratch, kept from call to call.
uint8_t* ThreadScratch(size_t bytes) {
    thread_local std::vector<uint8_t> buffer;
    if (buffer.size() < bytes) buffer.resize(bytes);
    return buffer.data();
}


// Both passes over a plane of w x h pixels of P byte lanes each (P = 4 for
// ARGB, 1 for a single channel), rows stride bytes apart.
template <int P, class S, class Div>
void StackBlurWith(uint8_t* base, ptrdiff_t stride, int w, int h, int r, const Div& div) {
    const ptrdiff_t rowBytes = ptrdiff_t(w) * P;
    ParallelRows(0, h, [&](int y) {
        uint8_t* row = base + y * stride;
        uint8_t* copy = ThreadScratch(size_t(rowBytes));
        std::memcpy(copy, row, size_t(rowBytes));
        TentLine<P, S>(copy, P, row, P, w, r, div);
    });
    // Strips of 64 bytes across: one cache line of every row per job.
    constexpr int kCols = 64 / P;
    const int strips = (w + kCols - 1) / kCols;
    ParallelRows(0, strips, [&](int s) {
        const int x0 = s * kCols, cols = std::min(kCols, w - x0);
        const ptrdiff_t lineBytes = ptrdiff_t(cols) * P;
        uint8_t* strip = ThreadScratch(size_t(lineBytes) * size_t(h));
        for (int y = 0; y < h; ++y) std::memcpy(strip + y * lineBytes, base + y * stride + x0 * P, size_t(lineBytes));
        uint8_t* top = base + x0 * P;
        if (cols == kCols) {
            TentLine<P * kCols, S>(strip, lineBytes, top, stride, h, r, div);
        } else {
            for (int c = 0; c < cols; ++c) TentLine<P, S>(strip + c * P, lineBytes, top + c * P, stride, h, r, div);
        }
    });
}

template <int P>
void StackBlurPlane(uint8_t* base, ptrdiff_t stride, int w, int h, int radius) {
    if (radius <= 0 || w <= 0 || h <= 0) return;
    const int r = std::min(radius, std::max(w, h));
    const uint64_t d = uint64_t(r + 1) * uint64_t(r + 1);
    if (d <= (uint64_t(1) << 22)) {
        // Sums stay below 256 d <= 2^30.
        StackBlurWith<P, uint32_t>(base, stride, w, h, r, TTentDivider(uint32_t(d)));
    } else {
        StackBlurWith<P, uint64_t>(base, stride, w, h, r, TPlainDivider{d});
    }
}

} // namespace

void StackBlur(TBitmap32& bitmap, int radius) {
    if (bitmap.Empty()) return;
    StackBlurPlane<4>(reinterpret_cast<uint8_t*>(bitmap.Bits()), ptrdiff_t(bitmap.Width()) * 4, bitmap.Width(),
                      bitmap.Height(), radius);
}

void StackBlurBytes(uint8_t* plane, int width, int height, int radius) {
    StackBlurPlane<1>(plane, width, width, height, radius);
}

void AlphaToGrey(TBitmap32& dst, const TBitmap32& src) {
    if (dst.PixelCount() != src.PixelCount()) return;
    const TColor32* s = src.Bits();
    TColor32* d = dst.Bits();
    for (int64_t i = 0, n = src.PixelCount(); i < n; ++i) {
        const uint32_t a = s[i] >> 24;
        d[i] = (d[i] & 0xFF000000u) | (a << 16) | (a << 8) | a;
    }
}

void GreyToAlpha(TBitmap32& dst, const TBitmap32& src) {
    if (dst.PixelCount() != src.PixelCount()) return;
    const TColor32* s = src.Bits();
    TColor32* d = dst.Bits();
    for (int64_t i = 0, n = src.PixelCount(); i < n; ++i) {
        const uint32_t c = s[i];
        const uint32_t a = (61 * ((c >> 16) & 255) + 174 * ((c >> 8) & 255) + 21 * (c & 255)) >> 8;
        d[i] = (d[i] & 0x00FFFFFFu) | (a << 24);
    }
}

void FlattenOnWhite(TBitmap32& bitmap) {
    TColor32* p = bitmap.Bits();
    for (int64_t i = 0, n = bitmap.PixelCount(); i < n; ++i) {
        const uint32_t a = p[i] >> 24;
        if (a == 255) continue;
        p[i] = a == 0 ? 0xFFFFFFFFu : (p[i] | 0xFF000000u);
    }
}

} // namespace orlenza
