/*
 * Turns a drawing's list of parts into metafile records or into a preview bitmap. Fill and Stroke
 * append parts to the drawing, and the parts are drawn in list order, so later parts paint over
 * earlier ones. WriteEmf and WriteWmf flatten each part into 16-bit points at kUnits logical units
 * per design unit. For each part they then create and select a brush and pen, draw, and delete
 * both, so no handle outlives its part. RenderDrawing instead scales the shapes to the requested
 * pixel size and layers coverage masks, fill first and outline second.
 */
#include "vector_art.h"

#include "base/error.h"
#include "raster/polygon.h"

#include <uemf.h>
#include <uwmf.h>

#include <algorithm>

namespace orlenza::content {

namespace {

// Logical units per design unit: a quarter of a design unit is finer than
// the print's pixels for the sizes the cliparts come in.
constexpr float kUnits = 4;

// Rounds to the nearest logical unit and clamps to ±32000, inside the int16 range, so far-off
// points pin to the edge instead of wrapping; e.g. 250.3 design units gives lround(1001.2) = 1001.
int16_t Coord(float v) { return int16_t(std::clamp(std::lround(v * kUnits), -32000L, 32000L)); }

// Each channel is clamped to 0..1 and scaled to 0..255, so 0.5 gives lround(127.5) = 128.
U_COLORREF Ref(TRgb c) {
    auto b = [](float v) { return uint8_t(std::lround(Clamp01(v) * 255)); };
    return colorref3_set(b(c.R), b(c.G), b(c.B));
}

// The points of every line, and their counts.
void Flatten(const TPolyPolygon& shape, std::vector<U_POINT16>& pts, std::vector<uint32_t>& counts) {
    // The vectors are reused across parts, so they are emptied first. Lines with fewer than two
    // points are skipped, which keeps counts matched to pts and can leave both empty.
    pts.clear();
    counts.clear();
    for (const TPolyLine& line : shape) {
        if (line.size() < 2) continue;
        for (const TFloatPoint& p : line) pts.push_back(point16_set(Coord(p.X), Coord(p.Y)));
        counts.push_back(uint32_t(line.size()));
    }
}

} // namespace

// The returned reference points into Parts and stays valid only until Parts grows again and
// reallocates.
TPart& TDrawing::Fill(TPolyPolygon shape, TRgb fill, float lineWidth, TRgb line) {
    TPart p;
    p.Shape = std::move(shape);
    p.Fill = fill;
    p.LineWidth = lineWidth;
    p.Line = line;
    Parts.push_back(std::move(p));
    return Parts.back();
}

// Open and unfilled, so the writers emit polylines and RenderDrawing gives the band rounded ends.
TPart& TDrawing::Stroke(TPolyPolygon lines, float width, TRgb line) {
    TPart p;
    p.Shape = std::move(lines);
    p.Closed = false;
    p.Filled = false;
    p.LineWidth = width;
    p.Line = line;
    Parts.push_back(std::move(p));
    return Parts.back();
}

void WriteEmf(const TDrawing& d, const std::string& path) {
    EMFTRACK* et = nullptr;
    EMFHANDLES* eht = nullptr;
    if (emf_start(path.c_str(), 1 << 16, 1 << 16, &et) != 0 || emf_htable_create(128, 128, &eht) != 0)
        RaiseError("cannot write " + path);
    // Records are appended with U_REC_FREE, so this code never frees a record itself.
    auto add = [&](char* rec) { emf_append(reinterpret_cast<U_ENHMETARECORD*>(rec), et, U_REC_FREE); };
    // A 1000-unit box gives 4000 logical units; at 0.08 mm per unit it is 80 mm wide, or 8000 in
    // the header's hundredths of a millimetre.
    const int w = int(d.BoxW * kUnits), h = int(d.BoxH * kUnits);
    const int wmm = int(std::lround(d.BoxW * d.MmPerUnit)), hmm = int(std::lround(d.BoxH * d.MmPerUnit));
    // The reference device is the drawing itself: w x h pixels on wmm x hmm
    // millimetres, so logical units map straight onto the frame.
    add(U_EMRHEADER_set(rectl_set(pointl_set(0, 0), pointl_set(w - 1, h - 1)),
                        rectl_set(pointl_set(0, 0), pointl_set(wmm * 100, hmm * 100)), nullptr, 0, nullptr,
                        sizel_set(w, h), sizel_set(wmm, hmm), 0));
    add(U_EMRSETBKMODE_set(U_TRANSPARENT));
    // The same bounds rectangle, right and bottom below left and top, is passed to every poly
    // record.
    const U_RECTL none = rectl_set(pointl_set(0, 0), pointl_set(-1, -1));
    std::vector<U_POINT16> pts;
    std::vector<uint32_t> counts;
    for (const TPart& part : d.Parts) {
        Flatten(part.Shape, pts, counts);
        if (counts.empty()) continue;
        // Set for every part, because neighbouring parts may use different fill rules.
        add(U_EMRSETPOLYFILLMODE_set(part.NonZero ? U_WINDING : U_ALTERNATE));
        uint32_t brush = 0, pen = 0;
        // Only closed, filled parts get a solid brush; any other part selects the stock null
        // brush, so nothing is filled.
        if (part.Filled && part.Closed) {
            add(createbrushindirect_set(&brush, eht, logbrush_set(U_BS_SOLID, Ref(part.Fill), 0)));
            add(selectobject_set(brush, eht));
        } else {
            add(selectobject_set(U_NULL_BRUSH, eht));
        }
        if (part.LineWidth > 0) {
            PU_EXTLOGPEN elp = extlogpen_set(U_PS_GEOMETRIC | U_PS_SOLID | U_PS_ENDCAP_ROUND | U_PS_JOIN_ROUND,
                                             uint32_t(std::lround(part.LineWidth * kUnits)), U_BS_SOLID,
                                             Ref(part.Line), 0, 0, nullptr);
            add(extcreatepen_set(&pen, eht, nullptr, 0, nullptr, elp));
            std::free(elp);
            add(selectobject_set(pen, eht));
        } else {
            add(selectobject_set(U_NULL_PEN, eht));
        }
        if (part.Closed)
            add(U_EMRPOLYPOLYGON16_set(none, uint32_t(counts.size()), counts.data(), uint32_t(pts.size()), pts.data()));
        else
            add(U_EMRPOLYPOLYLINE16_set(none, uint32_t(counts.size()), counts.data(), uint32_t(pts.size()), pts.data()));
        // Stock objects are reselected before deleting, so the part's own brush and pen are not
        // selected when deleted. Brush and pen stay 0 when they were not created.
        add(selectobject_set(U_NULL_BRUSH, eht));
        add(selectobject_set(U_NULL_PEN, eht));
        if (brush) add(deleteobject_set(&brush, eht));
        if (pen) add(deleteobject_set(&pen, eht));
    }
    add(U_EMREOF_set(0, nullptr, et));
    const bool ok = emf_finish(et, eht) == 0;
    // Tracking and handle tables are released whether or not finishing succeeded; the error is
    // raised only afterwards.
    emf_free(&et);
    emf_htable_free(&eht);
    if (!ok) RaiseError("cannot write " + path);
}

void WriteWmf(const TDrawing& d, const std::string& path) {
    WMFTRACK* wt = nullptr;
    WMFHANDLES* wht = nullptr;
    if (wmf_start(path.c_str(), 1 << 16, 1 << 16, &wt) != 0 || wmf_htable_create(128, 128, &wht) != 0)
        RaiseError("cannot write " + path);
    auto add = [&](char* rec) { wmf_append(reinterpret_cast<U_METARECORD*>(rec), wt, U_REC_FREE); };
    const int w = int(d.BoxW * kUnits), h = int(d.BoxH * kUnits);
    // Placeable header: the picture's size in inches at w / width-in-inches
    // units per inch.
    const float inches = d.BoxW * d.MmPerUnit / 25.4f;
    // For the default box, inches = 80 / 25.4 ≈ 3.15, so dpi = lround(4000 / 3.15) = 1270 and the
    // header size comes back to about 3.15 inches.
    const unsigned dpi = unsigned(std::lround(float(w) / inches));
    U_PAIRF* size = U_PAIRF_set(float(w) / float(dpi), float(h) / float(dpi));
    // The header has an append of its own (it fills in the totals at the end).
    wmf_header_append(reinterpret_cast<U_METARECORD*>(U_WMRHEADER_set(size, dpi)), wt, U_REC_FREE);
    std::free(size);
    add(U_WMRSETWINDOWORG_set(point16_set(0, 0)));
    add(U_WMRSETWINDOWEXT_set(point16_set(int16_t(w), int16_t(h))));
    add(U_WMRSETBKMODE_set(U_TRANSPARENT));
    std::vector<U_POINT16> pts;
    std::vector<uint32_t> counts;
    for (const TPart& part : d.Parts) {
        Flatten(part.Shape, pts, counts);
        if (counts.empty()) continue;
        add(U_WMRSETPOLYFILLMODE_set(part.NonZero ? U_WINDING : U_ALTERNATE));
        uint32_t brush = 0, pen = 0;
        // Unlike the EMF path, a brush and a pen are always created here, with null styles when
        // there is no fill or no outline. That keeps the select and delete sequence the same for
        // every part.
        add(wcreatebrushindirect_set(&brush, wht,
                                     U_WLOGBRUSH_set(part.Filled && part.Closed ? U_BS_SOLID : U_BS_NULL,
                                                     Ref(part.Fill), 0)));
        add(wselectobject_set(brush, wht));
        const uint16_t width = uint16_t(std::lround(part.LineWidth * kUnits));
        add(wcreatepenindirect_set(&pen, wht, U_PEN_set(part.LineWidth > 0 ? U_PS_SOLID : U_PS_NULL, width,
                                                        Ref(part.Line))));
        add(wselectobject_set(pen, wht));
        if (part.Closed) {
            // The WMF poly-polygon record takes 16-bit counts, so the counts are copied into a
            // narrower vector.
            std::vector<uint16_t> c16(counts.begin(), counts.end());
            add(U_WMRPOLYPOLYGON_set(uint16_t(c16.size()), c16.data(), pts.data()));
        } else {
            // Each open line becomes its own polyline record, walking pts by that line's count.
            size_t at = 0;
            for (uint32_t n : counts) {
                add(U_WMRPOLYLINE_set(uint16_t(n), pts.data() + at));
                at += n;
            }
        }
        add(wdeleteobject_set(&brush, wht));
        add(wdeleteobject_set(&pen, wht));
    }
    add(U_WMREOF_set());
    const bool ok = wmf_finish(wt) == 0;
    wmf_free(&wt);
    wmf_htable_free(&wht);
    if (!ok) RaiseError("cannot write " + path);
}

TBitmap32 RenderDrawing(const TDrawing& d, int size) {
    // Fits the longer side to size; e.g. a 1000 x 500 box at size 200 gives k = 0.2 and a 200 x
    // 100 image. The max(1, …) keeps each side at least one pixel.
    const float k = float(size) / std::max(d.BoxW, d.BoxH);
    const int w = std::max(1, int(std::lround(d.BoxW * k))), h = std::max(1, int(std::lround(d.BoxH * k)));
    TImage img(w, h);
    auto scaled = [&](const TPolyPolygon& s) {
        TPolyPolygon o = s;
        for (auto& line : o)
            for (auto& p : line) p = {p.X * k, p.Y * k};
        return o;
    };
    for (const TPart& part : d.Parts) {
        const TPolyPolygon s = scaled(part.Shape);
        if (part.Filled && part.Closed) img.Layer(Coverage(w, h, s, part.NonZero), part.Fill);
        if (part.LineWidth > 0) {
            TPolyPolygon band;
            for (const TPolyLine& line : s) {
                // Each line is widened into a band with round joins, closed for closed parts and
                // with round ends otherwise. The bands are merged and covered with the nonzero
                // rule, so overlapping pieces add up instead of cancelling.
                TPolyPolygon b = BuildPolyLine(line, part.LineWidth * k, jsRounded, part.Closed ? esClosed : esRounded);
                band.insert(band.end(), b.begin(), b.end());
            }
            img.Layer(Coverage(w, h, band, true), part.Line);
        }
    }
    return img.ToBitmap();
}

} // namespace orlenza::content
