#pragma once
// The XML files that travel with a library picture: effect styles (".qvs",
// root "Stylik"), text effects (".tfx", root "TekstEfekt") and objects files
// (".ols", root "NowyShape"). Each is plain XML (at the first byte or after a
// UTF-8 byte-order mark) or a zlib stream of that XML; the root element may
// be missing (an objects file holds the shape's elements one after another),
// in which case the text is read as the content of the expected root.
//
// The bytes come from the user's folders and from drops: they are untrusted.
// Sizes are capped before reading and inflating, nesting is bounded, and a
// damaged file raises EdtpError naming the file; nothing is half-read.
#include "base/xmlcodec.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orlenza {

constexpr const char* kStyleRoot = "Stylik";
constexpr const char* kTextEffectRoot = "TekstEfekt";
constexpr const char* kObjectsRoot = "NowyShape";

// Largest companion file read, and the most its XML may unpack to.
constexpr int64_t kMaxCompanionFile = int64_t(64) << 20;
constexpr int64_t kMaxCompanionXml = int64_t(256) << 20;
// Deepest element nesting accepted below the root (loading recurses).
constexpr int kMaxCompanionDepth = 128;

// The companion of a library picture: its name with the real suffix replaced
// ("a.jpeg" -> "a.msk", "b.png" -> "b.qvs").
std::string CompanionOf(const std::string& pictureFile, const char* ext);

// Parses companion bytes into doc and returns the root element, named
// rootName whatever the file had (a root of another name is wrapped, a file
// without one gets it). Raises EdtpError "The file is damaged: <what>" with
// what = the name given for messages.
TXmlNode ParseCompanionXml(std::string_view bytes, const char* rootName, pugi::xml_document& doc,
                           const std::string& what = "companion file");

// Reads a whole companion file (refusing one larger than kMaxCompanionFile)
// and parses it as above. Raises "File does not exist: %s" for a missing one.
TXmlNode LoadCompanionFile(const std::string& fileName, const char* rootName, pugi::xml_document& doc);

} // namespace orlenza
