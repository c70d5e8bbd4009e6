/*
 * Packs an effect and its archive streams into one byte string and unpacks it. Reading uses the
 * shape binary form's parser. Stream names are listed only when the document has an archive; the
 * effect's XML always comes last.
 */
#include "effects/effect_blob.h"

#include "base/error.h"
#include "base/xmlcodec.h"
#include "core/document.h"
#include "core/shape.h"
#include "effects/effect.h"

#include <vector>

namespace orlenza {

namespace {
void PutInt32(std::string& out, int64_t v) {
    // The value is cut to 32 bits and written low byte first; for example, 258 becomes the bytes
    // 02 01 00 00.
    uint32_t u = uint32_t(v);
    char b[4] = {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char((u >> 24) & 0xFF)};
    out.append(b, 4);
}
void PutBlock(std::string& out, const std::string& bytes) {
    PutInt32(out, int64_t(bytes.size()));
    out += bytes;
}
} // namespace

std::string MakeEffectBlob(const TdtpEffect& effect, TdtpDocument* doc) {
    std::string out;
    std::vector<std::string> names;
    // Names are collected only with a document and an archive, so the loop below dereferences doc
    // only when doc is set.
    if (doc && doc->Archive()) effect.AddArchiveResourceNames(names);
    PutInt32(out, int64_t(names.size()));
    for (const std::string& n : names) {
        PutBlock(out, n);
        // A missing stream is written with length 0, so each name stays paired with a byte block.
        PutBlock(out, doc->ArchiveStreamExists(n) ? doc->ArchiveReadStream(n) : std::string());
    }
    pugi::xml_document x;
    TXmlNode root = XmlNewDocument(x, "effect");
    effect.SaveToXml(root);
    PutBlock(out, XmlToString(x));
    return out;
}

void LoadEffectBlob(TdtpEffect& effect, const std::string& blob, TdtpDocument* doc) {
    // Parsing comes first, so a malformed blob raises before the archive or the effect changes.
    TShapeBinaryForm form = ParseShapeBinaryForm(blob);
    pugi::xml_document x;
    XmlFromString(x, form.Xml);
    TXmlNode root = x.document_element();
    if (!root) RaiseError("XML node is not assigned");
    // Empty names and empty stream bodies are skipped, so streams saved as missing are not
    // created.
    if (doc && doc->Archive())
        for (auto& [name, bytes] : form.Streams)
            if (!name.empty() && !bytes.empty()) doc->ArchiveWriteStream(name, bytes);
    effect.LoadFromXml(root);
    // LoadFromXml only sets fields, so Prepare rebuilds what is derived from them.
    effect.Prepare();
}

} // namespace orlenza
