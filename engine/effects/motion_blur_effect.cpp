#include "effects/motion_blur_effect.h"

#include "effects/blur_effect.h"
#include "raster/blend.h"
#include "raster/motion_blur.h"
#include "raster/scratch.h"
#include "raster/workerpool.h"

#include <climits>
#include <cstring>

namespace orlenza {

const TEffectPropertyTable& TdtpMotionBlurEffect::Properties() {
    using P = TEffectProperty;
    using E = TdtpMotionBlurEffect;
    static const TEffectPropertyTable table(&TdtpEffect::Properties(), {
        P::Int<&E::FBlur>("Blur", 0).Range(INT32_MIN, INT32_MAX).Undoable<&E::SetBlur>(),
        P::Int<&E::FAzimuth>("Azimuth", 0).Range(INT32_MIN, INT32_MAX).Undoable<&E::SetAzimuth>(),
        P::Int<&E::FAzimuthK>("AzimuthK", 0).Range(INT32_MIN, INT32_MAX).Undoable<&E::SetAzimuthK>(),
    });
    return table;
}

void TdtpMotionBlurEffect::Apply(TEffectRun& run) {
    TBitmap32& b = run.Bitmap;
    if (FBlur <= 0 || FAzimuth < -90 || FAzimuth > 90 || b.Empty()) return;
    if (RunsOnText(*this)) {
        MotionBlurBitmap(b, b, FBlur, FAzimuth);
        return;
    }
    // The crop of the shape's rectangle. The cache holds the whole shape, so
    // the clip to the cache (and a pixel around it) only guards against a
    // rectangle from a damaged transform.
    const TRect r = IntersectRect(ShapePixelRect(run), TRect(-1, -1, b.Width() + 1, b.Height() + 1));
    if (r.IsEmpty()) return;
    if (r == b.BoundsRect()) {
        // The crop is the whole cache: the cache itself becomes the crop (each
        // pixel merged onto transparency, as the copy below would get it) and
        // is blurred, then merged over the unchanged pixels, which wait in
        // reused scratch memory instead of a fresh bitmap.
        const int w = b.Width();
        const size_t rowBytes = size_t(w) * 4;
        TScratchBlock keep(rowBytes * size_t(b.Height()));
        TColor32* under = keep.As<TColor32>();
        ParallelRows(0, b.Height(), [&](int y) {
            TColor32* p = b.ScanLine(y);
            std::memcpy(under + size_t(y) * size_t(w), p, rowBytes);
            for (int x = 0; x < w; ++x) p[x] = MergePixel(p[x], 0, 255);
        });
        MotionBlurBitmap(b, b, FBlur, FAzimuth);
        ParallelRows(0, b.Height(), [&](int y) {
            TColor32* u = under + size_t(y) * size_t(w);
            MergeLine(b.ScanLine(y), u, w, 255);
            std::memcpy(b.ScanLine(y), u, rowBytes);
        });
        b.Changed();
        return;
    }
    TBitmap32 t;
    t.SetSize(r.Width(), r.Height());
    t.Clear(0);
    MergeDraw(&b, &t, -r.Left, -r.Top, 255);
    MotionBlurBitmap(t, t, FBlur, FAzimuth);
    MergeDraw(&t, &b, r.Left, r.Top, 255);
    b.Changed();
}

} // namespace orlenza
