#pragma once
// TdtpBitmapMask: the grey levels of a mask picture (from the content
// library's masks) decide what stays of the shape: white keeps it, black
// removes it, greys make it partly transparent; the picture's own alpha is
// ignored. The picture is stretched over the rectangle Left, Top, Width,
// Height of the view, where Width and Height are read as the right and
// bottom edges (fractions of the view); outside it the shape is kept
// (OutsideIsTransparent) or removed. A picture that is missing or empty
// paints nothing, so its coverage stays 0.
#include "effects/position_mask.h"
#include "images/resource.h"

namespace orlenza {

// A mask's resources find the document through the mask's effect and shape
// on every use, so a mask that moves to another effect or document needs no
// notice.
class TMaskResourceContext : public TdtpResourceContext {
public:
    explicit TMaskResourceContext(const TdtpMask& mask) : FMask(mask) {}
    TsdStorage* Archive() override;
    bool LocateFilename(std::string& AName) override;

private:
    const TdtpMask& FMask;
};

class TdtpBitmapMask : public TdtpPositionMask {
public:
    TdtpBitmapMask();
    ~TdtpBitmapMask() override;
    const char* ClassName() const override { return "TdtpBitmapMask"; }
    std::unique_ptr<TdtpMask> NewInstance() const override { return std::make_unique<TdtpBitmapMask>(); }

    // The mask picture; a change of it redraws the shape.
    TdtpBitmapResource& Image() { return *FImage; }
    const TdtpBitmapResource& Image() const { return *FImage; }
    bool OutsideIsTransparent() const { return FOutsideIsTransparent; }
    void SetOutsideIsTransparent(bool v) { ChangeValue(FOutsideIsTransparent, v); }

    // The picture's rectangle in the cache's pixels (right and bottom from
    // Width and Height read as edges); its right or bottom edge may lie
    // left of or above its left or top edge, which makes it empty.
    TRect TargetRect(const TRect& view) const;
    void PaintMask(TByteMap& map, const TByteMap& alphaMap, const TRect& view) override;
    void AddArchiveResourceNames(std::vector<std::string>& names) const override;
    void RenameArchiveResources(const std::map<std::string, std::string>& oldToNew) override;
    void CollectResources(std::vector<TdtpResource*>& out) override { out.push_back(FImage.get()); }
    // The position values, "OutsideIsTransparent" and "Image" (the resource's
    // element, always written; a missing one empties the picture).
    static const TMaskPropertyTable& Properties();
    const TMaskPropertyTable& PropertyTable() const override { return Properties(); }

private:
    std::unique_ptr<TdtpBitmapResource> FImage;
    TMaskResourceContext FContext;
    bool FOutsideIsTransparent = false;
};

} // namespace orlenza
