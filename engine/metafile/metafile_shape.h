#pragma once
// TdtpExposedMetafile: a clipart shape showing an enhanced or a Windows
// metafile stretched over its rectangle. The file's bytes are its resource,
// kept as they came (never re-encoded) and decoded on demand into a checked
// picture (metafile/metafile_player.h). Painting plays the picture's records
// into the shape's cache, four times finer than the device asks, so that
// thin lines and small text survive the mapping onto the page; optionally
// every record is drawn with the shape's own pen and brush instead of the
// picture's. Being an effect shape, the usual effect chain runs over the
// painted picture.
//
// XML after the effect shape's elements: "Image" (the resource),
// "OverridePen", "Pen" (only while OverridePen: "Color", "Mode", "Style",
// "Width"), "OverrideBrush", "Brush" and "BrushBitmap" (only while
// OverrideBrush: "Color", "Style"; the pattern as an inline bitmap block).
#include "core/resource_context.h"
#include "effects/effect_shape.h"
#include "images/resource.h"
#include "metafile/metafile_player.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orlenza {

// The override pen: colour (BGR), mode (0 black .. 4 copy .. 15 not-xor),
// style (0 solid .. 5 clear .. 8 alternate), width (picture units).
class TPen {
public:
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    int Mode() const { return FMode; }
    void SetMode(int v);
    int Style() const { return FStyle; }
    void SetStyle(int v);
    int Width() const { return FWidth; }
    void SetWidth(int v);
    void Assign(const TPen& source);
    std::function<void()> OnChange;

private:
    void Change() {
        if (OnChange) OnChange();
    }
    TColor FColor = 0;
    int FMode = 4;
    int FStyle = 0;
    int FWidth = 1;
};

// The override brush: colour (BGR), style (0 solid, 1 clear, 2 horizontal,
// 3 vertical, 4 forward diagonal, 5 backward diagonal, 6 cross, 7 diagonal
// cross) and an optional pattern bitmap, which the brush keeps a copy of.
class TBrush {
public:
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    int Style() const { return FStyle; }
    void SetStyle(int v);
    // nullptr when there is none.
    const TBitmap32* Bitmap() const { return FBitmap.get(); }
    void SetBitmap(const TBitmap32* v);
    std::shared_ptr<const TBitmap32> SharedBitmap() const { return FBitmap; }
    void Assign(const TBrush& source);
    std::function<void()> OnChange;

private:
    void Change() {
        if (OnChange) OnChange();
    }
    TColor FColor = 0xFFFFFF;
    int FStyle = 0;
    std::shared_ptr<const TBitmap32> FBitmap;
};

// The decoded form of a metafile resource.
class TMetafileObject : public TResourceObject {
public:
    std::shared_ptr<const TMetafilePicture> Picture;
};

class TdtpExposedMetafile : public TdtpEffectShape {
public:
    TdtpExposedMetafile();
    ~TdtpExposedMetafile() override;

    const char* ClassName() const override { return "TdtpExposedMetafile"; }
    std::unique_ptr<TdtpShape> NewInstance() const override { return std::make_unique<TdtpExposedMetafile>(); }

    TdtpResource& Image() { return *FImage; }
    const TdtpResource& Image() const { return *FImage; }
    // The decoded picture, or nullptr (no data). Raises "Invalid metafile"
    // for bytes that are not a readable metafile.
    std::shared_ptr<const TMetafilePicture> Picture();

    bool OverridePen() const { return FOverridePen; }
    void SetOverridePen(bool v);
    bool OverrideBrush() const { return FOverrideBrush; }
    void SetOverrideBrush(bool v);
    TPen& Pen() { return FPen; }
    const TPen& Pen() const { return FPen; }
    TBrush& Brush() { return FBrush; }
    const TBrush& Brush() const { return FBrush; }
    // Copy the settings into the held pen or brush.
    void SetPen(const TPen& v);
    void SetBrush(const TBrush& v);

    void SetDocument(TdtpDocument* doc) override;
    TdtpResourceStorage Storage() const override { return FImage->Storage(); }
    void SetStorage(TdtpResourceStorage v) override { FImage->SetStorage(v); }
    void AddArchiveResourceNames(std::vector<std::string>& names) const override;
    void RenameArchiveResources(const std::map<std::string, std::string>& oldToNew) override;
    static const TShapePropertyTable& Properties();
    const TShapePropertyTable& PropertyTable() const override { return Properties(); }

    bool UseCanvasPainting() const override { return true; }
    void PaintCanvas(TBitmap32& bitmap, const TDeviceContext& device) override;
    float CacheOversampling() const override { return 4.0f; }

    // The picture's records played into rect of bitmap (the painting step,
    // with the overrides); the records played.
    int64_t PlayPicture(TBitmap32& bitmap, const TFloatRect& rect, double hairlineWidth);

protected:
    // A fresh resource's picture sets the size of a shape without one.
    void InitialSize();

    std::unique_ptr<TdtpResource> FImage;
    TDocumentResourceContext FResourceContext;
    bool FOverrideBrush = false;
    bool FOverridePen = false;
    TBrush FBrush;
    TPen FPen;
};

// 150 pixels per inch: the pixels of a picture's screen size per millimetre
// of a new shape.
constexpr double kMetafileShapeDpm = 5.9055118110236220473;

// A new metafile shape holding the file's bytes as its embedded resource,
// sized by the picture (Initial size). Raises "Invalid metafile" for bytes
// that are not one; the file name is kept as the resource's source.
std::unique_ptr<TdtpExposedMetafile> NewMetafileShapeFromBytes(std::vector<uint8_t> bytes,
                                                              const std::string& fileName);
// The same from a file (extension ".emf" or ".wmf", any case).
std::unique_ptr<TdtpExposedMetafile> NewMetafileShapeFromFile(const std::string& fileName);
// Whether a file name names a metafile (".emf" or ".wmf", any case).
bool IsMetafileFileName(const std::string& fileName);

// Registers TdtpExposedMetafile.
void RegisterMetafileShapeClasses();

} // namespace orlenza
