#pragma once
// The motion blur: each pixel becomes the average of itself and the pixels
// within Radius steps on both sides along the direction Angle.
#include <cstdint>
#include <vector>

#include "raster/bitmap32.h"

namespace orlenza {

// Line average along Angle (integer degrees, -90..90; 0 along rows, 90 and
// -90 along columns, positive angles rising to the right):
//   e = |Angle| pi / 180, cx = round(cos e r), cy = round(sin e r);
//   for l = 1..r the step (sx, sy) is (l, l) when cx = cy, (l, round(sin e l))
//   when cy < cx, else (round(cos e l), l); the samples are (x + sx, y - sy)
//   and (x - sx, y + sy) (for negative angles (x - sx, y - sy) and
//   (x + sx, y + sy)), coordinates clamped into the bitmap;
//   red, green and blue := min(255, (sum of the samples + the pixel) div
//   (2r + 1)); alpha kept.
// Rows from the top, pixels from the left. When Src and Dst are the same
// bitmap, pixels already written are read with their new values (the work is
// serial then). Nothing when the sizes differ, Angle is outside -90..90 or
// Radius < 0 (Radius 0 keeps every pixel). Samples that repeat because
// their coordinates are clamped are counted, not read again: the cost per
// pixel is at most proportional to min(Radius, width + height).
void MotionBlurBitmap(const TBitmap32& src, TBitmap32& dst, int radius, int angle);

// The steps of a motion blur, clamped steps that repeat merged into one run
// (exposed for tests).
struct TMotionRun {
    int Sx, Sy;     // the step, each capped at the bitmap's extent less 1
    int64_t Count;  // how many consecutive l give it
};
std::vector<TMotionRun> MotionBlurRuns(int width, int height, int radius, int angle);

} // namespace orlenza
