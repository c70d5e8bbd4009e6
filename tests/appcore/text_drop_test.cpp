// Text files dropped onto the page: their bytes decoded by byte-order mark,
// UTF-8 or the single-byte fallback, line breaks made the memo's own; the
// size bound; and the memo they become (one undo step, nothing for an empty
// text).
#include "core/text_drop.h"

#include "base/error.h"
#include "core/document.h"
#include "core/page.h"
#include "project/engine_setup.h"
#include "support/test_support.h"
#include "text/polygon_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

namespace orlenza {
namespace {

// Each case maps raw file bytes to the UTF-16 text the memo receives. Line breaks always come out
// as CR LF, and broken UTF-16 gives U+FFFD.
TEST(TextDrop, DecodesEveryEncodingIntoMemoLines) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string text;
    };
    // Bytes that are not valid UTF-8, overlong forms included, are read as Windows-1252
    // single-byte text.
    const Case cases[] = {
        {"plain ASCII, LF", "a\nb", u"a\r\nb"},
        {"CR LF and lone CR", "a\r\nb\rc", u"a\r\nb\r\nc"},
        {"UTF-8", "\xC5\xBC\xC3\xB3\xC5\x82w", u"\u017C\u00F3\u0142w"},
        {"UTF-8 with its mark", "\xEF\xBB\xBFok", u"ok"},
        {"UTF-16LE with its mark, outside the basic plane", std::string("\xFF\xFEH\0\x3D\xD8\x00\xDE", 8),
         u"H\U0001F600"},
        {"UTF-16BE, odd byte at the end", std::string("\xFE\xFF\0Hi", 5), u"H\uFFFD"},
        {"UTF-16LE, lone surrogate", std::string("\xFF\xFE\x00\xD8x\0", 6), u"\uFFFDx"},
        // Not UTF-8: the single-byte text of older editors.
        {"Windows-1252", "caf\xE9 \x93q\x94 \x80", u"caf\u00E9 \u201Cq\u201D \u20AC"},
        {"overlong UTF-8 is no UTF-8", "\xC0\xAF", u"\u00C0\u00AF"},
        {"controls and tabs become blanks", std::string("a\tb\0c\x1B", 6), u"a b c "},
        {"empty", "", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeDroppedText(c.bytes), c.text);
    }
    // The extension check ignores case and looks only at the last extension. A bare "txt" with no
    // dot does not count.
    EXPECT_TRUE(IsTextFileName("notes.TXT"));
    EXPECT_FALSE(IsTextFileName("notes.txt.png"));
    EXPECT_FALSE(IsTextFileName("txt"));
}

// The bound is inclusive: exactly kMaxDroppedTextBytes bytes are read, and one byte more throws.
TEST(TextDrop, FileSizeIsBoundedAndMissingFilesNamed) {
    test::TTempFolder dir;
    const std::string big = dir / "big.txt";
    std::ofstream(big, std::ios::binary) << std::string(kMaxDroppedTextBytes + 1, 'x');
    EXPECT_THROW(ReadDroppedTextFile(big), EdtpError);
    const std::string ok = dir / "ok.txt";
    std::ofstream(ok, std::ios::binary) << std::string(kMaxDroppedTextBytes, 'x');
    EXPECT_EQ(ReadDroppedTextFile(ok).size(), kMaxDroppedTextBytes);
    // A missing file throws an error whose message names that file.
    try {
        ReadDroppedTextFile(dir / "gone.txt");
        FAIL();
    } catch (const EdtpError& e) {
        EXPECT_NE(std::string(e.what()).find("gone.txt"), std::string::npos);
    }
}

TEST(TextDrop, MemoOnTopInOneUndoStep) {
    RegisterEngineClasses();
    TdtpDocument doc;
    doc.SetPageCount(1);
    TdtpPage* page = doc.Pages(0);
    // A plain shape already on the page lets the test check that the memo lands above it, at index
    // 1. UndoClear then makes the undo count start at zero.
    page->ShapeAdd(std::make_unique<TdtpShape>());
    doc.UndoClear();
    // A text of blanks and line breaks adds nothing.
    EXPECT_EQ(PlaceTextMemo(doc, *page, u" \r\n ", {10, 10}), nullptr);
    EXPECT_EQ(page->ShapeCount(), 1);
    EXPECT_EQ(doc.UndoCount(), 0);

    TdtpShape* s = PlaceTextMemo(doc, *page, u"first\r\nsecond", {12, 34});
    auto* memo = dynamic_cast<TdtpPolygonMemo*>(s);
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(page->GetShape(1), s);
    EXPECT_EQ(memo->Text(), u"first\r\nsecond");
    // Two CR LF separated lines give two spans.
    EXPECT_EQ(memo->SpanCount(), 2);
    EXPECT_NEAR(memo->FontHeightPts(), kDroppedTextPoints, 1e-3);
    EXPECT_TRUE(memo->ShowHint());
    EXPECT_FLOAT_EQ(memo->DocLeft(), 12);
    EXPECT_FLOAT_EQ(memo->DocTop(), 34);
    EXPECT_TRUE(memo->Selected());
    // No undo group is left open once the call returns, and a single Undo removes the memo.
    EXPECT_EQ(doc.UndoNestCount(), 0);
    doc.Undo();
    EXPECT_EQ(page->ShapeCount(), 1);
    // Without a point: one eighth into the page.
    s = PlaceTextMemo(doc, *page, u"x", {std::numeric_limits<float>::quiet_NaN(), 0});
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->DocLeft(), page->PageWidth() / 8);
}

} // namespace
} // namespace orlenza
