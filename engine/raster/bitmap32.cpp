/*
 * Implements the bitmap that owns its pixel block, together with its moves, copies, fills and
 * change notification, plus float HSL conversions. SetSize allocates and releases through the
 * pixel-memory routines. The size operations, swaps and moves reset ClipRect or carry it over, so
 * it stays inside the bounds. Changed calls OnChange only when no BeginUpdate is open, and
 * EndUpdate calls it once when the count falls back to 0. A move hands over FBits and leaves the
 * source empty.
 */
#include "raster/bitmap32.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <new>
#include <string>
#include <utility>

#include "base/error.h"
#include "base/numbers.h"
#include "raster/scratch.h"

namespace orlenza {

void FillPixels(TColor32* p, size_t count, TColor32 color) {
    // Both values have four equal bytes, so a byte fill with the low byte yields the same pixels.
    if (color == 0 || color == 0xFFFFFFFFu) {
        std::memset(p, int(color & 255), count * sizeof(TColor32));
        return;
    }
    // The C library's wide-character fill is tuned to the processor at run
    // time; wchar_t is 32 bits here.
    static_assert(sizeof(wchar_t) == sizeof(TColor32));
    std::wmemset(reinterpret_cast<wchar_t*>(p), wchar_t(color), count);
}

TBitmap32::~TBitmap32() { FreeBits(); }

void TBitmap32::FreeBits() noexcept {
    // The block size is derived from FWidth and FHeight, so this must run while they still
    // describe FBits.
    FreePixelMemory(FBits, size_t(FWidth) * size_t(FHeight) * sizeof(TColor32));
    FBits = nullptr;
}

// Only the pixels, size and settings are taken. OnChange, OnPixelCombine, the update count and the
// lock of the new object start at their defaults.
TBitmap32::TBitmap32(TBitmap32&& o) noexcept
    : FBits(o.FBits), FWidth(o.FWidth), FHeight(o.FHeight), FClipRect(o.FClipRect),
      FMasterAlpha(o.FMasterAlpha), FDrawMode(o.FDrawMode), FCombineMode(o.FCombineMode),
      FStretchFilter(o.FStretchFilter), FOuterColor(o.FOuterColor),
      FTransparentColor(o.FTransparentColor) {
    o.FBits = nullptr;
    o.FWidth = o.FHeight = 0;
    o.FClipRect = TRect();
}

TBitmap32& TBitmap32::operator=(TBitmap32&& o) noexcept {
    // Without this guard, FreeBits would release the block before it is taken back from the same
    // object.
    if (this == &o) return *this;
    FreeBits();
    FBits = std::exchange(o.FBits, nullptr);
    FWidth = std::exchange(o.FWidth, 0);
    FHeight = std::exchange(o.FHeight, 0);
    FClipRect = std::exchange(o.FClipRect, TRect());
    FMasterAlpha = o.FMasterAlpha;
    FDrawMode = o.FDrawMode;
    FCombineMode = o.FCombineMode;
    FStretchFilter = o.FStretchFilter;
    FOuterColor = o.FOuterColor;
    FTransparentColor = o.FTransparentColor;
    return *this;
}

void TBitmap32::SetSize(int width, int height) {
    // The product is taken in 64 bits, so for example 70000 x 70000 cannot overflow int before the
    // comparison. Throwing here, before any change, leaves the bitmap intact.
    if (width < 0 || height < 0 || int64_t(width) * int64_t(height) > kMaxBitmapPixels)
        throw EdtpError("Invalid bitmap size: " + std::to_string(width) + " x " +
                        std::to_string(height));
    // When the size is unchanged, this returns with the pixels and ClipRect kept and does not call
    // Changed.
    if (width == FWidth && height == FHeight) return;
    size_t n = size_t(width) * size_t(height);
    TColor32* bits = nullptr;
    if (n > 0) {
        // Fresh large blocks come zeroed from the system without a pass over them.
        bits = static_cast<TColor32*>(AllocPixelMemory(n * sizeof(TColor32)));
    }
    // The new block is obtained before the old one is freed, so the bitmap is only touched once
    // allocation has returned.
    FreeBits();
    FBits = bits;
    FWidth = width;
    FHeight = height;
    FClipRect = BoundsRect();
    Changed();
}

bool TBitmap32::Reshape(int width, int height) {
    // The 64-bit product must equal the current count. A 4 x 6 bitmap may become 6 x 4 or 24 x 1,
    // but not 5 x 5.
    if (width < 0 || height < 0 || int64_t(width) * height != PixelCount()) return false;
    FWidth = width;
    FHeight = height;
    FClipRect = BoundsRect();
    Changed();
    return true;
}

void TBitmap32::Clear(TColor32 color) {
    size_t n = size_t(PixelCount());
    if (n == 0) return;
    FillPixels(FBits, n, color);
    Changed();
}

void TBitmap32::FillRect(const TRect& r, TColor32 color) {
    TRect c = IntersectRect(r, BoundsRect());
    if (c.IsEmpty()) return;
    // Each row is filled separately, because a clipped rectangle narrower than the bitmap is not
    // contiguous in memory.
    for (int y = c.Top; y < c.Bottom; ++y) FillPixels(PixelPtr(c.Left, y), size_t(c.Width()), color);
    Changed();
}

void TBitmap32::Assign(const TBitmap32& src) {
    if (&src == this) return;
    SetSize(src.FWidth, src.FHeight);
    if (src.PixelCount() > 0) std::memcpy(FBits, src.FBits, size_t(src.PixelCount()) * sizeof(TColor32));
    // This is set after SetSize, which resets ClipRect.
    FClipRect = src.FClipRect;
    FMasterAlpha = src.FMasterAlpha;
    FDrawMode = src.FDrawMode;
    FCombineMode = src.FCombineMode;
    FStretchFilter = src.FStretchFilter;
    FOuterColor = src.FOuterColor;
    FTransparentColor = src.FTransparentColor;
    Changed();
}

void TBitmap32::SwapPixels(TBitmap32& o) noexcept {
    std::swap(FBits, o.FBits);
    std::swap(FWidth, o.FWidth);
    std::swap(FHeight, o.FHeight);
    // Both clip rectangles are reset, because the old ones may lie outside the newly swapped
    // sizes. Changed is left to the caller.
    FClipRect = BoundsRect();
    o.FClipRect = o.BoundsRect();
}

void TBitmap32::EndUpdate() {
    // It throws before decrementing, so the count never goes negative.
    if (FUpdateCount <= 0) throw EdtpError("EndUpdate without BeginUpdate");
    if (--FUpdateCount == 0) Changed();
}

void TBitmap32::Changed() {
    if (FUpdateCount == 0 && OnChange) OnChange(*this);
}

// --- colour conversions ---

void RGBtoHSL(TColor32 c, float& h, float& s, float& l) {
    float r = RedComponent(c) / 255.0f, g = GreenComponent(c) / 255.0f, b = BlueComponent(c) / 255.0f;
    float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    l = (mx + mn) / 2;
    // For grey, including black and white, hue and saturation are 0.
    if (mx == mn) {
        h = 0;
        s = 0;
        return;
    }
    float d = mx - mn;
    s = l > 0.5f ? d / (2 - mx - mn) : d / (mx + mn);
    // For magenta (1, 0, 1) the maximum is red, and h = (0 - 1) / 1 + 6 = 5, giving 5/6 after the
    // division. The +6 keeps red-sector hues non-negative.
    if (mx == r)
        h = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    h /= 6;
}

static float HueToChannel(float p, float q, float t) {
    // Callers pass h ± 1/3 with h in 0..1, so a single wrap brings t into 0..1.
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0f / 6) return p + (q - p) * 6 * t;
    if (t < 0.5f) return q;
    if (t < 2.0f / 3) return p + (q - p) * (2.0f / 3 - t) * 6;
    return p;
}

TColor32 HSLtoRGB(float h, float s, float l) {
    // Each channel is scaled to 0..255, rounded and clamped.
    auto to8 = [](float v) { return uint8_t(std::clamp(RoundInt(double(v) * 255.0), 0, 255)); };
    h = float(ClampF(h, 0, 1));
    s = float(ClampF(s, 0, 1));
    l = float(ClampF(l, 0, 1));
    if (s == 0) return Color32(to8(l), to8(l), to8(l), 255);
    // q is the upper channel value and p the lower. For l = 0.5 and s = 1 this gives q = 1 and p =
    // 0.
    float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
    float p = 2 * l - q;
    return Color32(to8(HueToChannel(p, q, h + 1.0f / 3)), to8(HueToChannel(p, q, h)),
                   to8(HueToChannel(p, q, h - 1.0f / 3)), 255);
}

} // namespace orlenza
