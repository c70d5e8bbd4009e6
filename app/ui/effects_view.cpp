/*
 * Builds the effects view: a kind box over an icon-mode list of thumbnails, filled from the
 * subfolder of the styles folder that the chosen kind names. Refresh rereads the subfolders and
 * keeps the kind chosen last, then Fill lists that subfolder's picture files. Each item keeps its
 * full path under Qt::UserRole, and the double-click signal, Files and the list's own drag all
 * read it back from there. The drag starts once a left press has moved far enough, and it carries
 * the file as a URL and the current kind under kEffectsKindMime.
 */
#include "ui/effects_view.h"

#include "core/language.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace orlenza {

namespace {

// Side of each square thumbnail in pixels; the grid adds 8 so that neighbouring pictures keep a
// gap.
constexpr int kThumb = 88;
// A press becomes a drag after this many pixels.
constexpr int kDragDistance = 5;

// The list of pictures, with its own drag start: the kind travels with the
// file, so that the page knows a style (or an objects file) is coming.
class TEffectsList : public QListWidget {
public:
    TEffectsList(TEffectsView* owner, QWidget* parent) : QListWidget(parent), FOwner(owner) {}

protected:
    void mousePressEvent(QMouseEvent* e) override {
        // FPress holds where a left press began; (-1, -1) means no press can start a drag.
        if (e->button() == Qt::LeftButton) FPress = e->position().toPoint();
        QListWidget::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // With the left button up, or once this press has already started a drag, the list handles
        // the move as usual.
        if (!(e->buttons() & Qt::LeftButton) || FPress.x() < 0) return QListWidget::mouseMoveEvent(e);
        // Moving 3 right and 1 down gives a Manhattan length of 4, below 5, so nothing happens yet
        // and the list does not see the move either.
        if ((e->position().toPoint() - FPress).manhattanLength() < kDragDistance) return;
        QListWidgetItem* item = itemAt(FPress);
        // Cleared before the drag so that later moves of the same press start no second drag.
        FPress = QPoint(-1, -1);
        if (!item) return;
        auto* mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(item->data(Qt::UserRole).toString())});
        mime->setData(kEffectsKindMime, FOwner->Kind().toUtf8());
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        drag->setPixmap(item->icon().pixmap(48, 48));
        // The view does not repaint while its picture is dragged away.
        viewport()->setUpdatesEnabled(false);
        // exec blocks until the picture is dropped or the drag is cancelled.
        drag->exec(Qt::CopyAction);
        viewport()->setUpdatesEnabled(true);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        FPress = QPoint(-1, -1);
        QListWidget::mouseReleaseEvent(e);
    }

private:
    TEffectsView* FOwner;
    QPoint FPress{-1, -1};
};

// Draws the picture centred on a transparent kThumb square. A picture larger than the square on
// either side is decoded already scaled with its aspect kept, so 176x88 becomes 88x44 and is drawn
// at y = 22. Smaller pictures keep their size, and an unreadable file gives an empty transparent
// icon.
QIcon Thumbnail(const QString& file) {
    QImageReader reader(file);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kThumb || size.height() > kThumb))
        reader.setScaledSize(size.scaled(kThumb, kThumb, Qt::KeepAspectRatio));
    const QImage img = reader.read();
    QPixmap pm(kThumb, kThumb);
    pm.fill(Qt::transparent);
    if (!img.isNull()) {
        QPainter p(&pm);
        p.drawImage((kThumb - img.width()) / 2, (kThumb - img.height()) / 2, img);
    }
    return QIcon(pm);
}

} // namespace

TEffectsView::TEffectsView(const TLanguages& languages, QWidget* parent) : QWidget(parent), FLang(languages) {
    setObjectName("EffectsView");
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);
    auto* top = new QHBoxLayout;
    FKinds = new QComboBox(this);
    FKinds->setObjectName("cbEffectKind");
    FAdvanced = new QPushButton(this);
    FAdvanced->setObjectName("btAdvanced");
    top->addWidget(FKinds, 1);
    top->addWidget(FAdvanced);
    lay->addLayout(top);
    FView = new TEffectsList(this, this);
    FView->setObjectName("lvEffects");
    FView->setViewMode(QListView::IconMode);
    FView->setIconSize(QSize(kThumb, kThumb));
    FView->setGridSize(QSize(kThumb + 8, kThumb + 8));
    FView->setResizeMode(QListView::Adjust);
    FView->setMovement(QListView::Static);
    FView->setSelectionMode(QAbstractItemView::SingleSelection);
    FView->setDragEnabled(false); // our own drag, after 5 pixels
    lay->addWidget(FView, 1);
    // activated fires only on a choice made by the user, so FChosen records those choices and
    // SetKind's, never the index that Refresh sets.
    connect(FKinds, &QComboBox::activated, this, [this] {
        FChosen = FKinds->currentText();
        Fill();
    });
    connect(FView, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // The objects flag compares the kind with "objects" without regard to case.
        emit activated(item->data(Qt::UserRole).toString(), Kind().compare(kObjectsKind, Qt::CaseInsensitive) == 0);
    });
    connect(FAdvanced, &QPushButton::clicked, this, &TEffectsView::advancedClicked);
    ApplyLanguage();
}

void TEffectsView::ApplyLanguage() {
    FAdvanced->setText(FLang.QText("strAdvanced"));
    FKinds->setToolTip(FLang.QText("strEffectKind"));
}

void TEffectsView::SetStylesDir(const QString& dir) {
    FDir = dir;
    Refresh();
}

void TEffectsView::Refresh() {
    // Only subfolders are listed, sorted by name; with no styles folder there are no kinds.
    const QStringList kinds =
        FDir.isEmpty() ? QStringList() : QDir(FDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // A kind chosen earlier wins; before any choice, the kind now shown is kept.
    const QString keep = FChosen.isEmpty() ? FKinds->currentText() : FChosen;
    FKinds->clear();
    FKinds->addItems(kinds);
    const int i = kinds.indexOf(keep);
    // When the kept kind is gone the first kind is shown, and with no kinds nothing is selected.
    // FChosen is left as it is, so that kind is picked again if its folder returns.
    FKinds->setCurrentIndex(i >= 0 ? i : (kinds.isEmpty() ? -1 : 0));
    Fill();
}

QString TEffectsView::Kind() const { return FKinds->currentText(); }

void TEffectsView::SetKind(const QString& kind) {
    const int i = FKinds->findText(kind);
    // An unknown kind changes nothing, neither the box nor FChosen.
    if (i < 0) return;
    FKinds->setCurrentIndex(i);
    FChosen = kind;
    Fill();
}

QStringList TEffectsView::Files() const {
    QStringList out;
    for (int i = 0; i < FView->count(); ++i) out << FView->item(i)->data(Qt::UserRole).toString();
    return out;
}

void TEffectsView::Fill() {
    FView->clear();
    const QString kind = Kind();
    // The list is cleared first, so with no folder or no kind it stays empty.
    if (FDir.isEmpty() || kind.isEmpty()) return;
    const QDir dir(QDir(FDir).filePath(kind));
    const QStringList files =
        dir.entryList({"*.jpg", "*.jpeg", "*.png", "*.bmp", "*.gif"}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& f : files) {
        const QString path = dir.filePath(f);
        // The effects view shows no captions; the name is the tooltip.
        auto* item = new QListWidgetItem(Thumbnail(path), QString(), FView);
        item->setData(Qt::UserRole, path);
        item->setToolTip(QFileInfo(f).completeBaseName());
    }
}

} // namespace orlenza
