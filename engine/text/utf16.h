#pragma once
// Texts of the text shapes are UTF-16 (caret indexes count its code units);
// files and the clipboard carry UTF-8. Malformed UTF-8 becomes U+FFFD, and
// a lone surrogate becomes U+FFFD on the way back.
#include <string>
#include <string_view>

namespace orlenza {

std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);

inline bool Utf16IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool Utf16IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Simple case mapping of one code unit (the letters that map one to one).
char16_t Utf16Upper(char16_t c);
char16_t Utf16Lower(char16_t c);

} // namespace orlenza
