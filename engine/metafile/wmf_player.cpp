// Windows metafile records (placeable files) played onto the canvas. A
// record is its size in 16-bit words, its function and 16-bit parameters,
// most of them stored last first (y before x, bottom before top). Objects
// take the lowest free slot of the table the header sizes.
#include "metafile/metafile_player.h"
#include "metafile/metafile_records.h"

#include <uwmf.h>

#include <algorithm>

namespace orlenza {

namespace {

// The low byte of a record's function names it (libuemf's numbering).
constexpr uint16_t Fn(int lowByte) { return uint16_t(lowByte); }

// Plays the records of one Windows metafile onto a canvas. It keeps an object table sized by the
// header's handle count and a running total of the pixels in pattern brushes.
class TWmfPlayer {
public:
    TWmfPlayer(const std::vector<uint8_t>& bytes, const TMetafileInfo& info, TMetafileCanvas& canvas,
               const TMetafilePlayOptions& options)
        : FBytes(bytes), FInfo(info), FCanvas(canvas), FOptions(options), FObjects(info.HandleCount) {}

    int64_t Run() {
        // Playback starts right after the header. Each pass needs at least 6 bytes: a 32-bit size
        // in words and a 16-bit function.
        size_t pos = FInfo.HeaderSize;
        int64_t played = 0;
        const size_t end = FBytes.size();
        // Playback also stops at the options' record limit or once the canvas reports it is
        // exhausted.
        while (pos + 6 <= end && played < FOptions.MaxRecords && !FCanvas.Exhausted()) {
            TRec r{FBytes.data() + pos, end - pos};
            // The size is counted in 16-bit words. For example, a size of 5 means a 10-byte
            // record.
            const uint64_t size = uint64_t(r.U32(0)) * 2;
            const uint16_t fn = r.U16(4);
            // A size below 6 bytes, or one that runs past the data, ends playback. Otherwise the
            // record view is narrowed to its own bytes, so field reads cannot run into the next
            // record.
            if (size < 6 || size > end - pos) break;
            r.N = size_t(size);
            // The end record (function 0) is counted before playback stops.
            ++played;
            if (fn == 0) break; // end of file
            try {
                Record(fn, r);
            } catch (const TBadRecord&) {
                break;
            }
            pos += size_t(size);
        }
        return played;
    }

private:
    TMfDCState& S() { return FCanvas.State(); }
    // Parameter i (16-bit words after the function).
    int16_t P(const TRec& r, size_t i) const { return r.I16(6 + 2 * i); }
    uint16_t PU(const TRec& r, size_t i) const { return r.U16(6 + 2 * i); }
    uint32_t PU32(const TRec& r, size_t i) const { return r.U32(6 + 2 * i); }
    // The number of whole 16-bit parameters in the record.
    size_t Params(const TRec& r) const { return (r.N - 6) / 2; }

    // Returns the lowest free slot, or nullptr when the table is full. In that case the create
    // record is dropped, and later selects of that index find nothing.
    TMfObject* NewObject() {
        for (TMfObject& o : FObjects)
            if (o.Kind == TMfObject::okNone) return &o;
        return nullptr;
    }

    std::vector<TMfPoint> Points(const TRec& r, size_t firstParam, uint32_t count) {
        // Each point is two int16 values, x then y, 4 bytes in all; all count points must fit in
        // the record.
        r.NeedArray(6 + 2 * firstParam, count, 4);
        std::vector<TMfPoint> pts(count);
        for (uint32_t i = 0; i < count; ++i)
            pts[i] = {double(P(r, firstParam + 2 * i)), double(P(r, firstParam + 2 * i + 1))};
        return pts;
    }

    std::u16string Latin1(const TRec& r, size_t off, size_t n) {
        r.NeedArray(off, n, 1);
        std::u16string s;
        s.reserve(n);
        // Each byte becomes the code unit of the same value, which is Latin-1 decoding.
        for (size_t i = 0; i < n; ++i) s.push_back(char16_t(r.U8(off + i)));
        return s;
    }

    // DIB blits: rop, source rectangle, destination rectangle, the bitmap
    // from param `dib` on (word offset), and whether the source row counts
    // from the DIB's stored first row.
    void Dib(const TRec& r, size_t dibParam, uint32_t rop, double sx, double sy, double sw, double sh, double x,
             double y, double w, double h, bool dibOrigin, bool paletteIndexes) {
        // The DIB starts at word offset dibParam; a record that ends there draws nothing.
        const size_t off = 6 + 2 * dibParam;
        if (off >= r.N) return;
        const TRec dib{r.P + off, r.N - off};
        const uint32_t hs = dib.U32(0);
        // Header plus colour table: everything before the pixels.
        size_t headerBytes = hs;
        if (hs >= 40) {
            const uint16_t bpp = dib.U16(14);
            const uint32_t compression = dib.U32(16), used = dib.U32(32);
            // A bitmap of 8 bits per pixel or fewer has 2^bpp colour-table entries, fewer when
            // used is non-zero. A larger used count still wins: for bpp 4 with used 20, the count
            // is 20, not 16. The count is capped at 65536. Entries are 2 bytes as palette indexes,
            // otherwise 4 bytes. For example, bpp 8 with used 0 takes 40 + 256 × 4 = 1064 bytes.
            uint64_t colours = bpp <= 8 ? (used ? std::min<uint64_t>(used, 1u << bpp) : (1u << bpp)) : 0;
            if (bpp <= 8 && used > colours) colours = used;
            headerBytes += size_t(std::min<uint64_t>(colours, 1 << 16)) * (paletteIndexes ? 2 : 4);
            // A 40-byte header with bit-field compression is followed by three 32-bit masks, which
            // adds 12 bytes.
            if (compression == 3 && hs == 40) headerBytes += 12;
        } else if (hs == 12) {
            const uint16_t bpp = dib.U16(10);
            // The 12-byte core header stores bpp at byte 10 and uses 3-byte colour entries. For
            // example, bpp 8 gives 12 + 768 bytes.
            headerBytes += bpp <= 8 ? size_t(3) << bpp : 0;
        } else {
            // Any other header size is skipped without drawing.
            return;
        }
        if (headerBytes > dib.N) return;
        TBitmap32 pic;
        bool bottomUp, alpha;
        if (!DecodeDib(dib, 0, headerBytes, headerBytes, dib.N - headerBytes, paletteIndexes, FCanvas, pic, bottomUp,
                       alpha))
            return;
        // A negative source extent is made positive, and the mirroring moves to the destination.
        // For example, sx 10, sw -4, x 100, w 50 become sx 6, sw 4, x 150, w -50.
        if (sw < 0) sx += sw, sw = -sw, x += w, w = -w;
        if (sh < 0) sy += sh, sh = -sh, y += h, h = -h;
        // When the source row counts from the stored first row of a bottom-up DIB, it is turned
        // into a row of the top-down result. For example, with height 100, sy 10 and sh 20, sy
        // becomes 70.
        if (dibOrigin && bottomUp) sy = pic.Height() - sy - sh;
        const TRect src(int(sx), int(sy), int(sx + sw), int(sy + sh));
        FCanvas.StretchPicture(pic, src, x, y, w, h, rop, false, 255);
    }

    void Record(uint16_t fn, const TRec& r) {
        TMetafileCanvas& c = FCanvas;
        // Only the low byte of the function is compared.
        switch (fn & 0xFF) {
        case Fn(U_WMR_SETBKCOLOR): S().BkColor = ColorRefTo32(PU32(r, 0)); break;
        case Fn(U_WMR_SETBKMODE): S().BkMode = PU(r, 0); break;
        case Fn(U_WMR_SETMAPMODE): c.SetMapMode(PU(r, 0)); break;
        case Fn(U_WMR_SETROP2): {
            const uint16_t m = PU(r, 0);
            // ROP2 codes outside 1 to 16 leave the current mode unchanged.
            if (m >= 1 && m <= 16) S().Rop2 = m;
            break;
        }
        case Fn(U_WMR_SETPOLYFILLMODE): S().PolyFillMode = PU(r, 0); break;
        case Fn(U_WMR_SETTEXTCOLOR): S().TextColor = ColorRefTo32(PU32(r, 0)); break;
        case Fn(U_WMR_SETWINDOWORG): c.SetWindowOrg({double(P(r, 1)), double(P(r, 0))}); break;
        case Fn(U_WMR_SETWINDOWEXT): c.SetWindowExt({double(P(r, 1)), double(P(r, 0))}); break;
        case Fn(U_WMR_SETVIEWPORTORG): c.SetViewportOrg({double(P(r, 1)), double(P(r, 0))}); break;
        case Fn(U_WMR_SETVIEWPORTEXT): c.SetViewportExt({double(P(r, 1)), double(P(r, 0))}); break;
        case Fn(U_WMR_OFFSETWINDOWORG):
            // The offsets are added to the current origin, using the last-first order of the
            // parameters (y is P 0, x is P 1).
            c.SetWindowOrg({S().WindowOrg.X + P(r, 1), S().WindowOrg.Y + P(r, 0)});
            break;
        case Fn(U_WMR_OFFSETVIEWPORTORG):
            c.SetViewportOrg({S().ViewportOrg.X + P(r, 1), S().ViewportOrg.Y + P(r, 0)});
            break;
        case Fn(U_WMR_SCALEWINDOWEXT):
        case Fn(U_WMR_SCALEVIEWPORTEXT): {
            // Each extent is scaled by its numerator over its denominator. For example, a window
            // extent of 1000 with xn 1 and xd 2 becomes 500. A zero denominator skips the record.
            const double yd = P(r, 0), yn = P(r, 1), xd = P(r, 2), xn = P(r, 3);
            if (xd == 0 || yd == 0) break;
            const bool view = (fn & 0xFF) == Fn(U_WMR_SCALEVIEWPORTEXT);
            TMfPoint e = view ? S().ViewportExt : S().WindowExt;
            e = {e.X * xn / xd, e.Y * yn / yd};
            if (view) c.SetViewportExt(e);
            else c.SetWindowExt(e);
            break;
        }
        case Fn(U_WMR_LINETO): c.LineTo({double(P(r, 1)), double(P(r, 0))}); break;
        case Fn(U_WMR_MOVETO): c.MoveTo({double(P(r, 1)), double(P(r, 0))}); break;
        case Fn(U_WMR_EXCLUDECLIPRECT): c.ExcludeClipRect(P(r, 3), P(r, 2), P(r, 1), P(r, 0)); break;
        case Fn(U_WMR_INTERSECTCLIPRECT): c.IntersectClipRect(P(r, 3), P(r, 2), P(r, 1), P(r, 0)); break;
        case Fn(U_WMR_ARC):
        case Fn(U_WMR_PIE):
        case Fn(U_WMR_CHORD): {
            const uint8_t k = fn & 0xFF;
            c.Arc(k == Fn(U_WMR_ARC) ? TMetafileCanvas::akArc
                  : k == Fn(U_WMR_PIE) ? TMetafileCanvas::akPie
                                       : TMetafileCanvas::akChord,
                  P(r, 7), P(r, 6), P(r, 5), P(r, 4), {double(P(r, 3)), double(P(r, 2))},
                  {double(P(r, 1)), double(P(r, 0))});
            break;
        }
        case Fn(U_WMR_ELLIPSE): c.Ellipse(P(r, 3), P(r, 2), P(r, 1), P(r, 0)); break;
        case Fn(U_WMR_RECTANGLE): c.Rectangle(P(r, 3), P(r, 2), P(r, 1), P(r, 0)); break;
        case Fn(U_WMR_ROUNDRECT): c.RoundRect(P(r, 5), P(r, 4), P(r, 3), P(r, 2), P(r, 1), P(r, 0)); break;
        case Fn(U_WMR_PATBLT): c.PatBlt(P(r, 5), P(r, 4), P(r, 3), P(r, 2), PU32(r, 0)); break;
        case Fn(U_WMR_SAVEDC): c.SaveDC(); break;
        case Fn(U_WMR_SETPIXEL): c.SetPixel({double(P(r, 3)), double(P(r, 2))}, ColorRefTo32(PU32(r, 0))); break;
        case Fn(U_WMR_OFFSETCLIPRGN): c.OffsetClip({double(P(r, 1)), double(P(r, 0))}); break;
        case Fn(U_WMR_TEXTOUT): {
            const uint16_t n = PU(r, 0);
            // The string is padded to whole words, and y then x follow it. For example, n 5 takes
            // 3 words, so y is parameter 4 and x is parameter 5.
            const size_t words = (size_t(n) + 1) / 2;
            const std::u16string s = Latin1(r, 8, n);
            c.TextOut({double(P(r, 1 + words + 1)), double(P(r, 1 + words))}, s, {}, 0, nullptr);
            break;
        }
        case Fn(U_WMR_EXTTEXTOUT): {
            const double y = P(r, 0), x = P(r, 1);
            const uint16_t n = PU(r, 2), options = PU(r, 3);
            size_t at = 4;
            double rect[4];
            // A clipping rectangle (four words) comes before the string only when the options ask
            // for opaque or clipped output.
            const bool hasRect = options & (U_ETO_OPAQUE | U_ETO_CLIPPED);
            if (hasRect) {
                for (int i = 0; i < 4; ++i) rect[i] = P(r, at + size_t(i));
                at += 4;
            }
            const std::u16string s = Latin1(r, 6 + 2 * at, n);
            at += (size_t(n) + 1) / 2;
            std::vector<double> dx;
            // The spacing array is used only if all n values fit after the padded string;
            // otherwise the text is drawn with no spacing.
            if (Params(r) >= at + n)
                for (size_t i = 0; i < n; ++i) dx.push_back(P(r, at + i));
            c.TextOut({x, y}, s, dx, options, hasRect ? rect : nullptr);
            break;
        }
        case Fn(U_WMR_POLYGON):
        case Fn(U_WMR_POLYLINE): {
            // Parameter 0 is the point count, and the points follow.
            std::vector<TMfPoint> pts = Points(r, 1, PU(r, 0));
            if ((fn & 0xFF) == Fn(U_WMR_POLYGON)) c.PolyPolygon({pts});
            else c.Polyline(pts);
            break;
        }
        case Fn(U_WMR_POLYPOLYGON): {
            const uint16_t n = PU(r, 0);
            // The table of n per-polygon point counts must fit before it is read. The points start
            // right after it, at parameter 1 + n.
            r.NeedArray(8, n, 2);
            size_t at = 1 + n;
            std::vector<std::vector<TMfPoint>> polys;
            for (uint16_t i = 0; i < n; ++i) {
                const uint16_t k = PU(r, 1 + i);
                polys.push_back(Points(r, at, k));
                at += 2 * size_t(k);
            }
            c.PolyPolygon(polys);
            break;
        }
        case Fn(U_WMR_RESTOREDC): c.RestoreDC(P(r, 0)); break;
        case Fn(U_WMR_SELECTOBJECT): {
            const uint16_t i = PU(r, 0);
            // An index outside the table is ignored. A free or okOther slot selects nothing.
            if (i >= FObjects.size()) break;
            const TMfObject& o = FObjects[i];
            switch (o.Kind) {
            case TMfObject::okPen: S().Pen = o.Pen; break;
            case TMfObject::okBrush: S().Brush = o.Brush; break;
            case TMfObject::okFont: S().Font = o.Font; break;
            default: break;
            }
            break;
        }
        case Fn(U_WMR_DELETEOBJECT): {
            const uint16_t i = PU(r, 0);
            // Deleting an entry frees the slot for the next create record.
            if (i < FObjects.size()) FObjects[i] = TMfObject();
            break;
        }
        case Fn(U_WMR_SETTEXTALIGN): S().TextAlign = PU(r, 0); break;
        case Fn(U_WMR_CREATEPENINDIRECT):
            if (TMfObject* o = NewObject()) {
                o->Kind = TMfObject::okPen;
                // Only the low nibble of the style is kept. The width is parameter 1, and a
                // negative width becomes 0. The colour is the 32-bit value at parameter 3.
                o->Pen.Style = PU(r, 0) & 0x0F;
                o->Pen.Width = std::max<int>(0, P(r, 1));
                o->Pen.Color = ColorRefTo32(PU32(r, 3));
            }
            break;
        case Fn(U_WMR_CREATEBRUSHINDIRECT):
            if (TMfObject* o = NewObject()) {
                o->Kind = TMfObject::okBrush;
                const uint16_t style = PU(r, 0);
                // BS_NULL becomes style 1 and BS_HATCHED becomes style 2; every other style is
                // treated as solid. The hatch index is capped at 5.
                o->Brush.Style = style == U_BS_NULL ? 1 : style == U_BS_HATCHED ? 2 : 0;
                o->Brush.Color = ColorRefTo32(PU32(r, 1));
                o->Brush.Hatch = std::min<int>(PU(r, 3), 5);
            }
            break;
        case Fn(U_WMR_CREATEFONTINDIRECT):
            if (TMfObject* o = NewObject()) {
                o->Kind = TMfObject::okFont;
                TMfFont& f = o->Font;
                // Height, width and escapement are parameters 0 to 2, and weight is parameter 4.
                // Italic, underline and strike-out are bytes 16 to 18.
                f.Height = P(r, 0);
                f.Width = P(r, 1);
                f.Escapement = P(r, 2);
                f.Weight = P(r, 4);
                f.Italic = r.U8(16) != 0;
                f.Underline = r.U8(17) != 0;
                f.StrikeOut = r.U8(18) != 0;
                // The face name is read from byte 24, for at most 32 bytes, up to the first zero
                // or the record's end. Bytes of 0x80 or above become '?'.
                for (size_t i = 24; i < r.N && i < 24 + 32; ++i) {
                    const uint8_t ch = r.U8(i);
                    if (!ch) break;
                    f.Face.push_back(char(ch < 0x80 ? ch : '?'));
                }
            }
            break;
        case Fn(U_WMR_DIBCREATEPATTERNBRUSH):
            if (TMfObject* o = NewObject()) {
                o->Kind = TMfObject::okBrush;
                o->Brush.Style = 0;
                // The brush starts as solid grey and keeps that if the DIB is missing, cannot be
                // decoded or goes over the pattern budget.
                o->Brush.Color = 0xFF808080u;
                const size_t off = 10;
                if (off < r.N) {
                    // The DIB follows the style word and the usage word; a usage of 1 means
                    // palette indexes.
                    const TRec dib{r.P + off, r.N - off};
                    const uint32_t hs = dib.Has(0, 4) ? dib.U32(0) : 0;
                    if (hs >= 40 && hs <= dib.N) {
                        const uint16_t bpp = dib.U16(14);
                        const uint32_t used = dib.U32(32);
                        // Unlike Dib, this count is capped at 256 entries, and each entry is
                        // always 4 bytes.
                        const uint64_t colours = bpp <= 8 ? (used ? std::min<uint64_t>(used, 256) : (1u << bpp)) : 0;
                        const size_t head = hs + size_t(colours) * 4;
                        auto pic = std::make_shared<TBitmap32>();
                        bool bottomUp, alpha;
                        if (head <= dib.N &&
                            DecodeDib(dib, 0, head, head, dib.N - head, PU(r, 1) == 1, FCanvas, *pic, bottomUp, alpha) &&
                            (FPatternPixels += pic->PixelCount()) <= kMaxPatternPixels) {
                            o->Brush.Style = 3;
                            o->Brush.Pattern = std::move(pic);
                        }
                    }
                }
            }
            break;
        case Fn(U_WMR_CREATEPALETTE):
        case Fn(U_WMR_CREATEPATTERNBRUSH):
        case Fn(U_WMR_CREATEREGION):
        case Fn(U_WMR_CREATEBITMAP):
        case Fn(U_WMR_CREATEBITMAPINDIRECT):
            // Kept in the table so that later objects land in their slots.
            if (TMfObject* o = NewObject()) o->Kind = TMfObject::okOther;
            break;
        case Fn(U_WMR_DIBSTRETCHBLT): {
            // With a bitmap: rop, srcH, srcW, ySrc, xSrc, dstH, dstW, yDst, xDst, DIB.
            const uint32_t rop = PU32(r, 0);
            // A record of at most 11 parameters has no bitmap and fills the destination with the
            // raster operation.
            if (r.N <= 6 + 2 * 11) { // without one: a reserved word before the destination
                c.PatBlt(P(r, 10), P(r, 9), P(r, 8), P(r, 7), rop);
                break;
            }
            // Source and destination each have their own size; the DIB starts at parameter 10.
            Dib(r, 10, rop, P(r, 5), P(r, 4), P(r, 3), P(r, 2), P(r, 9), P(r, 8), P(r, 7), P(r, 6), false, false);
            break;
        }
        case Fn(U_WMR_DIBBITBLT): {
            // With a bitmap: rop, ySrc, xSrc, height, width, yDst, xDst, DIB.
            const uint32_t rop = PU32(r, 0);
            if (r.N <= 6 + 2 * 9) { // without one: a reserved word after the source corner
                c.PatBlt(P(r, 8), P(r, 7), P(r, 6), P(r, 5), rop);
                break;
            }
            // There is one size, so the source and the destination are the same size; the DIB
            // starts at parameter 8.
            Dib(r, 8, rop, P(r, 3), P(r, 2), P(r, 5), P(r, 4), P(r, 7), P(r, 6), P(r, 5), P(r, 4), false, false);
            break;
        }
        case Fn(U_WMR_STRETCHDIB): {
            // rop, usage, srcH, srcW, ySrc, xSrc, dstH, dstW, yDst, xDst, DIB.
            const uint32_t rop = PU32(r, 0);
            // The source row here counts from the DIB's stored first row. A usage of 1 means
            // palette indexes.
            Dib(r, 11, rop, P(r, 6), P(r, 5), P(r, 4), P(r, 3), P(r, 10), P(r, 9), P(r, 8), P(r, 7), true,
                PU(r, 2) == 1);
            break;
        }
        case Fn(U_WMR_SETDIBTODEV): {
            // usage, scanCount, startScan, ySrc, xSrc, height, width, yDst, xDst, DIB.
            Dib(r, 9, U_SRCCOPY, P(r, 4), P(r, 3), P(r, 6), P(r, 5), P(r, 8), P(r, 7), P(r, 6), P(r, 5), true,
                PU(r, 0) == 1);
            // The bitmap is always copied (SRCCOPY). The scan-line parameters are not read, and
            // the source and destination are the same size.
            break;
        }
        default: break;
        }
    }

    const std::vector<uint8_t>& FBytes;
    const TMetafileInfo& FInfo;
    TMetafileCanvas& FCanvas;
    const TMetafilePlayOptions& FOptions;
    std::vector<TMfObject> FObjects;
    // Limits the pixels of all pattern brushes made during one playback against kMaxPatternPixels.
    int64_t FPatternPixels = 0; // of every pattern brush made so far
};

} // namespace

int64_t PlayWindowsRecords(const std::vector<uint8_t>& bytes, const TMetafileInfo& info, TMetafileCanvas& canvas,
                           const TMetafilePlayOptions& options) {
    // Each call makes a new player, so the object table and the pattern budget start empty.
    return TWmfPlayer(bytes, info, canvas, options).Run();
}

bool CheckWindowsRecords(const std::vector<uint8_t>& bytes, const TMetafileInfo& info) {
    // Walks the records the same way as playback, but with no record limit and without drawing.
    size_t pos = info.HeaderSize;
    const size_t end = bytes.size();
    int64_t count = 0;
    while (pos + 6 <= end) {
        TRec r{bytes.data() + pos, end - pos};
        const uint64_t size = uint64_t(r.U32(0)) * 2;
        const uint16_t fn = r.U16(4);
        if (size < 6 || size > end - pos) return false;
        // libuemf's size check of the record against the data's end.
        if (!U_WMRRECSAFE_get(reinterpret_cast<const char*>(bytes.data() + pos),
                              reinterpret_cast<const char*>(bytes.data() + end)))
            return false;
        ++count;
        pos += size_t(size);
        // The end record ends the walk as a valid file, even if bytes follow it.
        if (fn == 0) return true;
    }
    // Data that runs out before an end record still passes if it held at least one record. A file
    // with no records fails.
    return count > 0;
}

} // namespace orlenza
