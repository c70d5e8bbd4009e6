/*
 * Parses a filter script into a list of steps and applies them to a bitmap. ParseFilterScript cuts
 * the script into lines and hands each one to ParseLine, which reads fields through TLine and
 * appends one or more TFilterStep values. A TLine::Bad thrown partway through a line is caught for
 * that line alone, so the steps the line had already appended stay in the list. ApplyFilterStep
 * turns each step's double arguments back into ints or colours for the raster calls, and
 * RunFilterScript parses against the bitmap's own width before applying the steps in order.
 */
#include "effects/filter_script.h"

#include "base/numbers.h"
#include "raster/image_filters.h"

#include <cmath>
#include <optional>

namespace orlenza {

namespace {

// A line's fields; Field(n) is the text between the (n - 1)-th and the n-th
// ";" (field 1 is the keyword); reading a field that is missing or malformed
// throws, which ends the line.
struct TLine {
    // The fields are views into the line's text, so a TLine must not outlive the string it was
    // built from.
    std::vector<std::string_view> Fields;
    struct Bad {};

    explicit TLine(std::string_view line) {
        size_t start = 0;
        for (size_t i = 0; i < line.size(); ++i)
            if (line[i] == ';') Fields.push_back(line.substr(start, i - start)), start = i + 1;
        // For "RGB;1;2;3" the loop yields RGB, 1 and 2, and this line adds 3. With a trailing ";",
        // start already equals the size, so nothing more is added and both forms give four fields.
        if (start < line.size()) Fields.push_back(line.substr(start)); // the ";" a line may lack
    }
    std::string_view Text(int n) const {
        // Fields are numbered from 1; an index outside the list throws instead of reading past it.
        if (n < 1 || size_t(n) > Fields.size()) throw Bad{};
        std::string_view s = Fields[size_t(n - 1)];
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
        return s;
    }
    int Int(int n) const {
        std::optional<int64_t> v = ParseInt(Text(n));
        // Values outside the 32-bit range are rejected, so the int cast never narrows.
        if (!v || *v < INT32_MIN || *v > INT32_MAX) throw Bad{};
        return int(*v);
    }
    double Float(int n) const {
        std::optional<double> v = ParseFloat(Text(n));
        if (!v || !std::isfinite(*v)) throw Bad{};
        return *v;
    }
    bool Bool(int n) const {
        std::optional<bool> v = ParseBool(Text(n));
        if (!v) throw Bad{};
        return *v;
    }
    // A colour 0x00BBGGRR as 0x00RRGGBB.
    double Colour(int n) const {
        std::optional<int64_t> v = ParseInt(Text(n));
        if (!v) throw Bad{};
        // The value is truncated to 32 bits and the top byte is masked away. Bytes 0 and 2 are
        // then swapped, so 0x000000FF becomes 0x00FF0000.
        const uint32_t c = uint32_t(*v);
        return double(((c & 255) << 16) | (c & 0xFF00) | ((c >> 16) & 255));
    }
};

// trunc(v / 2 q), q = width z / 119, bounded to the int range.
double Scaled(int v, double q) {
    // For v = 100, width 238 and z = 1: q = 2 and s = trunc(100 / 2 * 2) = 100. The clamp keeps
    // the later int conversion in range.
    const double s = std::trunc(double(v) / 2 * q);
    return std::clamp(s, -2147483647.0, 2147483647.0);
}

void ParseLine(std::string_view text, int width, std::vector<TFilterStep>& out) {
    const TLine l(text);
    // A blank line adds nothing. A line of spaces has one field that trims to an empty keyword and
    // matches no branch.
    if (l.Fields.empty()) return;
    const std::string_view key = l.Text(1);
    auto add = [&](TFilterOp op, std::vector<double> args) { out.push_back({op, std::move(args)}); };
    if (key == "Contrast") {
        // Field 3 is never read, so any text there is accepted. The brightness is given equally to
        // red, green and blue.
        add(foContrast, {double(l.Int(2))});
        const int b = l.Int(4);
        add(foIntensity, {double(b), double(b), double(b)});
    } else if (key == "HSV" || key == "HSL") {
        add(key == "HSV" ? foHSV : foHSL, {double(l.Int(2)), double(l.Int(3)), double(l.Int(4))});
    } else if (key == "RGB") {
        add(foIntensity, {double(l.Int(2)), double(l.Int(3)), double(l.Int(4))});
    } else if (key == "Filter") {
        std::vector<double> a;
        for (int n = 2; n <= 11; ++n) a.push_back(double(l.Int(n)));
        // The divisor is the tenth argument. A zero throws before add, so the Filter line
        // contributes nothing.
        if (a.back() == 0) throw TLine::Bad{};
        add(foFilter, std::move(a));
    } else if (key == "Threshold") {
        const double lower = l.Colour(2), upper = l.Colour(3);
        add(foThreshold, {lower, upper});
        const double lo = l.Colour(4), hi = l.Colour(5);
        add(foStretch, {lo, hi});
        // The size check lets a five-field line end without throwing, which keeps its threshold
        // and stretch steps.
        if (l.Fields.size() >= 6 && l.Text(6) == "(Equalize)") add(foEqualize, {});
    } else if (key == "Bumpmap") {
        // Every field of this line is read before add is called, so a bad field leaves no partial
        // Bumpmap step. The same holds for Lens and Wave.
        const double q = double(width) * l.Float(8) / 119;
        add(foBumpMap, {Scaled(l.Int(2), q), Scaled(l.Int(3), q), Scaled(l.Int(4), q), Scaled(l.Int(5), q),
                        double(l.Int(6)), l.Colour(7)});
    } else if (key == "Lens") {
        const double q = double(width) * l.Float(7) / 119;
        add(foLens, {Scaled(l.Int(2), q), Scaled(l.Int(3), q), Scaled(l.Int(4), q), Scaled(l.Int(5), q), l.Float(6)});
    } else if (key == "Wave") {
        const double q = double(width) * l.Float(6) / 119;
        add(foWave, {Scaled(l.Int(2), q), Scaled(l.Int(3), q), double(l.Int(4)), l.Bool(5) ? 1.0 : 0.0});
    } else if (key == "GammaCorrection") {
        add(foGamma, {l.Float(2), l.Bool(3) ? 1.0 : 0.0, l.Bool(4) ? 1.0 : 0.0, l.Bool(5) ? 1.0 : 0.0});
    } else if (key == "Sharpen") {
        add(foSharpen, {double(l.Int(2)), double(l.Int(3))});
    }
}

// The stored values came from Int, Colour or the clamped Scaled, so these casts stay within range.
int I(const TFilterStep& s, size_t i) { return int(s.Args[i]); }
uint32_t C(const TFilterStep& s, size_t i) { return uint32_t(s.Args[i]); }

} // namespace

std::vector<TFilterStep> ParseFilterScript(std::string_view script, int width) {
    std::vector<TFilterStep> out;
    size_t start = 0;
    // Using <= means the text after the last newline is also read. For an empty script that is a
    // single empty line.
    while (start <= script.size()) {
        size_t end = script.find('\n', start);
        if (end == std::string_view::npos) end = script.size();
        std::string_view line = script.substr(start, end - start);
        // CR LF lines lose the trailing CR before the fields are split.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        try {
            ParseLine(line, width, out);
        } catch (const TLine::Bad&) {
            // the rest of this line is skipped
        }
        start = end + 1;
    }
    return out;
}

void ApplyFilterStep(TBitmap32& b, const TFilterStep& s) {
    switch (s.Op) {
    case foContrast: ContrastBitmap(b, I(s, 0)); break;
    case foIntensity: IntensityRGB(b, I(s, 0), I(s, 1), I(s, 2)); break;
    case foHSV: HSVShift(b, I(s, 0), I(s, 1), I(s, 2)); break;
    case foHSL: HSLShift(b, I(s, 0), I(s, 1), I(s, 2)); break;
    case foFilter: {
        int k[9];
        for (size_t i = 0; i < 9; ++i) k[i] = I(s, i);
        ConvolveBitmap(b, k, I(s, 9));
        break;
    }
    // Pixels are mapped to pure black or pure white.
    case foThreshold: ThresholdBitmap(b, C(s, 0), C(s, 1), 0x000000u, 0xFFFFFFu); break;
    case foStretch: StretchLevels(b, C(s, 0), C(s, 1)); break;
    case foEqualize: EqualizeHistogram(b); break;
    case foBumpMap: BumpMapBitmap(b, I(s, 0), I(s, 1), I(s, 2), I(s, 3), I(s, 4), C(s, 5)); break;
    case foLens: LensBitmap(b, I(s, 0), I(s, 1), I(s, 2), I(s, 3), s.Args[4]); break;
    case foWave: WaveBitmap(b, I(s, 0), I(s, 1), I(s, 2), s.Args[3] != 0); break;
    case foGamma: GammaBitmap(b, s.Args[0], s.Args[1] != 0, s.Args[2] != 0, s.Args[3] != 0); break;
    case foSharpen: SharpenBitmap(b, I(s, 0), I(s, 1)); break;
    }
}

void RunFilterScript(TBitmap32& bitmap, std::string_view script) {
    // The bitmap's own width is used, so scaled fields are in this bitmap's pixels.
    for (const TFilterStep& s : ParseFilterScript(script, bitmap.Width())) ApplyFilterStep(bitmap, s);
}

} // namespace orlenza
