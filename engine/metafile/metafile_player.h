#pragma once
// Our metafile player: enhanced metafiles (EMF) and placeable Windows
// metafiles (WMF) read record by record and drawn into a TBitmap32 with the
// engine's rasterizer, stroker and font manager. The record layouts and the
// per-record safety checks of enhanced metafiles come from libuemf; the
// playback is ours.
//
// Metafiles come from outside and are untrusted. Reading the header checks
// the signature, sizes and frame; playing checks every record's size against
// the bytes left, every count against its record, every object index against
// the handle table, every DIB against its header and the bytes present, and
// bounds the records, points, saved states, clip memory and the pixel work
// of one playback. A file that is not a metafile, or whose header is broken,
// raises "Invalid metafile"; a broken record later in a good file ends the
// playback there (what was drawn stays), never a crash or a hang.
//
// Enhanced-metafile-plus records hide in comments; comments are skipped, so
// the plain records that such files carry beside them are played.
//
// Raster operations: copy, black, white and no-op pens are exact; not-copy
// draws the inverted colour; the other pen mixes combine their bits with an
// opaque destination and draw the pen's colour where the destination is not
// opaque. Blits: copy, not-copy, AND, OR and XOR of the source are exact on
// opaque pixels, and the transparent cache reads as white for AND and as
// black for OR and XOR (so the mask-and-image pairs of old cliparts leave
// the background clear); other operations copy the source.
#include "raster/bitmap32.h"
#include "text/font_face.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orlenza {

enum TMetafileKind : uint8_t { mkEnhanced, mkWindows };

// Pen and brush imposed on every drawing record (Windows pen modes,
// styles and colours; see TPen / TBrush of the metafile shape).
struct TMetafileOverridePen {
    uint32_t Color = 0; // BGR
    int Mode = 4;       // 0 black .. 4 copy .. 15 not-xor
    int Style = 0;      // 0 solid .. 5 clear .. 8 alternate
    int Width = 1;      // logical units of the picture; 0 and 1 draw the hairline
};
struct TMetafileOverrideBrush {
    uint32_t Color = 0xFFFFFF; // BGR
    int Style = 0;             // 0 solid, 1 clear, 2..7 hatches
    std::shared_ptr<const TBitmap32> Pattern;
};

struct TMetafilePlayOptions {
    const TMetafileOverridePen* OverridePen = nullptr;
    const TMetafileOverrideBrush* OverrideBrush = nullptr;
    // Width of a one-pixel (cosmetic) line in target pixels: the target's
    // pixels per pixel of the output it stands for (an oversampled cache).
    double HairlineWidth = 1;
    // Pixel work of one playback: filled and blitted areas by their bounds,
    // summed. Past it drawing stops.
    int64_t WorkBudget = int64_t(1) << 31;
    // Most records played.
    int64_t MaxRecords = int64_t(1) << 22;
    // Where the faces of the picture's fonts come from (the system's when
    // empty; tests give their own).
    TdtpFontFaceFactory FaceFactory;
};

// What the header says.
struct TMetafileInfo {
    TMetafileKind Kind = mkEnhanced;
    // The picture's frame in hundredths of a millimetre (EMF rclFrame; for
    // WMF the placeable box over its units per inch), left/top inclusive.
    double FrameLeft = 0, FrameTop = 0, FrameRight = 0, FrameBottom = 0;
    // Size at the screen's resolution (96 pixels per inch).
    int Width = 0, Height = 0;
    uint32_t RecordCount = 0; // as the header states it (EMF)
    uint32_t HandleCount = 0;
    // Reference device pixels per millimetre (EMF; WMF: units per mm).
    double DevicePxPerMmX = 0, DevicePxPerMmY = 0;
    // The frame in reference device pixels.
    double DevLeft = 0, DevTop = 0, DevRight = 0, DevBottom = 0;
    uint32_t HeaderSize = 0; // bytes before the first record to play
};

// Screen resolution the picture size is reported at.
constexpr double kMetafileScreenPpi = 96;

// Whether the bytes start like an enhanced or a placeable Windows metafile
// (a signature check only).
bool LooksLikeMetafile(const uint8_t* data, size_t size);

// A metafile's bytes with their checked header. Raises "Invalid metafile".
class TMetafilePicture {
public:
    explicit TMetafilePicture(std::vector<uint8_t> bytes);
    const TMetafileInfo& Info() const { return FInfo; }
    const std::vector<uint8_t>& Bytes() const { return FBytes; }
    int Width() const { return FInfo.Width; }
    int Height() const { return FInfo.Height; }

    // Plays the records stretched into dst (target pixels; left > right or
    // top > bottom mirrors). Drawing is clipped to the target's clip
    // rectangle. Returns the number of records played.
    int64_t Play(TBitmap32& target, const TFloatRect& dst, const TMetafilePlayOptions& options = {}) const;

private:
    std::vector<uint8_t> FBytes;
    TMetafileInfo FInfo;
};

// A new bitmap of width x height (transparent) with the picture stretched
// over it.
void RenderMetafile(const TMetafilePicture& picture, TBitmap32& out, int width, int height,
                    const TMetafilePlayOptions& options = {});

} // namespace orlenza
