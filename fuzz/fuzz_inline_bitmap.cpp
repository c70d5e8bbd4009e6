// Inline bitmap blocks of XML: the sizes, the Base64 buffer, unpacking,
// rejoining the planes and reading the BMP form. The input is either an XML
// element (text) or, after a 0 byte, two sizes and a raw packed buffer.
#include "base/error.h"
#include "images/inline_bitmap.h"

#include <cstring>

using namespace orlenza;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pugi::xml_document doc;
    TXmlNode node;
    if (size > 9 && data[0] == 0) {
        uint32_t src, comp;
        std::memcpy(&src, data + 1, 4);
        std::memcpy(&comp, data + 5, 4);
        if (src > (1u << 24)) return 0;
        node = doc.append_child("Bitmap");
        WriteInt(node, "SourceSize", src);
        WriteInt(node, "CompressedSize", comp);
        WriteString(node, "Buffer", XmlBase64Encode(TByteSpan(data + 9, size - 9)));
    } else {
        if (!doc.load_buffer(data, size, pugi::parse_default & ~pugi::parse_escapes)) return 0;
        node = doc.first_child();
        if (ReadInt(node, "SourceSize", 0) > (int64_t(1) << 24)) return 0;
    }
    try {
        TBitmap32 b;
        ReadInlineBitmap(node, b);
    } catch (const EdtpError&) {
    }
    return 0;
}
