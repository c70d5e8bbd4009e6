#pragma once
// The recent projects: "history.ini" in the settings folder, one section
// named by a single blank, keys "1", "2", ... holding the paths, "1" the most
// recent. The File menu and the welcome window show the first ten entries
// whose files still exist.
//
// Adding a file puts it at the top and drops its older entry; paths are
// compared exactly (Linux paths are case-sensitive). Up to eleven keys are
// written (the new file and the ten older entries), so an entry pushed off the
// shown ten comes back when a file above it disappears. Reading drops the
// entries whose files are gone: every later key moves up by one and the file
// is rewritten. The file is untrusted: blank values end nothing, values are
// only ever compared and tested for existence.
#include <string>
#include <vector>

namespace orlenza {

class TIniFile;

class THistoryFiles {
public:
    static constexpr int kMaxItems = 10;
    static constexpr const char* kSection = " ";

    // iniFile: the history file; localPath: the folder given to a name
    // without one (the settings folder).
    THistoryFiles(std::string iniFile, std::string localPath);

    // Adds a file at the top of the list and writes the history file;
    // false when it cannot be written (the list in memory is still updated).
    bool UpdateList(const std::string& file);
    // Reads the history file again, dropping entries whose files no longer
    // exist (the file is rewritten when one was dropped). The names dropped
    // are added to *dropped when given.
    void Refresh(std::vector<std::string>* dropped = nullptr);
    // Takes one file out of the list (a project that turned out to be
    // missing or unreadable) and writes the history file.
    bool Remove(const std::string& file);

    // The existing recent files, most recent first, at most kMaxItems.
    const std::vector<std::string>& Items() const { return FItems; }
    const std::string& IniFile() const { return FIniFile; }

    // The non-blank entries of a history file's section, keys "1" .. "11" in
    // order.
    static std::vector<std::string> Entries(const TIniFile& ini);

private:
    std::vector<std::string> ReadAll() const; // keys "1" .. "11", blanks dropped
    bool WriteAll(const std::vector<std::string>& entries) const;

    std::string FIniFile, FLocalPath;
    std::vector<std::string> FItems;
};

// The menu caption of entry index (0-based): "&1 name.olt" with the file
// name's own '&' doubled so that it shows as written.
std::string HistoryCaption(int index, const std::string& path);

} // namespace orlenza
