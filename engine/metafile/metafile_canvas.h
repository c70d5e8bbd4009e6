#pragma once
// The drawing state a metafile's records act on, shared by the enhanced and
// the Windows metafile players: mapping mode, window and viewport, world
// transform, the selected pen, brush and font, colours and modes, the current
// position, the clipping area, the path being recorded and the saved states.
// Every drawing call takes logical coordinates, maps them through the whole
// transform (logical -> page -> reference device -> target pixels) and draws
// anti-aliased with the engine's rasterizer and stroker, or adds the figures
// to the path while one is open.
//
// The canvas holds the limits that keep a hostile file harmless: points per
// call, saved states, clip memory and the pixel work of one playback; past
// the work budget drawing stops (Exhausted), the picture stays as far as it
// got.
#include "base/types.h"
#include "raster/bitmap32.h"
#include "raster/rasterizer.h"
#include "raster/stroke.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orlenza {

class TdtpFont;
class TdtpFontManager;
struct TMetafilePlayOptions;

struct TMfPoint {
    double X = 0, Y = 0;
};

// x' = A x + C y + E, y' = B x + D y + F.
struct TMfMatrix {
    double A = 1, B = 0, C = 0, D = 1, E = 0, F = 0;
    TMfPoint Map(TMfPoint p) const { return {A * p.X + C * p.Y + E, B * p.X + D * p.Y + F}; }
    TMfPoint MapVector(TMfPoint p) const { return {A * p.X + C * p.Y, B * p.X + D * p.Y}; }
    double Det() const { return A * D - B * C; }
    bool Finite() const;
};
// first, then second.
TMfMatrix MfMultiply(const TMfMatrix& first, const TMfMatrix& second);

struct TMfPen {
    uint32_t Style = 0; // PS_ style, end cap, join and type bits
    double Width = 0;   // logical units; 0 draws the hairline
    TColor32 Color = clBlack32;
    std::vector<double> Dashes; // user style, logical units
    bool Null() const { return (Style & 0x0F) == 5; }
};

struct TMfBrush {
    int Style = 0; // BS_ style
    TColor32 Color = clWhite32;
    int Hatch = 0;
    std::shared_ptr<const TBitmap32> Pattern; // BS_PATTERN / BS_DIBPATTERN
    bool Null() const { return Style == 1 || (Style == 3 && !Pattern) || (Style == 5 && !Pattern); }
};

struct TMfFont {
    int Height = 0, Width = 0, Escapement = 0, Weight = 400;
    bool Italic = false, Underline = false, StrikeOut = false;
    std::string Face; // UTF-8
};

// A coverage mask over Area (outside it nothing is visible).
struct TMfClipMask {
    TRect Area;
    std::vector<uint8_t> Bits; // Area.Width() x Area.Height()
    uint8_t At(int x, int y) const {
        return Bits[size_t(y - Area.Top) * size_t(Area.Right - Area.Left) + size_t(x - Area.Left)];
    }
};

struct TMfClip {
    bool Active = false; // false: the whole target
    TRect Rect;          // when active: nothing outside it is drawn
    std::shared_ptr<const TMfClipMask> Mask; // when set: coverage inside Rect
};

struct TMfDCState {
    int MapMode = 1;
    TMfPoint WindowOrg, WindowExt{1, 1}, ViewportOrg, ViewportExt{1, 1};
    TMfMatrix World;
    TMfPen Pen;
    TMfBrush Brush;
    TMfFont Font;
    TColor32 TextColor = clBlack32, BkColor = clWhite32;
    int BkMode = 2;      // OPAQUE
    uint32_t TextAlign = 0;
    int PolyFillMode = 1; // ALTERNATE
    int Rop2 = 13;        // COPYPEN
    double MiterLimit = 10;
    bool ArcClockwise = false;
    TMfPoint Position; // logical
    TMfPoint BrushOrg;
    TMfClip Clip;
};

struct TMfFigure {
    TPolyLine Points; // target pixels
    bool Closed = false;
};

class TMetafileCanvas {
public:
    // Draws into target; the reference device's pixels map to the target's
    // by deviceToTarget. pixelsPerMm: the reference device's resolution (for
    // the fixed mapping modes).
    TMetafileCanvas(TBitmap32& target, const TMfMatrix& deviceToTarget, TMfPoint pixelsPerMm,
                    const TMetafilePlayOptions& options);
    ~TMetafileCanvas();
    TMetafileCanvas(const TMetafileCanvas&) = delete;
    TMetafileCanvas& operator=(const TMetafileCanvas&) = delete;

    TMfDCState& State() { return FState; }
    // Drawing has stopped (work budget spent).
    bool Exhausted() const { return FExhausted; }
    // Pixel area handled so far (fills, strokes and blits by their bounds).
    int64_t Work() const { return FWork; }
    // Adds work (pixels); false once the budget is spent.
    bool Charge(double area);

    // --- state ---
    void SaveDC();
    // n < 0: relative; n > 0: that saved state. False when there is none.
    bool RestoreDC(int n);
    void SetMapMode(int mode);
    void SetWindowOrg(TMfPoint p) {
        FState.WindowOrg = p;
        Invalidate();
    }
    void SetWindowExt(TMfPoint e);
    void SetViewportOrg(TMfPoint p) {
        FState.ViewportOrg = p;
        Invalidate();
    }
    void SetViewportExt(TMfPoint e);
    void SetWorld(const TMfMatrix& m);
    // The logical -> target transform.
    const TMfMatrix& Transform();
    // The pen, brush and font used for drawing (the override options apply).
    const TMfPen& DrawPen() const;
    const TMfBrush& DrawBrush() const;
    int DrawRop2() const;

    // --- figures (logical coordinates) ---
    void MoveTo(TMfPoint p);
    void LineTo(TMfPoint p);
    void Polyline(const std::vector<TMfPoint>& p);
    void PolylineTo(const std::vector<TMfPoint>& p);
    void PolyBezier(const std::vector<TMfPoint>& p);
    void PolyBezierTo(const std::vector<TMfPoint>& p);
    // types: PT_ flags per point.
    void PolyDraw(const std::vector<TMfPoint>& p, const std::vector<uint8_t>& types);
    void PolyPolygon(const std::vector<std::vector<TMfPoint>>& polys);
    void PolyPolyline(const std::vector<std::vector<TMfPoint>>& lines);
    // box: left, top, right, bottom.
    void Rectangle(double l, double t, double r, double b);
    void RoundRect(double l, double t, double r, double b, double w, double h);
    void Ellipse(double l, double t, double r, double b);
    enum TArcKind { akArc, akArcTo, akChord, akPie };
    void Arc(TArcKind kind, double l, double t, double r, double b, TMfPoint start, TMfPoint end);
    void AngleArc(TMfPoint c, double radius, double startDeg, double sweepDeg);
    void SetPixel(TMfPoint p, TColor32 c);

    // --- paths ---
    void BeginPath();
    void EndPath() { FPathOpen = false; }
    void AbortPath();
    void CloseFigure();
    void FillPath();
    void StrokePath();
    void StrokeAndFillPath();
    void WidenPath();
    void SelectClipPath(int mode);

    // --- clipping ---
    void IntersectClipRect(double l, double t, double r, double b);
    void ExcludeClipRect(double l, double t, double r, double b);
    // rects in reference device pixels (as regions are stored); an empty
    // list with RGN_COPY removes the clipping.
    void SelectClipRects(const std::vector<TRect>& rects, int mode);
    void OffsetClip(TMfPoint logical);

    // --- regions and blits (logical rectangles) ---
    void FillRects(const std::vector<TRect>& logicalRects, const TMfBrush& brush);
    // The picture drawn over the logical rectangle (x, y, w, h), from src
    // (pixels of picture, rows from the top).
    // keyColor (an opaque pixel value, or -1): source pixels of that colour
    // are left out.
    void StretchPicture(const TBitmap32& picture, const TRect& src, double x, double y, double w, double h,
                        uint32_t rop, bool useAlpha, int constantAlpha, int64_t keyColor = -1);
    // Blit raster operations without a source (PATCOPY, BLACKNESS, ...).
    void PatBlt(double x, double y, double w, double h, uint32_t rop);
    // A rectangle filled with a colour gradient (GRADIENT_FILL_RECT_H/V).
    void GradientRect(double l, double t, double r, double b, TColor32 c0, TColor32 c1, bool vertical);
    void GradientTriangle(const TMfPoint p[3], const TColor32 c[3]);

    // --- text ---
    // UTF-16 text at logical p; dx: advances in logical units (empty: the
    // font's). options: ETO_ flags; rect: the opaque or clip rectangle.
    void TextOut(TMfPoint p, const std::u16string& text, const std::vector<double>& dx, uint32_t options,
                 const double* rect);

private:
    void Invalidate() { FTransformValid = false; }
    TPolyLine MapPoints(const std::vector<TMfPoint>& p);
    TFloatPoint MapPoint(TMfPoint p);
    // Figures drawn (or added to the path) with the pen and, when closed and
    // fill is true, the brush.
    void Emit(std::vector<TMfFigure> figures, bool fill);
    void FillPolygons(const TPolyPolygon& polys, TPolyFillMode mode, const TMfBrush& brush);
    void StrokeFigures(const std::vector<TMfFigure>& figures);
    void PaintPolygons(const TPolyPolygon& polys, TPolyFillMode mode, TColor32 color, const TMfBrush* brush,
                       int rop2);
    double PenPixelWidth() const;
    std::vector<TMfPoint> ArcPoints(double l, double t, double r, double b, double a0, double sweep);
    void AppendBezier(std::vector<TMfPoint>& out, TMfPoint p0, TMfPoint p1, TMfPoint p2, TMfPoint p3);
    // Combines a coverage polygon (target pixels) into the clip.
    void CombineClip(const TPolyPolygon& polys, TPolyFillMode fill, int mode);
    TRect ClipBounds() const;
    // The brush's colours of count pixels from (x, y) of the target.
    void BrushSpan(const TMfBrush& brush, int x, int y, int count, TColor32* out) const;
    TdtpFontManager& Fonts();

    TBitmap32& FTarget;
    TMfMatrix FDeviceToTarget;
    TMfPoint FPixelsPerMm;
    const TMetafilePlayOptions& FOptions;
    TMfPen FOverridePen;
    TMfBrush FOverrideBrush;
    TMfDCState FState;
    std::vector<TMfDCState> FSaved;
    TMfMatrix FTransform;
    bool FTransformValid = false;
    bool FPathOpen = false;
    bool FPathWidened = false;
    std::vector<TMfFigure> FPath;
    int64_t FWork = 0;
    int64_t FPointBudget;
    bool FExhausted = false;
    std::shared_ptr<int64_t> FMaskBytes;
    std::unique_ptr<TdtpFontManager> FFonts;
    std::vector<std::pair<std::string, TdtpFont*>> FFontCache; // name and style -> font (or none)
};

} // namespace orlenza
