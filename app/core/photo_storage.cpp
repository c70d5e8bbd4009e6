#include "core/photo_storage.h"

#include "core/document.h"
#include "images/resource.h"
#include "shapes/bitmap_shape.h"

namespace orlenza {

void ForEachShape(TdtpShape& root, const std::function<void(TdtpShape&)>& fn) {
    fn(root);
    for (size_t i = 0; i < root.ShapeList().size(); ++i) ForEachShape(*root.ShapeList()[i], fn);
}

namespace {

bool SourceFileFound(const TdtpResource& r) {
    if (r.FileName().empty()) return false;
    for (const std::string& c : ResourceFileCandidates(r.FileName(), r.RelativeFileName()))
        if (RegularFileExists(c)) return true;
    return false;
}

// Makes an embedded photo a reference to its file. The copy in memory is
// read again from the file, so it is the file's copy and nothing but the
// reference is written (a copy marked as changed would be embedded again).
// The shape is not refitted to the re-read image: its crop stays.
void MakeReference(TdtpBitmapResource& img) {
    auto afterLoad = std::move(img.OnAfterLoadFromFile);
    img.OnAfterLoadFromFile = nullptr;
    const std::string name = img.FileName(), relative = img.RelativeFileName();
    try {
        img.SetStorage(rsExternal);
        img.LoadFromFile(name, img.DocumentWidth(), img.DocumentHeight(), img.DocumentDpi());
    } catch (...) {
        img.OnAfterLoadFromFile = std::move(afterLoad);
        throw;
    }
    img.SetFileName(name);
    img.SetRelativeFileName(relative);
    img.OnAfterLoadFromFile = std::move(afterLoad);
}

} // namespace

int ApplyPhotoStorage(TdtpDocument& doc, bool external) {
    int keptEmbedded = 0;
    doc.DisableUndo();
    struct EnableAgain {
        TdtpDocument& d;
        ~EnableAgain() { d.EnableUndo(); }
    } again{doc};
    for (int i = 0; i < doc.PageCount(); ++i) {
        TdtpPage* page = doc.Pages(i);
        if (!page || !page->IsLoaded()) continue;
        ForEachShape(*page, [&](TdtpShape& s) {
            auto* photo = dynamic_cast<TdtpBitmapShape*>(&s);
            if (!photo) return;
            bool asReference = external && SourceFileFound(photo->Image());
            if (external && !asReference) ++keptEmbedded;
            TdtpResourceStorage before = photo->Image().Storage();
            bool found = SourceFileFound(photo->Image());
            if (asReference) {
                if (before != rsExternal) MakeReference(photo->Image());
            } else if (before != rsExternal || found || photo->Image().GetMemoryState() != msNone) {
                photo->SetStorage(rsEmbedded);
            }
            // else: a reference whose file cannot be found now (a drive not
            // mounted) and of which no copy is in memory stays a reference;
            // embedding would store an empty image and lose the link for good.
            // A page is written again only when something on it changed.
            if (photo->Image().Storage() != before) photo->Changed();
        });
    }
    return keptEmbedded;
}

} // namespace orlenza
