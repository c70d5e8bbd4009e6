// Per-printer settings files: the layout, the names that become file names,
// and the checks of an untrusted file.
#include "core/printer_settings_file.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace orlenza;
using orlenza::test::TTempFolder;

namespace {

// Builds settings whose device name mixes a non-ASCII letter, a backslash and a character outside
// the Basic Multilingual Plane, so the UTF-16 encoding must write a surrogate pair and the
// file-name mapping must deal with a separator; the device-mode record holds one text value and
// two numbers.
TPrinterSettings Sample() {
    TPrinterSettings s;
    s.DeviceName = Utf8ToUtf16("Büro\\Laser 𝄞");
    s.DriverName = u"HP LaserJet";
    s.PortName = u"ipp://printer.local/ipp";
    s.DeviceMode.Set("PageSize", "A4");
    s.DeviceMode.Set("Resolution", 600.0);
    s.DeviceMode.Set("MarginLeftMm", 4.5);
    return s;
}

// Reads in binary mode so the comparison with the encoded bytes sees every byte unchanged.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

} // namespace

TEST(PrinterSettingsFile, LayoutAndRoundTrip) {
    TPrinterSettings s = Sample();
    std::string bytes = EncodePrinterSettings(s);
    // The encoding must start with the exact seven-byte header tag; compare returns 0 only when
    // all seven bytes match.
    ASSERT_EQ(bytes.compare(0, 7, "\x06PRNCFG"), 0);
    std::string block = s.DeviceMode.Serialize();
    EXPECT_EQ(block, "PageSize=A4\nResolution=600\nMarginLeftMm=4.5\n");
    // The encoding is a fixed-size header followed directly by the serialized record, with nothing
    // after it.
    ASSERT_EQ(bytes.size(), kPrinterHeaderSize + block.size());
    // Names at 8, 2056, 4104 as UTF-16LE; the block's length at 6152.
    EXPECT_EQ(bytes[8], 'B');
    // Each UTF-16LE unit is two bytes, so an ASCII letter leaves a zero high byte at the next
    // offset.
    EXPECT_EQ(bytes[9], 0);
    EXPECT_EQ(bytes[2056], 'H');
    EXPECT_EQ(bytes[4104], 'i');
    // The length field is little-endian, so this short block's size fits entirely in its first
    // byte.
    EXPECT_EQ(uint8_t(bytes[6152]), block.size());
    // The record starts right after the four-byte length field: 6152 + 4 = 6156.
    EXPECT_EQ(bytes.substr(6156), block);

    TPrinterSettings back = DecodePrinterSettings(bytes, "f");
    EXPECT_EQ(back.DeviceName, s.DeviceName);
    EXPECT_EQ(Utf16ToUtf8(back.DeviceName), "Büro\\Laser 𝄞");
    EXPECT_EQ(back.PortName, s.PortName);
    EXPECT_EQ(back.DeviceMode.Value("PageSize", ""), "A4");
    EXPECT_EQ(back.DeviceMode.Number("Resolution"), 600.0);
    // A text value asked for as a number yields no value rather than a conversion.
    EXPECT_EQ(back.DeviceMode.Number("PageSize"), std::nullopt);

    TTempFolder dir;
    // The file name comes from the device name; the file's bytes must equal the in-memory
    // encoding.
    std::string file = PrinterSettingsFileName(dir.str(), "Büro\\Laser");
    WritePrinterSettingsFile(file, s);
    EXPECT_EQ(ReadFile(file), bytes);
    EXPECT_EQ(ReadPrinterSettingsFile(file).DriverName, u"HP LaserJet");
    // A missing file raises its own error, not the one for a damaged file.
    EXPECT_THROW(ReadPrinterSettingsFile(dir / "printernone.dat"), EFileNoExists);
}

TEST(PrinterSettingsFile, NamesBecomeSafeFileNames) {
    struct {
        const char *name, *file;
    } cases[] = {
        {"Laser", "/s/printerLaser.dat"},
        {"\\\\server\\Laser", "/s/printer11server1Laser.dat"},
        {"../../etc/passwd", "/s/printer111..1etc1passwd.dat"},
        {".hidden", "/s/printer1hidden.dat"},
        {"", "/s/printer.dat"},
    };
    // Worked cases: each backslash or slash becomes '1', and so does a leading dot, while dots
    // after a separator stay, so "../../etc/passwd" gives "111..1etc1passwd"; an empty name leaves
    // just the prefix and extension.
    for (auto& c : cases) EXPECT_EQ(PrinterSettingsFileName("/s", c.name), c.file) << c.name;
    // A trailing slash on the folder is not doubled.
    EXPECT_EQ(PrinterSettingsFileName("/s/", "A"), "/s/printerA.dat");
    // Long names keep a readable start and stay distinct.
    std::string a(400, 'x'), b = a + "y";
    // The names differ only in their 401st character, so the shortened names must still tell them
    // apart.
    std::string fa = PrinterSettingsFileName("/s", a), fb = PrinterSettingsFileName("/s", b);
    EXPECT_NE(fa, fb);
    // Subtracting the three characters of "/s/" leaves the file name itself, which must stay below
    // 200 characters.
    EXPECT_LT(fa.size() - 3, 200u);
    // No separator after the folder: the long name stays one path component.
    EXPECT_EQ(fa.find('/', 3), std::string::npos);
}

// Every damaged file is refused as "not valid"; nothing larger than the
// bytes present or the cap is ever allocated.
TEST(PrinterSettingsFile, DamagedFilesAreRefused) {
    std::string good = EncodePrinterSettings(Sample());
    // Returns a copy of the good encoding with the given bytes written over it at the given
    // offset.
    auto with = [&](size_t at, std::string bytes) {
        std::string b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    std::string longer = good + "x";
    std::string unterminated = good;
    // Sets the low byte of every unit in the first name's 2048-byte field to 'a', so no zero unit
    // remains to end the name.
    for (size_t i = 8; i < 8 + 2048; i += 2) unterminated[i] = 'a';
    std::string loneSurrogate = with(8, std::string("\x00\xD8\x00\x00", 4));
    // Announces a block far larger than the bytes present; decoding must refuse it without
    // allocating that much.
    std::string big = with(6152, std::string("\xFF\xFF\xFF\x7F", 4));
    std::string capped = EncodePrinterSettings({});
    capped.replace(6152, 4, std::string("\x01\x00\x01\x00", 4)); // 65537 bytes announced
    // The announced bytes really follow, so this case fails on the cap alone, not on a short file.
    capped += std::string(65537, 'a');
    const std::string cases[] = {
        "",
        good.substr(0, 100),
        good.substr(0, kPrinterHeaderSize - 1),
        with(0, "\x06PRNCFH"),
        with(0, "\x05PRNCFG"),
        longer,                          // more bytes than the block
        good.substr(0, good.size() - 1), // fewer
        big,
        capped,
        unterminated,
        loneSurrogate,
        with(6156, "Page Size=A4\n"),
        with(6156, "PageSize\n"),
        with(good.size() - 1, "x"), // the last line does not end
    };
    // The index goes into each failure message to name the case that was not refused.
    int i = 0;
    for (const std::string& c : cases) {
        EXPECT_THROW(DecodePrinterSettings(c, "bad.dat"), EInvalidFile) << "case " << i;
        ++i;
    }
    // The error keeps the file name it was given and puts it into its message.
    try {
        DecodePrinterSettings("", "/x/printerA.dat");
    } catch (const EPrinterSetup& e) {
        EXPECT_EQ(e.FileName(), "/x/printerA.dat");
        EXPECT_EQ(std::string(e.what()), "The file /x/printerA.dat is not valid");
    }
    // Keys and values of the record are checked when they are set, too.
    TPrinterDeviceMode m;
    // Set refuses an empty key, a key with '=', a value with a line break and a 300-character
    // value.
    EXPECT_FALSE(m.Set("", "x"));
    EXPECT_FALSE(m.Set("a=b", "x"));
    EXPECT_FALSE(m.Set("Key", "line\nbreak"));
    EXPECT_FALSE(m.Set("Key", std::string(300, 'v')));
    // 64 entries fit; the 65th is refused.
    for (int k = 0; k < 64; ++k) EXPECT_TRUE(m.Set("K" + std::to_string(k), "v"));
    EXPECT_FALSE(m.Set("K64", "v"));
    // Parse refuses a record that repeats a key.
    EXPECT_FALSE(TPrinterDeviceMode::Parse("A=1\nA=2\n"));
}
