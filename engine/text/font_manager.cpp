// The font manager: fonts, their glyph caches and reference counts, and the
// "Fonts.dat" form of them.
#include "text/font_manager.h"

#include "base/error.h"
#include "core/document.h"

#include <algorithm>
#include <cstring>

namespace orlenza {

// ---------------------------------------------------------------- glyphs

TdtpGlyph::TdtpGlyph(char16_t ch, const TGlyphData& d, TdtpFont* parent)
    : FChar(ch), FIncX(d.IncX), FIncY(d.IncX), FBlackBoxLeft(d.BlackBoxLeft), FBlackBoxTop(d.BlackBoxTop),
      FBlackBoxWidth(d.BlackBoxWidth), FBlackBoxHeight(d.BlackBoxHeight), FParent(parent) {
    // The polygon is built only for outlines that OutlineIsPolygon accepts; other glyphs keep
    // their metrics with a null FPolygon, and SaveToStream writes them without an outline.
    if (!d.Outline.empty() && OutlineIsPolygon(d.Outline))
        FPolygon = std::make_unique<TGlyphPolygon>(OutlineToPolygon(d.Outline));
}

// Binary search that relies on FItems staying sorted by character, which Add keeps.
TdtpGlyph* TdtpGlyphList::GlyphByChar(char16_t ch) const {
    auto it = std::lower_bound(FItems.begin(), FItems.end(), ch,
                               [](const std::unique_ptr<TdtpGlyph>& g, char16_t c) { return g->Char() < c; });
    return it != FItems.end() && (*it)->Char() == ch ? it->get() : nullptr;
}

TdtpGlyph* TdtpGlyphList::Add(std::unique_ptr<TdtpGlyph> glyph) {
    const char16_t ch = glyph->Char();
    auto it = std::lower_bound(FItems.begin(), FItems.end(), ch,
                               [](const std::unique_ptr<TdtpGlyph>& g, char16_t c) { return g->Char() < c; });
    // A glyph for a character already present is not inserted: the existing one is returned, and
    // the argument is destroyed when this returns.
    if (it != FItems.end() && (*it)->Char() == ch) return it->get();
    return FItems.insert(it, std::move(glyph))->get();
}

// ---------------------------------------------------------------- fonts

TdtpFont::TdtpFont(TdtpFontManager* parent, std::string name, TFontStyles style)
    : FParent(parent), FName(std::move(name)), FStyle(style) {}

TdtpFont::~TdtpFont() = default;

// Example: an ascent of 905 and a descent of 212 at a font height of 12 give (905 + 212) * 12 /
// 1000 = 13.404.
double TdtpFont::GetLineHeight(double fontHeight) const {
    return (double(FAscent) + double(FDescent)) * fontHeight / 1000.0;
}

void TdtpFont::OpenFontHandle() {
    if (FHandle) return;
    std::unique_ptr<TdtpFontFace> face = FParent ? FParent->OpenFace(FName, FStyle) : nullptr;
    if (!face) RaiseError(FormatMsg("Unable to create font with name \"%s\"", FName));
    FHandle = std::move(face);
    // Metrics read from Fonts.dat win over the face's, so a font loaded from there keeps the
    // metrics it was saved with.
    if (!FMetricsStored) {
        FAscent = FHandle->Ascent();
        FDescent = FHandle->Descent();
    }
}

TdtpGlyph* TdtpFont::GlyphFor(char16_t ch) {
    // Once seen, characters below 256 are served from the direct FLatin table.
    if (ch < 256 && FLatin[ch]) return FLatin[ch];
    TdtpGlyph* g = FGlyphs.GlyphByChar(ch);
    if (!g) {
        TGlyphData data;
        // A face that cannot be opened, or a glyph it cannot give, becomes an empty glyph of zero
        // advance; that glyph is cached, so the load is not tried again for this character.
        try {
            OpenFontHandle();
            // Counts each glyph request that reaches the face.
            if (FParent) ++FParent->FGlyphLoads;
            if (!FHandle->LoadGlyph(ch, data)) data = TGlyphData();
        } catch (const EdtpError&) {
            data = TGlyphData();
        }
        g = FGlyphs.Add(std::make_unique<TdtpGlyph>(ch, data, this));
    }
    // Also fills FLatin for glyphs that were already in the list, such as those loaded from
    // Fonts.dat.
    if (ch < 256) FLatin[ch] = g;
    return g;
}

// ---------------------------------------------------------------- manager

TdtpFontManager::TdtpFontManager() = default;

TdtpFontManager::~TdtpFontManager() {
    // The faces must go before the FreeType instance that made them.
    FFonts.clear();
}

bool TdtpFontManager::Contains(const TdtpFont* font) const {
    // Only pointers to fonts this manager owns count; FontByNameAndStyle treats any other oldFont
    // as null.
    if (!font) return false;
    for (auto& f : FFonts)
        if (f.get() == font) return true;
    return false;
}

std::unique_ptr<TdtpFontFace> TdtpFontManager::OpenFace(const std::string& name, TFontStyles style) {
    // An injected factory takes precedence, and only without one are the system faces created, on
    // first use.
    if (FFaceFactory) return FFaceFactory(name, style);
    if (!FSystemFaces) FSystemFaces = std::make_unique<TSystemFontFaces>();
    return FSystemFaces->Open(name, style);
}

TdtpFont* TdtpFontManager::FindFont(const std::string& name, TFontStyles style) const {
    // Linear search by exact name and style; names compare case-sensitively.
    for (auto& f : FFonts)
        if (f->FName == name && f->FStyle == style) return f.get();
    return nullptr;
}

TdtpFont* TdtpFontManager::AddFont(const std::string& name, TFontStyles style) {
    FFonts.push_back(std::make_unique<TdtpFont>(this, name, style));
    return FFonts.back().get();
}

TdtpFont* TdtpFontManager::FontByNameAndStyle(const std::string& name, TFontStyles style, TdtpFont* oldFont) {
    if (!Contains(oldFont)) oldFont = nullptr;
    // For the same name and style, oldFont is returned and its reference count stays as it is.
    if (oldFont && oldFont->FName == name && oldFont->FStyle == style && !name.empty()) return oldFont;
    TdtpFont* font = nullptr;
    // An empty name gives nullptr but still drops oldFont's reference below.
    if (!name.empty()) {
        font = FindFont(name, style);
        if (!font) {
            font = AddFont(name, style);
            try {
                // The new font is opened at once, so a name for which no face can be made raises
                // here; the font, just pushed to the back, is removed before the error goes on.
                font->OpenFontHandle();
            } catch (...) {
                FFonts.pop_back();
                throw;
            }
        }
        // The new reference is counted before the old one is dropped, so the purge below cannot
        // remove the font being returned.
        ++font->FReferenceCount;
    }
    if (oldFont) {
        --oldFont->FReferenceCount;
        // The purge removes every font whose count is at most zero, not only oldFont; pointers to
        // removed fonts are no longer valid.
        PurgeUnusedFonts();
    }
    return font;
}

void TdtpFontManager::RemoveFontReference(const std::string& name, TFontStyles style) {
    // An unknown name and style changes no count, but the purge still runs.
    if (TdtpFont* f = FindFont(name, style)) --f->FReferenceCount;
    PurgeUnusedFonts();
}

void TdtpFontManager::PurgeUnusedFonts() {
    std::erase_if(FFonts, [](const std::unique_ptr<TdtpFont>& f) { return f->FReferenceCount <= 0; });
}

void TdtpFontManager::ClearFontList() { FFonts.clear(); }

// ---------------------------------------------------------------- "Fonts.dat"

namespace {

constexpr uint16_t kFontsVersion = 256;
// Smallest size of a font record (empty name, no glyph) and of a glyph.
constexpr size_t kMinFontBytes = 4 + 1 + 4 + 4 + 4 + 4;
// The character, six 4-byte metrics and the outline flag: 27 bytes.
constexpr size_t kMinGlyphBytes = 2 + 6 * 4 + 1;

void PutU8(std::string& s, uint8_t v) { s.push_back(char(v)); }
// All numbers are little-endian, and PutI32 writes the two's complement bits.
void PutU16(std::string& s, uint16_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
}
void PutI32(std::string& s, int32_t v) {
    const uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i) s.push_back(char((u >> (8 * i)) & 0xFF));
}

[[noreturn]] void Corrupt() { RaiseError("Font file is corrupt or incorrect"); }

// Reads over a string it does not own, which must outlive the reader; any read past the end raises
// the corrupt-file error.
class TReader {
public:
    explicit TReader(const std::string& s) : FS(s) {}
    size_t Left() const { return FS.size() - FPos; }
    void Need(size_t n) const {
        if (n > Left()) Corrupt();
    }
    uint8_t U8() {
        Need(1);
        return uint8_t(FS[FPos++]);
    }
    uint16_t U16() {
        Need(2);
        uint16_t v = uint16_t(uint8_t(FS[FPos]) | uint16_t(uint8_t(FS[FPos + 1])) << 8);
        FPos += 2;
        return v;
    }
    int32_t I32() {
        Need(4);
        uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= uint32_t(uint8_t(FS[FPos + size_t(i)])) << (8 * i);
        FPos += 4;
        return int32_t(u);
    }
    // A count of items of at least `each` bytes that must fit what is left.
    size_t Count(size_t each) {
        // Comparing against Left() / each avoids an overflow in n * each and rejects counts that
        // the remaining bytes cannot hold before anything is allocated. Example: with 50 bytes
        // left and each = 27, at most one item is allowed.
        const int32_t n = I32();
        if (n < 0 || size_t(n) > Left() / each) Corrupt();
        return size_t(n);
    }
    std::string Bytes(size_t n) {
        Need(n);
        std::string r = FS.substr(FPos, n);
        FPos += n;
        return r;
    }

private:
    const std::string& FS;
    size_t FPos = 0;
};

} // namespace

std::string TdtpFontManager::SaveToStream() {
    // Only fonts with a positive reference count are written.
    PurgeUnusedFonts();
    // Layout: "FNT", the version and the font count, then for each font its name, style, metrics,
    // reference count and glyphs; each glyph has its character, its metrics, an outline flag and,
    // when the flag is set, contours of X, Y point pairs.
    std::string s = "FNT";
    PutU16(s, kFontsVersion);
    PutI32(s, int32_t(FFonts.size()));
    for (auto& f : FFonts) {
        PutI32(s, int32_t(f->FName.size()));
        s += f->FName;
        PutU8(s, f->FStyle);
        PutI32(s, f->FAscent);
        PutI32(s, f->FDescent);
        PutI32(s, f->FReferenceCount);
        PutI32(s, f->FGlyphs.Count());
        for (int i = 0; i < f->FGlyphs.Count(); ++i) {
            const TdtpGlyph& g = *f->FGlyphs.Items(i);
            // Characters are stored as 16-bit code units.
            PutU16(s, uint16_t(g.FChar));
            PutI32(s, g.FIncX);
            PutI32(s, g.FIncY);
            PutI32(s, g.FBlackBoxLeft);
            PutI32(s, g.FBlackBoxTop);
            PutI32(s, g.FBlackBoxWidth);
            PutI32(s, g.FBlackBoxHeight);
            PutU8(s, g.FPolygon ? 1 : 0);
            if (!g.FPolygon) continue;
            PutI32(s, int32_t(g.FPolygon->size()));
            for (auto& contour : *g.FPolygon) {
                PutI32(s, int32_t(contour.size()));
                for (auto& p : contour) {
                    PutI32(s, p.X);
                    PutI32(s, p.Y);
                }
            }
        }
    }
    return s;
}

void TdtpFontManager::LoadFromStream(const std::string& bytes) {
    TReader r(bytes);
    // Checked before any read, so a short or foreign stream raises the corrupt error, while a
    // wrong version raises its own message.
    if (bytes.size() < 3 || bytes.compare(0, 3, "FNT") != 0) Corrupt();
    r.Bytes(3);
    if (r.U16() != kFontsVersion) RaiseError("Font file has unknown version");
    const size_t fontCount = r.Count(kMinFontBytes);
    // Fonts are built apart and appended to FFonts only after the whole stream has been read, so a
    // corrupt stream raises without changing the font list; fonts already present stay, and the
    // loaded ones follow them.
    std::vector<std::unique_ptr<TdtpFont>> fonts;
    fonts.reserve(fontCount);
    for (size_t i = 0; i < fontCount; ++i) {
        std::string name = r.Bytes(r.Count(1));
        // Only the low four style bits of the stored byte are kept.
        auto font = std::make_unique<TdtpFont>(this, std::move(name), TFontStyles(r.U8() & 0x0F));
        font->FAscent = r.I32();
        font->FDescent = r.I32();
        // Marks the metrics as saved, so OpenFontHandle will not replace them with the face's.
        font->FMetricsStored = true;
        font->FReferenceCount = r.I32();
        const size_t glyphCount = r.Count(kMinGlyphBytes);
        std::vector<std::unique_ptr<TdtpGlyph>> glyphs;
        glyphs.reserve(glyphCount);
        for (size_t k = 0; k < glyphCount; ++k) {
            auto g = std::make_unique<TdtpGlyph>();
            g->FChar = char16_t(r.U16());
            g->FIncX = r.I32();
            g->FIncY = r.I32();
            g->FBlackBoxLeft = r.I32();
            g->FBlackBoxTop = r.I32();
            g->FBlackBoxWidth = r.I32();
            g->FBlackBoxHeight = r.I32();
            g->FParent = font.get();
            const uint8_t hasOutline = r.U8();
            if (hasOutline > 1) Corrupt();
            if (hasOutline) {
                // Each contour needs at least its 4-byte point count and each point 8 bytes, which
                // bounds both allocations by the remaining bytes.
                auto poly = std::make_unique<TGlyphPolygon>(r.Count(4));
                for (auto& contour : *poly) {
                    contour.resize(r.Count(8));
                    for (auto& p : contour) {
                        p.X = r.I32();
                        p.Y = r.I32();
                    }
                }
                g->FPolygon = std::move(poly);
            }
            glyphs.push_back(std::move(g));
        }
        // In character order, the first of equal characters kept.
        std::stable_sort(glyphs.begin(), glyphs.end(),
                         [](const std::unique_ptr<TdtpGlyph>& a, const std::unique_ptr<TdtpGlyph>& b) {
                             return a->FChar < b->FChar;
                         });
        // On the sorted glyphs, Add appends each one in order, and a later glyph whose character
        // was already added is dropped.
        for (auto& g : glyphs) font->FGlyphs.Add(std::move(g));
        fonts.push_back(std::move(font));
    }
    for (auto& f : fonts) FFonts.push_back(std::move(f));
}

// ---------------------------------------------------------------- documents

namespace {
std::unique_ptr<TdtpDocumentFonts> MakeFontManager() { return std::make_unique<TdtpFontManager>(); }
} // namespace

TdtpFontManager& FontManagerOf(TdtpDocument& doc) {
    // A document without a font manager, or with one of another type, gets a new TdtpFontManager
    // in its place.
    if (auto* m = dynamic_cast<TdtpFontManager*>(doc.FontManager())) return *m;
    doc.SetFontManager(std::make_unique<TdtpFontManager>());
    return static_cast<TdtpFontManager&>(*doc.FontManager());
}

// Passes MakeFontManager to SetDocumentFontsFactory, so the factory it registers yields a
// TdtpFontManager.
void RegisterDocumentFontManager() { SetDocumentFontsFactory(&MakeFontManager); }

} // namespace orlenza
