#pragma once
// The template chooser's rules: where each of its modes looks, what it
// lists, what picking an item returns and which files "Delete file" may
// remove. Shared by the chooser window and `orlenza-cli templates`.
//
// Items live in category sub-folders of a mode's root. An item is named by
// its listed file less the extension; its picture is "NAME.jpg" beside it,
// else the preview inside "NAME.olt", else the placeholder picture.
#include <cstdint>
#include <string>
#include <vector>

namespace orlenza {

enum TChooserMode : uint8_t {
    cmNew,      // "nowy": the program's templates, opened as a new project
    cmLoadNew,  // "loadnew": the user's projects, opened
    cmCreator,  // "creator": the user's projects, as the creator's template
    cmStyle,    // "style": the program's objects files
    cmTextures, // "textury": the program's textures
};

struct TChooserModeInfo {
    std::string Root;       // folder whose sub-folders are the categories (ends with '/')
    std::string Pattern;    // extension of the files listed (".jpg", ".olt")
    std::string ResultExt;  // extension of the file a pick returns
    bool LoadFromFile;      // the "Load from file..." button is offered
    bool CanDelete;         // items offer "Delete file"
    int MemoryGroup;        // modes sharing one remembered category
};

TChooserModeInfo ChooserModeInfo(TChooserMode mode, const std::string& programDir, const std::string& documentsDir);
// The mode's name as the windows pass it ("nowy", "loadnew", ...), and back
// (false for an unknown name).
const char* ChooserModeName(TChooserMode mode);
bool ChooserModeFromName(const std::string& name, TChooserMode& mode);

// The category sub-folders of a root, sorted by name (hidden ones left out).
std::vector<std::string> ChooserCategories(const std::string& root);

struct TChooserItem {
    std::string Name;    // file name less extension
    std::string Folder;  // the category folder (ends with '/')
    std::string Preview; // "NAME.jpg" when it exists, else empty
    std::string Project; // "NAME.olt" when it exists, else empty (its preview is inside)
};

// The items of one category folder, sorted by name.
std::vector<TChooserItem> ChooserItems(const TChooserModeInfo& info, const std::string& folder);

// The file a pick returns: folder + name + the mode's result extension.
std::string ChooserResult(const TChooserModeInfo& info, const TChooserItem& item);

// The files "Delete file" removes: only the item's own files. In the
// program's folders an item is its picture and the files made with it
// (".olt", ".jpg", ".qvs", ".ols"); among the user's projects only the
// project itself, since a ".jpg" of the same name may be one of the user's
// photos. Only files that exist are listed.
std::vector<std::string> ChooserDeleteFiles(TChooserMode mode, const TChooserItem& item);

} // namespace orlenza
