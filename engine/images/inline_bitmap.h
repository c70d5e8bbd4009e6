#pragma once
// Binary blocks inside XML: Base64 and BinHex text codecs, and the compressed
// inline bitmap block ("SourceSize", "CompressedSize", "Buffer") that stores
// a bitmap inside an XML element.
#include "base/xmlcodec.h"
#include "images/hck_codec.h"
#include "raster/bitmap32.h"

#include <string>
#include <string_view>

namespace orlenza {

// RFC 4648 alphabet with "=" padding, no line breaks.
std::string XmlBase64Encode(TByteSpan data);
// Ignores white space; raises EdtpError("Invalid Base64 data") for anything
// else that is not part of the alphabet or for misplaced padding.
TBytes XmlBase64Decode(std::string_view text);
// Two hexadecimal digits per byte (upper case when encoding).
std::string XmlBinHexEncode(TByteSpan data);
TBytes XmlBinHexDecode(std::string_view text);

// Writes element `name` under parent: the bitmap's 32-bit BMP stream form
// split into 4 planes, packed, in Base64.
void WriteInlineBitmap(TXmlNode parent, const char* name, const TBitmap32& bmp);
// Reads such an element (the node itself). The unpacked form may be our
// 32-bit BMP (stride 4) or a BMP file of 24 bits (stride 3); both are tried.
// Sizes are checked against the bytes present. Raises EdtpError.
void ReadInlineBitmap(TXmlNode node, TBitmap32& out);

} // namespace orlenza
