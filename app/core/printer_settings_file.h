#pragma once
// Per-printer settings files: what the user chose in a printer's settings
// dialog, kept in the settings folder as "printer" + the printer's name +
// ".dat". Layout (little-endian): the signature (length byte 6, "PRNCFG"),
// one padding byte, the device, driver and port names (1024 UTF-16 units
// each, zero-terminated), the length n of the device-mode block and the
// block itself. The block is our own record of the printer's settings
// (TPrinterDeviceMode): "key=value" lines of UTF-8 text.
//
// The files are untrusted: n is checked against the bytes present and a
// cap, names must be terminated and valid UTF-16, the record must parse. No
// Qt here: the reader is fuzzed on its own.
#include "text/utf16.h" // the names go through UTF-16

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orlenza {

// Base of the printer settings errors; the message names the file.
class EPrinterSetup : public std::runtime_error {
public:
    EPrinterSetup(const std::string& message, const std::string& fileName)
        : std::runtime_error(message), FFileName(fileName) {}
    const std::string& FileName() const { return FFileName; }

private:
    std::string FFileName;
};
// The file does not exist (or cannot be read).
class EFileNoExists : public EPrinterSetup {
public:
    explicit EFileNoExists(const std::string& fileName)
        : EPrinterSetup("The file " + fileName + " does not exist", fileName) {}
};
// The file is not a printer settings file, or is damaged.
class EInvalidFile : public EPrinterSetup {
public:
    explicit EInvalidFile(const std::string& fileName)
        : EPrinterSetup("The file " + fileName + " is not valid", fileName) {}
};

constexpr size_t kPrinterNameUnits = 1024;
constexpr size_t kPrinterHeaderSize = 6156;
// Largest device-mode block a file may carry (ours are a few hundred bytes).
constexpr uint32_t kMaxDeviceModeSize = 64 * 1024;

// The printer's settings as key/value pairs, in the order they were set.
class TPrinterDeviceMode {
public:
    // The value of a key, or nullopt.
    std::optional<std::string> Value(std::string_view key) const;
    std::string Value(std::string_view key, std::string_view def) const;
    std::optional<double> Number(std::string_view key) const;
    // Sets (or adds) a key. Keys are 1..64 characters [A-Za-z0-9_]; values
    // at most 256 bytes without line breaks or control characters (anything
    // else is refused: false).
    bool Set(std::string_view key, std::string_view value);
    bool Set(std::string_view key, double value);
    const std::vector<std::pair<std::string, std::string>>& Values() const { return FValues; }
    bool Empty() const { return FValues.empty(); }

    std::string Serialize() const;
    // nullopt when the text is no record of ours (bad lines, keys or values,
    // more than 64 keys).
    static std::optional<TPrinterDeviceMode> Parse(std::string_view text);

private:
    std::vector<std::pair<std::string, std::string>> FValues;
};

struct TPrinterSettings {
    std::u16string DeviceName, DriverName, PortName;
    TPrinterDeviceMode DeviceMode;
};

// "printer" + the name with every "\" and "/" and its leading dots
// replaced by "1" + ".dat", in the settings folder
// (which ends with a separator or is joined with one). Names too long for a
// file name keep their first 150 bytes and get a hash of the whole name.
std::string PrinterSettingsFileName(const std::string& settingsDir, const std::string& printerName);

std::string EncodePrinterSettings(const TPrinterSettings& s);
// Raises EInvalidFile (naming fileName) for anything but a sound file.
TPrinterSettings DecodePrinterSettings(std::string_view bytes, const std::string& fileName);

// Reads a file: EFileNoExists when it is missing, EInvalidFile when it is
// not sound (or larger than a header and the largest block).
TPrinterSettings ReadPrinterSettingsFile(const std::string& fileName);
// Writes beside the target and renames over it; raises std::runtime_error
// ("Cannot write %s") when it cannot.
void WritePrinterSettingsFile(const std::string& fileName, const TPrinterSettings& s);

} // namespace orlenza
