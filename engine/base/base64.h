#pragma once
// Base64 with the RFC 2045 alphabet and "=" padding. Encoding breaks the text
// into lines; decoding is strict, because its input (the clipboard) is
// untrusted: only the alphabet, line breaks and surrounding XML whitespace
// are accepted, padding only at the end, and the unused bits of the last
// group must be zero, so every text decodes one way or not at all.
#include <optional>
#include <string>
#include <string_view>

namespace orlenza {

// lineLength 0 = one line. Lines are separated by lineBreak.
std::string Base64Encode(std::string_view data, size_t lineLength = 76, std::string_view lineBreak = "\r\n");

// The decoded bytes, or nothing when the text is not well-formed Base64.
// Spaces, tabs, carriage returns and line feeds between groups are skipped.
std::optional<std::string> Base64Decode(std::string_view text);

} // namespace orlenza
