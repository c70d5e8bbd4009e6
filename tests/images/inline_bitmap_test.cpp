/*
 * Checks the XML text encodings and the inline bitmap blocks kept in XML nodes. Base64 and hex are
 * run against known vectors and malformed input. A bitmap written by WriteInlineBitmap is read
 * back pixel for pixel, and a hand-built older block (24-bit BMP, planes split with stride 3,
 * HckPack, Base64) is read as well. The last test corrupts one field of a good block at a time and
 * expects EdtpError.
 */
#include "images/inline_bitmap.h"

#include "base/error.h"
#include "images/image_codecs.h"

#include <gtest/gtest.h>

using namespace orlenza;

TEST(Base64, KnownVectorsAndErrors) {
    struct Case {
        const char* plain;
        const char* b64;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}};
    for (auto& c : cases) {
        std::string p = c.plain;
        TBytes b(p.begin(), p.end());
        EXPECT_EQ(XmlBase64Encode(b), c.b64);
        EXPECT_EQ(XmlBase64Decode(c.b64), b);
    }
    // Line breaks inside the Base64 text are skipped, but a stray character or data after the
    // padding throws.
    EXPECT_EQ(XmlBase64Decode("Zm9v\nYmE=\r\n"), (TBytes{'f', 'o', 'o', 'b', 'a'}));
    EXPECT_THROW(XmlBase64Decode("Zm9v*"), EdtpError);
    EXPECT_THROW(XmlBase64Decode("Zg==Zg"), EdtpError);
    // Hex comes out in upper case, input of either case is accepted, and an odd digit count
    // throws.
    EXPECT_EQ(XmlBinHexEncode(TBytes{0x00, 0xAB, 0x7f}), "00AB7F");
    EXPECT_EQ(XmlBinHexDecode("00ab7F"), (TBytes{0x00, 0xAB, 0x7f}));
    EXPECT_THROW(XmlBinHexDecode("0"), EdtpError);
}

TEST(InlineBitmap, RoundTripAndToolkitForm) {
    TBitmap32 b(7, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) b.SetPixel(x, y, Color32(uint8_t(x * 30), uint8_t(y * 80), 9, uint8_t(100 + x)));
    pugi::xml_document doc;
    TXmlNode root = doc.append_child("Root");
    WriteInlineBitmap(root, "Bitmap", b);
    TXmlNode n = root.child("Bitmap");
    // SourceSize is the unpacked length: 54 header bytes plus 4 bytes for each of the 21 pixels,
    // 138 in all.
    EXPECT_EQ(ReadInt(n, "SourceSize", 0), 54 + 7 * 3 * 4);
    TBitmap32 back;
    ReadInlineBitmap(n, back);
    ASSERT_EQ(back.Width(), 7);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(back.Pixel(x, y), b.Pixel(x, y));

    // An older block holding a 24-bit BMP file split with stride 3.
    TBitmap32 opaque(5, 2);
    opaque.Clear(Color32(10, 200, 30));
    TBytes form = EncodeBmp24(opaque);
    TBytes packed = HckPack(PlanesSplit(form, 3));
    TXmlNode old = root.append_child("Old");
    WriteInt(old, "SourceSize", int64_t(form.size()));
    WriteInt(old, "CompressedSize", int64_t(packed.size()));
    WriteString(old, "Buffer", XmlBase64Encode(packed));
    ReadInlineBitmap(old, back);
    EXPECT_EQ(back.Width(), 5);
    EXPECT_EQ(back.Pixel(4, 1), Color32(10, 200, 30));
}

TEST(InlineBitmap, SizesAreBoundedByTheData) {
    TBitmap32 b(4, 4);
    b.Clear(0xFF102030u);
    pugi::xml_document doc;
    TXmlNode root = doc.append_child("Root");
    WriteInlineBitmap(root, "Bitmap", b);
    TXmlNode n = root.child("Bitmap");
    struct Case {
        const char* field;
        const char* value;
    } cases[] = {{"SourceSize", "999999999999"}, {"SourceSize", "-4"}, {"SourceSize", "10"},
                 {"CompressedSize", "100000"},   {"CompressedSize", "-1"}, {"Buffer", "!!"}};
    for (auto& c : cases) {
        pugi::xml_document d2;
        d2.append_copy(n);
        TXmlNode m = d2.first_child();
        m.child(c.field).text().set(c.value);
        TBitmap32 out;
        EXPECT_THROW(ReadInlineBitmap(m, out), EdtpError) << c.field << "=" << c.value;
    }
}
