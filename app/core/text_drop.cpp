/*
 * Turns a dropped text file into a memo. ReadDroppedTextFile bounds and reads the bytes.
 * DecodeDroppedText picks an encoding by byte-order mark or by a strict UTF-8 check, then
 * normalises line breaks and controls. PlaceTextMemo adds the result as a selected polygon memo.
 * All decoders produce UTF-16, so every encoding goes through the same cleanup pass.
 */
#include "core/text_drop.h"

#include "base/error.h"
#include "core/document.h"
#include "core/page.h"
#include "images/resource.h"
#include "text/polygon_text.h"
#include "text/utf16.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace orlenza {

namespace {

// Windows-1252 at 0x80 .. 0x9F (the rest of the code page is Latin-1);
// the five holes of the code page stay the C1 controls they would be.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool WellFormedUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const uint8_t c = uint8_t(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int n;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) n = 1, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) n = 2, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) n = 3, cp = c & 0x07;
        else return false;
        // The n continuation bytes must all lie before the end of the input, so "\xC3" on its own
        // fails here.
        if (i + size_t(n) >= s.size()) return false;
        for (int k = 1; k <= n; ++k) {
            const uint8_t t = uint8_t(s[i + size_t(k)]);
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        // Lead bytes C0, C1 and F5 upwards were refused above. This rejects the remaining overlong
        // forms, values past U+10FFFF and surrogates; for example, E0 80 80 gives cp 0, which is
        // below 0x800.
        if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += size_t(n) + 1;
    }
    return true;
}

std::u16string Utf16Bytes(std::string_view s, bool bigEndian) {
    std::u16string raw;
    raw.reserve(s.size() / 2 + 1);
    // Bytes are taken in pairs, so little-endian "41 00" gives U+0041. An odd last byte is left
    // for the end.
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        const uint8_t a = uint8_t(s[i]), b = uint8_t(s[i + 1]);
        raw.push_back(bigEndian ? char16_t((a << 8) | b) : char16_t((b << 8) | a));
    }
    // Lone surrogates would break every later step that walks characters.
    for (size_t i = 0; i < raw.size(); ++i) {
        // A well-formed pair is skipped as a unit, so its low half is not replaced.
        if (Utf16IsHighSurrogate(raw[i]) && i + 1 < raw.size() && Utf16IsLowSurrogate(raw[i + 1])) {
            ++i;
        } else if (Utf16IsHighSurrogate(raw[i]) || Utf16IsLowSurrogate(raw[i])) {
            raw[i] = 0xFFFD;
        }
    }
    if (s.size() % 2) raw.push_back(0xFFFD);
    return raw;
}

} // namespace

bool IsTextFileName(std::string_view name) {
    if (name.size() < 4) return false;
    std::string_view ext = name.substr(name.size() - 4);
    return ext[0] == '.' && (ext[1] | 0x20) == 't' && (ext[2] | 0x20) == 'x' && (ext[3] | 0x20) == 't';
}

std::u16string DecodeDroppedText(std::string_view bytes) {
    std::u16string raw;
    // Each byte-order mark is cut off before decoding, so it never reaches the memo.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        raw = Utf8ToUtf16(bytes.substr(3));
    } else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
        raw = Utf16Bytes(bytes.substr(2), false);
    } else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
        raw = Utf16Bytes(bytes.substr(2), true);
    } else if (WellFormedUtf8(bytes)) {
        raw = Utf8ToUtf16(bytes);
    } else {
        raw.reserve(bytes.size());
        for (char ch : bytes) {
            const uint8_t c = uint8_t(ch);
            // Bytes below 0x80 and from 0xA0 upwards keep their value as the code point; only 0x80
            // to 0x9F go through the table.
            raw.push_back(c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : char16_t(c));
        }
    }
    std::u16string out;
    out.reserve(raw.size() + raw.size() / 8);
    for (size_t i = 0; i < raw.size(); ++i) {
        const char16_t c = raw[i];
        if (c == u'\r' || c == u'\n') {
            // CR LF counts as one break, and a lone CR or LF as one each: "a\r\n\nb" becomes a, CR
            // LF, CR LF, b.
            if (c == u'\r' && i + 1 < raw.size() && raw[i + 1] == u'\n') ++i;
            out += u"\r\n";
        } else if (c < 32 || c == 127 || (c >= 0x80 && c < 0xA0)) {
            out += u' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::u16string ReadDroppedTextFile(const std::string& fileName) {
    if (!RegularFileExists(fileName)) RaiseError(FormatMsg("File does not exist: %s", fileName));
    std::error_code ec;
    // The size is checked before anything is allocated for the read.
    const auto size = std::filesystem::file_size(fileName, ec);
    if (ec) RaiseError(FormatMsg("Cannot read %s", fileName));
    if (size > kMaxDroppedTextBytes) RaiseError(FormatMsg("The text file is too large: %s", fileName));
    FILE* f = std::fopen(fileName.c_str(), "rb");
    if (!f) RaiseError(FormatMsg("Cannot read %s", fileName));
    // One byte more than allowed shows a file that grew since its size was read.
    std::string data(kMaxDroppedTextBytes + 1, '\0');
    const size_t got = std::fread(data.data(), 1, data.size(), f);
    const bool bad = std::ferror(f);
    std::fclose(f);
    if (bad) RaiseError(FormatMsg("Cannot read %s", fileName));
    if (got > kMaxDroppedTextBytes) RaiseError(FormatMsg("The text file is too large: %s", fileName));
    // A file that shrank meanwhile is decoded as far as it goes.
    data.resize(got);
    return DecodeDroppedText(data);
}

TdtpShape* PlaceTextMemo(TdtpDocument& doc, TdtpPage& page, const std::u16string& text, TFloatPoint point) {
    bool blank = true;
    // Only blanks and line breaks count as empty. Since decoding turns every control into a blank,
    // a file of tabs adds nothing, and an empty text never enters the loop.
    for (char16_t c : text)
        if (c != u' ' && c != u'\r' && c != u'\n') blank = false;
    if (blank) return nullptr;
    auto owned = std::make_unique<TdtpPolygonMemo>();
    // The pointer is taken before the move, since owned is handed to the page.
    TdtpPolygonMemo* memo = owned.get();
    memo->SetShowHint(true);
    memo->SetFontHeightPts(kDroppedTextPoints);
    const bool at = std::isfinite(point.X) && std::isfinite(point.Y);
    // A drop left of or above the page is pulled to the page edge at 0.
    memo->SetDocLeft(at ? std::max(0.0f, point.X) : page.PageWidth() / 8);
    memo->SetDocTop(at ? std::max(0.0f, point.Y) : page.PageHeight() / 8);
    // Laid out with its font once it is on the page.
    memo->SetText(text);
    {
        // The group covers only ShapeAdd; the selection below is set after the group closes.
        TUndoGroup undo(doc);
        page.ShapeAdd(std::move(owned));
    }
    doc.ClearSelection();
    doc.AddToSelection(memo);
    doc.SetFocusedShape(memo);
    return memo;
}

} // namespace orlenza
