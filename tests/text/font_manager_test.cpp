// Glyph outlines flattened from hand-made records, Arabic shaping and
// right-to-left order, the font manager's reference counts and glyph cache,
// "Fonts.dat" (round trip, exact bytes, every truncation), the renderer's
// measures and polygons, and the system's fonts through fontconfig.
#include "text/text.h"

#include "base/error.h"
#include "core/document.h"
#include "base/streams.h"
#include "text/fixed_font.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orlenza {
namespace {

using test::FixedFontFactory;
using test::TFixedFontSpec;

TFixedPoint P(int x, int y) { return TFixedPoint(x << 16, y << 16); }

std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// ---------------------------------------------------------------- outlines

TEST(GlyphOutline, QuadraticWithControlOnAnEndGivesControlAndEnd) {
    TArrayOfFixedPoint out;
    FlattenQuadratic(P(0, 0), P(0, 0), P(100, 0), out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], P(0, 0));
    EXPECT_EQ(out[1], P(100, 0));
    out.clear();
    FlattenQuadratic(P(0, 0), P(50, 50), P(50, 50), out);
    EXPECT_EQ(out, (TArrayOfFixedPoint{P(50, 50), P(50, 50)}));
}

// A curve short enough at the first split adds the two halves' control
// points and ends; a long one recurses until every piece is within 20 units.
TEST(GlyphOutline, QuadraticSplitsUntilPiecesAreShort) {
    TArrayOfFixedPoint out;
    FlattenQuadratic(P(0, 0), P(8, 8), P(16, 0), out);
    // A = (4,4), B = (12,4), M = (8,4): each half 12 units long.
    EXPECT_EQ(out, (TArrayOfFixedPoint{P(4, 4), P(8, 4), P(12, 4), P(16, 0)}));

    out.clear();
    FlattenQuadratic(P(0, 0), P(500, 1000), P(1000, 0), out);
    ASSERT_GT(out.size(), 8u);
    EXPECT_EQ(out.back(), P(1000, 0));
    TFixedPoint prev = P(0, 0);
    for (size_t i = 0; i + 1 < out.size(); i += 2) {
        // Each piece: from the previous end through its control to its end.
        const int64_t len = std::llabs(int64_t(prev.X) - out[i].X) + std::llabs(int64_t(prev.Y) - out[i].Y) +
                            std::llabs(int64_t(out[i].X) - out[i + 1].X) + std::llabs(int64_t(out[i].Y) - out[i + 1].Y);
        EXPECT_LE(len, kFlattenLimit);
        prev = out[i + 1];
    }
}

TEST(GlyphOutline, MidpointsTruncateTowardZero) {
    EXPECT_EQ(OutlineMidpoint(TFixedPoint(-3, 3), TFixedPoint(0, 0)), TFixedPoint(-1, 1));
    EXPECT_EQ(OutlineMidpoint(TFixedPoint(INT32_MAX, INT32_MIN), TFixedPoint(INT32_MAX, INT32_MIN)),
              TFixedPoint(INT32_MAX, INT32_MIN));
}

TEST(GlyphOutline, RecordsBecomeClosedContoursWithYNegated) {
    TOutlineBuilder b;
    // Contour 1: lines with a repeated point, then a two-segment spline.
    b.BeginContour(P(0, 0));
    b.AddLine({P(10, 0), P(10, 0), P(10, 10)});
    b.AddQSpline({P(10, 20), P(0, 20), P(0, 10)});
    // A record of an unknown type is skipped.
    b.AddRecord(7, {P(99, 99)});
    // Contour 2: ends on its start, so no point is repeated.
    b.BeginContour(P(100, 0));
    b.AddLine({P(110, 0), P(100, 0)});
    // A contour of another type is skipped whole.
    b.BeginContour(P(5, 5), 99);
    b.AddLine({P(6, 6)});
    const TGlyphPolygon poly = OutlineToPolygon(b.Bytes());
    ASSERT_EQ(poly.size(), 2u);
    // (10,10) -> control (10,20), end mid((10,20),(0,20)) = (5,20); then
    // control (0,20), end (0,10): both pieces short at the first split, so
    // A, M, B and the end of each; closed implicitly, the last point twice.
    const TArrayOfFixedPoint want = {
        P(0, 0),  P(10, 0), P(10, -10), FixedPoint(10, -15), FixedPoint(8.75, -17.5), FixedPoint(7.5, -20),
        P(5, -20), FixedPoint(2.5, -20), FixedPoint(1.25, -17.5), FixedPoint(0, -15), P(0, -10), P(0, -10)};
    EXPECT_EQ(poly[0], want);
    EXPECT_EQ(poly[1], (TArrayOfFixedPoint{P(100, 0), P(110, 0), P(100, 0)}));
}

TEST(GlyphOutline, CubicRecordsFlattenByTheSameLimit) {
    TOutlineBuilder b;
    b.BeginContour(P(0, 0));
    b.AddCSpline({P(0, 500), P(1000, 500), P(1000, 0)});
    const TGlyphPolygon poly = OutlineToPolygon(b.Bytes());
    ASSERT_EQ(poly.size(), 1u);
    const TArrayOfFixedPoint& c = poly[0];
    EXPECT_GT(c.size(), 20u);
    EXPECT_EQ(c.back(), P(1000, 0)); // the end, repeated by the implicit close
    for (const TFixedPoint& p : c) EXPECT_LE(p.Y, 0); // the arch stays above the baseline
    // A short cubic adds its halves' two controls and ends.
    TArrayOfFixedPoint out;
    FlattenCubic(P(0, 0), P(0, 8), P(8, 8), P(8, 0), out);
    EXPECT_EQ(out, (TArrayOfFixedPoint{P(0, 4), P(2, 6), P(4, 6), P(6, 6), P(8, 4), P(8, 0)}));
}

// Outline bytes from a damaged source: nothing is read past the end.
TEST(GlyphOutline, TruncatedOutlinesNeverReadPastTheEnd) {
    TOutlineBuilder b;
    b.BeginContour(P(0, 0));
    b.AddQSpline({P(10, 20), P(0, 20), P(0, 10)});
    b.BeginContour(P(5, 5));
    b.AddLine({P(6, 6), P(7, 5)});
    const std::string bytes = b.Bytes();
    for (size_t n = 0; n <= bytes.size(); ++n) (void)OutlineToPolygon(bytes.substr(0, n));
    std::string huge = bytes;
    huge[0] = char(0xFF), huge[1] = char(0xFF), huge[2] = char(0xFF), huge[3] = char(0x7F);
    EXPECT_EQ(OutlineToPolygon(huge).size(), 1u);
    std::string zero = bytes;
    zero[0] = zero[1] = zero[2] = zero[3] = 0;
    EXPECT_TRUE(OutlineToPolygon(zero).empty());
}

TEST(GlyphOutline, WindingDirection) {
    const TGlyphPolygon cw = {{P(0, 0), P(10, 0), P(10, 10), P(0, 10)}}; // Y down: clockwise on screen
    const TGlyphPolygon ccw = {{P(0, 0), P(0, 10), P(10, 10), P(10, 0)}};
    EXPECT_EQ(DetectWindingDirection(cw), wdClockwise);
    EXPECT_EQ(DetectWindingDirection(ccw), wdCounterClockwise);
    EXPECT_EQ(DetectWindingDirection({{P(0, 0), P(5, 5)}}), wdNotSet);
    EXPECT_EQ(DetectWindingDirection({}), wdNotSet);
    const TGlyphPolygon far = {{TFixedPoint(INT32_MIN, INT32_MIN), TFixedPoint(INT32_MAX, INT32_MIN),
                                TFixedPoint(INT32_MAX, INT32_MAX), TFixedPoint(INT32_MIN, INT32_MAX)}};
    EXPECT_EQ(DetectWindingDirection(far), wdClockwise);
}

// ---------------------------------------------------------------- Arabic and bidi

TEST(ArabicShaping, TableRows) {
    ASSERT_EQ(ArabicFormsCount(), 79);
    struct Row {
        char16_t c, iso, fin, ini, med;
    };
    const Row rows[] = {
        {0x0628, 0xFE8F, 0xFE90, 0xFE91, 0xFE92}, {0x0627, 0xFE8D, 0xFE8E, 0, 0},
        {0x0649, 0xFEEF, 0xFEF0, 0, 0},           {0x06A4, 0xFB6A, 0xFB6B, 0, 0},
        {0x0640, 0x0640, 0, 0, 0},                {0xFEFB, 0xFEFB, 0xFEFC, 0, 0},
        {0x06D3, 0xFBB0, 0xFBB1, 0, 0},
    };
    for (const Row& r : rows) {
        const TArabicForms* f = ArabicFormsOf(r.c);
        ASSERT_NE(f, nullptr) << std::hex << int(r.c);
        EXPECT_EQ(f->Isolated, r.iso) << std::hex << int(r.c);
        EXPECT_EQ(f->Final, r.fin) << std::hex << int(r.c);
        EXPECT_EQ(f->Initial, r.ini) << std::hex << int(r.c);
        EXPECT_EQ(f->Medial, r.med) << std::hex << int(r.c);
    }
    EXPECT_EQ(ArabicFormsOf(0x0672), nullptr);
    for (int i = 1; i < ArabicFormsCount(); ++i) EXPECT_LT(ArabicFormsRow(i - 1).Char, ArabicFormsRow(i).Char);
}

TEST(ArabicShaping, Cases) {
    const struct {
        std::u16string in, shaped;
    } cases[] = {
        {u"\u0644\u0627", u"\uFEFB"},                           // lam alef: one ligature
        {u"\u0628\u0644\u0627", u"\uFE91\uFEFC"},               // joined from the right: final ligature
        {u"\u0628\u0628\u0628", u"\uFE91\uFE92\uFE90"},         // initial, medial, final
        {u"\u0628", u"\uFE8F"},                                 // alone
        {u"\u0627\u0628", u"\uFE8D\uFE8F"},                     // alef never joins the next letter
        {u"\u0628 \u0628", u"\uFE8F \uFE8F"},                   // a space breaks the joining
        {u"\u0628\u064E\u0628", u"\uFE91\u064E\uFE90"},         // a vowel mark is transparent
        {u"abc", u"abc"},
    };
    for (auto& c : cases) EXPECT_EQ(ShapeArabic(c.in), c.shaped) << c.in.size();
}

TEST(Bidi, RightToLeftRunsAreReversedInsideLeftToRightText) {
    EXPECT_EQ(reorder(u"abc"), u"abc");
    // Hebrew alef bet gimel after Latin text reads right to left.
    EXPECT_EQ(reorder(u"ab \u05D0\u05D1\u05D2"), u"ab \u05D2\u05D1\u05D0");
    // Arabic: shaped first, then reversed.
    EXPECT_EQ(reorder(u"\u0628\u0628\u0628"), u"\uFE90\uFE92\uFE91");
    // A number inside right-to-left text keeps its digits in order.
    EXPECT_EQ(reorder(u"\u05D0 12 \u05D1"), u"\u05D1 12 \u05D0");
    // Brackets are mirrored in a right-to-left run.
    EXPECT_EQ(reorder(u"\u05D0(\u05D1)"), u"(\u05D1)\u05D0");
}

// ---------------------------------------------------------------- manager

struct Fonts : ::testing::Test {
    int opens = 0, loads = 0;
    TdtpFontManager m;
    void SetUp() override {
        TFixedFontSpec desc;
        desc.Opens = &opens;
        desc.Loads = &loads;
        desc.LeftBearing[u'j'] = -80;
        m.SetFaceFactory(FixedFontFactory(desc));
    }
};

TEST_F(Fonts, ReferenceCounts) {
    TdtpFont* a = m.FontByNameAndStyle("A", 0, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->ReferenceCount(), 1);
    EXPECT_EQ(a->Ascent(), 800);
    // The font a shape holds comes back without any count changing.
    EXPECT_EQ(m.FontByNameAndStyle("A", 0, a), a);
    EXPECT_EQ(a->ReferenceCount(), 1);
    // A second shape shares it.
    EXPECT_EQ(m.FontByNameAndStyle("A", 0, nullptr), a);
    EXPECT_EQ(a->ReferenceCount(), 2);
    // Names compare exactly; styles are part of the font.
    TdtpFont* lower = m.FontByNameAndStyle("a", 0, nullptr);
    TdtpFont* bold = m.FontByNameAndStyle("A", fsBold, nullptr);
    EXPECT_NE(lower, a);
    EXPECT_NE(bold, a);
    EXPECT_EQ(m.FontCount(), 3);
    // Moving from one font to another; the old loses its last reference.
    EXPECT_EQ(m.FontByNameAndStyle("A", fsBold, lower), bold);
    EXPECT_EQ(bold->ReferenceCount(), 2);
    EXPECT_EQ(m.FontCount(), 2);
    // An empty name gives no font, and the old one still loses a reference.
    EXPECT_EQ(m.FontByNameAndStyle("", 0, bold), nullptr);
    EXPECT_EQ(bold->ReferenceCount(), 1);
    m.RemoveFontReference("A", fsBold);
    m.RemoveFontReference("A", 0);
    EXPECT_EQ(m.FontCount(), 1);
    m.RemoveFontReference("A", 0);
    EXPECT_EQ(m.FontCount(), 0);
    m.RemoveFontReference("nothing", 0); // harmless
}

// A font that cannot be made raises, and the shape keeps its old font with
// every count as it was.
TEST_F(Fonts, FailureLeavesTheOldFontAndItsCount) {
    TdtpFont* a = m.FontByNameAndStyle("A", 0, nullptr);
    EXPECT_EQ(ErrorOf([&] { m.FontByNameAndStyle("Missing", 0, a); }), "Unable to create font with name \"Missing\"");
    EXPECT_EQ(m.FontCount(), 1);
    EXPECT_EQ(m.Fonts(0), a);
    EXPECT_EQ(a->ReferenceCount(), 1);
    EXPECT_EQ(m.FontByNameAndStyle("A", 0, a), a);
}

TEST_F(Fonts, EachGlyphIsLoadedOncePerFontAndCharacter) {
    TdtpFont* a = m.FontByNameAndStyle("A", 0, nullptr);
    TdtpFont* b = m.FontByNameAndStyle("B", 0, nullptr);
    EXPECT_EQ(opens, 2);
    TdtpFontRenderer r(a);
    r.SetFontHeight(10);
    TArrayOfArrayOfFixedPoint poly;
    for (int i = 0; i < 3; ++i) {
        r.TextToPolygon(0, 10, 1, u"hello \u0416\u4E2D", poly);
        double w, h;
        r.TextExtent(u"hello", w, h);
    }
    EXPECT_EQ(loads, 7); // h e l o space Zhe and a CJK character
    EXPECT_EQ(m.GlyphLoadCount(), 7);
    EXPECT_EQ(b->GlyphFor(u'h'), b->GlyphFor(u'h'));
    EXPECT_EQ(loads, 8);
    EXPECT_EQ(a->Glyphs().Count(), 7);
    // Sorted by character.
    for (int i = 1; i < a->Glyphs().Count(); ++i)
        EXPECT_LT(a->Glyphs().Items(i - 1)->Char(), a->Glyphs().Items(i)->Char());
    EXPECT_EQ(a->Glyphs().GlyphByChar(u'z'), nullptr);
}

std::string U32(uint32_t v) {
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}

TEST_F(Fonts, EmptyManagerSavesExactBytes) {
    EXPECT_EQ(m.SaveToStream(), std::string("FNT\x00\x01", 5) + U32(0));
    // Fonts nobody holds are purged before saving.
    TdtpFont* a = m.FontByNameAndStyle("A", 0, nullptr);
    a->GlyphFor(u'x');
    m.RemoveFontReference("A", 0);
    EXPECT_EQ(m.SaveToStream(), std::string("FNT\x00\x01", 5) + U32(0));
}

TEST_F(Fonts, FontsDatRoundTripNeedsNoFace) {
    TdtpFont* a = m.FontByNameAndStyle("Zażółć", fsBold | fsUnderline, nullptr);
    m.FontByNameAndStyle("Zażółć", fsBold | fsUnderline, nullptr);
    for (char16_t c : std::u16string(u"Hi j\u0416")) a->GlyphFor(c);
    const std::string bytes = m.SaveToStream();

    TdtpFontManager back;
    back.SetFaceFactory([](const std::string&, TFontStyles) -> std::unique_ptr<TdtpFontFace> { return nullptr; });
    back.LoadFromStream(bytes);
    ASSERT_EQ(back.FontCount(), 1);
    TdtpFont* f = back.Fonts(0);
    EXPECT_EQ(f->Name(), "Zażółć");
    EXPECT_EQ(f->Style(), fsBold | fsUnderline);
    EXPECT_EQ(f->ReferenceCount(), 2);
    EXPECT_EQ(f->Ascent(), 800);
    EXPECT_EQ(f->Descent(), 200);
    ASSERT_EQ(f->Glyphs().Count(), a->Glyphs().Count());
    for (int i = 0; i < a->Glyphs().Count(); ++i) {
        const TdtpGlyph& x = *a->Glyphs().Items(i);
        const TdtpGlyph& y = *f->Glyphs().Items(i);
        EXPECT_EQ(x.Char(), y.Char());
        EXPECT_EQ(x.IncX(), y.IncX());
        EXPECT_EQ(x.BlackboxLeft(), y.BlackboxLeft());
        EXPECT_EQ(x.BlackboxTop(), y.BlackboxTop());
        EXPECT_EQ(x.BlackboxWidth(), y.BlackboxWidth());
        EXPECT_EQ(x.BlackboxHeight(), y.BlackboxHeight());
        ASSERT_EQ(x.Polygon() != nullptr, y.Polygon() != nullptr);
        if (x.Polygon()) {
            EXPECT_EQ(*x.Polygon(), *y.Polygon());
        }
    }
    // The stored glyphs draw without any face; the stream saves back the same.
    TdtpFontRenderer r(f);
    r.SetFontHeight(10);
    TArrayOfArrayOfFixedPoint poly;
    r.TextToPolygon(0, 10, 1, u"Hi", poly);
    EXPECT_EQ(poly.size(), 4u); // two glyph rectangles, two underline bars
    EXPECT_EQ(back.SaveToStream(), bytes);
}

TEST_F(Fonts, FontsDatTruncatedAtEveryOffsetAddsNothing) {
    TdtpFont* a = m.FontByNameAndStyle("A", fsItalic, nullptr);
    a->GlyphFor(u'x');
    a->GlyphFor(u' ');
    m.FontByNameAndStyle("B", 0, nullptr)->GlyphFor(u'y');
    const std::string bytes = m.SaveToStream();
    TdtpFontManager back;
    back.SetFaceFactory(FixedFontFactory());
    TdtpFont* kept = back.FontByNameAndStyle("Kept", 0, nullptr);
    for (size_t n = 0; n < bytes.size(); ++n) {
        const std::string err = ErrorOf([&] { back.LoadFromStream(bytes.substr(0, n)); });
        EXPECT_FALSE(err.empty()) << n;
        ASSERT_EQ(back.FontCount(), 1) << n;
        EXPECT_EQ(back.Fonts(0), kept);
        EXPECT_EQ(kept->ReferenceCount(), 1);
    }
    back.LoadFromStream(bytes);
    EXPECT_EQ(back.FontCount(), 3);
}

TEST_F(Fonts, FontsDatRefusals) {
    const std::string head = std::string("FNT\x00\x01", 5);
    EXPECT_EQ(ErrorOf([&] { m.LoadFromStream("FNX" + head.substr(3) + U32(0)); }), "Font file is corrupt or incorrect");
    EXPECT_EQ(ErrorOf([&] { m.LoadFromStream(std::string("FNT\x01\x01", 5) + U32(0)); }),
              "Font file has unknown version");
    // Counts beyond the bytes left, a negative count, an outline flag of 2.
    EXPECT_EQ(ErrorOf([&] { m.LoadFromStream(head + U32(0x7FFFFFFF)); }), "Font file is corrupt or incorrect");
    EXPECT_EQ(ErrorOf([&] { m.LoadFromStream(head + U32(0xFFFFFFFF)); }), "Font file is corrupt or incorrect");
    const std::string font = U32(1) + "F" + '\0' + U32(800) + U32(200) + U32(1) + U32(1);
    const std::string glyph = std::string("a\0", 2) + U32(600) + U32(600) + U32(0) + U32(0) + U32(0) + U32(0);
    EXPECT_EQ(ErrorOf([&] { m.LoadFromStream(head + U32(1) + font + glyph + '\2'); }),
              "Font file is corrupt or incorrect");
    EXPECT_EQ(ErrorOf([&] { m.LoadFromStream(head + U32(1) + font + glyph + '\1' + U32(1) + U32(1000000)); }),
              "Font file is corrupt or incorrect");
    EXPECT_EQ(m.FontCount(), 0);
    // Glyphs out of order and repeated: sorted, the first of equals kept.
    const std::string b = std::string("b\0", 2) + U32(700) + U32(700) + U32(0) + U32(0) + U32(0) + U32(0) + '\0';
    const std::string a2 = std::string("a\0", 2) + U32(900) + U32(900) + U32(0) + U32(0) + U32(0) + U32(0) + '\0';
    const std::string three = U32(1) + "F" + '\0' + U32(800) + U32(200) + U32(1) + U32(3);
    m.LoadFromStream(head + U32(1) + three + b + glyph + '\0' + a2);
    ASSERT_EQ(m.FontCount(), 1);
    const TdtpGlyphList& g = m.Fonts(0)->Glyphs();
    ASSERT_EQ(g.Count(), 2);
    EXPECT_EQ(g.Items(0)->Char(), u'a');
    EXPECT_EQ(g.Items(0)->IncX(), 600);
    EXPECT_EQ(g.Items(1)->Char(), u'b');
}

// ---------------------------------------------------------------- renderer

TEST_F(Fonts, RendererMeasures) {
    TdtpFontRenderer r(m.FontByNameAndStyle("A", 0, nullptr));
    r.SetFontHeight(10);
    double w = -1, h = -1;
    r.TextExtent(u"", w, h);
    EXPECT_EQ(w, 0);
    EXPECT_DOUBLE_EQ(h, 10);
    r.TextExtent(u"ab", w, h);
    EXPECT_DOUBLE_EQ(w, 12);
    r.SetCharacterSpacing(0.1);
    r.TextExtent(u"ab", w, h);
    EXPECT_DOUBLE_EQ(w, 13);
    r.SetCharacterSpacing(0);
    // Black-box correction: one character measures its ink, pulled in when
    // its left bearing is negative.
    r.SetCorrectBlackBox(true);
    r.TextExtent(u"a", w, h);
    EXPECT_DOUBLE_EQ(w, 5.5); // (50 + 500) / 100
    r.TextExtent(u"j", w, h);
    EXPECT_DOUBLE_EQ(w, 5);   // 500 / 100
    r.TextExtent(u"ja", w, h);
    EXPECT_DOUBLE_EQ(w, 0.8 + 6 + 5.5);
    // Ranges of a prepared text measure as the substring does.
    const std::u16string text = u"jab ja";
    r.Prepare(text);
    for (size_t s = 0; s < text.size(); ++s)
        for (size_t n = 1; s + n <= text.size(); ++n) {
            double w1, h1, w2, h2;
            r.TextExtent(std::u16string_view(text).substr(s, n), w1, h1);
            r.TextExtentOfRange(s, n, w2, h2);
            EXPECT_NEAR(w1, w2, 1e-9) << s << " " << n;
        }
    TFloatPoint pos[4];
    r.GetCharacterPositions(u"jab", pos);
    EXPECT_FLOAT_EQ(pos[0].X, 0.8f);
    EXPECT_FLOAT_EQ(pos[1].X, 6.8f);
    EXPECT_FLOAT_EQ(pos[3].X, 18.8f);
}

TEST_F(Fonts, RendererPolygonsPlacementsAndBreakup) {
    TdtpFontRenderer r(m.FontByNameAndStyle("A", 0, nullptr));
    r.SetFontHeight(10);
    TdtpGlyphPlacementList places;
    r.SetGlyphPlacement(&places);
    TArrayOfArrayOfFixedPoint poly;
    // Pen at x 1, baseline at y 8 (output units), 2 output units per mm.
    r.TextToPolygon(1, 8, 2, u"a b", poly);
    ASSERT_EQ(poly.size(), 2u);
    ASSERT_EQ(places.size(), 3u);
    // k = 2 * 10 / 1000 = 0.02 output units per font unit.
    EXPECT_EQ(places[0].FLeft, 1 << 16);
    EXPECT_EQ(places[0].FRight, Fixed(1 + 500 * 0.02));
    EXPECT_EQ(places[1].FPolygonCount, 0); // the space
    EXPECT_EQ(places[2].FPolygonIndex, 1);
    EXPECT_EQ(places[2].FLeft, Fixed(1 + 2 * 600 * 0.02));
    // The first rectangle: x from 1 + 1 to 1 + 11, y from 8 - 14 to 8; the
    // last point repeated by the implicit close.
    EXPECT_EQ(poly[0], (TArrayOfFixedPoint{FixedPoint(2, 8), FixedPoint(2, -6), FixedPoint(12, -6),
                                           FixedPoint(12, 8), FixedPoint(12, 8)}));
    // With a breakup length b, an edge of 10 b gains 9 points: at b = 1
    // output unit (0.5 mm) the 10-unit top edge gains 9, the 14-unit sides
    // 13, the closing edge back to the start 9.
    r.SetBreakupLength(0.5);
    poly.clear();
    r.TextToPolygon(1, 8, 2, u"a", poly);
    ASSERT_EQ(poly.size(), 1u);
    EXPECT_EQ(poly[0].size(), 1u + 14 + 10 + 14 + 1 + 9);
    EXPECT_EQ(poly[0][14], FixedPoint(2, -6));
    EXPECT_EQ(poly[0][15], FixedPoint(3, -6));
    EXPECT_EQ(poly[0].back(), FixedPoint(3, 8));
}

TEST_F(Fonts, UnderlineAndStrikeOutBars) {
    TdtpFontRenderer r(m.FontByNameAndStyle("A", fsUnderline | fsStrikeOut, nullptr));
    r.SetFontHeight(1000);
    TdtpGlyphPlacementList places;
    r.SetGlyphPlacement(&places);
    TArrayOfArrayOfFixedPoint poly;
    r.TextToPolygon(0, 0, 1, u"a ", poly);
    ASSERT_EQ(poly.size(), 5u); // glyph, two bars; the space's two bars
    EXPECT_EQ(places[0].FPolygonCount, 3);
    EXPECT_EQ(places[1].FPolygonCount, 2);
    // The glyph is clockwise, so the bars run top-left, top-right, ...
    EXPECT_EQ(poly[1], (TArrayOfFixedPoint{FixedPoint(0, 95), FixedPoint(600, 95), FixedPoint(600, 170),
                                           FixedPoint(0, 170)}));
    EXPECT_EQ(poly[2][0], FixedPoint(0, -200));
    EXPECT_EQ(poly[2][2], FixedPoint(600, -145));
}

// A text too long for 16.16 output coordinates leaves out what does not
// fit instead of wrapping round.
TEST_F(Fonts, FarCoordinatesAreLeftOut) {
    TdtpFontRenderer r(m.FontByNameAndStyle("A", 0, nullptr));
    r.SetFontHeight(10);
    TArrayOfArrayOfFixedPoint poly;
    r.TextToPolygon(0, 10, 1000, std::u16string(400, u'a'), poly);
    EXPECT_GT(poly.size(), 0u);
    EXPECT_LT(poly.size(), 400u);
    for (auto& c : poly)
        for (auto& p : c) EXPECT_GE(p.X, 0);
}

// ---------------------------------------------------------------- system fonts

TEST(SystemFonts, DefaultFacesAreFoundAndOutlined) {
    TdtpFontManager m;
    for (const char* name : {"Arial", "Times New Roman", "DejaVu Sans", "No Such Face 123"}) {
        SCOPED_TRACE(name);
        TdtpFont* f = m.FontByNameAndStyle(name, 0, nullptr);
        ASSERT_NE(f, nullptr);
        EXPECT_GT(f->Ascent(), 600);
        EXPECT_GT(f->Descent(), 100);
        const TdtpGlyph* o = f->GlyphFor(u'o');
        ASSERT_NE(o->Polygon(), nullptr);
        EXPECT_EQ(o->ContourCount(), 2);
        EXPECT_GT(o->IncX(), 300);
        EXPECT_EQ(f->GlyphFor(u' ')->Polygon(), nullptr);
        EXPECT_GT(f->GlyphFor(u' ')->IncX(), 100);
        // Letters of other scripts come from a face that has them.
        EXPECT_NE(f->GlyphFor(u'\u0416')->Polygon(), nullptr);
        EXPECT_NE(f->GlyphFor(u'\uFE91')->Polygon(), nullptr);
    }
    // Arial and Times New Roman map to metric-compatible faces.
    EXPECT_NE(TSystemFontFaces::MatchFile("Arial", 0).find("LiberationSans"), std::string::npos);
    EXPECT_NE(TSystemFontFaces::MatchFile("Times New Roman", 0).find("LiberationSerif"), std::string::npos);
    // Arial's "o" at an em of 1000 is 556 units wide in the metric-compatible face.
    EXPECT_EQ(m.FontByNameAndStyle("Arial", 0, nullptr)->GlyphFor(u'o')->IncX(), 556);
    // Bold and italic: real or synthesised, wider or slanted ink.
    TdtpFont* regular = m.FontByNameAndStyle("Arial", 0, nullptr);
    TdtpFont* bold = m.FontByNameAndStyle("Arial", fsBold, nullptr);
    TdtpFont* italic = m.FontByNameAndStyle("Arial", fsItalic, nullptr);
    EXPECT_GT(bold->GlyphFor(u'l')->BlackboxWidth(), regular->GlyphFor(u'l')->BlackboxWidth());
    EXPECT_GT(italic->GlyphFor(u'l')->BlackboxWidth(), regular->GlyphFor(u'l')->BlackboxWidth());
}

// ---------------------------------------------------------------- documents

TEST(DocumentFonts, FontsDatTravelsWithTheDocumentWhenEmbedding) {
    RegisterTextClasses();
    auto save = [](bool embed) {
        TdtpDocument doc;
        doc.SetFontEmbedding(embed);
        TdtpFontManager& m = FontManagerOf(doc);
        m.SetFaceFactory(FixedFontFactory());
        m.FontByNameAndStyle("A", 0, nullptr)->GlyphFor(u'q');
        TMemoryStream ms;
        doc.SaveToStream(ms);
        return ms.AsString();
    };
    for (bool embed : {false, true}) {
        SCOPED_TRACE(embed);
        TdtpDocument back;
        TMemoryStream ms(save(embed));
        back.LoadFromStream(ms);
        EXPECT_EQ(back.ArchiveStreamExists("Fonts.dat"), embed);
        TdtpFontManager& m = FontManagerOf(back);
        ASSERT_EQ(m.FontCount(), embed ? 1 : 0);
        if (embed) {
            EXPECT_NE(m.Fonts(0)->Glyphs().GlyphByChar(u'q'), nullptr);
        }
    }
}

} // namespace
} // namespace orlenza
