// Image keywords: what we write another tool reads and the other way round,
// the image data is never touched, and a failed save leaves the file as it was.
#include "base/error.h"
#include "core/image_metadata.h"

#include "library_fixtures.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace orlenza;
using namespace orlenza::test;

namespace {

// Tool runs exiftool quietly, fails the test on a nonzero exit code, and returns its output.
class Keywords : public TempDirTest {
protected:
    std::string Tool(const std::string& args) {
        auto [rc, out] = Shell("exiftool -q -q " + args);
        EXPECT_EQ(rc, 0) << args << "\n" << out;
        return out;
    }
};

// The entropy-coded image data of a JPEG: everything from the first
// start-of-scan marker on.
std::string ScanData(const std::string& jpeg) {
    // The loop walks JPEG segments from offset 2, just after the start-of-image marker, and stops
    // when the four header bytes no longer fit. Each segment must start with 0xFF. The marker 0xDA
    // returns the rest of the file. Any other segment skips 2 plus its big-endian length, so FF E0
    // 00 10 moves i on by 18.
    for (size_t i = 2; i + 4 <= jpeg.size();) {
        if (uint8_t(jpeg[i]) != 0xFF) return {};
        if (uint8_t(jpeg[i + 1]) == 0xDA) return jpeg.substr(i);
        i += 2 + ((size_t(uint8_t(jpeg[i + 2])) << 8) | uint8_t(jpeg[i + 3]));
    }
    // An empty result means no scan was reached, which the callers assert against.
    return {};
}

TEST_F(Keywords, OursAreReadByExiftoolAndTheImageStaysBitForBit) {
    WriteJpeg(Path("p.jpg"), 120, 80, true);
    const std::string scanBefore = ScanData(ReadFile(Path("p.jpg")));
    ASSERT_FALSE(scanBefore.empty());
    // Keywords are trimmed, and empty and repeated ones are dropped in order, so five inputs give
    // three.
    WriteImageKeywords(Path("p.jpg"), {"beach", " sunset ", "", "Zażółć gęślą", "beach"});
    EXPECT_EQ(Tool("-s3 -sep '|' -Keywords " + Q(Path("p.jpg"))), "beach|sunset|Zażółć gęślą\n");
    // Equal scan data proves that writing keywords rewrote only metadata segments.
    EXPECT_EQ(ScanData(ReadFile(Path("p.jpg"))), scanBefore);
    // And back through us.
    TImageMetadata m = ReadImageMetadata(Path("p.jpg"), true);
    EXPECT_EQ(m.IptcKeywords, (std::vector<std::string>{"beach", "sunset", "Zażółć gęślą"}));
    // CatalogueKeywords joins the keywords with ';'.
    EXPECT_EQ(m.CatalogueKeywords(), "beach;sunset;Zażółć gęślą");

    // Removing them all.
    WriteImageKeywords(Path("p.jpg"), {});
    // An empty list removes the keywords, so exiftool prints nothing.
    EXPECT_EQ(Tool("-s3 -Keywords " + Q(Path("p.jpg"))), "");

    // TIFF and PNG too; a PNG's pixels stay as they were.
    WriteFile(Path("t.tif"), EncodeTiff(MakeBitmap(40, 30, true), false));
    WriteImageKeywords(Path("t.tif"), {"tiff", "words"});
    EXPECT_EQ(Tool("-s3 -sep '|' -Keywords " + Q(Path("t.tif"))), "tiff|words\n");
    const TBitmap32 picture = MakeBitmap(40, 30, true, true);
    WriteFile(Path("f.png"), EncodePng(picture, 6, false, true));
    WriteImageKeywords(Path("f.png"), {"frame", "gold"});
    EXPECT_EQ(Tool("-s3 -sep '|' -Keywords " + Q(Path("f.png"))), "frame|gold\n");
    EXPECT_EQ(ReadImageMetadata(Path("f.png"), true).CatalogueKeywords(), "frame;gold");
    const std::string png = ReadFile(Path("f.png"));
    TBitmap32 back;
    // The PNG is decoded back and compared pixel by pixel with the bitmap it was made from.
    DecodeImage(TByteSpan(reinterpret_cast<const uint8_t*>(png.data()), png.size()), back);
    ASSERT_EQ(back.PixelCount(), picture.PixelCount());
    EXPECT_TRUE(std::equal(back.Bits(), back.Bits() + back.PixelCount(), picture.Bits()));
}

TEST_F(Keywords, ExiftoolsAreReadByUsAndSavingKeepsTheWindowsFieldInStep) {
    WriteJpeg(Path("p.jpg"), 120, 80, true);
    // The IPTC keywords are written in UTF-8, and XPKeywords is written as one ';'-joined string.
    Tool("-overwrite_original -codedcharacterset=utf8 -Keywords=sea -Keywords=Łódź '-XPKeywords=sea;sand' " +
         Q(Path("p.jpg")));
    TImageMetadata m = ReadImageMetadata(Path("p.jpg"), true);
    EXPECT_EQ(m.IptcKeywords, (std::vector<std::string>{"sea", "Łódź"}));
    EXPECT_EQ(m.XpKeywords, (std::vector<std::string>{"sea", "sand"}));
    // CatalogueKeywords lists the IPTC keywords and then the XP ones, so "sea" appears twice.
    EXPECT_EQ(m.CatalogueKeywords(), "sea;Łódź;sea;sand");
    // What a person edits loses nothing of either field.
    EXPECT_EQ(m.EditableKeywords(), (std::vector<std::string>{"sea", "Łódź", "sand"}));

    // Saving writes the same list to both fields: one ';'-joined XP string, and separate IPTC
    // entries.
    WriteImageKeywords(Path("p.jpg"), {"sea", "dunes"});
    EXPECT_EQ(Tool("-s3 -sep '|' -XPKeywords " + Q(Path("p.jpg"))), "sea;dunes\n");
    EXPECT_EQ(Tool("-s3 -sep '|' -Keywords " + Q(Path("p.jpg"))), "sea|dunes\n");

    // Keywords written without a character-set marker are taken as Latin-1.
    Tool("-overwrite_original -codedcharacterset= -charset iptc=latin -Keywords=café " + Q(Path("p.jpg")));
    EXPECT_EQ(ReadImageMetadata(Path("p.jpg"), true).IptcKeywords, std::vector<std::string>{"café"});
}

// The bad inputs are a GIF named .jpg, a JPEG whose APP1 claims 0xFFF0 bytes but is cut off after
// about 300, and a big-endian TIFF header followed by garbage. Explicit lengths keep their NUL
// bytes.
TEST_F(Keywords, AFailedSaveLeavesTheFileAsItWas) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"gif.jpg", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14)},
        {"cut.jpg", [] {
             TBytes b = EncodeJpeg(MakeBitmap(64, 64, true), 90, false);
             return std::string("\xFF\xD8\xFF\xE1\xFF\xF0", 6) + std::string(b.begin() + 2, b.begin() + 300);
         }()},
        {"text.tif", std::string("MM\0*garbage", 11)},
    };
    // Each bad input must throw EdtpError and leave the file's bytes exactly as written.
    for (const Case& c : cases) {
        WriteFile(Path(c.name), c.bytes);
        EXPECT_THROW(WriteImageKeywords(Path(c.name), {"x"}), EdtpError) << c.name;
        EXPECT_EQ(ReadFile(Path(c.name)), c.bytes) << c.name;
    }
    // A missing file and an empty path throw as well.
    EXPECT_THROW(WriteImageKeywords(Path("missing.jpg"), {"x"}), EdtpError);
    EXPECT_THROW(WriteImageKeywords(Path(""), {"x"}), EdtpError);
    // No temporary file is left behind.
    for (auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().rfind(".orlenza", 0), std::string::npos) << e.path();
}

} // namespace
