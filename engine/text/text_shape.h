#pragma once
// TdtpTextShape: the plain text. It measures with its font set to a whole
// number of pixels at 300 dots per inch, and paints each span with the
// font fitted to the span's box at the cache's resolution (so the text
// fills its box the same way at every zoom), anti-aliased, in the font
// colour over a transparent cache. TdtpMemoShape is its multi-line form
// with a Lines list that mirrors the text.
#include "text/font_renderer.h"
#include "text/text_base_shape.h"

#include <string>
#include <vector>

namespace orlenza {

// Pixels per millimetre at which a plain text measures (300 per inch).
constexpr double kTextMeasureDpm = 11.8110236220472440945;

class TdtpTextShape : public TdtpTextBaseShape {
public:
    TdtpTextShape();
    const char* ClassName() const override { return "TdtpTextShape"; }
    std::unique_ptr<TdtpShape> NewInstance() const override { return std::make_unique<TdtpTextShape>(); }

    void PrepareMeasuring() override;
    void MeasureText(int start, int count, float& width, float& height) override;
    void PrepareCaretMeasuring() override;
    void SpanCaretPositions(int spanIndex) override;
    bool MustCache() const override { return true; }
    void PaintDIB(TBitmap32& bitmap, const TDeviceContext& device) override;

    // The cell height (pixels) at which a text fits a box of boxW x boxH
    // pixels, starting from cellHeight: shrunk one pixel at a time while
    // too large, grown while smaller in both directions (from a
    // proportional estimate).
    int FitFontToSpan(const std::u16string& text, int cellHeight, double boxW, double boxH);
    // Width and height in pixels of a text with a cell height in pixels.
    void PixelExtent(const std::u16string& text, int cellHeight, double& w, double& h);

private:
    TdtpFontRenderer FMeasure{nullptr};
    double FCaretDpm = kTextMeasureDpm;
};

class TdtpMemoShape : public TdtpTextShape {
public:
    TdtpMemoShape();
    const char* ClassName() const override { return "TdtpMemoShape"; }
    std::unique_ptr<TdtpShape> NewInstance() const override { return std::make_unique<TdtpMemoShape>(); }
    bool EnterInserts() const override { return true; }

    // The text's lines (split at its line breaks).
    std::vector<std::u16string> Lines() const;
    // Sets the text to the lines joined with CR LF.
    void SetLines(const std::vector<std::u16string>& lines);
    // A new paper scales the font with the page's height.
    void Rescale(double fx, double fy) override;
};

} // namespace orlenza
