// The crop band's constraints and the crop dialog's preview.
#include "editing/crop_band.h"

#include "base/numbers.h"
#include "effects/frame_effect.h"
#include "effects/mask_effect.h"
#include "raster/bitmap32.h"
#include "raster/blend.h"
#include "raster/bytemap.h"
#include "raster/resample.h"

#include <algorithm>
#include <cmath>

namespace orlenza {

int CropMargin(int imageW, int imageH, double shapeW, double shapeH) {
    if (imageW <= 0 || imageH <= 0 || !(shapeW > 0) || !(shapeH > 0)) return 0;
    // s is the image's pixels per shape unit on the tighter axis, capped. For a 1000 x 800 image
    // in a 100 x 100 shape, s = min(10, 8, 11.81) = 8, giving a margin of 160.
    double s = std::min({imageW / shapeW, imageH / shapeH, 11.8110236220472440945});
    return RoundInt(s * 20);
}

TFloatRect ConstrainCropBand(const TFloatRect& O, const TFloatRect& P, int margin, int imageW, int imageH) {
    double m = std::max(0, margin);
    double ow = O.Width(), oh = O.Height();
    double w = P.Width(), h = P.Height();
    // If the size changed, one factor scales O so that its ratio holds. O 100 x 50 and P 120 x 50
    // give fx 1.2 and fy 1; since not both are at most 1, the larger wins and the result is 120 x
    // 60.
    if ((w != ow || h != oh) && ow > 0 && oh > 0) {
        double fx = w / ow, fy = h / oh;
        double f = (fx <= 1 && fy <= 1) ? std::min(fx, fy) : std::max(fx, fy);
        // Caps the size at the image plus the margin on both sides.
        f = std::min(f, (imageW + 2 * m) / ow);
        f = std::min(f, (imageH + 2 * m) / oh);
        // A zero, negative or non-finite factor keeps O's size.
        if (!(f > 0) || !std::isfinite(f)) f = 1;
        w = ow * f;
        h = oh * f;
    }
    w = std::max(0.0, w);
    h = std::max(0.0, h);
    // A move, or a resize by the right or bottom edge, keeps P's left and top.
    double left = P.Left, top = P.Top;
    // Which edge was held: a resize by the left or top edge keeps the right
    // or bottom side where the user left it.
    if (P.Left != O.Left && P.Right == O.Right) left = P.Right - w;
    if (P.Top != O.Top && P.Bottom == O.Bottom) top = P.Bottom - h;
    // Keeps the band within -margin to image size + margin.
    left = std::max(-m, std::min(left, imageW + m - w));
    top = std::max(-m, std::min(top, imageH + m - h));
    return {float(left), float(top), float(left + w), float(top + h)};
}

TRect CropBoxOf(const TFloatRect& band, int margin, int imageW, int imageH) {
    int m = std::max(0, margin);
    // Each edge is rounded on its own before the clamps.
    TRect r(RoundInt(band.Left), RoundInt(band.Top), RoundInt(band.Right), RoundInt(band.Bottom));
    r.Left = std::max(r.Left, -m);
    r.Top = std::max(r.Top, -m);
    r.Right = std::min(r.Right, imageW + m);
    r.Bottom = std::min(r.Bottom, imageH + m);
    return r;
}

void PaintCropPreview(TBitmap32& view, const TFloatRect& band, double scale, TdtpMaskEffect* mask,
                      TdtpFrameEffect* frame) {
    if (view.Empty() || !(scale > 0)) return;
    // The band in the view's pixels, clipped to the picture.
    TRect full(RoundInt(band.Left * scale), RoundInt(band.Top * scale), RoundInt(band.Right * scale),
               RoundInt(band.Bottom * scale));
    TRect b = IntersectRect(full, view.BoundsRect());
    const TColor32 white = 0xFFFFFFFF;
    // Outside: alpha down to its top bit, blended over white (half washed out).
    for (int y = 0; y < view.Height(); ++y) {
        TColor32* row = view.ScanLine(y);
        for (int x = 0; x < view.Width(); ++x) {
            if (x >= b.Left && x < b.Right && y >= b.Top && y < b.Bottom) continue;
            TColor32 c = row[x];
            // Keeps the colour and only the top bit of alpha: an opaque pixel drops to 128, and
            // any alpha below 128 drops to 0.
            c = (c & 0x00FFFFFFu) | ((c >> 24) & 0x80u) << 24;
            row[x] = BlendPixel(c, white) | 0xFF000000u; // over opaque white
        }
    }
    if (b.IsEmpty()) return;
    if (mask && mask->Enabled() && full.Width() > 0 && full.Height() > 0) {
        // The map covers the whole band rather than its visible part. It is filled with 255 so
        // that anything the mask does not paint counts as covered.
        TByteMap map(full.Width(), full.Height());
        std::fill(map.Bits(), map.Bits() + size_t(map.Width()) * size_t(map.Height()), uint8_t(255));
        mask->PaintMasks(map, TRect(0, 0, full.Width(), full.Height()));
        for (int y = b.Top; y < b.Bottom; ++y) {
            TColor32* row = view.ScanLine(y);
            const uint8_t* mrow = map.ScanLine(y - full.Top);
            for (int x = b.Left; x < b.Right; ++x) {
                // Maps coverage 0 to 255 onto alpha 127 to 254, so even fully masked pixels keep
                // about half their colour over white.
                uint32_t a = uint32_t(mrow[x - full.Left]) * 127 / 255 + 127;
                row[x] = BlendPixel((row[x] & 0x00FFFFFFu) | (a << 24), white) | 0xFF000000u;
            }
        }
    }
    if (frame && frame->Enabled() && full.Width() > 0 && full.Height() > 0) {
        if (TBitmap32* pic = frame->Frame().Bitmap(); pic && !pic->Empty()) {
            TBitmap32 stretched;
            // The frame is stretched to the full band with the picture's own filter, then composed
            // over the preview inside the visible part.
            stretched.SetSize(full.Width(), full.Height());
            ResampleBitmap(*pic, stretched, pic->StretchFilter());
            for (int y = b.Top; y < b.Bottom; ++y) {
                TColor32* row = view.ScanLine(y);
                const TColor32* srow = stretched.ScanLine(y - full.Top);
                for (int x = b.Left; x < b.Right; ++x) row[x] = BlendPixel(srow[x - full.Left], row[x]);
            }
        }
    }
}

} // namespace orlenza
