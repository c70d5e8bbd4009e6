#pragma once
// Vector drawings for cliparts: filled and outlined polygons in a design
// box of 1000 x 1000 units, written as enhanced metafiles (libuemf's record
// writers) or as placeable Windows metafiles, and drawn into bitmaps by the
// engine's rasterizer for previews.
#include "paint.h"

#include <string>
#include <vector>

namespace orlenza::content {

struct TPart {
    TPolyPolygon Shape;         // design units
    bool Closed = true;         // polygons; false: open lines (stroked only)
    bool Filled = true;
    TRgb Fill;
    float LineWidth = 0;        // design units; 0: no outline
    TRgb Line;
    bool NonZero = false;       // winding fill (overlapping parts add up)
};

struct TDrawing {
    std::vector<TPart> Parts;
    // The design box (units) and its size on paper.
    float BoxW = 1000, BoxH = 1000;
    float MmPerUnit = 0.08f;

    TPart& Fill(TPolyPolygon shape, TRgb fill, float lineWidth = 0, TRgb line = {});
    TPart& Stroke(TPolyPolygon lines, float width, TRgb line);
};

// Writes the drawing as an enhanced metafile or a placeable Windows
// metafile (logical units of a quarter design unit). Raises EdtpError when
// the file cannot be written.
void WriteEmf(const TDrawing& d, const std::string& path);
void WriteWmf(const TDrawing& d, const std::string& path);
// The drawing rendered at size x size pixels (transparent around it).
TBitmap32 RenderDrawing(const TDrawing& d, int size);

} // namespace orlenza::content
