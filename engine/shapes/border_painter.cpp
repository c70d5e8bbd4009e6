/*
 * Implements the editing border of a text shape. CreateCorners sets four corners 1 mm outside the
 * shape and joins them in a ring of four borders. BorderLines turns each valid border into rounded
 * screen points through the shape's ShapeToScreen. PaintBorder draws those lines with Bresenham
 * stepping. Corners and borders live in separate vectors, so a border may name a corner that is
 * gone; such a border is skipped instead of raising.
 */
#include "shapes/border_painter.h"

#include "base/error.h"
#include "base/numbers.h"
#include "core/document.h"
#include "core/shape.h"
#include "raster/bitmap32.h"

#include <algorithm>
#include <cstdlib>

namespace orlenza {

void TdtpBorderPainter::SetBorderCount(int n) { FBorders.resize(size_t(std::max(n, 0))); }

void TdtpBorderPainter::SetCornerCount(int n) { FCorners.resize(size_t(std::max(n, 0))); }

int TdtpBorderPainter::BorderColor() const {
    if (FShape && FShape->Document()) return FShape->Document()->HandleEdgeColor();
    return 0;
}

void TdtpBorderPainter::CreateCorners() {
    if (!FShape) RaiseError("TextShape object must be assigned");
    const float w = FShape->DocWidth(), h = FShape->DocHeight();
    FCorners = {{{-1, -1}}, {{-1, h + 1}}, {{w + 1, h + 1}}, {{w + 1, -1}}};
    FBorders = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
}

std::vector<std::pair<TPoint, TPoint>> TdtpBorderPainter::BorderLines() const {
    if (!FShape) RaiseError("TextShape object must be assigned");
    std::vector<std::pair<TPoint, TPoint>> lines;
    auto screen = [&](int c) {
        TFloatPoint p = FShape->ShapeToScreen(FCorners[size_t(c)].Pos);
        return TPoint(RoundInt(p.X), RoundInt(p.Y));
    };
    for (const TdtpBorder& b : FBorders) {
        // The indexes are checked against CornerCount, so a border left behind after
        // SetCornerCount shrinks the corners never reads past the corner vector.
        if (b.C1 < 0 || b.C2 < 0 || b.C1 >= CornerCount() || b.C2 >= CornerCount()) continue;
        lines.emplace_back(screen(b.C1), screen(b.C2));
    }
    return lines;
}

void TdtpBorderPainter::PaintBorder(TBitmap32& canvas) const {
    auto lines = BorderLines();
    if (lines.empty() || canvas.Empty()) return;
    const TColor32 color = Color32(TColor(BorderColor()));
    const TRect clip = canvas.ClipRect();
    for (auto& [a, b] : lines) {
        // A line longer than any screen is not a border anyone can see.
        int64_t dx = std::llabs(int64_t(b.X) - a.X), dy = std::llabs(int64_t(b.Y) - a.Y);
        if (dx > (1 << 20) || dy > (1 << 20)) continue;
        int sx = a.X < b.X ? 1 : -1, sy = a.Y < b.Y ? 1 : -1;
        int64_t err = dx - dy;
        int x = a.X, y = a.Y;
        // The step counter, not the position, chooses the dots: steps 0, 2, 4 and so on are set. A
        // 5-pixel line therefore sets three pixels, and pixels outside the clip are skipped while
        // still being counted.
        for (int64_t step = 0;; ++step) {
            if (step % 2 == 0 && x >= clip.Left && x < clip.Right && y >= clip.Top && y < clip.Bottom)
                canvas.SetPixel(x, y, color);
            if (x == b.X && y == b.Y) break;
            int64_t e2 = 2 * err;
            if (e2 > -dy) {
                err -= dy;
                x += sx;
            }
            if (e2 < dx) {
                err += dx;
                y += sy;
            }
        }
    }
}

} // namespace orlenza
