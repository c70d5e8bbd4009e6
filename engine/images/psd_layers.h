#pragma once
// The layers of a PSD file, read by our own code, and their merge.
//
// The codec layer reads only a PSD file's merged (composite) image; placing a
// layered picture lets the user choose which layers make the picture, so
// this reader takes the layer records apart: each layer's rectangle on the
// canvas, name (the Unicode name when the file carries one), visibility,
// opacity, blend key and pixels, from raw, PackBits (RLE) or zip-compressed
// channel data. Greyscale and RGB files of 8 or 16 bits per sample are read;
// other colour modes and depths are refused with a message saying so. A file
// without layer records gives one layer, "Background", holding its merged
// image.
//
// Group folders are not layers of their own: their start and end records are
// left out, and a layer inside a hidden folder counts as hidden. A layer
// without a transparency channel comes out opaque; a layer mask that is
// switched on is multiplied into the layer's alpha.
//
// The input is untrusted: every count, length and rectangle is checked
// against the bytes present, each layer against the pixel cap, and the
// pixels of all layers together against the decode memory budget before
// anything is allocated. Errors raise EdtpError.
#include "images/hck_codec.h"
#include "raster/bitmap32.h"

#include <string>
#include <vector>

namespace orlenza {

struct TPsdLayer {
    std::string Name;  // UTF-8
    // On the canvas, in pixels; may reach beyond it, and may be empty.
    TRect Bounds;
    bool Visible = true;
    uint8_t Opacity = 255;
    // The four-character blend key ("norm", "mul ", ...).
    std::string BlendMode = "norm";
    // Bounds' size, straight (not premultiplied) ARGB; empty when the
    // pixels were not asked for or the layer has no area.
    TBitmap32 Pixels;
};

struct TPsdLayers {
    int Width = 0, Height = 0;
    int Depth = 8;     // bits per sample: 8 or 16
    int ColorMode = 3; // 1 greyscale, 3 RGB
    // Bottom layer first, as the file stores them.
    std::vector<TPsdLayer> Layers;
    // True when the file has no layer records and the one layer is its
    // merged image.
    bool FromMerged = false;
};

// Reads the layers (with their pixels unless withPixels is false: then only
// names, rectangles and flags, which is quick even for large files).
// Raises EdtpError for files that are no PSD, are damaged, or use a colour
// mode or depth that is not read.
TPsdLayers ReadPsdLayers(TByteSpan data, bool withPixels = true);

// The shown layers (shown[i] for Layers[i]; missing entries count as shown)
// merged bottom to top with their opacity onto a fully transparent canvas
// of the image's size. Every layer is put on with the normal "over" rule.
TBitmap32 MergePsdLayers(const TPsdLayers& psd, const std::vector<bool>& shown);

} // namespace orlenza
