#include "effects/alpha_to_color_effect.h"

#include "raster/workerpool.h"

#include <array>

namespace orlenza {

const TEffectPropertyTable& TdtpAlphaToColorEffect::Properties() {
    using P = TEffectProperty;
    using E = TdtpAlphaToColorEffect;
    // Both colours are kept in files too, so that a saved effect draws the
    // same when it is read back; a missing one takes its default.
    static const TEffectPropertyTable table(&TdtpEffect::Properties(), {
        P::Int<&E::FFgColor>("FgColor", 0xFF000000u).Hex(8).Undoable<&E::SetFgColor>(),
        P::Int<&E::FBgColor>("BgColor", 0xFFFFFFFFu).Hex(8).Undoable<&E::SetBgColor>(),
    });
    return table;
}

TColor32 TdtpAlphaToColorEffect::Mix(TColor32 fg, TColor32 bg, uint32_t a) {
    TColor32 out = 0;
    for (int s = 0; s < 32; s += 8) {
        uint32_t v = (((fg >> s) & 255) * a + ((bg >> s) & 255) * (255 - a) + 127) / 255;
        out |= v << s;
    }
    return out;
}

void TdtpAlphaToColorEffect::Apply(TEffectRun& run) {
    TBitmap32& b = run.Bitmap;
    if (b.Empty()) return;
    std::array<TColor32, 256> table;
    for (uint32_t a = 0; a < 256; ++a) table[a] = Mix(FFgColor, FBgColor, a);
    TBitmapUpdate update(b);
    ParallelRows(0, b.Height(), [&](int y) {
        TColor32* p = b.ScanLine(y);
        for (int x = 0; x < b.Width(); ++x) p[x] = table[p[x] >> 24];
    });
    run.Content = b.BoundsRect();
}

} // namespace orlenza
