#include "text/edit_overlay.h"

#include "raster/polygon.h"
#include "text/text_base_shape.h"

#include <algorithm>
#include <cmath>

namespace orlenza {

namespace {

// Shape millimetres to client pixels, with the picture's mirroring: the
// caret positions are laid out unmirrored, the cache shows them mirrored.
TFloatPoint ToClient(const TdtpTextBaseShape& s, float x, float y) {
    if (s.Mirrored()) x = s.DocWidth() - x;
    if (s.Flipped()) y = s.DocHeight() - y;
    return s.ShapeToScreen(TFloatPoint(x, y));
}

bool Finite(const TFloatPoint& p) { return std::isfinite(p.X) && std::isfinite(p.Y); }

} // namespace

TTextEditOverlayGeometry TextEditOverlayGeometry(TdtpTextBaseShape& shape) {
    TTextEditOverlayGeometry g;
    if (!shape.Editing()) return g;
    const auto& pos = shape.CaretPositions();
    const auto& spanOf = shape.CaretSpans();
    const int n = int(pos.size());
    if (n == 0 || spanOf.size() != pos.size()) return g;
    const float h = shape.LineSpacing();

    const int caret = std::clamp(shape.CaretIndex(), 0, n - 1);
    const TFloatPoint c = pos[size_t(caret)];
    g.CaretTop = ToClient(shape, c.X, c.Y);
    g.CaretBottom = ToClient(shape, c.X, c.Y + h);
    g.CaretValid = Finite(g.CaretTop) && Finite(g.CaretBottom);

    // Runs of selected characters inside one span; the characters between
    // lines (line breaks, the space a wrap swallowed) belong to no span and
    // get no hatch.
    const int selA = std::clamp(shape.SelStart(), 0, n - 1);
    const int selB = std::clamp(shape.SelStart() + shape.SelLength(), selA, n - 1);
    for (int i = 0; i < shape.SpanCount(); ++i) {
        const TdtpTextSpan& sp = shape.Spans(i);
        const int first = sp.CharPos() - 1, end = first + sp.CharCount();
        const int a = std::max(first, selA), b = std::min(end, selB);
        if (a >= b || a < 0 || b >= n) continue;
        const float x0 = pos[size_t(a)].X;
        // The index after a span's last character may be the next span's
        // first (a word cut at the box's edge): end at the span's right.
        const float x1 = spanOf[size_t(b)] == i ? pos[size_t(b)].X : sp.Left() + sp.Width();
        const float y = pos[size_t(a)].Y;
        TTextOverlayQuad q = {ToClient(shape, x0, y), ToClient(shape, x1, y), ToClient(shape, x1, y + h),
                              ToClient(shape, x0, y + h)};
        if (std::all_of(q.begin(), q.end(), Finite)) g.Selection.push_back(std::move(q));
    }
    return g;
}

void PaintTextEditOverlay(TdtpTextBaseShape& shape, TBitmap32& canvas, TPoint origin, bool caretVisible) {
    if (canvas.Width() <= 0 || canvas.Height() <= 0) return;
    const TTextEditOverlayGeometry g = TextEditOverlayGeometry(shape);
    const TRect clip = canvas.ClipRect();
    const float ox = float(origin.X), oy = float(origin.Y);
    auto local = [&](const TFloatPoint& p) { return TFloatPoint(p.X - ox, p.Y - oy); };

    // Aliased spans: every pixel is either hatched or not, as a hatch brush.
    for (const TTextOverlayQuad& q : g.Selection) {
        TPolyPolygon poly{TPolyLine{local(q[0]), local(q[1]), local(q[2]), local(q[3])}};
        PolyPolygonSpans(
            clip, poly,
            [&](int x, int y, int count, const uint8_t* cov) {
                TColor32* row = canvas.ScanLine(y);
                for (int i = 0; i < count; ++i) {
                    // Hatch lines fixed to the client area, so they do not
                    // crawl when the view paints a different region.
                    const int cx = x + i + origin.X, cy = y + origin.Y;
                    if (cov[i] && ((cx + cy) % TextSelectionHatchStep + TextSelectionHatchStep) %
                                          TextSelectionHatchStep ==
                                      0)
                        row[x + i] = TextSelectionHatch;
                }
            },
            pfWinding, false);
    }

    if (!caretVisible || !g.CaretValid) return;
    // The caret line as a band TextCaretWidth wide (at least one pixel
    // across, even when the line spacing is tiny).
    const TFloatPoint a = local(g.CaretTop), b = local(g.CaretBottom);
    double dx = b.X - a.X, dy = b.Y - a.Y, len = std::hypot(dx, dy);
    if (len < 1) {
        dx = 0, dy = 1, len = 1;
    }
    const double nx = -dy / len * TextCaretWidth / 2, ny = dx / len * TextCaretWidth / 2;
    const TFloatPoint e(float(a.X + dx), float(a.Y + dy)); // b, lengthened to a pixel when too short
    TPolyPolygon band{TPolyLine{TFloatPoint(float(a.X + nx), float(a.Y + ny)),
                                TFloatPoint(float(e.X + nx), float(e.Y + ny)),
                                TFloatPoint(float(e.X - nx), float(e.Y - ny)),
                                TFloatPoint(float(a.X - nx), float(a.Y - ny))}};
    PolyPolygonSpans(
        clip, band,
        [&](int x, int y, int count, const uint8_t* cov) {
            TColor32* row = canvas.ScanLine(y);
            for (int i = 0; i < count; ++i)
                if (cov[i]) row[x + i] = (~(row[x + i] ^ TextCaretPen) & 0x00FFFFFFu) | (row[x + i] & 0xFF000000u);
        },
        pfWinding, false);
}

} // namespace orlenza
