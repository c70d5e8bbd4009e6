// orlenza-cli image info FILE [--json]
// orlenza-cli image convert IN OUT [--fit WxH]
#include "cli.h"

#include "base/error.h"
#include "base/streams.h"
#include "images/raster_formats.h"
#include "project/file_beside.h"

#include <cstdio>
#include <filesystem>

namespace orlenza::cli {
namespace {

std::string JsonEscape(const std::string& s) {
    std::string o;
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            o += '\\';
            o += char(c);
        } else if (c < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            o += b;
        } else {
            o += char(c);
        }
    }
    return o;
}

int Info(const TCommandLine& cl) {
    cl.Only({"--json"}, "image info");
    if (cl.Operands().size() < 2) throw UsageError{"missing FILE"};
    if (cl.Operands().size() > 2) throw UsageError{"more than one file given"};
    const std::string file = cl.Operands()[1];
    const bool json = cl.Has("--json");
    std::vector<uint8_t> data = ReadImageFile(file);
    TImageInfo i = ProbeImage(data, ExtractFileExtLower(file));
    const bool swap = i.Orientation >= 5;
    if (json) {
        std::printf("{\"file\":\"%s\",\"format\":\"%s\",\"width\":%d,\"height\":%d,\"bits\":%d,\"orientation\":%d,"
                    "\"uprightWidth\":%d,\"uprightHeight\":%d,\"alpha\":%s,\"pages\":%d}\n",
                    JsonEscape(file).c_str(), ImageFormatName(i.Format), i.Width, i.Height, i.BitsPerPixel,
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
    // A pixel box is the import reduction on a page of W x H millimetres at
    // 25.4 dots per inch: one pixel per millimetre, never enlarging.
    DecodeReduced(data, bmp, float(fw), float(fh), fw > 0 ? 25.4f : 0.0f, ExtractFileExtLower(in));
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
               "show an image's format, size, bits and orientation, or convert it (format by OUT's extension)",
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
