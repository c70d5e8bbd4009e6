#pragma once
// The paper import file ("paper.txt") and the rules every paper row obeys.
//
// The file is delimited text: records separated by line feeds (a carriage
// return before the feed is dropped), fields separated by ';' with no text
// qualifier, the first line a header. Each field is trimmed; column 1 is the
// paper's name, 2 its width, 3 its height, 4 its unit ("mm", "cm", "inch" or
// "pixels"). Numbers use ',' as the decimal separator ('.' is taken too) and
// a no-break space as the thousands separator. A row that breaks a rule
// (no name, a size that is not a positive finite number, a paper beyond
// kMaxPaperMm) is skipped and the import goes on. The text is UTF-8 when it
// is valid UTF-8 (a byte-order mark is dropped), otherwise Windows-1250.
//
// The file comes from outside: only its first kMaxPaperTextSize bytes and
// kMaxPaperRows rows are taken. Qt-free, so the fuzzer links it alone.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orlenza {

constexpr size_t kMaxPaperTextSize = size_t(4) << 20;
constexpr size_t kMaxPaperRows = 10000;
constexpr size_t kMaxPaperNameBytes = 255;
// The largest paper side accepted, in millimetres (10 m, as for new projects).
constexpr double kMaxPaperMm = 10000;

// Millimetres per unit of a paper row: "pixels" are pixels at 300 dots per
// inch (0.08466667), "inch" 25.4, "cm" 10, anything else ("mm" included) 1.
// Unit names match without regard to case.
double PaperUnitFactor(std::string_view units);
// The unit's canonical spelling when it is one of the four, else units itself.
std::string CanonicalPaperUnits(std::string_view units);

// Whether a row's size is usable: both sides finite, above 0 and, turned into
// millimetres, at most kMaxPaperMm.
bool PaperSizeValid(double width, double height, std::string_view units);
// Whether a name is usable: not empty after trimming, at most
// kMaxPaperNameBytes bytes, no control characters.
bool PaperNameValid(std::string_view name);

struct TPaperTextRow {
    std::string Paper;
    double Width = 0, Height = 0;
    std::string Units;
};

struct TPaperTextResult {
    std::vector<TPaperTextRow> Rows;
    std::vector<int> BadLines; // 1-based line numbers of skipped rows
    bool Legacy8Bit = false;   // read as Windows-1250
    bool Truncated = false;    // the size or row cap was reached
};

TPaperTextResult ParsePaperText(std::string_view bytes);

// Trims blanks (spaces, tabs, no-break spaces) from both ends of UTF-8 text.
std::string_view TrimPaperField(std::string_view s);
// A decimal number with ',' or '.' as separator and no-break spaces as
// thousands separators; NaN when the text is not such a number.
double ParsePaperNumber(std::string_view s);

} // namespace orlenza
