#pragma once
// The rulers beside the document view, laid out without a display: which
// labels and ticks a ruler shows and where (pixels of the ruler control),
// computed from the text metrics of its font. The widgets only draw what
// these functions give.
#include "base/types.h"
#include "core/document.h" // TRulerUnits

#include <functional>
#include <string>
#include <vector>

namespace orlenza {

// The side of the view a ruler sits on: top and bottom rulers run
// horizontally, left and right ones vertically.
enum TRulerDir : uint8_t { rdTop, rdLeft, rdRight, rdBottom };
enum TCornerPos : uint8_t { cpLeftTop, cpRightTop, cpLeftBottom, cpRightBottom };
enum THairLineStyle : uint8_t { hlsLine, hlsRect };

// The unit's short text shown in the corner and its hint ("" for ruNone).
const char* RulerUnitText(TRulerUnits u);
const char* RulerUnitHint(TRulerUnits u);

// The font of the labels: the width and height in pixels of a text as the
// control would draw it upright.
struct TRulerFontMetrics {
    std::function<int(const std::string&)> TextWidth;
    std::function<int(const std::string&)> TextHeight;
};

struct TRulerParams {
    TRulerDir Direction = rdTop;
    TRulerUnits Units = ruCenti;
    int Width = 200, Height = 33; // the control's size
    bool Flat = false;
    bool ShowMinus = true;
    double ScreenDpm = 3.543307086614173; // 90 dots per inch
    double Scale = 1;
    // Pixels of the page scrolled past the ruler's start: ruler pixel p
    // shows page coordinate (p + Offset) / PixPerUnit units.
    double Offset = 0;
};

// Pixels per unit: screen pixels per millimetre times 10, 1 or 25.4, or 1
// for pixels and no unit, times Scale.
double RulerPixPerUnit(TRulerUnits u, double screenDpm, double scale);

// round() of the rulers: halves and above go up, anything else towards zero
// (so negative positions are truncated, as the control has always drawn).
int RulerRound(double v);

struct TRulerLabel {
    int Pos = 0;        // along the ruler
    std::string Text;   // the decimal label
    TPoint At;          // where the text is drawn (its top-left as the font runs)
};

struct TRulerTick {
    int Pos = 0;
    bool Long = false;
    TPoint From, To; // the line, To excluded
};

struct TRulerLayout {
    int Inset = 2;        // 2, or 1 when flat
    int TextHeight = 0;   // of "0"
    TRect Strip;          // the scale strip (right and bottom excluded)
    double PixPerUnit = 1;
    double LabelStep = 1; // units between labels
    int Subdivisions = 10;
    int LongTickEvery = 5;
    std::vector<TRulerLabel> Labels;
    std::vector<TRulerTick> Ticks;
};

// What one ruler shows for the given settings and font.
TRulerLayout LayoutRuler(const TRulerParams& p, const TRulerFontMetrics& font);

// The strip inverted for the hair line at pos (nothing when pos is -1):
// one pixel wide for hlsLine, from pixel 1 to pos for hlsRect.
TRect RulerHairLineRect(const TRulerParams& p, int textHeight, int pos, THairLineStyle style);

struct TRulerCornerLayout {
    TRect Across, Along; // the continuations of the two rulers' strips
    std::string Text;    // the unit text
    TPoint TextAt;
};

// The corner control between two rulers: its size, flatness, position, unit.
TRulerCornerLayout LayoutRulerCorner(int width, int height, bool flat, TCornerPos pos, TRulerUnits units,
                                     const TRulerFontMetrics& font);

} // namespace orlenza
