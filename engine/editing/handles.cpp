// Selection handles: layout, painting and hit testing of both painters, the
// drag geometry and the sizing cursors.
#include "editing/handles.h"

#include "base/error.h"
#include "base/numbers.h"
#include "core/document.h"
#include "editing/view_state.h"
#include "shapes/line_shape.h"
#include "text/trans_form_text.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orlenza {

// SizingCursor treats the codes in this range as eight consecutive values.
bool IsSizingCode(THitTestInfo c) { return c >= htLT && c <= htTop; }

// ---------------------------------------------------------------- TdtpHandlePainter

void TdtpHandlePainter::SetHandleCount(int n) { FHandles.resize(size_t(std::max(0, n))); }
void TdtpHandlePainter::SetDragLineCount(int n) { FDragLines.resize(size_t(std::max(0, n))); }

// Raises an error when no shape is attached. It is called first by the methods that use FShape.
void TdtpHandlePainter::CheckShape() const {
    if (!FShape) RaiseError("Shape object must be assigned");
}

TColor TdtpHandlePainter::GetHandleColor() const {
    CheckShape();
    // A shape with no document gets colour 0.
    return FShape->Document() ? FShape->Document()->HandleColor() : 0;
}

TColor TdtpHandlePainter::GetHandleEdgeColor() const {
    CheckShape();
    return FShape->Document() ? FShape->Document()->HandleEdgeColor() : 0;
}

// Handle positions are in the shape's own document coordinates, 0 to width and 0 to height, and
// the shape converts them.
TFloatPoint TdtpHandlePainter::ToScreen(TFloatPoint p) const { return FShape->ShapeToScreen(p); }

// Replaces the handles and lines for line shapes and projective text. For other shapes, and for
// text with no handle records, it returns false and leaves both vectors as they were.
bool PointHandles(TdtpShape& shape, std::vector<TdtpHandle>& handles, std::vector<TdtpDragLine>& lines) {
    if (auto* line = dynamic_cast<TdtpLineShape*>(&shape)) {
        handles.clear();
        lines.clear();
        const float w = line->DocWidth(), h = line->DocHeight();
        for (int i = 0; i < line->PointCount() && i < 2; ++i) {
            TFloatPoint p = line->Point(i);
            // Point offsets from the shape's document left and top. Only the first two points get
            // handles, and each one after the first is joined to the previous one.
            p = {p.X - line->DocLeft(), p.Y - line->DocTop()};
            // The handles sit where the picture shows the ends.
            if (line->Mirrored()) p.X = w - p.X;
            if (line->Flipped()) p.Y = h - p.Y;
            handles.push_back({htPoint, p, p});
            if (i > 0) {
                TdtpDragLine l;
                l.H1 = i - 1;
                l.H2 = i;
                l.DrawWhenSelect = false; // the line itself shows where it runs
                lines.push_back(l);
            }
        }
        return true;
    }
    if (auto* text = dynamic_cast<TdtpProjectiveText*>(&shape)) {
        std::vector<TdtpProjectiveText::THandleRecord> records;
        std::vector<std::pair<int, int>> joins;
        text->HandleRecords(records, joins);
        if (records.empty()) return false;
        handles.clear();
        lines.clear();
        // The join indices are copied as given. The code that draws or hit-tests them checks their
        // range.
        for (const auto& r : records) handles.push_back({r.HitTest, r.Pos, r.Pos});
        for (auto [a, b] : joins) {
            TdtpDragLine l;
            l.H1 = a;
            l.H2 = b;
            lines.push_back(l);
        }
        return true;
    }
    return false;
}

bool DragPointHandle(TdtpShape& shape, int index, TFloatPoint pos) {
    // Rejects non-finite positions. Lines accept index 0 or 1 if that point exists; projective
    // text accepts corners 0 to 3 and needs four points. False means the shape has no point
    // handles.
    if (!std::isfinite(pos.X) || !std::isfinite(pos.Y)) return false;
    if (auto* line = dynamic_cast<TdtpLineShape*>(&shape)) {
        if (index < 0 || index > 1 || index >= line->PointCount()) return false;
        line->DragPoint(index, pos);
        return true;
    }
    if (auto* text = dynamic_cast<TdtpProjectiveText*>(&shape)) {
        if (index < 0 || index > 3 || text->PointCount() < 4) return false;
        text->MoveCorner(index, pos);
        return true;
    }
    return false;
}

bool TdtpHandlePainter::PaintPointSelection(IHandleCanvas& canvas, TColor pen, int width,
                                            IHandleCanvas::TPenStyle style) {
    // Lines between handles are drawn with a hollow brush, then every handle is drawn.
    if (!PointHandles(*FShape, FHandles, FDragLines)) return false;
    canvas.SetBrush(0, true);
    canvas.SetPen(pen, width, style);
    for (const TdtpDragLine& l : FDragLines)
        if (l.DrawWhenSelect && l.H1 >= 0 && l.H2 >= 0 && l.H1 < HandleCount() && l.H2 < HandleCount())
            canvas.Polyline({ToScreen(Handle(l.H1).Pos), ToScreen(Handle(l.H2).Pos)}, false);
    for (int i = 0; i < HandleCount(); ++i) PaintHandle(canvas, i);
    return true;
}

void TdtpHandlePainter::CreateBlockHandles() {
    CheckShape();
    if (PointHandles(*FShape, FHandles, FDragLines)) return;
    float w = FShape->DocWidth(), h = FShape->DocHeight();
    FHandles.clear();
    FHandles.push_back({htLT, {0, 0}, {0, 0}});
    FHandles.push_back({htLB, {0, h}, {0, h}});
    FHandles.push_back({htRB, {w, h}, {w, h}});
    FHandles.push_back({htRT, {w, 0}, {w, 0}});
    if (FShape->AllowRotate()) FHandles.push_back({htRotate, {1.03f * w, h / 2}, {1.03f * w, h / 2}});
    FDragLines.clear();
    FDragLines.push_back({0, 1, htLeft});
    FDragLines.push_back({1, 2, htBottom});
    FDragLines.push_back({2, 3, htRight});
    FDragLines.push_back({3, 0, htTop});
}

TRect TdtpHandlePainter::GetHandleRect(int index) const {
    CheckShape();
    const TdtpHandle& hd = Handle(index);
    TFloatPoint c = ToScreen(hd.Pos);
    if (hd.HitTest == htSwap)
        return {RoundInt(c.X - 16), RoundInt(c.Y - 8), RoundInt(c.X + 17), RoundInt(c.Y + 9)};
    double a = GetHandleSize(index);
    // Other handles are squares of side 2a + 1. For example, a = 3 gives 7 x 7.
    return {RoundInt(c.X - a), RoundInt(c.Y - a), RoundInt(c.X + a + 1), RoundInt(c.Y + a + 1)};
}

TRect TdtpHandlePainter::HandlesRect() {
    CheckShape();
    // Rebuilds the handle list as a side effect, so a hit test reflects the shape's current size.
    CreateBlockHandles();
    TRect r = FShape->BoundsRect();
    for (int i = 0; i < HandleCount(); ++i)
        if (FHandles[size_t(i)].HitTest != htNone) r = UnionRect(r, GetHandleRect(i));
    // Room for the 3-pixel border line.
    return {r.Left - 2, r.Top - 2, r.Right + 2, r.Bottom + 2};
}

int TdtpHandlePainter::IndexOf(THitTestInfo code) const {
    for (size_t i = 0; i < FHandles.size(); ++i)
        if (FHandles[i].HitTest == code) return int(i);
    return -1;
}

namespace {

// A half-open test: the right and bottom edges are outside.
bool Inside(const TRect& r, TPoint p) { return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom; }

double SegmentDistance(TFloatPoint a, TFloatPoint b, TPoint p) {
    double dx = double(b.X) - a.X, dy = double(b.Y) - a.Y;
    double px = double(p.X) - a.X, py = double(p.Y) - a.Y;
    double len2 = dx * dx + dy * dy;
    // t is clamped to 0 to 1, so points beyond an end measure to the nearest endpoint. For a(0,0),
    // b(10,0) and p(15,4), t = 1, giving a distance of sqrt(25 + 16) = 6.4. A zero-length segment
    // measures to a.
    double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
    double ex = px - t * dx, ey = py - t * dy;
    return std::sqrt(ex * ex + ey * ey);
}

// Sizing codes and point handles need the shape to allow resizing.
bool NeedsResize(THitTestInfo c) { return IsSizingCode(c) || c == htPoint; }

} // namespace

THitTestInfo TdtpHandlePainter::HitTestHandles(TPoint p, int& grabbed) {
    CheckShape();
    grabbed = -1;
    if (!FShape->Selected()) return htNone;
    // Rejects quickly when the point is outside all handles and the border, and rebuilds the
    // handles in passing.
    if (!Inside(HandlesRect(), p)) return htNone;
    THitTestInfo result = htNone;
    // The first handle in list order whose box holds the point wins; handles with htNone are
    // skipped.
    for (int i = 0; i < HandleCount(); ++i) {
        THitTestInfo c = FHandles[size_t(i)].HitTest;
        if (c == htNone || !Inside(GetHandleRect(i), p)) continue;
        if (NeedsResize(c) && !FShape->AllowResize()) continue;
        result = c;
        grabbed = i;
        break;
    }
    if (result == htNone) {
        // Edges are hit within 3 pixels, and grabbed stays -1 for an edge hit.
        for (const TdtpDragLine& l : FDragLines) {
            if (l.HitTest == htNone || l.H1 < 0 || l.H2 < 0 || l.H1 >= HandleCount() || l.H2 >= HandleCount())
                continue;
            if (NeedsResize(l.HitTest) && !FShape->AllowResize()) continue;
            if (SegmentDistance(ToScreen(Handle(l.H1).Pos), ToScreen(Handle(l.H2).Pos), p) < 3) {
                result = l.HitTest;
                break;
            }
        }
    }
    // A rotation hit is dropped when the shape forbids rotation, and grabbed is reset with it.
    if (result == htRotate && !FShape->AllowRotate()) {
        result = htNone;
        grabbed = -1;
    }
    return result;
}

void TdtpHandlePainter::PaintHandle(IHandleCanvas& canvas, int index) {
    CheckShape();
    const TdtpHandle& hd = Handle(index);
    canvas.SetPen(GetHandleEdgeColor(), 1, IHandleCanvas::psSolid);
    canvas.SetBrush(GetHandleColor(), false);
    // Rotation handles are drawn as ellipses and other handles as rectangles. Nothing is drawn for
    // htNone, or when the shape forbids the action.
    if (hd.HitTest == htRotate) {
        if (FShape->AllowRotate()) canvas.Ellipse(GetHandleRect(index));
    } else if (hd.HitTest != htNone && FShape->AllowResize()) {
        canvas.Rectangle(GetHandleRect(index));
    }
}

void TdtpHandlePainter::PaintSelectionBorder(IHandleCanvas& canvas) {
    CheckShape();
    // Point shapes draw their own dotted lines and stop here.
    if (PaintPointSelection(canvas, GetHandleEdgeColor(), 1, IHandleCanvas::psDot)) return;
    CreateBlockHandles();
    std::vector<TFloatPoint> outline;
    for (int i = 0; i < 4 && i < HandleCount(); ++i) outline.push_back(ToScreen(Handle(i).Pos));
    canvas.SetBrush(0, true);
    // The outline through the first four handles is drawn twice, 3-pixel solid white under a
    // 1-pixel dotted line, so the dots show on any background.
    canvas.SetPen(0xFFFFFF, 3, IHandleCanvas::psSolid);
    PaintBorder(canvas);
    canvas.Polyline(outline, true);
    canvas.SetPen(GetHandleEdgeColor(), 1, IHandleCanvas::psDot);
    PaintBorder(canvas);
    canvas.Polyline(outline, true);
    for (int i = 0; i < HandleCount(); ++i) PaintHandle(canvas, i);
}

void TdtpHandlePainter::PaintDragBorder(IHandleCanvas& canvas) {
    CheckShape();
    // The outline through the handles' drag positions, so that a copy drag
    // (the shapes stay) and a sizing drag show where the shape goes.
    canvas.SetBrush(0, true);
    canvas.SetPen(GetHandleEdgeColor(), 1, IHandleCanvas::psDot);
    // Uses the handle list as it stands, without rebuilding it, so the Drag positions set during
    // the drag are kept.
    for (const TdtpDragLine& l : FDragLines) {
        if (!l.DrawWhenDrag || l.H1 < 0 || l.H2 < 0 || l.H1 >= HandleCount() || l.H2 >= HandleCount()) continue;
        canvas.Polyline({ToScreen(Handle(l.H1).Drag), ToScreen(Handle(l.H2).Drag)}, false);
    }
}

// ---------------------------------------------------------------- TdtpW2K3HandlePainter

void TdtpW2K3HandlePainter::CreateBlockHandles() {
    // Eight handles run clockwise from the top-left corner, so the corners sit at the even indices
    // 0, 2, 4 and 6. Index 8 rotates, and index 9 has htNone and is never hit or drawn.
    CheckShape();
    if (PointHandles(*FShape, FHandles, FDragLines)) return;
    float w = FShape->DocWidth(), h = FShape->DocHeight();
    // 2 mm under the top edge, but never so close on the screen that the
    // top handle covers it (at small zooms 2 mm are a few pixels).
    double dpm = FShape->ScreenDpm();
    // At least 14 screen pixels below the top edge. At 3 pixels per unit the handle sits at 4.67
    // units; at 10 pixels per unit it sits at 2 units.
    float rot = dpm > 0 ? float(std::max(2.0, 14.0 / dpm)) : 2.0f;
    const TFloatPoint pos[10] = {{0, 0}, {w / 2, 0}, {w, 0}, {w, h / 2}, {w, h},
                                 {w / 2, h}, {0, h}, {0, h / 2}, {w / 2, rot}, {0, 0}};
    const THitTestInfo codes[10] = {htLT, htTop, htRT, htRight, htRB, htBottom, htLB, htLeft, htRotate, htNone};
    FHandles.clear();
    for (int i = 0; i < 10; ++i) FHandles.push_back({codes[i], pos[i], pos[i]});
    FDragLines.clear();
    TdtpDragLine l;
    // The four edges join the corners and are not drawn on selection, because the outline is drawn
    // apart. The object l is reused, so fields not set here keep their earlier values.
    for (auto [a, b] : {std::pair{0, 2}, {2, 4}, {4, 6}, {6, 0}}) {
        l.H1 = a;
        l.H2 = b;
        l.DrawWhenSelect = false;
        FDragLines.push_back(l);
    }
    // The stem from the top-middle handle to the rotation handle shows only when rotation is
    // allowed, and never during a drag.
    l.H1 = 1;
    l.H2 = 8;
    l.DrawWhenSelect = FShape->AllowRotate();
    l.DrawWhenDrag = false;
    FDragLines.push_back(l);
}

void TdtpW2K3HandlePainter::PaintHandle(IHandleCanvas& canvas, int index) {
    CheckShape();
    const TdtpHandle& hd = Handle(index);
    THitTestInfo c = hd.HitTest;
    // Sizing and point handles are drawn as light circles, and the rotation handle green. The
    // brush is reset to white at the end.
    if ((c >= htShape && c <= htTop) || c == htPoint) {
        canvas.SetPen(0x555555, 1, IHandleCanvas::psSolid);
        canvas.SetBrush(0xEEEEEE, false);
        if (FShape->AllowResize()) canvas.Ellipse(GetHandleRect(index));
    } else if (c == htRotate) {
        canvas.SetPen(0x555555, 1, IHandleCanvas::psSolid);
        canvas.SetBrush(0x00FF00, false);
        if (FShape->AllowRotate()) canvas.Ellipse(GetHandleRect(index));
    } else if (c == htSwap) {
        canvas.SetPen(0, 1, IHandleCanvas::psSolid);
        canvas.SetBrush(0x00FF00, false);
        if (FShape->AllowRotate()) canvas.Rectangle(GetHandleRect(index));
    }
    canvas.SetBrush(0xFFFFFF, false);
}

void TdtpW2K3HandlePainter::PaintSelectionBorder(IHandleCanvas& canvas) {
    CheckShape();
    if (PaintPointSelection(canvas, 0, 1, IHandleCanvas::psSolid)) return;
    CreateBlockHandles();
    canvas.SetPen(0, 1, IHandleCanvas::psSolid);
    canvas.SetBrush(0, true);
    // A solid outline through the corner handles, followed by any line marked DrawWhenSelect,
    // which here is only the rotation stem.
    std::vector<TFloatPoint> outline{ToScreen(Handle(0).Pos), ToScreen(Handle(2).Pos), ToScreen(Handle(4).Pos),
                                     ToScreen(Handle(6).Pos)};
    canvas.Polyline(outline, true);
    for (const TdtpDragLine& l : FDragLines)
        if (l.DrawWhenSelect) canvas.Polyline({ToScreen(Handle(l.H1).Pos), ToScreen(Handle(l.H2).Pos)}, false);
    for (int i = 0; i < HandleCount(); ++i) PaintHandle(canvas, i);
}

std::unique_ptr<TdtpHandlePainter> CreateHandlePainter(TdtpHandlePainterType type, TdtpShape* shape) {
    // Any type other than hpW2K3Handle gets the plain painter.
    if (type == hpW2K3Handle) return std::make_unique<TdtpW2K3HandlePainter>(shape);
    return std::make_unique<TdtpHandlePainter>(shape);
}

// ---------------------------------------------------------------- drag geometry

TdtpDragResult CalcDrag(const TdtpShape& shape, const TdtpDragInput& in) {
    // Turns a document-space mouse delta into a shape-axis delta u, v. From that it derives an
    // offset X0/Y0, scales SX/SY and an angle change A in the shape's frame, then the new document
    // bounds and a transform. Sizes of zero are treated as 1 unless the shape is a line, so the
    // divisions stay defined.
    TdtpDragResult r;
    bool isLine = dynamic_cast<const TdtpLineShape*>(&shape) != nullptr;
    double W = shape.DocWidth(), H = shape.DocHeight();
    if (!(W > 0) && !isLine) W = 1;
    if (!(H > 0) && !isLine) H = 1;
    TFloatPoint uv = shape.DocToShapeMove(in.Delta.X, in.Delta.Y);
    double u = uv.X, v = uv.Y;
    THitTestInfo c = in.Code;
    if (c == htShape) {
        r.X0 = u;
        r.Y0 = v;
    } else if (IsSizingCode(c)) {
        bool left = c == htLT || c == htLeft || c == htLB;
        bool right = c == htRB || c == htRight || c == htRT;
        bool top = c == htLT || c == htRT || c == htTop;
        bool bottom = c == htLB || c == htBottom || c == htRB;
        if (W > 0) {
            if (left) r.SX = (W - u) / W;
            if (right) r.SX = (W + u) / W;
        }
        if (H > 0) {
            if (top) r.SY = (H - v) / H;
            if (bottom) r.SY = (H + v) / H;
        }
        bool aspect = shape.PreserveAspect();
        // A photo's corner handles keep its proportions.
        if (shape.Kind() == skPhoto &&
            (in.Grabbed == 0 || in.Grabbed == 2 || in.Grabbed == 4 || in.Grabbed == 6))
            aspect = true;
        // Edge handles copy one scale to the other axis. A non-photo corner with aspect set keeps
        // both scales as computed.
        if (aspect) {
            if (c == htLeft || c == htRight) r.SY = r.SX;
            else if (c == htBottom || c == htTop) r.SX = r.SY;
            else if (shape.Kind() == skPhoto && W > 0 && H > 0) {
                // A corner keeps the current width/height ratio, whatever
                // the stored aspect ratio says (it may be 0 or stale): the
                // larger of the two relative changes wins.
                double f = std::fabs(r.SX - 1) >= std::fabs(r.SY - 1) ? r.SX : r.SY;
                r.SX = r.SY = f;
            }
        }
        // Sizes are floored at 1 unit; lines may shrink to 0.
        float nw = float(std::max(r.SX * W, 1.0)), nh = float(std::max(r.SY * H, 1.0));
        if (isLine) {
            nw = float(std::max(r.SX * W, 0.0));
            nh = float(std::max(r.SY * H, 0.0));
        }
        if (aspect && !isLine) {
            // Hold the ratio through the 1 mm floor as well.
            double f = std::max(double(nw) / W, double(nh) / H);
            // Width 100, height 10 and SX = SY = 0.05 give 5 x 1 after the floor. f = max(0.05,
            // 0.1) = 0.1 restores the ratio as 10 x 1.
            if (r.SX * W < 1 || r.SY * H < 1) {
                nw = float(W * f);
                nh = float(H * f);
            }
        }
        shape.ApplySizeConstraints(nw, nh);
        // The scales are recomputed from the size that remains after the constraints.
        if (W > 0) r.SX = nw / W;
        if (H > 0) r.SY = nh / H;
        if (left) r.X0 = W - nw;
        if (top) r.Y0 = H - nh;
        // An edge handle splits the change on the other axis evenly, so the shape stays centred
        // along it.
        if (c == htLeft || c == htRight) r.Y0 = (H - nh) / 2;
        if (c == htBottom || c == htTop) r.X0 = (W - nw) / 2;
    } else if (c == htRotate && in.Grabbed >= 0) {
        double hx = in.GrabbedPos.X, hy = in.GrabbedPos.Y;
        // The angle from the shape's centre to the grabbed handle, before and after the delta.
        // atan2(x, y) measures it from the y axis.
        double a0 = std::atan2(hx - W / 2, hy - H / 2);
        double a1 = std::atan2(hx + u - W / 2, hy + v - H / 2);
        r.A = (a0 - a1) * 180 / std::numbers::pi;
        // Snapping is on when StepAngle is positive or Alt is held, but not both; Alt alone snaps
        // in 5-degree steps. With angle 30, A 13 and step 15, round(43 / 15) = 3, so A becomes 45
        // - 30 = 15.
        bool stepOn = (in.StepAngle > 0) != in.Alt;
        if (stepOn) {
            double step = in.StepAngle > 0 ? in.StepAngle : 5.0;
            double ang = shape.DocAngle();
            r.A = double(RoundInt((ang + r.A) / step)) * step - ang;
        }
    }
    double cs = shape.DocAngleCos(), sn = shape.DocAngleSin();
    // The offset is rotated from the shape's frame by the shape's angle and added to its document
    // left and top.
    r.Left = float(shape.DocLeft() + cs * r.X0 + sn * r.Y0);
    r.Top = float(shape.DocTop() - sn * r.X0 + cs * r.Y0);
    r.Width = float(r.SX * W);
    r.Height = float(r.SY * H);
    r.Angle = float(shape.DocAngle() + r.A);
    TdtpTransform t;
    // The order is scale, then rotate by -A about the centre of the new size, then translate by
    // the offset.
    t.Scale(r.SX, r.SY);
    if (r.A != 0) t.Rotate(-r.A, r.Width / 2.0, r.Height / 2.0);
    t.Translate(r.X0, r.Y0);
    r.Trans = t.Matrix();
    return r;
}

void AcceptDragBorder(TdtpShape& shape, const TdtpDragResult& r) {
    shape.AcceptDocBounds(r.Left, r.Top, r.Width, r.Height);
    // The rotation is applied only when the drag changed the angle, after the new bounds.
    if (r.A != 0) shape.DocRotate(r.Angle);
}

int SizingCursor(THitTestInfo code, float docAngle) {
    if (!IsSizingCode(code)) return crDefault;
    // Angles are kept in [0, 360); the division truncates like the rest of
    // the geometry code.
    int k = RoundInt(double(docAngle) + 22.5) / 45;
    // Folds negative and large values into 0 to 7.
    k = ((k % 8) + 8) % 8;
    int c = code - htLT;
    c = (c + k) % 8;
    switch (THitTestInfo(c + htLT)) {
    case htLT: case htRB: return crSizeNWSE;
    case htLeft: case htRight: return crSizeWE;
    case htLB: case htRT: return crSizeNESW;
    default: return crSizeNS;
    }
}

} // namespace orlenza
