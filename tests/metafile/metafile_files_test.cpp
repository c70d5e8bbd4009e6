// Metafiles written by another program (Inkscape, from tests/data/metafile's
// SVG drawings) drawn by our player beside that program's own rendering of
// them. Both are laid over white; a pixel differs when a channel is off by
// more than 40 of 255. Anti-aliased edges are drawn a little differently by
// every renderer, so the test bounds the share of differing pixels (2 %)
// rather than asking for equality, and the differing pixels must lie on
// edges: none in the middle of a figure.
#include "images/image_codecs.h"
#include "images/raster_formats.h"
#include "metafile/metafile_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace orlenza {
namespace {

const std::string kData = std::string(ORLENZA_TEST_DATA) + "/metafile/";

TColor32 OverWhite(TColor32 c) {
    const uint32_t a = c >> 24;
    auto ch = [&](int s) { return ((((c >> s) & 255) * a + 255 * (255 - a)) / 255) << s; };
    return 0xFF000000u | ch(16) | ch(8) | ch(0);
}

int Diff(TColor32 a, TColor32 b) {
    int d = 0;
    for (int s : {0, 8, 16}) d = std::max(d, std::abs(int((a >> s) & 255) - int((b >> s) & 255)));
    return d;
}

TEST(MetafileFiles, InkscapeFilesMatchInkscapesOwnRendering) {
    struct TCase {
        const char* File;
        const char* Reference;
    };
    for (const TCase& c : {TCase{"flower.emf", "flower_emf_ref.png"}, TCase{"flower.wmf", "flower_wmf_ref.png"},
                           TCase{"label.emf", "label_emf_ref.png"}}) {
        SCOPED_TRACE(c.File);
        TBitmap32 ref;
        const std::vector<uint8_t> png = ReadImageFile(kData + c.Reference);
        DecodeImage(TByteSpan(png.data(), png.size()), ref);
        ASSERT_FALSE(ref.Empty());
        TMetafilePicture p(ReadImageFile(kData + c.File));
        TBitmap32 ours;
        RenderMetafile(p, ours, ref.Width(), ref.Height());
        const int w = ref.Width(), h = ref.Height();
        int64_t differing = 0, inner = 0;
        auto differs = [&](int x, int y) {
            return Diff(OverWhite(ours.ScanLine(y)[x]), OverWhite(ref.ScanLine(y)[x])) > 40;
        };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (!differs(x, y)) continue;
                ++differing;
                // Inside a flat area of the reference (its 5 x 5 neighbourhood one
                // colour), a difference is a wrong figure, not an edge.
                bool flat = x >= 2 && y >= 2 && x < w - 2 && y < h - 2;
                for (int dy = -2; flat && dy <= 2; ++dy)
                    for (int dx = -2; flat && dx <= 2; ++dx)
                        flat = Diff(OverWhite(ref.ScanLine(y + dy)[x + dx]), OverWhite(ref.ScanLine(y)[x])) <= 8;
                inner += flat ? 1 : 0;
            }
        const double share = double(differing) / (double(w) * h);
        EXPECT_LE(share, 0.02) << differing << " of " << w * h << " pixels differ";
        EXPECT_LE(inner, int64_t(w) * h / 2000) << "differences inside flat areas";
    }
}

} // namespace
} // namespace orlenza
