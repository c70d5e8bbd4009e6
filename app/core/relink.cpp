#include "core/relink.h"

#include "core/catalogue.h"
#include "core/catalogue_scanner.h"
#include "core/document.h"
#include "core/page.h"
#include "shapes/bitmap_shape.h"

#include <map>
#include <set>

namespace orlenza {

std::string PhotoFolderOf(const std::string& path) {
    std::string p = path;
    for (char& c : p)
        if (c == '\\') c = '/'; // names from older projects
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string("./") : p.substr(0, slash + 1);
}

namespace {

std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsMissing(TdtpBitmapResource& r) {
    if (r.Storage() != rsExternal) return false;
    const std::string& name = r.FileName();
    // A name that is only an extension belongs to an image made in memory.
    if (name.empty() || name[0] == '.') return false;
    for (const std::string& c : ResourceFileCandidates(name, r.RelativeFileName()))
        if (RegularFileExists(c)) return false;
    return true;
}

void Collect(TdtpShape& parent, int page, std::vector<TMissingPhoto>& out) {
    for (int i = 0; i < parent.ShapeCount(); ++i) {
        TdtpShape* s = parent.GetShape(i);
        if (!s) continue;
        if (auto* b = dynamic_cast<TdtpBitmapShape*>(s)) {
            if (IsMissing(b->Image())) {
                TMissingPhoto m;
                m.Photo = b;
                m.Page = page;
                m.FileName = b->Image().FileName();
                m.Expected = b->Image().SourceFingerprint();
                out.push_back(std::move(m));
            }
        } else if (s->ShapeCount() > 0) {
            Collect(*s, page, out);
        }
    }
}

bool Under(const std::string& path, const std::string& root) {
    return root.empty() || path.compare(0, root.size(), root) == 0;
}

// Whether a file is the one the photo had: same size and first bytes when
// those are known, else any file of that name.
bool Fits(const std::string& path, const TFileFingerprint& expected) {
    if (!RegularFileExists(path)) return false;
    if (!expected.Known()) return true;
    // The size rules most files out without reading them.
    if (FileStampOf(path).Size != expected.Size) return false;
    TFileFingerprint f;
    return FileFingerprintOf(path, f) && f == expected;
}

} // namespace

std::vector<TMissingPhoto> FindMissingPhotos(TdtpDocument& doc) {
    std::vector<TMissingPhoto> out;
    for (int p = 0; p < doc.PageCount(); ++p) {
        TdtpPage* page = doc.Pages(p);
        page->LoadPageAsNeeded();
        Collect(*page, p, out);
    }
    return out;
}

int LocateMovedPhotos(std::vector<TMissingPhoto>& missing, TCatalogue& catalogue, const std::string& searchRoot) {
    std::string root = searchRoot;
    if (!root.empty() && root.back() != '/') root += '/';
    // Every file of the right name that fits each photo.
    std::vector<std::vector<std::string>> fits(missing.size());
    for (size_t i = 0; i < missing.size(); ++i) {
        TMissingPhoto& m = missing[i];
        m.Found.clear();
        m.Ambiguous = false;
        const std::vector<TFileRecord> named = catalogue.FindFilesNamed(NameOf(m.FileName));
        m.Candidates = int(named.size());
        for (const TFileRecord& r : named) {
            if (!Under(r.Path, root)) continue;
            if (Fits(r.Path, m.Expected)) fits[i].push_back(r.Path);
        }
    }
    // Where each old folder went, from the photos that fit one file only.
    std::map<std::string, std::map<std::string, int>> votes;
    for (size_t i = 0; i < missing.size(); ++i)
        if (fits[i].size() == 1) ++votes[PhotoFolderOf(missing[i].FileName)][PhotoFolderOf(fits[i][0])];
    auto movedTo = [&](const std::string& oldFolder) -> std::string {
        auto it = votes.find(oldFolder);
        if (it == votes.end()) return {};
        std::string best;
        int most = 0;
        for (auto& [folder, n] : it->second)
            if (n > most) {
                best = folder;
                most = n;
            }
        return best;
    };
    int found = 0;
    for (size_t i = 0; i < missing.size(); ++i) {
        TMissingPhoto& m = missing[i];
        const std::string oldFolder = PhotoFolderOf(m.FileName), newFolder = movedTo(oldFolder);
        if (!newFolder.empty()) {
            // The folder its neighbours went to comes first: a copy elsewhere
            // does not make the move ambiguous, and a file the catalogue has
            // not seen yet is still found there.
            const std::string there = newFolder + NameOf(m.FileName);
            if (Fits(there, m.Expected)) {
                m.Found = there;
                ++found;
                continue;
            }
        }
        if (fits[i].size() == 1) {
            m.Found = fits[i][0];
            ++found;
        } else if (fits[i].size() > 1) {
            // Identical copies are all the same photo: take the first.
            m.Ambiguous = !m.Expected.Known();
            if (!m.Ambiguous) {
                m.Found = fits[i][0];
                ++found;
            }
        }
    }
    return found;
}

int RelinkPhotos(TdtpDocument& doc, const std::vector<TMissingPhoto>& missing) {
    int n = 0;
    for (const TMissingPhoto& m : missing) {
        if (m.Found.empty() || !m.Photo) continue;
        m.Photo->Image().Relink(m.Found);
        if (auto* crop = dynamic_cast<TdtpCropBitmap*>(m.Photo)) {
            crop->TurnExternalImage();
            crop->SetPlaceholderVisible(crop->IsEmpty());
        }
        m.Photo->Regenerate();
        // Marks the shape and its page changed: the page is written anew.
        m.Photo->Changed();
        ++n;
    }
    if (n > 0) doc.SetModified(true);
    return n;
}

} // namespace orlenza
