#pragma once
// A font face for tests: every character advances by the same width, its ink
// a rectangle inside the advance; spaces and line breaks have no ink. The
// layout tables of the text shapes are written against it, and it counts
// what the font manager asks of it.
#include "text/font_manager.h"

#include <map>
#include <memory>
#include <string>

namespace orlenza::test {

struct TFixedFontSpec {
    int Advance = 600;
    int Ascent = 800, Descent = 200;
    int InkLeft = 50, InkWidth = 500, InkTop = 700, InkHeight = 700;
    std::map<char16_t, int> LeftBearing; // per-character ink left (e.g. negative)
    int* Opens = nullptr;                // counts faces opened
    int* Loads = nullptr;                // counts glyphs loaded
};

class TFixedFontFace : public TdtpFontFace {
public:
    explicit TFixedFontFace(TFixedFontSpec desc) : FSpec(std::move(desc)) {}
    int Ascent() const override { return FSpec.Ascent; }
    int Descent() const override { return FSpec.Descent; }
    bool LoadGlyph(char16_t ch, TGlyphData& out) override {
        if (FSpec.Loads) ++*FSpec.Loads;
        out = TGlyphData();
        if (ch == u'\r' || ch == u'\n') return true;
        out.IncX = FSpec.Advance;
        if (ch == u' ') return true;
        auto it = FSpec.LeftBearing.find(ch);
        const int left = it != FSpec.LeftBearing.end() ? it->second : FSpec.InkLeft;
        out.BlackBoxLeft = left;
        out.BlackBoxTop = FSpec.InkTop;
        out.BlackBoxWidth = FSpec.InkWidth;
        out.BlackBoxHeight = FSpec.InkHeight;
        // A clockwise rectangle (Y up in the outline records).
        const TFixed x0 = left << 16, x1 = (left + FSpec.InkWidth) << 16;
        const TFixed y1 = FSpec.InkTop << 16, y0 = (FSpec.InkTop - FSpec.InkHeight) << 16;
        TOutlineBuilder b;
        b.BeginContour(TFixedPoint(x0, y0));
        b.AddLine({TFixedPoint(x0, y1), TFixedPoint(x1, y1), TFixedPoint(x1, y0)});
        out.Outline = b.Bytes();
        return true;
    }

private:
    TFixedFontSpec FSpec;
};

// A face factory giving fixed fonts for every name but "Missing".
inline TdtpFontFaceFactory FixedFontFactory(TFixedFontSpec desc = {}) {
    return [desc](const std::string& name, TFontStyles) -> std::unique_ptr<TdtpFontFace> {
        if (name == "Missing") return nullptr;
        if (desc.Opens) ++*desc.Opens;
        return std::make_unique<TFixedFontFace>(desc);
    };
}

} // namespace orlenza::test
