#include "effects/motion_blur_effect.h"

#include "effects/blur_effect.h"
#include "raster/blend.h"
#include "raster/motion_blur.h"

#include <climits>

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
    TBitmap32 t;
    t.SetSize(r.Width(), r.Height());
    t.Clear(0);
    MergeDraw(&b, &t, -r.Left, -r.Top, 255);
    MotionBlurBitmap(t, t, FBlur, FAzimuth);
    MergeDraw(&t, &b, r.Left, r.Top, 255);
    b.Changed();
}

} // namespace orlenza
