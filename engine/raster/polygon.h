#pragma once
// Filling polygons into bitmaps, and the raster polygon object that shapes,
// masks and frames build from their points (16.16 fixed-point pixels).
#include <cstdint>
#include <functional>
#include <vector>

#include "raster/bitmap32.h"
#include "raster/fixed.h"
#include "raster/rasterizer.h"
#include "raster/stroke.h"

namespace orlenza {

// Coverage (0..255) of count pixels from (x, y).
using TCoverageSpanEvent = std::function<void(int x, int y, int count, const uint8_t* coverage)>;
// Colour of the fill at pixel (x, y).
using TFillPixelEvent = std::function<TColor32(int x, int y)>;

// Fills the polygon (pixels; every line closed) with color: each pixel gets
// color with its alpha scaled by the coverage, put on by the blend rule
// where the bitmap is opaque and the merge rule elsewhere. Clipped to the
// bitmap's clip rectangle.
void PolyPolygonFill(TBitmap32& dst, const TPolyPolygon& p, TColor32 color, TPolyFillMode mode = pfAlternate,
                     bool antialiased = true);
void PolygonFill(TBitmap32& dst, const TPolyLine& p, TColor32 color, TPolyFillMode mode = pfAlternate,
                 bool antialiased = true);
// The same with a colour per pixel.
void PolyPolygonFillPixels(TBitmap32& dst, const TPolyPolygon& p, const TFillPixelEvent& colorAt,
                           TPolyFillMode mode = pfAlternate, bool antialiased = true);
// Hands the coverage spans inside clip to a callback (row by row, left to
// right, on the calling thread).
void PolyPolygonSpans(const TRect& clip, const TPolyPolygon& p, const TCoverageSpanEvent& ev,
                      TPolyFillMode mode = pfAlternate, bool antialiased = true);
// Draws a poly-line of the given width with the given joins and ends.
void PolyLineDraw(TBitmap32& dst, const TPolyLine& p, TColor32 color, double width = 1,
                  TJoinStyle join = jsMitered, TEndStyle end = esButt, double miterLimit = 4.0);
// An anti-aliased poly-line one pixel wide whose colour runs through
// `pattern` by `step` entries per pixel, starting at entry `counter`.
void StippledPolyLineDraw(TBitmap32& dst, const TPolyLine& p, bool closed, const std::vector<TColor32>& pattern,
                          double step, double counter);

// A polygon of one or more lines in 16.16 fixed-point pixels.
class TRasterPolygon {
public:
    bool Antialiased = true;
    TPolyFillMode FillMode = pfAlternate;
    bool Closed = true;

    void Clear() { FLines.assign(1, {}); }
    // Starts a new line (sub-path) unless the last one is empty.
    void NewLine();
    void Add(const TFixedPoint& p);
    void AddPoints(const TFixedPoint* p, int count);
    void AddF(double x, double y) { Add(FixedPoint(x, y)); }
    const TArrayOfArrayOfFixedPoint& Points() const { return FLines; }
    void SetPoints(const TArrayOfArrayOfFixedPoint& lines) { FLines = lines; }
    bool IsEmpty() const;
    // Bounds of all points, pixels (all zero when empty).
    TFloatRect GetBoundsRect() const;
    void Offset(TFixed dx, TFixed dy);

    // A polygon whose lines are this one's edges; growing it gives a band
    // around them (see Grow).
    TRasterPolygon Outline() const;
    bool IsOutline() const { return FOutline; }
    // Outward by delta (16.16 pixels). For an outline: the band of width
    // 2 * delta around its lines. edgeSharpness 0 rounds the corners; above
    // 0 they are mitered up to a limit of 1 + 2 * edgeSharpness half widths.
    TRasterPolygon Grow(TFixed delta, float edgeSharpness = 0) const;

    void DrawFill(TBitmap32& dst, TColor32 color) const;
    void DrawFill(TBitmap32& dst, const TFillPixelEvent& colorAt) const;
    void DrawFillSpans(const TRect& clip, const TCoverageSpanEvent& ev) const;
    // Anti-aliased edge line one pixel wide.
    void DrawEdge(TBitmap32& dst, TColor32 color) const;
    void Draw(TBitmap32& dst, TColor32 outline, TColor32 fill) const {
        DrawFill(dst, fill);
        DrawEdge(dst, outline);
    }
    // The lines as float pixels.
    TPolyPolygon ToFloat() const;

private:
    TArrayOfArrayOfFixedPoint FLines{1};
    bool FOutline = false;
};

} // namespace orlenza
