#pragma once
// Relinking moved photos. A photo kept outside the project (external
// storage) whose file is no longer where the project says is looked up in
// the library catalogue by its file name; a candidate counts only when its
// size and the hash of its first bytes are those recorded when the project
// was last saved (projects saved before the record was kept are matched by
// name alone, and only when the name is unique). Photos that moved together
// are found together: once one is found in its new folder, the others of
// its old folder are looked for there first. Relinking changes only where
// the file is read from: crops, sizes and effects stay.
#include "images/resource.h"

#include <string>
#include <vector>

namespace orlenza {

class TdtpDocument;
class TdtpBitmapShape;
class TCatalogue;

struct TMissingPhoto {
    TdtpBitmapShape* Photo = nullptr;
    int Page = 0;                 // 0-based
    std::string FileName;         // as the project names it
    TFileFingerprint Expected;    // unknown for older projects
    std::string Found;            // the new path, or empty
    int Candidates = 0;           // files of that name looked at
    bool Ambiguous = false;       // several files fit and nothing told them apart
};

// The external photos of every page (loaded on demand) whose file cannot be
// found, in page order.
std::vector<TMissingPhoto> FindMissingPhotos(TdtpDocument& doc);

// Looks every missing photo up in the catalogue; with searchRoot, only
// files below that folder count. Fills Found, Candidates and Ambiguous.
// Returns how many were found.
int LocateMovedPhotos(std::vector<TMissingPhoto>& missing, TCatalogue& catalogue, const std::string& searchRoot = {});

// Points every found photo at its new file (crops kept) and shows it; the
// document is marked modified. Returns how many were relinked.
int RelinkPhotos(TdtpDocument& doc, const std::vector<TMissingPhoto>& missing);

// The folder part of a path (ending with '/').
std::string PhotoFolderOf(const std::string& path);

} // namespace orlenza
