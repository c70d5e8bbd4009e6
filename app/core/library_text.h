#pragma once
// Small text forms of the content library, kept free of Qt so that the fuzz
// build can take them as they are:
//   - the Windows keywords field of EXIF (UTF-16LE, ';'-separated, ending in
//     a NUL), read from and written into image files;
//   - the list of recently used roots of a library tab (plain text, one
//     folder per line);
//   - the search box's tags.
// Everything here takes untrusted bytes: odd lengths, lone surrogates, NULs
// and overlong lines never crash and never allocate beyond the input's size.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orlenza {

// UTF-16LE (the EXIF Windows keywords field) to UTF-8. Stops at the first NUL
// character; an odd trailing byte is ignored; a lone surrogate becomes U+FFFD.
std::string Utf16LeToUtf8(const uint8_t* data, size_t size);
// UTF-8 to UTF-16LE with a terminating NUL character (the form that field is
// written in). Invalid UTF-8 bytes become U+FFFD.
std::vector<uint8_t> Utf8ToUtf16Le(std::string_view text);
// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view text);
// Latin-1 to UTF-8 (IPTC records written without a character-set marker).
std::string Latin1ToUtf8(std::string_view text);

// Splits a keyword list ("a;b; c") at ';' into trimmed, non-empty words.
std::vector<std::string> SplitKeywordList(std::string_view text);
// The words joined with ';' (the form the catalogue stores and the Windows
// keywords field holds).
std::string JoinKeywords(const std::vector<std::string>& words);

// The search box's tags: split at blanks, '+', ',' and ';'; empty pieces are
// dropped. "*" as the first tag matches every file.
std::vector<std::string> SplitTags(std::string_view text);

// A tab's list of recent roots: one folder per line ('\n' or "\r\n"); blank
// lines are dropped, lines are trimmed, at most kMaxRecentRoots entries and
// lines of at most kMaxPathBytes bytes are kept.
constexpr size_t kMaxRecentRoots = 20;
constexpr size_t kMaxPathBytes = 4096;
std::vector<std::string> ParseFolderList(std::string_view text);
std::string FormatFolderList(const std::vector<std::string>& folders);
// A new root chosen by the user: folders that no longer exist are dropped,
// the folder goes first when it is not yet listed, and the list is cut to
// kMaxRecentRoots entries.
std::vector<std::string> UpdateRecentRoots(std::vector<std::string> list, const std::string& root,
                                           const std::function<bool(const std::string&)>& exists);

} // namespace orlenza
