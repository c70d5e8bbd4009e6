#pragma once
// The effect blob: one effect with the archive streams its resources use, as
// one byte string (the undo step of a deletion carries it). Laid out like a
// shape's binary form, all integers 32-bit little-endian: the number N of
// streams (0 without archive), N times the name (length, UTF-8 bytes) and the
// stream's bytes (length, bytes; 0 when the archive has no such stream), then
// the XML (length, bytes) of a document whose root "effect" holds the
// effect's SaveToXml.
#include <string>

namespace orlenza {

class TdtpEffect;
class TdtpDocument;

std::string MakeEffectBlob(const TdtpEffect& effect, TdtpDocument* doc);

// Checks the blob, writes its non-empty streams into the document's archive
// and loads the XML into the effect (then Prepare). Raises "Binary shape data
// is truncated" or the XML error for malformed bytes; nothing is changed then.
void LoadEffectBlob(TdtpEffect& effect, const std::string& blob, TdtpDocument* doc);

} // namespace orlenza
