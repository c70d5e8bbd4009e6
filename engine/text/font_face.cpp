// The system's font faces: fontconfig finds them, FreeType reads their
// outlines in font units, which are scaled to an em of 1000 and turned into
// outline records (straight runs, quadratic B-spline runs as TrueType stores
// them, cubic runs of CFF faces).
#include "text/font_face.h"

#include "base/numbers.h"
#include "text/glyph_outline.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace orlenza {

// State shared through shared_ptr by the factory and every face it opens: the FreeType library is
// released only when the last holder goes, and Lock serialises the FreeType calls on that library
// and on the faces made from it.
struct TSystemFontFaces::TImpl {
    FT_Library Library = nullptr;
    std::mutex Lock;
    ~TImpl() {
        if (Library) FT_Done_FreeType(Library);
    }
};

namespace {

// The matched face file, its index inside the file (a collection file holds several faces), and
// the weight and slant fontconfig reports; the defaults stand when the match lacks them.
struct TMatch {
    std::string File;
    int Index = 0;
    int Weight = FC_WEIGHT_REGULAR;
    int Slant = FC_SLANT_ROMAN;
};

// fontconfig's best scalable face for a family and style, and optionally a
// character it must have.
bool MatchFace(const std::string& name, TFontStyles style, char32_t mustHave, TMatch& out) {
    FcPattern* pat = FcPatternCreate();
    if (!pat) return false;
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, (style & fsBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, (style & fsItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Only outline faces are requested, because only they can give outlines.
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcCharSet* cs = nullptr;
    // A required character narrows the match to faces whose charset contains it; fontconfig still
    // returns its best match, which FallbackFor checks again with FT_Get_Char_Index.
    if (mustHave) {
        cs = FcCharSetCreate();
        FcCharSetAddChar(cs, FcChar32(mustHave));
        FcPatternAddCharSet(pat, FC_CHARSET, cs);
    }
    // fontconfig expects the configuration and default substitutions before matching; they fill in
    // aliases and default values in the pattern.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcPattern* m = FcFontMatch(nullptr, pat, &res);
    bool ok = false;
    if (m) {
        FcChar8* file = nullptr;
        // Success needs a file path; the index, weight and slant are optional.
        if (FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch && file) {
            out.File = reinterpret_cast<const char*>(file);
            int v = 0;
            if (FcPatternGetInteger(m, FC_INDEX, 0, &v) == FcResultMatch) out.Index = v;
            if (FcPatternGetInteger(m, FC_WEIGHT, 0, &v) == FcResultMatch) out.Weight = v;
            if (FcPatternGetInteger(m, FC_SLANT, 0, &v) == FcResultMatch) out.Slant = v;
            ok = true;
        }
        FcPatternDestroy(m);
    }
    // The charset and both patterns are freed on every path.
    if (cs) FcCharSetDestroy(cs);
    FcPatternDestroy(pat);
    return ok;
}

struct TOpenFace {
    FT_Face Face = nullptr;
    // Set by OpenFace when the requested style has to be synthesised from a lighter or upright
    // face.
    bool Embolden = false, Oblique = false;
    double Scale = 1; // font units -> em of 1000
};

class TFreeTypeFace : public TdtpFontFace {
public:
    TFreeTypeFace(std::shared_ptr<TSystemFontFaces::TImpl> impl, std::string name, TFontStyles style)
        : FImpl(std::move(impl)), FName(std::move(name)), FStyle(style) {}
    ~TFreeTypeFace() override {
        std::lock_guard<std::mutex> g(FImpl->Lock);
        if (FMain.Face) FT_Done_Face(FMain.Face);
        for (auto& [key, f] : FFallbacks)
            if (f.Face) FT_Done_Face(f.Face);
    }

    // Called with Lock held, as TSystemFontFaces::Open does; the main face's file#index key is
    // kept so that FallbackFor can recognise a fallback match that is the main face again.
    bool Open(const TMatch& m) {
        if (!OpenFace(m, FMain)) return false;
        FMainKey = Key(m);
        const FT_Face f = FMain.Face;
        double asc = 0, desc = 0;
        auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
        // Ascent and descent come from the OS/2 table's Windows values when that table exists and
        // gives either of them, otherwise from FreeType's ascender and descender, the descender
        // being negative. Example: units_per_EM 2048 and usWinAscent 1854 give a Scale of
        // 1000/2048 and FAscent = round(905.27) = 905.
        if (os2 && os2->version != 0xFFFF && (os2->usWinAscent || os2->usWinDescent)) {
            asc = os2->usWinAscent;
            desc = os2->usWinDescent;
        } else {
            asc = double(f->ascender);
            desc = -double(f->descender);
        }
        FAscent = RoundInt(asc * FMain.Scale);
        FDescent = RoundInt(desc * FMain.Scale);
        return true;
    }

    int Ascent() const override { return FAscent; }
    int Descent() const override { return FDescent; }

    bool LoadGlyph(char16_t ch, TGlyphData& out) override {
        out = TGlyphData();
        // Line breaks and other controls have no ink and no advance; so has
        // the second half of a surrogate pair (the first shows the face's
        // box for a missing character).
        if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0) || (ch >= 0xDC00 && ch <= 0xDFFF)) return true;
        // The lock is taken after the early return, so control characters never wait on it.
        std::lock_guard<std::mutex> g(FImpl->Lock);
        TOpenFace* face = &FMain;
        FT_UInt index = FT_Get_Char_Index(FMain.Face, ch);
        // A lone high surrogate skips the fallback and loads index 0, the face's missing-character
        // glyph; any other unmapped character asks FallbackFor, and when that finds nothing, index
        // 0 of the main face is loaded.
        if (index == 0 && !(ch >= 0xD800 && ch <= 0xDBFF)) {
            if (TOpenFace* other = FallbackFor(ch)) {
                face = other;
                index = FT_Get_Char_Index(other->Face, ch);
            }
        }
        return Load(*face, index, out);
    }

private:
    // Identifies one face inside a file as file#index.
    static std::string Key(const TMatch& m) { return m.File + "#" + std::to_string(m.Index); }

    bool OpenFace(const TMatch& m, TOpenFace& out) {
        FT_Face f = nullptr;
        if (FT_New_Face(FImpl->Library, m.File.c_str(), FT_Long(m.Index), &f) != 0 || !f) return false;
        // A units_per_EM of zero would make Scale divide by zero, so such faces are rejected like
        // non-scalable ones.
        if (!FT_IS_SCALABLE(f) || f->units_per_EM == 0) {
            FT_Done_Face(f);
            return false;
        }
        // Character lookups below go through the Unicode charmap when the face has one.
        FT_Select_Charmap(f, FT_ENCODING_UNICODE);
        out.Face = f;
        out.Scale = 1000.0 / double(f->units_per_EM);
        // Bold is synthesised only when the matched face is lighter than demibold, and italic only
        // when the matched face is upright; a face that fontconfig reports as slanted is used as
        // it is.
        out.Embolden = (FStyle & fsBold) && m.Weight < FC_WEIGHT_DEMIBOLD;
        out.Oblique = (FStyle & fsItalic) && m.Slant == FC_SLANT_ROMAN;
        return true;
    }

    // fontconfig is asked again on every call, but a given file#index is opened only once: the
    // opened face, or a failed open stored with a null Face, stays in FFallbacks until this face
    // is destroyed. Returns nullptr when the match is the main face, failed to open, or lacks the
    // character.
    TOpenFace* FallbackFor(char16_t ch) {
        TMatch m;
        if (!MatchFace(FName, FStyle, ch, m)) return nullptr;
        const std::string key = Key(m);
        if (key == FMainKey) return nullptr;
        auto it = FFallbacks.find(key);
        if (it == FFallbacks.end()) {
            TOpenFace f;
            if (!OpenFace(m, f)) f.Face = nullptr;
            it = FFallbacks.emplace(key, f).first;
        }
        TOpenFace& f = it->second;
        if (!f.Face || FT_Get_Char_Index(f.Face, ch) == 0) return nullptr;
        return &f;
    }

    static TFixed ToFixed(double fontUnits, double scale) { return Fixed(fontUnits * scale); }

    bool Load(TOpenFace& face, FT_UInt index, TGlyphData& out) {
        FT_Face f = face.Face;
        // NO_SCALE leaves the points and metrics in font units, which Scale then maps to the em of
        // 1000; bitmaps and the face's transform are not applied.
        if (FT_Load_Glyph(f, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM) != 0) return false;
        FT_GlyphSlot slot = f->glyph;
        double advance = double(slot->metrics.horiAdvance);
        const double s = face.Scale;
        // A glyph with no outline points, such as a space, keeps only its advance and an empty
        // Outline.
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0) {
            out.IncX = RoundInt(advance * s);
            return true;
        }
        FT_Outline& o = slot->outline;
        if (face.Embolden) {
            // The strength is one 24th of the em in each direction and is added to the advance
            // too. Example: units_per_EM 2048 gives 85 units, about 42 in the em of 1000.
            const FT_Pos strength = FT_Pos(f->units_per_EM / 24);
            FT_Outline_EmboldenXY(&o, strength, strength);
            advance += double(strength);
        }
        if (face.Oblique) {
            // The slant FreeType gives synthetic obliques (about 12 degrees).
            FT_Matrix shear{0x10000, FT_Fixed(0x0366A), 0, 0x10000};
            // A shear in 16.16 fixed point: x gains y times 0x366A / 0x10000, and y is unchanged.
            FT_Outline_Transform(&o, &shear);
        }
        out.IncX = RoundInt(advance * s);
        FT_BBox box{};
        FT_Outline_Get_BBox(&o, &box);
        // The box is rounded outwards, so the integer black box covers all the ink; BlackBoxTop is
        // measured upward from the baseline.
        const int left = FloorInt(double(box.xMin) * s), right = CeilInt(double(box.xMax) * s);
        const int top = CeilInt(double(box.yMax) * s), bottom = FloorInt(double(box.yMin) * s);
        out.BlackBoxLeft = left;
        out.BlackBoxTop = top;
        out.BlackBoxWidth = right - left;
        out.BlackBoxHeight = top - bottom;
        out.Outline = OutlineRecords(o, s);
        return true;
    }

    // The outline as records: runs of on-curve points are line records, an
    // on-curve point ends a run of quadratic controls (one B-spline record)
    // or of cubic controls. The edge back to the start of a contour stays
    // implicit when it is straight.
    static std::string OutlineRecords(const FT_Outline& o, double s) {
        TOutlineBuilder b;
        auto pt = [&](int i) { return TFixedPoint(ToFixed(double(o.points[i].x), s), ToFixed(double(o.points[i].y), s)); };
        int first = 0;
        for (int c = 0; c < o.n_contours; ++c) {
            const int last = o.contours[c];
            // Contour end indices must rise and stay inside the point array; at a bad one, the
            // remaining contours are dropped.
            if (last < first || last >= o.n_points) break;
            const int n = last - first + 1;
            // A contour of a single point has no edges and is skipped.
            if (n < 2) {
                first = last + 1;
                continue;
            }
            // Indices wrap modulo n within the contour, so the walk can start at any point and go
            // round past the end.
            auto tag = [&](int k) { return FT_CURVE_TAG(o.tags[first + ((k % n) + n) % n]); };
            auto at = [&](int k) { return pt(first + ((k % n) + n) % n); };
            int k0 = -1;
            for (int k = 0; k < n; ++k)
                if (tag(k) == FT_CURVE_TAG_ON) {
                    k0 = k;
                    break;
                }
            TFixedPoint start;
            int from = 0, count = 0; // the points that follow the start
            if (k0 >= 0) {
                start = at(k0);
                from = k0 + 1;
                // In a full round, n - 1 points follow the start, and the closing step then
                // returns to the start.
                count = n - 1;
            } else {
                // Only quadratic controls: the contour starts between the
                // last and the first of them.
                start = OutlineMidpoint(at(n - 1), at(0));
                from = 0;
                count = n;
            }
            b.BeginContour(start);
            std::vector<TFixedPoint> run;
            uint16_t runType = 0;
            auto flush = [&] {
                if (!run.empty()) b.AddRecord(runType, run);
                run.clear();
                runType = 0;
            };
            // Example: tags off, on, off, on for points p0 to p3 give k0 = 1 and start p1; p2
            // opens a quadratic run that p3 ends, and p0 opens another that the closing start
            // ends, so the contour becomes two B-spline records.
            for (int j = 0; j <= count; ++j) {
                const bool closing = j == count;
                const int t = closing ? FT_CURVE_TAG_ON : tag(from + j);
                const TFixedPoint q = closing ? start : at(from + j);
                if (t == FT_CURVE_TAG_ON) {
                    if (runType == kOutlineQSpline || runType == kOutlineCSpline) {
                        run.push_back(q);
                        flush();
                    } else if (!closing) {
                        runType = kOutlineLine;
                        run.push_back(q);
                    } else {
                        flush();
                    }
                } else {
                    const uint16_t type = t == FT_CURVE_TAG_CUBIC ? kOutlineCSpline : kOutlineQSpline;
                    // A change between quadratic and cubic controls, or a change from a straight
                    // run, flushes the run before it.
                    if (runType != type) flush();
                    runType = type;
                    run.push_back(q);
                }
            }
            flush();
            first = last + 1;
        }
        // A glyph whose contours were all skipped yields an empty string, the form TGlyphData uses
        // for no ink.
        return b.Empty() ? std::string() : b.Bytes();
    }

    std::shared_ptr<TSystemFontFaces::TImpl> FImpl;
    std::string FName;
    TFontStyles FStyle;
    TOpenFace FMain;
    std::string FMainKey;
    std::map<std::string, TOpenFace> FFallbacks;
    // Em-of-1000 metrics, computed once by Open.
    int FAscent = 0, FDescent = 0;
};

} // namespace

TSystemFontFaces::TSystemFontFaces() : FImpl(std::make_shared<TImpl>()) {
    // A failed initialisation leaves Library null, and Open then returns nullptr for every name.
    if (FT_Init_FreeType(&FImpl->Library) != 0) FImpl->Library = nullptr;
}

TSystemFontFaces::~TSystemFontFaces() = default;

// Needs no FreeType instance, so it is static and takes no lock.
std::string TSystemFontFaces::MatchFile(const std::string& name, TFontStyles style) {
    TMatch m;
    return MatchFace(name, style, 0, m) ? m.File : std::string();
}

std::unique_ptr<TdtpFontFace> TSystemFontFaces::Open(const std::string& name, TFontStyles style) {
    if (!FImpl->Library || name.empty()) return nullptr;
    TMatch m;
    // Underline and strike-out are masked off, so they never change which face is matched.
    if (!MatchFace(name, TFontStyles(style & (fsBold | fsItalic)), 0, m)) return nullptr;
    auto face = std::make_unique<TFreeTypeFace>(FImpl, name, TFontStyles(style & (fsBold | fsItalic)));
    {
        std::lock_guard<std::mutex> g(FImpl->Lock);
        if (!face->Open(m)) return nullptr;
    }
    return face;
}

} // namespace orlenza
