#pragma once
// The outline-font service under the font manager: a face found by name and
// style, its em-relative metrics and the outline of each character, at an em
// of 1000 font units. The system's face comes from fontconfig and FreeType;
// tests inject faces of their own (a fixed-advance font) through the
// manager's face factory.
//
// Finding a face: fontconfig's best match for the family and the style, so
// a missing family is substituted by a similar one ("Arial" by a metric-
// compatible sans face, an unknown name by the default sans face). Bold and
// italic are synthesised (outlines widened, slanted) when the matched face
// lacks them. A character the face does not have is taken from the face
// fontconfig prefers for that character in the same family and style, so
// Greek, Cyrillic and Arabic text shows even in a face without them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orlenza {

// Font styles (a set: the values are bits).
enum TFontStyleBit : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;

// What the face gives for one character, in font units of an em of 1000.
struct TGlyphData {
    int IncX = 0;                 // advance width
    int BlackBoxLeft = 0;         // left side bearing of the ink
    int BlackBoxTop = 0;          // top of the ink above the baseline
    int BlackBoxWidth = 0;
    int BlackBoxHeight = 0;
    std::string Outline;          // outline bytes (text/glyph_outline.h); empty without ink
};

class TdtpFontFace {
public:
    virtual ~TdtpFontFace() = default;
    // Ascent and descent of the face (positive, font units).
    virtual int Ascent() const = 0;
    virtual int Descent() const = 0;
    // The glyph of a UTF-16 code unit; false when nothing can be given (the
    // caller then makes an empty glyph of zero advance).
    virtual bool LoadGlyph(char16_t ch, TGlyphData& out) = 0;
};

// Opens a face for a name and style (underline and strike-out are drawn by
// the renderer and do not reach the face); nullptr when none can be made.
using TdtpFontFaceFactory = std::function<std::unique_ptr<TdtpFontFace>(const std::string& name, TFontStyles style)>;

// The system's faces (fontconfig and FreeType). Each factory keeps its own
// FreeType instance; faces it made must not outlive it.
class TSystemFontFaces {
public:
    TSystemFontFaces();
    ~TSystemFontFaces();
    TSystemFontFaces(const TSystemFontFaces&) = delete;
    TSystemFontFaces& operator=(const TSystemFontFaces&) = delete;

    std::unique_ptr<TdtpFontFace> Open(const std::string& name, TFontStyles style);
    // The file fontconfig picks for a name and style ("" when none).
    static std::string MatchFile(const std::string& name, TFontStyles style);

    struct TImpl;

private:
    std::shared_ptr<TImpl> FImpl;
};

} // namespace orlenza
