#pragma once
// The crop band of a photo: the rectangle, in image pixels, that the crop
// dialog lets the user move and resize over the image. It keeps the aspect
// ratio of the crop it started from and may reach CropMargin pixels beyond
// every edge of the image (the photo then shows a transparent strip there).
// The preview paints what the photo will show: the image washed out
// outside the band, the mask's coverage inside it and the frame on top.
// Kept apart from any window so that the constraints are tested headless.
#include "base/types.h"

namespace orlenza {

class TBitmap32;
class TdtpMaskEffect;
class TdtpFrameEffect;

// 20 mm of the shape expressed in image pixels (at most at 300 pixels per
// inch): round(min(w / W, h / H, 11.811...) x 20). 0 for an empty image or
// shape.
int CropMargin(int imageW, int imageH, double shapeW, double shapeH);

// A proposed band P after a move or resize of the band O (bitmap
// coordinates, floating point): the size keeps O's aspect ratio (the
// smaller factor when neither side grew, the larger otherwise), limited to
// the image plus the margin on both sides; the position is kept within
// -margin ... size + margin. A band of no width or height is left as it is
// proposed, clamped in place.
TFloatRect ConstrainCropBand(const TFloatRect& O, const TFloatRect& P, int margin, int imageW, int imageH);

// The crop rectangle a band gives: rounded, left and top at least -margin,
// right at most w + margin, bottom at most h + margin.
TRect CropBoxOf(const TFloatRect& band, int margin, int imageW, int imageH);

// The preview: view (a copy of the image, or of the image scaled by `scale`
// for display) gets the outside of the band (band in image pixels) washed
// out over white, the inside through the mask's coverage over white, and
// the frame picture stretched over the band.
void PaintCropPreview(TBitmap32& view, const TFloatRect& band, double scale, TdtpMaskEffect* mask,
                      TdtpFrameEffect* frame);

} // namespace orlenza
