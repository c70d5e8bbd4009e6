#pragma once
// How the catalogue follows the folder watcher's events.
//
//   created            the file's folder is checked
//   modified           the file's record is dropped (its metadata may have
//                      changed under an unchanged stamp) and its folder checked
//   deleted            a file's record goes; a folder's record goes with
//                      every record below it
//   renamed, folder    the records of the folder and of everything below it
//                      follow to the new path; the new folder is checked
//   renamed, file      within one folder only the record's path changes (a
//                      file renamed over another replaces that one's record);
//                      between folders the old record goes and the new
//                      folder is checked
//   overflow           the whole watched tree is checked again
//
// Checks are collected over a batch and run once per folder at its end, so
// a burst of files copied into a folder costs one folder check. Nothing is
// written in shared mode.
#include "core/catalogue_scanner.h"
#include "core/folder_watcher.h"

#include <set>
#include <string>
#include <vector>

namespace orlenza {

class TWatchReaction {
public:
    TWatchReaction(TCatalogue& catalogue, TCatalogueScanner& scanner) : FCat(catalogue), FScanner(scanner) {}

    // Applies a batch: the cheap record changes at once, then the folder
    // checks. Returns the folders whose records may have changed (with '/').
    std::set<std::string> Apply(const std::vector<TWatchEvent>& batch);

    // Only the record changes of a batch; the folders (with '/') and trees
    // that still need a check are added to checks and rescans.
    void ApplyRecords(const std::vector<TWatchEvent>& batch, std::set<std::string>& checks,
                      std::set<std::string>& rescans);

private:
    TCatalogue& FCat;
    TCatalogueScanner& FScanner;
};

} // namespace orlenza
