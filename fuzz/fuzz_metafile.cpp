// Metafile player: header checks, the record walk with libuemf's checks,
// and playback of every record family onto a small target, plain and with
// the pen and brush overrides, plus a mirrored target rectangle.
#include "base/error.h"
#include "metafile/metafile_player.h"
#include "raster/bitmap32.h"
#include "text/glyph_outline.h"

using namespace orlenza;

namespace {

// Text is drawn with a made-up face (a box per character): the system's
// font layer has fuzzers of its own, and keeping it out keeps runs fast.
class TBoxFace : public TdtpFontFace {
public:
    int Ascent() const override { return 800; }
    int Descent() const override { return 200; }
    bool LoadGlyph(char16_t ch, TGlyphData& out) override {
        out = TGlyphData();
        out.IncX = 500 + (ch % 7) * 50;
        if (ch == u' ') return true;
        out.BlackBoxLeft = 40, out.BlackBoxTop = 700, out.BlackBoxWidth = 400, out.BlackBoxHeight = 700;
        TOutlineBuilder b;
        b.BeginContour(TFixedPoint(40 << 16, 0));
        b.AddLine({TFixedPoint(40 << 16, 700 << 16), TFixedPoint(440 << 16, 700 << 16), TFixedPoint(440 << 16, 0)});
        out.Outline = b.Bytes();
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    try {
        TMetafilePicture picture(std::move(bytes));
        if (picture.Width() <= 0 || picture.Height() <= 0) __builtin_trap();
        TBitmap32 target;
        target.SetSize(64, 48);
        TMetafilePlayOptions options;
        // Small budgets keep one run short; the budgets themselves are the
        // unit tests' business.
        options.WorkBudget = int64_t(1) << 22;
        options.MaxRecords = 20000;
        options.FaceFactory = [](const std::string&, TFontStyles) { return std::make_unique<TBoxFace>(); };
        picture.Play(target, TFloatRect(0, 0, 64, 48), options);
        TMetafileOverridePen pen;
        pen.Mode = int(size % 16);
        pen.Style = int(size % 9);
        pen.Width = int(size % 5);
        TMetafileOverrideBrush brush;
        brush.Style = int(size % 8);
        options.OverridePen = &pen;
        options.OverrideBrush = &brush;
        options.HairlineWidth = 2.5;
        picture.Play(target, TFloatRect(60, 40, 3, 2), options);
    } catch (const EdtpError&) {
    }
    return 0;
}
