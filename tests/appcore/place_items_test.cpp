// Placing library items on the engine document: where each kind goes, its
// size, what replaces what, that one undo takes each placement back, and
// that bad files change nothing. Pictures are made by the tests.
#include "core/companion_file.h"
#include "core/place_items.h"

#include "base/error.h"
#include "core/document.h"
#include "core/page.h"
#include "effects/bitmap_mask.h"
#include "effects/effect.h"
#include "effects/effect_shape.h"
#include "effects/frame_effect.h"
#include "effects/mask_effect.h"
#include "images/image_codecs.h"
#include "project/engine_setup.h"
#include "project/project_file.h"
#include "shapes/bitmap_shape.h"
#include "support/test_support.h"
#include "text/polygon_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <zlib.h>

namespace orlenza {
namespace {

// Writes the string byte for byte, replacing any earlier file. It is used both for companion files
// and for inputs that are meant to be damaged.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// A w x h picture: a gradient (so that crops differ), opaque.
void WritePicture(const std::string& path, int w, int h, bool jpeg, uint8_t alpha = 255) {
    // Red rises with x and green with y, while blue stays at 90. A crop of one part of the picture
    // therefore differs in colour from a crop of another part.
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.ScanLine(y)[x] = Color32(uint8_t(x * 255 / w), uint8_t(y * 255 / h), 90, alpha);
    // The last EncodePng argument asks for an alpha channel only when alpha is not 255. Here that
    // is frame.png, written with 128.
    TBytes bytes = jpeg ? EncodeJpeg(b, 90, false) : EncodePng(b, 1, false, alpha != 255);
    WriteBytes(path, std::string(bytes.begin(), bytes.end()));
}

// Serialises one page to an XML string. Tests compare these strings whole, so undo and redo must
// restore every saved property, not just the shape count.
std::string PageXml(const TdtpPage& page) {
    pugi::xml_document x;
    page.SaveToXml(x.append_child("Page"));
    return XmlToString(x);
}

// Fixture with one 150 x 100 mm page and five pictures. big.jpg is larger than the page even at
// 300 dpi, while the others are smaller.
class Placing : public test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        RegisterEngineClasses();
        doc.SetDefaultPageWidth(150);
        doc.SetDefaultPageHeight(100);
        doc.SetPageCount(1);
        doc.SetCurrentPageIndex(0);
        page = doc.Pages(0);
        // 300 dpi: 150 x 100 mm are 1772 x 1181 pixels.
        WritePicture(Path("big.jpg"), 2400, 1600, true);
        WritePicture(Path("small.png"), 600, 300, false);
        WritePicture(Path("other.png"), 300, 300, false);
        WritePicture(Path("frame.png"), 300, 200, false, 128);
        WritePicture(Path("mask.png"), 300, 200, false);
    }
    // Builds a drop of the file from the temporary folder. Target and Selected get the same shape,
    // and nullptr means a drop onto the page itself. Point keeps its default.
    TdtpShape* Drop(TPlaceKind kind, const std::string& file, TdtpShape* target = nullptr, bool replace = false) {
        TLibraryDrop d;
        d.Kind = kind;
        d.FileName = Path(file);
        d.Target = target;
        d.Selected = target;
        d.Replace = replace;
        return DropLibraryItem(doc, *page, d, options);
    }
    // Counts shapes on the page whose Name matches. Each bool comparison adds 0 or 1.
    int CountNamed(const char* name) const {
        int n = 0;
        for (int i = 0; i < page->ShapeCount(); ++i) n += page->GetShape(i)->Name() == name;
        return n;
    }
    // Drops, checks that one undo gives the page back as it was and one
    // redo the placement again, and returns the placed shape (undo and redo
    // make shapes anew: pointers taken before are stale afterwards).
    TdtpShape* DropAndCheckUndo(TPlaceKind kind, const std::string& file, int targetIndex = -1,
                                bool replace = false) {
        // The page is captured before the drop. The placed shape's index is taken at once, because
        // Undo and Redo rebuild shapes and the pointer goes stale.
        const std::string before = PageXml(*page);
        TdtpShape* placed = Drop(kind, file, targetIndex >= 0 ? page->GetShape(targetIndex) : nullptr, replace);
        const int index = page->ShapeIndexOf(placed);
        const std::string after = PageXml(*page);
        // One undo must give back exactly the earlier XML, so each placement has to be a single
        // undo step.
        doc.Undo();
        EXPECT_TRUE(PageXml(*page) == before) << "undo of " << file;
        doc.Redo();
        EXPECT_TRUE(PageXml(*page) == after) << "redo of " << file;
        // Returns the shape now at the placed index after redo, or nullptr if the placed shape was
        // not on the page.
        return index >= 0 ? page->GetShape(index) : nullptr;
    }
    int IndexOf(const TdtpShape* s) const { return page->ShapeIndexOf(s); }

    TdtpDocument doc;
    TdtpPage* page = nullptr;
    TPlaceOptions options;
};

// Compares a shape's rectangle in millimetres to within 0.01, with the shape's name in any failure
// message.
void ExpectRect(const TdtpShape& s, float l, float t, float w, float h) {
    EXPECT_NEAR(s.DocLeft(), l, 0.01) << s.Name();
    EXPECT_NEAR(s.DocTop(), t, 0.01) << s.Name();
    EXPECT_NEAR(s.DocWidth(), w, 0.01) << s.Name();
    EXPECT_NEAR(s.DocHeight(), h, 0.01) << s.Name();
}

// The headless table of roles: every placement one undo step.
TEST_F(Placing, RolesStackingSizesAndUndo) {
    // The first photo, larger than the page, covers it.
    TdtpShape* first = DropAndCheckUndo(pkPhoto, "big.jpg");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Name(), "Photo");
    // The covering size is 0.1 mm more than the page in each direction: 150.1 x 100.1 for a 150 x
    // 100 page.
    ExpectRect(*first, 0, 0, 150.1f, 100.1f);
    EXPECT_EQ(first->Tag(), 0);

    // A second photo at half its print size, at an eighth of the page.
    TdtpShape* second = DropAndCheckUndo(pkPhoto, "small.png");
    // 600 pixels at 300 dpi are 2 inches, or 50.8 mm; half of that is 25.4 mm. The height is 300
    // pixels, so 1 inch halved: 12.7 mm. The position is an eighth of the page: 18.75, 12.5.
    ExpectRect(*second, 150.0f / 8, 100.0f / 8, 600 / 300.0f * 25.4f / 2, 300 / 300.0f * 25.4f / 2);

    // Frames: twice gives one, locked, on top, its picture whole.
    DropAndCheckUndo(pkFrame, "frame.png");
    // The second frame replaces the first rather than adding one. The replacement goes to the top,
    // covers the page, stays selectable only, and crops its whole 300 x 200 picture.
    TdtpShape* frame = DropAndCheckUndo(pkFrame, "frame.png");
    EXPECT_EQ(CountNamed("Frame"), 1);
    EXPECT_EQ(page->ShapeIndexOf(frame), page->ShapeCount() - 1);
    ExpectRect(*frame, 0, 0, 150.1f, 100.1f);
    EXPECT_TRUE(frame->AllowSelect());
    EXPECT_FALSE(frame->AllowMove() || frame->AllowResize() || frame->AllowRotate());
    EXPECT_EQ(static_cast<TdtpCropBitmap*>(frame)->CropRect(), TRect(0, 0, 300, 200));

    // A clipart goes above the frame at its print size; a later photo
    // directly below the frame even then.
    TdtpShape* clip = DropAndCheckUndo(pkClipart, "other.png");
    EXPECT_EQ(page->ShapeIndexOf(clip), page->ShapeCount() - 1);
    // Clipart is placed at full print size: 300 pixels at 300 dpi is 25.4 mm a side, again at
    // 18.75, 12.5.
    ExpectRect(*clip, 150.0f / 8, 100.0f / 8, 25.4f, 25.4f);
    TdtpShape* third = DropAndCheckUndo(pkPhoto, "other.png");
    // Although the clipart is now the topmost shape, the new photo lands right below the frame.
    EXPECT_EQ(page->ShapeIndexOf(third) + 1, page->ShapeIndexOf(frame));

    // Backgrounds: twice gives one, at index 0, covering the page.
    DropAndCheckUndo(pkBackground, "small.png");
    // The second background replaces the first, goes to index 0 and cannot be moved.
    TdtpShape* back = DropAndCheckUndo(pkBackground, "other.png");
    EXPECT_EQ(CountNamed("BackGr"), 1);
    EXPECT_EQ(page->ShapeIndexOf(back), 0);
    ExpectRect(*back, 0, 0, 150.1f, 100.1f);
    EXPECT_FALSE(back->AllowMove());

    // Expected stacking from bottom to top after all the drops above.
    const char* order[] = {"BackGr", "Photo", "Photo", "Photo", "Frame", "Clipart"};
    ASSERT_EQ(page->ShapeCount(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(page->GetShape(i)->Name(), order[i]) << i;
}

TEST_F(Placing, SilentReplaceKeepsTheRectangle) {
    Drop(pkPhoto, "big.jpg");
    TdtpShape* photo = Drop(pkPhoto, "small.png");
    photo->SetDocBounds(20, 30, 40, 20);
    const int count = page->ShapeCount();
    // A replacing drop onto the photo keeps its 40 x 20 rectangle and the shape count. Only the
    // picture changes.
    TdtpShape* replaced = DropAndCheckUndo(pkPhoto, "other.png", IndexOf(photo), true);
    EXPECT_EQ(page->ShapeCount(), count);
    ExpectRect(*replaced, 20, 30, 40, 20);
    auto* crop = static_cast<TdtpCropBitmap*>(replaced);
    EXPECT_EQ(crop->Image().ImageSize(), TPoint(300, 300));
    // The default crop of a square picture in a 2 : 1 shape.
    EXPECT_EQ(crop->CropRect(), TRect(0, 75, 300, 225));
    // Without replace the same drop adds a shape.
    Drop(pkPhoto, "other.png", replaced, false);
    EXPECT_EQ(page->ShapeCount(), count + 1);
}

// frame.msk shares the base name of frame.png, so it is the frame's companion mask. It is written
// before the drop so that the drop finds it.
TEST_F(Placing, FrameWithMaskCompanionMasksThenFrames) {
    TdtpShape* photo = Drop(pkPhoto, "big.jpg");
    WritePicture(Path("frame.msk"), 300, 200, false);
    // With the photo as target, the frame becomes an effect of the photo and not a shape on the
    // page.
    Drop(pkFrame, "frame.png", photo);
    auto effects = [&] {
        auto* es = dynamic_cast<TdtpEffectShape*>(page->GetShape(0));
        std::vector<std::string> names;
        for (int i = 0; i < es->EffectCount(); ++i) names.push_back(es->Effects(i)->ClassName());
        return names;
    };
    const std::vector<std::string> maskThenFrame{"TdtpMaskEffect", "TdtpFrameEffect"};
    EXPECT_EQ(effects(), maskThenFrame);
    auto* frame = dynamic_cast<TdtpEffectShape*>(page->GetShape(0))->EffectByClass<TdtpFrameEffect>();
    EXPECT_EQ(frame->FillMethod(), 1);
    EXPECT_EQ(CountNamed("Frame"), 0); // the photo's frame, not the page's
    // A second mask reloads the first; the frame stays last.
    DropAndCheckUndo(pkMask, "mask.png", 0);
    EXPECT_EQ(effects(), maskThenFrame);
    // Undo: the mask again, the frame, the mask of the frame.
    doc.Undo();
    doc.Undo();
    EXPECT_EQ(effects(), std::vector<std::string>{"TdtpMaskEffect"});
    doc.Undo();
    EXPECT_EQ(effects(), std::vector<std::string>{});
}

TEST_F(Placing, MaskAfterFrameGoesBeforeIt) {
    TdtpShape* photo = Drop(pkPhoto, "big.jpg");
    Drop(pkFrame, "frame.png", photo);
    // The mask is inserted before the existing frame effect, and its bitmap mask holds mask.png at
    // 300 x 200.
    auto* es = dynamic_cast<TdtpEffectShape*>(DropAndCheckUndo(pkMask, "mask.png", 0));
    ASSERT_EQ(es->EffectCount(), 2);
    auto* mask = dynamic_cast<TdtpMaskEffect*>(es->Effects(0));
    ASSERT_NE(mask, nullptr);
    auto* bitmapMask = dynamic_cast<TdtpBitmapMask*>(mask->Masks(0));
    ASSERT_NE(bitmapMask, nullptr);
    EXPECT_EQ(bitmapMask->Image().ImageSize(), TPoint(300, 200));
    EXPECT_NE(dynamic_cast<TdtpFrameEffect*>(es->Effects(1)), nullptr);
}

TEST_F(Placing, StyleKeepsColourAdjustAndTransparency) {
    TdtpShape* photo = Drop(pkPhoto, "big.jpg");
    auto* es = dynamic_cast<TdtpEffectShape*>(photo);
    // Four effects on the photo. Of these, the style drop must keep only the transparency and the
    // colour adjustment (TdtpImageEnEffect).
    es->EffectAdd(CreateEffectByClassName("TdtpShadowEffect"));
    es->EffectAdd(CreateEffectByClassName("TdtpTransparentEffect"));
    es->EffectAdd(CreateEffectByClassName("TdtpImageEnEffect"));
    es->EffectAdd(CreateEffectByClassName("TdtpReflectionEffect"));
    // A style without its root element, zlib-compressed, with an effect of a
    // class this program does not know (kept as it is).
    const std::string style = "\xEF\xBB\xBF<Effect><ClassName>TdtpSepiaEffect</ClassName><Enabled>true</Enabled>"
                              "<Depth>20</Depth></Effect><Effect><ClassName>TdtpFancyEffect</ClassName>"
                              "<Enabled>true</Enabled></Effect>";
    // The style's effects come from style.qvs, the companion of style.jpg. It is written
    // compressed and without a root element to exercise both paths in the companion reader.
    WriteBytes(Path("style.qvs"), ZlibDeflate(style, 6));
    WritePicture(Path("style.jpg"), 20, 20, true);
    es = dynamic_cast<TdtpEffectShape*>(DropAndCheckUndo(pkStyle, "style.jpg", 0));
    std::vector<std::string> names;
    for (int i = 0; i < es->EffectCount(); ++i) names.push_back(es->Effects(i)->ClassName());
    // The kept effects come first, then the style's in file order, including the unknown class.
    // The shadow and reflection are gone.
    EXPECT_EQ(names, (std::vector<std::string>{"TdtpTransparentEffect", "TdtpImageEnEffect", "TdtpSepiaEffect",
                                               "TdtpFancyEffect"}));
}

TEST_F(Placing, TextEffectOnATextShape) {
    auto owned = std::make_unique<TdtpPolygonText>();
    TdtpPolygonText* text = owned.get();
    page->ShapeAdd(std::move(owned));
    text->EffectAdd(CreateEffectByClassName("TdtpShadowEffect"));
    // The outline and font settings come from the file, and its effect list replaces the shadow on
    // the text shape.
    WriteBytes(Path("gold.tfx"), "<TekstEfekt><FontOutlineWidth>0.4</FontOutlineWidth>"
                                 "<FontOutlineColor>$000000FF</FontOutlineColor><FontUseOutline>true</FontUseOutline>"
                                 "<Font><Color>$0000C0C0</Color></Font><Effect><ClassName>TdtpBevelEffect</ClassName>"
                                 "<Enabled>true</Enabled></Effect></TekstEfekt>");
    text = dynamic_cast<TdtpPolygonText*>(DropAndCheckUndo(pkTextEffect, "gold.tfx", 0));
    ASSERT_NE(text, nullptr);
    EXPECT_FLOAT_EQ(text->FontOutlineWidth(), 0.4f);
    EXPECT_EQ(text->FontOutlineColor(), TColor(0xFF));
    EXPECT_TRUE(text->FontUseOutline());
    EXPECT_EQ(text->GetFontColor(), TColor(0xC0C0));
    ASSERT_EQ(text->EffectCount(), 1);
    EXPECT_STREQ(text->Effects(0)->ClassName(), "TdtpBevelEffect");
}

TEST_F(Placing, ObjectsFileWithAnUnknownClassFallsBack) {
    // An objects file may be a bare list of elements after a byte-order mark. The class named in
    // it is created at the given rectangle.
    WriteBytes(Path("star.ols"), "\xEF\xBB\xBF<ClassName>TdtpEllipseShape</ClassName><DocLeft>5</DocLeft>"
                                 "<DocTop>6</DocTop><DocWidth>30</DocWidth><DocHeight>20</DocHeight>");
    TdtpShape* s = DropAndCheckUndo(pkObject, "star.ols");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->ClassName(), "TdtpEllipseShape");
    ExpectRect(*s, 5, 6, 30, 20);
    // An unknown shape class falls back to TdtpShape and still reads the size fields.
    WriteBytes(Path("future.ols"), "<NowyShape><ClassName>TdtpHologramShape</ClassName><DocWidth>7</DocWidth>"
                                   "<DocHeight>7</DocHeight></NowyShape>");
    TdtpShape* f = Drop(pkObject, "future.ols");
    EXPECT_STREQ(f->ClassName(), "TdtpShape");
    EXPECT_FLOAT_EQ(f->DocWidth(), 7);
}

// Bad files: a clear error, the page and the undo list as they were.
TEST_F(Placing, BadFilesChangeNothing) {
    Drop(pkPhoto, "big.jpg");
    TdtpShape* photo = page->GetShape(0);
    // text.jpg is not a picture, broken.jpg is one byte, and broken.qvs is its style companion
    // with damaged content. deep.tfx nests 5000 unclosed elements.
    WriteBytes(Path("text.jpg"), "this is no picture");
    WriteBytes(Path("broken.qvs"), "\x78\x9c garbage");
    WriteBytes(Path("broken.jpg"), "x");
    WriteBytes(Path("deep.tfx"), std::string(5000, '<') + "a>");
    struct Case {
        TPlaceKind kind;
        const char* file;
        bool target;
    } cases[] = {
        {pkPhoto, "missing.jpg", false}, {pkPhoto, "text.jpg", false},     {pkFrame, "text.jpg", false},
        {pkBackground, "text.jpg", false}, {pkClipart, "missing.png", false}, {pkMask, "text.jpg", true},
        {pkFrame, "text.jpg", true},      {pkStyle, "broken.jpg", true},    {pkStyle, "missing.png", true},
        {pkTextEffect, "deep.tfx", true}, {pkObject, "text.jpg", false},    {pkMask, "mask.png", false},
        {pkPhoto, "film.wmf", false},
    };
    WriteBytes(Path("film.wmf"), "not really");
    const std::string before = PageXml(*page);
    const int undos = doc.UndoCount();
    // Every case must throw EdtpError, leave the page XML as it was and add no undo step, even
    // when the failure comes after part of the work.
    for (const Case& c : cases) {
        EXPECT_THROW(Drop(c.kind, c.file, c.target ? photo : nullptr), EdtpError) << c.file;
        EXPECT_TRUE(PageXml(*page) == before) << c.file;
        EXPECT_EQ(doc.UndoCount(), undos) << c.file;
    }
}

TEST_F(Placing, MetafileClipartGoesOnTop) {
    Drop(pkPhoto, "big.jpg");
    Drop(pkFrame, "frame.png");
    TLibraryDrop d;
    d.Kind = pkClipart;
    d.FileName = std::string(ORLENZA_TEST_DATA) + "/metafile/flower.emf";
    // The negative left coordinate checks clamping: DocLeft must end at 0 while the top keeps 12.
    d.Point = {-5, 12};
    TdtpShape* m = DropLibraryItem(doc, *page, d, options);
    EXPECT_STREQ(m->ClassName(), "TdtpExposedMetafile");
    EXPECT_EQ(m->Name(), "Clipart");
    // Index 2 is above both the photo and the frame, unlike a picture clipart, which also goes on
    // top.
    EXPECT_EQ(page->ShapeIndexOf(m), 2);
    EXPECT_EQ(m->DocLeft(), 0); // a negative coordinate is raised to 0
    EXPECT_EQ(m->DocTop(), 12);
    EXPECT_GT(m->DocWidth(), 0);
    doc.Undo();
    EXPECT_EQ(page->ShapeCount(), 2);
}

TEST_F(Placing, SwapAndReplaceImage) {
    Drop(pkPhoto, "big.jpg");
    auto* a = static_cast<TdtpCropBitmap*>(Drop(pkPhoto, "small.png"));
    auto* b = static_cast<TdtpCropBitmap*>(Drop(pkPhoto, "other.png"));
    auto* clip = static_cast<TdtpCropBitmap*>(Drop(pkClipart, "other.png"));
    // Swapping needs two distinct photos. A clipart or the same shape twice is refused.
    EXPECT_TRUE(CanSwapImages(a, b));
    EXPECT_FALSE(CanSwapImages(a, clip));
    EXPECT_FALSE(CanSwapImages(a, a));
    const TFloatRect ra = a->DocRect(), rb = b->DocRect();
    const std::string before = PageXml(*page);
    SwapImages(*a, *b);
    EXPECT_EQ(a->Image().ImageSize(), TPoint(300, 300));
    EXPECT_EQ(b->Image().ImageSize(), TPoint(600, 300));
    // After the swap each shape holds the other's picture, while the checked edges of each
    // rectangle stay where they were.
    EXPECT_EQ(a->DocRect().Right, ra.Right);
    EXPECT_EQ(b->DocRect().Bottom, rb.Bottom);
    EXPECT_TRUE(a->PreserveAspect());
    // The whole swap is one undo step, so one undo restores the page XML exactly.
    doc.Undo();
    EXPECT_TRUE(PageXml(*page) == before);

    // A photo that kept its proportions takes the new picture's.
    a = static_cast<TdtpCropBitmap*>(page->GetShape(1));
    // With its aspect ratio fixed, the photo takes the proportions of the new square picture, so
    // width over height becomes about 1.
    a->FixAspectRatio();
    ReplaceImage(*a, Path("other.png"), options);
    EXPECT_NEAR(a->DocWidth() / a->DocHeight(), 1.0, 0.01);
    EXPECT_EQ(a->Image().ImageSize(), TPoint(300, 300));
    // A missing file throws EdtpError.
    EXPECT_THROW(ReplaceImage(*a, Path("missing.png"), options), EdtpError);
}

TEST(PlaceRules, LocksAndArrowKeys) {
    TdtpShape s;
    // LockShape turns off select, move, resize, rotate and delete. UnlockShape turns all of them
    // on again, edit included.
    LockShape(s);
    EXPECT_FALSE(s.AllowSelect() || s.AllowMove() || s.AllowResize() || s.AllowRotate() || s.AllowDelete());
    UnlockShape(s);
    EXPECT_TRUE(s.AllowSelect() && s.AllowMove() && s.AllowResize() && s.AllowRotate() && s.AllowDelete() &&
                s.AllowEdit());
    TdtpShape old;
    old.SetName("tlo");
    SetLayerOutlined(old, true);
    // For a shape named "tlo", outlining on and then off leaves it selectable but not movable.
    SetLayerOutlined(old, false);
    EXPECT_FALSE(old.AllowMove());
    EXPECT_TRUE(old.AllowSelect());
    SetLayerLocked(old, true);
    EXPECT_FALSE(old.AllowSelect() || old.AllowDelete() || old.AllowEdit());
    // Unlocking the layer restores select and delete but not edit.
    SetLayerLocked(old, false);
    EXPECT_TRUE(old.AllowSelect() && old.AllowDelete());
    EXPECT_FALSE(old.AllowEdit());

    struct Case {
        TArrowKey key;
        bool shift, ctrl, snap;
        float dx, dy, rotate;
        bool mirror, flip;
    } cases[] = {
        {akLeft, false, false, false, -1, 0, 0, false, false}, {akDown, true, false, false, 0, 5, 0, false, false},
        {akRight, true, false, true, 2.5f, 0, 0, false, false}, {akUp, false, false, true, 0, -2.5f, 0, false, false},
        {akLeft, false, true, false, 0, 0, 1, false, false},   {akRight, true, true, true, 0, 0, -1, false, false},
        {akUp, false, true, false, 0, 0, 0, true, false},      {akDown, false, true, false, 0, 0, 0, false, true},
    };
    // Plain arrows move 1 and Shift moves 5. With snap the step is the 2.5 passed in, Shift or
    // not. Ctrl with Left or Right rotates by +1 or -1 even with Shift and snap. Ctrl with Up
    // mirrors and Ctrl with Down flips.
    for (const Case& c : cases) {
        TArrowAction a = ArrowKeyAction(c.key, c.shift, c.ctrl, c.snap, 2.5f);
        EXPECT_EQ(a.Dx, c.dx);
        EXPECT_EQ(a.Dy, c.dy);
        EXPECT_EQ(a.Rotate, c.rotate);
        EXPECT_EQ(a.ToggleMirror, c.mirror);
        EXPECT_EQ(a.ToggleFlip, c.flip);
    }
}

TEST(PlaceRules, CropGesturesNeverInvertTheCrop) {
    const TRect start(100, 100, 500, 300);
    // Moving 10 right and 5 up shifts the crop 30 left and 15 down: from (100, 100) to (70, 115),
    // with size kept at 400 x 200.
    EXPECT_EQ(PanCropRect(start, 10, -5), TRect(70, 115, 470, 315));
    // Moving up 20 pixels zooms in by 30 picture pixels a side, 15 down.
    EXPECT_EQ(ZoomCropRect(start, 200, 180, 40, 20), TRect(130, 115, 470, 285));
    // Moving 20 down instead zooms out by the same amounts: 30 a side horizontally and 15
    // vertically.
    EXPECT_EQ(ZoomCropRect(start, 200, 220, 40, 20), TRect(70, 85, 530, 315));
    struct Case {
        int y;
        float w, h;
    } cases[] = {{-100000, 40, 20}, {-100000, 0, 0}, {-100000, 40, 0}, {-100000, 1e-30f, 50}, {0, NAN, 20}};
    // Extreme moves and zero, tiny or NaN shape sizes must still leave a crop at least 1 pixel
    // wide and tall.
    for (const Case& c : cases) {
        TRect r = ZoomCropRect(start, 200, c.y, c.w, c.h);
        EXPECT_GE(r.Right - r.Left, 1) << c.y << " " << c.w << " " << c.h;
        EXPECT_GE(r.Bottom - r.Top, 1) << c.y << " " << c.w << " " << c.h;
    }
    const TRect tiny(5, 5, 6, 6);
    // A 1 x 1 crop cannot shrink further, so zooming in returns it unchanged.
    EXPECT_EQ(ZoomCropRect(tiny, 100, 0, 10, 10), tiny);
}

TEST(CompanionFiles, PlainCompressedAndWrapped) {
    struct Case {
        std::string bytes;
        const char* firstChild; // nullptr: damaged
    } cases[] = {
        {"<Stylik><Effect/></Stylik>", "Effect"},
        {"\xEF\xBB\xBF<Stylik><Effect/></Stylik>", "Effect"},
        {"<?xml version=\"1.0\"?>\n<Effect/><Effect/>", "Effect"},
        {"<Other><Effect/></Other>", "Other"},
        {ZlibDeflate("\xEF\xBB\xBF<Effect><ClassName>x</ClassName></Effect>", 1), "Effect"},
        {"", nullptr},
        {"garbage", nullptr},
        {"<Stylik><Effect></Stylik>", nullptr},
        {ZlibDeflate("not xml", 1), nullptr},
        {ZlibDeflate(std::string(1 << 20, ' '), 9).substr(0, 40), nullptr},
    };
    // Damaged cases must throw EdtpError. The others must give a root named "Stylik" holding the
    // expected first child. A bare list or a foreign root such as Other is wrapped under that
    // root, and compressed bytes are inflated first.
    for (const Case& c : cases) {
        pugi::xml_document x;
        if (!c.firstChild) {
            EXPECT_THROW(ParseCompanionXml(c.bytes, kStyleRoot, x), EdtpError) << c.bytes;
            continue;
        }
        TXmlNode root = ParseCompanionXml(c.bytes, kStyleRoot, x);
        EXPECT_STREQ(root.name(), "Stylik");
        EXPECT_TRUE(root.child(c.firstChild)) << c.bytes;
    }
    // Only the file name's extension is replaced, not a dot in a folder name. A name without an
    // extension gets one added.
    EXPECT_EQ(CompanionOf("/a/b.c/photo.jpeg", ".msk"), "/a/b.c/photo.msk");
    EXPECT_EQ(CompanionOf("/a/b.c/photo", ".msk"), "/a/b.c/photo.msk");
}

} // namespace
} // namespace orlenza
