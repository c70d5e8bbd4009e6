/*
 * Whole-bitmap routines over TBitmap32's contiguous pixel array. Linear passes split the array
 * into kChunk-pixel items for ParallelChunks, and row passes use ParallelRows. Rotations remap
 * into a new bitmap in tiles and swap its pixels in. Vector paths handle whole blocks: SSE2 is
 * chosen at compile time and AVX-512 VBMI at run time, and the scalar loops that follow finish the
 * remainder with the same result. ApplyLut and ApplyColorKey notify through a TBitmapUpdate guard,
 * while the rest call Changed themselves.
 */
#include "raster/bitmaputils.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/numbers.h"
#include "raster/scratch.h"
#include "raster/workerpool.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
// This marks the VBMI path as compiled in. Whether it runs is decided at run time by HaveVbmi.
#define ORLENZA_LUT_VBMI 1
#include <immintrin.h>
#endif

namespace orlenza {

namespace {
constexpr int64_t kChunk = 1 << 15; // pixels per job item of linear routines

// Writes dst(dx, dy) for all dst pixels of a W' x H' result, where the
// source pixel of dst(dx, dy) is src[sOrigin + dx * sx + dy * sy]: tiles of
// 16 x 16 so both sides stay in cache.
void RemapTiles(const TColor32* src, TColor32* dst, int dw, int dh, int64_t sOrigin, int64_t sx, int64_t sy) {
    constexpr int T = 16;
    int tilesY = (dh + T - 1) / T;
    // Each job item covers a band of 16 destination rows, so the writes of different items never
    // overlap.
    ParallelRows(0, tilesY, [&](int ty) {
        int y0 = ty * T, y1 = std::min(dh, y0 + T);
        for (int x0 = 0; x0 < dw; x0 += T) {
            int x1 = std::min(dw, x0 + T);
            for (int y = y0; y < y1; ++y) {
                TColor32* d = dst + int64_t(y) * dw;
                // s addresses the source of dst(0, y), and each destination column then steps sx
                // elements.
                const TColor32* s = src + sOrigin + int64_t(y) * sy;
                for (int x = x0; x < x1; ++x) d[x] = s[int64_t(x) * sx];
            }
        }
    });
}
} // namespace

void ShiftBits(TBitmap32* bitmap, int dx, int dy) {
    if (!bitmap) return;
    int64_t n = bitmap->PixelCount();
    // The shift runs along the linear array, so pixels cross row ends. With width 10, dx = 1 and
    // dy = 1, element i moves to i + 11 and the first 11 become 0.
    int64_t shift = int64_t(dx) + int64_t(dy) * bitmap->Width();
    if (shift == 0 || n == 0) return;
    TColor32* p = bitmap->Bits();
    // When |shift| >= n every element is vacated, and the length n - |shift| below would be
    // negative.
    if (shift >= n || -shift >= n) {
        std::memset(p, 0, size_t(n) * 4);
    } else if (shift > 0) {
        // The ranges overlap, so memmove is needed rather than memcpy.
        std::memmove(p + shift, p, size_t(n - shift) * 4);
        std::memset(p, 0, size_t(shift) * 4);
    } else {
        int64_t s = -shift;
        std::memmove(p, p + s, size_t(n - s) * 4);
        std::memset(p + (n - s), 0, size_t(s) * 4);
    }
    bitmap->Changed();
}

void AlphaToLevels(TBitmap32* bitmap, double k) {
    if (!bitmap) return;
    // The 256 possible results, computed once with the documented rounding.
    uint32_t table[256];
    // Each entry is a * 256 * k rounded. For example, k = 1 and alpha 200 give 51200.
    for (int a = 0; a < 256; ++a) {
        double v = double(a * 256) * k;
        int64_t r = RoundInt64(v);
        // A large k is clamped. For example, k = 1e6 with alpha 255 gives 65280e6, which becomes
        // 2147483647.
        table[a] = uint32_t(std::clamp<int64_t>(r, 0, std::numeric_limits<int32_t>::max()));
    }
    TColor32* p = bitmap->Bits();
    ParallelChunks(bitmap->PixelCount(), kChunk, [&](int64_t b, int64_t e) {
        // The alpha byte indexes the table, and the whole pixel is replaced by the level.
        for (int64_t i = b; i < e; ++i) p[i] = table[p[i] >> 24];
    });
    bitmap->Changed();
}

void LevelsToColor(TBitmap32* bitmap, TColor32 color) {
    if (!bitmap) return;
    TColor32* p = bitmap->Bits();
    uint32_t rgb = color & 0x00FFFFFFu;
    ParallelChunks(bitmap->PixelCount(), kChunk, [&](int64_t b, int64_t e) {
        int64_t i = b;
#if defined(__SSE2__)
        const __m128i vrgb = _mm_set1_epi32(int(rgb)), c255 = _mm_set1_epi32(255);
        for (; i + 4 <= e; i += 4) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            // Unsigned v >= 256, and min(v div 256, 255), through signed compares
            // on values shifted into range.
            __m128i hi = _mm_srli_epi32(v, 8);
            // hi = v >> 8 is at most 0xFFFFFF, so signed compares are exact. hi > 0 means v >=
            // 256, and hi > 255 saturates the alpha to 255.
            __m128i big = _mm_cmpgt_epi32(hi, _mm_setzero_si128());
            __m128i sat = _mm_cmpgt_epi32(hi, c255);
            __m128i a = _mm_or_si128(_mm_and_si128(sat, c255), _mm_andnot_si128(sat, hi));
            __m128i r = _mm_or_si128(vrgb, _mm_slli_epi32(a, 24));
            // Lanes with v >= 256 take the new colour, and the others keep v unchanged.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_or_si128(_mm_and_si128(big, r), _mm_andnot_si128(big, v)));
        }
#endif
        for (; i < e; ++i) {
            uint32_t v = p[i];
            // For example, v = 0x1000 gives alpha 16, and v = 0x12345 gives 0x123 = 291, which is
            // capped to 255.
            if (v >= 256) p[i] = rgb | (std::min<uint32_t>(v >> 8, 255) << 24);
        }
    });
    bitmap->Changed();
}

void InvertAlpha(TBitmap32* bitmap) {
    if (!bitmap) return;
    TColor32* p = bitmap->Bits();
    ParallelChunks(bitmap->PixelCount(), kChunk, [&](int64_t b, int64_t e) {
        // XOR with 255 in the top byte equals 255 - alpha.
        for (int64_t i = b; i < e; ++i) p[i] ^= 0xFF000000u;
    });
    bitmap->Changed();
}

void InvertRGB(TBitmap32* bitmap) {
    if (!bitmap) return;
    TColor32* p = bitmap->Bits();
    ParallelChunks(bitmap->PixelCount(), kChunk, [&](int64_t b, int64_t e) {
        for (int64_t i = b; i < e; ++i) p[i] ^= 0x00FFFFFFu;
    });
    bitmap->Changed();
}

bool IsUniformColor(const TBitmap32* bitmap, TColor32 color) {
    if (!bitmap || bitmap->Empty()) return true;
    int h = bitmap->Height(), w = bitmap->Width();
    auto rowOk = [&](int y) {
        const TColor32* r = bitmap->ScanLine(y);
        uint32_t diff = 0;
        // Differences are ORed across the whole row, with no branch per pixel.
        for (int x = 0; x < w; ++x) diff |= r[x] ^ color;
        return diff == 0;
    };
    // The outer rows are checked first. hi != lo stops the middle row of an odd height from being
    // tested twice.
    for (int lo = 0, hi = h - 1; lo <= hi; ++lo, --hi) {
        if (!rowOk(lo)) return false;
        if (hi != lo && !rowOk(hi)) return false;
    }
    return true;
}

#ifdef ORLENZA_LUT_VBMI
namespace {
// 16 pixels at a time through byte permutes (processors with AVX-512 VBMI,
// chosen at run time): each table is four 64-byte registers; a permute picks
// from 128 entries and the index's top bit chooses the half.
#define ORLENZA_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))
// Each index byte picks one of 128 table bytes through its low 7 bits, and its top bit chooses
// between the two halves. Every byte of the pixel is looked up in the given table.
ORLENZA_VBMI inline __m512i LutLook(const __m512i* t, __m512i idx) {
    __m512i lo = _mm512_permutex2var_epi8(t[0], idx, t[1]);
    __m512i hi = _mm512_permutex2var_epi8(t[2], idx, t[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(idx), lo, hi);
}

ORLENZA_VBMI int LutRowVbmi(TColor32* p, int w, const uint8_t* r, const uint8_t* g, const uint8_t* b) {
    __m512i tr[4], tg[4], tb[4];
    for (int i = 0; i < 4; ++i) {
        tr[i] = _mm512_loadu_si512(r + 64 * i);
        tg[i] = _mm512_loadu_si512(g + 64 * i);
        tb[i] = _mm512_loadu_si512(b + 64 * i);
    }
    // One bit per byte within each 4-byte pixel: 0x1 selects blue, 0x2 green and 0x4 red. The
    // alpha byte is never replaced.
    const __mmask64 mB = 0x1111111111111111ull, mG = 0x2222222222222222ull, mR = 0x4444444444444444ull;
    int x = 0;
    for (; x + 16 <= w; x += 16) {
        __m512i c = _mm512_loadu_si512(p + x);
        __m512i v = _mm512_mask_mov_epi8(c, mB, LutLook(tb, c));
        v = _mm512_mask_mov_epi8(v, mG, LutLook(tg, c));
        v = _mm512_mask_mov_epi8(v, mR, LutLook(tr, c));
        // Pixels with alpha 0 keep their value.
        __mmask16 clear = _mm512_testn_epi32_mask(c, _mm512_set1_epi32(int(0xFF000000u)));
        _mm512_storeu_si512(p + x, _mm512_mask_mov_epi32(v, clear, c));
    }
    // The count of pixels done is returned, so LutRow finishes the fewer than 16 that remain.
    return x;
}
bool HaveVbmi() {
    // Processor support is queried once and kept.
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi");
    return has;
}
} // namespace
#endif

void LutRow(TColor32* p, int count, const uint8_t r[256], const uint8_t g[256], const uint8_t b[256]) {
    int x = 0;
#ifdef ORLENZA_LUT_VBMI
    static const bool vbmi = HaveVbmi();
    if (vbmi) x = LutRowVbmi(p, count, r, g, b);
#endif
    for (; x < count; ++x) {
        uint32_t c = p[x];
        uint32_t n = (c & 0xFF000000u) | (uint32_t(r[(c >> 16) & 255]) << 16) | (uint32_t(g[(c >> 8) & 255]) << 8) |
                     b[c & 255];
        // c < 0x01000000 means alpha 0, and such a pixel stays as it was.
        p[x] = c < 0x01000000u ? c : n;
    }
}

void ApplyLut(TBitmap32* bitmap, const uint8_t r[256], const uint8_t g[256], const uint8_t b[256]) {
    if (!bitmap) return;
    int w = bitmap->Width();
    // The guard defers Changed until it ends. That call happens only if no outer update is open.
    TBitmapUpdate upd(*bitmap);
    ParallelRows(0, bitmap->Height(), [&](int y) { LutRow(bitmap->ScanLine(y), w, r, g, b); });
}

TColorKey::TColorKey(TColor32 key, int tolerance) {
    // A negative tolerance returns here with Empty still true, so the key matches nothing.
    if (tolerance < 0) return;
    tolerance = std::min(tolerance, 255);
    auto lo = [&](int c) { return uint32_t(std::clamp(c - tolerance, 0, 255)); };
    auto hi = [&](int c) { return uint32_t(std::clamp(c + tolerance, 0, 255)); };
    int kr = RedComponent(key), kg = GreenComponent(key), kb = BlueComponent(key);
    RedLow = lo(kr);
    // For example, a key red of 250 with tolerance 10 gives Low 240, High clamped to 255, and Span
    // 15.
    RedSpan = hi(kr) - RedLow;
    GreenLow = lo(kg);
    GreenSpan = hi(kg) - GreenLow;
    BlueLow = lo(kb);
    BlueSpan = hi(kb) - BlueLow;
    Empty = false;
}

void ColorKeyRow(TColor32* p, int count, const TColorKey& k) {
    if (k.Empty || !p) return;
    // Range tests as one unsigned comparison each: c - lo <= hi - lo.
    const uint32_t rl = k.RedLow, rs = k.RedSpan, gl = k.GreenLow, gs = k.GreenSpan, bl = k.BlueLow, bs = k.BlueSpan;
    int x = 0;
#if defined(__SSE2__)
    // Per byte: lo <= c <= hi, alpha from 1 to 255.
    const __m128i vlo = _mm_set1_epi32(int(0x01000000u | (rl << 16) | (gl << 8) | bl));
    const __m128i vhi = _mm_set1_epi32(int(0xFF000000u | ((rl + rs) << 16) | ((gl + gs) << 8) | (bl + bs)));
    const __m128i white = _mm_set1_epi32(0x00FFFFFF), ones = _mm_set1_epi32(-1);
    for (; x + 4 <= count; x += 4) {
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
        // A byte lies in range when max(c, lo) == c and min(c, hi) == c. The 32-bit compare then
        // requires all four bytes of a pixel to pass, including alpha 1..255.
        __m128i in = _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(c, vlo), c), _mm_cmpeq_epi8(_mm_min_epu8(c, vhi), c));
        in = _mm_cmpeq_epi32(in, ones);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x), _mm_or_si128(_mm_and_si128(in, white), _mm_andnot_si128(in, c)));
    }
#endif
    for (; x < count; ++x) {
        uint32_t c = p[x];
        // Below Low the unsigned difference wraps to a huge value and fails. With Low 240 and Span
        // 15, red 245 gives 5 <= 15 and matches, while red 100 fails.
        bool in = c >= 0x01000000u && ((c >> 16) & 255) - rl <= rs && ((c >> 8) & 255) - gl <= gs &&
                  (c & 255) - bl <= bs;
        p[x] = in ? 0x00FFFFFFu : c;
    }
}

void ApplyColorKey(TBitmap32* bitmap, TColor32 key, int tolerance) {
    if (!bitmap) return;
    const TColorKey k(key, tolerance);
    // An empty key returns before the update guard, so Changed is not called.
    if (k.Empty) return;
    int w = bitmap->Width();
    TBitmapUpdate upd(*bitmap);
    ParallelRows(0, bitmap->Height(), [&](int y) { ColorKeyRow(bitmap->ScanLine(y), w, k); });
}

void TransposeLinear(const uint32_t* src, uint32_t* dst, int w, int h) {
    if (w <= 0 || h <= 0) return;
    // Tiles of 64 x 64 source elements; inside them 4 x 4 blocks.
    constexpr int T = 64;
    int tilesI = (h + T - 1) / T;
    // Each job item is a band of 64 source rows, which writes its own set of destination
    // positions.
    ParallelRows(0, tilesI, [&](int ti) {
        int i0 = ti * T, i1 = std::min(h, i0 + T);
        for (int j0 = 0; j0 < w; j0 += T) {
            int j1 = std::min(w, j0 + T);
            int i = i0;
#if defined(__SSE2__)
            // A 4 x 4 block is transposed in registers. The 32-bit unpacks interleave pairs of
            // rows, and the 64-bit unpacks assemble the columns.
            for (; i + 4 <= i1; i += 4) {
                int j = j0;
                for (; j + 4 <= j1; j += 4) {
                    const uint32_t* s = src + int64_t(i) * w + j;
                    __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
                    __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + w));
                    __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * int64_t(w)));
                    __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * int64_t(w)));
                    __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
                    __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
                    uint32_t* d = dst + int64_t(j) * h + i;
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi64(t0, t1));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + h), _mm_unpackhi_epi64(t0, t1));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * int64_t(h)), _mm_unpacklo_epi64(t2, t3));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * int64_t(h)), _mm_unpackhi_epi64(t2, t3));
                }
                // These are the leftover columns of this 4-row strip.
                for (; j < j1; ++j)
                    for (int k = 0; k < 4; ++k) dst[int64_t(j) * h + i + k] = src[int64_t(i + k) * w + j];
            }
#endif
            // These are the rows left at the end of a band, or every row when SSE2 is absent.
            for (; i < i1; ++i)
                for (int j = j0; j < j1; ++j) dst[int64_t(j) * h + i] = src[int64_t(i) * w + j];
        }
    });
}

void TransposeBits(const TBitmap32* src, TBitmap32* dst, int w, int h) {
    if (!src || !dst || w <= 0 || h <= 0) return;
    int64_t n = int64_t(w) * h;
    if (src->PixelCount() < n || dst->PixelCount() < n) return;
    // With src == dst the transpose would read elements it had already overwritten, so the source
    // is first copied to scratch memory.
    if (src == dst) {
        TScratchBlock tmp(size_t(n) * 4);
        std::memcpy(tmp.Data(), src->Bits(), size_t(n) * 4);
        TransposeLinear(tmp.As<uint32_t>(), dst->Bits(), w, h);
    } else {
        TransposeLinear(src->Bits(), dst->Bits(), w, h);
    }
    dst->Changed();
}

void RotateLeft90(TBitmap32* bitmap) {
    if (!bitmap) return;
    int w = bitmap->Width(), h = bitmap->Height();
    TBitmap32 t;
    // t has the swapped dimensions and starts zeroed.
    t.SetSize(h, w);
    // t(X, Y) with X = y, Y = w - 1 - x  ->  src[(X) * w + (w - 1 - Y)].
    if (!t.Empty()) RemapTiles(bitmap->Bits(), t.Bits(), h, w, int64_t(w) - 1, w, -1);
    // The bitmap takes the rotated pixels and size but keeps its settings. The old block goes to t
    // and is freed with it.
    bitmap->SwapPixels(t);
    bitmap->Changed();
}

void RotateRight90(TBitmap32* bitmap) {
    if (!bitmap) return;
    int w = bitmap->Width(), h = bitmap->Height();
    TBitmap32 t;
    t.SetSize(h, w);
    // t(X, Y) with X = h - 1 - y, Y = x  ->  src[(h - 1 - X) * w + Y].
    if (!t.Empty()) RemapTiles(bitmap->Bits(), t.Bits(), h, w, int64_t(h - 1) * w, -int64_t(w), 1);
    bitmap->SwapPixels(t);
    bitmap->Changed();
}

void MirrorBits(TBitmap32* bitmap) {
    if (!bitmap) return;
    int w = bitmap->Width();
    ParallelRows(0, bitmap->Height(), [&](int y) {
        TColor32* r = bitmap->ScanLine(y);
        std::reverse(r, r + w);
    });
    bitmap->Changed();
}

void FlipBits(TBitmap32* bitmap) {
    if (!bitmap) return;
    int w = bitmap->Width(), h = bitmap->Height();
    // Only h / 2 pairs are swapped, so the middle row of an odd height stays where it is.
    ParallelRows(0, h / 2, [&](int y) {
        std::swap_ranges(bitmap->ScanLine(y), bitmap->ScanLine(y) + w, bitmap->ScanLine(h - 1 - y));
    });
    bitmap->Changed();
}

void Rotate180(TBitmap32* bitmap) {
    // Each of the two calls runs its own Changed, so listeners are notified twice.
    MirrorBits(bitmap);
    FlipBits(bitmap);
}

} // namespace orlenza
