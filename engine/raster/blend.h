#pragma once
// The two ways of putting one straight-alpha pixel over another:
// - the blend rule: every channel, alpha included, B + (F - B) * a / 256
//   rounded, with a the foreground alpha (times M / 255);
// - the merge rule (MergePixel): Porter-Duff "over" on straight colours in
//   8-bit fixed point, which keeps the right alpha over transparent pixels.
#include <cstdint>

#include "raster/bitmap32.h"

namespace orlenza {

// Blend rule with weight w (1..255) for all four channels:
// (F w + B (256 - w) + 128) >> 8, which equals B + floor(((F - B) w + 128) / 256);
// two channels per 32-bit word, 16 bits each.
inline TColor32 BlendWeight(TColor32 f, TColor32 b, uint32_t w) {
    uint32_t iw = 256 - w;
    uint32_t rb = ((f & 0x00FF00FFu) * w + (b & 0x00FF00FFu) * iw + 0x00800080u) >> 8;
    uint32_t ga = (((f >> 8) & 0x00FF00FFu) * w + ((b >> 8) & 0x00FF00FFu) * iw + 0x00800080u);
    return (rb & 0x00FF00FFu) | (ga & 0xFF00FF00u);
}
// Blend rule; a = 0 leaves B, a = 255 gives F.
inline TColor32 BlendPixel(TColor32 f, TColor32 b) {
    uint32_t a = f >> 24;
    if (a == 0) return b;
    if (a == 255) return f;
    return BlendWeight(f, b, a);
}
// Blend rule with master alpha m: a = round(F.A * m / 255).
inline TColor32 BlendPixelM(TColor32 f, TColor32 b, int m) {
    if (m >= 255) return BlendPixel(f, b);
    if (m <= 0) return b;
    uint32_t a = ((f >> 24) * uint32_t(m) + 127) / 255;
    if (a == 0) return b;
    if (a == 255) return f;
    return BlendWeight(f, b, a);
}
// F merged over B with master alpha m (0..255).
TColor32 MergePixel(TColor32 f, TColor32 b, int m);
// Blend rule where the background is opaque, merge rule elsewhere: how
// stretched and sampled pixels are put onto a destination that may be
// transparent.
inline TColor32 BlendOrMergePixel(TColor32 f, TColor32 b, int m) {
    return (b >> 24) == 255 ? BlendPixelM(f, b, m) : MergePixel(f, b, m);
}

// Line forms: dst[i] := rule(src[i], dst[i]).
void BlendLine(const TColor32* src, TColor32* dst, int count);
void BlendLineM(const TColor32* src, TColor32* dst, int count, int m);
void MergeLine(const TColor32* src, TColor32* dst, int count, int m);
void BlendOrMergeLine(const TColor32* src, TColor32* dst, int count, int m);

// How a source bitmap is put onto a destination: its DrawMode,
// CombineMode, MasterAlpha, key colour and custom combiner.
struct TCombineSettings {
    TDrawMode Mode = dmOpaque;
    TCombineMode Combine = cmBlend;
    uint8_t Master = 255;
    TColor32 Key = 0;
    const TPixelCombineEvent* Custom = nullptr;
    // Blend rule only where the destination is opaque, merge rule elsewhere.
    bool MergeWhereTransparent = true;
    static TCombineSettings From(const TBitmap32& src);
};
void CombineLine(const TColor32* src, TColor32* dst, int count, const TCombineSettings& s);

// Every pixel of Src merged over Dst at (x + X, y + Y); pixels outside Dst
// are skipped. Nothing when a bitmap is missing.
void MergeDraw(const TBitmap32* src, TBitmap32* dst, int x, int y, int m);
// Bitmap := MergePixel(Bitmap, Underlay, m) pixel by pixel; nothing when the
// pixel counts differ.
void MergeUnder(TBitmap32* bitmap, const TBitmap32* underlay, int m);
// Unstretched draw of src's clip rectangle with its top-left at (x, y) of
// dst, clipped to dst's clip rectangle, by src's draw settings.
void DrawBitmap(TBitmap32* dst, int x, int y, const TBitmap32* src);
// Plain copy of a rectangle of src to (x, y) of dst (clipped, no blending).
void CopyRect(TBitmap32* dst, int x, int y, const TBitmap32* src, const TRect& srcRect);

} // namespace orlenza
