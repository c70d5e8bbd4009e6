#include "raster/blur.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/numbers.h"
#include "raster/bitmaputils.h"
#include "raster/workerpool.h"

namespace orlenza {

TExactDivider::TExactDivider(uint32_t d) {
    // m = ceil(2^k / d) with k = 60 + ceil(log2 d): exact for numerators
    // below 2^60 since m * d - 2^k < d <= 2^(k - 60).
    if (d == 0) d = 1;
    int s = 0;
    while ((uint64_t(1) << s) < d) ++s;
    FShift = 60 + s;
    unsigned __int128 p = (unsigned __int128)1 << FShift;
    FMagic = uint64_t((p + d - 1) / d);
}

namespace {

void BoxRange(const int32_t* s, int32_t* d, int64_t n, int64_t b, int64_t e, int64_t lead, int64_t size,
              const TExactDivider& div) {
    auto val = [&](int64_t k) -> int64_t { return (k >= 0 && k < n) ? s[k] : 0; };
    // Window of i: [i + lead - size + 1, i + lead].
    int64_t lo = std::max<int64_t>(b + lead - size + 1, 0);
    int64_t hi = std::min<int64_t>(b + lead, n - 1);
    int64_t sum = 0;
    for (int64_t k = lo; k <= hi; ++k) sum += s[k];
    // Middle part where both the added and the dropped index are inside.
    int64_t midB = std::max(b, size - lead - 1);
    int64_t midE = std::min(e, n - 1 - lead);
    int64_t i = b;
    for (; i < e && i < midB; ++i) {
        d[i] = int32_t(div.Div(sum));
        sum += val(i + lead + 1) - val(i + lead + 1 - size);
    }
    for (; i < midE; ++i) {
        d[i] = int32_t(div.Div(sum));
        sum += int64_t(s[i + lead + 1]) - s[i + lead + 1 - size];
    }
    for (; i < e; ++i) {
        d[i] = int32_t(div.Div(sum));
        sum += val(i + lead + 1) - val(i + lead + 1 - size);
    }
}

} // namespace

void BoxBlurPass(const TBitmap32* src, TBitmap32* dst, int lead, int size) {
    if (!src || !dst || size < 1) return;
    int64_t n = src->PixelCount();
    if (dst->PixelCount() != n || n < size) return;
    TBitmap32 copy;
    if (src == dst) {
        copy.Assign(*src);
        src = &copy;
    }
    const int32_t* s = reinterpret_cast<const int32_t*>(src->Bits());
    int32_t* d = reinterpret_cast<int32_t*>(dst->Bits());
    TExactDivider div{uint32_t(size)};
    // Each chunk starts its own window sum: the extra cost is `size` per
    // chunk, so chunks are kept much longer than the window.
    int64_t chunk = std::max<int64_t>(int64_t(1) << 16, int64_t(size) * 16);
    ParallelChunks(n, chunk, [&](int64_t b, int64_t e) { BoxRange(s, d, n, b, e, lead, size, div); });
    dst->Changed();
}

void ShadowBlur(TBitmap32* bitmap, double radius) {
    if (!bitmap) return;
    int s = RoundInt(radius);
    if (s < 2) return;
    if (s == 2) s = 3;
    int l1 = s / 2;
    int l2 = (s & 1) ? l1 : l1 - 1;
    int w = bitmap->Width(), h = bitmap->Height();
    TBitmap32 t;
    t.SetSize(w, h);
    TBitmapUpdate upd(*bitmap);
    for (int k = 0; k < 2; ++k) {
        BoxBlurPass(bitmap, &t, l1, s);
        BoxBlurPass(&t, bitmap, l2, s);
    }
    TransposeBits(bitmap, &t, w, h);
    for (int k = 0; k < 2; ++k) {
        BoxBlurPass(&t, bitmap, l2, s);
        BoxBlurPass(bitmap, &t, l1, s);
    }
    TransposeBits(&t, bitmap, h, w);
}

void FeatherBlur(TBitmap32* bitmap, double radius) {
    if (!bitmap) return;
    int s = RoundInt(radius);
    if (s < 2) return;
    if ((s & 1) == 0) s += 1;
    int l = s / 2;
    int w = bitmap->Width(), h = bitmap->Height();
    TBitmap32 t;
    t.SetSize(w, h);
    TBitmapUpdate upd(*bitmap);
    BoxBlurPass(bitmap, &t, l, s);
    TransposeBits(&t, bitmap, w, h);
    BoxBlurPass(bitmap, &t, l, s);
    TransposeBits(&t, bitmap, h, w);
}

} // namespace orlenza
