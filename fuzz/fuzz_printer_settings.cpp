// Per-printer settings files: whatever the bytes, the reader answers with
// settings or "not valid", and what it accepts is written back byte for byte.
#include "core/printer_settings_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// The reader is compiled into this target (the fuzz build has no application
// libraries); it needs nothing else.
#include "../app/core/printer_settings_file.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orlenza;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TPrinterSettings s;
    try {
        s = DecodePrinterSettings(bytes, "fuzz.dat");
    } catch (const EInvalidFile&) {
        return 0;
    }
    // A sound file is written back exactly as it was (the padding byte aside).
    std::string again = EncodePrinterSettings(s);
    if (again.size() != bytes.size() || again.compare(0, 7, bytes.substr(0, 7)) != 0 ||
        again.compare(8, std::string::npos, bytes.substr(8)) != 0) {
        // Names may hold text after their terminator: only up to it survives.
        TPrinterSettings back = DecodePrinterSettings(again, "again.dat");
        if (back.DeviceName != s.DeviceName || back.DriverName != s.DriverName || back.PortName != s.PortName ||
            back.DeviceMode.Values() != s.DeviceMode.Values())
            std::abort();
    }
    for (auto& [k, v] : s.DeviceMode.Values()) (void)s.DeviceMode.Number(k);
    (void)Utf16ToUtf8(s.DeviceName);
    return 0;
}
