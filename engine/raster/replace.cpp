/*
 * Replaces pixels by new colours under the control of a key. KeyOf turns a key pixel into an
 * opacity and a strength for the chosen channel, and Replace applies them to one destination
 * pixel. Row sends alpha keys to a shorter loop. Each public row routine first lets the AVX2
 * kernel handle whole groups of eight pixels, then finishes the remaining pixels with the portable
 * loop, starting at the count the kernel returns.
 */
#include "raster/replace.h"

#include <algorithm>

#include "raster/blend.h"
#include "raster/color_adjust_p.h"
#include "raster/replace_p.h"

namespace orlenza {

namespace {

// x div 255 for x <= 65535.
inline uint32_t Div255(uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

// A is the key's opacity, which scales the new colour's alpha. M is the strength used to merge the
// new colour over the old pixel.
struct TKeyed {
    uint32_t A, M;
};

inline TKeyed KeyOf(TColor32 s, TReplaceKey key) {
    const uint32_t a = s >> 24;
    switch (key) {
    case rkRed: return {a, (s >> 16) & 255};
    case rkGreen: return {a, (s >> 8) & 255};
    case rkBlue: return {a, s & 255};
    case rkAny: return {a ? 255u : 0u, a ? 255u : 0u};
    case rkAlpha:
    default: return {a, a ? 255u : 0u};
    }
}

// Worked example: G's alpha is 255 and A is 128, so Div255(32640) = (32640 + 1 + 127) >> 8 = 128.
// M only picks between copying G's colour and merging it; the alpha is always the one computed
// here.
inline TColor32 Replace(TColor32 d, TKeyed k, TColor32 g) {
    if (k.A == 0 || k.M == 0) return d;
    const uint32_t alpha = Div255((g >> 24) * k.A) << 24;
    if (k.M == 255) return (g & 0x00FFFFFFu) | alpha;
    return (MergePixel(g, d, int(k.M)) & 0x00FFFFFFu) | alpha;
}

// The common case, keyed by alpha: visible key pixels take the colour with
// the key's opacity times the colour's.
template <class Color>
inline void RowAlpha(TColor32* dst, const TColor32* key, Color color, int count) {
    for (int i = 0; i < count; ++i) {
        const uint32_t a = key[i] >> 24;
        const TColor32 g = color(i);
        if (a) dst[i] = (g & 0x00FFFFFFu) | (Div255((g >> 24) * a) << 24);
    }
}

template <class Color>
inline void Row(TColor32* dst, const TColor32* key, Color color, int count, TReplaceKey k) {
    // Alpha keys, and key values past rkAny (which KeyOf also treats as alpha), always give M =
    // 255 whenever A is above 0, so RowAlpha can skip the M test and the merge.
    if (k == rkAlpha || k > rkAny) {
        RowAlpha(dst, key, color, count);
        return;
    }
    for (int i = 0; i < count; ++i) {
        TKeyed kd = KeyOf(key[i], k);
        if (kd.A && kd.M) dst[i] = Replace(dst[i], kd, color(i));
    }
}

} // namespace

TColor32 ReplacePixel(TColor32 d, TColor32 s, TColor32 g, TReplaceKey key) { return Replace(d, KeyOf(s, key), g); }

// For count 21 the kernel does 16 pixels. The lambda's colour pointer is shifted by done, so the
// portable loop indexes from 0 again for the last 5.
void ReplaceRow(TColor32* dst, const TColor32* key, const TColor32* colors, int count, TReplaceKey k) {
    int done = 0;
    if ((k == rkAlpha || k > rkAny) && detail::HaveAvx2())
        done = detail::ReplaceRowAlphaAvx2(dst, key, colors, 0, count);
    Row(dst + done, key + done, [colors = colors + done](int i) { return colors[i]; }, count - done, k);
}

void ReplaceRowUniform(TColor32* dst, const TColor32* key, TColor32 color, int count, TReplaceKey k) {
    int done = 0;
    if ((k == rkAlpha || k > rkAny) && detail::HaveAvx2())
        done = detail::ReplaceRowAlphaAvx2(dst, key, nullptr, color, count);
    Row(dst + done, key + done, [color](int) { return color; }, count - done, k);
}

// Indices are clamped only from above, against last. Nothing protects the table from a negative
// base + index[i].
void GatherRow(const TColor32* table, int base, const int* index, int last, TColor32* out, int count) {
    int done = 0;
    if (detail::HaveAvx2()) done = detail::GatherRowAvx2(table, base, index, last, out, count);
    for (int i = done; i < count; ++i) out[i] = table[std::min(base + index[i], last)];
}

void SelectRow(const int* index, int base, const TColor32* colors, TColor32 color, TColor32* out, int count) {
    int done = 0;
    if (detail::HaveAvx2()) done = detail::SelectRowAvx2(index, base, colors, color, out, count);
    for (int i = done; i < count; ++i) out[i] = index[i] > base ? colors[i] : color;
}

} // namespace orlenza
