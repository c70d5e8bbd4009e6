// UTF-8 <-> UTF-16 and simple case mapping.
#include "text/utf16.h"

#include <cwctype>

namespace orlenza {

// Each lead byte is checked for length, continuation bytes, overlong forms, range and surrogates;
// a failure emits one U+FFFD and moves on by a single byte. The reserve suffices because no
// sequence gives more code units than it has bytes.
std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const auto c = uint8_t(s[i]);
        char32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else {
            // 0x80 to 0xC1 get need 0, so stray continuation bytes and overlong two-byte leads
            // become U+FFFD.
            size_t need = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
            // Without this, 0xF5 to 0xFF would match the three-byte branch above.
            if (c >= 0xF5) need = 0;
            if (need && i + need <= n) {
                char32_t v = c & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
                bool ok = true;
                for (size_t k = 1; k < need; ++k) {
                    const auto b = uint8_t(s[i + k]);
                    if ((b & 0xC0) != 0x80) {
                        ok = false;
                        break;
                    }
                    v = (v << 6) | (b & 0x3F);
                }
                // Overlong encodings fall below their length's minimum: E0 80 80 decodes to 0,
                // under 0x800, so it is refused.
                const char32_t min = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
                if (ok && v >= min && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
                    cp = v;
                    len = need;
                }
            }
        }
        // Example: U+1F600 gives v = 0xF600, so 0xD83D followed by 0xDE00.
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            out.push_back(char16_t(0xD800 + (v >> 10)));
            out.push_back(char16_t(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        // After a bad sequence len is still 1, so its following bytes are examined again as
        // possible leads.
        i += len;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        // A high surrogate counts only when a low one follows it; any other surrogate becomes
        // U+FFFD below.
        if (Utf16IsHighSurrogate(s[i]) && i + 1 < s.size() && Utf16IsLowSurrogate(s[i + 1])) {
            cp = 0x10000 + ((char32_t(s[i]) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// The C library's wide-character mapping (locale independent for the
// letters of Latin-1 and the ones it knows; others stay as they are).
char16_t Utf16Upper(char16_t c) {
    // A lone surrogate half is not a character, so it is returned unchanged.
    if (Utf16IsHighSurrogate(c) || Utf16IsLowSurrogate(c)) return c;
    const wint_t r = std::towupper(wint_t(c));
    // Results that do not fit one code unit keep the input.
    return r <= 0xFFFF ? char16_t(r) : c;
}

char16_t Utf16Lower(char16_t c) {
    if (Utf16IsHighSurrogate(c) || Utf16IsLowSurrogate(c)) return c;
    const wint_t r = std::towlower(wint_t(c));
    return r <= 0xFFFF ? char16_t(r) : c;
}

} // namespace orlenza
