#pragma once
// The pixel work of the retouch workshop: brush dabs (clone, erase, blur,
// sharpen, dodge, burn, lighten, darken, saturate, desaturate, restore and
// paint), red-eye removal in a region, selections (rectangle, ellipse,
// lasso, magic wand) and their erasing, and the whole-picture colour tools
// (hue, saturation and lightness; colourising; contrast and brightness).
//
// A brush stroke is a row of dabs along the pointer's path; each dab touches
// only the square the brush covers (DabRect), so a step of a stroke costs
// the brush's footprint whatever the size of the photo. A dab's weight at
// a pixel falls from full strength inside the hard core to 0 at the radius:
// the core is radius * (100 - feather) / 100, and between core and radius
// the weight eases off smoothly. The opacity (0..100) scales the weight.
//
// Colours are straight (not premultiplied). Every tool keeps the alpha of
// the pixels it touches except erase (which lowers it) and restore (which
// brings the original back, alpha included).
#include "base/types.h"
#include "raster/bitmap32.h"

#include <cstdint>
#include <vector>

namespace orlenza {

enum TRetouchTool : uint8_t {
    rtClone,
    rtErase,
    rtBlur,
    rtSharpen,
    rtDodge,
    rtBurn,
    rtLighten,
    rtDarken,
    rtSaturate,
    rtDesaturate,
    rtRestore,
    rtPaint,
};

enum TPaintBlend : uint8_t { pbNormal, pbMultiply, pbScreen, pbOverlay, pbColor };

struct TRetouchBrush {
    int Radius = 20;   // 1..150 pixels
    int Feather = 80;  // 0..100 per cent of the radius that fades
    int Opacity = 100; // 0..100
};

struct TDab {
    TRetouchTool Tool = rtBlur;
    TRetouchBrush Brush;
    // Clone: the source lies at the dab's point plus this offset.
    TPoint CloneOffset{0, 0};
    // Clone and restore read from here (clone: the picture itself when
    // nullptr; restore: nothing happens without it). Same size as the target.
    const TBitmap32* Source = nullptr;
    TColor32 PaintColor = 0xFF000000u;
    TPaintBlend Blend = pbNormal;
};

// The pixels a dab centred at (x, y) may change, clipped to a w x h picture.
TRect DabRect(const TRetouchBrush& brush, double x, double y, int w, int h);
// The brush weight (0..256) at distance d from the centre.
int BrushWeight(const TRetouchBrush& brush, double d);
// One dab; returns the rectangle it changed (empty when none).
TRect ApplyDab(TBitmap32& bitmap, const TDab& dab, double x, double y);
// The dab points of a stroke segment from a to b (a excluded, b included),
// spaced a quarter of the radius apart (at least one pixel); the remainder
// of the distance is carried in carry between calls so the spacing stays
// even along the stroke.
std::vector<TFloatPoint> StrokePoints(TFloatPoint a, TFloatPoint b, const TRetouchBrush& brush, double& carry);

// Red eyes inside r: a pixel whose red clearly dominates (red above 1.6
// times the larger of green and blue, by more than the tolerance; skin
// tones stay below that) loses its red to the mean of green and blue,
// softened near the threshold so edges do not ring. Returns the changed
// rectangle.
TRect RemoveRedEye(TBitmap32& bitmap, const TRect& r, int tolerance = 30);

// Selections are byte masks of the picture's size (0 out, 255 in).
struct TSelection {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Mask;
    TRect Bounds; // the smallest rectangle holding every selected pixel
    bool Empty() const { return Bounds.IsEmpty(); }
};
TSelection SelectRectangle(int w, int h, const TRect& r);
TSelection SelectEllipse(int w, int h, const TRect& r);
// The polygon (even-odd) of the lasso's points.
TSelection SelectLasso(int w, int h, const std::vector<TFloatPoint>& points);
// Pixels whose every channel lies within tolerance (0..100 per cent of 255)
// of the pixel at (x, y): the connected ones (contiguous) or all.
TSelection SelectMagicWand(const TBitmap32& bitmap, int x, int y, int tolerance, bool contiguous);
// Every selected pixel becomes transparent; returns the changed rectangle.
TRect EraseSelection(TBitmap32& bitmap, const TSelection& s);

// Hue turned by hue degrees (-180..180), saturation and lightness moved by
// -100..100 per cent of the way to their ends.
void HueSaturationLightness(TBitmap32& bitmap, int hue, int saturation, int lightness);
// Every pixel takes the hue (degrees) and saturation (0..100) given, keeping
// its lightness moved by lightness (-100..100).
void Colorize(TBitmap32& bitmap, int hue, int saturation, int lightness);
// Contrast (-100..100) around the middle grey, then brightness (-100..100)
// added to the three channels (scaled to -255..255).
void ContrastBrightness(TBitmap32& bitmap, int contrast, int brightness);

} // namespace orlenza
