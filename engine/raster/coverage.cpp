#include "raster/coverage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "base/error.h"
#include "base/numbers.h"
#include "raster/blur.h"
#include "raster/scratch.h"
#include "raster/workerpool.h"

namespace orlenza {

uint8_t CombineValue(uint8_t a, uint8_t b, TdtpMaskOperation op) {
    switch (op) {
    case moMultiply:
        if (a == 0) return 0;
        if (b == 0 || a == 255) return b;
        if (b == 255) return a;
        return uint8_t((b * a) / 255);
    case moAdd: return uint8_t(std::min(a + b, 255));
    case moSubstract: return uint8_t(std::max(a - b, 0));
    case moReplace: return b;
    case moMax: return std::max(a, b);
    case moMin: return std::min(a, b);
    case moDifference: return uint8_t(std::abs(a - b));
    case moExclusion:
        if (a == 255) return 255;
        if (b == 255 || a == 0) return b;
        if (b == 0) return a;
        return uint8_t(255 - ((255 - b) * (255 - a)) / 255);
    }
    return a;
}

namespace {

// Branch-free loops the compiler vectorises; each agrees with CombineValue
// (the tests run every pair of values through both).
template <class F>
inline void Each(const uint8_t* a, const uint8_t* b, uint8_t* out, int count, F f) {
    for (int i = 0; i < count; ++i) out[i] = f(a[i], b[i]);
}

// x div 255 for 0 <= x <= 255 * 255, exactly.
inline uint32_t Div255(uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

} // namespace

void CombineBytes(const uint8_t* a, const uint8_t* b, uint8_t* out, int count, TdtpMaskOperation op) {
    switch (op) {
    case moMultiply:
        Each(a, b, out, count, [](uint32_t x, uint32_t y) { return uint8_t(Div255(x * y)); });
        return;
    case moAdd:
        Each(a, b, out, count, [](uint32_t x, uint32_t y) { return uint8_t(std::min<uint32_t>(x + y, 255)); });
        return;
    case moSubstract:
        Each(a, b, out, count, [](uint8_t x, uint8_t y) { return uint8_t(x > y ? x - y : 0); });
        return;
    case moReplace:
        if (out != b) std::copy(b, b + count, out);
        return;
    case moMax: Each(a, b, out, count, [](uint8_t x, uint8_t y) { return std::max(x, y); }); return;
    case moMin: Each(a, b, out, count, [](uint8_t x, uint8_t y) { return std::min(x, y); }); return;
    case moDifference:
        Each(a, b, out, count, [](uint8_t x, uint8_t y) { return uint8_t(x > y ? x - y : y - x); });
        return;
    case moExclusion:
        Each(a, b, out, count,
             [](uint32_t x, uint32_t y) { return uint8_t(255 - Div255((255 - x) * (255 - y))); });
        return;
    }
    if (out != a) std::copy(a, a + count, out);
}

void CombineMaps(const TByteMap* a, const TByteMap* b, TByteMap* out, TdtpMaskOperation op) {
    if (!a || !b || !out) RaiseError("Maps must be assigned");
    if (a->Width() != b->Width() || a->Height() != b->Height()) RaiseError("Maps must be equal size");
    out->SetSize(a->Width(), a->Height());
    if (a->Empty()) return;
    const int64_t n = int64_t(a->Width()) * a->Height();
    const uint8_t* pa = a->Bits();
    const uint8_t* pb = b->Bits();
    uint8_t* po = out->Bits();
    ParallelChunks(n, int64_t(1) << 16,
                   [&](int64_t s, int64_t e) { CombineBytes(pa + s, pb + s, po + s, int(e - s), op); });
}

uint8_t FeatherEdgeValue(uint8_t v) {
    return uint8_t(std::clamp(RoundInt((double(v) / 255.0 - 0.5) * 2.0 * 255.0), 0, 255));
}

void FeatherCoverage(const TByteMap& alpha, TByteMap& out, double radius) {
    const int w = alpha.Width(), h = alpha.Height();
    out.SetSize(w, h);
    if (alpha.Empty()) return;
    const int64_t n = int64_t(w) * h;
    TScratchBlock block(size_t(n) * 4);
    int32_t* levels = block.As<int32_t>();
    const uint8_t* src = alpha.Bits();
    constexpr int64_t kChunk = int64_t(1) << 16;
    ParallelChunks(n, kChunk, [&](int64_t s, int64_t e) {
        for (int64_t i = s; i < e; ++i) levels[i] = int32_t(src[i]) << 8;
    });
    FeatherBlurLevels(levels, w, h, radius);
    std::array<uint8_t, 256> edge;
    for (int v = 0; v < 256; ++v) edge[size_t(v)] = FeatherEdgeValue(uint8_t(v));
    uint8_t* dst = out.Bits();
    ParallelChunks(n, kChunk, [&](int64_t s, int64_t e) {
        for (int64_t i = s; i < e; ++i) {
            // Box means of levels 0 .. 65280 stay in that range.
            uint32_t v = uint32_t(std::max(levels[i], 0)) >> 8;
            dst[i] = edge[std::min<uint32_t>(v, 255)];
        }
    });
}

void GreyCoverageRow(const TColor32* src, uint8_t* dst, int count) {
    for (int i = 0; i < count; ++i) {
        const uint32_t c = src[i];
        dst[i] = uint8_t((((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255)) / 3);
    }
}

} // namespace orlenza
