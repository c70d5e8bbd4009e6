#pragma once
// The project creator's rules, shared by the creator window and
// `orlenza-cli create`: a template's "Photo" shapes take the user's photos in
// a shuffled order, and a chosen background covers the page beneath
// everything.
//
// Photos are matched to the page's "Photo" shapes by their order among the
// "Photo" shapes (the first "Photo" shape takes the first photo of the
// shuffled order), never by shape index, so that frames, cliparts and texts
// between them do not shift the match. Extra photos are left out; extra
// "Photo" shapes keep the template's picture.
#include <cstdint>
#include <string>
#include <vector>

namespace orlenza {

class TdtpDocument;
class TdtpPage;
class TdtpBitmapShape;

// The shuffled order of n photos: p = 0 .. n-1, then for k from n-1 down to 1
// p[k] is swapped with p[j], j uniform in [0, k) (a seeded, repeatable
// sequence for one seed).
std::vector<int> ShuffleOrder(int n, uint32_t seed);

// The page's top-level photo shapes named "Photo", in page order.
std::vector<TdtpBitmapShape*> PhotoShapes(const TdtpPage& page);

// Loads photos[order[i]] into the i-th "Photo" shape of the current page,
// sized for the page at the document's render resolution, the shape keeping
// its own aspect. Returns the photos that could not be read (their shapes
// keep the template's picture).
std::vector<std::string> PlacePhotos(TdtpDocument& doc, const std::vector<std::string>& photos,
                                     const std::vector<int>& order, bool external = false);

// Puts a background picture under the current page's shapes: a photo shape
// named "BackGr" covering the page, at index 0, selectable but not
// resizable, movable or rotatable. A "BackGr" already at index 0 is
// replaced. Raises the image error when the file cannot be read (the page
// is then unchanged).
void PutBackground(TdtpDocument& doc, const std::string& file, bool external = false);

struct TCreateOptions {
    std::string Template;            // a project file
    std::vector<std::string> Photos;
    std::string Background;          // optional
    uint32_t Seed = 0;
    bool External = false;           // photos kept as references to their files
};

// Opens the template into doc (as a new, unnamed project), puts the
// background and places the photos. Returns the photos that could not be
// read. Raises when the template cannot be opened or the background read.
std::vector<std::string> CreateFromTemplate(TdtpDocument& doc, const TCreateOptions& options);

// The creator's page controller: Prior and Next move one page between
// First and Last; Next asks first (the template page refuses without a
// template). Finish is enabled exactly on the last page, Next exactly when
// Finish is not, Prior above the first page.
struct TWizardState {
    int Index = 0, First = 0, Last = 3;
    bool Next(bool allowed) {
        if (!allowed || Index >= Last) return false;
        ++Index;
        return true;
    }
    bool Prior() {
        if (Index <= First) return false;
        --Index;
        return true;
    }
    bool FinishEnabled() const { return Index == Last; }
    bool NextEnabled() const { return !FinishEnabled(); }
    bool PriorEnabled() const { return Index > First; }
};

} // namespace orlenza
