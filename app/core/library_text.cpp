/*
 * Converts text between UTF-16LE, Latin-1 and UTF-8, and splits or joins keyword lists, search
 * tags and folder lists. AppendUtf8 encodes one code point and NextUtf8 decodes one, and the
 * exported converters are built on these two helpers. Trim is shared by the keyword and folder
 * parsers. Each function is stateless and works only on its arguments, so calls need no order.
 */
#include "core/library_text.h"

#include <algorithm>

namespace orlenza {

namespace {

// Picks the sequence length from the code point's range and fills each continuation byte with six
// bits. For example, 0xE9 becomes 0xC3 0xA9. Callers pass at most 0x10FFFF and never a surrogate,
// because they replace those values with U+FFFD first.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at s[i]; advances i. Returns U+FFFD for a
// malformed sequence (one byte consumed).
uint32_t NextUtf8(std::string_view s, size_t& i) {
    // Bytes below 0x80 are ASCII and map to themselves.
    const auto b0 = uint8_t(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    uint32_t cp = 0, min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    // A sequence cut off by the end of the input consumes only its lead byte, so any following
    // bytes are decoded again on their own.
    if (i + size_t(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = uint8_t(s[i + size_t(k)]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // The `min` bound rejects overlong encodings, such as C0 80 for U+0000. The other bounds
    // reject values past U+10FFFF and encoded surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += size_t(len);
    return cp;
}

// Only space, tab, CR and LF count as blanks, so a "\r\n" line ending loses its CR here.
std::string_view Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return s.substr(b, e - b);
}

} // namespace

std::string Utf16LeToUtf8(const uint8_t* data, size_t size) {
    std::string out;
    // The pair count rounds down, which drops an odd final byte.
    const size_t n = size / 2;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        uint32_t u = uint32_t(data[2 * i]) | (uint32_t(data[2 * i + 1]) << 8);
        if (u == 0) break;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 < n) {
                uint32_t l = uint32_t(data[2 * i + 2]) | (uint32_t(data[2 * i + 3]) << 8);
                if (l >= 0xDC00 && l <= 0xDFFF) {
                    // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (l - 0xDC00));
                    ++i;
                    continue;
                }
            }
            // A high surrogate that is not followed by a low one becomes U+FFFD. The next unit is
            // then read normally.
            AppendUtf8(out, 0xFFFD);
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

std::vector<uint8_t> Utf8ToUtf16Le(std::string_view text) {
    std::vector<uint8_t> out;
    // Each input byte yields at most two output bytes (a 4-byte sequence yields a 4-byte pair),
    // plus two bytes for the terminator. So this reserve is an upper bound.
    out.reserve(text.size() * 2 + 2);
    auto put = [&](uint32_t u) {
        out.push_back(uint8_t(u & 0xFF));
        out.push_back(uint8_t(u >> 8));
    };
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = NextUtf8(text, i);
        // An embedded NUL ends the text, just as the reverse conversion stops at one.
        if (cp == 0) break;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    put(0);
    return out;
}

bool IsValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        // A well-formed three-byte U+FFFD in the input advances i by three, so it still counts as
        // valid.
        const size_t before = i;
        const bool ascii = uint8_t(text[i]) < 0x80;
        uint32_t cp = NextUtf8(text, i);
        if (cp == 0xFFFD && !ascii && i - before == 1) {
            // U+FFFD itself is three bytes long, so one byte consumed means
            // a malformed sequence.
            return false;
        }
    }
    return true;
}

std::string Latin1ToUtf8(std::string_view text) {
    std::string out;
    // Each byte of 0x80 or above doubles in size. The reserve is only a guess, and the string
    // grows as needed.
    out.reserve(text.size() + text.size() / 4);
    for (char c : text) AppendUtf8(out, uint8_t(c));
    return out;
}

std::vector<std::string> SplitKeywordList(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    // The `<=` test also runs the piece after a final ';'. After the last piece, start becomes
    // size + 1, which ends the loop. For example, "a;;b " gives ["a", "b"], and an empty input
    // gives nothing.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view w = Trim(text.substr(start, end - start));
        if (!w.empty()) out.emplace_back(w);
        start = end + 1;
    }
    return out;
}

std::string JoinKeywords(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) {
        // Empty words are skipped so they never produce ";;".
        if (w.empty()) continue;
        if (!out.empty()) out += ';';
        out += w;
    }
    return out;
}

std::vector<std::string> SplitTags(std::string_view text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        // Runs of separators give empty pieces, which are never stored. For example, "a+b, c"
        // gives ["a", "b", "c"].
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '+' || c == ',' || c == ';') {
            if (!cur.empty()) out.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

std::vector<std::string> ParseFolderList(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    // The limit counts kept entries only. Dropped blank, overlong or NUL-containing lines do not
    // use up the twenty places.
    while (start < text.size() && out.size() < kMaxRecentRoots) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = Trim(text.substr(start, end - start));
        if (!line.empty() && line.size() <= kMaxPathBytes && line.find('\0') == std::string_view::npos)
            out.emplace_back(line);
        start = end + 1;
    }
    return out;
}

std::string FormatFolderList(const std::vector<std::string>& folders) {
    std::string out;
    for (const std::string& f : folders) {
        out += f;
        out += '\n';
    }
    return out;
}

std::vector<std::string> UpdateRecentRoots(std::vector<std::string> list, const std::string& root,
                                           const std::function<bool(const std::string&)>& exists) {
    std::vector<std::string> kept;
    // Entries that still exist keep their order, and at most kMaxRecentRoots of them are kept.
    for (std::string& f : list)
        if (kept.size() < kMaxRecentRoots && exists(f)) kept.push_back(std::move(f));
    // A root that is already listed stays where it is. A new root goes to the front, and the
    // oldest entry is cut when the list exceeds the limit. For example, twenty existing folders
    // plus a new root leave the new root first and drop the last folder.
    if (std::find(kept.begin(), kept.end(), root) == kept.end()) {
        kept.insert(kept.begin(), root);
        if (kept.size() > kMaxRecentRoots) kept.resize(kMaxRecentRoots);
    }
    return kept;
}

} // namespace orlenza
