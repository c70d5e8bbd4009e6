/*
 * Reads and writes the per-printer settings files and the key/value record inside them.
 * EncodePrinterSettings lays out the signature, a padding byte, three fixed 2048-byte UTF-16 name
 * slots, a 4-byte length and the text that TPrinterDeviceMode::Serialize makes.
 * DecodePrinterSettings checks the same layout in the same order and rebuilds the record through
 * Parse, which goes through Set, so a record read from a file obeys the same key and value limits
 * as one built in memory. ReadPrinterSettingsFile and WritePrinterSettingsFile add the file
 * handling around the two, and PrinterSettingsFileName picks the path.
 */
#include "core/printer_settings_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <unistd.h>

namespace orlenza {

namespace {

constexpr char kSignature[7] = {6, 'P', 'R', 'N', 'C', 'F', 'G'};
// Names start after the 7 signature bytes and the padding byte, so at 8. The length field follows
// the three name slots at 8 + 3 * 1024 units * 2 bytes = 6152, and its 4 bytes end the 6156-byte
// header.
constexpr size_t kNamesOffset = 8, kLengthOffset = 6152;
// Set enforces these limits on every record, so a parsed file holds at most 64 keys of at most 64
// bytes each, with values of at most 256 bytes.
constexpr size_t kMaxKeys = 64, kMaxKey = 64, kMaxValue = 256;

bool ValidKey(std::string_view k) {
    if (k.empty() || k.size() > kMaxKey) return false;
    for (char c : k)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

bool ValidValue(std::string_view v) {
    if (v.size() > kMaxValue) return false;
    // Bytes below 0x20 include '\n' and '\r', so a value can never break the one-line-per-key
    // layout that Serialize writes; bytes of 0x80 and up pass, so UTF-8 text is kept.
    for (unsigned char c : v)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

// Low byte first, the little-endian order that ReadName reads back.
void PutU16(std::string& out, char16_t c) {
    out += char(c & 0xFF);
    out += char(c >> 8);
}

// A zero-terminated name of kPrinterNameUnits units at p; nullopt when it
// has no terminator or is not valid UTF-16.
std::optional<std::u16string> ReadName(const unsigned char* p) {
    std::u16string s;
    // Only the 1024 units of the slot are read. A slot with no zero unit is refused rather than
    // read on into the next field.
    for (size_t i = 0; i < kPrinterNameUnits; ++i) {
        char16_t c = char16_t(p[2 * i] | (p[2 * i + 1] << 8));
        if (c == 0) {
            // Surrogates must pair up.
            for (size_t k = 0; k < s.size(); ++k) {
                char16_t u = s[k];
                // A high surrogate (D800..DBFF) must be followed by a low one (DC00..DFFF), which
                // is then skipped; a low surrogate on its own fails.
                if (u >= 0xD800 && u < 0xDC00) {
                    if (k + 1 >= s.size() || s[k + 1] < 0xDC00 || s[k + 1] >= 0xE000) return std::nullopt;
                    ++k;
                } else if (u >= 0xDC00 && u < 0xE000) {
                    return std::nullopt;
                }
            }
            return s;
        }
        s += c;
    }
    return std::nullopt;
}

// 64-bit FNV-1a hash of the bytes; it tells apart long printer names that share their first 150
// bytes.
uint64_t Fnv1a(std::string_view s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace

// ---------------------------------------------------------------- device mode

std::optional<std::string> TPrinterDeviceMode::Value(std::string_view key) const {
    // Linear search. Keys are unique because Set replaces an existing key's value and Parse
    // refuses a repeated key.
    for (auto& [k, v] : FValues)
        if (k == key) return v;
    return std::nullopt;
}

std::string TPrinterDeviceMode::Value(std::string_view key, std::string_view def) const {
    auto v = Value(key);
    return v ? *v : std::string(def);
}

std::optional<double> TPrinterDeviceMode::Number(std::string_view key) const {
    auto v = Value(key);
    if (!v || v->empty()) return std::nullopt;
    double d = 0;
    // The whole value must be a number: "1.5" gives 1.5, while "1.5mm" gives nullopt, and "inf" is
    // rejected by the isfinite check.
    auto r = std::from_chars(v->data(), v->data() + v->size(), d);
    if (r.ec != std::errc() || r.ptr != v->data() + v->size() || !std::isfinite(d)) return std::nullopt;
    return d;
}

bool TPrinterDeviceMode::Set(std::string_view key, std::string_view value) {
    if (!ValidKey(key) || !ValidValue(value)) return false;
    for (auto& [k, v] : FValues)
        if (k == key) {
            v = value;
            return true;
        }
    // The cap only stops new keys: replacing the value of an existing key, above, still works when
    // all 64 keys are present.
    if (FValues.size() >= kMaxKeys) return false;
    FValues.emplace_back(std::string(key), std::string(value));
    return true;
}

bool TPrinterDeviceMode::Set(std::string_view key, double value) {
    if (!std::isfinite(value)) return false;
    char buf[64];
    // Without a format, to_chars writes the shortest text that reads back to the same double, so
    // Number returns exactly the stored value; 64 bytes hold any such text.
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return Set(key, std::string_view(buf, size_t(r.ptr - buf)));
}

std::string TPrinterDeviceMode::Serialize() const {
    std::string out;
    // Every line, including the last, ends with '\n', which is the form Parse requires.
    for (auto& [k, v] : FValues) out += k + "=" + v + "\n";
    return out;
}

std::optional<TPrinterDeviceMode> TPrinterDeviceMode::Parse(std::string_view text) {
    TPrinterDeviceMode m;
    size_t pos = 0;
    // Empty text gives an empty record. Otherwise each line is split at its first '=', so a value
    // may itself contain '='.
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) return std::nullopt; // every line ends
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        std::string_view key = line.substr(0, eq);
        if (m.Value(key)) return std::nullopt; // a key once
        // Set's checks reject an empty or bad key, an over-long value or control bytes, and a 65th
        // distinct key.
        if (!m.Set(key, line.substr(eq + 1))) return std::nullopt;
    }
    return m;
}

// ---------------------------------------------------------------- file

std::string PrinterSettingsFileName(const std::string& settingsDir, const std::string& printerName) {
    std::string name = printerName;
    // Example: "Office\Main/..x" becomes "Office1Main1..x", and "..\net" becomes "..1net" and
    // then, after the leading dots, "111net".
    for (char& c : name)
        if (c == '\\' || c == '/' || c == '\0') c = '1';
    // "printer" goes before the name, so its dots cannot hide the file or
    // climb a folder; leading dots are replaced all the same.
    for (char& c : name) {
        if (c != '.') break;
        c = '1';
    }
    // A 200-byte name keeps bytes 0..149, or fewer when byte 150 falls inside a multi-byte UTF-8
    // character, since the cut moves back to a lead byte. It then gets "-" and the 16 hex digits
    // of the hash of the untouched printer name.
    if (name.size() > 150) {
        size_t cut = 150;
        while (cut > 0 && (uint8_t(name[cut]) & 0xC0) == 0x80) --cut; // a whole UTF-8 character
        char hash[20];
        // The 17 characters and the terminator fit the 20-byte buffer.
        std::snprintf(hash, sizeof hash, "-%016llx", static_cast<unsigned long long>(Fnv1a(printerName)));
        name = name.substr(0, cut) + hash;
    }
    std::string dir = settingsDir;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + "printer" + name + ".dat";
}

std::string EncodePrinterSettings(const TPrinterSettings& s) {
    std::string out(kSignature, sizeof kSignature);
    out += '\0'; // padding
    for (const std::u16string* name : {&s.DeviceName, &s.DriverName, &s.PortName}) {
        // At most 1023 units are written, so each slot always keeps a zero terminator for
        // ReadName; longer names are cut.
        size_t n = std::min(name->size(), kPrinterNameUnits - 1);
        // Never cut a surrogate pair in two.
        if (n > 0 && n < name->size() && (*name)[n - 1] >= 0xD800 && (*name)[n - 1] < 0xDC00) --n;
        for (size_t i = 0; i < n; ++i) PutU16(out, (*name)[i]);
        for (size_t i = n; i < kPrinterNameUnits; ++i) PutU16(out, 0);
    }
    std::string block = s.DeviceMode.Serialize();
    // The block length is written as 4 little-endian bytes right after the third name slot, at
    // kLengthOffset.
    uint32_t n = uint32_t(block.size());
    for (int i = 0; i < 4; ++i) out += char((n >> (8 * i)) & 0xFF);
    out += block;
    return out;
}

TPrinterSettings DecodePrinterSettings(std::string_view bytes, const std::string& fileName) {
    // Input shorter than the header would let the fixed-offset reads below run past the bytes.
    if (bytes.size() < kPrinterHeaderSize || std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0)
        throw EInvalidFile(fileName);
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    TPrinterSettings s;
    std::u16string* names[] = {&s.DeviceName, &s.DriverName, &s.PortName};
    for (int k = 0; k < 3; ++k) {
        auto name = ReadName(p + kNamesOffset + size_t(k) * kPrinterNameUnits * 2);
        if (!name) throw EInvalidFile(fileName);
        *names[k] = std::move(*name);
    }
    // Assembled low byte first, as EncodePrinterSettings wrote it.
    uint32_t n = uint32_t(p[kLengthOffset]) | (uint32_t(p[kLengthOffset + 1]) << 8) |
                 (uint32_t(p[kLengthOffset + 2]) << 16) | (uint32_t(p[kLengthOffset + 3]) << 24);
    // The block's length is what the file says, but never more than the
    // bytes present nor than the cap.
    if (n > kMaxDeviceModeSize || n != bytes.size() - kPrinterHeaderSize) throw EInvalidFile(fileName);
    // The length check makes this substring the whole rest of the input, so bytes trailing after
    // the block are refused before reaching here.
    auto mode = TPrinterDeviceMode::Parse(bytes.substr(kPrinterHeaderSize, n));
    if (!mode) throw EInvalidFile(fileName);
    s.DeviceMode = std::move(*mode);
    return s;
}

TPrinterSettings ReadPrinterSettingsFile(const std::string& fileName) {
    std::ifstream f(fileName, std::ios::binary);
    if (!f) throw EFileNoExists(fileName);
    std::string bytes;
    char buf[8192];
    // On the last, partial chunk read returns false, but gcount() is still positive, so those
    // bytes are appended; the loop ends when a read gets nothing. The size check stops an
    // oversized file at most one chunk past the limit instead of reading all of it.
    while (f.read(buf, sizeof buf) || f.gcount() > 0) {
        bytes.append(buf, size_t(f.gcount()));
        if (bytes.size() > kPrinterHeaderSize + kMaxDeviceModeSize) throw EInvalidFile(fileName);
    }
    // A read error, as opposed to the end of the file, is reported the same way as a missing file.
    if (f.bad()) throw EFileNoExists(fileName);
    return DecodePrinterSettings(bytes, fileName);
}

void WritePrinterSettingsFile(const std::string& fileName, const TPrinterSettings& s) {
    std::string bytes = EncodePrinterSettings(s);
    // Writing to a ".part" file and then renaming it over the target means a failed write leaves
    // the old settings file in place.
    std::string temp = fileName + ".part";
    bool ok = false;
    if (FILE* f = std::fopen(temp.c_str(), "wb")) {
        ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // fclose can report a late write error, so its result counts even when fwrite succeeded.
        ok = std::fclose(f) == 0 && ok;
        if (ok) ok = std::rename(temp.c_str(), fileName.c_str()) == 0;
        // Any failure after the temporary file was created removes it.
        if (!ok) ::unlink(temp.c_str());
    }
    if (!ok) throw std::runtime_error("Cannot write " + fileName);
}

} // namespace orlenza
