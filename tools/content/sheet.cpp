// A contact sheet of content files (pictures and metafiles) on a checked
// background, for looking at the whole library at once:
//   orlenza-content --sheet OUT.png FILE...
#include "output.h"

#include "base/error.h"
#include "images/image_codecs.h"
#include "metafile/metafile_player.h"
#include "raster/blend.h"
#include "raster/resample.h"

#include <fstream>
#include <iterator>

namespace orlenza::content {

namespace {

// Each picture is fitted into a kCell square, with cells kPad apart and kPad margins, so six
// columns make a sheet 6 × 250 + 10 = 1510 pixels wide.
constexpr int kCell = 240, kPad = 10, kColumns = 6;

TBitmap32 Load(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
    TBitmap32 bmp;
    if (LooksLikeMetafile(bytes.data(), bytes.size())) {
        TMetafilePicture pic(std::move(bytes));
        // Metafiles are rendered at a size whose longer side is kCell, keeping the aspect, with
        // each side at least 1 pixel.
        const double k = double(kCell) / std::max(pic.Width(), pic.Height());
        RenderMetafile(pic, bmp, std::max(1, int(pic.Width() * k)), std::max(1, int(pic.Height() * k)));
        return bmp;
    }
    DecodeImage(TByteSpan(bytes.data(), bytes.size()), bmp);
    return bmp;
}

} // namespace

void WriteSheet(const std::string& outPng, const std::vector<std::string>& files) {
    // The row count rounds up, and an empty list still gets one row so the sheet has a height.
    const int rows = int((files.size() + kColumns - 1) / kColumns);
    TBitmap32 sheet(kColumns * (kCell + kPad) + kPad, std::max(1, rows) * (kCell + kPad) + kPad);
    for (int y = 0; y < sheet.Height(); ++y)
        for (int x = 0; x < sheet.Width(); ++x)
            sheet.SetPixel(x, y, ((x / 12 + y / 12) % 2) ? Color32(205, 205, 205) : Color32(240, 240, 240));
    for (size_t i = 0; i < files.size(); ++i) {
        TBitmap32 bmp = Load(files[i]);
        // A file that gives no picture is skipped but keeps its cell, because the cell's position
        // comes from i.
        if (bmp.Empty()) continue;
        const double k = double(kCell) / std::max(bmp.Width(), bmp.Height());
        TBitmap32 small(std::max(1, int(bmp.Width() * k)), std::max(1, int(bmp.Height() * k)));
        ResampleBitmap(bmp, small, sfLinear);
        const int cx = kPad + int(i % kColumns) * (kCell + kPad), cy = kPad + int(i / kColumns) * (kCell + kPad);
        // A 480 × 240 picture gives k = 0.5 and a size of 240 × 120, centred 60 pixels below the
        // cell's top. It is blended over the checks, so they show through transparent parts.
        const int ox = cx + (kCell - small.Width()) / 2, oy = cy + (kCell - small.Height()) / 2;
        for (int y = 0; y < small.Height(); ++y)
            for (int x = 0; x < small.Width(); ++x) {
                sheet.SetPixel(ox + x, oy + y, BlendPixel(small.Pixel(x, y), sheet.Pixel(ox + x, oy + y)));
            }
    }
    const TBytes png = EncodePng(sheet, 6, false, false);
    std::ofstream out(outPng, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    if (!out) RaiseError("cannot write " + outPng);
}

} // namespace orlenza::content
