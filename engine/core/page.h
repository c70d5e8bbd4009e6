#pragma once
// TdtpPage: a shape whose children are the shapes of one page; adds paper
// size, margins, grid, page colour, guides and a thumbnail.
#include "core/shape.h"
#include "raster/bitmap32.h"

#include <memory>
#include <vector>

namespace orlenza {

enum TdtpViewStyleType : uint8_t { vsPrintLayout, vsNormal };
enum TdtpHelperMethodType : uint8_t { hmNone, hmDots, hmGrid, hmPattern };

struct TdtpPageGuide {
    TFloatPoint StartPoint, EndPoint;
};


class TdtpPage : public TdtpShape {
public:
    TdtpPage();
    ~TdtpPage() override;

    const char* ClassName() const override { return "TdtpPage"; }
    std::unique_ptr<TdtpShape> NewInstance() const override { return std::make_unique<TdtpPage>(); }

    float PageWidth() const { return DocWidth(); }
    float PageHeight() const { return DocHeight(); }
    void SetPageWidth(float v) { SetDocWidth(v); }
    void SetPageHeight(float v) { SetDocHeight(v); }

    float MarginLeft() const;
    float MarginTop() const;
    float MarginRight() const;
    float MarginBottom() const;
    float GridSize() const;
    TColor GridColor() const;
    TColor PageColor() const;
    void SetMarginLeft(float v);
    void SetMarginTop(float v);
    void SetMarginRight(float v);
    void SetMarginBottom(float v);
    void SetGridSize(float v);
    void SetGridColor(TColor v);
    void SetPageColor(TColor v);

    bool IsDefaultPage() const;
    void SetIsDefaultPage(bool v);
    bool IsLoaded() const { return FIsLoaded; }
    void SetIsLoaded(bool v) { FIsLoaded = v; }
    bool IsThumbnailModified() const { return FIsThumbnailModified; }
    void SetIsThumbnailModified(bool v) { FIsThumbnailModified = v; }
    TBitmap32& Thumbnail() { return FThumbnail; }
    const TBitmap32& Thumbnail() const { return FThumbnail; }
    int PageIndex() const;
    TdtpHelperMethodType HelperMethod() const;
    bool ShowMargins() const;
    TdtpViewStyleType ViewStyle() const;

    std::vector<TdtpPageGuide>& PageGuides() { return FPageGuides; }
    const std::vector<TdtpPageGuide>& PageGuides() const { return FPageGuides; }
    int SelectedGuideIndex() const { return FSelectedGuideIndex; }
    void SetSelectedGuideIndex(int v) { FSelectedGuideIndex = v; }
    bool SelectedGuideIsMoving() const { return FSelectedGuideIsMoving; }
    void SetSelectedGuideIsMoving(bool v) { FSelectedGuideIsMoving = v; }

    std::string Name() const override;
    void SetDocWidth(float v) override;
    void SetDocHeight(float v) override;
    void SetDocument(TdtpDocument* doc) override;
    void SetModified(bool v) override;
    void SetDocBoundsAndAngle(float left, float top, float width, float height, float angle) override;
    // Stores the position directly, without undo or notification.
    virtual void AdjustLeftTop(float left, float top);
    virtual void LoadPageAsNeeded();
    void AddArchiveResourceNames(std::vector<std::string>& names) const override;
    void SaveToXml(TXmlNode node) const override;
    void LoadFromXml(TXmlNode node) override;

protected:
    // Turns a default page into one with its own settings (copies the defaults).
    void MakeOwnSettings();
    void UpdateGuidesToSize();

    TColor FGridColor = 0xFFFFC0;
    float FGridSize = 5;
    bool FIsLoaded = true;
    float FMarginBottom = 10, FMarginLeft = 10, FMarginTop = 10, FMarginRight = 10;
    TColor FPageColor = 0xFFFFFF;
    bool FIsThumbnailModified = false;
    TBitmap32 FThumbnail;
    bool FIsDefaultPage = true;
    std::vector<TdtpPageGuide> FPageGuides;
    int FSelectedGuideIndex = -1;
    bool FSelectedGuideIsMoving = false;
};

} // namespace orlenza
