#pragma once
// Selection handles: the marks a selected shape shows (corners, edges, the
// rotation handle), how they are laid out, painted and hit-tested, and the
// geometry of a drag (CalcDrag: how a shape's rectangle and angle follow a
// drag of its body or of one of its handles; AcceptDragBorder applies it).
// Painting goes through IHandleCanvas, which the window implements over its
// own painter; the engine never draws handles into the page image, so a
// selection change repaints from the shapes' caches.
#include "base/transform.h"
#include "base/types.h"
#include "core/shape.h"

#include <memory>
#include <string>
#include <vector>

namespace orlenza {

class TdtpDocument;
enum TdtpHandlePainterType : uint8_t;

// What the engine draws over the page: outlines, handles, rubber bands and
// hints. Colours are interface colours ($00BBGGRR); positions are client
// pixels of the view.
class IHandleCanvas {
public:
    enum TPenStyle : uint8_t { psSolid, psDot };
    virtual ~IHandleCanvas() = default;
    virtual void SetPen(TColor color, int width, TPenStyle style) = 0;
    // clear: no fill.
    virtual void SetBrush(TColor color, bool clear) = 0;
    virtual void Rectangle(const TRect& r) = 0;
    virtual void Ellipse(const TRect& r) = 0;
    virtual void Polyline(const std::vector<TFloatPoint>& points, bool closed) = 0;
    // A hint box: text on a filled background with the pen's outline.
    virtual void TextBox(const TRect& r, const std::string& text) = 0;
    // The pixel size a text box needs (width at most maxWidth).
    virtual TPoint TextBoxSize(const std::string& text, int maxWidth) = 0;
};

struct TdtpHandle {
    THitTestInfo HitTest = htNone;
    TFloatPoint Pos;  // shape-local mm
    TFloatPoint Drag; // where the handle is during a drag
};

struct TdtpDragLine {
    int H1 = 0, H2 = 0;              // the two handles it joins
    THitTestInfo HitTest = htNone;   // grabbing the line means this code; htNone = not grabbable
    bool DrawWhenSelect = true, DrawWhenDrag = true;
};

// The stipple painter: four corner handles, grabbable edges, a rotation
// handle beside the right edge. Derived painters override the layout and
// the drawing.
class TdtpHandlePainter {
public:
    explicit TdtpHandlePainter(TdtpShape* shape = nullptr) : FShape(shape) {}
    virtual ~TdtpHandlePainter() = default;

    TdtpShape* Shape() const { return FShape; }
    void SetShape(TdtpShape* s) { FShape = s; }

    int HandleCount() const { return int(FHandles.size()); }
    void SetHandleCount(int n);
    int DragLineCount() const { return int(FDragLines.size()); }
    void SetDragLineCount(int n);
    TdtpHandle& Handle(int i) { return FHandles.at(size_t(i)); }
    const TdtpHandle& Handle(int i) const { return FHandles.at(size_t(i)); }
    TdtpDragLine& DragLine(int i) { return FDragLines.at(size_t(i)); }

    virtual TColor GetHandleColor() const;
    virtual TColor GetHandleEdgeColor() const;
    virtual int GetHandleSize(int /*index*/) const { return 4; }
    virtual void PaintBorder(IHandleCanvas& /*canvas*/) {}
    // Rebuilds the handles and drag lines from the shape's current size.
    virtual void CreateBlockHandles();
    // The outline at the handles' Drag positions (after CalcDrag).
    virtual void PaintDragBorder(IHandleCanvas& canvas);
    virtual void PaintHandle(IHandleCanvas& canvas, int index);
    virtual void PaintSelectionBorder(IHandleCanvas& canvas);

    // Screen rectangle of a handle (pixels).
    TRect GetHandleRect(int index) const;
    // Screen rectangle that holds the shape and every handle.
    TRect HandlesRect();
    // The handle or line under a screen point; grabbed receives the handle's
    // index (-1 for none or a line). Only for a selected shape.
    THitTestInfo HitTestHandles(TPoint p, int& grabbed);
    // Index of the first handle with the code, -1 when there is none.
    int IndexOf(THitTestInfo code) const;

protected:
    void CheckShape() const;
    // The selection of a shape with point handles: its drag lines and
    // handles (pen as given). False for a shape with block handles.
    bool PaintPointSelection(IHandleCanvas& canvas, TColor pen, int width, IHandleCanvas::TPenStyle style);
    TFloatPoint ToScreen(TFloatPoint p) const;

    TdtpShape* FShape;
    std::vector<TdtpHandle> FHandles;
    std::vector<TdtpDragLine> FDragLines;
};

// The default painter: eight round sizing handles, a green rotation handle
// on a stalk under the top edge.
class TdtpW2K3HandlePainter : public TdtpHandlePainter {
public:
    using TdtpHandlePainter::TdtpHandlePainter;
    void CreateBlockHandles() override;
    void PaintHandle(IHandleCanvas& canvas, int index) override;
    void PaintSelectionBorder(IHandleCanvas& canvas) override;
};

// Shapes whose handles are points of their own instead of the block
// handles: a line's two ends (one drag line between neighbours), a
// projective text's four corners with its rotation handle (drag lines
// around the quadrilateral). Fills the lists (shape-local mm, as the
// picture shows them) and answers true for such a shape.
bool PointHandles(TdtpShape& shape, std::vector<TdtpHandle>& handles, std::vector<TdtpDragLine>& lines);
// Point handle index dragged to pos (shape-local mm, as PointHandles gives
// them): the line's end or the text's corner moves there. False for a
// shape or index without such a handle.
bool DragPointHandle(TdtpShape& shape, int index, TFloatPoint pos);

// The painter of a kind; custom (or an unknown kind) falls back to the plain one.
std::unique_ptr<TdtpHandlePainter> CreateHandlePainter(TdtpHandlePainterType type, TdtpShape* shape);

// The result of one drag step of one shape.
struct TdtpDragResult {
    double X0 = 0, Y0 = 0;   // offset in the shape's frame
    double SX = 1, SY = 1;   // scales
    double A = 0;            // extra angle, degrees
    float Left = 0, Top = 0, Width = 0, Height = 0, Angle = 0; // the rectangle to apply
    TdtpMatrix Trans;        // shape-local before -> after the step
};

struct TdtpDragInput {
    TFloatPoint Delta;        // document mm
    THitTestInfo Code = htNone;
    bool Alt = false;         // inverts the angle step setting
    int Grabbed = -1;         // index of the grabbed handle
    TFloatPoint GrabbedPos;   // its Pos (shape-local), when Grabbed >= 0
    float StepAngle = 0;      // the document's StepAngle
};

// How the shape's rectangle follows the drag (no change is made).
TdtpDragResult CalcDrag(const TdtpShape& shape, const TdtpDragInput& in);
// Applies a drag step: bounds through the shape's constraints, then the angle
// about the centre.
void AcceptDragBorder(TdtpShape& shape, const TdtpDragResult& r);

// The rotated sizing cursor of a handle code at a shape angle (crDefault for
// codes that are no sizing handles).
int SizingCursor(THitTestInfo code, float docAngle);

// Cursor numbers of the editor.
enum : int {
    crHandPoint = -21,
    crSizeAll = -22,
    crSizeNESW = -6,
    crSizeNS = -7,
    crSizeNWSE = -8,
    crSizeWE = -9,
    crRotate = -30,
    crDragCopy = -31,
};

bool IsSizingCode(THitTestInfo c);

} // namespace orlenza
