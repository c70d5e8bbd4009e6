#pragma once
// Rounding and locale-independent number <-> text conversion used throughout
// the engine. Never use std::round or an unchecked float-to-int cast: they
// round halves away from zero and overflow is undefined behaviour.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace orlenza {

// Nearest integer, halves to the even neighbour. NaN gives 0; values beyond
// the int range saturate.
inline int RoundInt(double v) noexcept {
    if (!(v == v)) return 0;
    double r = std::nearbyint(v);
    if (r >= 2147483647.0) return std::numeric_limits<int>::max();
    if (r <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

inline int64_t RoundInt64(double v) noexcept {
    if (!(v == v)) return 0;
    double r = std::nearbyint(v);
    if (r >= 9.2233720368547748e18) return std::numeric_limits<int64_t>::max();
    if (r <= -9.2233720368547748e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

// Truncation toward zero with the same NaN/overflow safety.
inline int TruncInt(double v) noexcept {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

inline int FloorInt(double v) noexcept { return TruncInt(std::floor(v)); }
inline int CeilInt(double v) noexcept { return TruncInt(std::ceil(v)); }

inline bool IsFinite(double v) noexcept { return std::isfinite(v); }

// Clamp that maps NaN to the lower bound.
inline double ClampF(double v, double lo, double hi) noexcept {
    if (!(v >= lo)) return lo;
    if (v > hi) return hi;
    return v;
}

// --- text conversions (never locale dependent) ---

// Float in the file form: at most 6 significant digits, '.' separator,
// trailing fraction zeros dropped, no leading zero (".5"), exponent form
// ("1.234E-3") below 0.01 or beyond 8 integer digits, "0" for zero.
std::string FloatToXml(double v);

// Float as recorded in undo texts: general format, up to 15 significant digits.
std::string FloatToUndo(double v);

// Shortest general form with up to `digits` significant digits (no exponent
// unless needed); used for display and JSON.
std::string FloatToStr(double v, int digits = 15);

// Accepts any decimal or exponent notation, surrounding blanks, and a ','
// decimal separator. Returns nullopt for anything else.
std::optional<double> ParseFloat(std::string_view s);

// Decimal integers, or "$" followed by hexadecimal digits (values above
// INT_MAX in hex wrap as 32-bit two's complement, as colours are written).
std::optional<int64_t> ParseInt(std::string_view s);

// "true"/"false" in any case, or an integer (0 = false).
std::optional<bool> ParseBool(std::string_view s);

std::string IntToStr(int64_t v);
// "$" followed by `digits` upper-case hexadecimal digits.
std::string IntToHex(uint64_t v, int digits);

} // namespace orlenza
