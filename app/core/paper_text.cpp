/*
 * Parses the semicolon-delimited paper import text into validated rows, and holds the rules every
 * paper row obeys: unit factors and spellings, size and name checks, blank trimming and number
 * parsing. ParsePaperText first caps the input size. It keeps valid UTF-8 as it is and otherwise
 * maps each byte through the 8-bit table into UTF-8. It then splits the text into lines and fields
 * and runs each row through the same validators TPaperTable::Check uses, so every returned row can
 * be inserted. Trimming and number parsing work on UTF-8 bytes and recognise multibyte blanks as
 * well as ASCII whitespace.
 */
#include "core/paper_text.h"

#include "base/numbers.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace orlenza {

namespace {

constexpr double kPixelMm = 0.08466667; // 25.4 / 300, as the rows have always been read

// Windows-1250 bytes 0x80..0xFF as Unicode code points; the five unassigned
// bytes become U+FFFD.
constexpr uint16_t kCp1250[128] = {
    0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021,
    0xFFFD, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Writes at most three bytes, so it covers code points below 0x10000, which holds ASCII and every
// table entry. For example, 0xE9 becomes C3 A9.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Strict UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool ValidUtf8(std::string_view s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        auto c = uint8_t(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        uint32_t cp;
        // Lead bytes C0 and C1 could only start overlong two-byte forms, and F5..FF go beyond
        // U+10FFFF, so they are rejected at once. The lead byte's payload bits start cp.
        if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
        else return false;
        // A multibyte sequence cut off by the end of the text is invalid.
        if (n - i < size_t(len)) return false;
        for (int k = 1; k < len; ++k) {
            auto d = uint8_t(s[i + size_t(k)]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms and surrogates are caught only after cp is assembled; for example, E0 80
        // 80 assembles to 0, which is below 0x800 and so rejected.
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += size_t(len);
    }
    return true;
}

std::string FromCp1250(std::string_view s) {
    std::string out;
    // A guess at the size: every byte of 0x80 or above grows to two or three bytes.
    out.reserve(s.size() + s.size() / 4);
    for (char ch : s) {
        auto c = uint8_t(ch);
        // Bytes below 0x80 are the same in both encodings; only the upper half goes through the
        // table.
        AppendUtf8(out, c < 0x80 ? c : kCp1250[c - 0x80]);
    }
    return out;
}

// Only ASCII letters are folded; any other byte must match exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Length of a blank at the start (dir > 0) or end (dir < 0) of s: a space, a
// tab, a no-break space (C2 A0) or a narrow no-break space (E2 80 AF).
size_t BlankAt(std::string_view s, bool atEnd) {
    if (s.empty()) return 0;
    char one = atEnd ? s.back() : s.front();
    // Single-byte blanks, including \r, \v and \f, are tried before the multibyte sequences.
    if (one == ' ' || one == '\t' || one == '\r' || one == '\v' || one == '\f') return 1;
    auto has = [&](std::string_view seq) {
        return s.size() >= seq.size() && (atEnd ? s.substr(s.size() - seq.size()) == seq : s.substr(0, seq.size()) == seq);
    };
    if (has("\xC2\xA0")) return 2;
    if (has("\xE2\x80\xAF")) return 3;
    return 0;
}

} // namespace

double PaperUnitFactor(std::string_view units) {
    // For example, " INCH " is trimmed to "INCH", matches "inch", and gives 25.4.
    units = TrimPaperField(units);
    if (EqualsNoCase(units, "pixels")) return kPixelMm;
    if (EqualsNoCase(units, "inch")) return 25.4;
    if (EqualsNoCase(units, "cm")) return 10;
    // An unknown unit gets factor 1, so it is validated as if it were millimetres.
    return 1;
}

std::string CanonicalPaperUnits(std::string_view units) {
    std::string_view t = TrimPaperField(units);
    // Returns the lowercase literal, so "Cm" becomes "cm"; any other text is returned untrimmed,
    // exactly as given.
    for (const char* u : {"mm", "cm", "inch", "pixels"})
        if (EqualsNoCase(t, u)) return u;
    return std::string(units);
}

bool PaperSizeValid(double width, double height, std::string_view units) {
    // NaN from ParsePaperNumber fails isfinite here. For example, 400 inch is 10160 mm, which is
    // over kMaxPaperMm, while 393 inch (9982.2 mm) passes.
    if (!std::isfinite(width) || !std::isfinite(height) || !(width > 0) || !(height > 0)) return false;
    double f = PaperUnitFactor(units);
    return width * f <= kMaxPaperMm && height * f <= kMaxPaperMm;
}

bool PaperNameValid(std::string_view name) {
    // The length is measured before trimming, so surrounding blanks count toward the 255-byte
    // limit. A tab is a control byte and rejects the name; UTF-8 bytes of 0x80 and above pass.
    if (TrimPaperField(name).empty() || name.size() > kMaxPaperNameBytes) return false;
    for (char c : name)
        if (uint8_t(c) < 0x20 || c == 0x7F) return false;
    return true;
}

std::string_view TrimPaperField(std::string_view s) {
    while (size_t k = BlankAt(s, false)) s.remove_prefix(k);
    while (size_t k = BlankAt(s, true)) s.remove_suffix(k);
    return s;
}

double ParsePaperNumber(std::string_view s) {
    s = TrimPaperField(s);
    std::string t;
    t.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        // The two multibyte blanks are dropped anywhere in the number, which is how the thousands
        // separators disappear; a plain space inside is not dropped.
        if (s.substr(i, 2) == "\xC2\xA0") {
            i += 2;
            continue;
        }
        if (s.substr(i, 3) == "\xE2\x80\xAF") {
            i += 3;
            continue;
        }
        char c = s[i++];
        // Only a plain decimal number: digits, one separator, an optional sign.
        if (!((c >= '0' && c <= '9') || c == ',' || c == '.' || c == '-' || c == '+'))
            return std::numeric_limits<double>::quiet_NaN();
        t += c;
    }
    auto v = ParseFloat(t);
    // An empty optional from ParseFloat becomes NaN, which PaperSizeValid then rejects.
    return v ? *v : std::numeric_limits<double>::quiet_NaN();
}

TPaperTextResult ParsePaperText(std::string_view bytes) {
    TPaperTextResult r;
    if (bytes.size() > kMaxPaperTextSize) {
        bytes = bytes.substr(0, kMaxPaperTextSize);
        r.Truncated = true;
    }
    if (r.Truncated) {
        // The cut line (and any character it split) is left out.
        size_t lf = bytes.rfind('\n');
        // Text is kept through the last line feed. If there is no feed within the cap, nothing is
        // left to parse.
        bytes = bytes.substr(0, lf == std::string_view::npos ? 0 : lf + 1);
    }
    std::string decoded;
    // The byte-order mark is removed before the UTF-8 test, so it never reaches the rows.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (!ValidUtf8(bytes)) {
        decoded = FromCp1250(bytes);
        // decoded owns the converted bytes that bytes now views, and it lives until the function
        // returns.
        bytes = decoded;
        r.Legacy8Bit = true;
    }

    int lineNo = 0;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(pos, end - pos);
        // After the last line, pos lands one past the end and the loop stops, so a trailing line
        // feed adds no empty line.
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // lineNo counts blank lines too, so the numbers in BadLines match the file's own line
        // numbers.
        if (lineNo == 1) continue; // the header
        if (TrimPaperField(line).empty()) continue;
        // The cap is checked only before a non-blank line, so trailing blank lines after exactly
        // kMaxPaperRows rows do not set Truncated. Rejected lines do not count toward the cap.
        if (r.Rows.size() >= kMaxPaperRows) {
            r.Truncated = true;
            break;
        }
        std::string_view f[4];
        int nf = 0;
        size_t start = 0;
        // At most four fields are split; the fourth takes the rest of the line, semicolons
        // included.
        while (nf < 4) {
            size_t semi = line.find(';', start);
            f[nf++] = line.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start);
            if (semi == std::string_view::npos) break;
            start = semi + 1;
        }
        TPaperTextRow row;
        row.Paper = std::string(TrimPaperField(f[0]));
        // A missing field gives NaN, so PaperSizeValid rejects the row.
        row.Width = nf > 1 ? ParsePaperNumber(f[1]) : std::numeric_limits<double>::quiet_NaN();
        row.Height = nf > 2 ? ParsePaperNumber(f[2]) : std::numeric_limits<double>::quiet_NaN();
        std::string_view units = nf > 3 ? TrimPaperField(f[3]) : std::string_view();
        // A blank or missing unit defaults to "mm".
        row.Units = units.empty() ? std::string("mm") : CanonicalPaperUnits(units);
        // The unit goes through PaperNameValid to keep control bytes out of it, and is limited to
        // 32 bytes.
        if (!PaperNameValid(row.Paper) || !PaperNameValid(row.Units) || row.Units.size() > 32 ||
            !PaperSizeValid(row.Width, row.Height, row.Units)) {
            r.BadLines.push_back(lineNo);
            continue;
        }
        r.Rows.push_back(std::move(row));
    }
    return r;
}

} // namespace orlenza
