// orlenza-cli image info FILE [--json]
// orlenza-cli image convert IN OUT [--fit WxH]
#include "cli.h"

#include "base/error.h"
#include "base/streams.h"
#include "images/raster_formats.h"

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

int Info(ArgReader& r) {
    std::string file = r.Next("FILE");
    bool json = false;
    while (!r.Done()) {
        std::string a = r.Next("option");
        if (a == "--json") json = true;
        else throw UsageError{"unknown option: " + a};
    }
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

int Convert(ArgReader& r) {
    std::string in = r.Next("IN"), out = r.Next("OUT");
    double fw = 0, fh = 0;
    while (!r.Done()) {
        std::string a = r.Next("option");
        if (a == "--fit") ParseSize(r.Next("WxH"), fw, fh, "--fit");
        else throw UsageError{"unknown option: " + a};
    }
    const std::string outExt = ExtractFileExtLower(out);
    const TImageFormat target = ImageFormatFromExtension(outExt);
    if (!CanEncodeFormat(target)) RaiseError(FormatMsg("Cannot save format \"%s\"", outExt));
    std::vector<uint8_t> data = ReadImageFile(in);
    TBitmap32 bmp;
    // A pixel box is the import reduction on a page of W x H millimetres at
    // 25.4 dots per inch: one pixel per millimetre, never enlarging.
    DecodeReduced(data, bmp, float(fw), float(fh), fw > 0 ? 25.4f : 0.0f, ExtractFileExtLower(in));
    TBytes bytes = EncodeImage(bmp, target);
    // Write beside the target and rename over it, so a failure never leaves
    // a half-written file under the user's name.
    namespace fs = std::filesystem;
    fs::path dest = fs::absolute(out);
    auto tmp = TFileStream::CreateTemp(dest.parent_path().string(), ".orlenza-", outExt);
    std::string tmpName = tmp->FileName();
    try {
        tmp->WriteBuffer(bytes.data(), int64_t(bytes.size()));
        tmp->Flush();
        tmp.reset();
        fs::rename(tmpName, dest);
    } catch (...) {
        tmp.reset();
        std::error_code ec;
        fs::remove(tmpName, ec);
        throw;
    }
    std::printf("%s: %d x %d pixels, %s, %zu bytes\n", out.c_str(), bmp.Width(), bmp.Height(), ImageFormatName(target),
                bytes.size());
    return kExitOk;
}

CliCommand reg("image", "image info FILE [--json] | image convert IN OUT [--fit WxH]",
               "show an image's format, size, bits and orientation, or convert it (format by OUT's extension)",
               [](const Args& args) {
                   ArgReader r(args);
                   std::string sub = r.Next("info or convert");
                   if (sub == "info") return Info(r);
                   if (sub == "convert") return Convert(r);
                   throw UsageError{"unknown subcommand: " + sub};
               });

} // namespace
} // namespace orlenza::cli
