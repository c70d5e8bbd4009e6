/*
 * Keeps the user's paper rows in an SQLite table through TPaperTable, and at start fills an empty
 * table from a paper import file. Open must come first: it creates the table if needed and holds
 * the connection in FDb. Every other method checks FDb; reads on a closed table return empty
 * results, and writes raise. Each query is prepared through TStatement with bound parameters, and
 * every failure goes through Fail, which raises with the database path and SQLite's message.
 * OpenPaperTable opens the table, checks that it is empty, then parses the first readable import
 * file and inserts its rows in one transaction.
 */
#include "core/paper_table.h"

#include "base/error.h"

#include <sqlite3.h>

#include <fstream>
#include <memory>

namespace orlenza {

namespace {

// One prepared statement, finalised on every way out.
class TStatement {
public:
    // A failed prepare leaves FStmt null so Ok() reports it; sqlite3_finalize accepts a null
    // statement, so the destructor needs no check.
    TStatement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &FStmt, nullptr) != SQLITE_OK) FStmt = nullptr;
    }
    ~TStatement() { sqlite3_finalize(FStmt); }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    bool Ok() const { return FStmt != nullptr; }
    sqlite3_stmt* operator*() const { return FStmt; }

    // SQLITE_TRANSIENT makes SQLite copy the bytes at bind time, so s may be a temporary (such as
    // CanonicalPaperUnits' result) that is gone before Step. The explicit length means no
    // terminator is needed.
    void BindText(int i, std::string_view s) {
        sqlite3_bind_text(FStmt, i, s.data(), int(s.size()), SQLITE_TRANSIENT);
    }
    void BindDouble(int i, double v) { sqlite3_bind_double(FStmt, i, v); }
    void BindInt(int i, int64_t v) { sqlite3_bind_int64(FStmt, i, v); }
    int Step() { return sqlite3_step(FStmt); }

private:
    sqlite3_stmt* FStmt = nullptr;
};

// A NULL column gives a null pointer and so an empty string; the byte count is taken after the
// text pointer, so it describes that same text.
std::string ColumnText(sqlite3_stmt* s, int i) {
    const unsigned char* t = sqlite3_column_text(s, i);
    int n = sqlite3_column_bytes(s, i);
    return t ? std::string(reinterpret_cast<const char*>(t), size_t(n)) : std::string();
}

// The indexes follow kSelect's column order (Id first), not the table's declared order, where Id
// comes last.
TPaperRow ReadRow(sqlite3_stmt* s) {
    TPaperRow r;
    r.Id = sqlite3_column_int64(s, 0);
    r.Paper = ColumnText(s, 1);
    r.Width = sqlite3_column_double(s, 2);
    r.Height = sqlite3_column_double(s, 3);
    r.Units = ColumnText(s, 4);
    return r;
}

// Every read appends only WHERE or ORDER BY clauses to this list, so ReadRow's column indexes stay
// right for all of them.
constexpr const char* kSelect = "SELECT \"Id\", \"Paper\", \"Width\", \"Height\", \"Units\" FROM \"Paper\"";

// A file that exists but cannot be opened for reading counts as absent here.
bool FileExists(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return bool(f);
}

} // namespace

TPaperTable::~TPaperTable() { Close(); }

// For example: "Paper table /data/paper.edb: cannot be read (database is locked)". SQLite's
// message is added only while a connection exists.
void TPaperTable::Fail(const std::string& what) const {
    std::string msg = "Paper table " + FPath + ": " + what;
    if (FDb) msg += std::string(" (") + sqlite3_errmsg(FDb) + ")";
    RaiseError(msg);
}

void TPaperTable::Exec(const char* sql) {
    if (sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail("cannot be written");
}

void TPaperTable::Open(const std::string& path) {
    // Any previous connection is closed first. FPath is set before the open, so later Fail
    // messages name the new file.
    Close();
    FPath = path;
    if (sqlite3_open_v2(path.c_str(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can return a handle even when it fails, and that handle must still be
        // closed; with no handle, the only cause is a failed allocation.
        std::string msg = FDb ? sqlite3_errmsg(FDb) : "out of memory";
        sqlite3_close(FDb);
        FDb = nullptr;
        RaiseError("Paper table " + path + ": cannot be opened (" + msg + ")");
    }
    // Another running instance may be writing: wait for it a little.
    sqlite3_busy_timeout(FDb, 3000);
    // The four fields first, in their order; the id keeps the rows in the
    // order they were added and is never handed out twice.
    if (sqlite3_exec(FDb,
                     "CREATE TABLE IF NOT EXISTS \"Paper\" (\"Paper\" TEXT NOT NULL, \"Width\" REAL NOT NULL, "
                     "\"Height\" REAL NOT NULL, \"Units\" TEXT NOT NULL, \"Id\" INTEGER PRIMARY KEY AUTOINCREMENT)",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
        // The message is copied before sqlite3_close, because the text belongs to the connection.
        std::string msg = sqlite3_errmsg(FDb);
        sqlite3_close(FDb);
        FDb = nullptr;
        RaiseError("Paper table " + path + ": cannot be opened (" + msg + ")");
    }
}

void TPaperTable::Close() {
    if (FDb) sqlite3_close(FDb);
    FDb = nullptr;
}

int TPaperTable::Count() const {
    // A closed table counts 0, so IsEmpty is true for it.
    if (!FDb) return 0;
    TStatement s(FDb, "SELECT COUNT(*) FROM \"Paper\"");
    if (!s.Ok() || s.Step() != SQLITE_ROW) Fail("cannot be read");
    return sqlite3_column_int(*s, 0);
}

std::vector<TPaperRow> TPaperTable::Rows() const {
    std::vector<TPaperRow> rows;
    if (!FDb) return rows;
    // Ordering by the AUTOINCREMENT id gives insertion order, because those ids only grow.
    TStatement s(FDb, (std::string(kSelect) + " ORDER BY \"Id\"").c_str());
    if (!s.Ok()) Fail("cannot be read");
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) rows.push_back(ReadRow(*s));
    // The loop stops at the first code that is not a row. Only SQLITE_DONE means every row was
    // read; anything else raises instead of returning a partial list.
    if (rc != SQLITE_DONE) Fail("cannot be read");
    return rows;
}

std::optional<TPaperRow> TPaperTable::Row(int64_t id) const {
    if (!FDb) return std::nullopt;
    TStatement s(FDb, (std::string(kSelect) + " WHERE \"Id\" = ?1").c_str());
    if (!s.Ok()) Fail("cannot be read");
    s.BindInt(1, id);
    int rc = s.Step();
    if (rc == SQLITE_ROW) return ReadRow(*s);
    if (rc != SQLITE_DONE) Fail("cannot be read");
    return std::nullopt;
}

std::optional<TPaperRow> TPaperTable::FindByName(std::string_view name) const {
    if (!FDb) return std::nullopt;
    // Names may repeat. Ordering by Id with LIMIT 1 returns the earliest row added, and the
    // comparison is byte-exact.
    TStatement s(FDb, (std::string(kSelect) + " WHERE \"Paper\" = ?1 ORDER BY \"Id\" LIMIT 1").c_str());
    if (!s.Ok()) Fail("cannot be read");
    s.BindText(1, name);
    int rc = s.Step();
    if (rc == SQLITE_ROW) return ReadRow(*s);
    if (rc != SQLITE_DONE) Fail("cannot be read");
    return std::nullopt;
}

void TPaperTable::Check(const TPaperRow& row) {
    // Check runs before the open test, so a bad row raises its rule message even on a closed
    // table.
    if (!PaperNameValid(row.Paper)) RaiseError("A paper needs a name");
    if (!PaperSizeValid(row.Width, row.Height, row.Units))
        RaiseError("A paper's width and height must be greater than 0 and at most 10 m");
}

int64_t TPaperTable::Insert(const TPaperRow& row) {
    Check(row);
    if (!FDb) Fail("is not open");
    TStatement s(FDb, "INSERT INTO \"Paper\" (\"Paper\", \"Width\", \"Height\", \"Units\") VALUES (?1, ?2, ?3, ?4)");
    if (!s.Ok()) Fail("cannot be written");
    s.BindText(1, row.Paper);
    s.BindDouble(2, row.Width);
    s.BindDouble(3, row.Height);
    // The unit is stored in its canonical spelling, so " INCH" is stored as "inch"; an unknown
    // unit is stored as given.
    s.BindText(4, CanonicalPaperUnits(row.Units));
    if (s.Step() != SQLITE_DONE) Fail("cannot be written");
    return sqlite3_last_insert_rowid(FDb);
}

bool TPaperTable::Update(const TPaperRow& row) {
    Check(row);
    if (!FDb) Fail("is not open");
    TStatement s(FDb,
                 "UPDATE \"Paper\" SET \"Paper\" = ?1, \"Width\" = ?2, \"Height\" = ?3, \"Units\" = ?4 WHERE \"Id\" = ?5");
    if (!s.Ok()) Fail("cannot be written");
    s.BindText(1, row.Paper);
    s.BindDouble(2, row.Width);
    s.BindDouble(3, row.Height);
    s.BindText(4, CanonicalPaperUnits(row.Units));
    s.BindInt(5, row.Id);
    if (s.Step() != SQLITE_DONE) Fail("cannot be written");
    // sqlite3_changes counts the rows the last statement changed; 0 means no row had row.Id.
    return sqlite3_changes(FDb) > 0;
}

bool TPaperTable::Delete(int64_t id) {
    if (!FDb) Fail("is not open");
    TStatement s(FDb, "DELETE FROM \"Paper\" WHERE \"Id\" = ?1");
    if (!s.Ok()) Fail("cannot be written");
    s.BindInt(1, id);
    if (s.Step() != SQLITE_DONE) Fail("cannot be written");
    return sqlite3_changes(FDb) > 0;
}

int TPaperTable::InsertAll(const std::vector<TPaperTextRow>& rows) {
    if (!FDb) Fail("is not open");
    // Every row is checked before the transaction begins, so a bad row raises without touching the
    // database.
    for (const TPaperTextRow& r : rows) Check({0, r.Paper, r.Width, r.Height, r.Units});
    // BEGIN IMMEDIATE takes the write lock at the start. A busy database therefore fails here,
    // after the busy timeout, and not partway through the inserts.
    Exec("BEGIN IMMEDIATE");
    try {
        for (const TPaperTextRow& r : rows) Insert({0, r.Paper, r.Width, r.Height, r.Units});
        Exec("COMMIT");
    } catch (...) {
        // Plain sqlite3_exec is used instead of Exec, so a failing rollback cannot raise and
        // replace the exception being rethrown.
        sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return int(rows.size());
}

void TPaperTable::Clear() {
    if (!FDb) Fail("is not open");
    Exec("DELETE FROM \"Paper\"");
}

TPaperTextResult ReadPaperTextFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) RaiseError(FormatMsg("File does not exist: %s", path));
    // The buffer is one byte larger than the cap, so a longer file hands ParsePaperText cap + 1
    // bytes and it sets Truncated. Reaching end of file sets failbit, not badbit, so only bad()
    // counts as an error.
    std::string data(kMaxPaperTextSize + 1, '\0');
    f.read(data.data(), std::streamsize(data.size()));
    if (f.bad()) RaiseError(FormatMsg("Cannot read file %s", path));
    // gcount is the number of bytes actually read; a 120-byte file leaves a 120-byte string.
    data.resize(size_t(f.gcount()));
    return ParsePaperText(data);
}

TPaperTableOpen OpenPaperTable(TPaperTable& table, const std::string& dataDir, const std::string& programDataDir) {
    table.Open(dataDir + kPaperDatabaseName);
    TPaperTableOpen result;
    // A table that already holds any row is left as it is. IsEmpty raises if the count cannot be
    // read.
    if (!table.IsEmpty()) return result;
    // dataDir is tried first, so the user's file wins over the shipped one. Paths are joined by
    // plain concatenation, so each directory must already end with a separator.
    for (const std::string& dir : {dataDir, programDataDir}) {
        if (dir.empty()) continue;
        std::string path = dir + kPaperImportName;
        if (!FileExists(path)) continue;
        try {
            result.Import = ReadPaperTextFile(path);
        } catch (const EdtpError&) {
            continue;
        }
        // The parser has already validated these rows against the same rules Check applies. An
        // InsertAll failure is not caught here and propagates to the caller.
        table.InsertAll(result.Import.Rows);
        result.ImportedFrom = path;
        break;
    }
    return result;
}

} // namespace orlenza
