/*
 * Finds an effect's document through its parent shape at each call. With no parent or no document,
 * Archive gives nullptr and LocateFilename gives false. RenameResourceStream repoints a resource's
 * stream name through an old-to-new map, leaving resources with no archive name alone.
 */
#include "effects/effect_resource.h"

#include "core/document.h"
#include "effects/effect.h"
#include "effects/effect_shape.h"

namespace orlenza {

namespace {
TdtpDocument* DocumentOf(const TdtpEffect& e) { return e.Parent() ? e.Parent()->Document() : nullptr; }
} // namespace

TsdStorage* TEffectResourceContext::Archive() {
    TdtpDocument* doc = DocumentOf(FEffect);
    return doc ? doc->Archive() : nullptr;
}

bool TEffectResourceContext::LocateFilename(std::string& AName) {
    TdtpDocument* doc = DocumentOf(FEffect);
    return doc && doc->LocateFilename(AName);
}

void RenameResourceStream(TdtpResource& resource, const std::map<std::string, std::string>& oldToNew) {
    if (resource.ArchiveName().empty()) return;
    auto it = oldToNew.find(resource.ArchiveName());
    if (it != oldToNew.end()) resource.SetArchiveName(it->second);
}

} // namespace orlenza
