/*
 * Measures how finely each photo will print. It takes the image's pixel size from the image
 * resource or from a caller's callback, and the shape's printed extent along its own axes through
 * every parent transform. When there is a crop rectangle, only the cropped pixels count. Dividing
 * pixels by millimetres gives dots per inch on each axis, and the smaller value is judged against
 * two thresholds. Collect walks a page's shape tree recursively and tags each result with the
 * index of the top-level shape it sits under.
 */
#include "project/photo_check.h"

#include "core/document.h"
#include "core/page.h"
#include "shapes/bitmap_shape.h"

#include <algorithm>
#include <cmath>

namespace orlenza {

const char* ResolutionVerdictName(TResolutionVerdict v) {
    // Any value without its own case, rvMissing included, falls through to "missing".
    switch (v) {
    case rvGood: return "good";
    case rvLow: return "low";
    case rvPoor: return "poor";
    case rvMissing: break;
    }
    return "missing";
}

TResolutionVerdict ResolutionVerdict(double dpi, const TResolutionLimits& limits) {
    // The negated test sends 0, negatives and NaN to rvMissing. With the default limits, 149 dpi
    // is poor, 180 is low and 200 is good.
    if (!(dpi > 0)) return rvMissing;
    if (dpi < limits.PoorDpi) return rvPoor;
    if (dpi < limits.WarnDpi) return rvLow;
    return rvGood;
}

bool IsCheckedPhoto(const TdtpShape& s) {
    if (!dynamic_cast<const TdtpBitmapShape*>(&s)) return false;
    const TShapeKind k = s.Kind();
    return k == skPhoto || k == skNone;
}

namespace {

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    // Both separators count, so "C:\img\a.jpg" and "/img/a.jpg" both give "a.jpg". A name like
    // ".hck" with no second dot gives "", while ".x.jpg" is kept.
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // A resource made in memory names only its extension (".hck").
    if (!base.empty() && base[0] == '.' && base.find('.', 1) == std::string::npos) return {};
    return base;
}

double Distance(TFloatPoint a, TFloatPoint b) { return std::hypot(double(b.X) - a.X, double(b.Y) - a.Y); }

void Collect(TdtpShape& parent, int pageIndex, int topIndex, const TResolutionLimits& limits,
             const TImageSizeFn& imageSize, std::vector<TPhotoResolution>& out) {
    for (int i = 0; i < parent.ShapeCount(); ++i) {
        TdtpShape* s = parent.GetShape(i);
        if (!s) continue;
        // At the top level topIndex is -1, so the shape's own index is used. Deeper levels keep
        // the index of their top-level ancestor.
        const int top = topIndex < 0 ? i : topIndex;
        if (auto* b = dynamic_cast<TdtpBitmapShape*>(s)) {
            // The children of a photo are its placeholder, never photos.
            if (!IsCheckedPhoto(*b)) continue;
            // When given, the callback supplies a size that is already known, instead of reading
            // it from the image.
            TPhotoResolution r = imageSize ? MeasurePhoto(*b, limits, imageSize(*b)) : MeasurePhoto(*b, limits);
            r.Page = pageIndex;
            r.Shape = top;
            out.push_back(std::move(r));
        } else if (s->ShapeCount() > 0) {
            // Only non-bitmap shapes with children, such as groups, are walked further.
            Collect(*s, pageIndex, top, limits, imageSize, out);
        }
    }
}

} // namespace

TPhotoResolution MeasurePhoto(TdtpBitmapShape& photo, const TResolutionLimits& limits) {
    TPoint size;
    try {
        size = photo.Image().ImageSize();
    } catch (const std::exception&) {
        size = TPoint(0, 0); // an unreadable picture is judged as missing
    }
    return MeasurePhoto(photo, limits, size);
}

TPhotoResolution MeasurePhoto(TdtpBitmapShape& photo, const TResolutionLimits& limits, TPoint size) {
    TPhotoResolution r;
    r.Photo = &photo;
    TdtpBitmapResource& image = photo.Image();
    r.Name = BaseName(image.FileName());
    // The printed extent of the shape's own axes: through every parent, so
    // a group that was scaled counts and a rotation does not.
    const float w = photo.DocWidth(), h = photo.DocHeight();
    const TFloatPoint o = photo.ShapeToDoc({0, 0});
    r.PrintWidth = Distance(o, photo.ShapeToDoc({w, 0}));
    r.PrintHeight = Distance(o, photo.ShapeToDoc({0, h}));
    r.ImageWidth = size.X;
    r.ImageHeight = size.Y;
    // Without pixels or a printed extent, the result keeps Dpi 0 and the verdict rvMissing.
    if (size.X <= 0 || size.Y <= 0 || !(r.PrintWidth > 0) || !(r.PrintHeight > 0)) return r;
    double cw = size.X, ch = size.Y;
    if (auto* crop = dynamic_cast<TdtpCropBitmap*>(&photo)) {
        const TRect c = crop->CropRect();
        // A crop may reach past the image (a transparent margin): the pixels
        // are spread by the crop's extent all the same.
        if (c.Right - c.Left > 0 && c.Bottom - c.Top > 0) {
            cw = double(c.Right) - c.Left;
            ch = double(c.Bottom) - c.Top;
        }
    }
    // Pixels per millimetre times 25.4: 3000 pixels over 254 mm gives 300 dpi.
    r.DpiX = cw / r.PrintWidth * 25.4;
    r.DpiY = ch / r.PrintHeight * 25.4;
    // The poorer axis decides the verdict.
    r.Dpi = std::min(r.DpiX, r.DpiY);
    r.Verdict = ResolutionVerdict(r.Dpi, limits);
    return r;
}

std::vector<TPhotoResolution> CheckPagePhotos(TdtpPage& page, int pageIndex, const TResolutionLimits& limits,
                                              const TImageSizeFn& imageSize) {
    // The page's shapes are loaded first so the walk sees them.
    page.LoadPageAsNeeded();
    std::vector<TPhotoResolution> out;
    Collect(page, pageIndex, -1, limits, imageSize, out);
    return out;
}

std::vector<TPhotoResolution> CheckDocumentPhotos(TdtpDocument& doc, const TResolutionLimits& limits) {
    std::vector<TPhotoResolution> out;
    for (int p = 0; p < doc.PageCount(); ++p) {
        // Pages are checked in order with no size callback, so each size is read from the photo's
        // image resource.
        std::vector<TPhotoResolution> page = CheckPagePhotos(*doc.Pages(p), p, limits);
        out.insert(out.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    }
    return out;
}

} // namespace orlenza
