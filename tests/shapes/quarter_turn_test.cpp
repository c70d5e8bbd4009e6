// The photo's quarter turn: the stored turn goes round modulo 360 and always
// matches the pixels, through undo and redo; a turned external photo is
// saved with its turned pixels (the user's file is left alone) and opens
// turned.
#include "shapes/bitmap_shape.h"

#include "core/document.h"
#include "core/page.h"
#include "images/image_codecs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace orlenza {
namespace {

constexpr TColor32 kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;

// 4 x 2 red pixels with a blue top-left corner.
TBitmap32 Marked() {
    TBitmap32 b(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) b.SetPixel(x, y, kRed);
    b.SetPixel(0, 0, kBlue);
    return b;
}

// Where the blue corner is after `turn` degrees clockwise of Marked().
TPoint BlueCorner(int turn, int w, int h) {
    switch (turn) {
    case 90: return {w - 1, 0};
    case 180: return {w - 1, h - 1};
    case 270: return {0, h - 1};
    default: return {0, 0};
    }
}

void ExpectPixelsMatchTurn(TdtpCropBitmap& s) {
    TResourceAccess access(s.Image());
    TBitmap32* b = s.Image().Bitmap();
    ASSERT_NE(b, nullptr);
    const bool odd = s.ImageRotate() % 180 == 90;
    ASSERT_EQ(b->Width(), odd ? 2 : 4) << "turn " << s.ImageRotate();
    const TPoint p = BlueCorner(s.ImageRotate(), b->Width(), b->Height());
    EXPECT_EQ(b->Pixel(p.X, p.Y), kBlue) << "turn " << s.ImageRotate();
    EXPECT_EQ(s.CropRect(), TdtpCropBitmap::DefaultCropRect(b->Width(), b->Height(), s.DocWidth(), s.DocHeight()));
}

TEST(QuarterTurn, GoesRoundModulo360WithUndoAndRedo) {
    TdtpDocument doc;
    auto owned = std::make_unique<TdtpCropBitmap>();
    TdtpCropBitmap* s = owned.get();
    doc.CurrentPage()->ShapeAdd(std::move(owned));
    s->SetDocBounds(0, 0, 40, 20);
    TBitmap32 image = Marked();
    s->Image().LoadFromBitmap(&image, ".png");
    doc.UndoClear();
    for (int expected : {90, 180, 270, 0, 90}) {
        s->QuarterTurn();
        EXPECT_EQ(s->ImageRotate(), expected);
        ExpectPixelsMatchTurn(*s);
    }
    // One undo step per turn.
    for (int expected : {0, 270, 180, 90, 0}) {
        doc.Undo();
        EXPECT_EQ(s->ImageRotate(), expected);
        ExpectPixelsMatchTurn(*s);
    }
    doc.Redo();
    doc.Redo();
    EXPECT_EQ(s->ImageRotate(), 180);
    ExpectPixelsMatchTurn(*s);
}

TEST(QuarterTurn, ExternalPhotoReopensTurnedAndEmptyPhotoDoesNothing) {
    const auto dir = std::filesystem::temp_directory_path() / ("orlenza_turn_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string png = (dir / "p.png").string();
    {
        TBytes bytes = EncodePng(Marked(), 6, false, false);
        std::ofstream f(png, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const auto original = std::filesystem::file_size(png);
    const auto written = std::filesystem::last_write_time(png);
    for (int turns = 1; turns <= 4; ++turns) {
        TdtpCropBitmap s;
        s.SetDocBounds(0, 0, 40, 20);
        s.SetStorage(rsExternal);
        s.Image().LoadFromFile(png);
        for (int i = 0; i < turns; ++i) s.QuarterTurn();
        pugi::xml_document xml;
        TXmlNode root = xml.append_child("shape");
        s.SaveToXml(root);
        TdtpCropBitmap back;
        back.LoadFromXml(root);
        TResourceAccess access(back.Image());
        TBitmap32* b = back.Image().Bitmap();
        ASSERT_NE(b, nullptr);
        // The pixels as turned (kept in the project), whatever turn is stored with them.
        const int shown = (turns * 90 + back.ImageRotate()) % 360;
        ASSERT_EQ(b->Width(), shown % 180 == 90 ? 2 : 4) << turns;
        // (Kept through the photo's own encoding: within a few levels.)
        const TPoint p = BlueCorner(shown, b->Width(), b->Height());
        EXPECT_GE(BlueComponent(b->Pixel(p.X, p.Y)), 240) << turns;
        EXPECT_LE(RedComponent(b->Pixel(p.X, p.Y)), 15) << turns;
    }
    EXPECT_EQ(std::filesystem::file_size(png), original);
    EXPECT_EQ(std::filesystem::last_write_time(png), written);
    std::filesystem::remove_all(dir);

    TdtpDocument doc;
    auto owned = std::make_unique<TdtpCropBitmap>();
    TdtpCropBitmap* empty = owned.get();
    doc.CurrentPage()->ShapeAdd(std::move(owned));
    doc.UndoClear();
    empty->QuarterTurn();
    EXPECT_EQ(empty->ImageRotate(), 0);
    EXPECT_EQ(doc.UndoCount(), 0);
}

} // namespace
} // namespace orlenza
