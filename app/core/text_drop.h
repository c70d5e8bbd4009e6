#pragma once
// A text file dropped onto the page becomes a memo with the file's text.
// The file comes from anywhere on the user's disk: its size is bounded
// before it is read, and its bytes are taken as text whatever they hold
// (a byte-order mark decides between UTF-8 and UTF-16; without one, valid
// UTF-8 is UTF-8 and anything else the single-byte Windows text of older
// editors).
//
// Headless (no Qt): the window and the fuzzer share it.
#include "base/types.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace orlenza {

class TdtpDocument;
class TdtpPage;
class TdtpShape;

// Larger text files are refused: a memo of more than this is no caption.
constexpr size_t kMaxDroppedTextBytes = size_t(256) << 10;
// The font height of a dropped text, in points.
constexpr float kDroppedTextPoints = 16;

// Whether a file name ends in ".txt" (any case).
bool IsTextFileName(std::string_view name);

// The bytes of a text file as UTF-16 text: the byte-order mark (UTF-8,
// UTF-16LE, UTF-16BE) is dropped and decides; otherwise well-formed UTF-8
// is read as UTF-8, anything else as Windows-1252. Malformed UTF-16 (an odd
// byte at the end, lone surrogates) becomes U+FFFD. Line breaks of any kind
// become CR LF (the memo's own), NUL and other control characters except
// tabs become blanks; tabs become blanks as well (nothing draws them).
std::u16string DecodeDroppedText(std::string_view bytes);

// Reads and decodes a text file; raises EdtpError naming the file when it
// cannot be read or is larger than kMaxDroppedTextBytes.
std::u16string ReadDroppedTextFile(const std::string& fileName);

// The memo a dropped text file becomes: a polygon memo with the text at
// kDroppedTextPoints, showing its hint, added on top of page with its
// top-left at point (page millimetres; not finite: one eighth into the
// page), selected and focused. An empty text adds nothing and returns
// nullptr. One undo step.
TdtpShape* PlaceTextMemo(TdtpDocument& doc, TdtpPage& page, const std::u16string& text, TFloatPoint point);

} // namespace orlenza
