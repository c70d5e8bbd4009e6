/*
 * Shows a document's pages two ways, as a thumbnail list (TPageListView over TPageListModel) and
 * as a tab bar, and routes drops on either through HandlePageDrop to a shared TPageDropHandlers
 * that moves or copies pages, takes dropped shapes and renames pages. The model tracks pages by
 * SessionRef and caches one fitted thumbnail per ref. When a row is painted without one, the model
 * queues the ref and renders one visible row per zero-interval timer turn, showing the stored
 * thumbnail or the page outline meanwhile. A dragged page carries only its row number in
 * kPageMime, and Ctrl chooses copy over move.
 */
#include "ui/page_list.h"

#include "core/document.h"
#include "core/page.h"
#include "raster/bitmap32.h"
#include "ui/document_view.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>

#include <algorithm>

namespace orlenza {

namespace {

constexpr int kW = TPageListModel::kThumbWidth, kH = TPageListModel::kThumbHeight;

QImage ImageOf(const TBitmap32& t) {
    if (t.Empty()) return {};
    // Reads the bitmap as 32-bit ARGB rows of Width*4 bytes; copy() gives the image its own pixels
    // so it outlives the bitmap. An empty bitmap gives a null image.
    return QImage(reinterpret_cast<const uchar*>(t.Bits()), t.Width(), t.Height(), t.Width() * 4,
                  QImage::Format_ARGB32)
        .copy();
}

// A thumbnail fitted into the list's image size.
QPixmap Fitted(const QImage& img) {
    QPixmap pm(kW, kH);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QImage f = img.scaled(kW, kH, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Scaled to fit with its aspect kept and centred; e.g. in a 100x80 box a 400x200 image becomes
    // 100x50, drawn at (0, 15), and the rest stays transparent.
    p.drawImage((kW - f.width()) / 2, (kH - f.height()) / 2, f);
    return pm;
}

// Until its thumbnail is drawn a row shows the page's outline in its colour
// (nothing of the page is read or rendered for it).
QPixmap Outline(const TdtpPage& page) {
    QPixmap pm(kW, kH);
    pm.fill(Qt::transparent);
    const double w = page.PageWidth(), h = page.PageHeight();
    // Non-positive sizes, and NaN, which fails both comparisons, leave the picture blank.
    if (!(w > 0) || !(h > 0)) return pm;
    QPainter p(&pm);
    // One scale for both sides keeps the page's proportions; the smaller ratio makes the whole
    // page fit, with a pixel spare on each side for the border.
    const double s = std::min((kW - 2) / w, (kH - 2) / h);
    QRectF r((kW - w * s) / 2, (kH - h * s) / 2, w * s, h * s);
    const uint32_t c = uint32_t(page.PageColor());
    // PageColor holds red in its lowest byte, green in the next and blue in the third.
    p.fillRect(r, QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
    p.setPen(QColor(128, 128, 128));
    p.drawRect(r);
    return pm;
}

int PageRowOf(const QMimeData* mime) {
    bool ok = false;
    const int row = mime->data(TPageListModel::kPageMime).toInt(&ok);
    return ok ? row : -1;
}

bool CopyModifier(Qt::KeyboardModifiers m) { return m & Qt::ControlModifier; }

} // namespace

bool IsPageDrop(const QMimeData* mime) {
    return mime && (mime->hasFormat(TPageListModel::kPageMime) || mime->hasFormat(DocumentView::kShapesMime));
}

bool HandlePageDrop(TPageDropHandlers* h, const QMimeData* mime, const QObject* source, int target, bool copy) {
    // No handler set, another format or a negative target (an empty list) rejects the drop.
    if (!h || !IsPageDrop(mime) || target < 0) return false;
    if (mime->hasFormat(TPageListModel::kPageMime)) {
        const int from = PageRowOf(mime);
        if (from < 0 || !h->MovePage) return false;
        // The page format wins when both are present. Moving a page onto its own row changes
        // nothing but still counts as handled, so the drop is accepted.
        if (from != target || copy) h->MovePage(from, target, copy);
        return true;
    }
    if (!h->DropShapes) return false;
    h->DropShapes(target, mime, source, copy);
    return true;
}

// ------------------------------------------------------------------ model

TPageListModel::TPageListModel(QObject* parent) : QAbstractListModel(parent) {
    // A zero-interval single-shot timer fires once control is back in the event loop; it is
    // restarted after each rendered thumbnail while refs wait.
    FTimer.setSingleShot(true);
    FTimer.setInterval(0);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        // One thumbnail per turn: input and painting run between them.
        if (RenderNext() && !FWaiting.isEmpty()) FTimer.start();
    });
}

void TPageListModel::SetDocument(TdtpDocument* doc) {
    beginResetModel();
    FDoc = doc;
    // Thumbnails and waiting refs of the old document are dropped with the reset.
    FCache.clear();
    FWaiting.clear();
    // The row count lives in FRows and changes only inside a reset, so views are never out of step
    // with it.
    FRows = doc ? doc->PageCount() : 0;
    endResetModel();
}

void TPageListModel::Refresh() {
    const int n = FDoc ? FDoc->PageCount() : 0;
    // Thumbnails of pages that are gone go too.
    QSet<int> refs;
    for (int i = 0; i < n; ++i) refs.insert(FDoc->Pages(i)->SessionRef());
    // Entries are keyed by SessionRef, not row, so a page that only moved keeps its thumbnail;
    // e.g. pages {7, 9} with cache {7, 8} keep 7 and erase 8.
    for (auto it = FCache.begin(); it != FCache.end();) it = refs.contains(it.key()) ? std::next(it) : FCache.erase(it);
    // A changed count resets the view; an equal count repaints every row, since a row may now show
    // another page.
    if (n != FRows) {
        beginResetModel();
        FRows = n;
        endResetModel();
    } else if (n > 0) {
        emit dataChanged(index(0), index(n - 1));
    }
}

void TPageListModel::PageChanged(TdtpPage* page) {
    if (!FDoc || !page) return;
    const int row = FDoc->PageIndexOf(page);
    auto it = FCache.find(page->SessionRef());
    // Only a cached thumbnail needs checking; an uncached row is rendered when it is next painted.
    if (row < 0 || it == FCache.end()) return;
    // A thumbnail still to be rebuilt keeps showing the old one meanwhile.
    if (page->IsThumbnailModified() || page->Thumbnail().Empty()) return;
    const TBitmap32& t = page->Thumbnail();
    const QImage& s = it->Source;
    // If the page's thumbnail matches the cached source pixel for pixel, the icon is still right.
    // Otherwise the entry is dropped and the repaint makes data() queue the page again.
    if (s.width() == t.Width() && s.height() == t.Height() &&
        std::equal(t.Bits(), t.Bits() + size_t(t.Width()) * size_t(t.Height()),
                   reinterpret_cast<const uint32_t*>(s.constBits())))
        return;
    FCache.erase(it);
    emit dataChanged(index(row), index(row), {Qt::DecorationRole});
}

int TPageListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FRows; }

Qt::ItemFlags TPageListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractListModel::flags(index);
    if (index.isValid()) f |= Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
    // Every index, the invalid root included, takes drops; only valid rows can be edited or
    // dragged.
    return f | Qt::ItemIsDropEnabled;
}

QVariant TPageListModel::data(const QModelIndex& index, int role) const {
    TdtpPage* page = FDoc && index.isValid() ? FDoc->Pages(index.row()) : nullptr;
    if (!page) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return QString::fromStdString(page->Name());
    case Qt::DecorationRole: {
        auto it = FCache.constFind(page->SessionRef());
        if (it != FCache.constEnd()) return it->Icon;
        // Asked for because the row is about to be painted: drawn soon.
        if (!FWaiting.contains(page->SessionRef())) FWaiting.append(page->SessionRef());
        if (!FTimer.isActive()) FTimer.start();
        // A thumbnail read with the project shows meanwhile.
        if (!page->Thumbnail().Empty() && !page->IsThumbnailModified()) return Fitted(ImageOf(page->Thumbnail()));
        // With no stored thumbnail, or one marked modified, the outline stands in. The fitted
        // stored thumbnail above is rebuilt on each call until a render lands in FCache.
        return Outline(*page);
    }
    case Qt::ToolTipRole: return QString::fromStdString(page->Name());
    default: return {};
    }
}

bool TPageListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !FDoc || !FDoc->Pages(index.row())) return false;
    // Renaming is left to Rename; without it the edit is dropped, yet the row repaints from the
    // page's current name and true is returned.
    if (Handlers && Handlers->Rename) Handlers->Rename(index.row(), value.toString());
    emit dataChanged(index, index, {Qt::DisplayRole});
    return true;
}

int TPageListModel::RowOfRef(int ref) const {
    for (int i = 0; FDoc && i < FDoc->PageCount(); ++i)
        if (FDoc->Pages(i)->SessionRef() == ref) return i;
    return -1;
}

bool TPageListModel::RowVisible(int row) const {
    if (!FView || !FView->isVisible()) return false;
    const QRect r = FView->visualRect(index(row));
    // Rows of a hidden view, or outside the viewport, count as not visible.
    return r.isValid() && r.intersects(FView->viewport()->rect());
}

bool TPageListModel::RenderNext() {
    while (!FWaiting.isEmpty()) {
        const int ref = FWaiting.takeFirst();
        const int row = RowOfRef(ref);
        // Scrolled away (or gone) since it was asked for: asked again when
        // it shows.
        if (row < 0 || FCache.contains(ref) || !RowVisible(row)) continue;
        TdtpPage* page = FDoc->Pages(row);
        QImage img;
        try {
            img = ImageOf(page->UpToDateThumbnail());
        } catch (const std::exception&) {
            // A page that cannot be drawn keeps its outline.
        }
        TThumb t;
        t.Source = img;
        // A failed render is cached with a null Source and its outline, so it is not retried until
        // the entry is dropped.
        t.Icon = img.isNull() ? Outline(*page) : Fitted(img);
        FCache.insert(ref, t);
        FRendered.push_back(row);
        emit dataChanged(index(row), index(row), {Qt::DecorationRole});
        emit thumbnailRendered(row);
        return true;
    }
    return false;
}

// ------------------------------------------------------------------- list

TPageListView::TPageListView(QWidget* parent) : QListView(parent) {
    FModel = new TPageListModel(this);
    setModel(FModel);
    // The back pointer lets RenderNext skip rows outside this view's viewport.
    FModel->SetView(this);
    setViewMode(QListView::IconMode);
    setIconSize(QSize(kW, kH));
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    // A single unwrapped column of icons; Static stops items being dragged around freely, so
    // reordering goes through the drop handlers.
    setFlow(QListView::TopToBottom);
    setWrapping(false);
    // The layout asks one row for its size, not every page for its thumbnail.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setMinimumWidth(kW + 40);
}

void TPageListView::SetHandlers(TPageDropHandlers* h) {
    FHandlers = h;
    FModel->Handlers = h;
}

std::vector<int> TPageListView::SelectedRows() const {
    std::vector<int> rows;
    if (!selectionModel()) return rows;
    for (const QModelIndex& i : selectionModel()->selectedRows()) rows.push_back(i.row());
    // Sorted ascending whatever order the selection model reports.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TPageListView::startDrag(Qt::DropActions) {
    // Only the current row is dragged, even with several selected; the payload is its row number
    // as text.
    const QModelIndex cur = currentIndex();
    if (!cur.isValid()) return;
    auto* mime = new QMimeData;
    mime->setData(TPageListModel::kPageMime, QByteArray::number(cur.row()));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    const QPixmap icon = qvariant_cast<QPixmap>(cur.data(Qt::DecorationRole));
    if (!icon.isNull()) drag->setPixmap(icon.scaled(80, 55, Qt::KeepAspectRatio));
    // The drop decides between moving and copying (Ctrl); the list itself
    // removes nothing.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

int TPageListView::DropRow(const QPoint& pos) const {
    const QModelIndex i = indexAt(pos);
    if (i.isValid()) return i.row();
    // Below the last page: the last page.
    return FModel->rowCount() - 1;
}

void TPageListView::dragEnterEvent(QDragEnterEvent* event) {
    // Other formats get QListView's own handling; page and shape drops are accepted anywhere,
    // copying with Ctrl held and moving otherwise.
    if (!IsPageDrop(event->mimeData())) {
        QListView::dragEnterEvent(event);
        return;
    }
    event->setDropAction(CopyModifier(event->modifiers()) ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void TPageListView::dragMoveEvent(QDragMoveEvent* event) {
    if (!IsPageDrop(event->mimeData())) {
        QListView::dragMoveEvent(event);
        return;
    }
    event->setDropAction(CopyModifier(event->modifiers()) ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void TPageListView::dropEvent(QDropEvent* event) {
    if (!IsPageDrop(event->mimeData())) {
        QListView::dropEvent(event);
        return;
    }
    const bool copy = CopyModifier(event->modifiers());
    // Ctrl at release decides copy; a rejected drop is ignored, so the drag reports no action.
    if (HandlePageDrop(FHandlers, event->mimeData(), event->source(), DropRow(event->position().toPoint()), copy)) {
        event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// ------------------------------------------------------------------- tabs

TPageTabBar::TPageTabBar(QWidget* parent) : QTabBar(parent) {
    setAcceptDrops(true);
    setMovable(true);
}

void TPageTabBar::EditTab(int index) {
    // An index out of range, e.g. -1 from currentIndex with no tabs, does nothing; an open editor
    // is closed unsaved first.
    if (index < 0 || index >= count()) return;
    FinishEdit(false);
    FEditIndex = index;
    FEditor = new QLineEdit(tabText(index), this);
    FEditor->setObjectName("PageTabEditor");
    QRect r = tabRect(index);
    // The editor covers the tab and is at least 120 pixels wide, so short names leave room to
    // type.
    r.setWidth(std::max(r.width(), 120));
    FEditor->setGeometry(r);
    FEditor->selectAll();
    FEditor->show();
    FEditor->setFocus();
    // Enter fires both returnPressed and editingFinished, and losing focus fires editingFinished;
    // the edit is committed once because FinishEdit clears FEditor first.
    connect(FEditor, &QLineEdit::returnPressed, this, [this] { FinishEdit(true); });
    connect(FEditor, &QLineEdit::editingFinished, this, [this] { FinishEdit(true); });
    FEditor->installEventFilter(this);
}

void TPageTabBar::FinishEdit(bool commit) {
    if (!FEditor) return;
    QLineEdit* ed = FEditor;
    // Cleared before hide(): hiding the focused editor can emit editingFinished, which re-enters
    // FinishEdit as a no-op, so a cancelled edit is never committed.
    FEditor = nullptr;
    const int index = FEditIndex;
    FEditIndex = -1;
    const QString text = ed->text();
    ed->hide();
    // Deleted later, as this may run inside one of the editor's own signals.
    ed->deleteLater();
    if (commit && index >= 0 && FHandlers && FHandlers->Rename) FHandlers->Rename(index, text);
}

bool TPageTabBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FEditor && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Escape cancels and is consumed, so the line edit never sees it.
        FinishEdit(false);
        return true;
    }
    return QTabBar::eventFilter(watched, event);
}

void TPageTabBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F2) {
        EditTab(currentIndex());
        event->accept();
        return;
    }
    QTabBar::keyPressEvent(event);
}

void TPageTabBar::mouseDoubleClickEvent(QMouseEvent* event) {
    const int i = tabAt(event->position().toPoint());
    if (i >= 0) {
        EditTab(i);
        event->accept();
        return;
    }
    QTabBar::mouseDoubleClickEvent(event);
}

void TPageTabBar::mousePressEvent(QMouseEvent* event) {
    // Only a left press on a tab can start a copy drag; other buttons clear it.
    FPressIndex = event->button() == Qt::LeftButton ? tabAt(event->position().toPoint()) : -1;
    FPressPos = event->position().toPoint();
    QTabBar::mousePressEvent(event);
}

void TPageTabBar::mouseMoveEvent(QMouseEvent* event) {
    // With Ctrl a tab is dragged as a copy of its page; without, the tab
    // bar moves the tab itself.
    if (FPressIndex >= 0 && (event->buttons() & Qt::LeftButton) && CopyModifier(event->modifiers()) &&
        (event->position().toPoint() - FPressPos).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared so one press starts at most one drag; the tab index travels as the page row, in
        // the list's format.
        const int from = FPressIndex;
        FPressIndex = -1;
        auto* mime = new QMimeData;
        mime->setData(TPageListModel::kPageMime, QByteArray::number(from));
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
        return;
    }
    QTabBar::mouseMoveEvent(event);
}

void TPageTabBar::dragEnterEvent(QDragEnterEvent* event) {
    if (!IsPageDrop(event->mimeData())) {
        // Unlike the list, the bar has no other drops to fall back on.
        event->ignore();
        return;
    }
    event->setDropAction(CopyModifier(event->modifiers()) ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void TPageTabBar::dragMoveEvent(QDragMoveEvent* event) {
    const int i = tabAt(event->position().toPoint());
    // Gaps and the empty end of the bar refuse the drop, as no page is under the pointer.
    if (!IsPageDrop(event->mimeData()) || i < 0) {
        event->ignore();
        return;
    }
    event->setDropAction(CopyModifier(event->modifiers()) ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void TPageTabBar::dropEvent(QDropEvent* event) {
    const bool copy = CopyModifier(event->modifiers());
    const int i = tabAt(event->position().toPoint());
    // The tab under the release point is the target row; released off a tab, the drop is ignored.
    if (i >= 0 && HandlePageDrop(FHandlers, event->mimeData(), event->source(), i, copy)) {
        event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace orlenza
