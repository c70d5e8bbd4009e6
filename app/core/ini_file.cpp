/*
 * Parses INI text into a preamble of raw lines and an ordered list of sections, each holding
 * key/value entries and raw comment or blank lines, so ToText writes the file back in its own
 * order. Lookups go through FindSection and SameText, matching names ASCII case-insensitively
 * while keeping the first spelling. Writers use GetSection, which appends a section when none
 * matches. Values are decoded on load and re-encoded on output, with quoting that keeps leading
 * and trailing blanks across a round trip. SaveToFile writes ToText to a temporary file and
 * renames it over the target.
 */
#include "core/ini_file.h"

#include "base/error.h"
#include "base/numbers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace orlenza {

namespace {

std::string_view TrimView(std::string_view s) {
    // Only spaces and tabs are trimmed, so " \t" gives an empty view.
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// A value as it appears in the file. Line breaks cannot be represented and
// become blanks; values that would lose blanks or quotes when read back are
// quoted.
std::string EncodeValue(std::string_view v) {
    std::string s(v);
    for (auto& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    // " x" is written as "\" x\"". A value already in quotes, "\"y\"", gets a second pair, and
    // DecodeValue removes only one pair to give "\"y\"" back.
    bool quote = !s.empty() && (s.front() == ' ' || s.front() == '\t' || s.back() == ' ' || s.back() == '\t' ||
                                (s.size() >= 2 && s.front() == '"' && s.back() == '"'));
    return quote ? "\"" + s + "\"" : s;
}

std::string DecodeValue(std::string_view v) {
    v = TrimView(v);
    // One outer pair is removed after trimming: "\"\"" gives an empty value, and a lone '"' stays
    // as it is.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return std::string(v);
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes written counts as failure, so the loop cannot spin.
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

bool SameText(std::string_view a, std::string_view b) {
    // Bytes outside A..Z compare exactly, so non-ASCII letters in different cases do not match.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool TIniFile::LoadFromFile(const std::string& path) {
    Clear();
    FPreamble.clear();
    std::ifstream f(path, std::ios::binary);
    // A missing or unreadable file returns false with the sections and preamble already cleared.
    if (!f) return false;
    std::string bytes(kMaxFileSize, '\0');
    // One read of up to kMaxFileSize bytes; gcount cuts the buffer to what arrived, so a 10-byte
    // file leaves 10 bytes and anything past the limit is ignored.
    f.read(bytes.data(), std::streamsize(bytes.size()));
    bytes.resize(size_t(f.gcount()));
    LoadFromText(bytes);
    return true;
}

void TIniFile::LoadFromText(std::string_view text) {
    Clear();
    FPreamble.clear();
    if (text.size() > kMaxFileSize) text = text.substr(0, kMaxFileSize);
    // The three-byte prefix is dropped so it does not become part of the first line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Section* current = nullptr;
    // Keyed by index, not pointer, because GetSection's push_back can move the sections in memory.
    std::unordered_map<size_t, std::unordered_set<std::string>> seen; // keys per section index
    size_t pos = 0;
    while (pos < text.size()) {
        // Lines end with LF, CR LF or a lone CR, so no value holds a line break.
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        // For "a\r\nb" the first line ends at '\r' and pos skips the '\n', so no empty line
        // appears between; a lone '\r' or '\n' ends a line by itself.
        if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
        std::string_view t = TrimView(line);
        std::vector<Entry>& target = current ? current->Entries : FPreamble;
        // The untrimmed line is kept, so indentation of comments survives a rewrite.
        if (t.empty() || t.front() == ';' || t.front() == '#') {
            target.push_back({"", "", std::string(line)});
            continue;
        }
        if (t.front() == '[') {
            // Without ']' the rest of the line is the name, so "[Main" opens "Main". A header
            // repeated in any case reopens the existing section, and its keys merge there.
            size_t close = t.find(']');
            std::string_view raw = t.substr(1, close == std::string_view::npos ? t.size() - 1 : close - 1);
            std::string_view name = TrimView(raw);
            // A name of blanks only is a name of its own (the recent files
            // live in the section "[ ]").
            current = &GetSection(name.empty() ? raw : name);
            continue;
        }
        size_t eq = t.find('=');
        // A line like "=x" has no key and is kept as a raw line.
        if (eq == std::string_view::npos || eq == 0) {
            target.push_back({"", "", std::string(line)}); // not a key: kept as it was
            continue;
        }
        std::string_view key = TrimView(t.substr(0, eq));
        // A key before any header creates the section "", which ToText writes as "[]"; later
        // comments also land there.
        if (!current) current = &GetSection("");
        // A repeated key: the first one wins when reading (as the system INI
        // reader does); the later lines are dropped on rewrite.
        std::string lower(key);
        for (auto& c : lower) c = Lower(c);
        // "Width=1" then "width=2" in one section keeps only Width=1, while the same key in
        // another section is counted separately.
        if (seen[size_t(current - FSections.data())].insert(lower).second)
            current->Entries.push_back({std::string(key), DecodeValue(t.substr(eq + 1)), ""});
    }
}

std::string TIniFile::ToText() const {
    std::string out;
    // Every line ends with "\n" whatever ending the input used; each section writes its header, so
    // the unnamed one is written as "[]".
    for (auto& e : FPreamble) out += e.Raw + "\n";
    for (auto& s : FSections) {
        out += "[" + s.Name + "]\n";
        for (auto& e : s.Entries) {
            if (e.Key.empty()) out += e.Raw + "\n";
            else out += e.Key + "=" + EncodeValue(e.Value) + "\n";
        }
    }
    return out;
}

void TIniFile::SaveToFile(const std::string& path) const {
    // A temporary file beside the target, flushed, then renamed over it: the
    // old file stays whole until the new one is complete.
    std::string text = ToText();
    // The temporary name sits beside the target, so the rename stays in one directory.
    std::string tmp = path + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) RaiseError("Cannot write file: " + path);
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    // close is evaluated before ok, so it runs even after a failed write.
    ok = ::close(fd) == 0 && ok;
    if (ok) {
        // mkstemp makes the file private; keep the old file's mode, or the usual one.
        struct stat st {};
        ::chmod(tmp.c_str(), ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
        // A chmod failure is not checked; the rename decides the outcome.
        ok = std::rename(tmp.c_str(), path.c_str()) == 0;
    }
    if (!ok) {
        std::remove(tmp.c_str());
        RaiseError("Cannot write file: " + path);
    }
}

const TIniFile::Section* TIniFile::FindSection(std::string_view name) const {
    // First match in file order; the two overloads differ only in constness.
    for (auto& s : FSections)
        if (SameText(s.Name, name)) return &s;
    return nullptr;
}

TIniFile::Section* TIniFile::FindSection(std::string_view name) {
    for (auto& s : FSections)
        if (SameText(s.Name, name)) return &s;
    return nullptr;
}

TIniFile::Section& TIniFile::GetSection(std::string_view name) {
    if (Section* s = FindSection(name)) return *s;
    // The new section keeps the caller's spelling; push_back may reallocate and invalidate earlier
    // Section pointers.
    FSections.push_back({std::string(name), {}});
    return FSections.back();
}

bool TIniFile::SectionExists(std::string_view section) const { return FindSection(section) != nullptr; }

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    return Value(section, key).has_value();
}

std::optional<std::string> TIniFile::Value(std::string_view section, std::string_view key) const {
    const Section* s = FindSection(section);
    if (!s) return std::nullopt;
    // Raw lines have an empty Key and are skipped; the first matching key gives the value.
    for (auto& e : s->Entries)
        if (!e.Key.empty() && SameText(e.Key, key)) return e.Value;
    return std::nullopt;
}

std::vector<std::string> TIniFile::Sections() const {
    std::vector<std::string> r;
    // Names in order of first appearance, including "" when keys came before any header.
    for (auto& s : FSections) r.push_back(s.Name);
    return r;
}

std::vector<std::string> TIniFile::Keys(std::string_view section) const {
    std::vector<std::string> r;
    if (const Section* s = FindSection(section))
        for (auto& e : s->Entries)
            if (!e.Key.empty()) r.push_back(e.Key);
    return r;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, const std::string& def) const {
    auto v = Value(section, key);
    return v ? *v : def;
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
    auto v = Value(section, key);
    if (!v) return def;
    auto n = ParseInt(*v);
    // A value beyond the int range, e.g. 3000000000, gives def rather than a truncated number.
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()) return def;
    return int(*n);
}

double TIniFile::ReadFloat(std::string_view section, std::string_view key, double def) const {
    auto v = Value(section, key);
    if (!v) return def;
    auto n = ParseFloat(*v);
    // isfinite rejects infinity and NaN even when they parse.
    return n && std::isfinite(*n) ? *n : def;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    auto v = Value(section, key);
    if (!v) return def;
    auto b = ParseBool(*v);
    return b ? *b : def;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    Section& s = GetSection(section);
    // An existing key keeps its first spelling and position; only the value changes.
    for (auto& e : s.Entries)
        if (!e.Key.empty() && SameText(e.Key, key)) {
            e.Value = std::string(value);
            return;
        }
    // New keys go after the last key, before trailing blank lines.
    size_t at = s.Entries.size();
    while (at > 0 && s.Entries[at - 1].Key.empty() && TrimView(s.Entries[at - 1].Raw).empty()) --at;
    s.Entries.insert(s.Entries.begin() + std::ptrdiff_t(at), Entry{std::string(key), std::string(value), ""});
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, IntToStr(value));
}

void TIniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
    // NaN or infinity is stored as 0, which ReadFloat then reads back as a number.
    WriteString(section, key, FloatToStr(std::isfinite(value) ? value : 0.0, 15));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    Section* s = FindSection(section);
    if (!s) return;
    // Every matching key is removed, while raw lines stay and the section remains even if empty.
    std::erase_if(s->Entries, [&](const Entry& e) { return !e.Key.empty() && SameText(e.Key, key); });
}

void TIniFile::EraseSection(std::string_view section) {
    // Removes every section of that name with its comments; the preamble is untouched.
    std::erase_if(FSections, [&](const Section& s) { return SameText(s.Name, section); });
}

} // namespace orlenza
