// Text shapes on an injected fixed-advance font: line breaks and word wrap
// (tables of spans), auto size anchoring, font sizing, XML and undo, the line
// editor's key table, editing in place, and painting (ink inside the text's
// box, none outside), also with a system font.
#include "text/text.h"

#include "core/document.h"
#include "core/page.h"
#include "raster/bitmap32.h"
#include "shapes/group_shape.h"
#include "text/fixed_font.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orlenza {
namespace {

using test::FixedFontFactory;

// With the fixed font at a font height of 10 mm: every character advances
// 6 mm; a run of n characters measures 6 (n - 1) + 5.5 mm (the last one to
// the end of its ink); the line is 10 mm high.
double RunWidth(int n) { return n ? 6.0 * (n - 1) + 5.5 : 0; }

struct TextFixture : ::testing::Test {
    TdtpDocument doc;
    TdtpPage* page = nullptr;
    void SetUp() override {
        RegisterTextClasses();
        FontManagerOf(doc).SetFaceFactory(FixedFontFactory());
        doc.SetDefaultPageWidth(200);
        doc.SetDefaultPageHeight(100);
        page = doc.CurrentPage();
        page->AdjustLeftTop(0, 0);
    }
    template <class T>
    T* Add(const std::u16string& text, float fontHeight = 10) {
        auto s = std::make_unique<T>();
        T* p = s.get();
        page->ShapeAdd(std::move(s));
        p->SetDocBounds(10, 10, 100, 20);
        p->SetFontHeight(fontHeight);
        p->SetText(text);
        return p;
    }
};

using Span = std::pair<int, int>; // CharPos, CharCount
std::vector<Span> SpansOf(const TdtpTextBaseShape& t) {
    std::vector<Span> r;
    for (int i = 0; i < t.SpanCount(); ++i) r.emplace_back(t.Spans(i).CharPos(), t.Spans(i).CharCount());
    return r;
}

TEST_F(TextFixture, LineBreaksAndWordWrap) {
    const struct {
        std::u16string text;
        bool wrap;
        float width;
        std::vector<Span> spans;
    } cases[] = {
        {u"a\r\nb", false, 100, {{1, 1}, {4, 1}}},
        {u"a\rb", false, 100, {{1, 1}, {3, 1}}},
        {u"a\nb", false, 100, {{1, 1}, {3, 1}}},
        {u"a\r\n", false, 100, {{1, 1}, {4, 0}}},
        {u"a\n\nb", false, 100, {{1, 1}, {3, 0}, {4, 1}}},
        {u"", false, 100, {{1, 0}}},
        // Cut before the last space, then before the hyphen, which begins
        // the next line; spaces at a cut are skipped.
        {u"well-known words", true, 36, {{1, 4}, {5, 6}, {12, 5}}},
        {u"well-known words", true, 100, {{1, 16}}},
        {u"ab  cd", true, 15, {{1, 2}, {5, 2}}},
        // Too narrow for any word: one character per line, never none (a
        // hyphen first in its candidate does not make an empty line).
        {u"well-known", true, 3, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}}},
        {u"ab\r\ncd ef", true, 20, {{1, 2}, {5, 2}, {8, 2}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        auto* m = Add<TdtpPolygonMemo>(u"");
        m->SetDocSize(c.width, 20);
        if (c.wrap) m->SetWordWrap(true);
        m->SetDocSize(c.width, 20);
        m->SetText(c.text);
        if (c.text.empty()) m->Relayout();
        EXPECT_EQ(SpansOf(*m), c.spans);
        page->ShapeDelete(page->ShapeIndexOf(m));
    }
}

TEST_F(TextFixture, SingleLineMeasuresTheWholeText) {
    auto* t = Add<TdtpPolygonText>(u"ab\r\ncd");
    ASSERT_EQ(t->SpanCount(), 1);
    EXPECT_EQ(SpansOf(*t), (std::vector<Span>{{1, 6}}));
    // Auto size: the shape takes the text's size; line breaks have no width.
    EXPECT_NEAR(t->DocWidth(), 3 * 6 + 5.5, 1e-4); // CR and LF advance nothing
    EXPECT_NEAR(t->DocHeight(), 10, 1e-4);
}

TEST_F(TextFixture, AutoSizeKeepsTheAnchorOfTheAlignments) {
    const struct {
        TAlignment h;
        TVerticalAlignment v;
        float left, top; // expected after the text shrinks from 100 x 20 at (10, 10)
    } cases[] = {
        {taLeftJustify, alTop, 10, 10},
        {taRightJustify, alTop, float(110 - RunWidth(2)), 10},
        {taCenter, alMiddle, float(10 + (100 - RunWidth(2)) / 2), 15},
        {taLeftJustify, alBottom, 10, 20},
    };
    for (auto& c : cases) {
        auto* t = Add<TdtpPolygonText>(u"");
        t->SetAutoSize(false);
        t->SetAlignment(c.h);
        t->SetVertAlign(c.v);
        t->SetDocBounds(10, 10, 100, 20);
        t->SetText(u"ab");
        t->SetAutoSize(true);
        EXPECT_NEAR(t->DocLeft(), c.left, 1e-4);
        EXPECT_NEAR(t->DocTop(), c.top, 1e-4);
        EXPECT_NEAR(t->DocWidth(), RunWidth(2), 1e-4);
        EXPECT_NEAR(t->DocHeight(), 10, 1e-4);
        page->ShapeDelete(page->ShapeIndexOf(t));
    }
    // An empty text takes the size of "w".
    auto* e = Add<TdtpPolygonText>(u"x");
    e->SetText(u"");
    EXPECT_NEAR(e->DocWidth(), RunWidth(1), 1e-4);
    EXPECT_NEAR(e->DocHeight(), 10, 1e-4);
}

TEST_F(TextFixture, ResizingScalesTheFont) {
    auto* t = Add<TdtpPolygonText>(u"abc");
    ASSERT_NEAR(t->DocHeight(), 10, 1e-4);
    t->SetDocSize(t->DocWidth() * 2, 20);
    EXPECT_NEAR(t->GetFontHeight(), 20, 1e-4);
    EXPECT_NEAR(t->DocWidth(), 2 * RunWidth(3), 1e-3);
    EXPECT_NEAR(t->DocHeight(), 20, 1e-4);
    // Without font sizing the box takes the size and the font stays.
    t->SetAllowFontSizing(false);
    t->SetDocSize(100, 30);
    EXPECT_NEAR(t->GetFontHeight(), 20, 1e-4);
    EXPECT_NEAR(t->DocWidth(), 100, 1e-4);
    // Word wrap turns font sizing and preserving the aspect off, auto size on.
    auto* m = Add<TdtpPolygonMemo>(u"ab cd");
    m->SetAutoSize(false);
    m->SetPreserveAspect(true);
    m->SetWordWrap(true);
    EXPECT_TRUE(m->AutoSize());
    EXPECT_FALSE(m->AllowFontSizing());
    EXPECT_FALSE(m->PreserveAspect());
    m->SetAutoSize(false); // refused while wrapping
    EXPECT_TRUE(m->AutoSize());
    m->SetDocSize(15, 50); // the width stays, the height follows the lines
    EXPECT_NEAR(m->DocWidth(), 15, 1e-4);
    EXPECT_NEAR(m->DocHeight(), 20, 1e-4);
}

TEST_F(TextFixture, XmlRoundTripAndDefaults) {
    auto* t = Add<TdtpPolygonMemo>(u"Zażółć\nΓειά"); // files keep LF (their reader turns CR LF into LF)
    t->SetFontName("Serif");
    t->SetFontStyle(fsBold | fsUnderline);
    t->SetFontColor(0x123456);
    t->SetAlignment(taCenter);
    t->SetLineHeight(1.5f);
    pugi::xml_document d;
    TXmlNode n = XmlNewDocument(d, "Shape");
    t->SaveToXml(n);
    for (const char* e : {"Text", "FontHeight", "AutoSize", "Alignment", "WordWrap", "VertAlign", "FontOutlineWidth",
                          "FontOutlineColor", "FontUseOutline", "Font", "CharacterSpacing", "WordSpacing",
                          "UseKerning", "LineHeight", "Span"})
        EXPECT_TRUE(n.child(e)) << e;
    EXPECT_EQ(std::string(n.child("Font").child("Name").text().as_string()), "Serif");
    auto back = std::make_unique<TdtpPolygonMemo>();
    TdtpPolygonMemo* b = back.get();
    page->ShapeAdd(std::move(back));
    b->LoadFromXml(n);
    EXPECT_EQ(b->Text(), t->Text());
    EXPECT_EQ(b->GetFontName(), "Serif");
    EXPECT_EQ(b->GetFontStyle(), fsBold | fsUnderline);
    EXPECT_EQ(b->GetFontColor(), TColor(0x123456));
    EXPECT_EQ(b->Alignment(), taCenter);
    EXPECT_FLOAT_EQ(b->LineHeight(), 1.5f);
    EXPECT_EQ(SpansOf(*b), SpansOf(*t));
    // A missing "LineHeight" (or 0) reads as 1; a missing "Font" as Arial.
    n.remove_child("LineHeight");
    n.remove_child("Font");
    b->LoadFromXml(n);
    EXPECT_FLOAT_EQ(b->LineHeight(), 1);
    EXPECT_EQ(b->GetFontName(), "Arial");
    EXPECT_EQ(b->GetFontStyle(), 0);
}

TEST_F(TextFixture, PropertiesAreUndoable) {
    auto* t = Add<TdtpPolygonText>(u"abc");
    for (const char* name : {"Text", "FontName", "FontStyle", "FontHeight", "FontColor", "Alignment", "VertAlign",
                             "WordWrap", "AutoSize", "WordSpacing", "UseKerning", "CharacterSpacing",
                             "FontOutlineWidth", "FontOutlineColor", "FontUseOutline"})
        EXPECT_TRUE(t->PropertyTable().UndoText(*t, name).has_value()) << name;
    EXPECT_FALSE(t->PropertyTable().UndoText(*t, "LineHeight").has_value());
    EXPECT_TRUE(t->SetPropertyByName("text", "xyz"));
    EXPECT_EQ(t->Text(), u"xyz");
    EXPECT_TRUE(t->SetPropertyByName("FontStyle", "3"));
    EXPECT_EQ(t->GetFontStyle(), fsBold | fsItalic);
    // Undo brings the text back.
    doc.UndoClear();
    t->SetText(u"changed");
    doc.Undo();
    EXPECT_EQ(t->Text(), u"xyz");
}

// ---------------------------------------------------------------- line editor

TEST(LineEdit, KeyTable) {
    std::u16string clip;
    TdtpLineEdit e;
    e.GetClipboard = [&] { return clip; };
    e.SetClipboard = [&](const std::u16string& s) { clip = s; };
    int changes = 0;
    e.OnChanged = [&](TdtpLineEdit&) { ++changes; };

    // Backspace just after a line break removes CR and LF.
    e.SetText(u"ab\r\n");
    e.KeyDown(kKeyBack, false);
    EXPECT_EQ(e.Text(), u"ab");
    EXPECT_EQ(e.CaretIndex(), 2);
    // Characters of any script, also outside the basic plane.
    e.KeyPress(U'Ж');
    e.KeyPress(U'\U0001F600');
    EXPECT_EQ(e.Text(), u"abЖ\U0001F600");
    e.KeyPress(U'\x01'); // control characters are not text
    EXPECT_EQ(e.Text(), u"abЖ\U0001F600");
    // Backspace takes a surrogate pair whole.
    e.KeyDown(kKeyBack, false);
    EXPECT_EQ(e.Text(), u"abЖ");
    // Shift+arrows grow and shrink the selection on the caret's side.
    e.KeyDown(kKeyLeft, true);
    e.KeyDown(kKeyLeft, true);
    EXPECT_EQ(e.SelStart(), 1);
    EXPECT_EQ(e.SelLength(), 2);
    e.KeyDown(kKeyRight, true);
    EXPECT_EQ(e.SelStart(), 2);
    EXPECT_EQ(e.SelLength(), 1);
    // Crossing the anchor turns the selection round.
    e.KeyDown(kKeyRight, true);
    e.KeyDown(kKeyHome, true);
    EXPECT_EQ(e.SelStart(), 0);
    EXPECT_EQ(e.SelLength(), 3);
    // Ctrl+C copies, Ctrl+X cuts, Ctrl+V pastes over the selection.
    e.KeyPress(kCharCopy);
    EXPECT_EQ(clip, u"abЖ");
    e.KeyDown(kKeyRight, false);
    EXPECT_EQ(e.SelLength(), 0);
    e.KeyDown(kKeyRight, false);
    e.KeyDown(kKeyLeft, true); // "b"
    e.KeyPress(kCharCut);
    EXPECT_EQ(clip, u"b");
    EXPECT_EQ(e.Text(), u"aЖ");
    EXPECT_EQ(e.CaretIndex(), 1);
    e.KeyPress(kCharPaste);
    EXPECT_EQ(e.Text(), u"abЖ");
    // Delete, End, and the length limit after every key.
    e.KeyDown(kKeyHome, false);
    e.KeyDown(kKeyDelete, false);
    EXPECT_EQ(e.Text(), u"bЖ");
    e.SetMaxTextLength(3);
    e.KeyDown(kKeyEnd, false);
    e.KeyPress(U'x');
    e.KeyPress(U'y');
    EXPECT_EQ(e.Text(), u"bЖx");
    EXPECT_EQ(e.CaretIndex(), 3);
    EXPECT_GT(changes, 10);
    // Case conversion of typed text.
    e.SetMaxTextLength(0);
    e.SetCharCase(ecUpperCase);
    e.KeyPress(U'q');
    EXPECT_EQ(e.Text(), u"bЖxQ");
}

TEST_F(TextFixture, EditingInPlace) {
    auto* m = Add<TdtpPolygonMemo>(u"abc\r\ndef");
    ASSERT_TRUE(m->BeginEdit());
    EXPECT_TRUE(m->AllSelected());
    EXPECT_EQ(m->SelLength(), 8);
    bool accept = true;
    // Typing replaces the selection; Enter inserts a line break in a memo.
    m->EditKeyPress(U'x');
    EXPECT_FALSE(m->EditKeyDown(13, false, accept));
    m->EditKeyPress(U'ł');
    EXPECT_EQ(m->Text(), u"x\r\nł");
    EXPECT_EQ(m->SpanCount(), 2);
    // Up goes to the line above at the nearest caret X.
    EXPECT_FALSE(m->EditKeyDown(kKeyUp, false, accept));
    EXPECT_EQ(m->CaretIndex(), 1);
    // Backspace at the start of the second line removes the break.
    m->EditKeyDown(kKeyDown, false, accept);
    m->EditKeyDown(kKeyHome, false, accept);
    EXPECT_EQ(m->CaretIndex(), 3);
    m->EditKeyDown(kKeyBack, false, accept);
    EXPECT_EQ(m->Text(), u"xł");
    // A click places the caret (clamped to the text); past the end of a
    // line it goes after its last character.
    m->EditMouseDown({1000, 1});
    EXPECT_EQ(m->CaretIndex(), 2);
    m->EditMouseDown({0, 1});
    EXPECT_EQ(m->CaretIndex(), 0);
    m->EditMouseDrag({1000, 1});
    EXPECT_EQ(m->SelLength(), 2);
    // Escape restores the text as it was when editing began.
    EXPECT_TRUE(m->EditKeyDown(27, false, accept));
    EXPECT_FALSE(accept);
    m->EndEdit(accept);
    EXPECT_EQ(m->Text(), u"abc\r\ndef");
    // Tab keeps the edits; a single-line text closes on Enter.
    auto* t = Add<TdtpPolygonText>(u"abc");
    ASSERT_TRUE(t->BeginEdit());
    t->EditKeyPress(U'z');
    EXPECT_TRUE(t->EditKeyDown(13, false, accept));
    EXPECT_TRUE(accept);
    EXPECT_TRUE(t->EditKeyDown(9, false, accept));
    EXPECT_TRUE(accept);
    t->EndEdit(accept);
    EXPECT_EQ(t->Text(), u"z");
    // A shape that may not be edited does not open.
    t->SetAllowEdit(false);
    EXPECT_FALSE(t->BeginEdit());
}

// The caret and selection overlay of an edited memo: one hatched run per
// line (the line break between them unhatched), corners where the caret
// positions lie on screen (mirrored with the picture), hatch lines fixed to
// the client area, and a caret that painting twice takes away again.
TEST_F(TextFixture, CaretAndSelectionOverlay) {
    auto* m = Add<TdtpPolygonMemo>(u"abc\r\ndef");
    m->SetDocLeftTop(5, 4);
    EXPECT_TRUE(TextEditOverlayGeometry(*m).Selection.empty()); // not editing
    ASSERT_TRUE(m->BeginEdit());
    const auto& pos = m->CaretPositions();
    const float h = m->LineSpacing();
    auto g = TextEditOverlayGeometry(*m);
    ASSERT_EQ(g.Selection.size(), 2u);
    auto near = [](TFloatPoint a, TFloatPoint b) { return std::fabs(a.X - b.X) < 1e-3 && std::fabs(a.Y - b.Y) < 1e-3; };
    EXPECT_TRUE(near(g.Selection[0][0], m->ShapeToScreen(pos[0])));
    EXPECT_TRUE(near(g.Selection[0][2], m->ShapeToScreen({pos[3].X, pos[3].Y + h})));
    EXPECT_TRUE(near(g.Selection[1][0], m->ShapeToScreen(pos[5])));
    EXPECT_TRUE(near(g.Selection[1][1], m->ShapeToScreen(pos[8])));
    ASSERT_TRUE(g.CaretValid); // select-all leaves the caret at the end
    EXPECT_TRUE(near(g.CaretTop, m->ShapeToScreen(pos[8])));
    EXPECT_TRUE(near(g.CaretBottom, m->ShapeToScreen({pos[8].X, pos[8].Y + h})));
    m->SetMirrored(true);
    g = TextEditOverlayGeometry(*m);
    EXPECT_TRUE(near(g.CaretTop, m->ShapeToScreen({m->DocWidth() - pos[8].X, pos[8].Y})));
    m->SetMirrored(false);

    // Painted on white with the canvas starting at client pixel (7, 3).
    const TPoint origin(7, 3);
    TBitmap32 canvas(400, 400);
    canvas.Clear(0xFFFFFFFFu);
    PaintTextEditOverlay(*m, canvas, origin, false);
    g = TextEditOverlayGeometry(*m);
    int hatched = 0, misplaced = 0;
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x) {
            const TColor32 c = canvas.Pixel(x, y);
            if (c == 0xFFFFFFFFu) continue;
            const float cx = float(x + origin.X) + 0.5f, cy = float(y + origin.Y) + 0.5f;
            bool inside = false;
            for (const auto& q : g.Selection)
                inside |= cx >= q[0].X - 1 && cx <= q[1].X + 1 && cy >= q[0].Y - 1 && cy <= q[3].Y + 1;
            if (c != TextSelectionHatch || !inside || (x + origin.X + y + origin.Y) % TextSelectionHatchStep != 0)
                ++misplaced;
            ++hatched;
        }
    EXPECT_GT(hatched, 50);
    EXPECT_EQ(misplaced, 0);

    // Home on the second line: no selection, the caret at its start.
    bool accept = false;
    m->EditKeyDown(kKeyHome, false, accept);
    ASSERT_EQ(m->CaretIndex(), 5);
    canvas.Clear(0xFFFFFFFFu);
    PaintTextEditOverlay(*m, canvas, origin, true);
    const TFloatPoint top = m->ShapeToScreen(pos[5]);
    int caret = 0;
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x) {
            const TColor32 c = canvas.Pixel(x, y);
            if (c == 0xFFFFFFFFu) continue;
            EXPECT_EQ(c, TextCaretPen) << x << "," << y;
            EXPECT_NEAR(x + origin.X + 0.5, top.X, 1.01);
            ++caret;
        }
    EXPECT_NEAR(caret, 2 * h * kDefaultDpm, 4);
    PaintTextEditOverlay(*m, canvas, origin, true);
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x) ASSERT_EQ(canvas.Pixel(x, y), 0xFFFFFFFFu);
    m->EndEdit(true);
}

// ---------------------------------------------------------------- painting

// Ink (alpha above 0) counted inside and outside a rectangle of pixels.
void CountInk(const TBitmap32& b, const TRect& box, int& inside, int& outside) {
    inside = outside = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            if (AlphaComponent(b.Pixel(x, y)) == 0) continue;
            const bool in = x >= box.Left && x < box.Right && y >= box.Top && y < box.Bottom;
            (in ? inside : outside)++;
        }
}

TBitmap32 RenderShape(TdtpShape& s, float dpm, float w, float h) {
    TBitmap32 b(int(std::lround(w * dpm)), int(std::lround(h * dpm)));
    TDeviceContext d;
    d.DeviceType = dtTransparent;
    d.ActualDpm = d.CacheDpm = dpm;
    d.ForceResolution = true;
    s.Render(b, TFloatRect(0, 0, w, h), false, d);
    return b;
}

TEST_F(TextFixture, EveryKindPaintsInsideItsBox) {
    std::vector<TdtpTextBaseShape*> shapes = {Add<TdtpPolygonText>(u"Hello"), Add<TdtpPolygonMemo>(u"ab\r\ncde"),
                                              Add<TdtpTextShape>(u"Hello"), Add<TdtpMemoShape>(u"ab\r\ncde")};
    for (TdtpTextBaseShape* s : shapes) {
        SCOPED_TRACE(s->ClassName());
        s->SetFontColor(0x0000FF);
        s->SetDocLeftTop(20, 30);
        const TBitmap32 b = RenderShape(*s, 4, 200, 100);
        int in = 0, out = 0;
        const TRect box(int(s->DocLeft() * 4) - 1, int(s->DocTop() * 4) - 1, int(std::ceil(s->DocRight() * 4)) + 1,
                        int(std::ceil(s->DocBottom() * 4)) + 1);
        CountInk(b, box, in, out);
        EXPECT_GT(in, 200);
        EXPECT_EQ(out, 0);
        // The colour is the font colour (red as BGR).
        bool red = false;
        for (int y = box.Top; y < box.Bottom && !red; ++y)
            for (int x = box.Left; x < box.Right; ++x)
                if (b.Pixel(x, y) == 0xFFFF0000u) red = true;
        EXPECT_TRUE(red);
    }
}

TEST_F(TextFixture, OutlineStrokeIsRoundedToPixels) {
    auto* t = Add<TdtpPolygonText>(u"l");
    t->SetFontColor(0xFFFFFF);
    t->SetFontOutlineColor(0x000000);
    t->SetFontOutlineWidth(0.5f);
    t->SetFontUseOutline(true);
    // At 11.81 pixels per millimetre the stroke is round(5.9) = 6 pixels
    // wide, half of it outside the glyph's ink: 3 pixels of black around it.
    const TBitmap32 b = RenderShape(*t, 11.811024f, 200, 100);
    const int y = int((t->DocTop() + 5) * 11.811024f);
    int black = 0;
    for (int x = 0; x < b.Width(); ++x)
        if (b.Pixel(x, y) == 0xFF000000u) ++black;
    EXPECT_GE(black, 4);
    EXPECT_LE(black, 8);
}

TEST(SystemFontText, RealFontPaintsInsideItsBox) {
    RegisterTextClasses();
    TdtpDocument doc;
    doc.SetDefaultPageWidth(200);
    doc.SetDefaultPageHeight(100);
    TdtpPage* page = doc.CurrentPage();
    auto s = std::make_unique<TdtpPolygonText>();
    TdtpPolygonText* t = s.get();
    page->ShapeAdd(std::move(s));
    t->SetDocLeftTop(20, 20);
    t->SetText(u"Ärger jqy Żółw");
    ASSERT_NE(t->Font(), nullptr);
    EXPECT_GT(t->DocWidth(), 50);
    const TBitmap32 b = RenderShape(*t, 4, 200, 100);
    int in = 0, out = 0;
    CountInk(b,
             TRect(int(t->DocLeft() * 4) - 2, int(t->DocTop() * 4) - 2, int(std::ceil(t->DocRight() * 4)) + 2,
                   int(std::ceil(t->DocBottom() * 4)) + 2),
             in, out);
    EXPECT_GT(in, 1000);
    EXPECT_EQ(out, 0);
}

TEST_F(TextFixture, FontReferencesFollowTheShapes) {
    TdtpFontManager& m = FontManagerOf(doc);
    auto* a = Add<TdtpPolygonText>(u"a");
    auto* b = Add<TdtpPolygonText>(u"b");
    ASSERT_EQ(m.FontCount(), 1);
    EXPECT_EQ(m.Fonts(0)->ReferenceCount(), 2);
    b->SetFontName("Other");
    EXPECT_EQ(m.FontCount(), 2);
    // A font that cannot be made leaves the shape with its old font.
    b->SetFontName("Missing");
    ASSERT_NE(b->Font(), nullptr);
    EXPECT_EQ(b->Font()->Name(), "Other");
    EXPECT_EQ(b->Font()->ReferenceCount(), 1);
    page->ShapeDelete(page->ShapeIndexOf(b));
    EXPECT_EQ(m.FontCount(), 1);
    page->ShapeDelete(page->ShapeIndexOf(a));
    EXPECT_EQ(m.FontCount(), 0);
}

TEST_F(TextFixture, MemoFontFollowsANewPaper) {
    auto* m = Add<TdtpPolygonMemo>(u"memo");
    auto* p = Add<TdtpMemoShape>(u"memo");
    m->Rescale(2, 1.5);
    p->Rescale(2, 1.5);
    EXPECT_NEAR(m->GetFontHeight(), 15, 1e-4);
    EXPECT_NEAR(p->GetFontHeight(), 15, 1e-4);
}

// The text module gives placeholders their hint: a centred memo the user
// cannot edit, which paints dark text on the white rectangle, is saved with
// the placeholder and reused (not duplicated) when it is read back.
TEST_F(TextFixture, PlaceholderShowsItsHintThroughAMemo) {
    auto ph = std::make_unique<TdtpPlaceHolder>();
    TdtpPlaceHolder* p = ph.get();
    page->ShapeAdd(std::move(ph));
    p->SetDocLeftTop(20, 30);
    ASSERT_EQ(p->ShapeCount(), 2);
    auto* memo = dynamic_cast<TdtpMemoShape*>(p->GetShape(1));
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->Text(), u"Place image here");
    EXPECT_NEAR(memo->FontHeightPts(), 12, 1e-6);
    EXPECT_EQ(memo->Alignment(), taCenter);
    EXPECT_EQ(memo->VertAlign(), alMiddle);
    EXPECT_FALSE(memo->AutoSize());
    EXPECT_FALSE(memo->AllowEdit());
    EXPECT_EQ(memo->DocRect(), TFloatRect(2, 2, 38, 28));

    const TBitmap32 b = RenderShape(*p, 4, 200, 100);
    int dark = 0, outside = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const TColor32 c = b.Pixel(x, y);
            if (AlphaComponent(c) == 0) continue;
            const bool inRect = x >= 80 && x < 240 && y >= 120 && y < 240;
            const bool inMemo = x >= 88 && x < 232 && y >= 128 && y < 232;
            if (!inRect) ++outside;
            else if (inMemo && RedComponent(c) < 128) ++dark;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(dark, 100);

    // Saved and read back into a fresh placeholder: still two children, the
    // stored hint kept even when the language's hint has changed since.
    pugi::xml_document d;
    TXmlNode n = XmlNewDocument(d, "Shape");
    memo->SetText(u"Drop it");
    p->SaveToXml(n);
    SetPlaceholderHint(u"Bild hier");
    auto back = std::make_unique<TdtpPlaceHolder>();
    TdtpPlaceHolder* q = back.get();
    SetPlaceholderHint(u"Place image here");
    page->ShapeAdd(std::move(back));
    q->LoadFromXml(n);
    ASSERT_EQ(q->ShapeCount(), 2);
    auto* m2 = dynamic_cast<TdtpMemoShape*>(q->GetShape(1));
    ASSERT_NE(m2, nullptr);
    EXPECT_EQ(m2->Text(), u"Drop it");
    EXPECT_FALSE(m2->AllowEdit());
    EXPECT_EQ(q->DocRect(), p->DocRect());
}

} // namespace
} // namespace orlenza
