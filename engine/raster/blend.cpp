#include "raster/blend.h"

#include <algorithm>

#include "raster/workerpool.h"

namespace orlenza {

namespace {

// 65536 div n for n = 1..255 (entry 0 unused).
struct TReciprocals {
    uint32_t V[256];
    constexpr TReciprocals() : V() {
        V[0] = 0;
        for (int i = 1; i < 256; ++i) V[i] = 65536u / uint32_t(i);
    }
};
constexpr TReciprocals kRecip;

inline TColor32 BlendWeight(TColor32 f, TColor32 b, uint32_t w) {
    // (F*w + B*(256-w) + 128) >> 8 equals B + floor(((F-B)*w + 128) / 256):
    // two channels per 32-bit word, 16 bits each.
    uint32_t iw = 256 - w;
    uint32_t rb = ((f & 0x00FF00FFu) * w + (b & 0x00FF00FFu) * iw + 0x00800080u) >> 8;
    uint32_t ga = (((f >> 8) & 0x00FF00FFu) * w + ((b >> 8) & 0x00FF00FFu) * iw + 0x00800080u);
    return (rb & 0x00FF00FFu) | (ga & 0xFF00FF00u);
}

// Merge step 4 with known a (1..254 or any) and b > 0.
inline TColor32 MergeCore(TColor32 f, TColor32 bk, uint32_t a) {
    uint32_t b = bk >> 24;
    uint32_t ra = a + b - (a * b) / 255;
    uint32_t w = kRecip.V[ra];
    // P = (Bc * b) div 256 for blue and red at once, then green.
    uint32_t prb = (((bk & 0x00FF00FFu) * b) >> 8) & 0x00FF00FFu;
    uint32_t pg = (((bk >> 8) & 0xFFu) * b) >> 8;
    // V = P + floor((Fc - P) * a / 256) = (P * (256 - a) + Fc * a) >> 8.
    uint32_t ia = 256 - a;
    uint32_t vrb = ((prb * ia + (f & 0x00FF00FFu) * a) >> 8) & 0x00FF00FFu;
    uint32_t vg = (pg * ia + ((f >> 8) & 0xFFu) * a) >> 8;
    uint32_t rr = (((vrb >> 16) * w) >> 8) & 0xFFu;
    uint32_t rg = ((vg * w) >> 8) & 0xFFu;
    uint32_t rb = (((vrb & 0xFFu) * w) >> 8) & 0xFFu;
    return (ra << 24) | (rr << 16) | (rg << 8) | rb;
}

} // namespace

TColor32 BlendPixel(TColor32 f, TColor32 b) {
    uint32_t a = f >> 24;
    if (a == 0) return b;
    if (a == 255) return f;
    return BlendWeight(f, b, a);
}

TColor32 BlendPixelM(TColor32 f, TColor32 b, int m) {
    if (m >= 255) return BlendPixel(f, b);
    if (m <= 0) return b;
    uint32_t a = ((f >> 24) * uint32_t(m) + 127) / 255;
    if (a == 0) return b;
    if (a == 255) return f;
    return BlendWeight(f, b, a);
}

TColor32 MergePixel(TColor32 f, TColor32 b, int m) {
    m = std::clamp(m, 0, 255);
    uint32_t fa = f >> 24;
    if (fa == 255) {
        if (m == 255) return f;
        if (m == 0) return b;
    }
    if (fa == 0) return b;
    uint32_t a = (fa * uint32_t(m)) / 255;
    if (a == 255 || (b >> 24) == 0) return (f & 0x00FFFFFFu) | (a << 24);
    return MergeCore(f, b, a);
}

void BlendLine(const TColor32* src, TColor32* dst, int count) {
    for (int i = 0; i < count; ++i) dst[i] = BlendPixel(src[i], dst[i]);
}

void BlendLineM(const TColor32* src, TColor32* dst, int count, int m) {
    if (m >= 255) return BlendLine(src, dst, count);
    if (m <= 0) return;
    for (int i = 0; i < count; ++i) dst[i] = BlendPixelM(src[i], dst[i], m);
}

void MergeLine(const TColor32* src, TColor32* dst, int count, int m) {
    m = std::clamp(m, 0, 255);
    if (m == 255) {
        for (int i = 0; i < count; ++i) {
            TColor32 f = src[i], b = dst[i];
            uint32_t fa = f >> 24;
            if (fa == 255)
                dst[i] = f;
            else if (fa != 0)
                dst[i] = (b >> 24) == 0 ? f : MergeCore(f, b, fa);
        }
        return;
    }
    for (int i = 0; i < count; ++i) dst[i] = MergePixel(src[i], dst[i], m);
}

void BlendOrMergeLine(const TColor32* src, TColor32* dst, int count, int m) {
    for (int i = 0; i < count; ++i) dst[i] = BlendOrMergePixel(src[i], dst[i], m);
}

TCombineSettings TCombineSettings::From(const TBitmap32& src) {
    TCombineSettings s;
    s.Mode = src.DrawMode();
    s.Combine = src.CombineMode();
    s.Master = src.MasterAlpha();
    s.Key = src.TransparentColor();
    s.Custom = src.OnPixelCombine ? &src.OnPixelCombine : nullptr;
    return s;
}

void CombineLine(const TColor32* src, TColor32* dst, int count, const TCombineSettings& s) {
    switch (s.Mode) {
    case dmOpaque:
        std::copy(src, src + count, dst);
        return;
    case dmTransparent:
        for (int i = 0; i < count; ++i)
            if (src[i] != s.Key) dst[i] = src[i];
        return;
    case dmCustom:
        if (s.Custom && *s.Custom)
            for (int i = 0; i < count; ++i) (*s.Custom)(src[i], dst[i], s.Master);
        return;
    case dmBlend:
        if (s.Combine == cmMerge)
            MergeLine(src, dst, count, s.Master);
        else if (s.MergeWhereTransparent)
            BlendOrMergeLine(src, dst, count, s.Master);
        else
            BlendLineM(src, dst, count, s.Master);
        return;
    }
}

void MergeDraw(const TBitmap32* src, TBitmap32* dst, int x, int y, int m) {
    if (!src || !dst || src->Empty() || dst->Empty()) return;
    int64_t x0 = std::max<int64_t>(0, x), y0 = std::max<int64_t>(0, y);
    int64_t x1 = std::min<int64_t>(dst->Width(), int64_t(x) + src->Width());
    int64_t y1 = std::min<int64_t>(dst->Height(), int64_t(y) + src->Height());
    if (x1 <= x0 || y1 <= y0) return;
    int n = int(x1 - x0);
    ParallelRows(int(y0), int(y1), [&](int dy) {
        MergeLine(src->PixelPtr(int(x0 - x), dy - y), dst->PixelPtr(int(x0), dy), n, m);
    });
}

void MergeUnder(TBitmap32* bitmap, const TBitmap32* underlay, int m) {
    if (!bitmap || !underlay || bitmap->PixelCount() != underlay->PixelCount()) return;
    int64_t n = bitmap->PixelCount();
    TColor32* p = bitmap->Bits();
    const TColor32* u = underlay->Bits();
    ParallelChunks(n, 1 << 14, [&](int64_t b, int64_t e) {
        for (int64_t i = b; i < e; ++i) p[i] = MergePixel(p[i], u[i], m);
    });
}

void DrawBitmap(TBitmap32* dst, int x, int y, const TBitmap32* src) {
    if (!src || !dst) return;
    TRect sr = src->ClipRect();
    TRect dr = dst->ClipRect();
    int64_t x0 = std::max<int64_t>(dr.Left, x), y0 = std::max<int64_t>(dr.Top, y);
    int64_t x1 = std::min<int64_t>(dr.Right, int64_t(x) + sr.Width());
    int64_t y1 = std::min<int64_t>(dr.Bottom, int64_t(y) + sr.Height());
    if (x1 <= x0 || y1 <= y0) return;
    TCombineSettings s = TCombineSettings::From(*src);
    int n = int(x1 - x0);
    auto row = [&](int dy) {
        CombineLine(src->PixelPtr(int(x0 - x) + sr.Left, dy - y + sr.Top), dst->PixelPtr(int(x0), dy), n, s);
    };
    if (s.Mode == dmCustom) // the callback need not be thread-safe
        for (int dy = int(y0); dy < int(y1); ++dy) row(dy);
    else
        ParallelRows(int(y0), int(y1), row);
    dst->Changed();
}

void CopyRect(TBitmap32* dst, int x, int y, const TBitmap32* src, const TRect& srcRect) {
    if (!src || !dst) return;
    TRect sr = IntersectRect(srcRect, src->BoundsRect());
    if (sr.IsEmpty()) return;
    x += sr.Left - srcRect.Left;
    y += sr.Top - srcRect.Top;
    int64_t x0 = std::max<int64_t>(0, x), y0 = std::max<int64_t>(0, y);
    int64_t x1 = std::min<int64_t>(dst->Width(), int64_t(x) + sr.Width());
    int64_t y1 = std::min<int64_t>(dst->Height(), int64_t(y) + sr.Height());
    if (x1 <= x0 || y1 <= y0) return;
    int n = int(x1 - x0);
    for (int64_t dy = y0; dy < y1; ++dy) {
        const TColor32* s = src->PixelPtr(int(x0 - x) + sr.Left, int(dy - y) + sr.Top);
        std::memmove(dst->PixelPtr(int(x0), int(dy)), s, size_t(n) * 4);
    }
    dst->Changed();
}

} // namespace orlenza
