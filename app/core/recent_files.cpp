/*
 * Keeps a most-recent-first list of file paths in one section of an INI file and mirrors the
 * entries whose files exist into FItems. Every change reads the whole section, edits the list and
 * rewrites it. Refresh then drops the entries whose files are gone.
 */
#include "core/recent_files.h"

#include "core/ini_file.h"

#include <filesystem>
#include <system_error>

namespace orlenza {

namespace {

// One more key is stored than FItems holds.
constexpr int kStoredKeys = THistoryFiles::kMaxItems + 1;

bool IsBlank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}

std::string FileNameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

THistoryFiles::THistoryFiles(std::string iniFile, std::string localPath)
    : FIniFile(std::move(iniFile)), FLocalPath(std::move(localPath)) {
    // The trailing slash lets bare names be appended directly.
    if (!FLocalPath.empty() && FLocalPath.back() != '/') FLocalPath += '/';
}

std::vector<std::string> THistoryFiles::ReadAll() const {
    TIniFile ini;
    ini.LoadFromFile(FIniFile);
    return Entries(ini);
}

std::vector<std::string> THistoryFiles::Entries(const TIniFile& ini) {
    std::vector<std::string> out;
    for (int k = 1; k <= kStoredKeys; ++k) {
        std::string v = ini.ReadString(kSection, std::to_string(k), "");
        // Blank or whitespace-only values are skipped.
        if (!IsBlank(v)) out.push_back(v);
    }
    return out;
}

bool THistoryFiles::WriteAll(const std::vector<std::string>& entries) const {
    TIniFile ini;
    // Other sections of the file are kept as they are.
    ini.LoadFromFile(FIniFile);
    ini.EraseSection(kSection);
    // Every key is written, empty ones included, so entries beyond the new list are cleared. A
    // failed save returns false.
    for (int k = 1; k <= kStoredKeys; ++k)
        ini.WriteString(kSection, std::to_string(k), size_t(k - 1) < entries.size() ? entries[size_t(k - 1)] : "");
    try {
        ini.SaveToFile(FIniFile);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool THistoryFiles::UpdateList(const std::string& file) {
    if (IsBlank(file)) return true;
    // A name without '/' is placed under the local path. The file moves to the front, an earlier
    // copy is dropped, and the list is capped at kStoredKeys before Refresh prunes missing files.
    std::string path = file.find('/') == std::string::npos ? FLocalPath + file : file;
    std::vector<std::string> list{path};
    for (const std::string& v : ReadAll())
        if (v != path && list.size() < size_t(kStoredKeys)) list.push_back(v);
    bool ok = WriteAll(list);
    Refresh();
    return ok;
}

void THistoryFiles::Refresh(std::vector<std::string>* dropped) {
    std::vector<std::string> all = ReadAll(), kept;
    bool changed = false;
    for (const std::string& v : all) {
        if (FileExists(v)) {
            kept.push_back(v);
        } else {
            changed = true;
            if (dropped) dropped->push_back(v);
        }
    }
    // The file is rewritten only when an entry was dropped, and FItems is capped at kMaxItems.
    if (changed) WriteAll(kept);
    FItems.assign(kept.begin(), kept.begin() + std::min<size_t>(kept.size(), kMaxItems));
}

bool THistoryFiles::Remove(const std::string& file) {
    std::vector<std::string> all = ReadAll(), kept;
    for (const std::string& v : all)
        if (v != file) kept.push_back(v);
    // Nothing is written when no entry matched exactly, and that counts as success.
    bool ok = kept.size() == all.size() || WriteAll(kept);
    Refresh();
    return ok;
}

std::string HistoryCaption(int index, const std::string& path) {
    std::string name;
    for (char c : FileNameOf(path)) {
        // A '&' in the name is doubled so the menu shows it literally. The leading "&" marks the
        // one-based number, so index 0 gives "&1 name".
        if (c == '&') name += '&';
        name += c;
    }
    return "&" + std::to_string(index + 1) + " " + name;
}

} // namespace orlenza
