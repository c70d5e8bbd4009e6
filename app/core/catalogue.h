#pragma once
// The catalogue of the content library: "images.adb" in the settings folder,
// an SQLite database with one record per library folder and one per image
// file (its size and modification time, its keywords and a small
// thumbnail), so that folders show quickly and can be searched by keyword.
//
//   Foldery(ID, TableName, TableID)   TableName: the folder's path ending
//                                     with '/'; TableID: its own ID, which
//                                     file records point to
//   Pliki(ID, Path, Modify, Size, Keywords, Thumb, TableID)
//                                     Modify: modification time in
//                                     nanoseconds; Size: bytes
//
// Paths are stored whole, as the file system's bytes. Every statement is
// prepared once with bound parameters, so names with quotes, percent signs
// or any other character are only data. The database runs in WAL mode.
//
// Shared mode (another instance of the program is running): the database is
// opened read-only and nothing anywhere writes to it; every writing method
// then does nothing. A database that cannot be read is moved aside (to
// "images.adb.broken") and created anew: it only caches what the folders
// hold, so nothing of the user's is lost.
//
// Errors of the database raise ECatalogueError. One thread uses a catalogue
// at a time.
#include "base/error.h"
#include "images/hck_codec.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace orlenza {

class ECatalogueError : public EdtpError {
public:
    using EdtpError::EdtpError;
};

constexpr const char* kCatalogueFileName = "images.adb";

// What tells an unchanged file: its size and its modification time in
// nanoseconds.
struct TFileStamp {
    int64_t Size = -1;
    int64_t ModifyNs = 0;
    bool operator==(const TFileStamp&) const = default;
};

struct TFileRecord {
    int64_t Id = 0;
    std::string Path;
    TFileStamp Stamp;
    std::string Keywords;
    TBytes Thumb;
    int64_t TableId = 0;
};

// A folder path as the catalogue keys it: ending with exactly one '/'.
std::string FolderKey(std::string folder);
// The folder part of a file path, ending with '/'.
std::string FolderOfFile(const std::string& path);

// Progress of the long maintenance steps: (done, total); return false to stop.
using TCatalogueProgress = std::function<bool(int64_t done, int64_t total)>;

class TCatalogue {
public:
    static constexpr int kSchemaVersion = 1;

    TCatalogue();
    ~TCatalogue();
    TCatalogue(const TCatalogue&) = delete;
    TCatalogue& operator=(const TCatalogue&) = delete;

    // Opens or creates the database and cleans it: folder records whose
    // folder is gone are deleted, and so are file records whose folder
    // record is gone. In shared mode the file is only read (a missing or
    // unreadable one gives an empty catalogue held in memory). A second
    // connection to a catalogue already open elsewhere passes clean false.
    void Open(const std::string& fileName, bool shared, bool clean = true);
    void Close();
    bool IsOpen() const { return FDb != nullptr; }
    bool ReadOnly() const { return FReadOnly; }
    const std::string& FileName() const { return FFileName; }
    // The database was unreadable at Open and has been made anew.
    bool Recreated() const { return FRecreated; }

    // Folder records. The folder is given as a path with or without the
    // trailing '/'.
    std::optional<int64_t> FindFolder(const std::string& folder);
    // The folder's TableID, inserting the record when it is missing; 0 in
    // shared mode when there is none.
    int64_t EnsureFolder(const std::string& folder);
    // Deletes the folder's record, the records of every folder below it and
    // every file record in them.
    void DeleteTree(const std::string& folder);
    // A folder renamed or moved: its record, the records below it and the
    // paths of their files follow (stamps, keywords and thumbnails stay).
    void RenameTree(const std::string& oldFolder, const std::string& newFolder);
    std::vector<std::string> FolderNames();

    // File records.
    std::vector<TFileRecord> FilesOf(int64_t tableId, bool withThumbs);
    std::optional<TFileRecord> FindFile(const std::string& path, bool withThumb = true);
    // Every file record whose file name (the part after the last '/') is
    // exactly name, in path order, without thumbnails.
    std::vector<TFileRecord> FindFilesNamed(const std::string& name);
    // Inserts or replaces the record of a file of the folder tableId.
    void PutFile(int64_t tableId, const std::string& path, const TFileStamp& stamp, const std::string& keywords,
                 const TBytes& thumb);
    void DeleteFile(const std::string& path);
    // A file renamed within its folder: only the path changes.
    void RenameFile(const std::string& oldPath, const std::string& newPath);

    int64_t FolderCount();
    int64_t FileCount();

    // Maintenance. Each returns the number of records deleted; progress may stop it.
    // Folder records whose folder is gone or whose TableID is empty (with their files).
    int64_t CleanFolders(const TCatalogueProgress& progress = {});
    // File records whose file is gone, whose TableID is empty or whose folder record is gone.
    int64_t CleanFiles(const TCatalogueProgress& progress = {});
    // Checks the database's integrity (a failed check makes it anew, moving
    // the old file aside), rebuilds the indexes and compacts the file.
    // step: 1 after the check, 2 after the indexes, 3 after compacting.
    void Repair(const std::function<void(int step)>& step = {});

    // Groups writes into one transaction (nesting joins the outer one).
    class TTransaction {
    public:
        explicit TTransaction(TCatalogue& c);
        ~TTransaction();
        void Commit();
        TTransaction(const TTransaction&) = delete;
        TTransaction& operator=(const TTransaction&) = delete;

    private:
        TCatalogue& FCat;
        bool FOwner = false;
        bool FDone = false;
    };

private:
    friend class TTransaction;
    class TStmt;
    TStmt& Stmt(int id, const char* sql);
    void Exec(const char* sql);
    void Check(int rc, const char* what);
    [[noreturn]] void Fail(const char* what);
    void OpenFile(bool readOnly);
    void PrepareSchema();
    void CreateSchema();
    void DropStatements();
    void MoveAsideAndCreate();
    bool Writable() const { return FDb && !FReadOnly; }
    void DeleteFilesOf(int64_t tableId);

    sqlite3* FDb = nullptr;
    std::vector<std::unique_ptr<TStmt>> FStmts;
    std::string FFileName;
    bool FReadOnly = false;
    bool FRecreated = false;
    int FTxDepth = 0;
};

} // namespace orlenza
