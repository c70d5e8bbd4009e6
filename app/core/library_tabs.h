#pragma once
// The six tabs of the content library: their captions (language constants),
// the settings keys of their folder-tree root and selected folder, their
// default roots, and the list of recently chosen roots per tab.
//
//   tab          sheet     root / folder keys     default root
//   photos       tsPhoto   srphoto / spphoto      the user's Pictures folder
//   frames       tsFrame   srframe / spframe      program folder + "frames"
//   backgrounds  tsBack    srback / spback        program folder + "backgrounds"
//   masks        tsMask    srmask / spmask        program folder + "masks"
//   cliparts     tsClip    srclip / spclip        program folder + "cliparts"
//   text effects tsTextFx  (fixed)                program folder + "textfx"
//
// A stored root that is empty or no longer a folder gives way to the
// default; the text-effects tab always shows its fixed folder.
#include "core/app_folders.h"
#include "core/app_settings.h"

#include <QString>
#include <QStringList>

namespace orlenza {

enum TLibraryTab : int { ltPhotos, ltFrames, ltBackgrounds, ltMasks, ltCliparts, ltTextFx, ltTabCount };

struct TLibraryTabInfo {
    const char* SheetName;        // names the recent-roots file
    const char* CaptionConstant;  // language constant of the caption
    std::string TAppSettings::*Root;   // null for the text-effects tab
    std::string TAppSettings::*Folder; // null for the text-effects tab
    const char* ProgramSubfolder; // null for the photos tab
};

const TLibraryTabInfo& LibraryTabInfo(TLibraryTab tab);

// Folder paths end with '/'.
QString DefaultLibraryRoot(TLibraryTab tab, const TAppFolders& folders);

struct TTabFolders {
    QString Root;   // always an existing folder unless even the default is missing
    QString Folder; // the stored selected folder when it still exists, else the root
};
// The tab's root and selected folder from the settings, with the defaults
// standing in for missing or vanished folders.
TTabFolders ResolveTabFolders(TLibraryTab tab, const TAppSettings& settings, const TAppFolders& folders);
// Stores the tab's root and selected folder into the settings (nothing for
// the text-effects tab).
void StoreTabFolders(TLibraryTab tab, TAppSettings& settings, const QString& root, const QString& folder);

// The tab's recent-roots file: "data/<sheet>.ini" in the settings folder.
QString RecentRootsFile(TLibraryTab tab, const TAppFolders& folders);
// The list; a missing file holds only the current root.
QStringList ReadRecentRoots(TLibraryTab tab, const TAppFolders& folders, const QString& currentRoot);
// A root chosen by the user: vanished folders drop out, the new one comes
// first when it is not yet listed, at most 20 stay; the file is rewritten
// (raises EdtpError when it cannot be). Returns the new list.
QStringList AddRecentRoot(TLibraryTab tab, const TAppFolders& folders, const QString& currentRoot,
                          const QString& newRoot);

} // namespace orlenza
