// Arabic contextual forms and bidirectional reordering.
#include "text/bidi_text.h"

#include <fribidi.h>

#include <algorithm>
#include <vector>

namespace orlenza {

namespace {

// The rows come from the included table and must be sorted by Char in ascending order, because
// ArabicFormsOf searches them with lower_bound.
constexpr TArabicForms kForms[] = {
#include "text/arabic_forms.inc"
};
constexpr int kFormCount = int(sizeof kForms / sizeof kForms[0]);
static_assert(kFormCount == 79, "the contextual forms table has 79 rows");

// Only code units in this range are looked up for contextual forms; anything outside it, apart
// from the ligatures and the marks, resets the joining.
bool IsArabicLetterRange(char16_t c) { return c >= 0x0621 && c <= 0x06D3; }
bool IsLigature(char16_t c) { return c >= 0xFEF5 && c <= 0xFEFB; }

// Arabic combining marks: transparent to joining.
bool IsTransparentMark(char16_t c) {
    return (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || c == 0x0670 ||
           (c >= 0x06D6 && c <= 0x06DC) || (c >= 0x06DF && c <= 0x06E4) || c == 0x06E7 || c == 0x06E8 ||
           (c >= 0x06EA && c <= 0x06ED);
}

// Whether a letter of this row can be joined from the right (it has a final
// or medial form).
bool JoinsFromRight(const TArabicForms* r) { return r && (r->Final || r->Medial); }

} // namespace

// Binary search over the sorted rows; a character with no row yields nullptr.
const TArabicForms* ArabicFormsOf(char16_t ch) {
    auto it = std::lower_bound(std::begin(kForms), std::end(kForms), ch,
                               [](const TArabicForms& r, char16_t c) { return r.Char < c; });
    return it != std::end(kForms) && it->Char == ch ? &*it : nullptr;
}

int ArabicFormsCount() { return kFormCount; }
// There is no range check: i must lie between 0 and ArabicFormsCount() - 1.
const TArabicForms& ArabicFormsRow(int i) { return kForms[i]; }

std::u16string ShapeArabic(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    bool join = false; // the letter before joins this one
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        char16_t d = text[i];
        if (IsTransparentMark(d)) {
            out.push_back(d);
            continue;
        }
        bool skipNext = false;
        // The raw next code unit, or 0 at the end, decides the lam-alef ligature; marks between
        // the lam and the alef are not skipped here, so they prevent it.
        const char16_t raw = i + 1 < n ? text[i + 1] : 0;
        if (d == 0x0644) {
            switch (raw) {
            case 0x0622: d = 0xFEF5; skipNext = true; break;
            case 0x0623: d = 0xFEF7; skipNext = true; break;
            case 0x0625: d = 0xFEF9; skipNext = true; break;
            case 0x0627: d = 0xFEFB; skipNext = true; break;
            default: break;
            }
        }
        // The next letter, past the one a ligature takes and past marks.
        size_t j = i + (skipNext ? 2 : 1);
        while (j < n && IsTransparentMark(text[j])) ++j;
        const char16_t e = j < n ? text[j] : 0;
        const TArabicForms* rowE = IsArabicLetterRange(e) ? ArabicFormsOf(e) : nullptr;
        // The next letter joins this one only when its row has a final or medial form, so a
        // following non-letter, an unknown letter or the end of the text (e == 0) leads to an
        // isolated or final form.
        const bool next = (IsArabicLetterRange(e) || IsLigature(d)) && JoinsFromRight(rowE);
        if (IsLigature(d)) {
            const TArabicForms* rowD = ArabicFormsOf(d);
            // A ligature takes its final form only after a joining letter and its isolated form
            // otherwise; with no row it stays the ligature code itself.
            d = (join && rowD && rowD->Final) ? rowD->Final : (rowD ? rowD->Isolated : d);
            join = false; // the alef ends the joining
        } else if (IsArabicLetterRange(d)) {
            const TArabicForms* rowD = ArabicFormsOf(d);
            if (!rowD) {
                join = false;
            } else {
                // Example: in a run of three joining letters, the first gets Initial (next only),
                // the middle Medial (join and next) and the last Final (join only); a missing form
                // falls through to the next choice, and a letter with no fitting form keeps its
                // code.
                if (join && next && rowD->Medial) d = rowD->Medial;
                else if (next && rowD->Initial) d = rowD->Initial;
                else if (join && rowD->Final) d = rowD->Final;
                else if (rowD->Isolated) d = rowD->Isolated;
                // Only a letter with an initial or medial form passes the joining on; a letter
                // with just isolated and final forms ends it, even when the next letter could
                // join.
                join = next && (rowD->Initial || rowD->Medial);
            }
        } else {
            join = false;
        }
        out.push_back(d);
        // Consumes the alef folded into the ligature; marks after it are handled by the loop as
        // usual.
        if (skipNext) ++i;
    }
    return out;
}

std::u16string ReorderVisual(std::u16string_view text) {
    // Text without a right-to-left character stays as it is.
    bool any = false;
    // Any code unit at or above 0x0590 counts as a possible right-to-left character; below that
    // the string comes back unchanged without calling FriBidi.
    for (char16_t c : text)
        if (c >= 0x0590) {
            any = true;
            break;
        }
    // FriBidi indexes with a signed 32-bit type, so longer strings are also returned unchanged.
    if (!any || text.size() > size_t(INT32_MAX)) return std::u16string(text);
    const auto n = FriBidiStrIndex(text.size());
    // Each UTF-16 code unit becomes one FriBidiChar, so surrogate pairs are not combined and the
    // result keeps the input's length.
    std::vector<FriBidiChar> str(text.begin(), text.end());
    std::vector<FriBidiCharType> types(text.size());
    std::vector<FriBidiBracketType> brackets(text.size());
    std::vector<FriBidiLevel> levels(text.size());
    fribidi_get_bidi_types(str.data(), n, types.data());
    fribidi_get_bracket_types(str.data(), n, types.data(), brackets.data());
    // The paragraph direction is fixed to left to right, not detected from the text.
    FriBidiParType base = FRIBIDI_PAR_LTR;
    if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()))
        return std::u16string(text);
    // Mirrored characters such as brackets inside right-to-left levels are replaced in str before
    // reordering moves them.
    fribidi_shape_mirroring(levels.data(), n, str.data());
    // The whole string is reordered in place as one line starting at offset 0, and no position map
    // is requested; if either FriBidi call fails, the input comes back as it was.
    if (!fribidi_reorder_line(FRIBIDI_FLAGS_DEFAULT, types.data(), n, 0, base, levels.data(), str.data(), nullptr))
        return std::u16string(text);
    std::u16string out;
    out.reserve(text.size());
    for (FriBidiChar c : str) out.push_back(char16_t(c));
    return out;
}

std::u16string reorder(std::u16string_view text) {
    // This is the same test as in ReorderVisual, made here first so that text without such
    // characters also skips shaping.
    for (char16_t c : text)
        if (c >= 0x0590) return ReorderVisual(ShapeArabic(text));
    return std::u16string(text);
}

} // namespace orlenza
