/*
 * Keeps an SQLite cache of library folders (Foldery) and the files in them (Pliki). Folder names
 * end in '/', and each file row points to its folder through TableID. Open either reads a shared
 * file without writing, falling back to an empty in-memory database, or opens the file for
 * writing: a database whose version or tables do not match is rebuilt, and rows of vanished
 * folders can be dropped. Queries use prepared statements cached by number for the life of the
 * connection, and TUse resets each one at the end of its scope. Nested TTransaction objects share
 * one outer BEGIN IMMEDIATE. Every SQLite failure becomes an ECatalogueError through Fail.
 */
#include "core/catalogue.h"

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <unordered_set>

namespace orlenza {

namespace {

bool IsDirectory(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling link still counts as present.
    return ::lstat(path.c_str(), &st) == 0;
}

// The first key after every key that begins with prefix (which ends in '/'):
// '/' + 1 is '0', so [prefix, End(prefix)) is exactly the subtree.
std::string RangeEnd(const std::string& prefix) {
    // The prefix must not be empty. Example: "/a/b/" gives "/a/b0"; "/a/b/x" sorts inside [prefix,
    // end), while "/a/bc" sorts after "/a/b0" and "/a/b" before "/a/b/".
    std::string e = prefix;
    e.back() = char(e.back() + 1);
    return e;
}

// Statement numbers of the cached statements.
enum : int {
    // Each number indexes FStmts and stands for one SQL text; the text passed with a number on its
    // first use is the one that gets prepared.
    sFindFolder,
    sInsertFolder,
    sSetTableId,
    sFoldersInRange,
    sDeleteFolderId,
    sRenameFolder,
    sFilesOf,
    sFilesOfThumbs,
    sFindFile,
    sFindFileThumb,
    sPutFile,
    sDeleteFile,
    sDeleteFilesOf,
    sFilesInRange,
    sRenameFileId,
    sDeleteFileId,
    sAllFolders,
    sAllFiles,
    sFindNamed,
    // sCount sets the number of cache slots.
    sCount
};

} // namespace

std::string FolderKey(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // The loop above keeps at least one character, so "/" stays "/". Examples: "/a/b//" becomes
    // "/a/b/" and "/a" becomes "/a/".
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string FolderOfFile(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "/x/y.jpg" gives "/x/", keeping the slash to match the folder keys; a path without any slash
    // gives "./".
    if (slash == std::string::npos) return "./";
    return path.substr(0, slash + 1);
}

// One prepared statement, kept for the life of the connection.
class TCatalogue::TStmt {
public:
    TStmt(TCatalogue& owner, const char* sql) : FOwner(owner) {
        // On a failed prepare, Fail throws out of the constructor.
        if (sqlite3_prepare_v3(owner.FDb, sql, -1, SQLITE_PREPARE_PERSISTENT, &FStmt, nullptr) != SQLITE_OK)
            owner.Fail("prepare");
    }
    ~TStmt() { sqlite3_finalize(FStmt); }
    TStmt& Bind(int i, int64_t v) {
        FOwner.Check(sqlite3_bind_int64(FStmt, i, v), "bind");
        return *this;
    }
    TStmt& Bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the argument may be a temporary such as
        // the result of FolderKey.
        FOwner.Check(sqlite3_bind_text(FStmt, i, v.data(), int(v.size()), SQLITE_TRANSIENT), "bind");
        return *this;
    }
    TStmt& BindBlob(int i, const TBytes& v) {
        // An empty thumbnail is stored as NULL rather than as a zero-length blob.
        if (v.empty()) FOwner.Check(sqlite3_bind_null(FStmt, i), "bind");
        else FOwner.Check(sqlite3_bind_blob(FStmt, i, v.data(), int(v.size()), SQLITE_TRANSIENT), "bind");
        return *this;
    }
    // True while a row is there.
    bool Step() {
        int rc = sqlite3_step(FStmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        // Fail always throws, so any result other than ROW or DONE leaves through an exception.
        FOwner.Fail("step");
    }
    int64_t Int(int col) const { return sqlite3_column_int64(FStmt, col); }
    bool IsNull(int col) const { return sqlite3_column_type(FStmt, col) == SQLITE_NULL; }
    std::string Text(int col) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, col));
        // The length comes from sqlite3_column_bytes, so text containing zero bytes is kept whole.
        return p ? std::string(p, size_t(sqlite3_column_bytes(FStmt, col))) : std::string();
    }
    TBytes Blob(int col) const {
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(FStmt, col));
        return p ? TBytes(p, p + sqlite3_column_bytes(FStmt, col)) : TBytes();
    }
    void Reset() {
        sqlite3_reset(FStmt);
        // Bindings are cleared after the reset so that no parameter from an earlier use carries
        // over.
        sqlite3_clear_bindings(FStmt);
    }

private:
    TCatalogue& FOwner;
    sqlite3_stmt* FStmt = nullptr;
};

namespace {

// Resets a statement when the scope ends, so no read stays open.
class TUse {
public:
    // Stores a closure holding s by reference; the cached statements live in FStmts until
    // DropStatements, which outlasts any TUse scope. The reset ends a read that stopped before
    // SQLITE_DONE.
    template <class S>
    explicit TUse(S& s) : FReset([&s] { s.Reset(); }) {}
    ~TUse() { FReset(); }

private:
    std::function<void()> FReset;
};

} // namespace

TCatalogue::TCatalogue() = default;

// Destroying the catalogue closes its connection through Close.
TCatalogue::~TCatalogue() { Close(); }

void TCatalogue::Check(int rc, const char* what) {
    // ROW and DONE also count as success, because step results pass through here too.
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(what);
}

void TCatalogue::Fail(const char* what) {
    // The message names the file and the failing step, then SQLite's own error text, or "not open"
    // when there is no connection.
    std::string msg = std::string("Catalogue ") + FFileName + ": " + what + ": " +
                      (FDb ? sqlite3_errmsg(FDb) : "not open");
    throw ECatalogueError(msg);
}

void TCatalogue::Exec(const char* sql) {
    char* err = nullptr;
    // sqlite3_exec runs several statements separated by semicolons; the error text it allocates is
    // copied and freed before the throw.
    if (sqlite3_exec(FDb, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = std::string("Catalogue ") + FFileName + ": " + (err ? err : "error");
        sqlite3_free(err);
        throw ECatalogueError(msg);
    }
}

TCatalogue::TStmt& TCatalogue::Stmt(int id, const char* sql) {
    // The slot vector is sized on first use and each statement is prepared on first request. Every
    // request resets the statement, so callers always start clean.
    if (FStmts.size() < size_t(sCount)) FStmts.resize(size_t(sCount));
    auto& s = FStmts[size_t(id)];
    if (!s) s = std::make_unique<TStmt>(*this, sql);
    s->Reset();
    return *s;
}

// Statements must be finalized while their connection is still open, which is why Close and
// MoveAsideAndCreate call this first.
void TCatalogue::DropStatements() { FStmts.clear(); }

void TCatalogue::CreateSchema() {
    // page_size takes effect only on a database that has no tables yet. Path and TableName are
    // unique, so each file and folder has one row.
    Exec("PRAGMA page_size=4096;"
         "CREATE TABLE IF NOT EXISTS Foldery(ID INTEGER PRIMARY KEY AUTOINCREMENT, TableName TEXT NOT NULL,"
         " TableID INTEGER);"
         "CREATE UNIQUE INDEX IF NOT EXISTS Foldery_TableName ON Foldery(TableName);"
         "CREATE INDEX IF NOT EXISTS Foldery_TableID ON Foldery(TableID);"
         "CREATE TABLE IF NOT EXISTS Pliki(ID INTEGER PRIMARY KEY AUTOINCREMENT, Path TEXT NOT NULL,"
         " Modify INTEGER NOT NULL DEFAULT 0, Size INTEGER NOT NULL DEFAULT -1, Keywords TEXT NOT NULL DEFAULT '',"
         " Thumb BLOB, TableID INTEGER);"
         "CREATE UNIQUE INDEX IF NOT EXISTS Pliki_Path ON Pliki(Path);"
         "CREATE INDEX IF NOT EXISTS Pliki_TableID ON Pliki(TableID);");
    // The version is written after the tables, so finding it means the layout is complete.
    Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";").c_str());
}

// Brings a writable database to this program's layout. Another layout
// (an unknown version, or tables that are not ours) is replaced: the
// catalogue only caches what the folders hold.
void TCatalogue::PrepareSchema() {
    // WAL journaling lets readers go on while a writer works.
    Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=OFF;");
    int version = 0;
    {
        sqlite3_stmt* st = nullptr;
        Check(sqlite3_prepare_v2(FDb, "PRAGMA user_version", -1, &st, nullptr), "read the version");
        if (sqlite3_step(st) == SQLITE_ROW) version = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    // A new, empty file reads version 0 and takes the same path as a foreign layout: both tables
    // are dropped and recreated in one immediate transaction.
    if (version != kSchemaVersion) {
        Exec("BEGIN IMMEDIATE; DROP TABLE IF EXISTS Pliki; DROP TABLE IF EXISTS Foldery;");
        CreateSchema();
        Exec("COMMIT;");
        return;
    }
    // The right version: the tables must still answer.
    Exec("SELECT ID, TableName, TableID FROM Foldery LIMIT 1;"
         "SELECT ID, Path, Modify, Size, Keywords, Thumb, TableID FROM Pliki LIMIT 1;");
}

void TCatalogue::OpenFile(bool readOnly) {
    // A read-only open never creates the file; a writable open creates it when missing.
    int flags = readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    int rc = sqlite3_open_v2(FFileName.c_str(), &FDb, flags, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 may hand back a handle even on failure, so it is closed and FDb cleared
        // before the throw.
        std::string msg = "Catalogue " + FFileName + ": cannot open: " + (FDb ? sqlite3_errmsg(FDb) : "error");
        sqlite3_close(FDb);
        FDb = nullptr;
        throw ECatalogueError(msg);
    }
    sqlite3_extended_result_codes(FDb, 1);
    // Calls wait up to 5000 ms for another connection's lock instead of failing at once.
    sqlite3_busy_timeout(FDb, 5000);
}

void TCatalogue::MoveAsideAndCreate() {
    DropStatements();
    if (FDb) sqlite3_close_v2(FDb);
    FDb = nullptr;
    std::string aside = FFileName + ".broken";
    // The damaged file is kept beside the new one with ".broken" appended; a missing file (ENOENT)
    // is not an error.
    if (::rename(FFileName.c_str(), aside.c_str()) != 0 && errno != ENOENT)
        throw ECatalogueError("Catalogue " + FFileName + ": cannot move the damaged file aside");
    // The WAL and shared-memory files are removed so the new database does not pick up the old
    // journal.
    for (const char* s : {"-wal", "-shm"}) ::unlink((FFileName + s).c_str());
    OpenFile(false);
    Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    CreateSchema();
    // Records that this session's catalogue started empty; Open resets it.
    FRecreated = true;
}

void TCatalogue::Open(const std::string& fileName, bool shared, bool clean) {
    // Any earlier connection is closed first, dropping its statements.
    Close();
    FFileName = fileName;
    FRecreated = false;
    FReadOnly = shared;
    if (shared) {
        // Only read, never written; without a readable file the catalogue
        // lives in memory for this session.
        try {
            // A missing file, a failed open or missing tables all land in the catch, which swaps
            // in an empty in-memory database with the schema, so reads return nothing instead of
            // failing.
            if (!Exists(fileName)) throw ECatalogueError("missing");
            OpenFile(true);
            Exec("SELECT ID, TableName, TableID FROM Foldery LIMIT 1;"
                 "SELECT ID, Path, Modify, Size, Keywords, Thumb, TableID FROM Pliki LIMIT 1;");
        } catch (const ECatalogueError&) {
            if (FDb) sqlite3_close_v2(FDb);
            FDb = nullptr;
            if (sqlite3_open_v2(":memory:", &FDb, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) Fail("open");
            CreateSchema();
        }
        return;
    }
    OpenFile(false);
    try {
        // A file whose layout cannot be read or rebuilt is moved aside and replaced.
        PrepareSchema();
    } catch (const ECatalogueError&) {
        // Not a database, or a damaged one.
        MoveAsideAndCreate();
    }
    if (!clean) return;
    // Folder rows of vanished directories go first; the DELETE below then drops file rows whose
    // TableID matches no remaining folder.
    CleanFolders();
    // File records whose folder record is gone.
    Exec("DELETE FROM Pliki WHERE TableID IS NULL OR TableID NOT IN"
         " (SELECT TableID FROM Foldery WHERE TableID IS NOT NULL);");
}

void TCatalogue::Close() {
    DropStatements();
    if (FDb) sqlite3_close_v2(FDb);
    FDb = nullptr;
    // Any open transaction ended with the connection, so the depth count starts again at zero.
    FTxDepth = 0;
}

// ------------------------------------------------------------------ transactions

TCatalogue::TTransaction::TTransaction(TCatalogue& c) : FCat(c) {
    // On a catalogue that is not writable the transaction does nothing: FDone makes both Commit
    // and the destructor return at once.
    if (!c.Writable()) {
        FDone = true;
        return;
    }
    // Only the outermost transaction begins and owns the SQL transaction. Inner ones only count
    // depth, so their Commit writes nothing and the owner's Commit or rollback decides.
    if (c.FTxDepth++ == 0) {
        c.Exec("BEGIN IMMEDIATE");
        FOwner = true;
    }
}

TCatalogue::TTransaction::~TTransaction() {
    if (FDone) return;
    --FCat.FTxDepth;
    // The rollback uses sqlite3_exec directly rather than Exec, so the destructor never throws.
    if (FOwner && FCat.FDb) sqlite3_exec(FCat.FDb, "ROLLBACK", nullptr, nullptr, nullptr);
}

void TCatalogue::TTransaction::Commit() {
    if (FDone) return;
    FDone = true;
    --FCat.FTxDepth;
    if (FOwner) FCat.Exec("COMMIT");
}

// ------------------------------------------------------------------ folders

std::optional<int64_t> TCatalogue::FindFolder(const std::string& folder) {
    if (!FDb) return std::nullopt;
    auto& s = Stmt(sFindFolder, "SELECT TableID FROM Foldery WHERE TableName=?");
    TUse use(s);
    s.Bind(1, FolderKey(folder));
    // A folder row with a NULL TableID counts as not found.
    if (!s.Step() || s.IsNull(0)) return std::nullopt;
    return s.Int(0);
}

int64_t TCatalogue::EnsureFolder(const std::string& folder) {
    if (auto id = FindFolder(folder)) return *id;
    // On a catalogue that is not writable, an unknown folder gives 0 instead of an id.
    if (!Writable()) return 0;
    // The insert and the TableID update share one transaction, so a folder row never stays with a
    // NULL TableID.
    TTransaction tx(*this);
    {
        auto& s = Stmt(sInsertFolder, "INSERT INTO Foldery(TableName) VALUES(?)");
        TUse use(s);
        s.Bind(1, FolderKey(folder));
        s.Step();
    }
    // Reads the last insert on this connection, which is the row just added.
    const int64_t id = sqlite3_last_insert_rowid(FDb);
    {
        auto& s = Stmt(sSetTableId, "UPDATE Foldery SET TableID=ID WHERE ID=?");
        TUse use(s);
        s.Bind(1, id);
        s.Step();
    }
    tx.Commit();
    return id;
}

// Removes file rows by TableID only; the folder row itself is left to the caller.
void TCatalogue::DeleteFilesOf(int64_t tableId) {
    auto& s = Stmt(sDeleteFilesOf, "DELETE FROM Pliki WHERE TableID=?");
    TUse use(s);
    s.Bind(1, tableId);
    s.Step();
}

// Example: folder "/p/a" covers the rows "/p/a/" and "/p/a/b/" but not "/p/ab/". Every range is
// read in full before any row is deleted, so no write runs while a read is open.
void TCatalogue::DeleteTree(const std::string& folder) {
    if (!Writable()) return;
    const std::string key = FolderKey(folder);
    TTransaction tx(*this);
    std::vector<std::pair<int64_t, int64_t>> rows; // ID, TableID
    {
        auto& s = Stmt(sFoldersInRange, "SELECT ID, TableID, TableName FROM Foldery WHERE TableName>=? AND TableName<?");
        TUse use(s);
        s.Bind(1, key).Bind(2, RangeEnd(key));
        while (s.Step()) rows.emplace_back(s.Int(0), s.IsNull(1) ? -1 : s.Int(1));
    }
    // A NULL TableID was read as -1, so such a folder loses only its own row.
    for (auto [id, tableId] : rows) {
        if (tableId >= 0) DeleteFilesOf(tableId);
        auto& d = Stmt(sDeleteFolderId, "DELETE FROM Foldery WHERE ID=?");
        TUse use(d);
        d.Bind(1, id);
        d.Step();
    }
    // Files recorded under the tree whatever folder record they name.
    std::vector<int64_t> files;
    {
        auto& s = Stmt(sFilesInRange, "SELECT ID, Path FROM Pliki WHERE Path>=? AND Path<?");
        TUse use(s);
        s.Bind(1, key).Bind(2, RangeEnd(key));
        while (s.Step()) files.push_back(s.Int(0));
    }
    for (int64_t id : files) {
        auto& d = Stmt(sDeleteFileId, "DELETE FROM Pliki WHERE ID=?");
        TUse use(d);
        d.Bind(1, id);
        d.Step();
    }
    tx.Commit();
}

void TCatalogue::RenameTree(const std::string& oldFolder, const std::string& newFolder) {
    if (!Writable()) return;
    const std::string from = FolderKey(oldFolder), to = FolderKey(newFolder);
    if (from == to) return;
    // Example: from "/a/" to "/a/b/" share a prefix, so the old tree is only deleted and no rows
    // are carried to the new place.
    if (to.compare(0, from.size(), from) == 0 || from.compare(0, to.size(), to) == 0) {
        // One inside the other cannot be a rename; the old tree is gone.
        DeleteTree(from);
        return;
    }
    TTransaction tx(*this);
    // Whatever was recorded at the destination is stale: the folder did not exist.
    DeleteTree(to);
    // Both lists are read in full before any update, so no update runs while a range read is open.
    std::vector<std::pair<int64_t, std::string>> folders, files;
    {
        auto& s = Stmt(sFoldersInRange, "SELECT ID, TableID, TableName FROM Foldery WHERE TableName>=? AND TableName<?");
        TUse use(s);
        s.Bind(1, from).Bind(2, RangeEnd(from));
        while (s.Step()) folders.emplace_back(s.Int(0), s.Text(2));
    }
    {
        auto& s = Stmt(sFilesInRange, "SELECT ID, Path FROM Pliki WHERE Path>=? AND Path<?");
        TUse use(s);
        s.Bind(1, from).Bind(2, RangeEnd(from));
        while (s.Step()) files.emplace_back(s.Int(0), s.Text(1));
    }
    for (auto& [id, name] : folders) {
        auto& u = Stmt(sRenameFolder, "UPDATE Foldery SET TableName=? WHERE ID=?");
        TUse use(u);
        // Swaps the prefix: "/old/x/", moved from "/old/" to "/new/", becomes "/new/x/".
        u.Bind(1, to + name.substr(from.size())).Bind(2, id);
        u.Step();
    }
    for (auto& [id, path] : files) {
        auto& u = Stmt(sRenameFileId, "UPDATE Pliki SET Path=? WHERE ID=?");
        TUse use(u);
        u.Bind(1, to + path.substr(from.size())).Bind(2, id);
        u.Step();
    }
    tx.Commit();
}

std::vector<std::string> TCatalogue::FolderNames() {
    std::vector<std::string> out;
    if (!FDb) return out;
    // Rows arrive newest first and are reversed, so names come back in ascending ID order. The
    // statement is shared with both cleaning methods.
    auto& s = Stmt(sAllFolders, "SELECT ID, TableName, TableID FROM Foldery ORDER BY ID DESC");
    TUse use(s);
    while (s.Step()) out.push_back(s.Text(1));
    std::reverse(out.begin(), out.end());
    return out;
}

// ------------------------------------------------------------------ files

namespace {
// Columns 0 to 6 must be ID, Path, Modify, Size, Keywords, TableID and Thumb, in that order, in
// every SELECT passed here. A NULL TableID reads as 0.
template <class S>
TFileRecord ReadRecord(const S& s, bool withThumb) {
    TFileRecord r;
    r.Id = s.Int(0);
    r.Path = s.Text(1);
    r.Stamp.ModifyNs = s.Int(2);
    r.Stamp.Size = s.Int(3);
    r.Keywords = s.Text(4);
    r.TableId = s.IsNull(5) ? 0 : s.Int(5);
    if (withThumb) r.Thumb = s.Blob(6);
    return r;
}
} // namespace

std::vector<TFileRecord> TCatalogue::FilesOf(int64_t tableId, bool withThumbs) {
    std::vector<TFileRecord> out;
    if (!FDb) return out;
    // The thumbnail column is fetched only when asked for, through its own cached statement, so
    // listings avoid loading blobs.
    auto& s = withThumbs ? Stmt(sFilesOfThumbs, "SELECT ID, Path, Modify, Size, Keywords, TableID, Thumb FROM Pliki"
                                                " WHERE TableID=? ORDER BY Path")
                         : Stmt(sFilesOf, "SELECT ID, Path, Modify, Size, Keywords, TableID FROM Pliki"
                                          " WHERE TableID=? ORDER BY Path");
    TUse use(s);
    s.Bind(1, tableId);
    while (s.Step()) out.push_back(ReadRecord(s, withThumbs));
    return out;
}

std::optional<TFileRecord> TCatalogue::FindFile(const std::string& path, bool withThumb) {
    if (!FDb) return std::nullopt;
    auto& s = withThumb ? Stmt(sFindFileThumb, "SELECT ID, Path, Modify, Size, Keywords, TableID, Thumb FROM Pliki"
                                               " WHERE Path=?")
                        : Stmt(sFindFile, "SELECT ID, Path, Modify, Size, Keywords, TableID FROM Pliki WHERE Path=?");
    TUse use(s);
    s.Bind(1, path);
    if (!s.Step()) return std::nullopt;
    return ReadRecord(s, withThumb);
}

std::vector<TFileRecord> TCatalogue::FindFilesNamed(const std::string& name) {
    std::vector<TFileRecord> out;
    // Only a bare file name is searched; an empty name or one containing '/' returns nothing.
    if (!FDb || name.empty() || name.find('/') != std::string::npos) return out;
    // LIKE narrows the search (it ignores ASCII case); the exact name is
    // compared here. The pattern's own characters are escaped.
    std::string pattern = "%/";
    // Example: "a_b%.jpg" becomes "%/a\_b\%.jpg", so '_' and '%' match only themselves.
    for (char c : name) {
        if (c == '%' || c == '_' || c == '\\') pattern += '\\';
        pattern += c;
    }
    auto& s = Stmt(sFindNamed, "SELECT ID, Path, Modify, Size, Keywords, TableID FROM Pliki WHERE Path LIKE ?"
                               " ESCAPE '\\' ORDER BY Path");
    TUse use(s);
    s.Bind(1, pattern);
    while (s.Step()) {
        TFileRecord r = ReadRecord(s, false);
        // The exact test is case-sensitive, and the name must follow a '/', so "/x/A.JPG", which
        // LIKE returns for "a.jpg", is dropped.
        if (r.Path.size() > name.size() && r.Path.compare(r.Path.size() - name.size(), name.size(), name) == 0 &&
            r.Path[r.Path.size() - name.size() - 1] == '/')
            out.push_back(std::move(r));
    }
    return out;
}

void TCatalogue::PutFile(int64_t tableId, const std::string& path, const TFileStamp& stamp,
                         const std::string& keywords, const TBytes& thumb) {
    if (!Writable()) return;
    // An upsert on the unique Path: an existing row keeps its ID but takes every new value, its
    // folder included.
    auto& s = Stmt(sPutFile, "INSERT INTO Pliki(Path, Modify, Size, Keywords, Thumb, TableID) VALUES(?,?,?,?,?,?)"
                             " ON CONFLICT(Path) DO UPDATE SET Modify=excluded.Modify, Size=excluded.Size,"
                             " Keywords=excluded.Keywords, Thumb=excluded.Thumb, TableID=excluded.TableID");
    TUse use(s);
    // The parameter order follows the column list of the INSERT.
    s.Bind(1, path).Bind(2, stamp.ModifyNs).Bind(3, stamp.Size).Bind(4, keywords).BindBlob(5, thumb).Bind(6, tableId);
    s.Step();
}

void TCatalogue::DeleteFile(const std::string& path) {
    if (!Writable()) return;
    auto& s = Stmt(sDeleteFile, "DELETE FROM Pliki WHERE Path=?");
    TUse use(s);
    s.Bind(1, path);
    s.Step();
}

void TCatalogue::RenameFile(const std::string& oldPath, const std::string& newPath) {
    if (!Writable() || oldPath == newPath) return;
    TTransaction tx(*this);
    // Runs inside the transaction, so the removal of the row at newPath and the rename happen
    // together; without it the UPDATE would collide with the unique index on Path.
    DeleteFile(newPath); // a file renamed over another replaces it
    auto r = FindFile(oldPath, false);
    // When oldPath has no record, only the deletion takes place.
    if (r) {
        auto& u = Stmt(sRenameFileId, "UPDATE Pliki SET Path=? WHERE ID=?");
        TUse use(u);
        u.Bind(1, newPath).Bind(2, r->Id);
        u.Step();
    }
    tx.Commit();
}

int64_t TCatalogue::FolderCount() {
    if (!FDb) return 0;
    sqlite3_stmt* st = nullptr;
    // The counts use one-off statements rather than the cache.
    Check(sqlite3_prepare_v2(FDb, "SELECT count(*) FROM Foldery", -1, &st, nullptr), "count");
    int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    return n;
}

int64_t TCatalogue::FileCount() {
    if (!FDb) return 0;
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(FDb, "SELECT count(*) FROM Pliki", -1, &st, nullptr), "count");
    int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    return n;
}

// ------------------------------------------------------------------ maintenance

int64_t TCatalogue::CleanFolders(const TCatalogueProgress& progress) {
    // A folder row survives only when it has a TableID and its name, which ends in '/', is an
    // existing directory. Any other row goes, together with its files.
    if (!Writable()) return 0;
    struct Row {
        int64_t Id;
        std::string Name;
        bool NoTableId;
        int64_t TableId;
    };
    std::vector<Row> rows;
    {
        auto& s = Stmt(sAllFolders, "SELECT ID, TableName, TableID FROM Foldery ORDER BY ID DESC");
        TUse use(s);
        while (s.Step()) rows.push_back({s.Int(0), s.Text(1), s.IsNull(2), s.IsNull(2) ? 0 : s.Int(2)});
    }
    int64_t deleted = 0, done = 0;
    TTransaction tx(*this);
    for (const Row& r : rows) {
        // Progress is asked at rows 0, 100, 200 and so on; a false answer stops the loop, and the
        // deletions made so far are still committed.
        if (progress && done % 100 == 0 && !progress(done, int64_t(rows.size()))) break;
        ++done;
        if (!r.NoTableId && IsDirectory(r.Name)) continue;
        if (!r.NoTableId) DeleteFilesOf(r.TableId);
        auto& d = Stmt(sDeleteFolderId, "DELETE FROM Foldery WHERE ID=?");
        TUse use(d);
        d.Bind(1, r.Id);
        d.Step();
        ++deleted;
    }
    tx.Commit();
    // A last progress call reports the count reached; its answer is ignored.
    if (progress) progress(done, int64_t(rows.size()));
    return deleted;
}

int64_t TCatalogue::CleanFiles(const TCatalogueProgress& progress) {
    if (!Writable()) return 0;
    // The TableIDs of the existing folders, used for the check on each file.
    std::unordered_set<int64_t> tables;
    {
        auto& s = Stmt(sAllFolders, "SELECT ID, TableName, TableID FROM Foldery ORDER BY ID DESC");
        TUse use(s);
        while (s.Step())
            if (!s.IsNull(2)) tables.insert(s.Int(2));
    }
    struct Row {
        int64_t Id;
        std::string Path;
        bool NoTableId;
        int64_t TableId;
    };
    std::vector<Row> rows;
    {
        auto& s = Stmt(sAllFiles, "SELECT ID, Path, TableID FROM Pliki ORDER BY ID DESC");
        TUse use(s);
        while (s.Step()) rows.push_back({s.Int(0), s.Text(1), s.IsNull(2), s.IsNull(2) ? 0 : s.Int(2)});
    }
    int64_t deleted = 0, done = 0;
    TTransaction tx(*this);
    for (const Row& r : rows) {
        // Progress is asked every 1000 rows here; a false answer stops and commits what is done.
        if (progress && done % 1000 == 0 && !progress(done, int64_t(rows.size()))) break;
        ++done;
        struct stat st {};
        // A file row stays only when its TableID belongs to an existing folder and its path, with
        // links followed, is a regular file.
        const bool keep = !r.NoTableId && tables.count(r.TableId) && ::stat(r.Path.c_str(), &st) == 0 &&
                          S_ISREG(st.st_mode);
        if (keep) continue;
        auto& d = Stmt(sDeleteFileId, "DELETE FROM Pliki WHERE ID=?");
        TUse use(d);
        d.Bind(1, r.Id);
        d.Step();
        ++deleted;
    }
    tx.Commit();
    if (progress) progress(done, int64_t(rows.size()));
    return deleted;
}

void TCatalogue::Repair(const std::function<void(int)>& step) {
    if (!Writable()) return;
    // The cache is emptied so that no cached statement is open during the check, the rebuild or
    // VACUUM; it refills on next use.
    DropStatements();
    bool ok = false;
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(FDb, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            // The first row reads exactly "ok" when no problem is found; any other text, or a
            // check that cannot run, counts as damage.
            ok = t && std::string(t) == "ok";
        }
        sqlite3_finalize(st);
    }
    if (!ok) MoveAsideAndCreate();
    // step is told 1, 2 and 3 after the check, REINDEX and VACUUM.
    if (step) step(1);
    Exec("REINDEX;");
    if (step) step(2);
    Exec("VACUUM;");
    if (step) step(3);
}

} // namespace orlenza
