#pragma once
// 32-bit ARGB bitmap: straight (not premultiplied) alpha, rows from the top,
// no padding between rows; the memory layout of QImage::Format_ARGB32 so the
// view can wrap it without a copy. A newly sized bitmap is all 0.
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "base/types.h"

namespace orlenza {

constexpr uint8_t AlphaComponent(TColor32 c) { return uint8_t(c >> 24); }
constexpr uint8_t RedComponent(TColor32 c) { return uint8_t(c >> 16); }
constexpr uint8_t GreenComponent(TColor32 c) { return uint8_t(c >> 8); }
constexpr uint8_t BlueComponent(TColor32 c) { return uint8_t(c); }
constexpr TColor32 Color32(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return (TColor32(a) << 24) | (TColor32(r) << 16) | (TColor32(g) << 8) | TColor32(b);
}

// Interface colour ($00BBGGRR) to a pixel with alpha 255. System colours
// (high byte set) have no meaning in the engine and resolve to their low
// 24 bits read as BGR.
constexpr TColor32 Color32(TColor c) {
    uint32_t v = uint32_t(c);
    return Color32(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), 255);
}
// Pixel back to an interface colour; alpha is dropped.
constexpr TColor WinColor(TColor32 c) {
    return TColor(uint32_t(RedComponent(c)) | (uint32_t(GreenComponent(c)) << 8) |
                  (uint32_t(BlueComponent(c)) << 16));
}

// (Color and $00FFFFFF) with alpha min(A, 255); a negative A gives alpha 0.
constexpr TColor32 SetAlpha(TColor32 color, int a) {
    uint32_t al = a < 0 ? 0u : (a > 255 ? 255u : uint32_t(a));
    return (color & 0x00FFFFFFu) | (al << 24);
}

// Hue, saturation, lightness in 0..1; the way back gives alpha 255.
void RGBtoHSL(TColor32 c, float& h, float& s, float& l);
TColor32 HSLtoRGB(float h, float s, float l);

constexpr TColor32 clBlack32 = 0xFF000000u;
constexpr TColor32 clWhite32 = 0xFFFFFFFFu;
constexpr TColor32 clTransparent32 = 0x00000000u;

// Largest bitmap the engine allocates (W * H pixels).
constexpr int64_t kMaxBitmapPixels = int64_t(1) << 28;

// count pixels from p := color.
void FillPixels(TColor32* p, size_t count, TColor32 color);

enum TDrawMode : uint8_t { dmOpaque, dmBlend, dmCustom, dmTransparent };
enum TCombineMode : uint8_t { cmBlend, cmMerge };
// The resampling filters (the engine's one enumeration of them: the device
// context and the document's quality setting use it too, as TdtpStretchFilter).
enum TStretchFilter : uint8_t { sfNearest, sfDraft, sfLinear, sfCosine, sfSpline, sfLanczos, sfMitchell };

// dmCustom: combines foreground F into background B with master alpha M.
using TPixelCombineEvent = std::function<void(TColor32 F, TColor32& B, uint8_t M)>;

class TBitmap32 {
public:
    TBitmap32() = default;
    TBitmap32(int width, int height) { SetSize(width, height); }
    ~TBitmap32();
    TBitmap32(const TBitmap32& other) { Assign(other); }
    TBitmap32& operator=(const TBitmap32& other) {
        if (this != &other) Assign(other);
        return *this;
    }
    TBitmap32(TBitmap32&& other) noexcept;
    TBitmap32& operator=(TBitmap32&& other) noexcept;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int64_t PixelCount() const { return int64_t(FWidth) * FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }

    // Resizes to width x height with all pixels 0 (the same size keeps the
    // pixels). Throws EdtpError for a negative size or more than
    // kMaxBitmapPixels pixels; the bitmap is then unchanged. Resets ClipRect.
    void SetSize(int width, int height);
    void SetWidth(int width) { SetSize(width, FHeight); }
    void SetHeight(int height) { SetSize(FWidth, height); }
    void Delete() { SetSize(0, 0); }

    TColor32* Bits() { return FBits; }
    const TColor32* Bits() const { return FBits; }
    // Start of row y (unchecked).
    TColor32* ScanLine(int y) { return FBits + size_t(y) * size_t(FWidth); }
    const TColor32* ScanLine(int y) const { return FBits + size_t(y) * size_t(FWidth); }
    // Address of pixel (x, y) (unchecked).
    TColor32* PixelPtr(int x, int y) { return FBits + size_t(y) * size_t(FWidth) + size_t(x); }
    const TColor32* PixelPtr(int x, int y) const {
        return FBits + size_t(y) * size_t(FWidth) + size_t(x);
    }
    // Checked access: outside the bitmap Pixel gives 0 and SetPixel does nothing.
    TColor32 Pixel(int x, int y) const {
        if (unsigned(x) >= unsigned(FWidth) || unsigned(y) >= unsigned(FHeight)) return 0;
        return FBits[size_t(y) * size_t(FWidth) + size_t(x)];
    }
    void SetPixel(int x, int y, TColor32 c) {
        if (unsigned(x) >= unsigned(FWidth) || unsigned(y) >= unsigned(FHeight)) return;
        FBits[size_t(y) * size_t(FWidth) + size_t(x)] = c;
    }

    // Every pixel := color (alpha included).
    void Clear(TColor32 color = 0);
    // Fills the rectangle (clipped to the bitmap) with color, no blending.
    void FillRect(const TRect& r, TColor32 color);
    // Deep copy: size, pixels and all settings (not the event handlers).
    void Assign(const TBitmap32& src);
    // Exchanges pixels and size (not the settings) with another bitmap.
    void SwapPixels(TBitmap32& other) noexcept;
    // Reads the same pixel memory as width x height (the same pixel count, for
    // a bitmap whose pixels were rearranged in place, e.g. transposed).
    // Returns false, unchanged, for any other count. Resets ClipRect.
    bool Reshape(int width, int height);

    TRect BoundsRect() const { return TRect(0, 0, FWidth, FHeight); }

    // Settings.
    uint8_t MasterAlpha() const { return FMasterAlpha; }
    void SetMasterAlpha(int v) { FMasterAlpha = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }
    TDrawMode DrawMode() const { return FDrawMode; }
    void SetDrawMode(TDrawMode v) { FDrawMode = v; }
    TCombineMode CombineMode() const { return FCombineMode; }
    void SetCombineMode(TCombineMode v) { FCombineMode = v; }
    TStretchFilter StretchFilter() const { return FStretchFilter; }
    void SetStretchFilter(TStretchFilter v) { FStretchFilter = v; }
    TColor32 OuterColor() const { return FOuterColor; }
    void SetOuterColor(TColor32 v) { FOuterColor = v; }
    // Key colour of dmTransparent: source pixels equal to it are skipped.
    TColor32 TransparentColor() const { return FTransparentColor; }
    void SetTransparentColor(TColor32 v) { FTransparentColor = v; }
    // Sampled and drawn area; always inside BoundsRect (set values are clipped).
    TRect ClipRect() const { return FClipRect; }
    void SetClipRect(const TRect& r) { FClipRect = IntersectRect(r, BoundsRect()); }
    void ResetClipRect() { FClipRect = BoundsRect(); }

    // Change notification, suppressed while an update is open.
    std::function<void(TBitmap32&)> OnChange;
    // dmCustom combiner.
    TPixelCombineEvent OnPixelCombine;
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate(); // throws EdtpError without a matching BeginUpdate
    void Changed();
    int UpdateCount() const { return FUpdateCount; }

    // The bitmap's own lock, held by a thread job for its whole run.
    void Lock() { FLock.lock(); }
    void Unlock() { FLock.unlock(); }

private:
    void FreeBits() noexcept;
    TColor32* FBits = nullptr;
    int FWidth = 0, FHeight = 0;
    TRect FClipRect;
    uint8_t FMasterAlpha = 255;
    TDrawMode FDrawMode = dmOpaque;
    TCombineMode FCombineMode = cmBlend;
    TStretchFilter FStretchFilter = sfNearest;
    TColor32 FOuterColor = 0;
    TColor32 FTransparentColor = 0;
    int FUpdateCount = 0;
    std::recursive_mutex FLock;
};

// RAII guard for BeginUpdate/EndUpdate.
class TBitmapUpdate {
public:
    explicit TBitmapUpdate(TBitmap32& b) : FB(b) { FB.BeginUpdate(); }
    ~TBitmapUpdate() { FB.EndUpdate(); }
    TBitmapUpdate(const TBitmapUpdate&) = delete;
    TBitmapUpdate& operator=(const TBitmapUpdate&) = delete;

private:
    TBitmap32& FB;
};

} // namespace orlenza
