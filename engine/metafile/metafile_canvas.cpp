/*
 * Serves as the canvas that metafile playback draws on: it keeps a device-context state (mapping
 * mode, extents, world matrix, pen, brush, clip, current position, path) and turns each drawing
 * call into antialiased target-pixel polygons. Logical points are mapped through Transform, which
 * composes the world matrix, the page scale of the mapping mode and the device-to-target matrix,
 * and caches the result until the mapping state changes. Figures go through Emit, which either
 * collects them into an open path or fills and strokes them; PaintPolygons then rasterizes with
 * the clip and the ROP2 mode. A clip is a rectangle with an optional coverage mask whose bytes are
 * counted in a counter shared with saved states. Work, point, mask, face and glyph budgets bound
 * one playback, and once FExhausted is set the drawing calls return early.
 */
#include "metafile/metafile_canvas.h"

#include "base/numbers.h"
#include "metafile/metafile_player.h"
#include "raster/blend.h"
#include "raster/polygon.h"
#include "raster/polygon_helpers.h"
#include "text/font_manager.h"

#include <algorithm>
#include <cmath>

namespace orlenza {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Saved states kept at once; deeper saves are ignored (and so are their
// restores, which then find an older state).
constexpr size_t kMaxSavedStates = 4096;
// Memory all clip masks of one playback may hold at once.
constexpr int64_t kMaxClipMaskBytes = int64_t(384) << 20;
// Points (after curve flattening) one playback may draw; a file of many
// huge poly-lines stops there.
constexpr int64_t kMaxPlayPoints = int64_t(1) << 25;
// Mapped coordinates are kept within this range of pixels; a point further
// out is a broken or hostile file and is pulled in (it still lies far
// outside any target).
constexpr double kMaxCoord = 1 << 24;
// Pieces of one Bézier curve at most.
constexpr int kMaxBezierSteps = 256;
// Dashes of one figure at most.
constexpr double kMaxDashes = 20000;
// Faces one playback opens, and glyph outlines it reads from them.
constexpr size_t kMaxFaces = 16;
constexpr int64_t kMaxGlyphLoads = 20000;

bool Finite(double v) { return std::isfinite(v); }

// Non-finite coordinates become 0, and each axis is then clamped to plus or minus kMaxCoord (2^24)
// before narrowing to float. So (1e30, NaN) becomes (16777216, 0), and the rasterizer never sees
// an infinity or a NaN.
TFloatPoint Clamped(double x, double y) {
    if (!Finite(x)) x = 0;
    if (!Finite(y)) y = 0;
    return TFloatPoint(float(std::clamp(x, -kMaxCoord, kMaxCoord)), float(std::clamp(y, -kMaxCoord, kMaxCoord)));
}

// Box over every point of every line. With no points at all it returns the default-constructed
// TFloatRect, which callers only intersect with other rectangles.
TFloatRect PolysBounds(const TPolyPolygon& polys) {
    bool first = true;
    TFloatRect r;
    for (const TPolyLine& l : polys)
        for (const TFloatPoint& p : l) {
            if (first) {
                r = TFloatRect(p.X, p.Y, p.X, p.Y);
                first = false;
            } else {
                r.Left = std::min(r.Left, p.X);
                r.Top = std::min(r.Top, p.Y);
                r.Right = std::max(r.Right, p.X);
                r.Bottom = std::max(r.Bottom, p.Y);
            }
        }
    return r;
}

TRect OuterRect(const TFloatRect& r) {
    // One pixel of slack on each side keeps partly covered edge pixels inside the scan area: Left
    // 3.2 gives 2, and Right 7.1 gives CeilInt 8 plus 1, which is 9.
    return TRect(FloorInt(r.Left) - 1, FloorInt(r.Top) - 1, CeilInt(r.Right) + 1, CeilInt(r.Bottom) + 1);
}

// ROP2 of pen P and destination D on 24 colour bits: the mode's code minus
// one is the truth table of (P, D).
uint32_t Rop2Bits(int rop2, uint32_t p, uint32_t d) {
    // Each bit of t selects one (P, D) combination. Code 13 gives t = 12 (bits 4 and 8), so the
    // result is p, a plain copy. Code 6 gives t = 5 (bits 1 and 4), so the result is ~d. Code 7
    // gives t = 6 (bits 2 and 4), which is p XOR d. The final mask drops the alpha byte, which the
    // caller restores.
    const uint32_t t = uint32_t(rop2 - 1) & 15;
    uint32_t r = 0;
    if (t & 1) r |= ~p & ~d;
    if (t & 2) r |= ~p & d;
    if (t & 4) r |= p & ~d;
    if (t & 8) r |= p & d;
    return r & 0xFFFFFF;
}

// The pen modes of the override pen (ordinals) as ROP2 codes.
int PenModeToRop2(int mode) {
    // Ordinals outside 0..15 fall back to 13, which PaintPolygons treats as a plain copy. For
    // example, ordinal 4 maps to 13 and ordinal 2 maps to 11, which PaintPolygons draws as
    // nothing.
    static const int table[16] = {1, 16, 11, 6, 13, 4, 14, 5, 12, 3, 15, 2, 9, 8, 7, 10};
    return mode >= 0 && mode < 16 ? table[mode] : 13;
}

// Coverage from the rasterizer combined with the clip and handed on pixel
// by pixel; returns the pixels the spans covered.
template <class F>
int64_t ForSpans(const TRect& clip, const TPolyPolygon& polys, TPolyFillMode mode, const TMfClip& c, F&& pixel) {
    // Only an active clip's mask counts. The clip's rectangle is already part of the clip
    // rectangle the caller passes in, because callers build it from ClipBounds.
    const TMfClipMask* mask = c.Active ? c.Mask.get() : nullptr;
    int64_t pixels = 0;
    PolyPolygonSpans(
        clip, polys,
        [&](int x, int y, int count, const uint8_t* coverage) {
            // Every span pixel is counted, including those the mask zeroes, so the work charged
            // follows what the rasterizer produced rather than what became visible.
            pixels += count;
            for (int i = 0; i < count; ++i) {
                int cv = coverage[i];
                // Coverage is scaled by the mask byte. Coverage 128 under mask 255 stays 128, and
                // under mask 128 it becomes 128*128/255, which is 64.
                if (mask) cv = cv * mask->At(x + i, y) / 255;
                if (cv > 0) pixel(x + i, y, cv);
            }
        },
        mode, true);
    return pixels;
}

// What scanning the polygon's edges costs inside clip: every edge visits
// the rows and columns it crosses there.
double EdgeCost(const TPolyPolygon& polys, const TRect& clip) {
    // Each edge costs its vertical extent capped at the clip height, plus its horizontal extent
    // capped at the clip width, plus one. A 100x50 rectangle in a 40-row, 200-column clip costs
    // 2*(0+100+1) + 2*(40+0+1), which is 284.
    const double h = clip.Height(), w = clip.Width();
    double cost = 0;
    for (const TPolyLine& l : polys)
        for (size_t i = 0; i < l.size(); ++i) {
            const TFloatPoint& a = l[i];
            // The modulo wraps the last point back to the first, so the closing edge is charged
            // too.
            const TFloatPoint& b = l[(i + 1) % l.size()];
            cost += std::min(double(std::fabs(b.Y - a.Y)), h) + std::min(double(std::fabs(b.X - a.X)), w) + 1;
        }
    return cost;
}

} // namespace

bool TMfMatrix::Finite() const {
    return std::isfinite(A) && std::isfinite(B) && std::isfinite(C) && std::isfinite(D) && std::isfinite(E) &&
           std::isfinite(F);
}

// Row-vector layout with E and F as the translation: the result maps a point as m1 and then m2
// would. For example, x' = A*x + C*y + E.
TMfMatrix MfMultiply(const TMfMatrix& m1, const TMfMatrix& m2) {
    TMfMatrix r;
    r.A = m1.A * m2.A + m1.B * m2.C;
    r.B = m1.A * m2.B + m1.B * m2.D;
    r.C = m1.C * m2.A + m1.D * m2.C;
    r.D = m1.C * m2.B + m1.D * m2.D;
    r.E = m1.E * m2.A + m1.F * m2.C + m2.E;
    r.F = m1.E * m2.B + m1.F * m2.D + m2.F;
    return r;
}

TMetafileCanvas::TMetafileCanvas(TBitmap32& target, const TMfMatrix& deviceToTarget, TMfPoint pixelsPerMm,
                                 const TMetafilePlayOptions& options)
    : FTarget(target), FDeviceToTarget(deviceToTarget), FPixelsPerMm(pixelsPerMm), FOptions(options),
      FPointBudget(kMaxPlayPoints), FMaskBytes(std::make_shared<int64_t>(0)) {
    if (const TMetafileOverridePen* p = options.OverridePen) {
        // The style is clamped to 0..8, and styles 6 and 7 are turned into 0. A width of 1 or less
        // becomes 0, which PenPixelWidth and StrokeFigures treat as a hairline. Only the low 24
        // colour bits are kept, with Color32 supplying the alpha.
        FOverridePen.Style = uint32_t(std::clamp(p->Style, 0, 8));
        if (FOverridePen.Style == 6 || FOverridePen.Style == 7) FOverridePen.Style = 0;
        FOverridePen.Width = p->Width > 1 ? double(p->Width) : 0;
        FOverridePen.Color = Color32(TColor(p->Color & 0xFFFFFF));
    }
    if (const TMetafileOverrideBrush* b = options.OverrideBrush) {
        FOverrideBrush.Color = Color32(TColor(b->Color & 0xFFFFFF));
        // A non-empty pattern bitmap takes precedence over the style. Styles 2..7 become the hatch
        // style 2 with hatch index 0..5, the range BrushSpan's hatch switch knows. Any other style
        // leaves the override brush as default-constructed.
        if (b->Pattern && !b->Pattern->Empty()) {
            FOverrideBrush.Style = 3;
            FOverrideBrush.Pattern = b->Pattern;
        } else if (b->Style == 1) {
            FOverrideBrush.Style = 1;
        } else if (b->Style >= 2 && b->Style <= 7) {
            FOverrideBrush.Style = 2;
            FOverrideBrush.Hatch = b->Style - 2;
        }
    }
}

TMetafileCanvas::~TMetafileCanvas() = default;

TdtpFontManager& TMetafileCanvas::Fonts() {
    // The font manager is created on first use, so playback without text never builds one. The
    // face factory from the options is installed before any face is requested.
    if (!FFonts) {
        FFonts = std::make_unique<TdtpFontManager>();
        if (FOptions.FaceFactory) FFonts->SetFaceFactory(FOptions.FaceFactory);
    }
    return *FFonts;
}

// ---------------------------------------------------------------- state

void TMetafileCanvas::SaveDC() {
    // Once kMaxSavedStates states are held, further saves are dropped without any effect.
    if (FSaved.size() < kMaxSavedStates) FSaved.push_back(FState);
}

// A negative n counts back from the newest save, while a positive n is a 1-based absolute index.
// With 5 saves, n = -1 restores FSaved[4] and keeps 4 entries, and n = 2 restores FSaved[1] and
// keeps only FSaved[0]. Zero, an out-of-range n or an empty stack returns false and changes
// nothing.
bool TMetafileCanvas::RestoreDC(int n) {
    if (FSaved.empty()) return false;
    size_t keep;
    if (n < 0) {
        // The negation is done in int64_t, so an n of INT_MIN does not overflow.
        const size_t back = size_t(-int64_t(n));
        if (back > FSaved.size()) return false;
        keep = FSaved.size() - back;
    } else if (n > 0) {
        if (size_t(n) > FSaved.size()) return false;
        keep = size_t(n) - 1;
    } else {
        return false;
    }
    FState = std::move(FSaved[keep]);
    FSaved.resize(keep);
    // The restored state may carry different mapping values, so this goes through Invalidate like
    // every mapping setter below.
    Invalidate();
    return true;
}

void TMetafileCanvas::SetMapMode(int mode) {
    // Mapping-mode codes outside 1..8 are ignored, and the state is left as it was.
    if (mode < 1 || mode > 8) return;
    FState.MapMode = mode;
    Invalidate();
}

void TMetafileCanvas::SetWindowExt(TMfPoint e) {
    // A zero extent would be a divisor in Transform's modes 7 and 8, so zero or non-finite extents
    // are rejected.
    if (e.X == 0 || e.Y == 0 || !Finite(e.X) || !Finite(e.Y)) return;
    FState.WindowExt = e;
    Invalidate();
}

void TMetafileCanvas::SetViewportExt(TMfPoint e) {
    if (e.X == 0 || e.Y == 0 || !Finite(e.X) || !Finite(e.Y)) return;
    FState.ViewportExt = e;
    Invalidate();
}

void TMetafileCanvas::SetWorld(const TMfMatrix& m) {
    // A singular or non-finite world matrix is rejected, so a bad record cannot collapse all later
    // drawing.
    if (!m.Finite() || m.Det() == 0) return;
    FState.World = m;
    Invalidate();
}

const TMfMatrix& TMetafileCanvas::Transform() {
    if (FTransformValid) return FTransform;
    // Page -> device by the mapping mode.
    const TMfDCState& s = FState;
    double sx = 1, sy = 1;
    switch (s.MapMode) {
    // Fixed modes flip y so that page units grow upwards. At 4 pixels per mm, mode 2 gives sx =
    // 0.4 and sy = -0.4 device pixels per logical unit.
    case 2: sx = FPixelsPerMm.X * 0.1, sy = -FPixelsPerMm.Y * 0.1; break;           // 0.1 mm
    case 3: sx = FPixelsPerMm.X * 0.01, sy = -FPixelsPerMm.Y * 0.01; break;         // 0.01 mm
    case 4: sx = FPixelsPerMm.X * 0.254, sy = -FPixelsPerMm.Y * 0.254; break;       // 0.01 inch
    case 5: sx = FPixelsPerMm.X * 0.0254, sy = -FPixelsPerMm.Y * 0.0254; break;     // 0.001 inch
    case 6: sx = FPixelsPerMm.X * 25.4 / 1440, sy = -FPixelsPerMm.Y * 25.4 / 1440; break; // twips
    case 7:
    case 8:
        // Example: window extent 1000x1000 and viewport extent 200x-100 give sx = 0.2 and sy =
        // -0.1 in mode 8. Mode 7 uses the smaller magnitude on both axes, giving 0.1 and -0.1, and
        // each axis keeps its own sign.
        sx = s.ViewportExt.X / s.WindowExt.X;
        sy = s.ViewportExt.Y / s.WindowExt.Y;
        if (s.MapMode == 7) {
            // Isotropic: one unit is as long on both axes, the smaller scale.
            const double k = std::min(std::fabs(sx), std::fabs(sy));
            sx = std::copysign(k, sx);
            sy = std::copysign(k, sy);
        }
        break;
    default: break;
    }
    TMfMatrix page;
    page.A = sx;
    page.D = sy;
    // The page matrix sends WindowOrg to ViewportOrg: x' = (x - WindowOrg.X) * sx + ViewportOrg.X,
    // and likewise for y.
    page.E = s.ViewportOrg.X - s.WindowOrg.X * sx;
    page.F = s.ViewportOrg.Y - s.WindowOrg.Y * sy;
    // Points pass through the world matrix first, then the page matrix, then FDeviceToTarget,
    // following MfMultiply's order.
    FTransform = MfMultiply(MfMultiply(s.World, page), FDeviceToTarget);
    // A non-finite composite becomes the all-zero matrix. It maps every point to (0, 0) and has
    // determinant 0, which the arc, pen-width and picture code handle.
    if (!FTransform.Finite()) FTransform = TMfMatrix{0, 0, 0, 0, 0, 0};
    FTransformValid = true;
    return FTransform;
}

// Override options replace the state's pen, brush and ROP2 for drawing only. The state keeps
// whatever the records select.
const TMfPen& TMetafileCanvas::DrawPen() const { return FOptions.OverridePen ? FOverridePen : FState.Pen; }
const TMfBrush& TMetafileCanvas::DrawBrush() const {
    return FOptions.OverrideBrush ? FOverrideBrush : FState.Brush;
}
int TMetafileCanvas::DrawRop2() const {
    return FOptions.OverridePen ? PenModeToRop2(FOptions.OverridePen->Mode) : FState.Rop2;
}

bool TMetafileCanvas::Charge(double area) {
    if (FExhausted) return false;
    // NaN or negative areas count as 0, and the cap at 1e15 keeps the int64_t sum from
    // overflowing. Each call costs at least 1. Once the budget is passed, FExhausted stays set and
    // every later charge fails.
    if (!(area >= 0)) area = 0;
    FWork += int64_t(std::min(area, 1e15)) + 1;
    if (FWork > FOptions.WorkBudget) FExhausted = true;
    return !FExhausted;
}

TRect TMetafileCanvas::ClipBounds() const {
    // The result holds only the rectangle of an active clip. Any clip mask is applied per pixel by
    // the painters.
    TRect r = IntersectRect(FTarget.ClipRect(), FTarget.BoundsRect());
    if (FState.Clip.Active) r = IntersectRect(r, FState.Clip.Rect);
    return r;
}

// ---------------------------------------------------------------- mapping

TFloatPoint TMetafileCanvas::MapPoint(TMfPoint p) {
    // Unlike MapPoints, this maps a single point without charging the point budget.
    const TMfPoint q = Transform().Map(p);
    return Clamped(q.X, q.Y);
}

TPolyLine TMetafileCanvas::MapPoints(const std::vector<TMfPoint>& p) {
    TPolyLine out;
    // Points are charged before mapping. Past the budget the canvas becomes exhausted and an empty
    // line is returned; callers wrap it into a figure that StrokeFigures skips for having fewer
    // than 2 points.
    FPointBudget -= int64_t(p.size());
    if (FPointBudget < 0) {
        FExhausted = true;
        return out;
    }
    out.reserve(p.size());
    const TMfMatrix& m = Transform();
    for (const TMfPoint& q : p) {
        const TMfPoint t = m.Map(q);
        out.push_back(Clamped(t.X, t.Y));
    }
    return out;
}

double TMetafileCanvas::PenPixelWidth() const {
    const TMfPen& pen = DrawPen();
    const double hair = std::max(FOptions.HairlineWidth, 0.01);
    if (pen.Width <= 0) return hair;
    const TMfMatrix& m = const_cast<TMetafileCanvas*>(this)->Transform();
    // The square root of |det| is the geometric mean of the two axis scales. A pen 10 units wide
    // under a transform that scales x by 2 and y by 0.5 is 10 pixels wide.
    const double w = pen.Width * std::sqrt(std::fabs(m.Det()));
    if (!Finite(w)) return hair;
    // A line wider than twice the target's diagonal covers it whole anyway.
    const double most = 2 * (double(FTarget.Width()) + FTarget.Height()) + 2;
    // Taking the max keeps clamp's lower bound at or below its upper bound when HairlineWidth is
    // larger than the cap.
    return std::clamp(w, hair, std::max(most, hair));
}

// ---------------------------------------------------------------- painting

void TMetafileCanvas::BrushSpan(const TMfBrush& brush, int x, int y, int count, TColor32* out) const {
    // Anything other than a hatch, or a brush with a non-empty pattern, fills the span with the
    // brush colour.
    if (brush.Style == 0 || (brush.Style != 2 && !(brush.Pattern && !brush.Pattern->Empty()))) {
        std::fill(out, out + count, brush.Color);
        return;
    }
    // Hatches and patterns repeat in the reference device's pixels: the
    // span's positions there step by a constant.
    const double kx = std::fabs(FDeviceToTarget.A) > 1e-9 ? std::fabs(FDeviceToTarget.A) : 1;
    const double ky = std::fabs(FDeviceToTarget.D) > 1e-9 ? std::fabs(FDeviceToTarget.D) : 1;
    const double step = 1 / kx;
    // u0 is the device-space x of the first pixel's centre, less the brush origin. With A = 2, E =
    // 0, x = 10 and origin 0, u0 is 5.25 and the next pixel gives 5.75. Both floor to 5, so each
    // device pixel of the hatch covers two target pixels.
    const double u0 = (x + 0.5 - FDeviceToTarget.E) * step - FState.BrushOrg.X;
    // The row and column positions are clamped to plus or minus 1e15 before the integer cast, so
    // huge values cannot overflow int64_t.
    const int64_t v = int64_t(std::floor(std::clamp((y + 0.5 - FDeviceToTarget.F) / ky - FState.BrushOrg.Y, -1e15, 1e15)));
    auto uAt = [&](int i) { return int64_t(std::floor(std::clamp(u0 + i * step, -1e15, 1e15))); };
    if (brush.Style == 2) {
        // Only background mode 2 paints BkColor between the hatch lines. Otherwise the gaps get
        // colour 0, whose zero alpha PaintPolygons skips.
        const TColor32 bk = FState.BkMode == 2 ? FState.BkColor : 0;
        // Powers of two: the masks are the remainders, negative values included.
        const bool row = (v & 7) == 0;
        for (int i = 0; i < count; ++i) {
            const int64_t u = uAt(i);
            bool on;
            // Hatch 0 draws every eighth row and hatch 1 every eighth column. Hatches 2 and 3 draw
            // the two diagonals (u - v and u + v), hatch 4 draws both rows and columns, and hatch
            // 5 draws both diagonals.
            switch (brush.Hatch) {
            case 0: on = row; break;
            case 1: on = (u & 7) == 0; break;
            case 2: on = ((u - v) & 7) == 0; break;
            case 3: on = ((u + v) & 7) == 0; break;
            case 4: on = row || (u & 7) == 0; break;
            case 5: on = ((u - v) & 7) == 0 || ((u + v) & 7) == 0; break;
            default: on = true; break;
            }
            out[i] = on ? brush.Color : bk;
        }
        return;
    }
    const int64_t w = brush.Pattern->Width(), h = brush.Pattern->Height();
    // The double modulo wraps negative rows and columns into the tile: v = -1 with h = 8 gives
    // ((-1 % 8) + 8) % 8, which is 7.
    const TColor32* line = brush.Pattern->ScanLine(int(((v % h) + h) % h));
    for (int i = 0; i < count; ++i) out[i] = line[((uAt(i) % w) + w) % w];
}

void TMetafileCanvas::PaintPolygons(const TPolyPolygon& polys, TPolyFillMode mode, TColor32 color,
                                    const TMfBrush* brush, int rop2) {
    // Code 11 leaves the destination untouched, so nothing is rasterized or charged. Edge work is
    // charged before rasterizing, and the pixels are charged after.
    if (polys.empty() || FExhausted || rop2 == 11) return;
    const TRect clip = IntersectRect(ClipBounds(), OuterRect(PolysBounds(polys)));
    if (clip.IsEmpty()) return;
    if (!Charge(EdgeCost(polys, clip))) return;
    // The black and white codes ignore both the colour and the brush, and then paint like a copy.
    if (rop2 == 1) color = clBlack32, brush = nullptr;
    if (rop2 == 16) color = clWhite32, brush = nullptr;
    // Code 4 inverts the source colour. Every code other than 13, 1, 16 and 4 is a mix, combined
    // through Rop2Bits with opaque destination pixels.
    const bool notCopy = rop2 == 4;
    const bool mix = !(rop2 == 13 || rop2 == 1 || rop2 == 16 || rop2 == 4);
    // The fast path needs no brush, a plain copy, a fully opaque colour and no active clip mask.
    if (!brush && !notCopy && !mix && (color >> 24) == 255 && !(FState.Clip.Active && FState.Clip.Mask)) {
        // The common case, an opaque colour copied without a clip mask:
        // covered pixels are stored, only the edges blend.
        int64_t pixels = 0;
        PolyPolygonSpans(
            clip, polys,
            [&](int x, int y, int count, const uint8_t* coverage) {
                pixels += count;
                TColor32* d = FTarget.ScanLine(y) + x;
                for (int i = 0; i < count; ++i) {
                    const uint8_t cv = coverage[i];
                    if (cv == 255) d[i] = color;
                    else if (cv) d[i] = BlendOrMergePixel(color, d[i], cv);
                }
            },
            mode, true);
        Charge(double(pixels));
        return;
    }
    // The general path: brush colours per span, mask-scaled coverage, inversion and ROP mixing per
    // pixel.
    const TMfClipMask* mask = FState.Clip.Active ? FState.Clip.Mask.get() : nullptr;
    std::vector<TColor32> colors;
    int64_t pixels = 0;
    PolyPolygonSpans(
        clip, polys,
        [&](int x, int y, int count, const uint8_t* coverage) {
            pixels += count;
            if (brush) {
                colors.resize(size_t(count));
                BrushSpan(*brush, x, y, count, colors.data());
            }
            TColor32* row = FTarget.ScanLine(y);
            for (int i = 0; i < count; ++i) {
                int cv = coverage[i];
                if (mask) cv = cv * mask->At(x + i, y) / 255;
                if (cv == 0) continue;
                TColor32 c = brush ? colors[size_t(i)] : color;
                // A source with zero alpha leaves the pixel alone. This covers the transparent
                // gaps of a hatch drawn without an opaque background.
                if ((c >> 24) == 0) continue;
                if (notCopy) c = (c & 0xFF000000u) | (~c & 0xFFFFFFu);
                TColor32& d = row[x + i];
                // Mixing applies only over fully opaque destination pixels; elsewhere the source
                // is blended as it is. For example, code 7 with source 0xFF0000 over an opaque
                // 0xFFFF00 writes 0x00FF00 and keeps the source's alpha.
                if (mix && (d >> 24) == 255) c = (c & 0xFF000000u) | Rop2Bits(rop2, c & 0xFFFFFF, d & 0xFFFFFF);
                d = BlendOrMergePixel(c, d, cv);
            }
        },
        mode, true);
    Charge(double(pixels));
}

void TMetafileCanvas::FillPolygons(const TPolyPolygon& polys, TPolyFillMode mode, const TMfBrush& brush) {
    if (brush.Null()) return;
    // A style-0 brush is passed as null, so a solid opaque fill can take PaintPolygons' fast path.
    PaintPolygons(polys, mode, brush.Color, brush.Style == 0 ? nullptr : &brush, DrawRop2());
}

void TMetafileCanvas::StrokeFigures(const std::vector<TMfFigure>& figures) {
    const TMfPen& pen = DrawPen();
    if (pen.Null() || FExhausted) return;
    const double w = PenPixelWidth();
    // A pen counts as a hairline when its logical width is zero or its pixel width is within 1.5
    // times the hairline width. Such pens get mitered joins and butt ends whatever their style
    // says.
    const bool hair = pen.Width <= 0 || w <= FOptions.HairlineWidth * 1.5;
    TJoinStyle join = jsRounded;
    TEndStyle end = esRounded;
    if (hair) {
        join = jsMitered;
        end = esButt;
    } else {
        // Bits 0xF000 of the pen style choose the join and bits 0x0F00 choose the end cap. Round
        // joins and ends are the default.
        switch (pen.Style & 0xF000) {
        case 0x1000: join = jsBevelled; break;
        case 0x2000: join = jsMitered; break;
        default: break;
        }
        switch (pen.Style & 0x0F00) {
        case 0x100: end = esSquared; break;
        case 0x200: end = esButt; break;
        default: break;
        }
    }
    // Dash lengths in pixels: in line widths for wide pens, in fixed pixel
    // counts for one-pixel pens.
    std::vector<double> dashes;
    // Dash patterns are written in units: pixels of the hairline width for hair pens, and line
    // widths for wide pens.
    const double unit = hair ? std::max(FOptions.HairlineWidth, 0.01) : w;
    switch (pen.Style & 0x0F) {
    // For a wide pen of 4 pixels, style 1 gives dashes of 12 and 4 pixels. For a 1-pixel hairline,
    // it gives 18 and 6 pixels.
    case 1: dashes = hair ? std::vector<double>{18, 6} : std::vector<double>{3, 1}; break;
    case 2: dashes = hair ? std::vector<double>{3, 3} : std::vector<double>{1, 1}; break;
    case 3: dashes = hair ? std::vector<double>{9, 6, 3, 6} : std::vector<double>{3, 1, 1, 1}; break;
    case 4: dashes = hair ? std::vector<double>{9, 3, 3, 3, 3, 3} : std::vector<double>{3, 1, 1, 1, 1, 1}; break;
    case 7: {
        const double k = std::sqrt(std::fabs(Transform().Det()));
        // Custom dashes are scaled into pixels by sqrt|det| and then divided by unit, so the
        // multiplication by unit below gives back pixel lengths.
        for (double d : pen.Dashes) dashes.push_back(std::max(d * k, 0.0) / unit);
        break;
    }
    case 8: dashes = {1, 1}; break;
    default: break;
    }
    for (double& d : dashes) d *= unit;
    // Points an outline gets per point of its line: a round join or end of a
    // wide line is an arc of many points. A line whose outline would not
    // fit the point budget is drawn with cheap joins, and past the budget
    // not at all.
    auto perPoint = [&](TJoinStyle j, TEndStyle e) {
        double n = 4;
        // On top of four points, a round join or end adds the steps a quarter circle of radius w/2
        // needs within kArcTolerance, capped at 2000. The radius is floored at 0.5 to keep the
        // square root's argument bounded.
        if (j == jsRounded || e == esRounded) n += std::min(2000.0, kPi / (2 * std::sqrt(2 * kArcTolerance / std::max(w / 2, 0.5))));
        return n;
    };
    double period = 0;
    for (double d : dashes) period += d;
    TPolyPolygon outline;
    for (const TMfFigure& f : figures) {
        if (f.Points.size() < 2) continue; // a lone move draws nothing
        // A figure of two points cannot enclose anything, so it is stroked open even when marked
        // closed.
        const bool closed = f.Closed && f.Points.size() > 2;
        // A figure that would fall into more dashes than any picture needs
        // (it reaches far beyond the target) is drawn solid.
        bool dashed = !dashes.empty() && period > 0;
        if (dashed) {
            double length = 0;
            for (size_t i = 1; i < f.Points.size(); ++i)
                length += std::hypot(double(f.Points[i].X - f.Points[i - 1].X), double(f.Points[i].Y - f.Points[i - 1].Y));
            // Length over period counts the pattern repeats, and each repeat gives dashes.size()/2
            // drawn pieces. A 1000-pixel line with dashes {12, 4} gives 62.5 pieces. This is
            // charged to the point budget even when the figure is then drawn solid.
            const double pieces = length / period * double(dashes.size()) / 2;
            FPointBudget -= int64_t(std::min(pieces, 1e12));
            dashed = pieces <= kMaxDashes && FPointBudget >= 0;
        }
        // When a figure's outline would take more than a quarter of the remaining budget, joins
        // and ends drop to bevel and butt. They stay that way for every later figure of this call.
        if (perPoint(join, end) * double(f.Points.size()) > double(FPointBudget) / 4) {
            join = jsBevelled;
            end = esButt;
        }
        FPointBudget -= int64_t(perPoint(join, end) * double(f.Points.size()));
        if (FPointBudget < 0) {
            FExhausted = true;
            break;
        }
        if (dashed) {
            TPolyLine line = f.Points;
            TPolyPolygon pieces = DashPolyLine(line, dashes, 0, closed);
            TPolyPolygon o = BuildPolyPolyLine(pieces, w, join, end == esButt && hair ? esButt : end,
                                               2 * FState.MiterLimit);
            outline.insert(outline.end(), std::make_move_iterator(o.begin()), std::make_move_iterator(o.end()));
        } else {
            TPolyPolygon o = BuildPolyLine(f.Points, w, join, closed ? esClosed : end, 2 * FState.MiterLimit);
            outline.insert(outline.end(), std::make_move_iterator(o.begin()), std::make_move_iterator(o.end()));
        }
    }
    // The non-zero rule keeps overlapping outline pieces, at joins and self-crossings, from
    // cancelling into holes.
    PaintPolygons(outline, pfWinding, pen.Color, nullptr, DrawRop2());
}

void TMetafileCanvas::Emit(std::vector<TMfFigure> figures, bool fill) {
    if (FExhausted) return;
    // Inside an open path nothing is drawn; figures are only collected. Empty figures are dropped.
    if (FPathOpen) {
        for (TMfFigure& f : figures)
            if (!f.Points.empty()) FPath.push_back(std::move(f));
        // A closed figure ends the figure in progress; lines continue it.
        return;
    }
    // Only closed figures with more than 2 points are filled. Poly-fill mode 2 selects the
    // non-zero rule and any other value selects the even-odd rule. Every figure, open or closed,
    // is then stroked over the fill.
    if (fill) {
        TPolyPolygon polys;
        for (const TMfFigure& f : figures)
            if (f.Closed && f.Points.size() > 2) polys.push_back(f.Points);
        FillPolygons(polys, FState.PolyFillMode == 2 ? pfWinding : pfAlternate, DrawBrush());
    }
    StrokeFigures(figures);
}

// ---------------------------------------------------------------- figures

void TMetafileCanvas::MoveTo(TMfPoint p) {
    FState.Position = p;
    // Inside a path, a move starts a new one-point figure, mapped now. PolylineTo then appends to
    // it.
    if (FPathOpen) FPath.push_back(TMfFigure{{MapPoint(p)}, false});
}

void TMetafileCanvas::LineTo(TMfPoint p) { PolylineTo({p}); }

void TMetafileCanvas::Polyline(const std::vector<TMfPoint>& p) {
    if (p.empty()) return;
    Emit({TMfFigure{MapPoints(p), false}}, false);
}

void TMetafileCanvas::PolylineTo(const std::vector<TMfPoint>& p) {
    if (p.empty()) return;
    if (FPathOpen) {
        // A new figure starts from the current position when the path has none or its last figure
        // was closed.
        if (FPath.empty() || FPath.back().Closed) FPath.push_back(TMfFigure{{MapPoint(FState.Position)}, false});
        TPolyLine more = MapPoints(p);
        FPath.back().Points.insert(FPath.back().Points.end(), more.begin(), more.end());
    } else {
        // Outside a path, the drawn line starts at the current position, so consecutive LineTo
        // calls join up.
        std::vector<TMfPoint> all;
        all.reserve(p.size() + 1);
        all.push_back(FState.Position);
        all.insert(all.end(), p.begin(), p.end());
        Emit({TMfFigure{MapPoints(all), false}}, false);
    }
    // The current position stays in logical units; it is mapped only when used.
    FState.Position = p.back();
}

void TMetafileCanvas::AppendBezier(std::vector<TMfPoint>& out, TMfPoint p0, TMfPoint p1, TMfPoint p2, TMfPoint p3) {
    const TMfMatrix& m = Transform();
    auto len = [&](TMfPoint a, TMfPoint b) {
        const TMfPoint d = m.MapVector({b.X - a.X, b.Y - a.Y});
        return std::hypot(d.X, d.Y);
    };
    // The control polygon is measured after mapping. A 100-pixel polygon gives sqrt(100)*1.5 + 1 =
    // 16 steps, clamped between 1 and kMaxBezierSteps.
    const double l = len(p0, p1) + len(p1, p2) + len(p2, p3);
    int n = 1;
    if (Finite(l)) n = int(std::clamp(std::sqrt(l) * 1.5 + 1, 1.0, double(kMaxBezierSteps)));
    FPointBudget -= n;
    if (FPointBudget < 0) {
        FExhausted = true;
        return;
    }
    // Points start at t = 1/n, so p0 is never appended. Consecutive segments share their joining
    // point only once. Points stay logical and are mapped and charged again by MapPoints.
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n, u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        out.push_back({a * p0.X + b * p1.X + c * p2.X + d * p3.X, a * p0.Y + b * p1.Y + c * p2.Y + d * p3.Y});
    }
}

void TMetafileCanvas::PolyBezier(const std::vector<TMfPoint>& p) {
    if (p.size() < 4) return;
    std::vector<TMfPoint> pts{p[0]};
    // Segments are p[0..3], p[3..6] and so on, each starting at the previous end. Trailing points
    // that do not complete a segment are ignored.
    for (size_t i = 1; i + 2 < p.size() && !FExhausted; i += 3) AppendBezier(pts, p[i - 1], p[i], p[i + 1], p[i + 2]);
    Emit({TMfFigure{MapPoints(pts), false}}, false);
}

void TMetafileCanvas::PolyBezierTo(const std::vector<TMfPoint>& p) {
    if (p.size() < 3) return;
    std::vector<TMfPoint> pts;
    TMfPoint cur = FState.Position;
    // Each group of three points is one curve from the running end point. Any leftover points are
    // ignored.
    for (size_t i = 0; i + 2 < p.size() && !FExhausted; i += 3) {
        AppendBezier(pts, cur, p[i], p[i + 1], p[i + 2]);
        cur = p[i + 2];
    }
    PolylineTo(pts);
    // PolylineTo leaves the position at the last flattened point. The position is then set to the
    // exact final control point, which also holds when the budget ran out and pts is empty.
    FState.Position = cur;
}

void TMetafileCanvas::PolyDraw(const std::vector<TMfPoint>& p, const std::vector<uint8_t>& types) {
    const size_t n = std::min(p.size(), types.size());
    for (size_t i = 0; i < n && !FExhausted; ++i) {
        // Type bits 0x06, 0x02 and 0x04 select a move, a line or a Bézier. A Bézier needs three
        // points, so an incomplete one at the end is skipped.
        const uint8_t t = types[i] & 0x06;
        if (t == 0x06) {
            MoveTo(p[i]);
        } else if (t == 0x02) {
            LineTo(p[i]);
        } else if (t == 0x04 && i + 2 < n) {
            PolyBezierTo({p[i], p[i + 1], p[i + 2]});
            i += 2;
        }
        // After a Bézier, i points at its last point, so that point's close flag (bit 1) decides.
        // Closing only matters inside a path.
        if ((types[i] & 1) && FPathOpen) CloseFigure();
    }
}

void TMetafileCanvas::PolyPolygon(const std::vector<std::vector<TMfPoint>>& polys) {
    std::vector<TMfFigure> figs;
    for (const auto& p : polys)
        if (!p.empty()) figs.push_back(TMfFigure{MapPoints(p), true});
    Emit(std::move(figs), true);
}

void TMetafileCanvas::PolyPolyline(const std::vector<std::vector<TMfPoint>>& lines) {
    std::vector<TMfFigure> figs;
    for (const auto& p : lines)
        if (!p.empty()) figs.push_back(TMfFigure{MapPoints(p), false});
    Emit(std::move(figs), false);
}

void TMetafileCanvas::Rectangle(double l, double t, double r, double b) {
    PolyPolygon({{{l, t}, {r, t}, {r, b}, {l, b}}});
}

void TMetafileCanvas::RoundRect(double l, double t, double r, double b, double w, double h) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    // w and h are the full sizes of the corner ellipse, so they are halved and capped at half of
    // each side. A 100x40 rectangle with w = h = 60 gets rx = 30 and ry = 20.
    const double rx = std::min(std::fabs(w) / 2, (r - l) / 2), ry = std::min(std::fabs(h) / 2, (b - t) / 2);
    ArrayOfFPoint line;
    AddRoundRectPoints(line, float(l), float(t), float(r - l), float(b - t), float(rx), float(ry),
                       std::sqrt(std::fabs(Transform().Det())));
    std::vector<TMfPoint> pts;
    pts.reserve(line.size());
    for (const TFloatPoint& p : line) pts.push_back({p.X, p.Y});
    PolyPolygon({pts});
}

std::vector<TMfPoint> TMetafileCanvas::ArcPoints(double l, double t, double r, double b, double a0, double sweep) {
    const double cx = (l + r) / 2, cy = (t + b) / 2, rx = std::fabs(r - l) / 2, ry = std::fabs(b - t) / 2;
    const TMfMatrix& m = Transform();
    // The larger of the two mapped semi-axes decides the point density, so a rotated or stretched
    // ellipse is still smooth along its long side.
    const TMfPoint vx = m.MapVector({rx, 0}), vy = m.MapVector({0, ry});
    const double rpx = std::max(std::hypot(vx.X, vx.Y), std::hypot(vy.X, vy.Y));
    std::vector<TFloatPoint> u;
    const int q = QuarterArcPoints(Finite(rpx) ? rpx : 0, u);
    // An arc far larger than any target needs no finer steps than this.
    int n = int(std::ceil(std::fabs(sweep) / (kPi / 2) * std::min(q, 4096)));
    n = std::clamp(n, 1, 4 * 4096);
    std::vector<TMfPoint> pts;
    pts.reserve(size_t(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const double a = a0 + sweep * i / n;
        pts.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return pts;
}

void TMetafileCanvas::Ellipse(double l, double t, double r, double b) {
    std::vector<TMfPoint> pts = ArcPoints(l, t, r, b, 0, 2 * kPi);
    // The full turn's last point repeats its first, so it is dropped before the polygon closes
    // itself.
    pts.pop_back();
    PolyPolygon({pts});
}

void TMetafileCanvas::Arc(TArcKind kind, double l, double t, double r, double b, TMfPoint start, TMfPoint end) {
    const double cx = (l + r) / 2, cy = (t + b) / 2, rx = std::fabs(r - l) / 2, ry = std::fabs(b - t) / 2;
    // A degenerate or NaN bounding box draws nothing.
    if (!(rx > 0) || !(ry > 0)) return;
    // Angles are taken after scaling the ellipse into a unit circle. A start or end point off the
    // ellipse gives the angle of its direction from the centre.
    const double as = std::atan2((start.Y - cy) / ry, (start.X - cx) / rx);
    const double ae = std::atan2((end.Y - cy) / ry, (end.X - cx) / rx);
    // Arcs run counter-clockwise as the page shows them unless the
    // direction was set to clockwise; with y growing downwards that is the
    // way of falling angles.
    bool clockwise = FState.ArcClockwise;
    // A mirroring transform turns the page's direction around on the target, so the flag flips.
    if (Transform().Det() < 0) clockwise = !clockwise;
    double sweep;
    if (clockwise) {
        // Equal start and end angles give a full turn. With as = 0 and ae = pi/2, the clockwise
        // branch sweeps pi/2, and the other branch sweeps -3*pi/2.
        sweep = std::fmod(ae - as + 4 * kPi, 2 * kPi);
        if (sweep <= 1e-12) sweep = 2 * kPi;
    } else {
        sweep = -std::fmod(as - ae + 4 * kPi, 2 * kPi);
        if (sweep >= -1e-12) sweep = -2 * kPi;
    }
    std::vector<TMfPoint> pts = ArcPoints(l, t, r, b, as, sweep);
    // An arc is stroked only. ArcTo also draws from the current position and moves it. A chord
    // closes straight from end to start, and a pie closes through the centre.
    switch (kind) {
    case akArc: Polyline(pts); break;
    case akArcTo: PolylineTo(pts); break;
    case akChord: PolyPolygon({pts}); break;
    case akPie:
        pts.push_back({cx, cy});
        PolyPolygon({pts});
        break;
    }
}

void TMetafileCanvas::AngleArc(TMfPoint c, double radius, double startDeg, double sweepDeg) {
    if (!Finite(radius) || !Finite(startDeg) || !Finite(sweepDeg)) return;
    // The sweep is clamped to ten turns either way, bounding ArcPoints' work.
    sweepDeg = std::clamp(sweepDeg, -3600.0, 3600.0);
    const double r = std::fabs(radius);
    // Angles count counter-clockwise on the page: upwards is negative y.
    std::vector<TMfPoint> pts = ArcPoints(c.X - r, c.Y - r, c.X + r, c.Y + r, -startDeg * kPi / 180,
                                          -sweepDeg * kPi / 180);
    // PolylineTo draws the line from the current position to the arc's start and leaves the
    // position at the arc's end.
    PolylineTo(pts);
}

void TMetafileCanvas::SetPixel(TMfPoint p, TColor32 c) {
    const TFloatPoint q = MapPoint(p);
    // The pixel is painted as a square at least one target pixel wide, in copy mode, regardless of
    // the pen and ROP2.
    const double h = std::max(FOptions.HairlineWidth, 1.0) / 2;
    TPolyPolygon box{{{float(q.X - h), float(q.Y - h)}, {float(q.X + h), float(q.Y - h)},
                      {float(q.X + h), float(q.Y + h)}, {float(q.X - h), float(q.Y + h)}}};
    PaintPolygons(box, pfAlternate, c, nullptr, 13);
}

// ---------------------------------------------------------------- paths

void TMetafileCanvas::BeginPath() {
    // Any earlier path, finished or not, is discarded.
    FPath.clear();
    FPathOpen = true;
    FPathWidened = false;
}

void TMetafileCanvas::AbortPath() {
    FPath.clear();
    FPathOpen = false;
    FPathWidened = false;
}

void TMetafileCanvas::CloseFigure() {
    if (!FPath.empty()) FPath.back().Closed = true;
}

void TMetafileCanvas::FillPath() {
    // These consumers act only on a finished path. While one is still open they do nothing, and
    // after drawing they discard the path.
    if (FPathOpen) return;
    TPolyPolygon polys;
    for (const TMfFigure& f : FPath)
        if (f.Points.size() > 2) polys.push_back(f.Points);
    // A widened path is always filled with the non-zero rule, because its pieces overlap and the
    // even-odd rule would punch holes.
    FillPolygons(polys, FPathWidened || FState.PolyFillMode == 2 ? pfWinding : pfAlternate, DrawBrush());
    AbortPath();
}

void TMetafileCanvas::StrokePath() {
    if (FPathOpen) return;
    StrokeFigures(FPath);
    AbortPath();
}

void TMetafileCanvas::StrokeAndFillPath() {
    if (FPathOpen) return;
    TPolyPolygon polys;
    for (const TMfFigure& f : FPath)
        if (f.Points.size() > 2) polys.push_back(f.Points);
    FillPolygons(polys, FPathWidened || FState.PolyFillMode == 2 ? pfWinding : pfAlternate, DrawBrush());
    // The outline runs round every figure, closed or not, as the fill did.
    std::vector<TMfFigure> figs = FPath;
    for (TMfFigure& f : figs) f.Closed = true;
    StrokeFigures(figs);
    AbortPath();
}

// Each figure is replaced by the closed outline polygons of its stroke. Joins are mitered only for
// join bits 0x2000 and are round otherwise; open ends are round. The path stays finished, so a
// fill, stroke or clip can follow.
void TMetafileCanvas::WidenPath() {
    if (FPathOpen) return;
    const TMfPen& pen = DrawPen();
    const double w = PenPixelWidth();
    std::vector<TMfFigure> widened;
    const double perPoint = 4 + std::min(2000.0, kPi / (2 * std::sqrt(2 * kArcTolerance / std::max(w / 2, 0.5))));
    for (const TMfFigure& f : FPath) {
        const bool closed = f.Closed && f.Points.size() > 2;
        FPointBudget -= int64_t(perPoint * double(f.Points.size()));
        if (FPointBudget < 0) {
            FExhausted = true;
            break;
        }
        TPolyPolygon o = BuildPolyLine(f.Points, w, (pen.Style & 0xF000) == 0x2000 ? jsMitered : jsRounded,
                                       closed ? esClosed : esRounded, 2 * FState.MiterLimit);
        for (TPolyLine& l : o) widened.push_back(TMfFigure{std::move(l), true});
    }
    FPath = std::move(widened);
    FPathWidened = true;
}

void TMetafileCanvas::SelectClipPath(int mode) {
    if (FPathOpen) return;
    TPolyPolygon polys;
    for (const TMfFigure& f : FPath)
        if (f.Points.size() > 2) polys.push_back(f.Points);
    // The path's fill rule follows the same choice as FillPath.
    CombineClip(polys, FPathWidened || FState.PolyFillMode == 2 ? pfWinding : pfAlternate, mode);
    AbortPath();
}

// ---------------------------------------------------------------- clipping

void TMetafileCanvas::CombineClip(const TPolyPolygon& polys, TPolyFillMode fill, int mode) {
    // Modes 1..5 combine old and new as intersection, union, exclusive-or, old minus new, and
    // replacement. Any other mode is ignored.
    if (mode < 1 || mode > 5) return;
    TMfClip& c = FState.Clip;
    const TRect target = FTarget.BoundsRect();
    const TRect bounds = IntersectRect(OuterRect(PolysBounds(polys)), target);
    // An upright rectangle intersected with a clip without a mask stays a
    // rectangle: the common case needs no mask at all.
    auto uprightRect = [&](TRect& out) {
        // Only a single four-point polygon with axis-aligned edges qualifies, traced in either
        // direction. Its corners are rounded to whole pixels.
        if (polys.size() != 1 || polys[0].size() != 4) return false;
        const TPolyLine& p = polys[0];
        auto near = [](float a, float b) { return std::fabs(a - b) < 1e-3f; };
        const bool a = near(p[0].Y, p[1].Y) && near(p[1].X, p[2].X) && near(p[2].Y, p[3].Y) && near(p[3].X, p[0].X);
        const bool b = near(p[0].X, p[1].X) && near(p[1].Y, p[2].Y) && near(p[2].X, p[3].X) && near(p[3].Y, p[0].Y);
        if (!a && !b) return false;
        const float l = std::min({p[0].X, p[2].X}), r = std::max({p[0].X, p[2].X});
        const float t = std::min({p[0].Y, p[2].Y}), bt = std::max({p[0].Y, p[2].Y});
        out = TRect(RoundInt(l), RoundInt(t), RoundInt(r), RoundInt(bt));
        return true;
    };
    TRect rr;
    // Replacing the clip, or intersecting it while it has no mask, needs only a rectangle.
    // Replacement also drops any old mask.
    if ((mode == 5 || (mode == 1 && !c.Mask)) && uprightRect(rr)) {
        const TRect inter = mode == 5 || !c.Active ? IntersectRect(rr, target) : IntersectRect(rr, c.Rect);
        c.Active = true;
        c.Rect = inter.IsEmpty() ? TRect() : inter;
        if (mode == 5) c.Mask.reset();
        return;
    }
    // The new area: where the result can be visible.
    TRect area;
    // For a union or an exclusive-or with no previous clip, the whole target was visible, so the
    // area is the whole target. A difference can only shrink the old area.
    switch (mode) {
    case 1: area = c.Active ? IntersectRect(c.Rect, bounds) : bounds; break;
    case 2:
    case 3: area = c.Active ? UnionRect(c.Rect, bounds) : target; break;
    case 4: area = c.Active ? c.Rect : target; break;
    default: area = bounds; break;
    }
    area = IntersectRect(area, target);
    // Nothing can be visible: an active clip of TRect() with no mask.
    if (area.IsEmpty()) {
        c.Active = true;
        c.Rect = TRect();
        c.Mask.reset();
        return;
    }
    const int64_t bytes = int64_t(area.Width()) * area.Height();
    if (*FMaskBytes + bytes > kMaxClipMaskBytes) return; // past the memory for clipping: left as it was
    // When the charge fails the clip stays as it was, just as when the mask memory is exhausted.
    if (!Charge(double(bytes) + EdgeCost(polys, area))) return;
    // The deleter captures the shared counter, so the bytes are returned when the last owner goes.
    // That may be a saved state still held in FSaved.
    auto counter = FMaskBytes;
    *counter += bytes;
    std::shared_ptr<TMfClipMask> m(new TMfClipMask, [counter, bytes](TMfClipMask* p) {
        *counter -= bytes;
        delete p;
    });
    m->Area = area;
    m->Bits.assign(size_t(bytes), 0);
    const size_t stride = size_t(area.Width());
    // The old coverage (255 inside an unmasked clip or without clipping).
    std::vector<uint8_t> old(size_t(bytes), 0);
    // Pixels outside the old rectangle read as 0. Inside it they read the old mask, or 255 when
    // there was none or no clip was active.
    for (int y = area.Top; y < area.Bottom; ++y)
        for (int x = area.Left; x < area.Right; ++x) {
            uint8_t v = 255;
            if (c.Active) {
                if (x < c.Rect.Left || x >= c.Rect.Right || y < c.Rect.Top || y >= c.Rect.Bottom) v = 0;
                else if (c.Mask) v = c.Mask->At(x, y);
            }
            old[size_t(y - area.Top) * stride + size_t(x - area.Left)] = v;
        }
    std::vector<uint8_t> cov(size_t(bytes), 0);
    PolyPolygonSpans(
        area, polys,
        [&](int x, int y, int count, const uint8_t* coverage) {
            std::copy(coverage, coverage + count, cov.begin() + ptrdiff_t(size_t(y - area.Top) * stride + size_t(x - area.Left)));
        },
        fill, true);
    // With old 200 and new 100: intersection gives 200*100/255 = 78, union gives 200, exclusive-or
    // gives 100, and difference gives 200*155/255 = 121.
    for (size_t i = 0; i < size_t(bytes); ++i) {
        const int o = old[i], n = cov[i];
        int v = 0;
        switch (mode) {
        case 1: v = o * n / 255; break;
        case 2: v = std::max(o, n); break;
        case 3: v = std::abs(o - n); break;
        case 4: v = o * (255 - n) / 255; break;
        default: v = n; break;
        }
        m->Bits[i] = uint8_t(v);
    }
    c.Active = true;
    c.Rect = area;
    c.Mask = std::move(m);
}

void TMetafileCanvas::IntersectClipRect(double l, double t, double r, double b) {
    // A rotated or skewed transform maps the rectangle to a non-upright shape, which then takes
    // the mask path in CombineClip.
    CombineClip({MapPoints({{l, t}, {r, t}, {r, b}, {l, b}})}, pfAlternate, 1);
}

void TMetafileCanvas::ExcludeClipRect(double l, double t, double r, double b) {
    CombineClip({MapPoints({{l, t}, {r, t}, {r, b}, {l, b}})}, pfAlternate, 4);
}

void TMetafileCanvas::SelectClipRects(const std::vector<TRect>& rects, int mode) {
    // An empty list only matters for replacement, which resets the clip to a default-constructed
    // TMfClip.
    if (rects.empty()) {
        if (mode == 5) FState.Clip = TMfClip();
        return;
    }
    TPolyPolygon polys;
    for (const TRect& r : rects) {
        TPolyLine l;
        for (TMfPoint p : {TMfPoint{double(r.Left), double(r.Top)}, TMfPoint{double(r.Right), double(r.Top)},
                           TMfPoint{double(r.Right), double(r.Bottom)}, TMfPoint{double(r.Left), double(r.Bottom)}}) {
            // Region rectangles are already in device units, so they pass only through
            // FDeviceToTarget and not through the world or page mapping.
            const TMfPoint q = FDeviceToTarget.Map(p);
            l.push_back(Clamped(q.X, q.Y));
        }
        polys.push_back(std::move(l));
    }
    // Region rectangles do not overlap: the non-zero rule adds them up.
    CombineClip(polys, pfWinding, mode);
}

void TMetafileCanvas::OffsetClip(TMfPoint logical) {
    TMfClip& c = FState.Clip;
    if (!c.Active) return;
    // MapVector moves by the logical offset without the translation part. The offset is rounded to
    // whole target pixels.
    const TMfPoint d = Transform().MapVector(logical);
    if (!Finite(d.X) || !Finite(d.Y)) return;
    const int dx = RoundInt(std::clamp(d.X, -kMaxCoord, kMaxCoord)), dy = RoundInt(std::clamp(d.Y, -kMaxCoord, kMaxCoord));
    if (c.Mask) {
        // The mask is copied rather than shifted in place, since SaveDC's copies of the state may
        // share it.
        auto m = std::make_shared<TMfClipMask>(*c.Mask);
        m->Area = TRect(m->Area.Left + dx, m->Area.Top + dy, m->Area.Right + dx, m->Area.Bottom + dy);
        // Kept only while it fits the budget; otherwise the clip stays where it was.
        const int64_t bytes = int64_t(m->Bits.size());
        if (*FMaskBytes + bytes > kMaxClipMaskBytes) return;
        auto counter = FMaskBytes;
        *counter += bytes;
        std::shared_ptr<TMfClipMask> counted(new TMfClipMask(std::move(*m)), [counter, bytes](TMfClipMask* p) {
            *counter -= bytes;
            delete p;
        });
        c.Mask = std::move(counted);
    }
    c.Rect = TRect(c.Rect.Left + dx, c.Rect.Top + dy, c.Rect.Right + dx, c.Rect.Bottom + dy);
    // The rectangle is kept within the moved mask's area, outside of which the mask has no bytes.
    if (c.Mask) c.Rect = IntersectRect(c.Rect, c.Mask->Area);
}

// ---------------------------------------------------------------- regions, blits

void TMetafileCanvas::FillRects(const std::vector<TRect>& rects, const TMfBrush& brush) {
    // The rectangles are logical and mapped through the full transform. Unlike FillPolygons, this
    // uses the state's ROP2 even when an override pen is set.
    if (brush.Null()) return;
    TPolyPolygon polys;
    for (const TRect& r : rects)
        polys.push_back(MapPoints({{double(r.Left), double(r.Top)},
                                   {double(r.Right), double(r.Top)},
                                   {double(r.Right), double(r.Bottom)},
                                   {double(r.Left), double(r.Bottom)}}));
    PaintPolygons(polys, pfWinding, brush.Color, brush.Style == 0 ? nullptr : &brush, FState.Rop2);
}

void TMetafileCanvas::PatBlt(double x, double y, double w, double h, uint32_t rop) {
    TPolyPolygon polys{MapPoints({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}})};
    // Only four raster operations are drawn; any other code draws nothing. DSTINVERT passes ROP2
    // code 6, whose result ~d ignores the white colour given.
    switch (rop) {
    case 0x00F00021: { // PATCOPY
        const TMfBrush& b = DrawBrush();
        if (!b.Null()) PaintPolygons(polys, pfAlternate, b.Color, b.Style == 0 ? nullptr : &b, 13);
        break;
    }
    case 0x00000042: PaintPolygons(polys, pfAlternate, clBlack32, nullptr, 13); break; // BLACKNESS
    case 0x00FF0062: PaintPolygons(polys, pfAlternate, clWhite32, nullptr, 13); break; // WHITENESS
    case 0x00550009: PaintPolygons(polys, pfAlternate, clWhite32, nullptr, 6); break;  // DSTINVERT
    default: break;
    }
}

void TMetafileCanvas::StretchPicture(const TBitmap32& picture, const TRect& src, double x, double y, double w,
                                     double h, uint32_t rop, bool useAlpha, int constantAlpha, int64_t keyColor) {
    if (picture.Empty() || FExhausted) return;
    const TRect s = IntersectRect(src, picture.BoundsRect());
    if (s.IsEmpty() || w == 0 || h == 0) return;
    // The destination parallelogram and its inverse mapping onto the source.
    const TMfMatrix& m = Transform();
    // The unit square maps to the destination parallelogram. Its inverse sends each target pixel
    // centre to (u, v) in source units of 0..1.
    TMfMatrix toTarget; // unit square -> target
    const TMfPoint o = m.Map({x, y}), ex = m.MapVector({w, 0}), ey = m.MapVector({0, h});
    toTarget.A = ex.X, toTarget.B = ex.Y, toTarget.C = ey.X, toTarget.D = ey.Y, toTarget.E = o.X, toTarget.F = o.Y;
    const double det = toTarget.Det();
    // A non-finite or near-singular mapping would make the inverse blow up, so nothing is drawn.
    if (!toTarget.Finite() || std::fabs(det) < 1e-12) return;
    TPolyPolygon quad{{Clamped(o.X, o.Y), Clamped(o.X + ex.X, o.Y + ex.Y), Clamped(o.X + ex.X + ey.X, o.Y + ex.Y + ey.Y),
                       Clamped(o.X + ey.X, o.Y + ey.Y)}};
    const TRect clip = IntersectRect(ClipBounds(), OuterRect(PolysBounds(quad)));
    if (clip.IsEmpty()) return;
    if (!Charge(EdgeCost(quad, clip))) return;
    // This is the inverse of the 2x2 part.
    const double ia = toTarget.D / det, ib = -toTarget.B / det, ic = -toTarget.C / det, id = toTarget.A / det;
    const int sw = s.Width(), sh = s.Height();
    const int ca = std::clamp(constantAlpha, 0, 255);
    const int64_t pixels = ForSpans(clip, quad, pfAlternate, FState.Clip, [&](int px, int py, int cv) {
        const double dx = px + 0.5 - toTarget.E, dy = py + 0.5 - toTarget.F;
        // Nearest-neighbour lookup clamped to the source rectangle: drawing 100 source pixels over
        // 200 target pixels, dx = 50.5 gives u = 0.2525 and source column 25.
        const double u = ia * dx + ic * dy, v = ib * dx + id * dy;
        const int sx = int(std::clamp(std::floor(u * sw), 0.0, sw - 1.0)),
                  sy = int(std::clamp(std::floor(v * sh), 0.0, sh - 1.0));
        TColor32 c = picture.ScanLine(s.Top + sy)[s.Left + sx];
        if (!useAlpha) c |= 0xFF000000u;
        // The key colour is compared with the alpha forced to 255. A negative keyColor turns
        // keying off.
        if (keyColor >= 0 && (c | 0xFF000000u) == TColor32(keyColor)) return;
        TColor32& d = FTarget.ScanLine(py)[px];
        const uint32_t rgb = c & 0xFFFFFF;
        switch (rop) {
        // The bitwise operations combine only with opaque destination pixels. Over a clear pixel,
        // a source that would leave the destination unchanged is skipped; other sources are
        // blended as they are.
        case 0x008800C6: // SRCAND: a clear pixel reads as white
            if ((d >> 24) == 0) {
                if (rgb == 0xFFFFFF) return;
            } else if ((d >> 24) == 255) {
                c = 0xFF000000u | (rgb & d);
            }
            break;
        case 0x00EE0086: // SRCPAINT: a clear pixel reads as black
        case 0x00660046: // SRCINVERT
            if ((d >> 24) == 0) {
                if (rgb == 0) return;
            } else if ((d >> 24) == 255) {
                c = 0xFF000000u | (rop == 0x00EE0086 ? (rgb | d) : (rgb ^ d));
            }
            break;
        case 0x00330008: c = (c & 0xFF000000u) | (~c & 0xFFFFFF); break; // NOTSRCCOPY
        default: break;
        }
        // Constant alpha scales the coverage: full coverage with ca = 128 blends at 128.
        d = BlendOrMergePixel(c, d, cv * ca / 255);
    });
    Charge(double(pixels));
}

void TMetafileCanvas::GradientRect(double l, double t, double r, double b, TColor32 c0, TColor32 c1, bool vertical) {
    TPolyPolygon quad{MapPoints({{l, t}, {r, t}, {r, b}, {l, b}})};
    const TMfMatrix& m = Transform();
    const TMfPoint a = m.Map({l, t}), z = m.Map(vertical ? TMfPoint{l, b} : TMfPoint{r, t});
    const double dx = z.X - a.X, dy = z.Y - a.Y, len2 = dx * dx + dy * dy;
    const TRect clip = IntersectRect(ClipBounds(), OuterRect(PolysBounds(quad)));
    if (clip.IsEmpty() || !(len2 > 0) || !Finite(len2)) return;
    if (!Charge(EdgeCost(quad, clip))) return;
    const int64_t pixels = ForSpans(clip, quad, pfAlternate, FState.Clip, [&](int x, int y, int cv) {
        // f is the pixel centre's projection onto the mapped edge from (l, t) to (l, b) when
        // vertical, or to (r, t) otherwise, clamped to 0..1. At f = 0.25 from black to white, each
        // channel is RoundInt(63.75), which is 64.
        const double f = std::clamp(((x + 0.5 - a.X) * dx + (y + 0.5 - a.Y) * dy) / len2, 0.0, 1.0);
        auto ch = [&](int sh) {
            return uint32_t(RoundInt(((c0 >> sh) & 255) * (1 - f) + ((c1 >> sh) & 255) * f)) << sh;
        };
        const TColor32 c = 0xFF000000u | ch(16) | ch(8) | ch(0);
        TColor32& d = FTarget.ScanLine(y)[x];
        d = BlendOrMergePixel(c, d, cv);
    });
    Charge(double(pixels));
}

void TMetafileCanvas::GradientTriangle(const TMfPoint p[3], const TColor32 c[3]) {
    TPolyPolygon tri{MapPoints({p[0], p[1], p[2]})};
    // With the point budget spent, MapPoints returns an empty line and nothing is drawn.
    if (tri[0].size() != 3) return;
    const TMfMatrix& m = Transform();
    const TMfPoint a = m.Map(p[0]), b = m.Map(p[1]), q = m.Map(p[2]);
    const double det = (b.X - a.X) * (q.Y - a.Y) - (q.X - a.X) * (b.Y - a.Y);
    const TRect clip = IntersectRect(ClipBounds(), OuterRect(PolysBounds(tri)));
    if (clip.IsEmpty() || !(std::fabs(det) > 1e-12) || !Finite(det)) return;
    if (!Charge(EdgeCost(tri, clip))) return;
    const int64_t pixels = ForSpans(clip, tri, pfAlternate, FState.Clip, [&](int x, int y, int cv) {
        const double px = x + 0.5, py = y + 0.5;
        // w1 and w2 are barycentric weights. Clamping w2 to 1 - w1 keeps w0 non-negative, so the
        // edge pixels outside the triangle's centre cannot go past the corner colours.
        const double w1 = std::clamp(((px - a.X) * (q.Y - a.Y) - (q.X - a.X) * (py - a.Y)) / det, 0.0, 1.0);
        const double w2 = std::clamp(((b.X - a.X) * (py - a.Y) - (px - a.X) * (b.Y - a.Y)) / det, 0.0, 1.0 - w1);
        const double w0 = 1 - w1 - w2;
        auto ch = [&](int sh) {
            return uint32_t(std::clamp(RoundInt(((c[0] >> sh) & 255) * w0 + ((c[1] >> sh) & 255) * w1 +
                                                ((c[2] >> sh) & 255) * w2),
                                       0, 255))
                   << sh;
        };
        TColor32& d = FTarget.ScanLine(y)[x];
        d = BlendOrMergePixel(0xFF000000u | ch(16) | ch(8) | ch(0), d, cv);
    });
    Charge(double(pixels));
}

// ---------------------------------------------------------------- text

void TMetafileCanvas::TextOut(TMfPoint p, const std::u16string& text, const std::vector<double>& dx,
                              uint32_t options, const double* rect) {
    if (FExhausted) return;
    // Option bit 2 paints the given rectangle with BkColor in copy mode before any text, even when
    // the text is then left out.
    if ((options & 2) && rect) { // ETO_OPAQUE
        TPolyPolygon box{MapPoints({{rect[0], rect[1]}, {rect[2], rect[1]}, {rect[2], rect[3]}, {rect[0], rect[3]}})};
        PaintPolygons(box, pfAlternate, FState.BkColor, nullptr, 13);
    }
    // Glyph indexes belong to the writer's font, not to ours: such runs are
    // left out rather than drawn as the wrong characters.
    if (text.empty() || (options & 0x10)) return;
    const TMfFont& lf = FState.Font;
    TFontStyles style = 0;
    // Weights of 600 and above count as bold.
    if (lf.Weight >= 600) style |= fsBold;
    if (lf.Italic) style |= fsItalic;
    // Faces are opened once per name and style; a file naming many faces
    // gets its first one for the rest, and past a number of glyph outlines
    // (each read from the face) text is left out.
    if (Fonts().GlyphLoadCount() > kMaxGlyphLoads) return;
    // The key is the face name, a newline and one style digit. The name used for lookup strips
    // those last two characters again.
    const std::string key = (lf.Face.empty() ? std::string("Liberation Sans") : lf.Face) + '\n' + char('0' + style);
    TdtpFont* font = nullptr;
    for (auto& [k, f] : FFontCache)
        if (k == key) font = f;
    // Once kMaxFaces keys are cached, a new name reuses the first cached face, which may be null,
    // and the cache stops growing.
    if (!font && FFontCache.size() >= kMaxFaces) font = FFontCache.front().second;
    if (!font) {
        try {
            font = Fonts().FontByNameAndStyle(key.substr(0, key.size() - 2), style, nullptr);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            font = nullptr; // no face at all: the text is left out
        }
        // Failures are cached as null, so a missing face is not tried again for each run.
        FFontCache.emplace_back(key, font);
    }
    if (!font) return;
    const double asc = font->Ascent(), desc = font->Descent();
    double em = 12;
    // A negative height is the em size itself. A positive height is the cell height, ascent plus
    // descent, in 1000-unit metrics. Height 24 with ascent 900 and descent 300 gives em = 20. Zero
    // keeps 12.
    if (lf.Height < 0) em = -double(lf.Height);
    else if (lf.Height > 0) em = asc + desc > 0 ? lf.Height * 1000.0 / (asc + desc) : lf.Height;
    const double k = em / 1000.0;
    // Advances and the run's width.
    std::vector<double> adv(text.size());
    double total = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Supplied dx values are the advances in logical units. Characters beyond them use the
        // glyph's advance scaled to em.
        adv[i] = i < dx.size() ? dx[i] : double(font->GlyphFor(text[i])->IncX()) * k;
        total += adv[i];
    }
    // Bit 1 of the alignment draws from, and updates, the current position. Bits 6 choose left
    // (0), right (2) or centre (6). Bits 24 choose top (0), bottom (8) or the baseline (other
    // values).
    const bool updateCp = FState.TextAlign & 1;
    if (updateCp) p = FState.Position;
    double x0 = 0;
    switch (FState.TextAlign & 6) {
    case 2: x0 = -total; break;
    case 6: x0 = -total / 2; break;
    default: break;
    }
    double base = 0; // from the reference point down to the baseline
    switch (FState.TextAlign & 24) {
    case 0: base = asc * k; break;
    case 8: base = -desc * k; break;
    default: break;
    }
    // The run is drawn upright on the page whichever way the mapping turns
    // the y axis; the escapement turns it counter-clockwise.
    const double s = Transform().Det() < 0 ? -1 : 1;
    const double a = double(lf.Escapement) / 10 * kPi / 180;
    // bx runs along the baseline and dn points down across it. Both are in page units, with s
    // flipping the y component when the mapping mirrors.
    const TMfPoint bx{std::cos(a), -s * std::sin(a)}, dn{std::sin(a), s * std::cos(a)};
    auto at = [&](double along, double down) {
        return TMfPoint{p.X + bx.X * along + dn.X * down, p.Y + bx.Y * along + dn.Y * down};
    };
    auto quad = [&](double x1, double x2, double y1, double y2) {
        return MapPoints({at(x1, y1), at(x2, y1), at(x2, y2), at(x1, y2)});
    };
    // The background box spans ascent to descent over the run's width. It is skipped when option
    // bit 2 already painted the rectangle.
    if (FState.BkMode == 2 && !(options & 2))
        PaintPolygons({quad(x0, x0 + total, base - asc * k, base + desc * k)}, pfAlternate, FState.BkColor, nullptr,
                      13);
    // The clip is saved and restored so that option bit 4's rectangle clips only this run.
    const TMfClip savedClip = FState.Clip;
    if ((options & 4) && rect) IntersectClipRect(rect[0], rect[1], rect[2], rect[3]); // ETO_CLIPPED
    TPolyPolygon glyphs;
    double pen = x0;
    const TMfMatrix& m = Transform();
    for (size_t i = 0; i < text.size() && !FExhausted; ++i) {
        const TdtpGlyph* g = font->GlyphFor(text[i]);
        if (const TGlyphPolygon* gp = g->Polygon()) {
            for (const TArrayOfFixedPoint& contour : *gp) {
                FPointBudget -= int64_t(contour.size());
                if (FPointBudget < 0) {
                    FExhausted = true;
                    break;
                }
                TPolyLine l;
                l.reserve(contour.size());
                for (const TFixedPoint& q : contour) {
                    // Glyph coordinates are added downwards from the baseline, each scaled by k
                    // into logical units and then mapped.
                    const TMfPoint t = m.Map(at(pen + FixedToFloat(q.X) * k, base + FixedToFloat(q.Y) * k));
                    l.push_back(Clamped(t.X, t.Y));
                }
                glyphs.push_back(std::move(l));
            }
        }
        pen += adv[i];
    }
    // Bars are 6% of the em thick. The underline sits 10% of the em below the baseline and the
    // strike-out 30% above it.
    const double bar = std::max(em * 0.06, 1e-6);
    if (lf.Underline) glyphs.push_back(quad(x0, x0 + total, base + em * 0.1, base + em * 0.1 + bar));
    if (lf.StrikeOut) glyphs.push_back(quad(x0, x0 + total, base - em * 0.3, base - em * 0.3 + bar));
    // The non-zero rule keeps overlapping contours and bars from cancelling.
    PaintPolygons(glyphs, pfWinding, FState.TextColor, nullptr, 13);
    FState.Clip = savedClip;
    // The current position moves past the run (left), before it (right) or
    // stays (centre).
    if (updateCp) {
        const int h = int(FState.TextAlign & 6);
        // Left alignment moves the position past the run. Right alignment moves it to the run's
        // start, total before p. Centre alignment leaves it at p.
        FState.Position = h == 6 ? p : at(h == 2 ? -total : total, 0);
    }
}

} // namespace orlenza
