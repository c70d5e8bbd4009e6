/*
 * Turns polygons into pixels. Each public fill builds one of three span sinks and passes it with
 * the polygon to Rasterize, which borrows the shared rasterizer, feeds it every line and renders
 * the coverage spans into the sink. TColorSink and TPixelSink put a colour, fixed or per pixel,
 * onto the bitmap with its alpha scaled by coverage. TCallbackSink hands the spans to a caller's
 * function. Strokes, stippled lines and the raster polygon's edges and grown bands are first built
 * as outline polygons and then filled by the winding rule.
 */
#include "raster/polygon.h"

#include <algorithm>
#include <cmath>

#include "raster/blend.h"

namespace orlenza {

namespace {

// Coverage times colour alpha, as the alpha of the pixel put on.
inline TColor32 WithCoverage(TColor32 c, uint32_t cov) {
    // Rounds to nearest by adding 127 before dividing. Alpha 255 at coverage 128 gives 32767 / 255
    // = 128. Alpha 1 at coverage 127 gives 0, so faint edge pixels can vanish.
    uint32_t a = ((c >> 24) * cov + 127) / 255;
    return (c & 0x00FFFFFFu) | (a << 24);
}

// Takes a shortcut at both ends: a fully opaque colour replaces the pixel and a fully transparent
// one leaves it alone. Only alphas 1..254 go through BlendOrMergePixel.
inline void PutPixel(TColor32& d, TColor32 f) {
    uint32_t fa = f >> 24;
    if (fa == 255)
        d = f;
    else if (fa != 0)
        d = BlendOrMergePixel(f, d, 255);
}

// Puts one fixed colour on the bitmap. It reports itself thread safe, and each call writes only
// the pixels of its own span.
class TColorSink : public TSpanSink {
public:
    TColorSink(TBitmap32& d, TColor32 c) : FDst(d), FColor(c) {}
    bool ThreadSafe() const override { return true; }
    void Span(int y, int x, int count, const uint8_t* cov) override {
        TColor32* p = FDst.PixelPtr(x, y);
        for (int i = 0; i < count; ++i) PutPixel(p[i], WithCoverage(FColor, cov[i]));
    }
    void Solid(int y, int x, int count, uint8_t cov) override {
        TColor32* p = FDst.PixelPtr(x, y);
        TColor32 f = WithCoverage(FColor, cov);
        // For a solid run, a colour still opaque after coverage fills the run in one call. One
        // scaled to alpha 0 changes nothing; that happens at coverage 0, or when a low alpha
        // rounds down.
        if ((f >> 24) == 255) {
            FillPixels(p, size_t(count), f);
            return;
        }
        if ((f >> 24) == 0) return;
        for (int i = 0; i < count; ++i) p[i] = BlendOrMergePixel(f, p[i], 255);
    }

private:
    TBitmap32& FDst;
    TColor32 FColor;
};

// Asks the colour function for every pixel, even at full coverage. The sink holds only a reference
// to the function, so the function must outlive the sink; here both live inside one fill call.
class TPixelSink : public TSpanSink {
public:
    TPixelSink(TBitmap32& d, const TFillPixelEvent& ev) : FDst(d), FEv(ev) {}
    void Span(int y, int x, int count, const uint8_t* cov) override {
        TColor32* p = FDst.PixelPtr(x, y);
        for (int i = 0; i < count; ++i) PutPixel(p[i], WithCoverage(FEv(x + i, y), cov[i]));
    }
    void Solid(int y, int x, int count, uint8_t cov) override {
        TColor32* p = FDst.PixelPtr(x, y);
        for (int i = 0; i < count; ++i) PutPixel(p[i], WithCoverage(FEv(x + i, y), cov));
    }

private:
    TBitmap32& FDst;
    const TFillPixelEvent& FEv;
};

class TCallbackSink : public TSpanSink {
public:
    explicit TCallbackSink(const TCoverageSpanEvent& ev) : FEv(ev) {}
    void Span(int y, int x, int count, const uint8_t* cov) override { FEv(x, y, count, cov); }
    void Solid(int y, int x, int count, uint8_t cov) override {
        // The callback takes one coverage per pixel, so a solid run is spread into FBuf first. The
        // buffer is reused from row to row, and its data pointer holds only for that one callback.
        FBuf.assign(size_t(count), cov);
        FEv(x, y, count, FBuf.data());
    }

private:
    const TCoverageSpanEvent& FEv;
    std::vector<uint8_t> FBuf;
};

// An empty clip returns before the rasterizer is borrowed. The lease gives the rasterizer back in
// its destructor, even when a sink throws. Reset must come first, then the lines, then Render,
// which sends the spans to the sink.
void Rasterize(const TRect& clip, const TPolyPolygon& p, TPolyFillMode mode, bool aa, TSpanSink& sink) {
    if (clip.IsEmpty()) return;
    struct TLease {
        TPolygonRasterizer* R = TPolygonRasterizer::AcquireShared();
        ~TLease() { TPolygonRasterizer::ReleaseShared(R); }
    } lease;
    TPolygonRasterizer& r = *lease.R;
    r.Reset(clip);
    for (const TPolyLine& l : p) r.AddPolygon(l.data(), int(l.size()));
    r.Render(mode, aa, sink);
}

} // namespace

void PolyPolygonFill(TBitmap32& dst, const TPolyPolygon& p, TColor32 color, TPolyFillMode mode, bool aa) {
    // A fully transparent colour or an empty bitmap draws nothing, and Changed is then not
    // signalled.
    if ((color >> 24) == 0 || dst.Empty()) return;
    TColorSink sink(dst, color);
    Rasterize(dst.ClipRect(), p, mode, aa, sink);
    dst.Changed();
}

void PolygonFill(TBitmap32& dst, const TPolyLine& p, TColor32 color, TPolyFillMode mode, bool aa) {
    PolyPolygonFill(dst, TPolyPolygon{p}, color, mode, aa);
}

void PolyPolygonFillPixels(TBitmap32& dst, const TPolyPolygon& p, const TFillPixelEvent& colorAt,
                           TPolyFillMode mode, bool aa) {
    // An empty function object has nothing to call, so nothing is drawn.
    if (!colorAt || dst.Empty()) return;
    TPixelSink sink(dst, colorAt);
    Rasterize(dst.ClipRect(), p, mode, aa, sink);
    dst.Changed();
}

void PolyPolygonSpans(const TRect& clip, const TPolyPolygon& p, const TCoverageSpanEvent& ev, TPolyFillMode mode,
                      bool aa) {
    if (!ev) return;
    TCallbackSink sink(ev);
    Rasterize(clip, p, mode, aa, sink);
}

void PolyLineDraw(TBitmap32& dst, const TPolyLine& p, TColor32 color, double width, TJoinStyle join,
                  TEndStyle end, double miterLimit) {
    // The pieces of a stroke outline overlap at joins and turns. The winding rule fills each
    // overlap once, where even-odd would cut holes there.
    PolyPolygonFill(dst, BuildPolyLine(p, width, join, end, miterLimit), color, pfWinding);
}

void StippledPolyLineDraw(TBitmap32& dst, const TPolyLine& p, bool closed, const std::vector<TColor32>& pattern,
                          double step, double counter) {
    // An empty pattern, an empty line, or a step or counter that is not finite draws nothing.
    if (pattern.empty() || p.empty() || !std::isfinite(step) || !std::isfinite(counter)) return;
    TPolyLine pts = p;
    // Closing repeats the first point at the end, so the last segment runs back to the start.
    if (closed && pts.size() > 1) pts.push_back(pts.front());
    // A single point has no length. It plots pattern[0] at the pixel containing it, if that pixel
    // lies in the clip rectangle.
    if (pts.size() == 1) { // a single pixel
        TColor32 c = pattern[0];
        int x = int(std::floor(pts[0].X)), y = int(std::floor(pts[0].Y));
        if (dst.ClipRect().Left <= x && x < dst.ClipRect().Right && dst.ClipRect().Top <= y &&
            y < dst.ClipRect().Bottom)
            PutPixel(*dst.PixelPtr(x, y), c);
        return;
    }
    int n = int(pattern.size());
    // Gives the entry at distance pos along the line, floor(counter + pos * step) wrapped into
    // 0..n-1. With n = 3, counter 0.5, step -1 and pos 2: k = -2, fmod gives -2, and adding 3
    // gives entry 1.
    auto colorAt = [&](double pos) {
        double k = std::floor(counter + pos * step);
        long m = long(std::fmod(k, double(n)));
        if (m < 0) m += n;
        return pattern[size_t(m)];
    };
    // Runs of one colour along the line become butt-ended pieces. A pattern
    // finer than a millionth of the line draws it in its first colour.
    double length = 0;
    for (size_t i = 0; i + 1 < pts.size(); ++i) length += std::hypot(pts[i + 1].X - pts[i].X, pts[i + 1].Y - pts[i].Y);
    if (!(std::fabs(step) * length < 1e6)) {
        PolyPolygonFill(dst, BuildPolyLine(pts, 1, jsMitered, esButt), pattern[0], pfWinding);
        return;
    }
    std::vector<std::pair<TColor32, TPolyLine>> runs;
    double dist = 0;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        double x0 = pts[i].X, y0 = pts[i].Y, x1 = pts[i + 1].X, y1 = pts[i + 1].Y;
        double len = std::hypot(x1 - x0, y1 - y0);
        if (!(len > 0)) continue;
        double t = 0;
        while (t < len) {
            double pos = dist + t;
            // The 1e-9 nudge puts a point lying exactly on an entry boundary into the entry that
            // starts there.
            TColor32 c = colorAt(pos + 1e-9);
            // For a positive step, this is the distance along the segment where counter + pos *
            // step reaches its next whole number. With counter 0, step 0.5, dist 0 and t 0: (0 + 1
            // - 0) / 0.5 = 2 pixels.
            double nextEntry = step > 0 ? (std::floor(counter + pos * step + 1e-9) + 1 - counter) / step - dist
                                        : len;
            // A piece never runs past the segment's end, and it always advances at least 1e-6.
            // That keeps the loop finite even when rounding puts nextEntry at or before t.
            double t1 = std::min(len, std::max(nextEntry, t + 1e-6));
            TFloatPoint a(float(x0 + (x1 - x0) * t / len), float(y0 + (y1 - y0) * t / len));
            TFloatPoint b(float(x0 + (x1 - x0) * t1 / len), float(y0 + (y1 - y0) * t1 / len));
            // A piece of the same colour that starts where the last run ends extends that run,
            // across segment corners too. So one colour is stroked as one line with mitered joins,
            // not as butt-ended stubs.
            if (!runs.empty() && runs.back().first == c && runs.back().second.back() == a)
                runs.back().second.push_back(b);
            else
                runs.push_back({c, TPolyLine{a, b}});
            t = t1;
        }
        dist += len;
    }
    // Each run is stroked one pixel wide and filled on its own in its colour.
    for (auto& [c, line] : runs) PolyPolygonFill(dst, BuildPolyLine(line, 1, jsMitered, esButt), c, pfWinding);
}

// --- TRasterPolygon ---

void TRasterPolygon::NewLine() {
    // Never adds a second empty line; an empty last line is reused by later Add calls.
    if (FLines.empty() || !FLines.back().empty()) FLines.emplace_back();
}

void TRasterPolygon::Add(const TFixedPoint& p) {
    // FLines may be empty after SetPoints with an empty array, so a line is created before adding.
    if (FLines.empty()) FLines.emplace_back();
    FLines.back().push_back(p);
}

void TRasterPolygon::AddPoints(const TFixedPoint* p, int count) {
    if (FLines.empty()) FLines.emplace_back();
    // A count of 0 or less adds no points but still leaves a line in place.
    if (count > 0) FLines.back().insert(FLines.back().end(), p, p + count);
}

bool TRasterPolygon::IsEmpty() const {
    for (auto& l : FLines)
        if (!l.empty()) return false;
    return true;
}

TFloatRect TRasterPolygon::GetBoundsRect() const {
    bool any = false;
    TFixed l = 0, t = 0, r = 0, b = 0;
    for (auto& line : FLines)
        for (auto& p : line) {
            // The first point seeds all four bounds, so they are not pinned to 0. Comparison stays
            // in fixed point, and only the result is converted.
            if (!any) {
                l = r = p.X;
                t = b = p.Y;
                any = true;
            }
            l = std::min(l, p.X), r = std::max(r, p.X), t = std::min(t, p.Y), b = std::max(b, p.Y);
        }
    if (!any) return TFloatRect();
    return TFloatRect(float(FixedToFloat(l)), float(FixedToFloat(t)), float(FixedToFloat(r)),
                      float(FixedToFloat(b)));
}

void TRasterPolygon::Offset(TFixed dx, TFixed dy) {
    for (auto& line : FLines)
        for (auto& p : line) {
            p.X += dx;
            p.Y += dy;
        }
}

TPolyPolygon TRasterPolygon::ToFloat() const {
    TPolyPolygon r;
    for (auto& line : FLines) {
        // Empty lines are dropped, so the float polygon holds only lines that have points.
        if (line.empty()) continue;
        TPolyLine l;
        l.reserve(line.size());
        for (auto& p : line) l.emplace_back(float(FixedToFloat(p.X)), float(FixedToFloat(p.Y)));
        r.push_back(std::move(l));
    }
    return r;
}

TRasterPolygon TRasterPolygon::Outline() const {
    TRasterPolygon o = *this;
    // The points stay as they are; only the flag and the fill mode change. The fill draws skip
    // such a polygon until Grow turns it into a band.
    o.FOutline = true;
    o.FillMode = pfWinding;
    return o;
}

TRasterPolygon TRasterPolygon::Grow(TFixed delta, float edgeSharpness) const {
    double d = FixedToFloat(delta);
    TJoinStyle js = edgeSharpness > 0 ? jsMitered : jsRounded;
    // The miter limit is counted in half widths: edgeSharpness 0.5 gives 2. At 0 or below the
    // joins are rounded and the limit is 1.
    double limit = 1 + 2 * double(std::max(0.0f, edgeSharpness));
    // An outline becomes a stroke 2 * delta wide along its lines, ending flat unless Closed. A
    // filled polygon is offset outward by delta instead.
    TPolyPolygon grown = FOutline ? BuildPolyPolyLine(ToFloat(), 2 * d, js, Closed ? esClosed : esButt, limit)
                                  : GrowPolygon(ToFloat(), d, js, limit);
    TRasterPolygon r;
    r.Antialiased = Antialiased;
    // Grown pieces can overlap, so the result fills by winding, and it is not an outline.
    r.FillMode = pfWinding;
    r.Closed = true;
    // A new polygon starts with one empty line, which would otherwise sit before the grown lines.
    r.FLines.clear();
    for (auto& line : grown) {
        TArrayOfFixedPoint fl;
        fl.reserve(line.size());
        for (auto& p : line) fl.push_back(FixedPoint(p.X, p.Y));
        r.FLines.push_back(std::move(fl));
    }
    // An empty result keeps one empty line, as a new or cleared polygon has.
    if (r.FLines.empty()) r.FLines.emplace_back();
    return r;
}

void TRasterPolygon::DrawFill(TBitmap32& dst, TColor32 color) const {
    if (FOutline) return; // an outline has no inside until grown
    PolyPolygonFill(dst, ToFloat(), color, FillMode, Antialiased);
}

void TRasterPolygon::DrawFill(TBitmap32& dst, const TFillPixelEvent& colorAt) const {
    if (FOutline) return;
    PolyPolygonFillPixels(dst, ToFloat(), colorAt, FillMode, Antialiased);
}

void TRasterPolygon::DrawFillSpans(const TRect& clip, const TCoverageSpanEvent& ev) const {
    if (FOutline) return;
    PolyPolygonSpans(clip, ToFloat(), ev, FillMode, Antialiased);
}

void TRasterPolygon::DrawEdge(TBitmap32& dst, TColor32 color) const {
    TPolyPolygon lines = ToFloat();
    // Has no outline check, so an outline's lines get this one-pixel stroke as well, closed or
    // open as Closed says.
    PolyPolygonFill(dst, BuildPolyPolyLine(lines, 1.0, jsMitered, Closed ? esClosed : esButt), color, pfWinding,
                    Antialiased);
}

} // namespace orlenza
