#pragma once
// Where the photos of a project keep their images: inside the project file
// (embedded), or as a reference to the photo's own file ("Storage External").
#include <functional>
#include <string>

namespace orlenza {

class TdtpDocument;
class TdtpShape;

// Gives every photo shape of the loaded pages its storage: a file reference
// when external is asked for and the photo's file can be found, the image
// embedded in the project otherwise (a reference to a missing file would
// lose the photo). A reference whose file cannot be found and of which no
// copy is in memory stays a reference (embedding it would store nothing and
// lose the link). Pages not loaded yet
// keep the form they were saved in.
// No undo is recorded. Returns the number of photos that could not become
// references although external storage was asked for.
int ApplyPhotoStorage(TdtpDocument& doc, bool external);

// Visits a shape and all its descendants.
void ForEachShape(TdtpShape& root, const std::function<void(TdtpShape&)>& fn);

} // namespace orlenza
