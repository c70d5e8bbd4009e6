#pragma once
// The user's paper table: table "Paper" of the SQLite database "paper.edb" in
// the settings folder's data folder, with the fields "Paper" (name), "Width",
// "Height" (in the row's unit) and "Units", and a row id that keeps the rows
// in the order they were added (ids are never reused). Rows are found by id
// or by name, never by a position in a list.
//
// Every statement is prepared with bound parameters; no text from a row, a
// file or the user ever becomes SQL. Insert and Update refuse rows that break
// the rules of paper_text.h (no name, a size that is not positive and finite,
// a paper beyond 10 m). Failures raise EdtpError naming the database file.
#include "core/paper_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace orlenza {

constexpr const char* kPaperDatabaseName = "paper.edb";
constexpr const char* kPaperImportName = "paper.txt";

struct TPaperRow {
    int64_t Id = 0; // 0: not stored yet
    std::string Paper;
    double Width = 0, Height = 0;
    std::string Units = "mm";

    // The size in millimetres (the unit's factor applied).
    double WidthMm() const { return Width * PaperUnitFactor(Units); }
    double HeightMm() const { return Height * PaperUnitFactor(Units); }
};

class TPaperTable {
public:
    TPaperTable() = default;
    ~TPaperTable();
    TPaperTable(const TPaperTable&) = delete;
    TPaperTable& operator=(const TPaperTable&) = delete;

    // Opens (creating when missing) the database and its table.
    void Open(const std::string& path);
    void Close();
    bool IsOpen() const { return FDb != nullptr; }
    const std::string& Path() const { return FPath; }

    int Count() const;
    bool IsEmpty() const { return Count() == 0; }
    // Every row in the order the rows were added.
    std::vector<TPaperRow> Rows() const;
    std::optional<TPaperRow> Row(int64_t id) const;
    // The first row of that exact name in table order.
    std::optional<TPaperRow> FindByName(std::string_view name) const;

    // Adds a row at the end; returns its id.
    int64_t Insert(const TPaperRow& row);
    // Rewrites the row with row.Id; false when there is no such row.
    bool Update(const TPaperRow& row);
    // Deletes the row with that id; false when there is none.
    bool Delete(int64_t id);
    // Adds the rows at the end in one transaction (all or none); returns how many.
    int InsertAll(const std::vector<TPaperTextRow>& rows);
    // Deletes every row.
    void Clear();

private:
    [[noreturn]] void Fail(const std::string& what) const;
    void Exec(const char* sql);
    static void Check(const TPaperRow& row);

    sqlite3* FDb = nullptr;
    std::string FPath;
};

// Reads a paper import file (at most kMaxPaperTextSize bytes are used).
// Raises EdtpError when the file cannot be read.
TPaperTextResult ReadPaperTextFile(const std::string& path);

// What opening the table at start did.
struct TPaperTableOpen {
    std::string ImportedFrom; // the "paper.txt" imported, empty when none was
    TPaperTextResult Import;
};

// Opens "paper.edb" in dataDir and, only when its table is empty, imports
// "paper.txt": the user's own in dataDir, else the one shipped in
// programDataDir. A file that cannot be read is reported in the result's
// ImportedFrom staying empty, not raised; a database that cannot be opened
// raises.
TPaperTableOpen OpenPaperTable(TPaperTable& table, const std::string& dataDir, const std::string& programDataDir);

} // namespace orlenza
