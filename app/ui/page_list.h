#pragma once
// The pages beside the document, twice: a list of thumbnails and a row of
// tabs above the view. Both rename a page with F2 (or a double-click on a
// tab), move a page by dragging it onto another one (a copy with Ctrl held),
// and take the document's selected shapes dropped onto a page (moved there,
// copied with Ctrl).
//
// The list is a virtual model: it asks the document for a page's thumbnail
// only when the row is painted, and draws the thumbnails that are missing
// one per turn of the event loop, skipping rows that have scrolled out of
// sight meanwhile, so that a project of heavy pages opens without drawing
// every page first and the window stays responsive while they come in.
#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QListView>
#include <QPixmap>
#include <QTabBar>
#include <QTimer>

#include <functional>
#include <string>

class QLineEdit;
class QMimeData;

namespace orlenza {

class TdtpDocument;
class TdtpPage;

// What dropping onto a page does; the window carries it out.
struct TPageDropHandlers {
    // A page dragged onto another: moved there, or copied with Ctrl.
    std::function<void(int from, int to, bool copy)> MovePage;
    // The document's shapes (their clipboard text, from `source`) onto a page.
    std::function<void(int page, const QMimeData* mime, const QObject* source, bool copy)> DropShapes;
    // A page renamed in place.
    std::function<void(int page, const QString& name)> Rename;
};

class TPageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr const char* kPageMime = "application/x-orlenza-page";
    static constexpr int kThumbWidth = 160, kThumbHeight = 110;

    explicit TPageListModel(QObject* parent = nullptr);

    void SetDocument(TdtpDocument* doc);
    // The view whose visible rows get their thumbnails drawn.
    void SetView(QAbstractItemView* view) { FView = view; }
    // After pages were added, removed, moved or renamed: the rows follow the
    // document; thumbnails already drawn are kept (they belong to pages, not
    // to rows).
    void Refresh();
    // A page's thumbnail was rebuilt: its row shows the new one.
    void PageChanged(TdtpPage* page);
    // Draws the next waiting thumbnail of a visible row; false when none waits.
    bool RenderNext();
    // The rows whose thumbnails were drawn, in order (for tests).
    const std::vector<int>& RenderedRows() const { return FRendered; }
    TPageDropHandlers* Handlers = nullptr;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void thumbnailRendered(int row);

private:
    struct TThumb {
        QPixmap Icon;
        QImage Source; // the page's thumbnail it was made from
    };
    int RowOfRef(int ref) const;
    bool RowVisible(int row) const;
    QPixmap Placeholder() const;

    TdtpDocument* FDoc = nullptr;
    QAbstractItemView* FView = nullptr;
    int FRows = 0;
    // Keyed by the page's session reference: rows change when pages move.
    mutable QHash<int, TThumb> FCache;
    mutable QList<int> FWaiting;
    mutable QTimer FTimer;
    mutable QPixmap FPlaceholder;
    std::vector<int> FRendered;
};

// The list: drags of its pages and drops of pages and shapes.
class TPageListView : public QListView {
    Q_OBJECT
public:
    explicit TPageListView(QWidget* parent = nullptr);
    TPageListModel* PageModel() const { return FModel; }
    void SetHandlers(TPageDropHandlers* h);
    // The rows chosen in the list, in order.
    std::vector<int> SelectedRows() const;

protected:
    void startDrag(Qt::DropActions supported) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int DropRow(const QPoint& pos) const;
    TPageListModel* FModel = nullptr;
    TPageDropHandlers* FHandlers = nullptr;
};

// The tabs: moved by dragging (the tab bar's own movement), copied by a
// drag with Ctrl, renamed with F2 or a double-click, and drop targets of
// pages and shapes.
class TPageTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit TPageTabBar(QWidget* parent = nullptr);
    void SetHandlers(TPageDropHandlers* h) { FHandlers = h; }
    // Starts renaming a tab in place.
    void EditTab(int index);
    QLineEdit* Editor() const { return FEditor; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FinishEdit(bool commit);
    TPageDropHandlers* FHandlers = nullptr;
    QLineEdit* FEditor = nullptr;
    int FEditIndex = -1;
    int FPressIndex = -1;
    QPoint FPressPos;
};

// Whether a drop is one the page list and tabs take, and what it does.
bool IsPageDrop(const QMimeData* mime);
// Hands a drop onto page `target` to the handlers; false when it is not ours.
bool HandlePageDrop(TPageDropHandlers* h, const QMimeData* mime, const QObject* source, int target, bool copy);

} // namespace orlenza
