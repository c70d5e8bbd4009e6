#pragma once
// TdtpPolygonText: the text drawn from glyph outlines. Every span becomes
// fixed-point polygons at the cache resolution, optionally stroked with an
// outline (the outer half of the stroke shows), then filled with the font
// colour. The shape holds a reference to its font in the document's font
// manager and gives it back when it leaves the document. TdtpPolygonMemo is
// its multi-line form (the placeholder's hint text).
#include "text/font_renderer.h"
#include "text/text_base_shape.h"

namespace orlenza {

class TdtpPolygonText : public TdtpTextBaseShape {
public:
    TdtpPolygonText();
    ~TdtpPolygonText() override;

    const char* ClassName() const override { return "TdtpPolygonText"; }
    std::unique_ptr<TdtpShape> NewInstance() const override { return std::make_unique<TdtpPolygonText>(); }

    // Fills a renderer with the shape's font settings.
    virtual void SetupRenderer(TdtpFontRenderer& r);

    void PrepareMeasuring() override;
    float LineSpacing() override;
    void MeasureText(int start, int count, float& width, float& height) override;
    void SpanCaretPositions(int spanIndex) override;

    void PaintDIB(TBitmap32& bitmap, const TDeviceContext& device) override;

    // The polygon of the text in cache pixels as the last paint made it.
    const TArrayOfArrayOfFixedPoint& Poly() const { return FPoly; }

protected:
    // Strokes (with the outline settings) and fills a polygon in pixels.
    void DrawTextPolygon(TBitmap32& bitmap, const TArrayOfArrayOfFixedPoint& poly, double scale) const;
    TArrayOfArrayOfFixedPoint FPoly;
    TdtpFontRenderer FMeasure{nullptr};
};

class TdtpPolygonMemo : public TdtpPolygonText {
public:
    TdtpPolygonMemo();
    const char* ClassName() const override { return "TdtpPolygonMemo"; }
    std::unique_ptr<TdtpShape> NewInstance() const override { return std::make_unique<TdtpPolygonMemo>(); }
    bool EnterInserts() const override { return true; }
    bool MustCache() const override { return false; }
    // A new paper scales the font with the page's height.
    void Rescale(double fx, double fy) override;
};

} // namespace orlenza
