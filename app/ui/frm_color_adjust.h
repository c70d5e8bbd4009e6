#pragma once
// The photo's colour-adjust window: contrast and brightness, hue,
// saturation and lightness, and the red, green and blue intensities, with a
// preview of the photo that follows every slider. The values become the
// filter script the photo's image-filter effect runs (core/photo_edit.h).
#include "core/photo_edit.h"
#include "raster/bitmap32.h"

#include <QDialog>

class QLabel;
class QSlider;

namespace orlenza {

class TLanguages;

class TfrmColorAdjust : public QDialog {
    Q_OBJECT
public:
    // picture: what the preview shows (reduced to fit it).
    TfrmColorAdjust(const TBitmap32& picture, const TColorAdjust& start, const TLanguages* languages,
                    QWidget* parent = nullptr);
    TColorAdjust Values() const;
    void SetValues(const TColorAdjust& a);

private:
    void UpdatePreview();
    const TLanguages* FLanguages;
    TBitmap32 FSmall;
    QLabel* FPreview = nullptr;
    QSlider* FSliders[8] = {};
};

} // namespace orlenza
