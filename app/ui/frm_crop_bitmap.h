#pragma once
// The crop dialog of a photo: the whole image, zoomable, with the crop
// band over it. The band moves and resizes with the mouse (its corners and
// edges), keeps the aspect ratio of the crop it started from and may reach
// the crop margin beyond each edge of the image; outside it the image is
// washed out, inside it shows the photo's mask and frame as the page will.
// "Replace Image" loads another picture into the photo.
#include "base/types.h"
#include "raster/bitmap32.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QPushButton;

namespace orlenza {

class TdtpMaskEffect;
class TdtpFrameEffect;

// The zoomable image with the band.
class TCropView : public QWidget {
    Q_OBJECT
public:
    explicit TCropView(QWidget* parent = nullptr);
    void AssignBitmap(const TBitmap32& bitmap, const TRect& crop);
    void SetMargin(int m) { FMargin = m; }
    int Margin() const { return FMargin; }
    void SetEffects(TdtpMaskEffect* mask, TdtpFrameEffect* frame);
    TFloatRect Band() const { return FBand; }
    int ImageWidth() const { return FImage.Width(); }
    int ImageHeight() const { return FImage.Height(); }
    void SetBand(const TFloatRect& r);
    // Image pixels per view pixel ... and back.
    double Scale() const { return FScale; }
    void SetScale(double s);
    // Where the image's origin is in the view.
    QPointF Origin() const;
    QPointF ToView(TFloatPoint imagePoint) const;
    TFloatPoint ToImage(QPointF viewPoint) const;
    QSize sizeHint() const override { return {720, 540}; }

signals:
    void bandChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    // 0 none, 1 body, 2..9 the sizing codes (left-top .. top, as the shapes' handles).
    int GripAt(QPointF p) const;
    void Rebuild();
    void UpdateCursor(int grip);

    TBitmap32 FImage;    // the photo
    TBitmap32 FScaled;   // at the view's scale
    TBitmap32 FPreview;  // FScaled with the band's preview
    double FScale = 1;
    double FFitScale = 1;
    bool FFitted = false;
    int FMargin = 0;
    TFloatRect FBand, FPressBand;
    QPointF FPress;
    int FGrip = 0;
    TdtpMaskEffect* FMask = nullptr;
    TdtpFrameEffect* FFrame = nullptr;
};

class TfrmCropBitmap : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCropBitmap(QWidget* parent = nullptr);
    // The image and the crop rectangle (image pixels); the view is zoomed to
    // 0.7 of the size that fits.
    void AssignBitmap(const TBitmap32& bitmap, const TRect& crop);
    void SetCropMargin(int m) { FView->SetMargin(m); }
    void SetMask(TdtpMaskEffect* m);
    void SetFrame(TdtpFrameEffect* f);
    // The band as a crop rectangle, kept within the margin.
    TRect CropBox() const;
    TCropView* View() const { return FView; }
    QPushButton* ReplaceButton() const { return FReplace; }
    // "Replace Image": the caller loads another picture and assigns it.
    std::function<void()> OnReplaceImage;
    void SetTexts(const QString& caption, const QString& ok, const QString& cancel, const QString& replace);

private:
    TCropView* FView;
    QPushButton* FReplace;
    QPushButton* FOk;
    QPushButton* FCancel;
    TdtpMaskEffect* FMask = nullptr;
    TdtpFrameEffect* FFrame = nullptr;
};

} // namespace orlenza
