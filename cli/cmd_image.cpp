// orlenza-cli image info FILE [--json]
// orlenza-cli image convert IN OUT [--fit WxH]
// Metafiles (EMF, placeable WMF) are told apart by their bytes: info gives
// their kind, screen size and frame; convert plays them at their screen size
// or fitted into the --fit box (vector pictures may be enlarged).
#include "cli.h"

#include "base/error.h"
#include "base/numbers.h"
#include "base/streams.h"
#include "images/raster_formats.h"
#include "metafile/metafile_player.h"
#include "project/file_beside.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <filesystem>

namespace orlenza::cli {
namespace {

int MetafileInfo(const std::string& file, std::vector<uint8_t> data, bool json) {
    const TMetafilePicture p(std::move(data));
    const TMetafileInfo& i = p.Info();
    const char* kind = i.Kind == mkEnhanced ? "EMF" : "WMF";
    const double wmm = (i.FrameRight - i.FrameLeft) / 100, hmm = (i.FrameBottom - i.FrameTop) / 100;
    if (json) {
        std::printf("{\"file\":%s,\"format\":\"%s\",\"width\":%d,\"height\":%d,\"frameWidthMm\":%.2f,"
                    "\"frameHeightMm\":%.2f,\"records\":%u,\"handles\":%u}\n",
                    JsonQuote(file).c_str(), kind, p.Width(), p.Height(), wmm, hmm, i.RecordCount, i.HandleCount);
    } else {
        std::printf("format:      %s (%s)\nsize:        %d x %d pixels at 96 dpi\nframe:       %.2f x %.2f mm\n",
                    kind, i.Kind == mkEnhanced ? "enhanced metafile" : "placeable Windows metafile", p.Width(),
                    p.Height(), wmm, hmm);
        if (i.Kind == mkEnhanced) std::printf("records:     %u\n", i.RecordCount);
        std::printf("objects:     %u\n", i.HandleCount);
    }
    return kExitOk;
}

int Info(const TCommandLine& cl) {
    cl.Only({"--json"}, "image info");
    if (cl.Operands().size() < 2) throw UsageError{"missing FILE"};
    if (cl.Operands().size() > 2) throw UsageError{"more than one file given"};
    const std::string file = cl.Operands()[1];
    const bool json = cl.Has("--json");
    std::vector<uint8_t> data = ReadImageFile(file);
    if (LooksLikeMetafile(data.data(), data.size())) {
        try {
            return MetafileInfo(file, std::move(data), json);
        } catch (const EdtpError& e) {
            RaiseError(file + ": " + e.what());
        }
    }
    TImageInfo i = ProbeImage(data, ExtractFileExtLower(file));
    const bool swap = i.Orientation >= 5;
    if (json) {
        std::printf("{\"file\":%s,\"format\":\"%s\",\"width\":%d,\"height\":%d,\"bits\":%d,\"orientation\":%d,"
                    "\"uprightWidth\":%d,\"uprightHeight\":%d,\"alpha\":%s,\"pages\":%d}\n",
                    JsonQuote(file).c_str(), ImageFormatName(i.Format), i.Width, i.Height, i.BitsPerPixel,
                    i.Orientation, swap ? i.Height : i.Width, swap ? i.Width : i.Height, i.HasAlpha ? "true" : "false",
                    i.PageCount);
    } else {
        std::printf("format:      %s\nsize:        %d x %d pixels\nbits:        %d\norientation: %d%s\nalpha:       %s\n"
                    "pages:       %d\n",
                    ImageFormatName(i.Format), i.Width, i.Height, i.BitsPerPixel, i.Orientation,
                    swap ? " (upright size swapped)" : "", i.HasAlpha ? "yes" : "no", i.PageCount);
    }
    return kExitOk;
}

int Convert(const TCommandLine& cl) {
    cl.Only({"--fit"}, "image convert");
    if (cl.Operands().size() < 3) throw UsageError{cl.Operands().size() < 2 ? "missing IN" : "missing OUT"};
    if (cl.Operands().size() > 3) throw UsageError{"more than IN and OUT given"};
    const std::string in = cl.Operands()[1], out = cl.Operands()[2];
    double fw = 0, fh = 0;
    if (auto fit = cl.Value("--fit")) ParseSize(*fit, fw, fh, "--fit");
    const std::string outExt = ExtractFileExtLower(out);
    const TImageFormat target = ImageFormatFromExtension(outExt);
    if (!CanEncodeFormat(target)) RaiseError(FormatMsg("Cannot save format \"%s\"", outExt));
    std::vector<uint8_t> data = ReadImageFile(in);
    TBitmap32 bmp;
    if (LooksLikeMetafile(data.data(), data.size())) {
        std::unique_ptr<TMetafilePicture> p;
        try {
            p = std::make_unique<TMetafilePicture>(std::move(data));
        } catch (const EdtpError& e) {
            RaiseError(in + ": " + e.what());
        }
        // Its screen size, or the largest size of its proportions inside
        // the box: a vector picture is drawn afresh at any size.
        double w = p->Width(), h = p->Height();
        if (fw > 0 && fh > 0) {
            const double k = std::min(fw / w, fh / h);
            w *= k, h *= k;
        }
        const int iw = std::max(1, RoundInt(w)), ih = std::max(1, RoundInt(h));
        if (int64_t(iw) * ih > kMaxBitmapPixels) RaiseError(FormatMsg("%s: the size is too large", in));
        RenderMetafile(*p, bmp, iw, ih);
    } else {
        // A pixel box is the import reduction on a page of W x H millimetres at
        // 25.4 dots per inch: one pixel per millimetre, never enlarging.
        DecodeReduced(data, bmp, float(fw), float(fh), fw > 0 ? 25.4f : 0.0f, ExtractFileExtLower(in));
    }
    TBytes bytes = EncodeImage(bmp, target);
    // Written beside the target and renamed over it: a failure never leaves
    // a half-written file under the user's name.
    TFileBeside file(out);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.File()) != bytes.size())
        RaiseError(FormatMsg("Cannot write %s", out));
    file.Commit();
    std::printf("%s: %d x %d pixels, %s, %zu bytes\n", out.c_str(), bmp.Width(), bmp.Height(), ImageFormatName(target),
                bytes.size());
    return kExitOk;
}

CliCommand reg("image", "image info FILE [--json] | image convert IN OUT [--fit WxH]",
               "show an image's format, size, bits and orientation, or convert it (format by OUT's extension); "
               "metafiles (.emf, .wmf) show their kind, size at 96 dpi and frame, and convert renders them at that "
               "size or fitted into the --fit box of W x H pixels",
               [](const Args& args) {
                   // The subcommand is the first operand; options may come anywhere.
                   TCommandLine cl(args, {{"--json"}, {"--fit", true}});
                   if (cl.Operands().empty()) throw UsageError{"missing info or convert"};
                   const std::string& sub = cl.Operands()[0];
                   if (sub == "info") return Info(cl);
                   if (sub == "convert") return Convert(cl);
                   throw UsageError{"unknown subcommand: " + sub};
               });

} // namespace
} // namespace orlenza::cli
