/*
 * Turns a chooser mode into its folders and extensions, lists a root's categories and a category's
 * items from the disk, and derives from an item the file a pick returns and the files a delete
 * removes. ChooserModeInfo comes first: its Pattern drives ChooserItems and its ResultExt drives
 * ChooserResult, while each item carries the folder and name that the other two functions combine.
 * Listing errors are taken through error codes and end or skip the listing instead of raising.
 */
#include "core/templates.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace orlenza {

namespace fs = std::filesystem;

namespace {

std::string WithSlash(std::string s) {
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

bool IsFile(const std::string& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

} // namespace

// The fields are, in order, Root, Pattern, ResultExt, LoadFromFile, CanDelete and MemoryGroup. For
// example, cmNew lists the program's "new/NAME.jpg" pictures and a pick returns "NAME.olt".
// cmLoadNew and cmCreator share group 1 and so remember one category.
TChooserModeInfo ChooserModeInfo(TChooserMode mode, const std::string& programDir, const std::string& documentsDir) {
    const std::string prog = WithSlash(programDir), docs = WithSlash(documentsDir);
    switch (mode) {
    case cmNew: return {prog + "new/", ".jpg", ".olt", false, true, 0};
    case cmLoadNew: return {docs, ".olt", ".olt", true, true, 1};
    case cmCreator: return {docs, ".olt", ".olt", true, true, 1};
    case cmStyle: return {prog + "objects/", ".jpg", ".ols", false, true, 2};
    case cmTextures: return {prog + "textures/", ".jpg", ".jpg", false, false, 3};
    }
    return {};
}

const char* ChooserModeName(TChooserMode mode) {
    switch (mode) {
    case cmNew: return "nowy";
    case cmLoadNew: return "loadnew";
    case cmCreator: return "creator";
    case cmStyle: return "style";
    case cmTextures: return "textury";
    }
    return "";
}

// Tries the five modes in turn against ChooserModeName, so both directions use one list of names;
// mode is left untouched when it returns false.
bool ChooserModeFromName(const std::string& name, TChooserMode& mode) {
    for (TChooserMode m : {cmNew, cmLoadNew, cmCreator, cmStyle, cmTextures})
        if (name == ChooserModeName(m)) {
            mode = m;
            return true;
        }
    return false;
}

std::vector<std::string> ChooserCategories(const std::string& root) {
    std::vector<std::string> out;
    std::error_code ec;
    // A missing or unreadable root, or an error partway through, ends the loop with whatever was
    // found so far.
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code e2;
        if (it->is_directory(e2)) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<TChooserItem> ChooserItems(const TChooserModeInfo& info, const std::string& folder) {
    std::vector<TChooserItem> out;
    const std::string dir = WithSlash(folder);
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (!it->is_regular_file(e2)) continue;
        const std::string file = it->path().filename().string();
        // Skips hidden files and names no longer than the extension, such as a bare ".jpg". The
        // extension is compared in lower case, so "Beach.JPG" becomes item "Beach" for pattern
        // ".jpg".
        if (file.size() <= info.Pattern.size() || file[0] == '.') continue;
        if (Lower(file.substr(file.size() - info.Pattern.size())) != info.Pattern) continue;
        TChooserItem item;
        item.Name = file.substr(0, file.size() - info.Pattern.size());
        item.Folder = dir;
        // In the modes that list ".jpg" files, the preview is the listed file itself.
        if (IsFile(dir + item.Name + ".jpg")) item.Preview = dir + item.Name + ".jpg";
        if (IsFile(dir + item.Name + ".olt")) item.Project = dir + item.Name + ".olt";
        out.push_back(std::move(item));
    }
    std::sort(out.begin(), out.end(), [](const TChooserItem& a, const TChooserItem& b) { return a.Name < b.Name; });
    return out;
}

std::string ChooserResult(const TChooserModeInfo& info, const TChooserItem& item) {
    return item.Folder + item.Name + info.ResultExt;
}

std::vector<std::string> ChooserDeleteFiles(TChooserMode mode, const TChooserItem& item) {
    std::vector<std::string> exts;
    switch (mode) {
    case cmNew:
    case cmStyle: exts = {".olt", ".jpg", ".qvs", ".ols"}; break;
    case cmLoadNew:
    case cmCreator: exts = {".olt"}; break;
    // Textures are never deleted: the list stays empty, matching their CanDelete of false.
    case cmTextures: break;
    }
    std::vector<std::string> out;
    for (const std::string& e : exts)
        if (IsFile(item.Folder + item.Name + e)) out.push_back(item.Folder + item.Name + e);
    return out;
}

} // namespace orlenza
