/*
 * Converts binary data to and from XML text (Base64 and BinHex) and keeps a bitmap inside an XML
 * element. Writing takes the bitmap's 32-bit BMP stream form, splits it into 4 planes, packs it
 * with HCK and stores it as Base64 beside the unpacked and packed sizes. Reading reverses these
 * steps, checks the sizes against the decoded bytes before unpacking, and accepts either a 4-plane
 * 32-bit form or a 3-plane 24-bit BMP.
 */
#include "images/inline_bitmap.h"

#include "base/base64.h"

#include "base/error.h"
#include "base/numbers.h"
#include "images/image_codecs.h"

namespace orlenza {

namespace {
const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Largest unpacked inline form we accept: a bitmap at the pixel cap plus headers.
constexpr uint64_t kMaxInlineBytes = uint64_t(kMaxBitmapPixels) * 4 + 1024;
} // namespace

std::string XmlBase64Encode(TByteSpan d) {
    return Base64Encode(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()), 0);
}

// Lenient where files of older versions may differ (missing padding, non-zero
// spare bits); the clipboard uses the strict Base64Decode instead.
TBytes XmlBase64Decode(std::string_view t) {
    // Byte-to-sextet table: -1 marks every byte outside the alphabet, so a single lookup rejects
    // stray characters.
    int8_t map[256];
    std::fill(std::begin(map), std::end(map), int8_t(-1));
    for (int i = 0; i < 64; ++i) map[uint8_t(kB64[i])] = int8_t(i);
    TBytes out;
    out.reserve(t.size() / 4 * 3 + 3);
    // Only the low bits + 8 bits of acc are ever read, so high bits shifted out over a long input
    // do no harm.
    uint32_t acc = 0;
    int bits = 0, pad = 0;
    for (char ch : t) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        if (c == '=') {
            ++pad;
            continue;
        }
        // Any data character after "=" means the padding was misplaced.
        if (pad || map[c] < 0) RaiseError("Invalid Base64 data");
        acc = (acc << 6) | uint32_t(map[c]);
        bits += 6;
        // Example: "QQ" gives 12 bits, so one byte (65) is emitted and the 4 spare bits are
        // dropped without being checked to be zero.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t(acc >> bits));
        }
    }
    // Missing padding is accepted; only more than two "=" is refused.
    if (pad > 2) RaiseError("Invalid Base64 data");
    return out;
}

std::string XmlBinHexEncode(TByteSpan d) {
    static const char hex[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(d.size() * 2);
    for (uint8_t b : d) {
        s += hex[b >> 4];
        s += hex[b & 15];
    }
    return s;
}

TBytes XmlBinHexDecode(std::string_view t) {
    TBytes out;
    out.reserve(t.size() / 2);
    int hi = -1;
    for (char ch : t) {
        int v;
        if (ch >= '0' && ch <= '9') v = ch - '0';
        else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
        else if (ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t') continue;
        else RaiseError("Invalid BinHex data");
        if (hi < 0) hi = v;
        else {
            out.push_back(uint8_t(hi * 16 + v));
            hi = -1;
        }
    }
    // An odd number of digits leaves half a byte, which is refused.
    if (hi >= 0) RaiseError("Invalid BinHex data");
    return out;
}

void WriteInlineBitmap(TXmlNode parent, const char* name, const TBitmap32& bmp) {
    TBytes form = EncodeBmp32(bmp);
    TBytes packed = HckPack(PlanesSplit(form, 4));
    TXmlNode n = parent.append_child(name);
    // SourceSize is the unpacked length that ReadInlineBitmap hands to HckUnpack as the expected
    // size.
    WriteInt(n, "SourceSize", int64_t(form.size()));
    WriteInt(n, "CompressedSize", int64_t(packed.size()));
    WriteString(n, "Buffer", XmlBase64Encode(packed));
}

void ReadInlineBitmap(TXmlNode node, TBitmap32& out) {
    if (!node) RaiseError("Inline bitmap missing");
    const int64_t source = ReadInt(node, "SourceSize", -1);
    const int64_t compressed = ReadInt(node, "CompressedSize", -1);
    TBytes buf = XmlBase64Decode(ReadString(node, "Buffer"));
    // Both sizes are checked before unpacking: a forged SourceSize above the pixel cap is refused,
    // and CompressedSize may not claim more bytes than the Buffer holds; any extra decoded bytes
    // are ignored.
    if (source <= 0 || uint64_t(source) > kMaxInlineBytes || compressed < 0 || uint64_t(compressed) > buf.size())
        RaiseError("Inline bitmap is corrupted");
    TBytes unpacked = HckUnpack(TByteSpan(buf.data(), size_t(compressed)), size_t(source));
    // Stride 4 is tried first, so our own 32-bit form keeps its alpha as stored; the generic
    // decoder is the fallback.
    for (size_t stride : {size_t(4), size_t(3)}) {
        TBytes form = PlanesJoin(unpacked, stride);
        if (form.size() < 2 || form[0] != 'B' || form[1] != 'M') continue;
        if (stride == 4 && DecodeBmp32Exact(form, out)) return;
        // A failed decode lands in tmp only, leaving out untouched, and the next stride is tried.
        try {
            TBitmap32 tmp;
            codec::DecodeBmp(form, &tmp);
            out.SwapPixels(tmp);
            return;
        } catch (const EdtpError&) {
        }
    }
    RaiseError("Inline bitmap is corrupted");
}

} // namespace orlenza
