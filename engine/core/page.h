#pragma once
// TdtpPage: a shape whose children are the shapes of one page; adds paper
// size, margins, grid, page colour, guides and a thumbnail.
#include "core/page_guides.h"
#include "core/shape.h"
#include "raster/bitmap32.h"

#include <functional>
#include <memory>
#include <vector>

namespace orlenza {

enum TdtpViewStyleType : uint8_t { vsPrintLayout, vsNormal };
enum TdtpHelperMethodType : uint8_t { hmNone, hmDots, hmGrid, hmPattern };

class IPrinterTarget;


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

    // --- guides (page millimetres) ---
    TdtpPageGuides& PageGuides() { return FPageGuides; }
    const TdtpPageGuides& PageGuides() const { return FPageGuides; }
    int SelectedGuideIndex() const { return FSelectedGuideIndex; }
    void SetSelectedGuideIndex(int v) { FSelectedGuideIndex = v; }
    bool SelectedGuideIsMoving() const { return FSelectedGuideIsMoving; }
    // A press on a guide: it becomes the selected, moving guide. False (and
    // nothing selected) when no guide lies within the tolerance of p.
    bool StartGuideMove(TFloatPoint p);
    // A press on a ruler: a new guide (horizontal from the top ruler) is
    // added, selected and moving, whatever guide lies under the pointer. It
    // is kept only if it is moved onto the page before the release.
    int StartNewGuide(bool horizontal);
    // The selected guide follows the pointer across the whole page.
    void MoveSelectedGuide(TFloatPoint p);
    // The release: a guide let go outside the page (or a new one never
    // moved) is deleted; the page is modified and repainted. The moving
    // state always ends.
    void FinishGuideMove(TFloatPoint p);
    void DeleteAllGuides();
    // The colour the guides show (the document hands its own to each page).
    void SetGuideColor(TColor v) { FPageGuides.SetGuideColor(v); }
    // Each coordinate to the nearest multiple of the grid size (ties to the
    // even multiple); unchanged without a grid.
    TFloatPoint AdjustToGrid(TFloatPoint p) const override;
    // Guides attract nothing: the point as it is.
    TFloatPoint AdjustToGuides(TFloatPoint p) const { return p; }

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
    // "IsDefaultPage", the page's own settings unless it is a default page,
    // "PageGuides"; written before the shape elements.
    static const TShapePropertyTable& Properties();
    const TShapePropertyTable& PropertyTable() const override { return Properties(); }
    // The table; a freshly loaded page's thumbnail counts as up to date.
    void LoadFromXml(TXmlNode node) override;

    // --- painting (render_page.cpp) ---
    void PaintDIB(TBitmap32& bitmap, const TDeviceContext& device) override;
    void PaintDIBAfterChildren(TBitmap32& bitmap, const TDeviceContext& device) override;
    void PaintToCache(TBitmap32& bitmap, const TFloatRect& rect, const TDeviceContext& device) override;
    // The device context of the latest paint.
    const TDeviceContext& LastDevice() const { return FLastDevice; }

    // --- printing and images of the page (render_print.cpp) ---
    // Renders the page into rect of a printer (rotation 0..3 quarter turns;
    // resolution 0: the fit's own).
    void Print(IPrinterTarget& canvas, const TRect& rect, float resolution, int rotation, bool mirrored,
               bool flipped);
    void PrintFast(IPrinterTarget& canvas, const TRect& rect, int rotation, bool mirrored, bool flipped);
    void PrintToFile(IPrinterTarget& canvas, const TRect& rect, float resolution, int rotation, bool mirrored,
                     bool flipped);
    void PrintToFileS(IPrinterTarget& canvas, const TRect& rect, float resolution, int rotation, bool mirrored,
                      bool flipped);
    // Renders the whole page at resolution (pixels per mm) the way image files
    // are made, in full-width strips of at most limit pixels from the top,
    // each handed to fn with the number of its first row: a streaming
    // writer never holds the whole page. dtTransparent leaves out the page
    // colour.
    void RenderStrips(float resolution, TDeviceType deviceType, int64_t limit,
                      const std::function<void(const TBitmap32& strip, int firstRow)>& fn);
    // Renders the whole page into rect of an ordinary bitmap.
    void PrintScreen(TBitmap32& canvas, const TRect& rect, bool preserveAspect, float maxRes);
    // The thumbnail, rebuilt first when it is missing or marked modified.
    const TBitmap32& UpToDateThumbnail();
    // Rebuilds the thumbnail and clears its mark.
    void BuildThumbnail();
    // BuildThumbnail, then the document's OnPageChanged.
    void UpdateThumbnail();
    // A new opaque bitmap width wide, as high as the page's proportions ask;
    // nullptr when it cannot be made.
    std::unique_ptr<TBitmap32> GetThumbNail24Bit(int width, int height);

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
    TdtpPageGuides FPageGuides;
    int FSelectedGuideIndex = -1;
    bool FSelectedGuideIsMoving = false;
    bool FNewGuideUnmoved = false;
    TDeviceContext FLastDevice;

private:
    void PrintBands(IPrinterTarget& canvas, const TRect& rect, float resolution, int rotation, bool mirrored,
                    bool flipped, int mode);
    void PaintGuides(TBitmap32& bitmap, const TDeviceContext& device);
};

} // namespace orlenza
