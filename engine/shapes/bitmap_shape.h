#pragma once
// Photo shapes: TdtpBitmapShape (an effect shape: frames, masks, shadows
// and the other effects run over its painting) shows a whole image stretched
// over its rectangle, TdtpSnapBitmap fits itself to a loaded image keeping its area
// and centre, and TdtpCropBitmap (the application's photo shape) shows a crop
// rectangle of its image scaled to the shape.
#include "core/resource_context.h"
#include "core/shape.h"
#include "effects/effect_shape.h"
#include "images/resource.h"

#include <memory>

namespace orlenza {

// 150 pixels per inch: the size a plain bitmap shape takes for its image.
constexpr double kBitmapShapeDpm = 5.9055118110236220473;

class TdtpBitmapShape : public TdtpEffectShape {
public:
    TdtpBitmapShape();
    ~TdtpBitmapShape() override;

    const char* ClassName() const override { return "TdtpBitmapShape"; }
    std::unique_ptr<TdtpShape> NewInstance() const override { return std::make_unique<TdtpBitmapShape>(); }

    TdtpBitmapResource& Image() { return *FImage; }
    const TdtpBitmapResource& Image() const { return *FImage; }

    void SetDocument(TdtpDocument* doc) override;
    TdtpResourceStorage Storage() const override { return FImage->Storage(); }
    void SetStorage(TdtpResourceStorage v) override { FImage->SetStorage(v); }
    void AddArchiveResourceNames(std::vector<std::string>& names) const override;
    void RenameArchiveResources(const std::map<std::string, std::string>& oldToNew) override;
    // "Image": the resource's own element.
    static const TShapePropertyTable& Properties();
    const TShapePropertyTable& PropertyTable() const override { return Properties(); }
    void PaintDIB(TBitmap32& bitmap, const TDeviceContext& device) override;

    // The image was loaded from a file or bitmap: sized to 150 pixels per inch.
    virtual void ImageLoaded();
    // The image's data or decoded bitmap changed.
    virtual void ImageChanged();

protected:
    // The image fills the shape's rectangle; children paint inside their own.
    TRect PaintedArea(const TBitmap32& cache) const override;

    std::unique_ptr<TdtpBitmapResource> FImage;
    TDocumentResourceContext FResourceContext;
};

class TdtpSnapBitmap : public TdtpBitmapShape {
public:
    const char* ClassName() const override { return "TdtpSnapBitmap"; }
    std::unique_ptr<TdtpShape> NewInstance() const override { return std::make_unique<TdtpSnapBitmap>(); }

    // The placeholder children (child 0 a frame, child 1 a text), when present.
    bool PlaceholderVisible() const;
    void SetPlaceholderVisible(bool v);
    // A double click on the placeholder reports the photo shape itself.
    THitTestInfo GetHitTestInfoDblClickAt(TPoint pos, TdtpShape*& shape) override;
    void ImageLoaded() override;

protected:
    // Same area and centre, the image's aspect ratio (w x h pixels).
    void FitToImage(int w, int h);
};

class TdtpCropBitmap : public TdtpSnapBitmap {
public:
    TdtpCropBitmap();

    const char* ClassName() const override { return "TdtpCropBitmap"; }
    std::unique_ptr<TdtpShape> NewInstance() const override { return std::make_unique<TdtpCropBitmap>(); }

    TRect CropRect() const { return FCropRect; }
    // Undoable; a failure leaves (0, 0, 0, 0), which paints nothing.
    void SetCropRect(const TRect& v);
    // The same with the cheaper regeneration (while dragging).
    void SetCropRectSimple(const TRect& v);
    int ImageRotate() const { return FImageRotate; }
    // The stored turn alone (what a file says); the pixels stay as they are.
    void SetImageRotate(int v);
    // The "Rotate" command: the image turns a quarter clockwise, ImageRotate
    // goes 0 -> 90 -> 180 -> 270 -> 0, and the crop becomes the default crop
    // of the turned image. One undo step; undo turns the pixels back, so the
    // stored turn always matches them. Nothing happens without an image.
    void QuarterTurn();
    // Turns the pixels so that ImageRotate becomes `rotate` (taken modulo 360,
    // a multiple of 90), recorded for undo as the session-only property
    // "ImageTurn"; the crop rectangle is left to the caller.
    void TurnImageTo(int rotate);
    // "ImageTurn" (the undo of a turn), then the property table.
    bool SetPropertyByName(const std::string& name, const std::string& value) override;
    TRect TempRect() const { return FTempRect; }
    void SetTempRect(const TRect& v) { FTempRect = v; }
    bool AdaptAspectToImage() const { return FAdaptAspectToImage; }
    void SetAdaptAspectToImage(bool v) { FAdaptAspectToImage = v; }

    // The largest rectangle of the shape's aspect ratio centred in the image.
    TRect GetDefaultCropRect();
    static TRect DefaultCropRect(int w, int h, double W, double H);
    // True when the image holds no bitmap.
    bool IsEmpty();

    // One undoable side of the crop rectangle (the undo texts of SetCropRect).
    void SetCropRectLeft(int v);
    void SetCropRectTop(int v);
    void SetCropRectRight(int v);
    void SetCropRectBottom(int v);

    // "CropRectLeft" ... "CropRectBottom", "AdaptAspectToImage", "ImageRotate".
    static const TShapePropertyTable& Properties();
    const TShapePropertyTable& PropertyTable() const override { return Properties(); }
    // The table, then the upgrade mark of an older form ("TempImage") and the
    // turn of an external image ("ImageRotate" counts only for those).
    void LoadFromXml(TXmlNode node) override;
    // Turns an external image's decoded bitmap by ImageRotate (after the
    // shape is read, or after its file was relinked); nothing for other
    // storage or without a picture.
    void TurnExternalImage();
    void PaintDIB(TBitmap32& bitmap, const TDeviceContext& device) override;
    void ImageLoaded() override;
    // Draws the crop from a DCT-scaled decode (TdtpBitmapResource::
    // DecodeScaled); false when that does not apply.
    bool PaintScaled(TBitmap32& bitmap, const TDeviceContext& device);
    // A background (kind skBackground, "BackGr") stops preserving its aspect ratio when it is
    // resized, so a new paper size stretches it over the page.
    void SetDocSize(float width, float height) override;
    // A new paper size: the base step, then a photo (kind skPhoto) shows its default crop
    // for the new proportions (kept when the image cannot be read, so a
    // missing file does not lose the crop) and the aspect ratio is taken
    // anew; whether the aspect is kept stays as it was.
    void Rescale(double fx, double fy) override;
    // Crops are mapped onto targets with one sample per pixel.
    int CacheSamplerOversampling() const override { return 1; }

protected:
    void StoreCropRect(const TRect& v, bool simple);

    TRect FCropRect;
    int FImageRotate = 0;
    TRect FTempRect{-1, -1, -1, -1};
    bool FAdaptAspectToImage = false;
    // The last scaled decode (PaintScaled), kept from the first strip of an
    // output that crosses the photo to the last: the scale it covers and the
    // image's change count it was made from.
    std::unique_ptr<TBitmap32> FScaled;
    TPoint FScaledFull;
    double FScaledScale = 0;
    uint64_t FScaledChange = 0;
};

// Registers TdtpBitmapShape, TdtpSnapBitmap and TdtpCropBitmap.
void RegisterBitmapShapeClasses();

} // namespace orlenza
