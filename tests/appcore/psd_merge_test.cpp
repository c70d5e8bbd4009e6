// The chosen layers of a PSD file as a PNG of their own: written under a new
// name beside the PSD (never over a file that is there), or in the fallback
// folder when the PSD's folder takes nothing; and the layer lists users type.
#include "core/psd_merge.h"

#include "base/error.h"
#include "images/image_codecs.h"
#include "psd_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace orlenza {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

class PsdMerge : public test::TempDirTest {};

TEST_F(PsdMerge, NeverWritesOverAnExistingFile) {
    TBitmap32 merged(3, 2);
    merged.Clear(Color32(10, 200, 30, 128));
    WriteAll(Path("poster.png"), "the user's own picture");
    WriteAll(Path("poster (2).png"), "and another");
    const std::string psd = Path("poster.psd");

    const std::string first = SaveMergedLayers(merged, psd, Path("fallback"));
    EXPECT_EQ(first, Path("poster (3).png"));
    EXPECT_EQ(ReadAll(Path("poster.png")), "the user's own picture");
    EXPECT_EQ(ReadAll(Path("poster (2).png")), "and another");
    const std::string second = SaveMergedLayers(merged, psd, Path("fallback"));
    EXPECT_EQ(second, Path("poster (4).png")) << "an earlier merge is not overwritten either";

    const std::string png = ReadAll(first);
    TBitmap32 back;
    DecodeImage(TByteSpan(reinterpret_cast<const uint8_t*>(png.data()), png.size()), back);
    ASSERT_EQ(back.Width(), 3);
    EXPECT_EQ(back.Pixel(2, 1), Color32(10, 200, 30, 128)) << "transparency kept";

    // A folder that takes nothing (here: one that does not exist) gives way
    // to the fallback folder, made when needed.
    const std::string moved = SaveMergedLayers(merged, Path("gone/poster.psd"), Path("fallback"));
    EXPECT_EQ(moved, Path("fallback/poster.png"));
    EXPECT_THROW(SaveMergedLayers(merged, Path("gone/poster.psd"), ""), EdtpError);
}

TEST_F(PsdMerge, ReadsLayersFromDiskNamingTheFileInErrors) {
    TBitmap32 px(2, 2);
    px.Clear(Color32(1, 2, 3));
    test::TTestPsdLayer a;
    a.Name = "A";
    a.Bounds = TRect(0, 0, 2, 2);
    a.Pixels = px;
    const TBytes file = test::MakeTestPsd(2, 2, {a, a}, px);
    WriteAll(Path("two.psd"), std::string(file.begin(), file.end()));
    WriteAll(Path("not.psd"), "GIF89a");
    EXPECT_TRUE(IsPsdFile(Path("two.psd")));
    EXPECT_FALSE(IsPsdFile(Path("not.psd")));
    EXPECT_EQ(ReadPsdLayersFile(Path("two.psd")).Layers.size(), 2u);
    try {
        ReadPsdLayersFile(Path("not.psd"));
        ADD_FAILURE() << "no error";
    } catch (const EdtpError& e) {
        EXPECT_NE(std::string(e.what()).find(Path("not.psd") + ": Not a PSD file"), std::string::npos) << e.what();
    }
}

TEST(PsdLayerChoice, ListsAndRanges) {
    struct Case {
        const char* list;
        std::vector<bool> want; // empty: refused
    } cases[] = {
        {"1,3", {true, false, true, false}},
        {"2-4", {false, true, true, true}},
        {"4,1-2", {true, true, false, true}},
        {"5", {}},
        {"0", {}},
        {"3-2", {}},
        {"1,,2", {}},
        {"", {}},
        {"a", {}},
    };
    for (const Case& c : cases) {
        if (c.want.empty()) {
            EXPECT_THROW(ParseLayerChoice(c.list, 4), EdtpError) << c.list;
        } else {
            EXPECT_EQ(ParseLayerChoice(c.list, 4), c.want) << c.list;
        }
    }
}

} // namespace
} // namespace orlenza
