#pragma once
// TdtpBorderPainter: the dotted border a text shape shows around itself
// while it is edited. Corners are points in the shape's millimetres,
// borders join two corners by index; painting maps the corners to the
// screen and draws each border as a dotted line one pixel wide in the
// document's handle edge colour.
#include "base/types.h"

#include <utility>
#include <vector>

namespace orlenza {

class TBitmap32;
class TdtpShape;

struct TdtpBorder {
    int C1 = 0, C2 = 0; // corner indexes
};

struct TdtpCorner {
    TFloatPoint Pos; // shape millimetres
};

class TdtpBorderPainter {
public:
    TdtpBorderPainter() = default;
    explicit TdtpBorderPainter(TdtpShape* shape) : FShape(shape) {}
    virtual ~TdtpBorderPainter() = default;

    TdtpShape* Shape() const { return FShape; }
    void SetShape(TdtpShape* shape) { FShape = shape; }
    int BorderCount() const { return int(FBorders.size()); }
    int CornerCount() const { return int(FCorners.size()); }
    // Adds default entries at the end or deletes entries from the end.
    void SetBorderCount(int n);
    void SetCornerCount(int n);
    TdtpBorder& Borders(int i) { return FBorders.at(size_t(i)); }
    TdtpCorner& Corners(int i) { return FCorners.at(size_t(i)); }

    // The document's handle edge colour (a TColor); 0 without a document.
    virtual int BorderColor() const;
    // Four corners 1 mm outside the shape's rectangle, at (-1, -1),
    // (-1, H + 1), (W + 1, H + 1), (W + 1, -1), and the four borders between
    // them. Raises "TextShape object must be assigned" without a shape.
    virtual void CreateCorners();
    // Each border as a line between the screen positions of its corners,
    // rounded to whole pixels; borders naming missing corners are skipped.
    // Raises like CreateCorners.
    std::vector<std::pair<TPoint, TPoint>> BorderLines() const;
    // Draws the borders dotted (every other pixel) into a bitmap of the
    // view's client area.
    virtual void PaintBorder(TBitmap32& canvas) const;

private:
    std::vector<TdtpBorder> FBorders;
    std::vector<TdtpCorner> FCorners;
    TdtpShape* FShape = nullptr;
};

} // namespace orlenza
