/*
 * Edits the user's paper table in a grid dialog. TPaperGridModel keeps a copy of the stored rows
 * in FRows, plus an optional unsaved row FNew shown after them. Edits to a stored row are written
 * straight to the table in setData, while the new row stays in memory until PostNew inserts it and
 * reloads. TUnitsDelegate gives the Units column a combo box, and Tpform1 connects the model, the
 * delegate and four navigator buttons. Leaving the new row, posting or closing decides whether
 * that row is stored or dropped. The window fades its opacity in when shown and out before it
 * really closes.
 */
#include "ui/frm_paper.h"

#include "base/error.h"
#include "base/numbers.h"
#include "core/language.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orlenza {

namespace {

// The choices in the Units pick list, in the order shown.
const char* const kUnitNames[] = {"mm", "cm", "inch", "pixels"};

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Sizes of zero or below show as an empty cell, so a fresh new row has blank width and height.
QString NumberText(double v) { return v > 0 ? Q(FloatToStr(v, 10)) : QString(); }

// The grid, with the editor of the current cell reachable for the navigator.
class TPaperGrid : public QTableView {
public:
    using QTableView::QTableView;
    // state() is protected in QTableView, and these wrappers let the window test it and finish an
    // open edit.
    bool Editing() const { return state() == EditingState; }
    // Writes the open editor's text into the model through setData and then closes the editor, so
    // a navigator action sees the typed value. Nothing happens when no editor is open.
    void CommitEditing() {
        if (state() != EditingState) return;
        if (QWidget* editor = indexWidget(currentIndex())) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
};

} // namespace

// ---------------------------------------------------------------- model

TPaperGridModel::TPaperGridModel(TPaperTable& table, TLanguages& lng, QObject* parent)
    : QAbstractTableModel(parent), FTable(table), FLng(lng) {
    // Fills FRows at once, so the grid has rows as soon as the model is attached.
    Reload();
}

void TPaperGridModel::Message(const QString& text) const {
    if (OnMessage) OnMessage(text);
}

void TPaperGridModel::Reload() {
    beginResetModel();
    // A table failure leaves the stored rows empty and shows a message instead of letting the
    // exception escape. endResetModel still runs to match beginResetModel.
    try {
        FRows = FTable.Rows();
    } catch (const EdtpError& e) {
        FRows.clear();
        Message(Q(FormatLng(FLng.Text("strPaperTableError"), {e.what()})));
    }
    endResetModel();
}

int TPaperGridModel::rowCount(const QModelIndex& parent) const {
    // The new row adds one row after the stored ones. For example, 3 stored rows plus FNew give 4
    // rows, with the new one at row 3.
    return parent.isValid() ? 0 : int(FRows.size()) + (FNew ? 1 : 0);
}

int TPaperGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : colCount; }

// Stored rows come first. The index just past them is the new row, but only when one exists. Any
// other index gives nullptr.
const TPaperRow* TPaperGridModel::RowAt(int row) const {
    if (row >= 0 && size_t(row) < FRows.size()) return &FRows[size_t(row)];
    if (IsNew(row)) return &*FNew;
    return nullptr;
}

QVariant TPaperGridModel::data(const QModelIndex& index, int role) const {
    const TPaperRow* r = RowAt(index.row());
    if (!r) return {};
    if (role == Qt::TextAlignmentRole && (index.column() == colWidth || index.column() == colHeight))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    // Display and edit roles return the same text, so an editor starts with the value shown.
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    switch (index.column()) {
    case colPaper: return Q(r->Paper);
    case colWidth: return NumberText(r->Width);
    case colHeight: return NumberText(r->Height);
    case colUnits: return Q(r->Units);
    default: return {};
    }
}

QVariant TPaperGridModel::headerData(int section, Qt::Orientation o, int role) const {
    // Titles are fetched from FLng on each call, so ApplyLanguage only needs to signal
    // headerDataChanged.
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, o, role);
    static const char* const titles[] = {"dlgname", "dlgwidth", "dlgheight", "dlgunits"};
    return section >= 0 && section < colCount ? FLng.QText(titles[section]) : QVariant();
}

Qt::ItemFlags TPaperGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool TPaperGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole) return false;
    const TPaperRow* current = RowAt(index.row());
    if (!current) return false;
    // Works on a copy, so a refused value leaves the row in FRows unchanged.
    TPaperRow r = *current;
    const std::string text = value.toString().trimmed().toStdString();
    switch (index.column()) {
    case colPaper:
        if (!PaperNameValid(text)) {
            Message(FLng.QText("strPaperNoName"));
            return false;
        }
        r.Paper = text;
        break;
    case colWidth:
    case colHeight: {
        double v = ParsePaperNumber(text);
        // Each number on its own must be a size; the row as a whole is checked below.
        if (!PaperSizeValid(v, v, r.Units)) {
            Message(FLng.QText("strPaperBadSize"));
            return false;
        }
        (index.column() == colWidth ? r.Width : r.Height) = v;
        break;
    }
    // Units text is normalised by CanonicalPaperUnits and is never refused at this point.
    case colUnits: r.Units = CanonicalPaperUnits(text); break;
    default: return false;
    }
    // The new row only collects values here. The check of the whole row waits for PostNew, so the
    // height can still be empty while the width is typed.
    if (IsNew(index.row())) {
        FNew = r;
        emit dataChanged(index, index);
        return true;
    }
    // A stored row must stay valid as a whole after each edit, including when its unit changes
    // under the existing numbers.
    if (!PaperSizeValid(r.Width, r.Height, r.Units)) {
        Message(FLng.QText("strPaperBadSize"));
        return false;
    }
    try {
        FTable.Update(r);
        // The row is read back after the update so that FRows matches the table. If it is not
        // found, the edited copy is kept.
        if (auto stored = FTable.Row(r.Id)) r = *stored;
    } catch (const EdtpError& e) {
        Message(Q(FormatLng(FLng.Text("strPaperTableError"), {e.what()})));
        return false;
    }
    FRows[size_t(index.row())] = r;
    // The whole row is signalled, because the row read back may differ in other columns too.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), colCount - 1));
    return true;
}

int TPaperGridModel::InsertNew() {
    int row = int(FRows.size());
    // At most one new row exists, so a second call returns the same row.
    if (FNew) return row;
    beginInsertRows({}, row, row);
    FNew = TPaperRow{};
    endInsertRows();
    return row;
}

bool TPaperGridModel::NewIsBlank() const {
    // Blank means no name and no positive width or height. The units are not considered.
    return FNew && FNew->Paper.empty() && !(FNew->Width > 0) && !(FNew->Height > 0);
}

void TPaperGridModel::DiscardNew() {
    if (!FNew) return;
    int row = int(FRows.size());
    beginRemoveRows({}, row, row);
    FNew.reset();
    endRemoveRows();
}

bool TPaperGridModel::PostNew() {
    // Having nothing to post counts as success.
    if (!FNew) return true;
    if (!PaperNameValid(FNew->Paper)) {
        Message(FLng.QText("strPaperNoName"));
        return false;
    }
    if (!PaperSizeValid(FNew->Width, FNew->Height, FNew->Units)) {
        Message(FLng.QText("strPaperBadSize"));
        return false;
    }
    try {
        FTable.Insert(*FNew);
    } catch (const EdtpError& e) {
        Message(Q(FormatLng(FLng.Text("strPaperTableError"), {e.what()})));
        return false;
    }
    FNew.reset();
    // Reload drops the new row from the end and shows the stored rows as the table returns them.
    Reload();
    return true;
}

void TPaperGridModel::DeleteRow(int row) {
    if (IsNew(row)) {
        DiscardNew();
        return;
    }
    const TPaperRow* r = RowAt(row);
    if (!r) return;
    try {
        // A failed delete is reported, and the rows are still reloaded from the table.
        FTable.Delete(r->Id);
    } catch (const EdtpError& e) {
        Message(Q(FormatLng(FLng.Text("strPaperTableError"), {e.what()})));
    }
    Reload(); // a new row not stored yet stays
}

// ---------------------------------------------------------------- units delegate

QWidget* TUnitsDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* box = new QComboBox(parent);
    for (const char* u : kUnitNames) box->addItem(QString::fromLatin1(u));
    // A choice is a finished edit.
    connect(box, &QComboBox::activated, box, [this, box] {
        // The delegate methods are const, but commitData and closeEditor are signals. The cast
        // lets a pick be written and the editor closed at once, instead of when the cell is left.
        auto* self = const_cast<TUnitsDelegate*>(this);
        emit self->commitData(box);
        emit self->closeEditor(box);
    });
    // DropDown is reset here, so only this editor opens its list. The popup waits for the event
    // loop because the combo box is not shown yet.
    if (DropDown) {
        const_cast<TUnitsDelegate*>(this)->DropDown = false;
        QTimer::singleShot(0, box, [box] { box->showPopup(); });
    }
    return box;
}

void TUnitsDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* box = static_cast<QComboBox*>(editor);
    int i = box->findText(index.data(Qt::EditRole).toString());
    // A value that is not in the list selects the first entry.
    box->setCurrentIndex(i < 0 ? 0 : i);
}

void TUnitsDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
}

// ---------------------------------------------------------------- window

Tpform1::Tpform1(TPaperTable& table, TLanguages& lng, QWidget* parent) : QDialog(parent), FTable(table), FLng(lng) {
    setObjectName("pform1");
    FModel = new TPaperGridModel(table, lng, this);
    // Model messages go through ShowMessage, so MessageHook can catch them too.
    FModel->OnMessage = [this](const QString& t) { ShowMessage(t); };

    auto* lay = new QVBoxLayout(this);
    auto* nav = new QHBoxLayout;
    nav->setSpacing(2);
    auto button = [&](const char* name, const QString& symbol, std::function<void()> fn) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(symbol);
        b->setMinimumSize(28, 26);
        connect(b, &QToolButton::clicked, this, std::move(fn));
        nav->addWidget(b);
        return b;
    };
    FInsert = button("NavInsert", QStringLiteral("+"), [this] { Insert(); });
    FDelete = button("NavDelete", QStringLiteral("\u2212"), [this] { Delete(); });
    FEdit = button("NavEdit", QStringLiteral("\u270E"), [this] { Edit(); });
    FPost = button("NavPost", QStringLiteral("\u2713"), [this] { Post(); });
    nav->addStretch(1);
    lay->addLayout(nav);

    auto* grid = new TPaperGrid(this);
    FGrid = grid;
    FGrid->setObjectName("DBGrid1");
    FGrid->setModel(FModel);
    FUnits = new TUnitsDelegate(FGrid);
    FGrid->setItemDelegateForColumn(TPaperGridModel::colUnits, FUnits);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Any key press starts editing the current cell, so typing replaces its content.
    FGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    FGrid->verticalHeader()->setDefaultSectionSize(FGrid->verticalHeader()->minimumSectionSize() + 6);
    FGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FGrid->horizontalHeader()->setStretchLastSection(false);
    FGrid->setColumnWidth(TPaperGridModel::colPaper, 150);
    for (int c = TPaperGridModel::colWidth; c < TPaperGridModel::colCount; ++c) FGrid->setColumnWidth(c, 75);
    lay->addWidget(FGrid, 1);
    // CurrentChanged decides what happens to the new row when the cursor leaves it.
    connect(FGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, &Tpform1::CurrentChanged);
    // A click on the pick-list column opens the list at once.
    connect(FGrid, &QTableView::clicked, this, [this](const QModelIndex& i) {
        if (i.column() != TPaperGridModel::colUnits) return;
        // DropDown is set only around this edit call, so it affects only the editor this click
        // creates.
        FUnits->DropDown = true;
        FGrid->edit(i);
        FUnits->DropDown = false;
    });
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] {
        // After a reset the grid may have no current cell, so the first cell is chosen when there
        // are rows.
        if (FModel->rowCount() > 0 && !FGrid->currentIndex().isValid()) FGrid->setCurrentIndex(FModel->index(0, 0));
    });

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    FClose = new QPushButton(this);
    FClose->setObjectName("btnClose");
    FClose->setAutoDefault(false);
    connect(FClose, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(FClose);
    lay->addLayout(bottom);

    FFade = new QTimer(this);
    FFade->setInterval(1);
    // Each tick moves the opacity by 15 out of 255, so a full fade takes 17 ticks. When a fade out
    // reaches 0, the real QDialog::done runs with the result saved in FResult.
    connect(FFade, &QTimer::timeout, this, [this] {
        if (FFadingOut) {
            FAlpha = FAlpha < 16 ? 0 : FAlpha - 15;
        } else {
            FAlpha = FAlpha > 239 ? 255 : FAlpha + 15;
        }
        setWindowOpacity(FAlpha / 255.0);
        if (FFadingOut && FAlpha == 0) {
            FFade->stop();
            FFadingOut = false;
            QDialog::done(FResult);
        } else if (!FFadingOut && FAlpha == 255) {
            FFade->stop();
        }
    });
    // Wide enough for every column without a horizontal scroll bar.
    int w = 150 + 3 * 75 + FGrid->verticalHeader()->sizeHint().width() + FGrid->verticalScrollBar()->sizeHint().width() +
            2 * FGrid->frameWidth() + lay->contentsMargins().left() + lay->contentsMargins().right() + 8;
    // The window is never narrower than 460 pixels.
    resize(std::max(w, 460), 380);
    ApplyLanguage();
}

void Tpform1::ApplyLanguage() {
    setWindowTitle(FLng.QText("dlgaddformat"));
    FClose->setText(FLng.QText("dlgclose"));
    FInsert->setToolTip(FLng.QText("strPaperInsert"));
    FDelete->setToolTip(FLng.QText("strPaperDelete"));
    FEdit->setToolTip(FLng.QText("strPaperEdit"));
    FPost->setToolTip(FLng.QText("strPaperPost"));
    // Tells the view to fetch the header titles again in the current language.
    emit FModel->headerDataChanged(Qt::Horizontal, 0, TPaperGridModel::colCount - 1);
}

int Tpform1::Execute() {
    // An unstored row left from an earlier showing is dropped before the rows are read again.
    FModel->DiscardNew();
    FModel->Reload();
    if (FModel->rowCount() > 0) FGrid->setCurrentIndex(FModel->index(0, 0));
    return exec();
}

void Tpform1::ShowMessage(const QString& text) {
    if (MessageHook) {
        MessageHook(text);
        return;
    }
    QMessageBox::warning(this, windowTitle(), text);
}

void Tpform1::CurrentChanged(const QModelIndex& now, const QModelIndex& before) {
    // Ignores the cursor moves made while returning to a new row that failed to post.
    if (FReturning) return;
    // Only a move to a different row leaves the new row. Moving between its cells keeps it
    // unsaved.
    if (before.isValid() && FModel->IsNew(before.row()) && now.row() != before.row()) {
        if (FModel->NewIsBlank()) {
            // A blank new row is dropped without a message, while a filled one must post.
            FModel->DiscardNew();
        } else if (!FModel->PostNew()) {
            // Back to the row that could not be stored, once this change is over.
            FReturning = true;
            QTimer::singleShot(0, this, [this, before] {
                // The refused new row is still last, so rowCount() - 1 finds it again.
                FGrid->setCurrentIndex(FModel->index(FModel->rowCount() - 1, before.column()));
                FReturning = false;
            });
            return;
        }
    }
    // The pick list lies over the "Units" cell while it is current.
    if (now.isValid() && now.column() == TPaperGridModel::colUnits && !static_cast<TPaperGrid*>(FGrid)->Editing())
        QTimer::singleShot(0, this, [this, now] {
            // Checked again, because the current cell may have moved before this deferred edit
            // runs.
            if (FGrid->currentIndex() == now) FGrid->edit(now);
        });
}

void Tpform1::Insert() {
    // Committing first keeps a half-typed value, and InsertNew reuses a new row that already
    // exists.
    static_cast<TPaperGrid*>(FGrid)->CommitEditing();
    int row = FModel->InsertNew();
    QModelIndex i = FModel->index(row, TPaperGridModel::colPaper);
    FGrid->setCurrentIndex(i);
    FGrid->setFocus();
    FGrid->edit(i);
}

void Tpform1::Delete() {
    static_cast<TPaperGrid*>(FGrid)->CommitEditing();
    int row = FGrid->currentIndex().row();
    const TPaperRow* r = FModel->RowAt(row);
    if (!r) return;
    QString question = QString::fromStdString(FormatLng(FLng.Text("deleter"), {r->Paper}));
    bool yes = AskHook ? AskHook(question)
                       : QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                               QMessageBox::No) == QMessageBox::Yes;
    if (!yes) return;
    FModel->DeleteRow(row);
    int rows = FModel->rowCount();
    // The cursor stays on the same row number, or on the last row when the last one was deleted.
    if (rows > 0) FGrid->setCurrentIndex(FModel->index(std::min(row, rows - 1), 0));
}

void Tpform1::Edit() {
    QModelIndex i = FGrid->currentIndex();
    if (!i.isValid()) return;
    FGrid->setFocus();
    FGrid->edit(i);
}

bool Tpform1::Post() {
    static_cast<TPaperGrid*>(FGrid)->CommitEditing();
    if (!FModel->HasNew()) return true;
    // The column is kept so the cursor returns to it on the last row after a successful post.
    int column = std::max(0, FGrid->currentIndex().column());
    if (!FModel->PostNew()) return false;
    FGrid->setCurrentIndex(FModel->index(FModel->rowCount() - 1, column));
    return true;
}

void Tpform1::keyPressEvent(QKeyEvent* e) {
    // Enter finishes a cell, never the window.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void Tpform1::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FFadingOut = false;
    // Each showing starts fully transparent and fades in.
    FAlpha = 0;
    setWindowOpacity(0);
    FFade->start();
}

void Tpform1::done(int r) {
    // Calls during a fade out are ignored, so a second close cannot restart it.
    if (FFadingOut) return;
    static_cast<TPaperGrid*>(FGrid)->CommitEditing();
    // A complete new row is kept; an unfinished one goes with the window.
    if (FModel->HasNew() && !FModel->NewIsBlank()) {
        // If the post fails, the window stays open with the new row still there.
        if (!FModel->PostNew()) return;
    }
    FModel->DiscardNew();
    // The result is held until the fade out ends in the timer.
    FResult = r;
    FFadingOut = true;
    FFade->start();
}

} // namespace orlenza
