// The metafile player: one small picture per record family, written with
// libuemf's writer, played into a 100 x 100 target (the 1000-pixel
// reference frame maps at a tenth) and checked at pixels whose expected
// colour follows from the records by hand; then the mapping, clipping,
// overrides, text, bitmaps, Windows metafiles, and hostile input.
#include "base/error.h"
#include "metafile/emf_builder.h"
#include "metafile/metafile_player.h"
#include "text/fixed_font.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace orlenza {
namespace {

using test::TEmfBuilder;

constexpr TColor32 kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u, kClear = 0;

TBitmap32 Render(const std::vector<uint8_t>& bytes, const TMetafilePlayOptions& options = {}, int w = 100,
                 int h = 100) {
    TMetafilePicture p(bytes);
    TBitmap32 b;
    RenderMetafile(p, b, w, h, options);
    return b;
}

TColor32 At(const TBitmap32& b, int x, int y) { return b.ScanLine(y)[x]; }

// A red-filled figure without outline, then the probes.
struct TFillCase {
    const char* Name;
    std::function<void(TEmfBuilder&)> Draw;
    std::vector<std::pair<TPoint, TColor32>> Probes;
};

TEST(MetafilePlayer, FilledFiguresOfEveryFamilyLandWhereTheirRecordsPutThem) {
    const std::vector<TFillCase> cases = {
        {"rectangle", [](TEmfBuilder& e) { e.Add(U_EMRRECTANGLE_set(TEmfBuilder::Rect(200, 200, 800, 600))); },
         {{{50, 40}, kRed}, {{21, 21}, kRed}, {{50, 70}, kClear}, {{10, 10}, kClear}}},
        {"polygon", [](TEmfBuilder& e) { e.Polygon({{0, 0}, {1000, 0}, {0, 1000}}); },
         {{{10, 10}, kRed}, {{40, 40}, kRed}, {{60, 60}, kClear}, {{70, 20}, kRed}}},
        {"ellipse", [](TEmfBuilder& e) { e.Add(U_EMRELLIPSE_set(TEmfBuilder::Rect(0, 0, 1000, 1000))); },
         {{{50, 50}, kRed}, {{50, 2}, kRed}, {{5, 5}, kClear}, {{95, 95}, kClear}}},
        {"rounded rectangle",
         [](TEmfBuilder& e) { e.Add(U_EMRROUNDRECT_set(TEmfBuilder::Rect(0, 0, 1000, 1000), sizel_set(600, 600))); },
         {{{50, 50}, kRed}, {{50, 1}, kRed}, {{3, 3}, kClear}, {{1, 50}, kRed}}},
        {"pie (the quarter counter-clockwise from east to north)",
         [](TEmfBuilder& e) {
             e.Add(U_EMRPIE_set(TEmfBuilder::Rect(0, 0, 1000, 1000), pointl_set(1000, 500), pointl_set(500, 0)));
         },
         {{{70, 30}, kRed}, {{30, 30}, kClear}, {{70, 70}, kClear}, {{30, 70}, kClear}}},
        {"chord", [](TEmfBuilder& e) {
             e.Add(U_EMRCHORD_set(TEmfBuilder::Rect(0, 0, 1000, 1000), pointl_set(1000, 500), pointl_set(0, 500)));
         },
         {{{50, 20}, kRed}, {{50, 80}, kClear}}},
        {"poly-polygon, alternate: the inner square is a hole",
         [](TEmfBuilder& e) {
             U_POINTL pts[8] = {{100, 100}, {900, 100}, {900, 900}, {100, 900},
                                {300, 300}, {700, 300}, {700, 700}, {300, 700}};
             uint32_t counts[2] = {4, 4};
             e.Add(U_EMRPOLYPOLYGON_set(TEmfBuilder::Rect(0, 0, 0, 0), 2, counts, 8, pts));
         },
         {{{20, 50}, kRed}, {{50, 50}, kClear}, {{5, 5}, kClear}}},
        {"poly-polygon, winding: no hole",
         [](TEmfBuilder& e) {
             e.Add(U_EMRSETPOLYFILLMODE_set(U_WINDING));
             U_POINTL pts[8] = {{100, 100}, {900, 100}, {900, 900}, {100, 900},
                                {300, 300}, {700, 300}, {700, 700}, {300, 700}};
             uint32_t counts[2] = {4, 4};
             e.Add(U_EMRPOLYPOLYGON_set(TEmfBuilder::Rect(0, 0, 0, 0), 2, counts, 8, pts));
         },
         {{{20, 50}, kRed}, {{50, 50}, kRed}}},
        {"path of lines and a curve, filled",
         [](TEmfBuilder& e) {
             e.Add(U_EMRBEGINPATH_set());
             e.Add(U_EMRMOVETOEX_set(pointl_set(100, 100)));
             e.Add(U_EMRLINETO_set(pointl_set(900, 100)));
             U_POINTL c[3] = {{900, 900}, {100, 900}, {100, 500}};
             e.Add(U_EMRPOLYBEZIERTO_set(TEmfBuilder::Rect(0, 0, 0, 0), 3, c));
             e.Add(U_EMRCLOSEFIGURE_set());
             e.Add(U_EMRENDPATH_set());
             e.Add(U_EMRFILLPATH_set(TEmfBuilder::Rect(0, 0, 0, 0)));
         },
         {{{50, 30}, kRed}, {{85, 15}, kRed}, {{5, 5}, kClear}, {{5, 95}, kClear}}},
        {"a path only records: nothing is drawn until it is filled",
         [](TEmfBuilder& e) {
             e.Add(U_EMRBEGINPATH_set());
             e.Add(U_EMRRECTANGLE_set(TEmfBuilder::Rect(0, 0, 1000, 1000)));
             e.Add(U_EMRENDPATH_set());
         },
         {{{50, 50}, kClear}}},
    };
    for (const TFillCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TEmfBuilder e;
        e.NullPen();
        e.Brush(U_BS_SOLID, TEmfBuilder::Rgb(255, 0, 0));
        c.Draw(e);
        TBitmap32 b = Render(e.Finish());
        for (auto& [p, col] : c.Probes) EXPECT_EQ(At(b, p.X, p.Y), col) << p.X << "," << p.Y;
    }
}

TEST(MetafilePlayer, PensDrawWideLinesHairlinesDashesAndNothingWhenNull) {
    auto line = [](uint32_t style, int width, double hair, bool nullBrush = true) {
        TEmfBuilder e;
        if (nullBrush) e.Add(selectobject_set(U_NULL_BRUSH, e.Handles()));
        e.Pen(style, width, TEmfBuilder::Rgb(0, 0, 255));
        U_POINTL pts[2] = {{0, 500}, {1000, 500}};
        e.Add(U_EMRPOLYLINE_set(TEmfBuilder::Rect(0, 0, 0, 0), 2, pts));
        TMetafilePlayOptions o;
        o.HairlineWidth = hair;
        return Render(e.Finish(), o);
    };
    auto inkRows = [](const TBitmap32& b, int x) {
        int n = 0;
        for (int y = 0; y < b.Height(); ++y) n += At(b, x, y) >> 24 ? 1 : 0;
        return n;
    };
    // 100 logical units are 10 target pixels (rows 45..55).
    TBitmap32 wide = line(U_PS_SOLID, 100, 1);
    EXPECT_EQ(At(wide, 50, 46), kBlue);
    EXPECT_EQ(At(wide, 50, 54), kBlue);
    EXPECT_EQ(At(wide, 50, 43), kClear);
    EXPECT_EQ(inkRows(wide, 50), 10);
    // A width-0 pen is one output pixel however the picture is scaled; three
    // target pixels stand for one when the target is oversampled.
    EXPECT_LE(inkRows(line(U_PS_SOLID, 0, 1), 50), 2);
    const int hair3 = inkRows(line(U_PS_SOLID, 0, 3), 50);
    EXPECT_GE(hair3, 3);
    EXPECT_LE(hair3, 4);
    // Dashes leave gaps along the line; a null pen draws nothing.
    TBitmap32 dashed = line(U_PS_DASH, 0, 1);
    int gaps = 0;
    for (int x = 1; x < 99; ++x) gaps += (At(dashed, x, 50) >> 24) == 0 ? 1 : 0;
    EXPECT_GT(gaps, 5);
    EXPECT_LT(gaps, 60);
    EXPECT_EQ(inkRows(line(U_PS_NULL, 100, 1), 50), 0);
}

TEST(MetafilePlayer, MappingModesWorldTransformAndSavedStates) {
    TEmfBuilder e;
    e.NullPen();
    e.Brush(U_BS_SOLID, TEmfBuilder::Rgb(255, 0, 0));
    // Window 10 x 10 over the whole 1000-pixel frame: one unit is 10 target pixels.
    e.Add(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC));
    e.Add(U_EMRSETWINDOWEXTEX_set(sizel_set(10, 10)));
    e.Add(U_EMRSETVIEWPORTEXTEX_set(sizel_set(1000, 1000)));
    e.Add(U_EMRSAVEDC_set());
    // Moved by (5, 0) units: the square (0,0)-(2,2) lands at 50..70, 0..20.
    e.Add(U_EMRSETWORLDTRANSFORM_set(xform_set(1, 0, 0, 1, 5, 0)));
    e.Add(U_EMRRECTANGLE_set(TEmfBuilder::Rect(0, 0, 2, 2)));
    e.Add(U_EMRRESTOREDC_set(-1));
    // Back to no world transform, in blue at (0, 5).
    e.Brush(U_BS_SOLID, TEmfBuilder::Rgb(0, 0, 255));
    e.Add(U_EMRRECTANGLE_set(TEmfBuilder::Rect(0, 5, 2, 7)));
    // Metric mode: 0.1 mm units, y upwards from the viewport origin.
    e.Add(U_EMRSETMAPMODE_set(U_MM_LOMETRIC));
    e.Add(U_EMRSETVIEWPORTORGEX_set(pointl_set(0, 1000)));
    e.Brush(U_BS_SOLID, TEmfBuilder::Rgb(0, 255, 0));
    e.Add(U_EMRRECTANGLE_set(TEmfBuilder::Rect(800, 100, 1000, 200))); // x 80..100 mm, y 10..20 mm up
    TBitmap32 b = Render(e.Finish());
    EXPECT_EQ(At(b, 60, 10), kRed);
    EXPECT_EQ(At(b, 10, 10), kClear);
    EXPECT_EQ(At(b, 10, 60), kBlue);
    EXPECT_EQ(At(b, 90, 85), kGreen);
    EXPECT_EQ(At(b, 90, 75), kClear);
}

TEST(MetafilePlayer, ClippingByRectanglesPathsAndRegions) {
    struct TClipCase {
        const char* Name;
        std::function<void(TEmfBuilder&)> Clip;
        std::vector<std::pair<TPoint, bool>> Inked;
    };
    const std::vector<TClipCase> cases = {
        {"intersect", [](TEmfBuilder& e) { e.Add(U_EMRINTERSECTCLIPRECT_set(TEmfBuilder::Rect(0, 0, 500, 500))); },
         {{{25, 25}, true}, {{75, 25}, false}, {{25, 75}, false}}},
        {"exclude", [](TEmfBuilder& e) { e.Add(U_EMREXCLUDECLIPRECT_set(TEmfBuilder::Rect(0, 0, 500, 500))); },
         {{{25, 25}, false}, {{75, 25}, true}, {{75, 75}, true}}},
        {"path (an ellipse)",
         [](TEmfBuilder& e) {
             e.Add(U_EMRBEGINPATH_set());
             e.Add(U_EMRELLIPSE_set(TEmfBuilder::Rect(0, 0, 1000, 1000)));
             e.Add(U_EMRENDPATH_set());
             e.Add(U_EMRSELECTCLIPPATH_set(U_RGN_COPY));
         },
         {{{50, 50}, true}, {{3, 3}, false}, {{97, 97}, false}}},
        {"region, then the clip saved and restored around a narrower one",
         [](TEmfBuilder& e) {
             U_RECTL r[2] = {TEmfBuilder::Rect(0, 0, 300, 1000), TEmfBuilder::Rect(700, 0, 1000, 1000)};
             PU_RGNDATA rd = rgndata_set(rgndataheader_set(2, TEmfBuilder::Rect(0, 0, 1000, 1000)), r);
             e.Add(U_EMREXTSELECTCLIPRGN_set(U_RGN_COPY, rd));
             free(rd);
             e.Add(U_EMRSAVEDC_set());
             e.Add(U_EMRINTERSECTCLIPRECT_set(TEmfBuilder::Rect(0, 0, 100, 100)));
             e.Add(U_EMRRESTOREDC_set(-1));
         },
         {{{15, 50}, true}, {{50, 50}, false}, {{85, 50}, true}}},
    };
    for (const TClipCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TEmfBuilder e;
        e.NullPen();
        e.Brush(U_BS_SOLID, TEmfBuilder::Rgb(255, 0, 0));
        c.Clip(e);
        e.Add(U_EMRRECTANGLE_set(TEmfBuilder::Rect(0, 0, 1000, 1000)));
        TBitmap32 b = Render(e.Finish());
        for (auto& [p, inked] : c.Inked) EXPECT_EQ(At(b, p.X, p.Y) == kRed, inked) << p.X << "," << p.Y;
    }
}

TEST(MetafilePlayer, HatchedBrushesDrawLinesOnTheBackgroundMode) {
    for (int opaque : {0, 1}) {
        TEmfBuilder e;
        e.NullPen();
        e.Add(U_EMRSETBKMODE_set(opaque ? U_OPAQUE : U_TRANSPARENT));
        e.Add(U_EMRSETBKCOLOR_set(TEmfBuilder::Rgb(0, 255, 0)));
        e.Brush(U_BS_HATCHED, TEmfBuilder::Rgb(255, 0, 0), U_HS_HORIZONTAL);
        e.Add(U_EMRRECTANGLE_set(TEmfBuilder::Rect(0, 0, 1000, 1000)));
        // One reference pixel in eight is a line: at a tenth, every row of
        // the 100-pixel target is either line or gap, and lines come one
        // row in eight or so.
        TBitmap32 b = Render(e.Finish(), {}, 1000, 1000);
        int lines = 0, gaps = 0, other = 0;
        for (int y = 0; y < 1000; ++y) {
            const TColor32 c = At(b, 500, y);
            if (c == kRed) ++lines;
            else if (c == (opaque ? kGreen : kClear)) ++gaps;
            else ++other;
        }
        EXPECT_EQ(lines, 125);
        EXPECT_EQ(gaps, 875);
        EXPECT_EQ(other, 0);
    }
}

TEST(MetafilePlayer, OverridesReplacePensAndBrushesOnly) {
    TEmfBuilder e;
    e.Pen(U_PS_SOLID, 100, TEmfBuilder::Rgb(0, 0, 255));
    e.Brush(U_BS_SOLID, TEmfBuilder::Rgb(255, 0, 0));
    e.Add(U_EMRRECTANGLE_set(TEmfBuilder::Rect(100, 100, 500, 500)));
    e.Add(selectobject_set(U_NULL_BRUSH, e.Handles())); // the override fills it all the same
    e.Add(U_EMRRECTANGLE_set(TEmfBuilder::Rect(600, 600, 900, 900)));
    // Text colour is not the pen's.
    e.Add(U_EMRSETTEXTCOLOR_set(TEmfBuilder::Rgb(0, 255, 0)));
    e.Add(U_EMRSETBKMODE_set(U_TRANSPARENT));
    uint16_t face[32] = {'T', 0};
    uint32_t ih = 0;
    U_LOGFONT lf = logfont_set(-200, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, face);
    e.Add(extcreatefontindirectw_set(&ih, e.Handles(), reinterpret_cast<char*>(&lf), nullptr));
    e.Add(selectobject_set(ih, e.Handles()));
    e.Add(U_EMRSETTEXTALIGN_set(U_TA_BASELINE));
    uint16_t text[2] = {'I', 0};
    uint32_t advance[1] = {120};
    char* et = emrtext_set(pointl_set(600, 300), 1, 2, text, 0, TEmfBuilder::Rect(0, 0, 0, 0), advance);
    e.Add(U_EMREXTTEXTOUTW_set(TEmfBuilder::Rect(0, 0, 0, 0), U_GM_COMPATIBLE, 1, 1, reinterpret_cast<PU_EMRTEXT>(et)));
    free(et);
    const std::vector<uint8_t> bytes = e.Finish();

    TMetafilePlayOptions plain;
    plain.FaceFactory = test::FixedFontFactory();
    TBitmap32 a = Render(bytes, plain);
    EXPECT_EQ(At(a, 30, 30), kRed);   // fill
    EXPECT_EQ(At(a, 10, 30), kBlue);  // outline (x 5..15)
    EXPECT_EQ(At(a, 75, 75), kClear); // null brush
    EXPECT_EQ(At(a, 66, 25), kGreen); // the text's ink ("I": x 61..71, y 16..30)

    TMetafileOverridePen pen;
    pen.Color = 0x00FFFF;  // BGR: yellow
    pen.Width = 100;
    TMetafileOverrideBrush brush;
    brush.Color = 0xFF00FF; // BGR: magenta
    TMetafilePlayOptions over = plain;
    over.OverridePen = &pen;
    over.OverrideBrush = &brush;
    TBitmap32 b = Render(bytes, over);
    EXPECT_EQ(At(b, 30, 30), 0xFFFF00FFu);
    EXPECT_EQ(At(b, 10, 30), 0xFFFFFF00u);
    EXPECT_EQ(At(b, 75, 75), 0xFFFF00FFu);
    for (int y = 0; y < 50; ++y) // the text's area is drawn alike
        for (int x = 58; x < 100; ++x) EXPECT_EQ(At(a, x, y), At(b, x, y)) << x << "," << y;
}

TEST(MetafilePlayer, TextIsPlacedByAlignmentAdvancesAndEscapement) {
    auto run = [](uint32_t align, int escapement, std::vector<uint32_t> dx) {
        TEmfBuilder e;
        e.Add(U_EMRSETBKMODE_set(U_TRANSPARENT));
        e.Add(U_EMRSETTEXTALIGN_set(align));
        uint16_t face[32] = {'T', 0};
        uint32_t ih = 0;
        U_LOGFONT lf = logfont_set(-200, 0, escapement, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, face);
        e.Add(extcreatefontindirectw_set(&ih, e.Handles(), reinterpret_cast<char*>(&lf), nullptr));
        e.Add(selectobject_set(ih, e.Handles()));
        uint16_t text[3] = {'I', 'I', 0};
        // libuemf always writes advances: the font's own (120) unless given.
        if (dx.empty()) dx = {120, 120};
        char* et = emrtext_set(pointl_set(500, 500), 2, 2, text, 0, TEmfBuilder::Rect(0, 0, 0, 0), dx.data());
        e.Add(U_EMREXTTEXTOUTW_set(TEmfBuilder::Rect(0, 0, 0, 0), U_GM_COMPATIBLE, 1, 1, reinterpret_cast<PU_EMRTEXT>(et)));
        free(et);
        TMetafilePlayOptions o;
        o.FaceFactory = test::FixedFontFactory();
        return Render(e.Finish(), o);
    };
    auto ink = [](const TBitmap32& b, int x, int y) { return (At(b, x, y) >> 24) != 0; };
    // The fixed font at an em of 200 units (20 pixels): advance 12 pixels,
    // ink 1..11 pixels along and 14 pixels above the baseline.
    TBitmap32 base = run(U_TA_BASELINE, 0, {});
    EXPECT_TRUE(ink(base, 55, 45));
    EXPECT_TRUE(ink(base, 68, 45));
    EXPECT_FALSE(ink(base, 62, 45)); // between the glyphs
    EXPECT_FALSE(ink(base, 55, 52)); // below the baseline
    TBitmap32 top = run(U_TA_TOP, 0, {}); // the baseline an ascent (16 pixels) lower
    EXPECT_TRUE(ink(top, 55, 60));
    EXPECT_FALSE(ink(top, 55, 48));
    TBitmap32 right = run(U_TA_RIGHT | U_TA_BASELINE, 0, {}); // ends at x 50
    EXPECT_TRUE(ink(right, 30, 45));
    EXPECT_FALSE(ink(right, 55, 45));
    TBitmap32 spaced = run(U_TA_BASELINE, 0, {200, 200}); // the second glyph 20 pixels on
    EXPECT_TRUE(ink(spaced, 75, 45));
    EXPECT_FALSE(ink(spaced, 68, 45));
    TBitmap32 up = run(U_TA_BASELINE, 900, {}); // turned a quarter counter-clockwise: runs upwards
    EXPECT_TRUE(ink(up, 45, 45));
    EXPECT_TRUE(ink(up, 45, 30));
    EXPECT_FALSE(ink(up, 55, 45));
}

// A 2 x 2 bitmap, 24 bits, rows from the bottom: red, green / blue, white
// from the top left.
std::vector<uint8_t> DibPicture(uint32_t rop, bool topDown) {
    TEmfBuilder e;
    U_BITMAPINFOHEADER bh = bitmapinfoheader_set(2, topDown ? -2 : 2, 1, 24, U_BI_RGB, 16, 0, 0, 0, 0);
    PU_BITMAPINFO bi = bitmapinfo_set(bh, nullptr);
    // BGR triples, each row padded to 8 bytes.
    const uint8_t top[8] = {0, 0, 255, 0, 255, 0, 0, 0}, bottom[8] = {255, 0, 0, 255, 255, 255, 0, 0};
    uint8_t px[16];
    std::memcpy(px, topDown ? top : bottom, 8);
    std::memcpy(px + 8, topDown ? bottom : top, 8);
    e.Add(U_EMRSTRETCHDIBITS_set(TEmfBuilder::Rect(0, 0, 0, 0), pointl_set(0, 0), pointl_set(1000, 1000),
                                 pointl_set(0, 0), pointl_set(2, 2), U_DIB_RGB_COLORS, rop, bi, 16,
                                 reinterpret_cast<char*>(px)));
    free(bi);
    return e.Finish();
}

TEST(MetafilePlayer, BitmapsAreStretchedUprightWhicheverWayTheirRowsRun) {
    for (bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        TBitmap32 b = Render(DibPicture(U_SRCCOPY, topDown));
        EXPECT_EQ(At(b, 25, 25), kRed);
        EXPECT_EQ(At(b, 75, 25), kGreen);
        EXPECT_EQ(At(b, 25, 75), kBlue);
        EXPECT_EQ(At(b, 75, 75), 0xFFFFFFFFu);
    }
    // AND onto the clear target: white stays clear, the rest shows.
    TBitmap32 masked = Render(DibPicture(U_SRCAND, false));
    EXPECT_EQ(At(masked, 75, 75), kClear);
    EXPECT_EQ(At(masked, 25, 25), kRed);
}

TEST(MetafilePlayer, PlaceableWindowsMetafilesPlayTheirRecords) {
    // Built by hand: the placeable header (a box of 0..1000 at 1000 units per
    // inch), the standard header, a brush and a rectangle, the end.
    std::vector<uint8_t> b;
    auto u16 = [&](int v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(int(v & 0xFFFF));
        u16(int(v >> 16));
    };
    u32(0x9AC6CDD7), u16(0), u16(0), u16(0), u16(1000), u16(500), u16(1000), u32(0), u16(0);
    u16(1), u16(9), u16(0x300), u32(0), u16(2), u32(0), u16(0);
    u32(7), u16(0x02FC), u16(0), u32(0x0000FF), u16(0);        // CREATEBRUSHINDIRECT solid red
    u32(4), u16(0x012D), u16(0);                                // SELECTOBJECT 0
    u32(4), u16(0x0103), u16(8);                                // SETMAPMODE anisotropic
    u32(5), u16(0x020C), u16(100), u16(200);                    // SETWINDOWEXT y=100, x=200
    u32(7), u16(0x041B), u16(100), u16(200), u16(0), u16(100);  // RECTANGLE b, r, t, l: right half
    u32(3), u16(0);
    TMetafilePicture p(b);
    EXPECT_EQ(p.Info().Kind, mkWindows);
    EXPECT_EQ(p.Width(), 96); // one inch at the screen's 96 pixels per inch
    EXPECT_EQ(p.Height(), 48);
    TBitmap32 out;
    RenderMetafile(p, out, 100, 50);
    EXPECT_EQ(At(out, 75, 25), kRed);
    EXPECT_EQ(At(out, 25, 25), kClear);
}

TEST(MetafilePlayer, ReportedSizeIsTheFrameAtScreenResolution) {
    // 15610 x 7805 hundredths of a millimetre are 590 x 295 pixels at 96 dpi.
    TEmfBuilder e(1000, 0);
    std::vector<uint8_t> bytes = e.Finish();
    // The frame's right and bottom (offsets 32, 36).
    auto put = [&](size_t off, int32_t v) { std::memcpy(bytes.data() + off, &v, 4); };
    put(32, 15610);
    put(36, 7805);
    TMetafilePicture p(bytes);
    EXPECT_EQ(p.Width(), 590);
    EXPECT_EQ(p.Height(), 295);
}

TEST(MetafilePlayer, BrokenHeadersAreInvalidMetafiles) {
    TEmfBuilder e;
    e.Brush(U_BS_SOLID, TEmfBuilder::Rgb(255, 0, 0));
    const std::vector<uint8_t> good = e.Finish();
    auto patched = [&](size_t off, uint32_t v) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + off, &v, 4);
        return b;
    };
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> bad = {
        {"empty", {}},
        {"a PNG", {0x89, 'P', 'N', 'G', 13, 10, 26, 10}},
        {"cut inside the header", std::vector<uint8_t>(good.begin(), good.begin() + 60)},
        {"signature", patched(40, 0x12345678)},
        {"header size beyond the file", patched(4, 0x7FFFFFF0)},
        {"record size not a multiple of four", patched(good.size() - 20 + 4, 22)},
        {"absurd frame (kilometres)", patched(32, 2000000000)},
        {"no frame and no bounds", [&] {
             std::vector<uint8_t> b = patched(32, 0);
             uint32_t l = 5, r = 0;
             std::memcpy(b.data() + 8, &l, 4);
             std::memcpy(b.data() + 16, &r, 4);
             return b;
         }()},
    };
    for (auto& [name, bytes] : bad) {
        SCOPED_TRACE(name);
        try {
            TMetafilePicture p(bytes);
            ADD_FAILURE() << "accepted";
        } catch (const EdtpError& x) {
            EXPECT_STREQ(x.what(), "Invalid metafile");
        }
    }
}

TEST(MetafilePlayer, HostileRecordsEndOrSkipWithoutHarm) {
    // Object indexes beyond the table, a pen selected after its deletion, a
    // restore without a save, a poly-polygon whose counts exceed its points.
    TEmfBuilder e;
    e.Brush(U_BS_SOLID, TEmfBuilder::Rgb(255, 0, 0));
    e.Add(U_EMRSELECTOBJECT_set(5000));
    e.Add(U_EMRDELETEOBJECT_set(70000));
    e.Add(U_EMRRESTOREDC_set(-3));
    e.Add(U_EMRRECTANGLE_set(TEmfBuilder::Rect(0, 0, 500, 500)));
    U_POINTL pts[3] = {{0, 0}, {1000, 0}, {1000, 1000}};
    uint32_t counts[1] = {3};
    char* rec = U_EMRPOLYPOLYGON_set(TEmfBuilder::Rect(0, 0, 0, 0), 1, counts, 3, pts);
    std::memcpy(rec + 32, "\xFF\xFF\x00\x00", 4); // the count: 65535 points in a record of 3
    e.Add(rec);
    e.Add(U_EMRRECTANGLE_set(TEmfBuilder::Rect(500, 500, 1000, 1000)));
    std::vector<uint8_t> bytes = e.Finish();
    try {
        TBitmap32 b = Render(bytes);
        // Played up to the broken record at most.
        EXPECT_EQ(At(b, 25, 25), kRed);
        EXPECT_EQ(At(b, 75, 75), kClear);
    } catch (const EdtpError& x) {
        EXPECT_STREQ(x.what(), "Invalid metafile"); // refused by the record checks
    }

    // Every single-byte change of a small picture is read or refused, never a crash.
    TEmfBuilder f;
    f.Pen(U_PS_DASH, 30, TEmfBuilder::Rgb(0, 0, 255));
    f.Brush(U_BS_HATCHED, TEmfBuilder::Rgb(255, 0, 0), U_HS_CROSS);
    f.Add(U_EMRELLIPSE_set(TEmfBuilder::Rect(100, 100, 900, 900)));
    f.Add(U_EMRINTERSECTCLIPRECT_set(TEmfBuilder::Rect(0, 0, 500, 1000)));
    f.Polygon({{0, 0}, {1000, 500}, {0, 1000}});
    const std::vector<uint8_t> small = f.Finish();
    std::mt19937 rng(7);
    for (size_t i = 0; i < small.size(); ++i) {
        std::vector<uint8_t> m = small;
        m[i] = uint8_t(rng());
        try {
            Render(m, {}, 40, 40);
        } catch (const EdtpError&) {
        }
    }
}

TEST(MetafilePlayer, WorkBeyondTheBudgetStopsThePicture) {
    TEmfBuilder e;
    e.NullPen();
    e.Brush(U_BS_SOLID, TEmfBuilder::Rgb(255, 0, 0));
    for (int i = 0; i < 1000; ++i) e.Add(U_EMRRECTANGLE_set(TEmfBuilder::Rect(0, 0, 1000, 1000)));
    TMetafilePicture p(e.Finish());
    TBitmap32 b;
    b.SetSize(100, 100);
    TMetafilePlayOptions o;
    o.WorkBudget = 100 * 100 * 10; // about ten full fills
    const int64_t played = p.Play(b, TFloatRect(0, 0, 100, 100), o);
    EXPECT_LT(played, 30);
    EXPECT_EQ(At(b, 50, 50), kRed);
}

} // namespace
} // namespace orlenza
