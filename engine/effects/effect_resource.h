#pragma once
// The resources an effect owns (a texture's picture, a frame's picture, a
// bitmap mask's image) and the document they live in. A resource finds its
// archive and asks for missing files through its context; an effect's
// context looks the document up through the effect's shape on every use, so
// an effect that moves to another shape or document (pasting, undo) needs no
// notice. Effects forward AddArchiveResourceNames and RenameArchiveResources
// to their resources, which is how the streams of their pictures travel with
// the shape's archive resources through copy, paste, undo and redo.
#include "images/resource.h"

#include <map>
#include <string>
#include <vector>

namespace orlenza {

class TdtpEffect;

class TEffectResourceContext : public TdtpResourceContext {
public:
    explicit TEffectResourceContext(const TdtpEffect& effect) : FEffect(effect) {}
    TsdStorage* Archive() override;
    bool LocateFilename(std::string& AName) override;

private:
    const TdtpEffect& FEffect;
};

// A resource's archive stream pointed at its new name when it was renamed.
void RenameResourceStream(TdtpResource& resource, const std::map<std::string, std::string>& oldToNew);

} // namespace orlenza
