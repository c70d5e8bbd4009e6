#pragma once
// TdtpFrameEffect: puts a photo into a frame, in one of two forms chosen by
// FillMethod.
//
// - Picture frame (FillMethod other than 0; the frames of the content
//   library): the frame picture, normally a PNG whose middle is transparent,
//   is stretched to exactly the shape's rectangle (independently in x and y)
//   and merged over the photo. With FillMethod 1 the chain draws this effect
//   and every later enabled effect other than a mask on its layer, so a
//   shadow after the frame shadows the frame and falls onto the photo; any
//   other non-zero value draws the same frame but leaves later effects on
//   the photo itself. A picture frame needs no margins.
// - Drawn mat (FillMethod 0): a rectangle, optionally with rounded corners,
//   FrameSpacing beyond the photo on the left, top and right and FrameWidth
//   below it, filled with FillColor at FillAlpha and outlined in FrameColor
//   (a 0.1 mm band when FrameWidth > 0, else a one-pixel line), drawn behind
//   the photo.
//
// The picture is a resource of the effect and one of its shape's archive
// resources: it travels with copy and paste, undo and redo, and is deleted
// with the shape. A rectangle of no size draws nothing; a negative radius
// means square corners.
#include "effects/effect.h"
#include "effects/effect_resource.h"

#include <memory>
#include <mutex>

namespace orlenza {

class TdtpFrameEffect : public TdtpEffect {
public:
    TdtpFrameEffect();
    ~TdtpFrameEffect() override;
    const char* ClassName() const override { return "TdtpFrameEffect"; }
    std::unique_ptr<TdtpEffect> NewInstance() const override { return std::make_unique<TdtpFrameEffect>(); }

    // Opacity of the mat's fill, 0..255; 0 draws no fill.
    int FillAlpha() const { return int(FFillAlpha); }
    void SetFillAlpha(int v);
    TColor FillColor() const { return FFillColor; }
    void SetFillColor(TColor v) { ChangeValue(FFillColor, v, "FillColor"); }
    // Millimetres; more than 0 selects the 0.1 mm border band and extends
    // the mat that far below the photo.
    float FrameWidth() const { return FFrameWidth; }
    void SetFrameWidth(float v) { ChangeValue(FFrameWidth, SaneMillimetres(v), "FrameWidth", ecMargins); }
    // Corner radius in millimetres, at most half the shape's smaller side.
    float FrameRadius() const { return FFrameRadius; }
    void SetFrameRadius(float v) { ChangeValue(FFrameRadius, SaneMillimetres(v), "FrameRadius"); }
    // How far the mat reaches beyond the photo, millimetres.
    float FrameSpacing() const { return FFrameSpacing; }
    void SetFrameSpacing(float v) { ChangeValue(FFrameSpacing, SaneMillimetres(v), "FrameSpacing", ecMargins); }
    TColor FrameColor() const { return FFrameColor; }
    void SetFrameColor(TColor v) { ChangeValue(FFrameColor, v, "FrameColor"); }
    // 0 drawn mat, 1 picture frame on the chain's layer, other values a
    // picture frame on the photo.
    int FillMethod() const { return FFillMethod; }
    void SetFillMethod(int v) { ChangeValue(FFillMethod, v, "FillMethod", ecMargins); }
    // The frame picture.
    TdtpBitmapResource& Frame() { return *FFrame; }
    const TdtpBitmapResource& Frame() const { return *FFrame; }
    // What the property editor does: a picture from a file makes a picture
    // frame; clearing it makes a drawn mat again.
    void LoadFrameFromFile(const std::string& fileName);
    void ClearFrame();

    void Apply(TEffectRun& run) override;
    // Only the drawn mat: c := max(FrameWidth + FrameSpacing + 0.5, 0) at
    // least on the left, top and right, c + FrameWidth + FrameSpacing at the
    // bottom.
    void AdjustCurbs(float& left, float& top, float& right, float& bottom) const override;
    bool StartsLayer() const override { return FFillMethod == 1; }
    // A picture frame widens the content by its rectangle only, so the chain
    // merges its layer over no more than that.
    bool MaintainsContent() const override { return true; }
    void AddArchiveResourceNames(std::vector<std::string>& names) const override;
    void RenameArchiveResources(const std::map<std::string, std::string>& oldToNew) override;
    void CollectResources(std::vector<TdtpResource*>& out) override { out.push_back(FFrame.get()); }
    static const TEffectPropertyTable& Properties();
    const TEffectPropertyTable& PropertyTable() const override { return Properties(); }

private:
    void ApplyPicture(TEffectRun& run);
    // Forgets the stretched picture (a new or changed picture).
    void DropStretched();
    void ApplyMat(TEffectRun& run);

    uint32_t FFillAlpha = 255;
    TColor FFillColor = 0xFFFFFF;
    float FFrameWidth = 8.0f;
    float FFrameRadius = 0;
    float FFrameSpacing = 3.0f;
    TColor FFrameColor = 0;
    std::unique_ptr<TdtpBitmapResource> FFrame;
    TEffectResourceContext FContext;
    int FFillMethod = 0;
    // The picture as last stretched over the shape's rectangle (the part
    // inside the cache), and what it was stretched for.
    struct TStretchKey {
        const TBitmap32* Picture = nullptr;
        uint64_t Change = 0;
        int Width = 0, Height = 0;
        TRect Target, Area;
        TStretchFilter Filter = sfNearest;
        bool operator==(const TStretchKey&) const = default;
    };
    std::mutex FStretchLock;
    TStretchKey FStretchKey;
    TBitmap32 FStretched;
};

} // namespace orlenza
