#pragma once
// Objects files (".ols"): one shape (with its children, effects and images)
// saved for reuse, as a zlib stream of the XML its own writer produces under
// an unnamed root: the text is the shape's elements, beginning with its
// "ClassName" element. Plain XML text (after a UTF-8 byte-order mark) is read
// as well. A JPEG preview of the shape lies beside the file.
#include <memory>
#include <string>

#include "core/shape.h"
#include "raster/bitmap32.h"

namespace orlenza {

// The shape's elements as an objects file holds them (uncompressed): a
// byte-order mark, then "<ClassName>...". Images the shape keeps in the
// document archive or in outside files are embedded, so the file stands on
// its own.
std::string ShapeToObjectsXml(const TdtpShape& shape);

// The preview of a shape: the whole shape fitted into width x height
// (aspect kept, centred) on white.
TBitmap32 RenderShapePreview(TdtpShape& shape, int width, int height);

// Writes shape into fileName (zlib, default level) and its 200 x 200 preview
// beside it (CompanionFileName(fileName, ".jpg")). Both are written beside
// their targets and renamed over them. Raises EdtpError ("Cannot write %s").
void SaveObjectsFile(TdtpShape& shape, const std::string& fileName);

// Largest XML text an objects file may unpack to.
constexpr size_t kMaxObjectsXml = size_t(256) << 20;

// A new shape from the bytes of an objects file (compressed or plain): the
// class named by the root's "ClassName", loaded from the root. Raises
// EdtpError ("The objects file is damaged", "Unknown shape class: %s").
std::unique_ptr<TdtpShape> ShapeFromObjectsData(const std::string& data);
std::unique_ptr<TdtpShape> LoadObjectsFile(const std::string& fileName);

} // namespace orlenza
