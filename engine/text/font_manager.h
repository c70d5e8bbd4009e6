#pragma once
// The font manager of a document: the fonts its texts use (a face name and a
// style), each with a cache of glyphs (metrics and the flattened outline of
// one character at an em of 1000) and a count of the text shapes that use
// it. Glyphs are loaded from the font layer once per font and character and
// kept while the font exists. With embedded fonts the whole cache is saved
// as the "Fonts.dat" stream and read back, so the texts of a document show
// where its fonts are not installed.
//
// "Fonts.dat" (little-endian): "FNT", version 256 (2 bytes), the font count
// (4); per font the UTF-8 name's length (4) and bytes, the style (1), ascent,
// descent and reference count (4 each), the glyph count (4) and the glyphs in
// character order: character (2), advance, the advance again, black-box left,
// top, width and height (4 each), an outline flag (1: 0 or 1) and with an
// outline its contour count (4) and per contour a point count (4) and the
// points (two 32-bit 16.16 values each).
#include "core/document_fonts.h"
#include "text/font_face.h"
#include "text/glyph_outline.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orlenza {

class TdtpDocument;
class TdtpFont;
class TdtpFontManager;

class TdtpGlyph {
public:
    TdtpGlyph() = default;
    TdtpGlyph(char16_t ch, const TGlyphData& data, TdtpFont* parent);

    char16_t Char() const { return FChar; }
    int IncX() const { return FIncX; }
    int IncY() const { return FIncY; }
    int BlackboxLeft() const { return FBlackBoxLeft; }
    int BlackboxTop() const { return FBlackBoxTop; }
    int BlackboxWidth() const { return FBlackBoxWidth; }
    int BlackboxHeight() const { return FBlackBoxHeight; }
    TdtpFont* Parent() const { return FParent; }
    // The contours (16.16 font units, Y down); nullptr for a glyph without
    // ink such as a space.
    const TGlyphPolygon* Polygon() const { return FPolygon.get(); }
    int ContourCount() const { return FPolygon ? int(FPolygon->size()) : 0; }

private:
    friend class TdtpFontManager;
    char16_t FChar = 0;
    int FIncX = 0, FIncY = 0;
    int FBlackBoxLeft = 0, FBlackBoxTop = 0, FBlackBoxWidth = 0, FBlackBoxHeight = 0;
    TdtpFont* FParent = nullptr;
    std::unique_ptr<TGlyphPolygon> FPolygon;
};

// Glyphs sorted by character (unsigned).
class TdtpGlyphList {
public:
    int Count() const { return int(FItems.size()); }
    TdtpGlyph* Items(int i) const { return FItems[size_t(i)].get(); }
    // Binary search; nullptr when absent.
    TdtpGlyph* GlyphByChar(char16_t ch) const;
    // Inserts in order; a glyph of a character already present is dropped
    // and the present one returned.
    TdtpGlyph* Add(std::unique_ptr<TdtpGlyph> glyph);
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TdtpGlyph>> FItems;
};

class TdtpFont {
public:
    TdtpFont(TdtpFontManager* parent, std::string name, TFontStyles style);
    ~TdtpFont();
    TdtpFont(const TdtpFont&) = delete;
    TdtpFont& operator=(const TdtpFont&) = delete;

    const std::string& Name() const { return FName; }
    TFontStyles Style() const { return FStyle; }
    TdtpFontManager* Parent() const { return FParent; }
    int Ascent() const { return FAscent; }
    int Descent() const { return FDescent; }
    int ReferenceCount() const { return FReferenceCount; }
    TdtpGlyphList& Glyphs() { return FGlyphs; }
    const TdtpGlyphList& Glyphs() const { return FGlyphs; }

    // (Ascent + Descent) x fontHeight / 1000.
    double GetLineHeight(double fontHeight) const;
    // The cached glyph of a character; on a miss the font is opened if need
    // be and the glyph loaded. A font that cannot be opened gives an empty
    // glyph (no advance, no ink), cached like any other.
    TdtpGlyph* GlyphFor(char16_t ch);
    // Opens the face when it is not open; raises "Unable to create font with
    // name "%s"" when no face can be made. Takes the face's ascent and
    // descent, unless they came with the glyphs of an embedded font stream.
    void OpenFontHandle();
    bool HandleOpen() const { return FHandle != nullptr; }

private:
    friend class TdtpFontManager;
    TdtpGlyphList FGlyphs;
    TdtpFontManager* FParent;
    std::string FName;
    TFontStyles FStyle;
    std::unique_ptr<TdtpFontFace> FHandle;
    int FAscent = 0, FDescent = 0;
    int FReferenceCount = 0;
    bool FMetricsStored = false;    // ascent and descent read from "Fonts.dat"
    std::array<TdtpGlyph*, 256> FLatin{}; // quick path to the cached glyphs of codes below 256
};

class TdtpFontManager : public TdtpDocumentFonts {
public:
    TdtpFontManager();
    ~TdtpFontManager() override;
    TdtpFontManager(const TdtpFontManager&) = delete;
    TdtpFontManager& operator=(const TdtpFontManager&) = delete;

    int FontCount() const { return int(FFonts.size()); }
    TdtpFont* Fonts(int i) const { return FFonts[size_t(i)].get(); }
    // Whether font is one of this manager's fonts (it may have been freed).
    bool Contains(const TdtpFont* font) const;

    // The font of a name and style for a text that held oldFont until now.
    // An empty name gives nullptr (oldFont still loses its reference). When
    // oldFont has that name and style it is returned unchanged. Otherwise the
    // first font of that exact name and style gains a reference (a new one is
    // appended and opened, which can raise), and only then oldFont loses its
    // reference and unused fonts are purged: a failure leaves every count as
    // it was. oldFont is ignored when it is not a font of this manager.
    TdtpFont* FontByNameAndStyle(const std::string& name, TFontStyles style, TdtpFont* oldFont);
    // The first font of that name and style loses a reference; then unused
    // fonts go.
    void RemoveFontReference(const std::string& name, TFontStyles style);
    // Deletes every font whose count is 0 or below.
    void PurgeUnusedFonts();
    // Deletes all fonts.
    void ClearFontList();

    // Purges unused fonts, then writes the "Fonts.dat" form.
    std::string SaveToStream();
    // Reads a "Fonts.dat" form and appends its fonts with their stored counts
    // and glyphs. The bytes are untrusted: every count and length is checked
    // against what is left, glyphs are sorted and duplicates dropped, and
    // nothing is added unless the whole stream reads. Raises "Font file is
    // corrupt or incorrect" or "Font file has unknown version".
    void LoadFromStream(const std::string& bytes);

    // TdtpDocumentFonts
    void ClearFonts() override { ClearFontList(); }
    void LoadFontsFrom(const std::string& bytes) override { LoadFromStream(bytes); }
    std::string SaveFonts() override { return SaveToStream(); }

    // Where faces come from (the system's by default; tests inject their own).
    void SetFaceFactory(TdtpFontFaceFactory factory) { FFaceFactory = std::move(factory); }
    std::unique_ptr<TdtpFontFace> OpenFace(const std::string& name, TFontStyles style);
    // Glyphs loaded from the font layer so far (each character of each font
    // is loaded once).
    int64_t GlyphLoadCount() const { return FGlyphLoads; }

private:
    friend class TdtpFont;
    TdtpFont* AddFont(const std::string& name, TFontStyles style);
    TdtpFont* FindFont(const std::string& name, TFontStyles style) const;

    std::vector<std::unique_ptr<TdtpFont>> FFonts;
    TdtpFontFaceFactory FFaceFactory;
    std::unique_ptr<TSystemFontFaces> FSystemFaces;
    int64_t FGlyphLoads = 0;
};

// The document's font manager; when the document was made without one (no
// factory registered yet) one is attached now.
TdtpFontManager& FontManagerOf(TdtpDocument& doc);
// Makes new documents create a font manager of this module.
void RegisterDocumentFontManager();

} // namespace orlenza
