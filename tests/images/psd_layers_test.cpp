/*
 * Tests ReadPsdLayers and MergePsdLayers on PSD files built in memory by MakeTestPsd. The helpers
 * make a three-layer document whose merged image is a flat grey unlike any layer, so the pixel
 * checks show that the layer records were read and not the composite. Cases cover modes 1 and 3, 8
 * and 16 bits, compression codes 0, 1 and 3, group markers, masks, Unicode names and a file
 * without layers. They also cover patched or truncated files that must throw EdtpError with a
 * matching message.
 */
#include "images/psd_layers.h"

#include "base/error.h"
#include "psd_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace orlenza;
using namespace orlenza::test;

namespace {

TBitmap32 Filled(int w, int h, TColor32 c) {
    TBitmap32 b(w, h);
    b.Clear(c);
    return b;
}

// A gradient that differs in every channel and pixel.
TBitmap32 Ramp(int w, int h, bool alpha) {
    // Values stay in byte range for the sizes used here: Ramp(5, 2) peaks at red 127, and the
    // smallest alpha in Ramp(4, 3), at x = 3, y = 2, is 255 - 120 - 18 = 117.
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(30 * x + 7), uint8_t(50 * y + 3), uint8_t(250 - 20 * x - y),
                                     alpha ? uint8_t(255 - 40 * x - 9 * y) : 255));
    return b;
}

// Expected pixel for a greyscale (mode 1) file: the red byte repeated in all three colour
// channels, with alpha kept.
TColor32 Grey(TColor32 c) {
    const uint8_t r = uint8_t(c >> 16);
    return Color32(r, r, r, uint8_t(c >> 24));
}

// Background (opaque, no transparency channel), a half-transparent layer
// reaching over the left edge, a hidden layer in the top-right corner.
std::vector<TTestPsdLayer> ThreeLayers(int comp) {
    TTestPsdLayer bg;
    bg.Name = "Background";
    bg.Bounds = TRect(0, 0, 4, 3);
    bg.Pixels = Ramp(4, 3, false);
    bg.WriteAlpha = false;
    TTestPsdLayer mid;
    mid.Name = "Half";
    // Bounds are left, top, right, bottom, so this 3 x 2 layer starts one column off the canvas,
    // and canvas pixel (0, 1) shows its pixel (1, 0).
    mid.Bounds = TRect(-1, 1, 2, 3);
    mid.Pixels = Ramp(3, 2, true);
    mid.Opacity = 128;
    TTestPsdLayer top;
    top.Name = "Hidden";
    top.Bounds = TRect(3, 0, 4, 1);
    top.Pixels = Filled(1, 1, Color32(0, 0, 255));
    top.Visible = false;
    // All layers share one compression code, so each case drives a single decoder path.
    for (auto* L : {&bg, &mid, &top}) L->Compression = comp;
    return {bg, mid, top};
}

TBytes ThreeLayerFile(int comp, int mode = 3, int depth = 8) {
    // The merged image is a flat 9, 9, 9, so a reader that fell back to it would fail the pixel
    // checks.
    return MakeTestPsd(4, 3, ThreeLayers(comp), Filled(4, 3, Color32(9, 9, 9)), mode, depth);
}

// Returns the EdtpError message, or an empty string when the file is read without error.
std::string ErrorOf(const TBytes& file) {
    try {
        ReadPsdLayers(file);
    } catch (const EdtpError& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(PsdLayers, ReadsLayersInEveryModeDepthAndCompression) {
    struct Case {
        int mode, depth, comp;
    } cases[] = {{3, 8, 0}, {3, 8, 1}, {3, 8, 3}, {1, 8, 1}, {3, 16, 0}, {3, 16, 3}, {1, 16, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " depth " + std::to_string(c.depth) + " compression " +
                     std::to_string(c.comp));
        TPsdLayers psd = ReadPsdLayers(ThreeLayerFile(c.comp, c.mode, c.depth));
        EXPECT_EQ(psd.Width, 4);
        EXPECT_EQ(psd.Height, 3);
        // FromMerged stays false because the file has layer records.
        EXPECT_FALSE(psd.FromMerged);
        ASSERT_EQ(psd.Layers.size(), 3u);
        const auto want = ThreeLayers(c.comp);
        for (size_t i = 0; i < 3; ++i) {
            const TPsdLayer& L = psd.Layers[i];
            EXPECT_EQ(L.Name, want[i].Name);
            EXPECT_EQ(L.Bounds, want[i].Bounds);
            EXPECT_EQ(L.Visible, want[i].Visible);
            EXPECT_EQ(L.Opacity, want[i].Opacity);
            EXPECT_EQ(L.BlendMode, "norm");
            ASSERT_EQ(L.Pixels.Width(), want[i].Bounds.Width());
            ASSERT_EQ(L.Pixels.Height(), want[i].Bounds.Height());
            for (int y = 0; y < L.Pixels.Height(); ++y)
                for (int x = 0; x < L.Pixels.Width(); ++x) {
                    const TColor32 p = want[i].Pixels.Pixel(x, y);
                    EXPECT_EQ(L.Pixels.Pixel(x, y), c.mode == 1 ? Grey(p) : p) << L.Name << " " << x << "," << y;
                }
        }
        // Listing without pixels gives the same records.
        TPsdLayers list = ReadPsdLayers(ThreeLayerFile(c.comp, c.mode, c.depth), false);
        ASSERT_EQ(list.Layers.size(), 3u);
        EXPECT_EQ(list.Layers[1].Name, "Half");
        // Passing false keeps names and bounds but leaves each bitmap empty.
        EXPECT_TRUE(list.Layers[1].Pixels.Empty());
    }
}

TEST(PsdLayers, MergesTheShownLayersOntoTransparency) {
    const TPsdLayers psd = ReadPsdLayers(ThreeLayerFile(1));
    const TBitmap32 bg = Ramp(4, 3, false), mid = Ramp(3, 2, true);
    // Straight "over" with the layer's alpha times its opacity, worked
    // out in floating point; the 8-bit merge rule truncates at each of its
    // steps and may come out up to 3 below.
    auto over = [](TColor32 f, TColor32 b, int opacity) {
        const double a = (f >> 24) / 255.0 * opacity / 255.0;
        // The result starts opaque because the background under it is opaque.
        TColor32 r = 0xFF000000u;
        for (int s : {16, 8, 0}) {
            const double v = ((f >> s) & 255) * a + ((b >> s) & 255) * (1 - a);
            r |= TColor32(std::lround(v)) << s;
        }
        return r;
    };
    auto near = [](TColor32 a, TColor32 b) {
        for (int s : {24, 16, 8, 0})
            if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > 3) return false;
        return true;
    };

    // With an empty visibility list all layers are drawn, the hidden one too, so its blue pixel
    // shows at (3, 0).
    const TBitmap32 all = MergePsdLayers(psd, {});
    ASSERT_EQ(all.Width(), 4);
    ASSERT_EQ(all.Height(), 3);
    EXPECT_EQ(all.Pixel(3, 0), Color32(0, 0, 255)) << "every layer is shown unless told";
    EXPECT_EQ(all.Pixel(2, 1), bg.Pixel(2, 1)) << "outside the middle layer";
    // Worked for canvas pixel (0, 1): alpha 215 and opacity 128 give a ≈ 0.423, and red 37 over 7
    // gives 37 × 0.423 + 7 × 0.577 ≈ 19.7, rounded to 20.
    EXPECT_TRUE(near(all.Pixel(0, 1), over(mid.Pixel(1, 0), bg.Pixel(0, 1), 128)));
    EXPECT_TRUE(near(all.Pixel(1, 2), over(mid.Pixel(2, 1), bg.Pixel(1, 2), 128)));

    // One flag per layer, bottom first; only the half-transparent middle layer is drawn.
    const TBitmap32 chosen = MergePsdLayers(psd, {false, true, false});
    EXPECT_EQ(chosen.Pixel(3, 0), 0u) << "nothing shown there: transparent";
    // (2, 2) lies right of the middle layer, whose columns run from -1 to 1.
    EXPECT_EQ(chosen.Pixel(2, 2), 0u);
    const TColor32 m = chosen.Pixel(0, 1);
    // Over nothing the alpha is the layer's own scaled by opacity: 215 × 128 / 255 ≈ 107.9, so
    // 108.
    const int wantAlpha = std::lround((mid.Pixel(1, 0) >> 24) * 128 / 255.0);
    EXPECT_NEAR(int(m >> 24), wantAlpha, 1);
    EXPECT_NEAR(int((m >> 16) & 255), int((mid.Pixel(1, 0) >> 16) & 255), 1) << "colour kept over transparency";
}

TEST(PsdLayers, GroupsMasksAndUnicodeNames) {
    // Bottom first: a group end marker, a layer inside the group, the
    // hidden folder itself, then a masked layer with a Unicode name.
    TTestPsdLayer end;
    end.Name = "</Layer group>";
    // Section 3 is the group end and section 1 the folder; neither may come out as a layer.
    end.Section = 3;
    TTestPsdLayer inside;
    inside.Name = "Inside";
    inside.Bounds = TRect(0, 0, 2, 2);
    inside.Pixels = Filled(2, 2, Color32(1, 2, 3));
    inside.Compression = 1;
    TTestPsdLayer folder;
    folder.Name = "Group";
    folder.Section = 1;
    folder.Visible = false;
    TTestPsdLayer masked;
    masked.Name = "Grosse";
    masked.UnicodeName = u"Gr\u00f6\u00dfe \u2713";
    masked.Bounds = TRect(0, 0, 3, 1);
    masked.Pixels = Filled(3, 1, Color32(200, 0, 0));
    masked.MaskBounds = TRect(1, 0, 2, 1); // one pixel; 0 elsewhere
    masked.Mask = {128};
    masked.MaskDefault = 0;
    masked.Compression = 1;
    // A 3 x 2 canvas with a white merged image, its records given bottom first.
    const TBytes file = MakeTestPsd(3, 2, {end, inside, folder, masked}, Filled(3, 2, 0xFFFFFFFFu));

    const TPsdLayers psd = ReadPsdLayers(file);
    ASSERT_EQ(psd.Layers.size(), 2u) << "group markers are no layers";
    EXPECT_EQ(psd.Layers[0].Name, "Inside");
    EXPECT_FALSE(psd.Layers[0].Visible) << "inside a hidden folder";
    EXPECT_EQ(psd.Layers[1].Name, "Gr\u00f6\u00dfe \u2713");
    EXPECT_TRUE(psd.Layers[1].Visible);
    const TBitmap32& px = psd.Layers[1].Pixels;
    EXPECT_EQ(px.Pixel(0, 0) >> 24, 0u) << "outside the mask: its default";
    // Inside the mask the layer's full alpha is scaled by the mask value 128, while the colour
    // stays 200, 0, 0.
    EXPECT_EQ(px.Pixel(1, 0) >> 24, 128u);
    EXPECT_EQ(px.Pixel(2, 0) >> 24, 0u);
    EXPECT_EQ(px.Pixel(1, 0) & 0xFFFFFFu, 0xC80000u);
}

TEST(PsdLayers, FileWithoutLayersGivesItsMergedImage) {
    const TBitmap32 merged = Ramp(5, 2, false);
    // There are no layer records, so the reader builds one Background layer from the merged image.
    const TPsdLayers psd = ReadPsdLayers(MakeTestPsd(5, 2, {}, merged));
    EXPECT_TRUE(psd.FromMerged);
    ASSERT_EQ(psd.Layers.size(), 1u);
    EXPECT_EQ(psd.Layers[0].Name, "Background");
    EXPECT_EQ(psd.Layers[0].Bounds, TRect(0, 0, 5, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(psd.Layers[0].Pixels.Pixel(x, y), merged.Pixel(x, y));
    // Merging that single opaque layer gives the merged image back.
    const TBitmap32 out = MergePsdLayers(psd, {});
    EXPECT_EQ(out.Pixel(4, 1), merged.Pixel(4, 1));
}

TEST(PsdLayers, RefusesDamagedAndHostileFiles) {
    const TBytes good = ThreeLayerFile(1);
    auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        TBytes b = good;
        // Bytes are written over the copy at the given offset; multi-byte fields are big-endian,
        // as PSD stores them.
        std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
        return b;
    };
    // Offsets: header 0-25 (channels 12, height 14, width 18, depth 22,
    // mode 24), two empty sections to 34, the layer section's length 34,
    // the layer info's 38, the layer count 42, the first record from 44
    // (top, left, bottom, right, then its channel count at 60 and the
    // first channel's length at 64).
    struct Case {
        const char* what;
        TBytes file;
        const char* message;
    } cases[] = {
        {"not a PSD", patched(0, {'8', 'B', 'P', 'X'}), "Not a PSD file"},
        {"large-document form", patched(4, {0, 2}), "PSB"},
        {"CMYK", patched(24, {0, 4}), "colour mode CMYK is not supported"},
        {"indexed", patched(24, {0, 2}), "colour mode indexed"},
        {"32 bits", patched(22, {0, 32}), "32 bits per sample are not supported"},
        {"huge canvas", patched(14, {0x7F, 0, 0, 0}), "too large"},
        {"zero width", patched(18, {0, 0, 0, 0}), "corrupted"},
        {"layer count beyond the bytes", patched(42, {0x7F, 0xFF}), "layer count"},
        {"too many channels", patched(60, {0, 200}), "too many channels"},
        {"channel longer than the file", patched(64, {0x7F, 0xFF, 0xFF, 0xFF}), "channel data is short"},
        // A 10000 x 10000 layer whose few PackBits bytes cannot hold it is
        // refused before 400 MB are taken for it.
        {"forged layer size", patched(52, {0, 0, 0x27, 0x10, 0, 0, 0x27, 0x10}), "channel data is short"},
        {"inverted rectangle", patched(44, {0, 0, 0, 5}), "layer rectangle"},
    };
    // Messages are matched as substrings. In the last two cases, bottom and right at 52 and 56
    // become 10000 for the 4 x 3 background record, and top at 44 becomes 5, below its bottom of
    // 3.
    for (const Case& c : cases) {
        const std::string m = ErrorOf(c.file);
        EXPECT_NE(m.find(c.message), std::string::npos) << c.what << ": " << m;
    }
    // Cut anywhere before the merged image, the file is refused, never read
    // past its end (the sanitizer builds watch the reads).
    const size_t layersEnd = good.size() - 2 - 3 * 4 * 3;
    for (size_t n = 0; n < layersEnd; ++n) {
        TBytes cut(good.begin(), good.begin() + long(n));
        // ErrorOf gives an empty string only when reading succeeds, so any cut file that reads
        // without error fails here.
        EXPECT_NE(ErrorOf(cut), "") << "cut at " << n;
    }
}
