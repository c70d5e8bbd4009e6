#pragma once
// Bringing the catalogue in step with the library folders.
//
// A folder's known files are the image files it directly holds (by their
// extension: a reader exists for it). A file whose record is missing, or
// whose recorded size or modification time differs from the file's, gets
// its keywords and thumbnail computed anew (thumbnail.h); unchanged files
// are recognised from the directory listing and one query per folder,
// without opening them. Records of files that are gone from a scanned
// folder are deleted. Each folder is written in one transaction.
//
// The scanner runs on the thread that owns its catalogue; the thumbnails of
// a folder are computed on up to Threads threads meanwhile. Stop() may be
// called from any thread: the scan ends after the files under way.
#include "core/catalogue.h"

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orlenza {

struct TLibraryFile {
    std::string Path; // full path
    std::string Name; // file name
    TFileStamp Stamp;
};

// True when a reader exists for the file name's extension.
bool IsKnownImageName(std::string_view name);
// The file's stamp; Size -1 when it is not a regular file.
TFileStamp FileStampOf(const std::string& path);
// The known files directly in a folder, sorted by name (byte order); the
// folder's own folders (hidden ones left out, sorted) go to subfolders when
// it is given, from the same listing.
std::vector<TLibraryFile> ListKnownFiles(const std::string& folder, std::vector<std::string>* subfolders = nullptr);
// The folders below root (recursively; root itself when includeRoot) that
// directly hold at least one known file, in depth-first order with the
// parent before its children. Symbolic links to folders are not followed,
// and hidden folders (names beginning with '.') are left out here and in
// every other walk of a tree.
std::vector<std::string> FoldersWithKnownFiles(const std::string& root, bool includeRoot,
                                               const std::atomic<bool>* stop = nullptr);
// The entries (files and folders) of every folder below start, recursively;
// the entries directly in start are not counted.
int64_t CountEntriesBelow(const std::string& start, const std::atomic<bool>* stop = nullptr);
// The known files of a folder and every folder below it.
int64_t CountKnownFiles(const std::string& root, const std::atomic<bool>* stop = nullptr);

struct TScanStats {
    int64_t Folders = 0; // folders looked at
    int64_t Files = 0;   // known files seen
    int64_t Updated = 0; // records written (new or changed files)
    int64_t Removed = 0; // records of files that were gone
    bool Stopped = false;
};

class TCatalogueScanner {
public:
    explicit TCatalogueScanner(TCatalogue& catalogue);

    // Threads computing thumbnails (default: the processor count).
    int Threads = 0;
    // Called after each known file of a folder (on the scanner's thread).
    std::function<void(const TLibraryFile&)> OnFile;
    // Called when a folder begins (on the scanner's thread).
    std::function<void(const std::string& folder)> OnFolder;

    // One folder, not recursive ("checkdir"). current, when given, receives
    // a record (without thumbnail) for every known file of the folder as it
    // is now, also in shared mode where nothing is written. listed, when
    // given, is the folder's ListKnownFiles() made beforehand (it is taken).
    TScanStats CheckFolder(const std::string& folder, std::vector<TFileRecord>* current = nullptr,
                           std::vector<TLibraryFile>* listed = nullptr);
    // A folder and every folder below it ("check").
    TScanStats CheckTree(const std::string& root);

    void Stop() { FStop = true; }
    // Ready for the next scan after a stop.
    void ResetStop() { FStop = false; }
    bool Stopped() const { return FStop; }
    const std::atomic<bool>& StopFlag() const { return FStop; }

private:
    void CheckOne(const std::string& folder, TScanStats& stats, std::vector<TFileRecord>* current,
                  std::vector<TLibraryFile>* listed);
    TCatalogue& FCat;
    std::atomic<bool> FStop{false};
};

} // namespace orlenza
