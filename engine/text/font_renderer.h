#pragma once
// TdtpFontRenderer: a string of one font turned into measurements and
// fixed-point polygons at a font height and a scale. Glyphs are placed by
// their advances and the character spacing (kerning and word spacing are
// carried for the text shapes but do not move glyphs); the first glyph's ink
// may be pulled in (black-box correction); long edges may be cut into pieces
// for a later non-linear transform; underline and strike-out bars are drawn
// with the glyphs; and where each glyph landed can be recorded.
//
// Measuring works in logical order on the characters as typed; drawing
// shapes Arabic and reorders right-to-left runs first (text/bidi_text.h).
// Positions are 16.16 fixed point; sums are made in 64 bits, and a contour
// whose points fall outside the 32-bit range (a very long text at a very
// high resolution) is left out instead of wrapping round.
#include "text/font_manager.h"

#include "base/types.h"
#include "raster/fixed.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orlenza {

struct TdtpGlyphPlacement {
    TFixed FLeft = 0;       // pen position where the glyph starts (16.16 output units)
    TFixed FRight = 0;      // FLeft + the black-box width
    int FPolygonIndex = 0;  // its first contour in the output
    int FPolygonCount = 0;  // its contours, bars included
};
using TdtpGlyphPlacementList = std::vector<TdtpGlyphPlacement>;

class TdtpFontRenderer {
public:
    explicit TdtpFontRenderer(TdtpFont* font) : FFont(font) {}

    TdtpFont* Font() const { return FFont; }
    bool UseKerning() const { return FUseKerning; }
    void SetUseKerning(bool v) { FUseKerning = v; }
    bool CorrectBlackBox() const { return FCorrectBlackBox; }
    void SetCorrectBlackBox(bool v) { FCorrectBlackBox = v; }
    // Extra space after each character, in ems (0.1 adds 100 font units).
    double CharacterSpacing() const { return FCharacterSpacing; }
    void SetCharacterSpacing(double v) { FCharacterSpacing = v; }
    double WordSpacing() const { return FWordSpacing; }
    void SetWordSpacing(double v) { FWordSpacing = v; }
    // The em in document units (millimetres for text shapes).
    double FontHeight() const { return FFontHeight; }
    void SetFontHeight(double v) { FFontHeight = v; }
    // Longest edge piece in document units; 0: edges are not cut.
    double BreakupLength() const { return FBreakupLength; }
    void SetBreakupLength(double v) { FBreakupLength = v; }
    // Filled by TextToPolygon when set (not owned).
    TdtpGlyphPlacementList* GlyphPlacement() const { return FGlyphPlacement; }
    void SetGlyphPlacement(TdtpGlyphPlacementList* v) { FGlyphPlacement = v; }

    double Ascent() const;
    double LineHeight() const;

    // Width and height of a text in document units: the advances (and the
    // spacing between characters), with black-box correction the first
    // glyph's ink pulled in and the last glyph counted to the end of its
    // ink; the height is the line height.
    void TextExtent(std::u16string_view text, double& width, double& height) const;
    // X of the caret before each character and after the last, from 0, in
    // document units: out[0 .. length] (Y untouched).
    void GetCharacterPositions(std::u16string_view text, TFloatPoint* out) const;
    // Appends the contours of the text with the first glyph's origin on the
    // baseline at (x, y), in 16.16 output units (renderScale output units
    // per document unit).
    void TextToPolygon(double x, double y, double renderScale, std::u16string_view text,
                       TArrayOfArrayOfFixedPoint& poly) const;

    // Measuring many ranges of one text in constant time each: Prepare
    // keeps the text's advances, TextExtentOfRange gives what TextExtent of
    // text.substr(start, count) would.
    void Prepare(std::u16string_view text);
    void TextExtentOfRange(size_t start, size_t count, double& width, double& height) const;

private:
    TdtpFont* FFont = nullptr;
    bool FUseKerning = false;
    bool FCorrectBlackBox = false;
    double FCharacterSpacing = 0;
    double FFontHeight = 0;
    double FBreakupLength = 0;
    TdtpGlyphPlacementList* FGlyphPlacement = nullptr;
    double FWordSpacing = 0;

    // Prepared text: its glyphs and the running sum of their advances.
    std::vector<const TdtpGlyph*> FPrepared;
    std::vector<int64_t> FAdvanceSum;
};

} // namespace orlenza
