/*
 * Runs a pixel effect. The change area is clipped to the bitmap, BeginRun is called, and then the
 * rows are processed in parallel, with thread-local scratch rows available.
 */
#include "effects/pixel_effect.h"

#include "raster/workerpool.h"

#include <vector>

namespace orlenza {

void TdtpPixelEffect::Apply(TEffectRun& run) {
    TRect area = IntersectRect(ChangeArea(run), run.Bitmap.BoundsRect());
    if (area.IsEmpty() || !BeginRun(run)) return;
    TBitmapUpdate update(run.Bitmap);
    ParallelRows(area.Top, area.Bottom, [&](int y) {
        ProcessRow(run.Bitmap.PixelPtr(area.Left, y), area.Width(), area.Left, y, run);
    });
}

TColor32* TdtpPixelEffect::ScratchRow(int count) {
    thread_local std::vector<TColor32> row;
    // A count of 0 or less still gets one pixel, and the buffer only ever grows.
    if (row.size() < size_t(count > 0 ? count : 1)) row.resize(size_t(count > 0 ? count : 1));
    return row.data();
}

} // namespace orlenza
