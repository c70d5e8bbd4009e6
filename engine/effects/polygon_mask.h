#pragma once
// TdtpPolygonMask: a form (ellipse, rounded rectangle, five-pointed star, or
// points of the user's) in the unit square, stretched over the rectangle
// Left, Top, Width, Height of the view (fractions; Width and Height read as
// sizes) and filled anti-aliased by the even-odd rule: the coverage is the
// covered part of each pixel. The points are built lazily, at the first
// paint after a change of Style, Shape or the glyph values, and are not
// saved (a loaded user mask has none).
//
// The glyph styles keep their font name, styles and text, but no outline is
// built from them yet, so such masks cover nothing.
#include "effects/position_mask.h"

namespace orlenza {

enum TdtpPolygonMaskShape : uint8_t { msEllipse, msRoundRect, msStar };
enum TdtpPolygonMaskStyle : uint8_t { psUser, psGlyps, psStretchedGlyphs, psShape };

class TdtpPolygonMask : public TdtpPositionMask {
public:
    // The glyph font styles, a set of bits.
    static constexpr uint8_t kGlyphBold = 1, kGlyphItalic = 2, kGlyphUnderline = 4, kGlyphStrikeOut = 8;

    const char* ClassName() const override { return "TdtpPolygonMask"; }
    std::unique_ptr<TdtpMask> NewInstance() const override { return std::make_unique<TdtpPolygonMask>(); }

    TdtpPolygonMaskShape Shape() const { return FShape; }
    void SetShape(TdtpPolygonMaskShape v);
    TdtpPolygonMaskStyle Style() const { return FStyle; }
    void SetStyle(TdtpPolygonMaskStyle v);
    const std::string& GlyphFontName() const { return FGlyphFontName; }
    void SetGlyphFontName(const std::string& v) { ChangePolygon(FGlyphFontName, v); }
    uint8_t GlyphFontStyles() const { return FGlyphFontStyles; }
    void SetGlyphFontStyles(uint8_t v) { ChangePolygon(FGlyphFontStyles, uint8_t(v & 15)); }
    // The text in UTF-8.
    const std::string& GlyphText() const { return FGlyphText; }
    void SetGlyphText(const std::string& v) { ChangePolygon(FGlyphText, v); }
    // The points must be rebuilt before the next paint.
    bool PolygonChanged() const { return FPolygonChanged; }

    // The points, in the unit square.
    const ArrayOfArrayOfFPoint& Points() const { return FPts; }
    // No lines at all.
    virtual void ClearPoints();
    // Appends an empty line.
    virtual void NewPointLine();
    // Appends to the last line (creating one when there is none).
    virtual void AddPoint(float x, float y);
    // Builds the points by Style and Shape (user points stay as they are).
    virtual void BuildMaskPoints();

    void PaintMask(TByteMap& map, const TByteMap& alphaMap, const TRect& view) override;
    static const TMaskPropertyTable& Properties();
    const TMaskPropertyTable& PropertyTable() const override { return Properties(); }
    // The table; the points are rebuilt at the next paint.
    void LoadFromXml(TXmlNode node) override;

private:
    template <class T>
    void ChangePolygon(T& field, const T& value) {
        if (field == value) return;
        field = value;
        FPolygonChanged = true;
        MaskChanged();
    }

    ArrayOfArrayOfFPoint FPts;
    std::string FGlyphFontName;
    TdtpPolygonMaskShape FShape = msEllipse;
    TdtpPolygonMaskStyle FStyle = psShape;
    uint8_t FGlyphFontStyles = 0;
    std::string FGlyphText;
    bool FPolygonChanged = true;
};

} // namespace orlenza
