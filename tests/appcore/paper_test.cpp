// Paper formats: the paper.txt reader, the SQLite paper table, the captions,
// applying a format and rescaling a project.
#include "core/paper_formats.h"
#include "core/paper_table.h"
#include "core/paper_text.h"

#include "base/error.h"
#include "core/document.h"
#include "core/page.h"
#include "raster/bitmap32.h"
#include "shapes/bitmap_shape.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

using namespace orlenza;
namespace fs = std::filesystem;

namespace {

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// A shape with a font size that follows the paper's height, the way a memo does.
class TFontShape : public TdtpShape {
public:
    float FontHeight = 12;
    void Rescale(double fx, double fy) override {
        TdtpShape::Rescale(fx, fy);
        FontHeight = float(FontHeight * fy);
    }
};

} // namespace

// ------------------------------------------------------------------ paper.txt

TEST(PaperText, RowsFieldsNumbersAndBadRows) {
    std::string text =
        "\xEF\xBB\xBFPaper;Width;Height;Units\r\n"  // header (with a byte-order mark)
        "  A4 ; 210 ; 297 ; mm \r\n"                 // trimmed
        "Letter;8,5;11;INCH\n"                       // decimal comma, unit in capitals
        "Wide;1\xC2\xA0" "920;1\xC2\xA0" "080;pixels\n" // no-break space thousands separators
        "Dotted;20.5;30;cm\n"                        // '.' is taken too
        "NoUnit;100;150\n"                           // no unit: millimetres
        "\n"                                         // blank lines are not rows
        ";100;100;mm\n"                              // line 8: no name
        "Zero;0;100;mm\n"                            // 9
        "Negative;-5;100;mm\n"                       // 10
        "Words;wide;100;mm\n"                        // 11
        "Short;100\n"                                // 12
        "Huge;20000;100;mm\n"                        // 13: beyond 10 m
        "Two,commas;1,2,3;4;mm\n"                    // 14
        "Last;10;15;cm";                             // no final line feed
    TPaperTextResult r = ParsePaperText(text);
    ASSERT_EQ(r.Rows.size(), 6u);
    EXPECT_FALSE(r.Legacy8Bit);
    auto row = [&](size_t i) { return r.Rows[i]; };
    EXPECT_EQ(row(0).Paper, "A4");
    EXPECT_EQ(row(0).Width, 210);
    EXPECT_EQ(row(0).Units, "mm");
    EXPECT_EQ(row(1).Width, 8.5);
    EXPECT_EQ(row(1).Units, "inch");
    EXPECT_EQ(row(2).Width, 1920);
    EXPECT_EQ(row(2).Height, 1080);
    EXPECT_EQ(row(3).Width, 20.5);
    EXPECT_EQ(row(4).Units, "mm");
    EXPECT_EQ(row(5).Paper, "Last");
    EXPECT_EQ(r.BadLines, (std::vector<int>{8, 9, 10, 11, 12, 13, 14}));
}

TEST(PaperText, EightBitTextIsReadAsWindows1250) {
    // "Żółw" in Windows-1250, which is not UTF-8.
    TPaperTextResult r = ParsePaperText("Paper;Width;Height;Units\n\xAF\xF3\xB3w;10;15;cm\n");
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_TRUE(r.Legacy8Bit);
    EXPECT_EQ(r.Rows[0].Paper, "\xC5\xBB\xC3\xB3\xC5\x82w");
    // The same name in UTF-8 stays as it is.
    r = ParsePaperText("h\n\xC5\xBB\xC3\xB3\xC5\x82w;10;15;cm\n");
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_FALSE(r.Legacy8Bit);
    EXPECT_EQ(r.Rows[0].Paper, "\xC5\xBB\xC3\xB3\xC5\x82w");
}

TEST(PaperText, UnitFactorsTurnRowsIntoMillimetres) {
    TPaperRow a4px{0, "A4", 2480, 3508, "pixels"};
    EXPECT_NEAR(a4px.WidthMm(), 209.97, 0.005);
    EXPECT_NEAR(a4px.HeightMm(), 297.01, 0.005);
    EXPECT_EQ(PaperUnitFactor("inch"), 25.4);
    EXPECT_EQ(PaperUnitFactor("cm"), 10);
    EXPECT_EQ(PaperUnitFactor("mm"), 1);
    EXPECT_EQ(PaperUnitFactor("furlong"), 1);
    EXPECT_TRUE(PaperSizeValid(1000, 1000, "cm"));
    EXPECT_FALSE(PaperSizeValid(1001, 10, "cm"));
    EXPECT_FALSE(PaperSizeValid(std::numeric_limits<double>::infinity(), 10, "mm"));
    EXPECT_FALSE(PaperSizeValid(std::nan(""), 10, "mm"));
}

// ------------------------------------------------------------------ the table

class PaperTable : public orlenza::test::TempDirTest {};

TEST_F(PaperTable, KeepsInsertionOrderAndFindsRowsByIdAndName) {
    TPaperTable t;
    t.Open(Path("paper.edb"));
    EXPECT_TRUE(t.IsEmpty());
    int64_t a = t.Insert({0, "Zeta", 100, 150, "mm"});
    int64_t b = t.Insert({0, "Alpha", 10, 15, "CM"});
    int64_t c = t.Insert({0, "Zeta", 1, 2, "inch"});
    // A name that would be SQL if it were pasted into a statement is just a name.
    const std::string odd = "x'); DROP TABLE \"Paper\"; --";
    int64_t d = t.Insert({0, odd, 5, 5, "cm"});
    EXPECT_TRUE(t.Delete(d));
    // Ids are never handed out twice: a new row goes after every old one.
    int64_t e = t.Insert({0, "Omega", 5, 5, "cm"});
    EXPECT_GT(e, d);
    std::vector<TPaperRow> rows = t.Rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].Id, a);
    EXPECT_EQ(rows[1].Paper, "Alpha");
    EXPECT_EQ(rows[1].Units, "cm");
    EXPECT_EQ(rows[3].Paper, "Omega");
    EXPECT_EQ(t.FindByName("Zeta")->Id, a);
    EXPECT_FALSE(t.FindByName("zeta"));
    EXPECT_EQ(t.Row(c)->Width, 1);
    EXPECT_FALSE(t.Row(d));
    EXPECT_TRUE(t.Update({b, "Beta", 20, 30, "cm"}));
    EXPECT_EQ(t.Row(b)->Paper, "Beta");
    EXPECT_FALSE(t.Update({9999, "Nobody", 1, 1, "mm"}));
    // Rows that break the rules are refused and change nothing.
    for (TPaperRow bad : {TPaperRow{0, "", 10, 10, "mm"}, TPaperRow{0, "Zero", 0, 10, "mm"},
                          TPaperRow{0, "Neg", 10, -1, "mm"}, TPaperRow{0, "NaN", std::nan(""), 10, "mm"},
                          TPaperRow{0, "Far", 1001, 10, "cm"}, TPaperRow{0, "Tab\tName", 10, 10, "mm"}}) {
        EXPECT_THROW(t.Insert(bad), EdtpError) << bad.Paper;
        bad.Id = a;
        EXPECT_THROW(t.Update(bad), EdtpError) << bad.Paper;
    }
    EXPECT_EQ(t.Count(), 4);
    EXPECT_EQ(t.Row(a)->Paper, "Zeta");
    // Reopened, the table is as it was left.
    t.Close();
    t.Open(Path("paper.edb"));
    EXPECT_EQ(t.Rows().size(), 4u);
}

TEST_F(PaperTable, ImportsPaperTxtOnlyIntoAnEmptyTable) {
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "prog");
    std::string data = Path("data") + "/", prog = Path("prog") + "/";
    WriteFile(prog + "paper.txt", "Paper;Width;Height;Units\nShipped;10;15;cm\n");
    // Without a paper.txt of the user's, the shipped one fills the empty table.
    {
        TPaperTable t;
        TPaperTableOpen o = OpenPaperTable(t, data, prog);
        EXPECT_EQ(o.ImportedFrom, prog + "paper.txt");
        ASSERT_EQ(t.Count(), 1);
    }
    // With rows in the table nothing is imported, not even the user's file.
    WriteFile(data + "paper.txt", "Paper;Width;Height;Units\nMine;20;30;cm\nBad;x;1;cm\n");
    {
        TPaperTable t;
        TPaperTableOpen o = OpenPaperTable(t, data, prog);
        EXPECT_TRUE(o.ImportedFrom.empty());
        ASSERT_EQ(t.Count(), 1);
        EXPECT_EQ(t.Rows()[0].Paper, "Shipped");
        t.Clear();
    }
    // Empty again: the user's own file wins over the shipped one.
    {
        TPaperTable t;
        TPaperTableOpen o = OpenPaperTable(t, data, prog);
        EXPECT_EQ(o.ImportedFrom, data + "paper.txt");
        EXPECT_EQ(o.Import.BadLines, std::vector<int>{3});
        ASSERT_EQ(t.Count(), 1);
        EXPECT_EQ(t.Rows()[0].Paper, "Mine");
    }
}

TEST_F(PaperTable, AFileThatIsNoDatabaseIsReportedAndLeftAlone) {
    WriteFile(Path("paper.edb"), std::string(4096, 'x'));
    TPaperTable t;
    try {
        t.Open(Path("paper.edb"));
        FAIL() << "opened a file that is no database";
    } catch (const EdtpError& e) {
        EXPECT_NE(std::string(e.what()).find("paper.edb"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(t.IsOpen());
    EXPECT_EQ(ReadFile(Path("paper.edb")), std::string(4096, 'x'));
}

// ------------------------------------------------------------------ captions

TEST(PaperCaptions, FixedFormatsInEachUnit) {
    struct Case {
        TDisplayUnit unit;
        int format;
        const char* caption;
    } cases[] = {
        {duMillimetres, 2, "152.4 x 101.6 (mm)"}, {duInches, 2, "6\" x 4\""},
        {duCentimetres, 2, "15 x 10 (cm)"},       {duMillimetres, 1, "127 x 89 (mm)"},
        {duInches, 1, "5\" x 4\""},               {duCentimetres, 3, "18 x 13 (cm)"},
        {duInches, 6, "18\" x 12\""},             {duCentimetres, 4, "20 x 15 (cm)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FixedFormatCaption(kFixedPapers[c.format - 1], DisplayUnitsFor(c.unit)), c.caption)
            << c.format << " " << int(c.unit);
    // Halves go to the even neighbour.
    EXPECT_EQ(PaperLengthText(205, 10, 0), "20");
    EXPECT_EQ(PaperLengthText(215, 10, 0), "22");
    EXPECT_EQ(PaperLengthText(0.125, 1, 2), "0.12");
}

TEST(PaperCaptions, CustomLabelsAndPixelSize) {
    double w = 2480 * 0.08466667, h = 3508 * 0.08466667;
    EXPECT_EQ(CustomFormatCaption(w, h, DisplayUnitsFor(duMillimetres)), "209.97 x 297.01 (mm)");
    EXPECT_EQ(CustomFormatCaption(w, h, DisplayUnitsFor(duCentimetres)), "21 x 29.7 (cm)");
    EXPECT_EQ(CustomFormatCaption(w, h, DisplayUnitsFor(duInches)), "8.267\" x 11.693\"");
    EXPECT_EQ(PaperBoxCaption(w, h, DisplayUnitsFor(duMillimetres)), "209.97mm x 297.01mm");
    EXPECT_EQ(PaperBoxCaption(w, h, DisplayUnitsFor(duCentimetres)), "21cm x 29.7cm");
    EXPECT_EQ(PaperBoxCaption(w, h, DisplayUnitsFor(duInches)), "8.267\" x 11.693\"");
    EXPECT_EQ(PixelSizeText(152.4f, 101.6f), "1800 x 1200");
}

// ------------------------------------------------------------------ applying formats

class PaperFormats : public orlenza::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        RegisterCoreShapeClasses();
        RegisterBitmapShapeClasses();
        table.Open(Path("paper.edb"));
        paper.SetTable(&table);
    }
    // A 300 x 200 photo named "Photo" on the current page.
    TdtpCropBitmap* AddPhoto(float l, float t, float w, float h) {
        auto s = std::make_unique<TdtpCropBitmap>();
        TdtpCropBitmap* p = s.get();
        doc.ShapeAdd(std::move(s));
        TBitmap32 img(300, 200);
        img.Clear(clWhite32);
        p->Image().SetBitmap(&img);
        p->SetName("Photo");
        p->SetDocBounds(l, t, w, h);
        p->SetCropRect(TRect(10, 10, 100, 70));
        return p;
    }

    TdtpDocument doc;
    TPaperChoice choice;
    TPaperTable table;
    TPaperFormats paper{doc, choice};
};

TEST_F(PaperFormats, TenByFifteenInBothOrientations) {
    paper.ApplyPaperFormat(2);
    EXPECT_FLOAT_EQ(doc.PageWidth(), 152.4f);
    EXPECT_FLOAT_EQ(doc.PageHeight(), 101.6f);
    EXPECT_EQ(paper.SizeLabel(), "1800 x 1200");
    EXPECT_EQ(choice.SizeName, "sformat2");
    EXPECT_EQ(choice.Orientation, "sori1");
    paper.ClickOrientation(2);
    EXPECT_FLOAT_EQ(doc.PageWidth(), 101.6f);
    EXPECT_FLOAT_EQ(doc.PageHeight(), 152.4f);
    EXPECT_EQ(paper.SizeLabel(), "1200 x 1800");
    EXPECT_EQ(choice.Orientation, "sori2");
    // The default page follows, so new pages get the paper too.
    EXPECT_FLOAT_EQ(doc.DefaultPageWidth(), 101.6f);
    EXPECT_FLOAT_EQ(doc.DefaultPageHeight(), 152.4f);
}

TEST_F(PaperFormats, TenByFifteenToTwentyByThirtyRescalesEveryPageAndShape) {
    paper.ApplyPaperFormat(2);
    TdtpShape* plain = doc.Shapes(doc.ShapeAdd(std::make_unique<TdtpShape>()));
    plain->SetDocBounds(15.24f, 10.16f, 30.48f, 20.32f);
    auto font = std::make_unique<TFontShape>();
    TFontShape* memo = font.get();
    doc.ShapeAdd(std::move(font));
    memo->SetDocBounds(0, 50.8f, 76.2f, 25.4f);
    TdtpCropBitmap* photo = AddPhoto(76.2f, 0, 76.2f, 50.8f);
    photo->SetPreserveAspect(false);
    // A second page that is not the current one, and one that keeps a size of its own.
    doc.PageAdd();
    doc.SetCurrentPageIndex(1);
    TdtpShape* second = doc.Shapes(doc.ShapeAdd(std::make_unique<TdtpShape>()));
    second->SetDocBounds(76.2f, 50.8f, 15.24f, 10.16f);
    doc.SetCurrentPageIndex(0);
    doc.UndoClear();
    doc.EnableUndo();
    plain->SetDocLeft(15.24f + 1);
    plain->SetDocLeft(15.24f);
    ASSERT_GT(doc.UndoCount(), 0);

    std::vector<int> progress;
    doc.OnProgress = [&](TdtpProgressType t, int count, int total, float) {
        EXPECT_EQ(t, ptCreate2);
        EXPECT_EQ(total, 4);
        progress.push_back(count);
    };
    paper.ApplyPaperFormat(5);
    const double fx = 305 / 152.4, fy = 203 / 101.6;
    EXPECT_FLOAT_EQ(doc.PageWidth(), 305);
    EXPECT_FLOAT_EQ(doc.PageHeight(), 203);
    EXPECT_NEAR(plain->DocLeft(), 15.24 * fx, 1e-3);
    EXPECT_NEAR(plain->DocTop(), 10.16 * fy, 1e-3);
    EXPECT_NEAR(plain->DocWidth(), 30.48 * fx, 1e-3);
    EXPECT_NEAR(plain->DocHeight(), 20.32 * fy, 1e-3);
    EXPECT_NEAR(memo->DocTop(), 50.8 * fy, 1e-3);
    EXPECT_NEAR(memo->FontHeight, 12 * fy, 1e-4);
    // The photo shows its default crop for its new proportions, keeps its
    // aspect setting and knows its new ratio.
    EXPECT_EQ(photo->CropRect(), TdtpCropBitmap::DefaultCropRect(300, 200, photo->DocWidth(), photo->DocHeight()));
    EXPECT_FALSE(photo->PreserveAspect());
    EXPECT_NEAR(photo->AspectRatio(), photo->DocWidth() / photo->DocHeight(), 1e-5);
    // The other page and its shape follow the same paper.
    TdtpPage* p2 = doc.Pages(1);
    EXPECT_FLOAT_EQ(p2->PageWidth(), 305);
    EXPECT_NEAR(second->DocLeft(), 76.2 * fx, 1e-3);
    EXPECT_NEAR(second->DocHeight(), 10.16 * fy, 1e-3);
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 4, 4}));
    EXPECT_EQ(paper.RescaledShapes(), 4);
    // The history held the old positions: it is gone, and undo is on again.
    EXPECT_EQ(doc.UndoCount(), 0);
    EXPECT_EQ(doc.RedoCount(), 0);
    EXPECT_TRUE(doc.UndoEnabled());
    EXPECT_TRUE(doc.Modified());
}

TEST_F(PaperFormats, APageWithASizeOfItsOwnIsRescaledByItsOwnFactors) {
    paper.ApplyPaperFormat(2);
    doc.PageAdd();
    TdtpPage* p2 = doc.Pages(1);
    p2->SetPageColor(0x123456); // no longer a default page
    p2->SetDocBounds(0, 0, 200, 100);
    auto s = std::make_unique<TdtpShape>();
    TdtpShape* shape = s.get();
    p2->ShapeAdd(std::move(s));
    shape->SetDocBounds(100, 50, 20, 10);
    paper.ApplyPaperFormat(5);
    EXPECT_FLOAT_EQ(p2->PageWidth(), 305);
    EXPECT_FLOAT_EQ(p2->PageHeight(), 203);
    EXPECT_NEAR(shape->DocLeft(), 100 * 305 / 200.0, 1e-3);
    EXPECT_NEAR(shape->DocTop(), 50 * 203 / 100.0, 1e-3);
}

TEST_F(PaperFormats, RestoringResizesThePageButLeavesShapesAndOrientationName) {
    paper.ApplyPaperFormat(2);
    TdtpShape* s = doc.Shapes(doc.ShapeAdd(std::make_unique<TdtpShape>()));
    s->SetDocBounds(10, 20, 30, 40);
    choice.Orientation = "sori1";
    paper.RestoreFlag = 1;
    paper.SetOrientationDown(2);
    paper.ApplyPaperFormat(5);
    EXPECT_FLOAT_EQ(doc.PageWidth(), 203);
    EXPECT_FLOAT_EQ(doc.PageHeight(), 305);
    EXPECT_EQ(s->DocRect(), (TFloatRect{10, 20, 40, 60}));
    EXPECT_EQ(choice.Orientation, "sori1");
    EXPECT_EQ(choice.SizeName, "sformat5");
}

TEST_F(PaperFormats, CustomFormatComesFromTheBoxAndNeedsAPaper) {
    paper.ApplyPaperFormat(2);
    // No paper chosen: refused, nothing changed.
    EXPECT_THROW(paper.ApplyPaperFormat(kCustomFormat), EdtpError);
    EXPECT_EQ(paper.PressedFormat(), 2);
    EXPECT_FLOAT_EQ(doc.PageWidth(), 152.4f);

    table.Insert({0, "A4 px", 2480, 3508, "pixels"});
    table.Insert({0, "Square", 20, 20, "cm"});
    paper.RefillBox();
    paper.SelectBoxIndex(0);
    EXPECT_NEAR(paper.CustomWidth, 209.97, 0.005);
    EXPECT_NEAR(paper.CustomHeight, 297.01, 0.005);
    EXPECT_EQ(paper.CustomLabel(), "209.97mm x 297.01mm");
    paper.ApplyPaperFormat(kCustomFormat);
    EXPECT_NEAR(doc.PageWidth(), 209.97, 0.005);
    EXPECT_EQ(choice.CustomName, "A4 px");
    EXPECT_EQ(paper.CustomLabel(), "209.97 x 297.01 (mm)");
    // With the custom format pressed, another paper in the box is applied at once.
    paper.SelectBoxName("Square");
    EXPECT_FLOAT_EQ(doc.PageWidth(), 200);
    EXPECT_EQ(choice.CustomName, "Square");
    // Saving names the box's paper only while the custom format is pressed.
    paper.ApplyPaperFormat(1);
    paper.RefreshCustomName();
    EXPECT_EQ(choice.CustomName, "");
}

TEST_F(PaperFormats, ChoosingThePaperThePagesHaveInTheSecondOrientationKeepsTheCrops) {
    table.Insert({0, "Tall", 100, 150, "mm"});
    paper.RefillBox();
    paper.SelectBoxIndex(0);
    paper.SetOrientationDown(2);
    paper.ApplyPaperFormat(kCustomFormat);
    ASSERT_FLOAT_EQ(doc.PageWidth(), 150);
    TdtpCropBitmap* photo = AddPhoto(10, 10, 50, 50);
    paper.SelectBoxIndex(0);
    EXPECT_EQ(photo->CropRect(), TRect(10, 10, 100, 70));
}

TEST_F(PaperFormats, OpeningAProjectAddsItsMissingCustomPaper) {
    table.Insert({0, "Other", 10, 10, "cm"});
    paper.RefillBox();
    paper.SelectBoxIndex(0);
    // As a project in the second orientation opens: its page is 297 x 210.
    doc.SetDefaultPageWidth(297);
    doc.SetDefaultPageHeight(210);
    TdtpShape* s = doc.Shapes(doc.ShapeAdd(std::make_unique<TdtpShape>()));
    s->SetDocBounds(10, 20, 30, 40);
    choice = {"sformat7", "sori2", "Project paper"};
    paper.RestoreFromProject();
    std::optional<TPaperRow> row = table.FindByName("Project paper");
    ASSERT_TRUE(row);
    // The row holds the paper as listed; the second orientation turns it back.
    EXPECT_EQ(row->Width, 210);
    EXPECT_EQ(row->Height, 297);
    EXPECT_EQ(row->Units, "mm");
    EXPECT_EQ(paper.BoxText(), "Project paper");
    EXPECT_FLOAT_EQ(doc.PageWidth(), 297);
    EXPECT_FLOAT_EQ(doc.PageHeight(), 210);
    EXPECT_EQ(s->DocRect(), (TFloatRect{10, 20, 40, 60}));
    EXPECT_EQ(paper.RestoreFlag, 0);
    // Opened again, the row is found and not added twice.
    paper.RestoreFromProject();
    EXPECT_EQ(table.Count(), 2);
}

TEST_F(PaperFormats, AProjectWithoutAFormatShowsItsOwnPage) {
    // The panel had 10 x 15 pressed; the project (written by a script) names
    // no format and has A4 portrait pages.
    choice = {};
    paper.StartUp();
    ASSERT_EQ(paper.PressedFormat(), 2);
    doc.CurrentPage()->SetDocBounds(0, 0, 210, 297);
    choice = {};
    paper.RestoreFromProject();
    EXPECT_EQ(paper.PressedFormat(), 0);
    EXPECT_EQ(paper.Orientation(), 2);
    EXPECT_EQ(paper.SizeLabel(), PixelSizeText(210, 297));
    EXPECT_FLOAT_EQ(doc.PageWidth(), 210);
    EXPECT_FLOAT_EQ(doc.PageHeight(), 297);
    // Turning it keeps the paper: A4 landscape.
    paper.ClickOrientation(1);
    EXPECT_FLOAT_EQ(doc.PageWidth(), 297);
    EXPECT_FLOAT_EQ(doc.PageHeight(), 210);
}

TEST_F(PaperFormats, StartUpFallsBackToTenByFifteen) {
    choice = {"sformat7", "", "Missing"}; // a custom paper the table does not have
    paper.StartUp();
    EXPECT_EQ(paper.PressedFormat(), 2);
    EXPECT_EQ(paper.Orientation(), 1);
    EXPECT_FLOAT_EQ(doc.PageWidth(), 152.4f);
    EXPECT_EQ(paper.RestoreFlag, 0);
    // An orientation with nothing pressed before is refused, not a page of 0 x 0.
    TdtpDocument other;
    TPaperChoice c;
    TPaperFormats fresh(other, c);
    EXPECT_THROW(fresh.ClickOrientation(2), EdtpError);
    EXPECT_FLOAT_EQ(other.PageWidth(), 210);
}
