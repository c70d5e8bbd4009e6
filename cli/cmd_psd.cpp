// orlenza-cli psd-layers: the layers of a PSD file as the window's layer
// strip lists them, from the bottom (layer 1) up, with their rectangles and
// flags; the numbers are those of place --psd-layers.
#include "cli.h"

#include "core/psd_merge.h"

#include <cstdio>
#include <string>

namespace orlenza::cli {
namespace {

// Produces the JSON literals for a flag.
const char* Bool(bool v) { return v ? "true" : "false"; }

// Reads the PSD's layer list and prints it in JSON or as a table. Layers are numbered from 1 in
// list order, the numbers that place --psd-layers accepts.
int RunPsdLayers(const Args& args) {
    TCommandLine cl(args, {{"--json"}});
    if (cl.Operands().empty()) throw UsageError{"missing FILE"};
    if (cl.Operands().size() > 1) throw UsageError{"more than one FILE given"};
    const std::string file = cl.Operands()[0];
    const TPsdLayers psd = ReadPsdLayersFile(file, false);
    // A ColorMode of 1 is shown as greyscale. Every other value is shown as RGB.
    const char* mode = psd.ColorMode == 1 ? "greyscale" : "RGB";
    if (cl.Has("--json")) {
        std::string o = "{\"file\":" + JsonQuote(file) + ",\"width\":" + std::to_string(psd.Width) +
                        ",\"height\":" + std::to_string(psd.Height) + ",\"mode\":\"" + mode +
                        "\",\"depth\":" + std::to_string(psd.Depth) +
                        ",\"merged\":" + Bool(psd.FromMerged) + ",\"layers\":[";
        for (size_t i = 0; i < psd.Layers.size(); ++i) {
            const TPsdLayer& L = psd.Layers[i];
            if (i) o += ",";
            o += "{\"layer\":" + std::to_string(i + 1) + ",\"name\":" + JsonQuote(L.Name) +
                 ",\"left\":" + std::to_string(L.Bounds.Left) + ",\"top\":" + std::to_string(L.Bounds.Top) +
                 ",\"width\":" + std::to_string(L.Bounds.Width()) + ",\"height\":" + std::to_string(L.Bounds.Height()) +
                 ",\"visible\":" + Bool(L.Visible) + ",\"opacity\":" + std::to_string(L.Opacity) +
                 ",\"blend\":" + JsonQuote(L.BlendMode) + "}";
        }
        o += "]}";
        std::printf("%s\n", o.c_str());
        return kExitOk;
    }
    std::printf("%s: %d x %d pixels, %s, %d bits, %zu layer%s%s, from the bottom\n", file.c_str(), psd.Width,
                psd.Height, mode, psd.Depth, psd.Layers.size(), psd.Layers.size() == 1 ? "" : "s",
                psd.FromMerged ? " (no layers: the merged image)" : "");
    for (size_t i = 0; i < psd.Layers.size(); ++i) {
        const TPsdLayer& L = psd.Layers[i];
        // Opacity 0–255 is rounded to a whole percent. For example, 128 gives (12800 + 127) / 255
        // = 50, and 255 gives 100.
        const int pct = (L.Opacity * 100 + 127) / 255;
        // Fixed-width columns keep the number, visibility, opacity, position and size aligned,
        // with the name last, since its length varies.
        std::printf("  %3zu  %-7s %3d%%  %5d,%-5d %5d x %-5d  %s\n", i + 1, L.Visible ? "visible" : "hidden", pct,
                    L.Bounds.Left, L.Bounds.Top, L.Bounds.Width(), L.Bounds.Height(), L.Name.c_str());
    }
    return kExitOk;
}

// Binds "psd-layers", its usage line and help text to RunPsdLayers.
const CliCommand psdLayers(
    "psd-layers", "psd-layers FILE [--json]",
    "the layers of a PSD file (RGB or greyscale, 8 or 16 bits), from the bottom (layer 1, the numbering of "
    "place --psd-layers) up: visibility, opacity, rectangle on the canvas (left,top width x height pixels) and "
    "name; a file without layers lists its merged image as one layer",
    RunPsdLayers);

} // namespace
} // namespace orlenza::cli
