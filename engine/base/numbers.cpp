/*
 * Converts numbers and booleans to and from text the same way under any locale. FloatToXml and
 * FloatToStr first print the value in scientific form with the wanted number of significant
 * digits. They read the exponent from that text to choose plain or exponent form, then print the
 * rounded value in fixed form and drop trailing fraction zeros. The parsers trim blanks, must
 * consume the whole text, and return nullopt otherwise. FloatToUndo is FloatToStr at 15 digits,
 * and ParseBool falls back on ParseInt.
 */
#include "base/numbers.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace orlenza {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Removes trailing zeros of the fraction, and the point itself when nothing
// is left after it.
void StripFraction(std::string& m) {
    // Without a point the trailing zeros are integer digits (as in "100") and must stay.
    if (m.find('.') == std::string::npos) return;
    while (!m.empty() && m.back() == '0') m.pop_back();
    if (!m.empty() && m.back() == '.') m.pop_back();
}

} // namespace

std::string FloatToXml(double v) {
    if (!std::isfinite(v)) return "0";
    if (v == 0) return "0";
    // Round to 6 significant digits first: the decision between the plain and
    // the exponent form is taken on the value as it will be written.
    char buf[64];
    // Five digits after the point give six significant digits: 123456.7 becomes "1.23457e+05", so
    // exp10 is 5.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 5);
    std::string sci(buf, r.ptr);
    auto epos = sci.find('e');
    int exp10 = std::atoi(sci.c_str() + epos + 1);
    std::string mant = sci.substr(0, epos);
    double rounded = std::strtod(sci.c_str(), nullptr);
    double a = std::fabs(rounded);
    // For example, 0.005 gives mantissa "5.00000", stripped to "5", and the result "5E-3". An
    // exp10 of 8 or more means at least nine integer digits.
    if (a < 0.01 || exp10 >= 8) {
        StripFraction(mant);
        std::string out = mant + "E";
        if (exp10 < 0) {
            out += '-';
            exp10 = -exp10;
        }
        out += std::to_string(exp10);
        return out;
    }
    // The remaining significant digits go after the point: 0.5 has exp10 -1, so 6 decimals give
    // "0.500000", then "0.5", then ".5" below.
    int decimals = 5 - exp10;
    if (decimals < 0) decimals = 0;
    r = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed, decimals);
    std::string out(buf, r.ptr);
    StripFraction(out);
    // The leading zero is dropped, keeping any sign: "0.5" becomes ".5" and "-0.25" becomes
    // "-.25".
    if (out.rfind("0.", 0) == 0) out.erase(0, 1);
    else if (out.rfind("-0.", 0) == 0) out.erase(1, 1);
    if (out == "-0") out = "0";
    return out;
}

std::string FloatToStr(double v, int digits) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    if (v == 0) return "0";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, digits - 1);
    std::string sci(buf, r.ptr);
    auto epos = sci.find('e');
    int exp10 = std::atoi(sci.c_str() + epos + 1);
    // The exponent always has a sign and at least two digits: 1.5e-7 gives "1.5E-07", and 1e20 at
    // 15 digits gives "1E+20".
    if (exp10 < -5 || exp10 >= digits) {
        std::string mant = sci.substr(0, epos);
        StripFraction(mant);
        std::string out = mant + "E";
        out += exp10 < 0 ? "-" : "+";
        int e = exp10 < 0 ? -exp10 : exp10;
        if (e < 10) out += '0';
        out += std::to_string(e);
        return out;
    }
    double rounded = std::strtod(sci.c_str(), nullptr);
    // With 15 digits, 3.14159 has exp10 0, so it gets 14 decimals, and the trailing zeros are then
    // stripped.
    int decimals = digits - 1 - exp10;
    if (decimals < 0) decimals = 0;
    r = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed, decimals);
    std::string out(buf, r.ptr);
    StripFraction(out);
    return out;
}

std::string FloatToUndo(double v) { return FloatToStr(v, 15); }

std::optional<double> ParseFloat(std::string_view s) {
    s = Trim(s);
    if (s.empty()) return std::nullopt;
    std::string t(s);
    for (auto& c : t)
        if (c == ',') c = '.';
    const char* b = t.c_str();
    const char* e = b + t.size();
    if (*b == '+') ++b;
    // from_chars does not take ".5" with a sign elsewhere handled; it does take ".5".
    double v = 0;
    auto r = std::from_chars(b, e, v, std::chars_format::general);
    // Trailing text fails the whole parse, as in "1.5x".
    if (r.ec != std::errc() || r.ptr != e) return std::nullopt;
    // Texts such as "inf" or "nan", which from_chars can read, are rejected here.
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<int64_t> ParseInt(std::string_view s) {
    s = Trim(s);
    if (s.empty()) return std::nullopt;
    bool neg = false;
    if (s.front() == '-' || s.front() == '+') {
        neg = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    uint64_t u = 0;
    // Hex needs a "$" or "0x" prefix followed by at most 16 digits.
    if (s.front() == '$' || (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))) {
        s.remove_prefix(s.front() == '$' ? 1 : 2);
        if (s.empty() || s.size() > 16) return std::nullopt;
        auto r = std::from_chars(s.data(), s.data() + s.size(), u, 16);
        if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
        int64_t v;
        // For example, "$FFFFFFFF" gives -1, while "$0FFFFFFFF" (nine digits) gives 4294967295.
        if (s.size() <= 8) v = static_cast<int32_t>(static_cast<uint32_t>(u)); // 32-bit value as written
        else v = static_cast<int64_t>(u);
        return neg ? -v : v;
    }
    auto r = std::from_chars(s.data(), s.data() + s.size(), u, 10);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    // The magnitude is checked before the sign is applied, so both signs are limited to the int64
    // maximum.
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    int64_t v = static_cast<int64_t>(u);
    return neg ? -v : v;
}

std::optional<bool> ParseBool(std::string_view s) {
    s = Trim(s);
    // Only the text's letters are folded to lower case, so b must be written in lower case.
    auto ieq = [](std::string_view a, const char* b) {
        if (a.size() != std::strlen(b)) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            char c = a[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != b[i]) return false;
        }
        return true;
    };
    if (ieq(s, "true")) return true;
    if (ieq(s, "false")) return false;
    // Any integer form is accepted: "0" gives false, while "$1" or "-3" give true.
    if (auto i = ParseInt(s)) return *i != 0;
    return std::nullopt;
}

std::string IntToStr(int64_t v) { return std::to_string(v); }

std::string IntToHex(uint64_t v, int digits) {
    char buf[40];
    // The number is zero-padded to at least `digits` places: 255 with 8 gives "$000000FF".
    std::snprintf(buf, sizeof buf, "$%0*llX", digits, static_cast<unsigned long long>(v));
    return buf;
}

} // namespace orlenza
