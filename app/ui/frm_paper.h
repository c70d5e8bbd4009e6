#pragma once
// The paper window (Tpform1): a grid over the user's paper table with the
// columns name, width, height and unit, a navigator (insert, delete, edit,
// post) and a close button. Edits of a stored row are written when a cell is
// left; a new row is written when it is posted or left complete, and a row
// with no name or a size that is not a positive number is refused with a
// message. Deleting asks first. The window fades in and out.
#include <QAbstractTableModel>
#include <QDialog>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>
#include <vector>

#include "core/paper_table.h"

class QTableView;
class QTimer;
class QToolButton;
class QPushButton;

namespace orlenza {

class TLanguages;

// The paper table as rows of a grid, plus at most one new row not stored yet
// (always the last).
class TPaperGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { colPaper, colWidth, colHeight, colUnits, colCount };

    TPaperGridModel(TPaperTable& table, TLanguages& lng, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Reads every row again from the table (the new row is kept).
    void Reload();
    // Appends a new row (or returns the present one); returns its row.
    int InsertNew();
    bool HasNew() const { return FNew.has_value(); }
    bool IsNew(int row) const { return FNew && row == int(FRows.size()); }
    // Stores the new row; false (with a message) when it breaks a rule.
    bool PostNew();
    // A new row nothing was typed into.
    bool NewIsBlank() const;
    void DiscardNew();
    // Deletes a stored row or discards the new one.
    void DeleteRow(int row);
    const TPaperRow* RowAt(int row) const;

    // Refusals and table failures, in the user's language.
    std::function<void(const QString&)> OnMessage;

private:
    void Message(const QString& text) const;

    TPaperTable& FTable;
    TLanguages& FLng;
    std::vector<TPaperRow> FRows;
    std::optional<TPaperRow> FNew;
};

// The "Units" column's pick list.
class TUnitsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    bool DropDown = false; // the next editor opens its list at once
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

class Tpform1 : public QDialog {
    Q_OBJECT
public:
    Tpform1(TPaperTable& table, TLanguages& lng, QWidget* parent = nullptr);

    // Shows the window modally (the table is read again first).
    int Execute();
    void ApplyLanguage();

    QTableView* Grid() const { return FGrid; }
    TPaperGridModel* Model() const { return FModel; }
    // The navigator's buttons.
    void Insert();
    void Delete();
    void Edit();
    bool Post();

    // Questions and messages go through these when set (tests).
    std::function<bool(const QString& question)> AskHook;
    std::function<void(const QString& text)> MessageHook;

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void ShowMessage(const QString& text);
    void CurrentChanged(const QModelIndex& now, const QModelIndex& before);

    TPaperTable& FTable;
    TLanguages& FLng;
    TPaperGridModel* FModel = nullptr;
    TUnitsDelegate* FUnits = nullptr;
    QTableView* FGrid = nullptr;
    QToolButton *FInsert = nullptr, *FDelete = nullptr, *FEdit = nullptr, *FPost = nullptr;
    QPushButton* FClose = nullptr;
    QTimer* FFade = nullptr;
    int FAlpha = 255;
    bool FFadingOut = false;
    int FResult = 0;
    bool FReturning = false; // moving back to a new row that could not be stored
};

} // namespace orlenza
