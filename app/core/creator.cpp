/*
 * Builds a new project from a template: CreateFromTemplate empties the document, loads the
 * template, opens its first page, puts an optional background picture under everything and then
 * fills the page's "Photo" shapes. ShuffleOrder turns a seed into a repeatable photo order.
 * PhotoShapes collects the target shapes by name in page order, and PlacePhotos reads all chosen
 * photos in one import call before changing any shape. The background goes in first; the photo
 * shapes are found by name afterwards, so the inserted shape at index 0 does not shift the match.
 */
#include "core/creator.h"

#include "base/error.h"
#include "core/document.h"
#include "core/page.h"
#include "core/place_items.h"
#include "project/project_file.h"
#include "images/resource.h"
#include "shapes/bitmap_shape.h"

#include <memory>
#include <random>

namespace orlenza {

// n <= 0 gives an empty order and n == 1 gives {0}. Because j is drawn strictly below k, every
// swap moves p[k] to an earlier slot, so for n >= 2 no photo keeps its own position.
std::vector<int> ShuffleOrder(int n, uint32_t seed) {
    std::vector<int> p;
    for (int i = 0; i < n; ++i) p.push_back(i);
    // A fixed generator and our own range reduction: the same seed gives the
    // same order on every build (std::uniform_int_distribution may differ).
    std::mt19937 rng(seed);
    for (int k = n - 1; k > 0; --k) {
        // Maps a 32-bit draw onto [0, k) by scaling: the product fits in 64 bits and the shift
        // leaves a value below k. For example, k = 3 and a draw of 0x80000000 gives j = 1.
        int j = int(uint64_t(rng()) * uint64_t(k) >> 32);
        std::swap(p[size_t(k)], p[size_t(j)]);
    }
    return p;
}

// The cast keeps only bitmap shapes, and the name must be exactly "Photo".
std::vector<TdtpBitmapShape*> PhotoShapes(const TdtpPage& page) {
    std::vector<TdtpBitmapShape*> out;
    for (int i = 0; i < page.ShapeCount(); ++i)
        if (auto* s = dynamic_cast<TdtpBitmapShape*>(page.GetShape(i)); s && s->Name() == "Photo") out.push_back(s);
    return out;
}

std::vector<std::string> PlacePhotos(TdtpDocument& doc, const std::vector<std::string>& photos,
                                     const std::vector<int>& order, bool external) {
    std::vector<std::string> failed;
    TdtpPage* page = doc.CurrentPage();
    if (!page) return failed;
    std::vector<TdtpBitmapShape*> shapes = PhotoShapes(*page);
    // The photos that find a place, read and reduced for the page several at
    // once before any shape changes.
    std::vector<std::string> files;
    std::vector<TdtpBitmapShape*> targets;
    // Pairs the i-th "Photo" shape with photos[order[i]] and stops at the shorter of the two
    // lists. An order entry outside the photo list skips its shape, which keeps the template's
    // picture.
    for (size_t i = 0; i < shapes.size() && i < order.size(); ++i) {
        int k = order[i];
        if (k < 0 || size_t(k) >= photos.size()) continue;
        files.push_back(photos[size_t(k)]);
        targets.push_back(shapes[i]);
    }
    const float w = page->PageWidth(), h = page->PageHeight(), dpi = doc.RenderDPI();
    // The loop below reads imported[i] for targets[i] and files[i], so it relies on one result per
    // file, in the same order.
    std::vector<TImportedFile> imported = ImportFilesForResources(files, w, h, dpi);
    for (size_t i = 0; i < targets.size(); ++i) {
        // A photo with an error text or no bytes is reported, and its shape is not touched.
        if (!imported[i].Error.empty() || imported[i].Bytes.empty()) {
            failed.push_back(files[i]);
            continue;
        }
        TdtpBitmapShape* s = targets[i];
        auto* crop = dynamic_cast<TdtpCropBitmap*>(s);
        // The adapt flag is remembered and switched off while loading so the template's box keeps
        // its size. It is restored afterwards, with the crop reset to the default for the new
        // picture.
        const bool adapt = crop && crop->AdaptAspectToImage();
        // The template's box stays: the photo is cropped into it.
        if (crop) crop->SetAdaptAspectToImage(false);
        s->SetStorage(external ? rsExternal : rsEmbedded);
        s->Image().LoadFromImported(imported[i], w, h, dpi);
        // Drops this entry's buffer once it has been loaded; the other entries stay until the
        // function returns.
        imported[i].Bytes = {};
        if (crop) {
            crop->SetCropRect(crop->GetDefaultCropRect());
            crop->SetAdaptAspectToImage(adapt);
        }
        s->Regenerate();
        s->Changed();
    }
    return failed;
}

// Does nothing when the document has no current page.
void PutBackground(TdtpDocument& doc, const std::string& file, bool external) {
    TdtpPage* page = doc.CurrentPage();
    if (!page) return;
    auto shape = std::make_unique<TdtpCropBitmap>();
    shape->SetName("BackGr");
    shape->SetStorage(external ? rsExternal : rsEmbedded);
    shape->SetDocBounds(0, 0, page->PageWidth(), page->PageHeight());
    // Read first: a picture that cannot be read leaves the page as it was.
    shape->Image().LoadFromFile(file, page->PageWidth(), page->PageHeight(), doc.RenderDPI());
    // Raises before any page change, so a file that is not a picture leaves the page as it was.
    if (shape->Image().IsEmpty()) RaiseError("File is not a picture: " + file);
    LockAsPageCover(*shape);
    // Only a "BackGr" at index 0 is replaced; a shape of that name at any other index stays.
    if (page->ShapeCount() > 0 && page->GetShape(0)->Name() == "BackGr") doc.ShapeDelete(0);
    doc.ShapeInsert(0, std::move(shape));
    // Placed at the page's corner after insertion (inserting may fit the box).
    TdtpShape* back = doc.Shapes(0);
    back->SetDocBounds(0, 0, page->PageWidth(), page->PageHeight());
    if (auto* crop = dynamic_cast<TdtpCropBitmap*>(back)) crop->SetCropRect(crop->GetDefaultCropRect());
    back->Changed();
}

std::vector<std::string> CreateFromTemplate(TdtpDocument& doc, const TCreateOptions& o) {
    doc.ClearSelection();
    // Empties the document first, so the check below counts only the pages the template brought.
    doc.SetPageCount(0);
    LoadProjectFile(doc, o.Template);
    if (doc.PageCount() == 0) RaiseError("The project holds no pages");
    doc.SetCurrentPageIndex(0);
    doc.LoadPage(doc.CurrentPage());
    if (!o.Background.empty()) PutBackground(doc, o.Background, o.External);
    // The same seed and the same photo count give the same placement each time.
    return PlacePhotos(doc, o.Photos, ShuffleOrder(int(o.Photos.size()), o.Seed), o.External);
}

} // namespace orlenza
