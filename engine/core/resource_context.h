#pragma once
// The document as the resource store sees it: the archive that holds resource
// streams and the lookup of missing files. Every owner of a resource inside a
// document (photo shapes, mask and frame effects, the default background)
// hands one of these to its resources.
#include "images/resource.h"

namespace orlenza {

class TdtpDocument;

class TDocumentResourceContext : public TdtpResourceContext {
public:
    TdtpDocument* Doc = nullptr;
    TsdStorage* Archive() override;
    bool LocateFilename(std::string& AName) override;
    bool DeferExternalStreams() override;
};

} // namespace orlenza
