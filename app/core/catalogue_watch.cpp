/*
 * Turns a batch of watcher events into record changes made in one transaction, then runs the
 * folder checks and tree rescans that those changes call for. ApplyRecords only edits records and
 * collects folders into two sets. Apply checks each collected folder once, skipping folders inside
 * a tree that will be rescanned, and reports every folder the batch touched.
 */
#include "core/catalogue_watch.h"

namespace orlenza {

namespace {

// A prefix test on the strings. Folder keys carry a trailing '/', so "/a/b/" does not take in
// "/a/bc/".
bool UnderAny(const std::string& folder, const std::set<std::string>& roots) {
    for (const std::string& r : roots)
        if (folder.compare(0, r.size(), r) == 0) return true;
    return false;
}

} // namespace

void TWatchReaction::ApplyRecords(const std::vector<TWatchEvent>& batch, std::set<std::string>& checks,
                                  std::set<std::string>& rescans) {
    // In shared mode nothing is written and no checks are collected, so Apply then only reports
    // the events' folders.
    if (FCat.ReadOnly()) return;
    TCatalogue::TTransaction tx(FCat);
    for (const TWatchEvent& e : batch) {
        switch (e.Action) {
        case waOverflow:
            rescans.insert(FolderKey(e.Path));
            break;
        case waCreated:
            checks.insert(e.IsDir ? FolderKey(e.Path) : FolderOfFile(e.Path));
            break;
        case waModified:
            if (e.IsDir) break;
            // A modified file in a folder the catalogue does not hold is ignored.
            if (FCat.FindFolder(FolderOfFile(e.Path))) {
                FCat.DeleteFile(e.Path);
                checks.insert(FolderOfFile(e.Path));
            }
            break;
        case waDeleted:
            if (e.IsDir) FCat.DeleteTree(e.Path);
            else FCat.DeleteFile(e.Path);
            break;
        case waRenamed:
            if (e.IsDir) {
                FCat.RenameTree(e.OldPath, e.Path);
                checks.insert(FolderKey(e.Path));
            } else if (FolderOfFile(e.OldPath) == FolderOfFile(e.Path)) {
                if (FCat.FindFile(e.OldPath, false)) {
                    FCat.RenameFile(e.OldPath, e.Path);
                } else {
                    // Renamed from a name the catalogue does not hold (a
                    // temporary file, say) over a library file.
                    FCat.DeleteFile(e.Path);
                    checks.insert(FolderOfFile(e.Path));
                }
            } else {
                FCat.DeleteFile(e.OldPath);
                checks.insert(FolderOfFile(e.Path));
            }
            break;
        }
    }
    // Commit comes after every event, so all of the batch's record changes land together.
    tx.Commit();
}

std::set<std::string> TWatchReaction::Apply(const std::vector<TWatchEvent>& batch) {
    std::set<std::string> checks, rescans;
    ApplyRecords(batch, checks, rescans);
    // Folders to be checked are reported too, including those skipped below in favour of a rescan.
    std::set<std::string> changed = checks;
    for (const std::string& f : checks)
        if (!UnderAny(f, rescans)) FScanner.CheckFolder(f);
    for (const std::string& r : rescans) {
        FScanner.CheckTree(r);
        changed.insert(r);
    }
    for (const TWatchEvent& e : batch) {
        // Both the new and the old place of a rename are reported, as each may have gained or lost
        // records.
        changed.insert(e.IsDir ? FolderKey(e.Path) : FolderOfFile(e.Path));
        if (!e.OldPath.empty()) changed.insert(e.IsDir ? FolderKey(e.OldPath) : FolderOfFile(e.OldPath));
    }
    return changed;
}

} // namespace orlenza
