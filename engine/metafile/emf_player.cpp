// Enhanced metafile records played onto the canvas. Every field is read
// through TRec (checked against the record's size); the records were walked
// once when the picture was read (CheckEnhancedRecords: sizes and libuemf's
// checks of each record's counts and offsets).
#include "metafile/metafile_player.h"
#include "metafile/metafile_records.h"
#include "text/utf16.h"

#include <uemf.h>
#include <uemf_safe.h>

#include <algorithm>
#include <cmath>

namespace orlenza {

namespace {

// Points of one poly record: 32-bit (8 bytes each) or 16-bit pairs.
std::vector<TMfPoint> ReadPoints(const TRec& r, size_t off, uint32_t count, bool small) {
    // NeedArray checks that count entries of this width fit after off before any point is read;
    // with off 28 the third 16-bit point reads its x at 36 and its y at 38.
    r.NeedArray(off, count, small ? 4 : 8);
    std::vector<TMfPoint> pts(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (small) pts[i] = {double(r.I16(off + 4 * size_t(i))), double(r.I16(off + 4 * size_t(i) + 2))};
        else pts[i] = {double(r.I32(off + 8 * size_t(i))), double(r.I32(off + 8 * size_t(i) + 4))};
    }
    return pts;
}

// nPolys counts at 24 + 8, then the points; the counts must add up to cptl.
std::vector<std::vector<TMfPoint>> ReadPolyPoly(const TRec& r, bool small) {
    // Layout: polygon count at 24, total points at 28, one 32-bit count per polygon from 32, then
    // the points. With n = 2 and total = 7 the counts sit at 32 and 36 and the points start at 40.
    const uint32_t n = r.U32(24), total = r.U32(28);
    r.NeedArray(32, n, 4);
    const size_t pointsOff = 32 + size_t(n) * 4;
    std::vector<TMfPoint> all = ReadPoints(r, pointsOff, total, small);
    std::vector<std::vector<TMfPoint>> polys;
    size_t at = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t c = r.U32(32 + 4 * size_t(i));
        // at never exceeds all.size(), so the subtraction cannot wrap; counts adding up to more
        // than the total throw TBadRecord, which ends the picture in Run, while points left over
        // after the last polygon are ignored.
        if (c > all.size() - at) throw TBadRecord{};
        polys.emplace_back(all.begin() + ptrdiff_t(at), all.begin() + ptrdiff_t(at + c));
        at += c;
    }
    return polys;
}

// Six floats in order from off, 24 bytes in all.
TMfMatrix ReadXForm(const TRec& r, size_t off) {
    TMfMatrix m;
    m.A = r.F32(off), m.B = r.F32(off + 4), m.C = r.F32(off + 8), m.D = r.F32(off + 12), m.E = r.F32(off + 16),
    m.F = r.F32(off + 20);
    return m;
}

// Walks the record bytes once, keeps the picture's object table and passes each drawing record to
// the canvas, whose State() holds the current pen, brush, font, mapping and transform. The table
// starts with HandleCount slots (at least one) and lives for one play only.
class TEmfPlayer {
public:
    TEmfPlayer(const std::vector<uint8_t>& bytes, const TMetafileInfo& info, TMetafileCanvas& canvas,
               const TMetafilePlayOptions& options)
        : FBytes(bytes), FCanvas(canvas), FOptions(options), FObjects(std::max<uint32_t>(info.HandleCount, 1)) {}

    int64_t Run() {
        size_t pos = 0;
        int64_t played = 0;
        const size_t end = FBytes.size();
        // Stops at the record cap, when the canvas reports itself exhausted, or when fewer than 8
        // bytes remain for a type and size.
        while (pos + 8 <= end && played < FOptions.MaxRecords && !FCanvas.Exhausted()) {
            TRec r{FBytes.data() + pos, end - pos};
            const uint32_t type = r.U32(0), size = r.U32(4);
            // The same size rules as CheckEnhancedRecords; a bad size ends playing rather than
            // skipping ahead.
            if (size < 8 || size % 4 != 0 || size > end - pos) break;
            // From here every read through r is bounded by this record's own size, not by the rest
            // of the buffer.
            r.N = size;
            // Counted before dispatch, so the end record and a record that throws are counted too.
            ++played;
            if (type == U_EMR_EOF) break;
            try {
                Record(type, r);
            } catch (const TBadRecord&) {
                break; // a broken record ends the picture here
            }
            pos += size;
        }
        return played;
    }

private:
    TMfDCState& S() { return FCanvas.State(); }

    // Some writers state too few handles: the table grows on demand up to
    // a modest size (indexes are 16-bit in practice).
    TMfObject* Object(uint32_t index) {
        // Slot 0 is never valid. An index below the larger of the table size and 1024 is accepted
        // and the table grows to reach it: with HandleCount 3, index 5 grows the table to 6 slots,
        // while index 2000 gives nullptr and the record is ignored.
        if (index == 0 || index >= std::max<size_t>(FObjects.size(), kMinObjects)) return nullptr;
        if (index >= FObjects.size()) FObjects.resize(size_t(index) + 1);
        return &FObjects[index];
    }
    static constexpr size_t kMinObjects = 1024;

    // Copies the object's pen, brush or font into the DC state, so deleting or recreating the slot
    // later leaves the selection as it was. The stock bit goes through StockObject into a local
    // copy; objects of other kinds change nothing.
    void Select(uint32_t index) {
        TMfObject stock;
        const TMfObject* o = nullptr;
        if (index & U_STOCK_OBJECT) {
            if (StockObject(index & ~U_STOCK_OBJECT, stock)) o = &stock;
        } else {
            o = Object(index);
        }
        if (!o) return;
        switch (o->Kind) {
        case TMfObject::okPen: S().Pen = o->Pen; break;
        case TMfObject::okBrush: S().Brush = o->Brush; break;
        case TMfObject::okFont: S().Font = o->Font; break;
        default: break;
        }
    }

    void Blit(const TRec& r, uint32_t type) {
        // Destination, source corner, source size, raster operation and the
        // bitmap's place, by record type.
        double x = 0, y = 0, w = 0, h = 0;
        int64_t sx = 0, sy = 0, sw = 0, sh = 0;
        uint32_t rop = U_SRCCOPY, usage = 0, offBmi = 0, cbBmi = 0, offBits = 0, cbBits = 0;
        bool useAlpha = false;
        int constantAlpha = 255;
        int64_t keyColor = -1;
        bool dibOrigin = false; // the source corner counts from the DIB's first stored row
        switch (type) {
        case U_EMR_BITBLT:
        case U_EMR_STRETCHBLT:
        case U_EMR_ALPHABLEND:
        case U_EMR_TRANSPARENTBLT:
            // These four share one layout: destination box at 24..36, raster operation at 40,
            // source corner at 44 and 48, source transform at 52, bitmap fields at 80..96.
            x = r.I32(24), y = r.I32(28), w = r.I32(32), h = r.I32(36);
            rop = r.U32(40);
            sx = r.I32(44), sy = r.I32(48);
            usage = r.U32(80), offBmi = r.U32(84), cbBmi = r.U32(88), offBits = r.U32(92), cbBits = r.U32(96);
            if (type == U_EMR_BITBLT) {
                // The source is as large as the destination in the source's
                // units (its transform scales it).
                const TMfMatrix xf = ReadXForm(r, 52);
                // BitBlt stores no source size; it is the destination size times the source
                // transform's scale, so w = 100 with A = 2 gives sw = 200. A zero or non-finite
                // scale counts as 1, and the clamp keeps llround within range.
                const double kx = std::isfinite(xf.A) && xf.A != 0 ? std::fabs(xf.A) : 1,
                             ky = std::isfinite(xf.D) && xf.D != 0 ? std::fabs(xf.D) : 1;
                sw = int64_t(std::llround(std::clamp(std::fabs(w) * kx, 0.0, 1e9)));
                sh = int64_t(std::llround(std::clamp(std::fabs(h) * ky, 0.0, 1e9)));
            } else {
                sw = r.I32(100), sh = r.I32(104);
            }
            if (type == U_EMR_ALPHABLEND) {
                // Its raster operation field packs the blend settings: bits 16 to 23 give the
                // constant alpha and bit 24 says the bitmap carries its own alpha; the copy itself
                // is then plain.
                constantAlpha = (rop >> 16) & 0xFF;
                useAlpha = ((rop >> 24) & 1) != 0;
                rop = U_SRCCOPY;
            }
            if (type == U_EMR_TRANSPARENTBLT) {
                // Its raster operation field holds the colour left out.
                keyColor = int64_t(ColorRefTo32(rop));
                rop = U_SRCCOPY;
            }
            // No bitmap: BitBlt fills the box with its raster operation alone, and the other three
            // draw nothing.
            if (cbBmi == 0) {
                if (type == U_EMR_BITBLT) FCanvas.PatBlt(x, y, w, h, rop);
                return;
            }
            break;
        case U_EMR_STRETCHDIBITS:
            // StretchDIBits: destination corner, source box, bitmap fields, usage and raster
            // operation, then the destination size at 72 and 76.
            x = r.I32(24), y = r.I32(28), sx = r.I32(32), sy = r.I32(36), sw = r.I32(40), sh = r.I32(44);
            offBmi = r.U32(48), cbBmi = r.U32(52), offBits = r.U32(56), cbBits = r.U32(60), usage = r.U32(64);
            rop = r.U32(68), w = r.I32(72), h = r.I32(76);
            dibOrigin = true;
            break;
        case U_EMR_SETDIBITSTODEVICE:
            x = r.I32(24), y = r.I32(28), sx = r.I32(32), sy = r.I32(36), sw = r.I32(40), sh = r.I32(44);
            offBmi = r.U32(48), cbBmi = r.U32(52), offBits = r.U32(56), cbBits = r.U32(60), usage = r.U32(64);
            // SetDIBitsToDevice draws one to one, so the destination size is the source size.
            w = double(sw), h = double(sh);
            dibOrigin = true;
            break;
        default: return;
        }
        TBitmap32 pic;
        bool bottomUp = true, hasAlpha = false;
        // A bitmap that cannot be decoded skips this record without ending the picture.
        if (!DecodeDib(r, offBmi, cbBmi, offBits, cbBits, usage == 1, FCanvas, pic, bottomUp, hasAlpha)) return;
        // Undoes the premultiplication by dividing each channel by alpha: a = 128 with a channel
        // of 64 gives 64 * 255 / 128 = 127. Alpha 0 and 255 are skipped (no division by zero, no
        // change), and the min caps channels larger than alpha.
        if (useAlpha) {
            // Alpha-blended bitmaps hold premultiplied colours.
            for (int yy = 0; yy < pic.Height(); ++yy) {
                TColor32* p = pic.ScanLine(yy);
                for (int xx = 0; xx < pic.Width(); ++xx) {
                    const uint32_t a = p[xx] >> 24;
                    if (a == 0 || a == 255) continue;
                    auto ch = [&](int s) { return std::min<uint32_t>(255, ((p[xx] >> s) & 255) * 255 / a) << s; };
                    p[xx] = (a << 24) | ch(16) | ch(8) | ch(0);
                }
            }
        }
        // A negative source size mirrors the picture: the corner moves to the other edge and the
        // destination flips with it, so sx = 10, sw = -4 gives sx = 6, sw = 4, and x moves to x +
        // w with w negated.
        if (sw < 0) sx += sw, sw = -sw, x += w, w = -w;
        if (sh < 0) sy += sh, sh = -sh, y += h, h = -h;
        // For the DIB records sy counts from the first stored row, which in a bottom-up bitmap is
        // the bottom one: height 100, sy 10 and sh 20 give a top row of 70.
        if (dibOrigin && bottomUp) sy = int64_t(pic.Height()) - sy - sh;
        // Keeps each corner within plus or minus 2^30 so the int conversion and sums of two such
        // values stay in range.
        auto clampI = [](int64_t v) { return int(std::clamp<int64_t>(v, -(int64_t(1) << 30), int64_t(1) << 30)); };
        const TRect src(clampI(sx), clampI(sy), clampI(sx + sw), clampI(sy + sh));
        FCanvas.StretchPicture(pic, src, x, y, w, h, rop, useAlpha || hasAlpha, constantAlpha, keyColor);
    }

    // Reads the text block: reference point at 36, character count, string offset and options, the
    // rectangle at 56..68 and the spacing offset at 72. The 8-bit form widens each byte to one
    // UTF-16 unit, with no code page conversion.
    void Text(const TRec& r, bool wide) {
        const TMfPoint p{double(r.I32(36)), double(r.I32(40))};
        const uint32_t n = r.U32(44), offString = r.U32(48), options = r.U32(52), offDx = r.U32(72);
        double rect[4] = {double(r.I32(56)), double(r.I32(60)), double(r.I32(64)), double(r.I32(68))};
        std::u16string text;
        r.NeedArray(offString, n, wide ? 2 : 1);
        text.reserve(n);
        for (uint32_t i = 0; i < n; ++i)
            text.push_back(wide ? char16_t(r.U16(offString + 2 * size_t(i))) : char16_t(r.U8(offString + i)));
        std::vector<double> dx;
        if (offDx != 0) {
            // With U_ETO_PDY each spacing entry is an x,y pair 8 bytes apart and only the x is
            // kept. The array is used only when all of it fits; otherwise the text is drawn with
            // no spacing list.
            const bool pdy = options & U_ETO_PDY;
            const uint64_t entries = uint64_t(n) * (pdy ? 2 : 1);
            // entries <= r.N / 4 holds entries * 4 within the record length before it is converted
            // to size_t.
            if (r.Has(offDx, size_t(entries) * 4) && entries <= r.N / 4) {
                dx.reserve(n);
                for (uint32_t i = 0; i < n; ++i) dx.push_back(double(r.I32(offDx + size_t(i) * (pdy ? 8 : 4))));
            }
        }
        const bool hasRect = !(options & U_ETO_NO_RECT);
        FCanvas.TextOut(p, text, dx, options, hasRect ? rect : nullptr);
    }

    void Record(uint32_t type, const TRec& r) {
        TMetafileCanvas& c = FCanvas;
        switch (type) {
        case U_EMR_HEADER: break;
        case U_EMR_POLYBEZIER:
        case U_EMR_POLYGON:
        case U_EMR_POLYLINE:
        case U_EMR_POLYBEZIERTO:
        case U_EMR_POLYLINETO:
        case U_EMR_POLYBEZIER16:
        case U_EMR_POLYGON16:
        case U_EMR_POLYLINE16:
        case U_EMR_POLYBEZIERTO16:
        case U_EMR_POLYLINETO16: {
            // Maps each 16-bit type onto its 32-bit kind by offset, relying on both groups of five
            // being numbered in the same order; only these ten types reach this branch.
            const bool small = type >= U_EMR_POLYBEZIER16;
            const uint32_t kind = small ? type - U_EMR_POLYBEZIER16 + U_EMR_POLYBEZIER : type;
            std::vector<TMfPoint> pts = ReadPoints(r, 28, r.U32(24), small);
            switch (kind) {
            case U_EMR_POLYBEZIER: c.PolyBezier(pts); break;
            // A single polygon goes through PolyPolygon as a list of one.
            case U_EMR_POLYGON: c.PolyPolygon({pts}); break;
            case U_EMR_POLYLINE: c.Polyline(pts); break;
            case U_EMR_POLYBEZIERTO: c.PolyBezierTo(pts); break;
            default: c.PolylineTo(pts); break;
            }
            break;
        }
        case U_EMR_POLYPOLYLINE:
        case U_EMR_POLYPOLYLINE16: c.PolyPolyline(ReadPolyPoly(r, type == U_EMR_POLYPOLYLINE16)); break;
        case U_EMR_POLYPOLYGON:
        case U_EMR_POLYPOLYGON16: c.PolyPolygon(ReadPolyPoly(r, type == U_EMR_POLYPOLYGON16)); break;
        case U_EMR_POLYDRAW:
        case U_EMR_POLYDRAW16: {
            const bool small = type == U_EMR_POLYDRAW16;
            const uint32_t n = r.U32(24);
            std::vector<TMfPoint> pts = ReadPoints(r, 28, n, small);
            // One type byte per point follows the points directly: three 16-bit points put the
            // types at 28 + 12 = 40.
            const size_t typesOff = 28 + size_t(n) * (small ? 4 : 8);
            r.NeedArray(typesOff, n, 1);
            std::vector<uint8_t> types(r.P + typesOff, r.P + typesOff + n);
            c.PolyDraw(pts, types);
            break;
        }
        case U_EMR_SETWINDOWEXTEX: c.SetWindowExt({double(r.I32(8)), double(r.I32(12))}); break;
        case U_EMR_SETWINDOWORGEX: c.SetWindowOrg({double(r.I32(8)), double(r.I32(12))}); break;
        case U_EMR_SETVIEWPORTEXTEX: c.SetViewportExt({double(r.I32(8)), double(r.I32(12))}); break;
        case U_EMR_SETVIEWPORTORGEX: c.SetViewportOrg({double(r.I32(8)), double(r.I32(12))}); break;
        case U_EMR_SCALEVIEWPORTEXTEX:
        case U_EMR_SCALEWINDOWEXTEX: {
            const double xn = r.I32(8), xd = r.I32(12), yn = r.I32(16), yd = r.I32(20);
            // A zero denominator leaves the extent as it was; otherwise each axis is multiplied by
            // its num/den, so a window width of 1000 with 1/2 becomes 500.
            if (xd == 0 || yd == 0) break;
            TMfPoint e = type == U_EMR_SCALEVIEWPORTEXTEX ? S().ViewportExt : S().WindowExt;
            e = {e.X * xn / xd, e.Y * yn / yd};
            if (type == U_EMR_SCALEVIEWPORTEXTEX) c.SetViewportExt(e);
            else c.SetWindowExt(e);
            break;
        }
        case U_EMR_SETBRUSHORGEX: S().BrushOrg = {double(r.I32(8)), double(r.I32(12))}; break;
        case U_EMR_SETPIXELV: c.SetPixel({double(r.I32(8)), double(r.I32(12))}, ColorRefTo32(r.U32(16))); break;
        case U_EMR_SETMAPMODE: c.SetMapMode(int(r.U32(8))); break;
        case U_EMR_SETBKMODE: S().BkMode = int(r.U32(8)); break;
        case U_EMR_SETPOLYFILLMODE: S().PolyFillMode = int(r.U32(8)); break;
        case U_EMR_SETROP2: {
            const uint32_t m = r.U32(8);
            // Mix modes outside 1..16 are ignored and the current one stays.
            if (m >= 1 && m <= 16) S().Rop2 = int(m);
            break;
        }
        case U_EMR_SETTEXTALIGN: S().TextAlign = r.U32(8); break;
        case U_EMR_SETTEXTCOLOR: S().TextColor = ColorRefTo32(r.U32(8)); break;
        case U_EMR_SETBKCOLOR: S().BkColor = ColorRefTo32(r.U32(8)); break;
        // Only the value 2 turns clockwise drawing on; any other value turns it off.
        case U_EMR_SETARCDIRECTION: S().ArcClockwise = r.U32(8) == 2; break;
        case U_EMR_SETMITERLIMIT: {
            const double m = double(r.U32(8));
            // Values outside 1..1000 leave the current limit in place.
            if (m >= 1 && m <= 1000) S().MiterLimit = m;
            break;
        }
        case U_EMR_OFFSETCLIPRGN: c.OffsetClip({double(r.I32(8)), double(r.I32(12))}); break;
        case U_EMR_MOVETOEX: c.MoveTo({double(r.I32(8)), double(r.I32(12))}); break;
        case U_EMR_LINETO: c.LineTo({double(r.I32(8)), double(r.I32(12))}); break;
        case U_EMR_EXCLUDECLIPRECT: c.ExcludeClipRect(r.I32(8), r.I32(12), r.I32(16), r.I32(20)); break;
        case U_EMR_INTERSECTCLIPRECT: c.IntersectClipRect(r.I32(8), r.I32(12), r.I32(16), r.I32(20)); break;
        case U_EMR_SAVEDC: c.SaveDC(); break;
        case U_EMR_RESTOREDC: c.RestoreDC(r.I32(8)); break;
        case U_EMR_SETWORLDTRANSFORM: c.SetWorld(ReadXForm(r, 8)); break;
        case U_EMR_MODIFYWORLDTRANSFORM: {
            const TMfMatrix x = ReadXForm(r, 8);
            // The mode follows the 24-byte transform, at 32. Left multiply puts the record's
            // matrix before the current world transform, right multiply after it; unknown modes
            // change nothing.
            switch (r.U32(32)) {
            case U_MWT_IDENTITY: c.SetWorld(TMfMatrix{}); break;
            case U_MWT_LEFTMULTIPLY: c.SetWorld(MfMultiply(x, S().World)); break;
            case U_MWT_RIGHTMULTIPLY: c.SetWorld(MfMultiply(S().World, x)); break;
            case 4: c.SetWorld(x); break; // set
            default: break;
            }
            break;
        }
        case U_EMR_SELECTOBJECT: Select(r.U32(8)); break;
        case U_EMR_DELETEOBJECT:
            // The slot returns to an empty object; a pen, brush or font already selected stays in
            // the DC state because Select copied it.
            if (TMfObject* o = Object(r.U32(8))) *o = TMfObject();
            break;
        case U_EMR_CREATEPEN:
            if (TMfObject* o = Object(r.U32(8))) {
                *o = TMfObject();
                o->Kind = TMfObject::okPen;
                // Only the low four style bits are kept; the width is the x of a point at 16 (its
                // y at 20 is skipped), negative widths become 0, and the colour is at 24.
                o->Pen.Style = r.U32(12) & 0x0F;
                o->Pen.Width = std::max(0, r.I32(16));
                o->Pen.Color = ColorRefTo32(r.U32(24));
            }
            break;
        case U_EMR_EXTCREATEPEN:
            if (TMfObject* o = Object(r.U32(8))) {
                *o = TMfObject();
                o->Kind = TMfObject::okPen;
                const uint32_t style = r.U32(28);
                o->Pen.Style = style;
                // Cosmetic pens get width 0 and geometric widths are capped at 1e7. A pen whose
                // brush style is null keeps its upper style bits with a fixed low style.
                o->Pen.Width = (style & U_PS_GEOMETRIC) ? double(r.U32(32)) : 0;
                if (o->Pen.Width > 1e7) o->Pen.Width = 1e7;
                o->Pen.Color = ColorRefTo32(r.U32(40));
                if (r.U32(36) == U_BS_NULL) o->Pen.Style = (style & ~0x0Fu) | 5;
                // The user dash count at 48 is checked in full against the record, but at most 64
                // lengths are kept.
                if ((style & 0x0F) == U_PS_USERSTYLE) {
                    const uint32_t n = r.U32(48);
                    r.NeedArray(52, n, 4);
                    for (uint32_t i = 0; i < n && i < 64; ++i) o->Pen.Dashes.push_back(double(r.U32(52 + 4 * size_t(i))));
                }
            }
            break;
        case U_EMR_CREATEBRUSHINDIRECT:
            if (TMfObject* o = Object(r.U32(8))) {
                *o = TMfObject();
                o->Kind = TMfObject::okBrush;
                const uint32_t style = r.U32(12);
                // Null brushes become style 1, hatched ones 2 and every other style 0; the hatch
                // index is capped at 5.
                o->Brush.Style = style == U_BS_NULL ? 1 : style == U_BS_HATCHED ? 2 : 0;
                o->Brush.Color = ColorRefTo32(r.U32(16));
                o->Brush.Hatch = int(std::min<uint32_t>(r.U32(20), 5));
            }
            break;
        case U_EMR_CREATEMONOBRUSH:
        case U_EMR_CREATEDIBPATTERNBRUSHPT:
            if (TMfObject* o = Object(r.U32(8))) {
                *o = TMfObject();
                o->Kind = TMfObject::okBrush;
                auto pic = std::make_shared<TBitmap32>();
                bool bottomUp, alpha;
                // The pixel total covers every pattern brush of the picture and only grows, so
                // once one brush takes it past kMaxPatternPixels, that brush and each later
                // pattern brush become a plain brush of a fixed colour. A failed decode leaves the
                // total unchanged because of the short-circuit.
                if (DecodeDib(r, r.U32(16), r.U32(20), r.U32(24), r.U32(28), r.U32(12) == 1, FCanvas, *pic, bottomUp,
                              alpha) &&
                    (FPatternPixels += pic->PixelCount()) <= kMaxPatternPixels) {
                    o->Brush.Style = 3;
                    o->Brush.Pattern = std::move(pic);
                } else {
                    o->Brush.Style = 0;
                    o->Brush.Color = 0xFF808080u;
                }
            }
            break;
        case U_EMR_EXTCREATEFONTINDIRECTW:
            if (TMfObject* o = Object(r.U32(8))) {
                *o = TMfObject();
                o->Kind = TMfObject::okFont;
                TMfFont& f = o->Font;
                // Height, width, escapement and weight, then the italic, underline and strike-out
                // bytes; the face name is up to 32 UTF-16 units from 40, ending at a NUL or at the
                // record's end.
                f.Height = r.I32(12);
                f.Width = r.I32(16);
                f.Escapement = r.I32(20);
                f.Weight = r.I32(28);
                f.Italic = r.U8(32) != 0;
                f.Underline = r.U8(33) != 0;
                f.StrikeOut = r.U8(34) != 0;
                std::u16string face;
                for (size_t i = 0; i < 32 && r.Has(40 + 2 * i, 2); ++i) {
                    const char16_t ch = char16_t(r.U16(40 + 2 * i));
                    if (!ch) break;
                    face.push_back(ch);
                }
                f.Face = Utf16ToUtf8(face);
            }
            break;
        case U_EMR_CREATEPALETTE:
        case U_EMR_CREATECOLORSPACE:
        case U_EMR_CREATECOLORSPACEW:
            // These take their slot as okOther: Select ignores them, and DeleteObject empties the
            // slot as for any other.
            if (TMfObject* o = Object(r.U32(8))) {
                *o = TMfObject();
                o->Kind = TMfObject::okOther;
            }
            break;
        case U_EMR_ANGLEARC:
            // Centre, unsigned radius, then start and sweep angles as floats.
            c.AngleArc({double(r.I32(8)), double(r.I32(12))}, double(r.U32(16)), r.F32(20), r.F32(24));
            break;
        case U_EMR_ELLIPSE: c.Ellipse(r.I32(8), r.I32(12), r.I32(16), r.I32(20)); break;
        case U_EMR_RECTANGLE: c.Rectangle(r.I32(8), r.I32(12), r.I32(16), r.I32(20)); break;
        case U_EMR_ROUNDRECT: c.RoundRect(r.I32(8), r.I32(12), r.I32(16), r.I32(20), r.I32(24), r.I32(28)); break;
        case U_EMR_ARC:
        case U_EMR_ARCTO:
        case U_EMR_CHORD:
        case U_EMR_PIE: {
            const TMetafileCanvas::TArcKind k = type == U_EMR_ARC     ? TMetafileCanvas::akArc
                                                : type == U_EMR_ARCTO ? TMetafileCanvas::akArcTo
                                                : type == U_EMR_CHORD ? TMetafileCanvas::akChord
                                                                      : TMetafileCanvas::akPie;
            // Bounding box, then the start and end points that bound the arc.
            c.Arc(k, r.I32(8), r.I32(12), r.I32(16), r.I32(20), {double(r.I32(24)), double(r.I32(28))},
                  {double(r.I32(32)), double(r.I32(36))});
            break;
        }
        case U_EMR_BEGINPATH: c.BeginPath(); break;
        case U_EMR_ENDPATH: c.EndPath(); break;
        case U_EMR_CLOSEFIGURE: c.CloseFigure(); break;
        case U_EMR_FILLPATH: c.FillPath(); break;
        case U_EMR_STROKEANDFILLPATH: c.StrokeAndFillPath(); break;
        case U_EMR_STROKEPATH: c.StrokePath(); break;
        case U_EMR_FLATTENPATH: break; // paths hold flattened curves already
        case U_EMR_WIDENPATH: c.WidenPath(); break;
        case U_EMR_SELECTCLIPPATH: c.SelectClipPath(int(r.U32(8))); break;
        case U_EMR_ABORTPATH: c.AbortPath(); break;
        case U_EMR_FILLRGN: {
            // Region byte count at 24, brush at 28, region data from 32. The brush may be a stock
            // object or a table slot; anything that is not a brush leaves the record undrawn.
            const uint32_t cb = r.U32(24), brush = r.U32(28);
            TMfObject stock;
            const TMfObject* o = nullptr;
            if (brush & U_STOCK_OBJECT) {
                if (StockObject(brush & ~U_STOCK_OBJECT, stock)) o = &stock;
            } else {
                o = Object(brush);
            }
            if (o && o->Kind == TMfObject::okBrush) c.FillRects(ReadRegionRects(r, 32, cb), o->Brush);
            break;
        }
        // PaintRgn fills with the canvas's current brush; its region data starts at 28.
        case U_EMR_PAINTRGN: c.FillRects(ReadRegionRects(r, 28, r.U32(24)), c.DrawBrush()); break;
        case U_EMR_EXTSELECTCLIPRGN: {
            const uint32_t cb = r.U32(8), mode = r.U32(12);
            // A zero-length region passes an empty list together with the mode.
            c.SelectClipRects(cb ? ReadRegionRects(r, 16, cb) : std::vector<TRect>{}, int(mode));
            break;
        }
        case U_EMR_BITBLT:
        case U_EMR_STRETCHBLT:
        case U_EMR_ALPHABLEND:
        case U_EMR_TRANSPARENTBLT:
        case U_EMR_STRETCHDIBITS:
        case U_EMR_SETDIBITSTODEVICE: Blit(r, type); break;
        case U_EMR_EXTTEXTOUTW: Text(r, true); break;
        case U_EMR_EXTTEXTOUTA: Text(r, false); break;
        case U_EMR_GRADIENTFILL: {
            const uint32_t nv = r.U32(24), nt = r.U32(28), mode = r.U32(32);
            r.NeedArray(36, nv, 16);
            // Each vertex is 16 bytes: x, y, then 16-bit red, green and blue of which the high
            // byte is kept (0xFF00 gives 0xFF); the field at 14 is not read and every vertex is
            // opaque. An index past nv makes vert fail, and only that object is skipped.
            auto vert = [&](uint32_t i, TMfPoint& p, TColor32& col) {
                if (i >= nv) return false;
                const size_t o = 36 + 16 * size_t(i);
                p = {double(r.I32(o)), double(r.I32(o + 4))};
                col = 0xFF000000u | (uint32_t(r.U16(o + 8) >> 8) << 16) | (uint32_t(r.U16(o + 10) >> 8) << 8) |
                      (r.U16(o + 12) >> 8);
                return true;
            };
            const size_t objOff = 36 + 16 * size_t(nv);
            // Triangles (mode 2) hold three 32-bit vertex indices, rectangles (modes 0 and 1) two;
            // mode 1 is passed as the last flag of GradientRect, and higher modes draw nothing.
            const size_t objSize = mode == 2 ? 12 : 8;
            r.NeedArray(objOff, nt, objSize);
            // Exhausted is checked per object, so a record with many objects stops early.
            for (uint32_t i = 0; i < nt && !c.Exhausted(); ++i) {
                const size_t o = objOff + objSize * i;
                if (mode == 2) {
                    TMfPoint p[3];
                    TColor32 col[3];
                    if (vert(r.U32(o), p[0], col[0]) && vert(r.U32(o + 4), p[1], col[1]) && vert(r.U32(o + 8), p[2], col[2]))
                        c.GradientTriangle(p, col);
                } else if (mode <= 1) {
                    TMfPoint a, b;
                    TColor32 ca, cb;
                    if (vert(r.U32(o), a, ca) && vert(r.U32(o + 4), b, cb))
                        c.GradientRect(a.X, a.Y, b.X, b.Y, ca, cb, mode == 1);
                }
            }
            break;
        }
        default: break; // comments (and the EMF+ records inside them) and the rest
        }
    }

    // Held by reference: the bytes, canvas and options must outlive the player, which
    // PlayEnhancedRecords ensures by running it within one call.
    const std::vector<uint8_t>& FBytes;
    TMetafileCanvas& FCanvas;
    const TMetafilePlayOptions& FOptions;
    std::vector<TMfObject> FObjects;
    int64_t FPatternPixels = 0; // of every pattern brush made so far
};

} // namespace

int64_t PlayEnhancedRecords(const std::vector<uint8_t>& bytes, const TMetafileInfo& info, TMetafileCanvas& canvas,
                            const TMetafilePlayOptions& options) {
    // A fresh player per call, so object handles never carry over from one play to the next.
    return TEmfPlayer(bytes, info, canvas, options).Run();
}

namespace {

// The records the player reads: libuemf checks their counts and offsets
// against their size. Others are skipped unread, so they need no check (and
// libuemf has none for some of them).
bool Played(uint32_t type) {
    switch (type) {
    case U_EMR_HEADER:
    case U_EMR_EOF:
    case U_EMR_COMMENT:
        return false;
    default:
        // Ranges in the record numbering: everything up to SETMITERLIMIT, the path records, the
        // region records, BitBlt and StretchBlt, SetDIBitsToDevice up to ExtCreatePen, and three
        // single types.
        return type <= U_EMR_SETMITERLIMIT || (type >= U_EMR_BEGINPATH && type <= U_EMR_ABORTPATH) ||
               (type >= U_EMR_FILLRGN && type <= U_EMR_EXTSELECTCLIPRGN) ||
               (type >= U_EMR_BITBLT && type <= U_EMR_STRETCHBLT) ||
               (type >= U_EMR_SETDIBITSTODEVICE && type <= U_EMR_EXTCREATEPEN) || type == U_EMR_ALPHABLEND ||
               type == U_EMR_TRANSPARENTBLT || type == U_EMR_GRADIENTFILL;
    }
}

} // namespace

// Accepts a picture only when its first record is the header and each record up to the end record
// has a valid size and, when played, passes libuemf's check. Returns true at the end record, so
// bytes after it are never examined.
bool CheckEnhancedRecords(const std::vector<uint8_t>& bytes, const TMetafileInfo& /*info*/) {
    size_t pos = 0;
    const size_t end = bytes.size();
    // first stays true until one record passes, so an empty buffer or one shorter than 8 bytes
    // gives false; trailing bytes too few for a type and size are ignored.
    bool first = true;
    while (pos + 8 <= end) {
        TRec r{bytes.data() + pos, end - pos};
        const uint32_t type = r.U32(0), size = r.U32(4);
        if (size < 8 || size % 4 != 0 || size > end - pos) return false;
        // Only the first record is held to the header type.
        if (first && type != U_EMR_HEADER) return false;
        // libuemf's checks read the whole record within its stated size,
        // which was just checked against the bytes there.
        if (Played(type) && !U_emf_record_safe(reinterpret_cast<const char*>(bytes.data() + pos)))
            return false;
        first = false;
        pos += size;
        if (type == U_EMR_EOF) return true;
    }
    // No end record: the picture plays as far as its records go.
    return !first;
}

} // namespace orlenza
