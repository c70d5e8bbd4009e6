#pragma once
// Strings into display order: Arabic letters take their contextual forms
// (isolated, final, initial, medial, and the lam-alef ligatures), then the
// text is reordered by the bidirectional algorithm (FriBidi) with a left-to-
// right paragraph, so Arabic and Hebrew runs read from right to left inside
// left-to-right text, with their brackets mirrored.
//
// Shaping walks the text once, remembering whether the previous letter
// joins the next one. Combining marks (the Arabic vowel signs) are passed
// through unchanged and are transparent to joining, so a vowelled word keeps
// its letters joined; letters of the Arabic block without presentation forms
// are kept and break the joining.
#include <cstdint>
#include <string>
#include <string_view>

namespace orlenza {

// One row of the contextual forms: the letter, then its isolated, final,
// initial and medial forms (0: none).
struct TArabicForms {
    char16_t Char, Isolated, Final, Initial, Medial;
};
// The table row of a letter or lam-alef ligature; nullptr when it has none.
const TArabicForms* ArabicFormsOf(char16_t ch);
// The number of rows and a row (tests).
int ArabicFormsCount();
const TArabicForms& ArabicFormsRow(int i);

// Contextual shaping (logical order in, logical order out; a lam followed by
// an alef becomes one ligature, so the result may be shorter).
std::u16string ShapeArabic(std::u16string_view text);
// Bidirectional reordering of a shaped string (same length).
std::u16string ReorderVisual(std::u16string_view text);
// ShapeArabic, then ReorderVisual: the string in display order.
std::u16string reorder(std::u16string_view text);

} // namespace orlenza
