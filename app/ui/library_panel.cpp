/*
 * A library panel: tabs pick a root folder, a directory tree under that root picks a folder, and a
 * TLibraryLoader scans that folder or searches tags, filling an icon grid through TThumbModel. A
 * browser mode adds a large picture, decoded on a one-thread pool, and a keyword editor for JPEG
 * and TIFF files. FUpdating mutes the widgets' signal handlers while the panel changes them
 * itself. FShownFolder names the folder on show and is empty for search results. FReselect carries
 * the selected path across a reload, and FViewerGeneration discards stale decodes. A directory
 * watcher on the root hands change batches to the catalogue worker, whose foldersChanged signal
 * reloads the folder on show.
 */
#include "ui/library_panel.h"

#include "base/error.h"
#include "core/image_metadata.h"
#include "core/thumbnail.h"
#include "images/image_codecs.h"
#include "images/raster_formats.h"
#include "ui/place_commands.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QTabBar>
#include <QTableWidget>
#include <QThreadPool>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

namespace orlenza {

namespace {

// The tree's width in normal mode, the fixed width of the whole library part in browser mode, and
// the narrower tree used there.
constexpr int kNormalTreeWidth = 211;
constexpr int kBrowserPanelWidth = 430;
constexpr int kBrowserTreeWidth = 150;

// Folder strings are kept in this cleaned, slash-ended form so that comparisons with FShownFolder
// match; for example "/a/b/../c" becomes "/a/c/".
QString WithSlash(QString p) {
    p = QDir::cleanPath(p);
    if (!p.endsWith('/')) p += '/';
    return p;
}

// Converts to the local file-name encoding for the std::string file and watcher APIs.
std::string ToStd(const QString& s) { return QFile::encodeName(s).toStdString(); }

// A light square over the middle two-thirds of the box, with a red cross when broken; for box 60
// the square is at (10,10) with size 40 and the cross runs from 20 to 40.
QPixmap Placeholder(int box, bool broken) {
    QPixmap pm(box, box);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(170, 170, 170));
    p.setBrush(QColor(235, 235, 235));
    p.drawRect(QRect(box / 6, box / 6, box * 2 / 3, box * 2 / 3));
    if (broken) {
        p.setPen(QPen(QColor(190, 60, 60), 2));
        p.drawLine(box / 3, box / 3, box * 2 / 3, box * 2 / 3);
        p.drawLine(box * 2 / 3, box / 3, box / 3, box * 2 / 3);
    }
    return pm;
}

} // namespace

// The thumbnails of the loader's items, for a list view in icon mode.
class TThumbModel : public QAbstractListModel {
public:
    // FCount mirrors the loader's item count and grows only through appends that continue it
    // exactly; a reset empties both the count and the pixmap cache.
    TThumbModel(TLibraryLoader& loader, QObject* parent) : QAbstractListModel(parent), FLoader(loader) {
        connect(&loader, &TLibraryLoader::itemsReset, this, [this] {
            beginResetModel();
            FCount = 0;
            FPixmaps.clear();
            endResetModel();
        });
        connect(&loader, &TLibraryLoader::itemsAppended, this, [this](int first, int count) {
            // An append that does not start at FCount is ignored, so model rows never skip or
            // overlap the loader's items.
            if (count <= 0 || first != FCount) return;
            beginInsertRows({}, first, first + count - 1);
            FCount += count;
            FPixmaps.resize(size_t(FCount));
            endInsertRows();
        });
        connect(&loader, &TLibraryLoader::thumbnailReady, this, [this](int i) {
            if (i < 0 || i >= FCount) return;
            // Dropping the cached pixmap makes data() rebuild it from the new thumbnail.
            FPixmaps[size_t(i)] = QPixmap();
            emit dataChanged(index(i), index(i), {Qt::DecorationRole});
        });
    }
    // Placeholders are redrawn at the new box size and every decoration is reported as changed so
    // the view repaints.
    void SetBox(int box) {
        FBox = box;
        FLoading = Placeholder(box, false);
        FBroken = Placeholder(box, true);
        if (FCount > 0) emit dataChanged(index(0), index(FCount - 1), {Qt::DecorationRole});
    }
    void SetCaptions(bool on) {
        FCaptions = on;
        if (FCount > 0) emit dataChanged(index(0), index(FCount - 1), {Qt::DisplayRole});
    }
    // A flat list: a valid parent has no children.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : FCount; }
    QVariant data(const QModelIndex& index, int role) const override {
        const int row = index.row();
        // Checks both FCount and the loader's list, since either may lag behind the other.
        if (!index.isValid() || row >= FCount || row >= int(FLoader.Items().size())) return {};
        const TLibraryItem& it = FLoader.Items()[size_t(row)];
        switch (role) {
        case Qt::DisplayRole:
            return FCaptions ? QVariant(it.Name) : QVariant();
        case Qt::DecorationRole: {
            // Not ready gives the loading placeholder, and ready with a null thumbnail gives the
            // broken one; otherwise the row's pixmap is built once and cached.
            if (!it.Ready) return FLoading;
            if (it.Thumb.isNull()) return FBroken;
            QPixmap& pm = FPixmaps[size_t(row)];
            if (pm.isNull()) {
                // Scales only when neither side already equals the box: a 60x40 thumbnail in box
                // 60 is kept, while a 120x90 one becomes 60x45.
                QImage img = it.Thumb;
                // Stored thumbnails are small; the view shows them in its box.
                if (img.width() != FBox && img.height() != FBox)
                    img = img.scaled(FBox, FBox, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                pm = QPixmap::fromImage(img);
            }
            return pm;
        }
        case Qt::ToolTipRole:
        // The file path is both the tooltip and the key that drags, activation, reselection and
        // the viewer read.
        case Qt::UserRole:
            return it.Path;
        default:
            return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
    }
    QStringList mimeTypes() const override { return {"text/uri-list"}; }
    // Each dragged index becomes a local file URL; when the parent is a TLibraryPanel, the current
    // tab number is added under kLibraryTabMime.
    QMimeData* mimeData(const QModelIndexList& indexes) const override {
        QList<QUrl> urls;
        for (const QModelIndex& i : indexes) urls << QUrl::fromLocalFile(data(i, Qt::UserRole).toString());
        auto* m = new QMimeData;
        m->setUrls(urls);
        // The tab travels with the drag: a drop places the item in its role.
        if (auto* panel = qobject_cast<const TLibraryPanel*>(QObject::parent()))
            m->setData(kLibraryTabMime, QByteArray::number(int(panel->CurrentTab())));
        return m;
    }

private:
    TLibraryLoader& FLoader;
    int FCount = 0;
    int FBox = 60;
    bool FCaptions = true;
    QPixmap FLoading, FBroken;
    // Mutable because the const data() fills it lazily; it has one slot per row.
    mutable std::vector<QPixmap> FPixmaps;
};

// The browser's large picture, fitted into the widget.
class TImageViewer : public QWidget {
public:
    explicit TImageViewer(QWidget* parent) : QWidget(parent) {
        setObjectName("BrowserViewer");
        setMinimumSize(200, 150);
        setAutoFillBackground(false);
    }
    void SetImage(const QImage& img) {
        FImage = img;
        update();
    }
    const QImage& Image() const { return FImage; }

protected:
    // Draws a dark background and centres the image. A larger image is shrunk to fit keeping its
    // aspect, while a smaller one is drawn at its own size and never enlarged. For example,
    // 800x600 in a 400x400 widget draws 400x300 at y 50.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(40, 40, 40));
        if (FImage.isNull()) return;
        QSize s = FImage.size().scaled(size(), Qt::KeepAspectRatio);
        if (FImage.width() <= width() && FImage.height() <= height()) s = FImage.size();
        QRect r(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(r, FImage);
    }

private:
    QImage FImage;
};

// ------------------------------------------------------------------ panel

TLibraryPanel::TLibraryPanel(const TContext& context, QWidget* parent) : QWidget(parent), FCtx(context) {
    // Builds the tabs, the tool row, and a splitter holding the library part and the hidden
    // browser pane. It then wires the signals and finally applies the stored thumbnail size.
    setObjectName("LibraryPanel");
    FLoader = std::make_unique<TLibraryLoader>(*FCtx.Catalogue);
    // Viewer decodes run one at a time; LoadViewer clears the queued ones.
    FViewerPool.setMaxThreadCount(1);

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(2, 2, 2, 2);
    top->setSpacing(2);

    FTabs = new QTabBar(this);
    FTabs->setObjectName("LibraryTabs");
    FTabs->setExpanding(false);
    FTabs->setDocumentMode(true);
    // Tab captions stay empty until ApplyLanguage fills them.
    for (int i = 0; i < ltTabCount; ++i) FTabs->addTab(QString());

    auto* bar = new QHBoxLayout;
    bar->setSpacing(4);
    FChangeFolder = new QPushButton(this);
    FChangeFolder->setObjectName("btnChangeFolder");
    FSearchEdit = new QLineEdit(this);
    FSearchEdit->setObjectName("edSearch");
    FSearchEdit->setClearButtonEnabled(true);
    FSearchEdit->setMinimumWidth(110);
    FScope = new QComboBox(this);
    FScope->setObjectName("cbScope");
    // Scope index 0 is the selected folder and index 1 is the whole root; Search's all flag is
    // taken from index 1.
    FScope->addItems({QString(), QString()});
    FScope->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    FScope->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    FSearchButton = new QPushButton(this);
    FSearchButton->setObjectName("btnSearch");
    FStopButton = new QPushButton(this);
    FStopButton->setObjectName("btnStop");
    FProgressBar = new QProgressBar(this);
    FProgressBar->setObjectName("pbLibrary");
    FProgressBar->setTextVisible(false);
    // The idle state of the bar, which the finished handler restores.
    FProgressBar->setRange(0, 10);
    FProgressBar->setValue(0);
    FProgressBar->setMaximumHeight(14);
    FProgressBar->setMinimumWidth(40);
    FSizeSlider = new QSlider(Qt::Horizontal, this);
    FSizeSlider->setObjectName("tbThumbSize");
    // Steps 0 to 80 by 10; SetThumbSize adds 60, so boxes run from 60 to 140.
    FSizeSlider->setRange(0, 80);
    FSizeSlider->setSingleStep(10);
    FSizeSlider->setPageStep(10);
    FSizeSlider->setTickInterval(10);
    FSizeSlider->setFixedWidth(90);
    FBrowserButton = new QPushButton(this);
    FBrowserButton->setObjectName("btnBrowser");
    FBrowserButton->setCheckable(true);
    bar->addWidget(FChangeFolder);
    bar->addWidget(FSearchEdit, 1);
    bar->addWidget(FScope);
    bar->addWidget(FSearchButton);
    bar->addWidget(FStopButton);
    bar->addWidget(FProgressBar, 1);
    bar->addWidget(FSizeSlider);
    bar->addWidget(FBrowserButton);

    FSplit = new QSplitter(Qt::Horizontal, this);
    FSplit->setObjectName("LibrarySplit");
    FSplit->setChildrenCollapsible(false);
    FLibraryPart = new QWidget(FSplit);
    auto* libLay = new QHBoxLayout(FLibraryPart);
    libLay->setContentsMargins(0, 0, 0, 0);
    libLay->setSpacing(2);
    FFsModel = new QFileSystemModel(this);
    // Only directories, without "." and "..", and only the name column is shown.
    FFsModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    FFsModel->setReadOnly(true);
    FTree = new QTreeView(FLibraryPart);
    FTree->setObjectName("LibraryTree");
    FTree->setModel(FFsModel);
    for (int c = 1; c < FFsModel->columnCount(); ++c) FTree->hideColumn(c);
    FTree->setHeaderHidden(true);
    FTree->setFixedWidth(kNormalTreeWidth);
    // Bound to the loader, so rows follow its resets and appends.
    FModel = new TThumbModel(*FLoader, this);
    FView = new QListView(FLibraryPart);
    FView->setObjectName("LibraryView");
    FView->setModel(FModel);
    FView->setViewMode(QListView::IconMode);
    FView->setMovement(QListView::Static);
    FView->setResizeMode(QListView::Adjust);
    FView->setUniformItemSizes(true);
    FView->setWrapping(true);
    FView->setSelectionMode(QAbstractItemView::SingleSelection);
    FView->setDragEnabled(true);
    // Drag only; the model's mimeData supplies the URLs.
    FView->setDragDropMode(QAbstractItemView::DragOnly);
    FView->setTextElideMode(Qt::ElideMiddle);
    libLay->addWidget(FTree);
    libLay->addWidget(FView, 1);

    FBrowserPane = new QWidget(FSplit);
    FBrowserPane->setObjectName("BrowserPane");
    auto* bl = new QVBoxLayout(FBrowserPane);
    bl->setContentsMargins(0, 0, 0, 0);
    FViewer = new TImageViewer(FBrowserPane);
    auto* below = new QHBoxLayout;
    FKeywordsBox = new QGroupBox(FBrowserPane);
    FKeywordsBox->setObjectName("gbKeywords");
    auto* kl = new QVBoxLayout(FKeywordsBox);
    FKeywords = new QTableWidget(0, 1, FKeywordsBox);
    FKeywords->setObjectName("sgKeywords");
    FKeywords->horizontalHeader()->setVisible(false);
    FKeywords->horizontalHeader()->setStretchLastSection(true);
    FKeywords->verticalHeader()->setVisible(false);
    FKeywords->setMinimumHeight(90);
    // Key presses in the keyword table go through eventFilter, which grows the list.
    FKeywords->installEventFilter(this);
    FSaveKeywords = new QPushButton(FKeywordsBox);
    FSaveKeywords->setObjectName("btnSaveKeywords");
    kl->addWidget(FKeywords);
    kl->addWidget(FSaveKeywords);
    FCloseBrowser = new QPushButton(FBrowserPane);
    FCloseBrowser->setObjectName("btnBrowserClose");
    below->addWidget(FKeywordsBox, 1);
    below->addWidget(FCloseBrowser, 0, Qt::AlignBottom);
    bl->addWidget(FViewer, 1);
    bl->addLayout(below);
    // Shown only by SetBrowserMode(true).
    FBrowserPane->hide();
    FSplit->addWidget(FLibraryPart);
    FSplit->addWidget(FBrowserPane);

    top->addWidget(FTabs);
    top->addLayout(bar);
    top->addWidget(FSplit, 1);

    // Wiring.
    connect(FTabs, &QTabBar::currentChanged, this, [this](int i) {
        // While FUpdating is set (during ApplyLanguage) the tab handler stays quiet, and
        // ApplyLanguage calls TabChanged itself afterwards.
        if (!FUpdating) TabChanged(i);
    });
    connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& cur) {
                // Tree moves made by TabChanged are ignored, because TabChanged shows the folder
                // itself once it is done.
                if (FUpdating || !cur.isValid()) return;
                FolderChosen(WithSlash(FFsModel->filePath(cur)));
            });
    // A click stores the folder as the tab's last one and reloads it even when the tree's current
    // item did not change. It skips only when the same folder is already being scanned, for
    // example the scan that currentChanged has just started for a newly clicked folder.
    connect(FTree, &QTreeView::clicked, this, [this](const QModelIndex& i) {
        if (!i.isValid()) return;
        const QString f = WithSlash(FFsModel->filePath(i));
        StoreTabFolders(CurrentTab(), *FCtx.Settings, FRoot, f);
        if (f != FShownFolder || !FLoader->Busy()) FolderChosen(f);
    });
    connect(FSearchButton, &QPushButton::clicked, this,
            [this] { Search(FSearchEdit->text(), FScope->currentIndex() == 1); });
    connect(FSearchEdit, &QLineEdit::returnPressed, this,
            [this] { Search(FSearchEdit->text(), FScope->currentIndex() == 1); });
    connect(FStopButton, &QPushButton::clicked, this, &TLibraryPanel::StopScan);
    connect(FChangeFolder, &QPushButton::clicked, this, &TLibraryPanel::ChangeRoot);
    connect(FSizeSlider, &QSlider::valueChanged, this, [this](int v) {
        if (FUpdating) return;
        SetThumbSize(v);
    });
    connect(FBrowserButton, &QPushButton::toggled, this, [this](bool on) { SetBrowserMode(on); });
    connect(FCloseBrowser, &QPushButton::clicked, this, [this] { SetBrowserMode(false); });
    connect(FSaveKeywords, &QPushButton::clicked, this, [this] { SaveKeywords(); });
    connect(FView, &QListView::doubleClicked, this, [this](const QModelIndex& i) {
        // A double click reports the item's path.
        if (i.isValid()) emit itemActivated(i.data(Qt::UserRole).toString());
    });
    connect(FView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { SelectionChanged(); });

    connect(FLoader.get(), &TLibraryLoader::progress, this, [this](int done, int total) {
        // With total 0 the range would be 0..0, which a progress bar shows as busy, so the maximum
        // is at least 1; done 5 with total 0 shows 1 of 1.
        FProgressBar->setRange(0, std::max(1, total));
        FProgressBar->setValue(std::min(done, std::max(1, total)));
    });
    connect(FLoader.get(), &TLibraryLoader::finished, this, [this](bool stopped) {
        // Records whether the scan was stopped and returns the bar and the Stop button to their
        // idle state.
        FScanAborted = stopped;
        FProgressBar->setRange(0, 10);
        FProgressBar->setValue(0);
        UpdateButtons();
    });
    connect(FLoader.get(), &TLibraryLoader::itemsAppended, this, [this](int first, int count) {
        // Select the first item, or the one that was selected before a refresh.
        if (!FReselect.isEmpty()) {
            // Looks for the remembered path in each appended batch and selects it when found.
            // Clearing FReselect then keeps later batches from moving the selection, and until it
            // is found the later batches are searched too.
            for (int i = first; i < first + count; ++i)
                if (FLoader->Items()[size_t(i)].Path == FReselect) {
                    FView->setCurrentIndex(FModel->index(i));
                    FReselect.clear();
                    return;
                }
        } else if (first == 0 && !FView->currentIndex().isValid()) {
            FView->setCurrentIndex(FModel->index(0));
        }
    });
    connect(FLoader.get(), &TLibraryLoader::error, this, [this](const QString& msg) {
        // The detail goes to stderr; the status line shows only the general problem text.
        std::fprintf(stderr, "orlenza: %s\n", qPrintable(msg));
        emit statusText(Text("problem"));
    });

    // The catalogue worker is optional; without it folder changes are not followed.
    if (FCtx.Worker) connect(FCtx.Worker, &TCatalogueWorker::foldersChanged, this, &TLibraryPanel::FoldersChanged);

    FWatcher.OnBatch = [this](std::vector<TWatchEvent> batch) {
        // From the watcher's thread to the interface thread, which hands the
        // batch to the catalogue's thread. The watcher stops before the panel
        // goes, and a queued call to a destroyed object is dropped.
        QMetaObject::invokeMethod(
            this,
            [this, b = std::move(batch)]() mutable {
                // Batches are dropped in shared mode or when there is no worker.
                if (FCtx.Worker && !FCtx.SharedMode) FCtx.Worker->ApplyBatch(std::move(b));
            },
            Qt::QueuedConnection);
    };

    // The slider is set under FUpdating so its handler does not run, and SetThumbSize is then
    // called once. The stored size is rounded down to a step and clamped: 47 becomes 40, and 95
    // becomes 90, then 80.
    FUpdating = true;
    FSizeSlider->setValue(std::clamp(FCtx.Settings->ThumbnailSize / 10 * 10, 0, 80));
    FUpdating = false;
    SetThumbSize(FSizeSlider->value());
    UpdateButtons();
}

// Stops the watcher so no more batches are queued, then the loader. It raises the generation so a
// running decode drops its result, clears queued decodes and waits for the running one, since that
// one captures this.
TLibraryPanel::~TLibraryPanel() {
    FWatcher.Stop();
    FLoader->Stop();
    ++FViewerGeneration;
    FViewerPool.clear();
    FViewerPool.waitForDone();
}

// Looks up a caption constant in the active language.
QString TLibraryPanel::Text(const char* constant) const { return FCtx.Languages->QText(constant); }

// When ErrorHook is set it receives the text and detail in place of the modal warning box.
void TLibraryPanel::ShowError(const QString& text, const QString& detail) {
    if (ErrorHook) {
        ErrorHook(text, detail);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Orlenza"), text, QMessageBox::Ok, this);
    if (!detail.isEmpty()) box.setInformativeText(detail);
    box.exec();
}

// Sets every caption under FUpdating, then runs TabChanged, which also restarts the watcher and
// rescans the current tab.
void TLibraryPanel::ApplyLanguage() {
    FUpdating = true;
    for (int i = 0; i < ltTabCount; ++i)
        FTabs->setTabText(i, Text(LibraryTabInfo(TLibraryTab(i)).CaptionConstant));
    FChangeFolder->setText(Text("strLibChangeFolder"));
    FSearchEdit->setPlaceholderText(Text("strLibSearchHint"));
    FScope->setItemText(0, Text("strLibCurrentFolder"));
    FScope->setItemText(1, Text("strLibAll"));
    FSearchButton->setText(Text("strLibSearch"));
    FStopButton->setText(Text("strLibStop"));
    FBrowserButton->setText(Text("strLibBrowser"));
    FKeywordsBox->setTitle(Text("strLibEditKeywords"));
    FSaveKeywords->setText(Text("strLibSaveChanges"));
    FCloseBrowser->setText(Text("dlgclose"));
    FUpdating = false;
    TabChanged(FTabs->currentIndex());
}

TLibraryTab TLibraryPanel::CurrentTab() const {
    const int i = FTabs->currentIndex();
    // Falls back to ltPhotos when no tab is current, as when currentIndex is -1.
    return i >= 0 && i < ltTabCount ? TLibraryTab(i) : ltPhotos;
}

void TLibraryPanel::SetCurrentTab(TLibraryTab tab) {
    // Selecting the tab that is already current emits no signal, so the reload is run directly.
    if (FTabs->currentIndex() == int(tab)) TabChanged(int(tab));
    else FTabs->setCurrentIndex(int(tab));
}

QString TLibraryPanel::SelectedFolder() const {
    const QModelIndex i = FTree->currentIndex();
    return i.isValid() ? WithSlash(FFsModel->filePath(i)) : QString();
}

// Order: stop the watcher and the loader, resolve and show the tab's root and folder under
// FUpdating, then restart the watcher and show the folder.
void TLibraryPanel::TabChanged(int index) {
    if (index < 0 || index >= ltTabCount) return;
    const TLibraryTab tab = TLibraryTab(index);
    // The watcher and the tree's reactions rest while the tab changes.
    FWatcher.Stop();
    FLoader->Stop();
    FUpdating = true;
    // Gives the tab's root and its remembered folder.
    const TTabFolders f = ResolveTabFolders(tab, *FCtx.Settings, *FCtx.Folders);
    FRoot = f.Root;
    const QModelIndex root = FFsModel->setRootPath(FRoot);
    FTree->setRootIndex(root);
    QModelIndex sel = FFsModel->index(f.Folder);
    // A remembered folder that the model does not know, or that lies outside the slash-ended root,
    // is dropped and the root itself is shown.
    if (!sel.isValid() || !f.Folder.startsWith(FRoot)) sel = QModelIndex();
    FTree->setCurrentIndex(sel);
    if (sel.isValid()) FTree->scrollTo(sel);
    // The TextFx tab shows no captions and hides the change-folder and browser buttons.
    const bool textFx = tab == ltTextFx;
    FModel->SetCaptions(!textFx);
    FChangeFolder->setVisible(!textFx);
    FBrowserButton->setVisible(!textFx);
    FUpdating = false;
    StartWatcher();
    FolderChosen(sel.isValid() ? f.Folder : FRoot);
}

// Watches the root only outside shared mode and only with a worker. A failed start becomes status
// text, and partial watch failures are reported once per panel through FWatchWarned.
void TLibraryPanel::StartWatcher() {
    FWatcher.Stop();
    if (FCtx.SharedMode || !FCtx.Worker) return;
    FWatcher.SetPath(ToStd(FRoot));
    try {
        FWatcher.Start();
    } catch (const EDirMonError& e) {
        emit statusText(QString::fromUtf8(e.what()));
        return;
    }
    if (FWatcher.WatchFailures() > 0 && !FWatchWarned) {
        FWatchWarned = true;
        emit statusText(Text("strLibWatchFailed"));
    }
}

void TLibraryPanel::FolderChosen(const QString& folder) {
    // A new selection ends the scan under way before its own begins.
    FLoader->Stop();
    // A path that is not a directory leaves FShownFolder and the items as they were, with the
    // loader stopped.
    if (!QFileInfo(folder).isDir()) return;
    FShownFolder = WithSlash(folder);
    FReselect.clear();
    // Repaints are held off while ShowFolder replaces the items.
    FView->setUpdatesEnabled(false);
    FLoader->ShowFolder(FShownFolder);
    FView->setUpdatesEnabled(true);
    UpdateButtons();
}

// Moving the tree may already start the scan through currentChanged; the check below adds one only
// when a different folder is shown or nothing is scanning.
void TLibraryPanel::SelectFolder(const QString& folder) {
    const QModelIndex i = FFsModel->index(QDir::cleanPath(folder));
    if (i.isValid()) {
        FTree->setCurrentIndex(i);
        FTree->scrollTo(i);
    }
    // Also when the tree's selection did not change (the same folder again).
    if (WithSlash(folder) != FShownFolder || !FLoader->Busy()) FolderChosen(folder);
}

// Searches the selected folder, or the root when all is set or nothing is selected.
void TLibraryPanel::Search(const QString& tags, bool all) {
    QString folder = SelectedFolder();
    if (all || folder.isEmpty()) folder = FRoot;
    FLoader->Stop();
    FShownFolder.clear(); // the view holds search results now
    FReselect.clear();
    FLoader->Search(folder, tags, true);
    UpdateButtons();
}

// Does nothing when idle; otherwise it stops the scan and marks it aborted.
void TLibraryPanel::StopScan() {
    if (!FLoader->Busy()) return;
    FLoader->Stop();
    FScanAborted = true;
    UpdateButtons();
}

bool TLibraryPanel::Scanning() const { return FLoader->Busy(); }

// Box is the clamped step plus 60, and the grid adds 24 in width and 30 in height for captions, or
// 12 on TextFx. Step 20 gives box 80 and grid 104x110.
void TLibraryPanel::SetThumbSize(int step) {
    const int box = std::clamp(step, 0, 80) + 60;
    FCtx.Settings->ThumbnailSize = std::clamp(step, 0, 80);
    FLoader->SetThumbSize(box);
    FModel->SetBox(box);
    FView->setIconSize(QSize(box, box));
    FView->setGridSize(QSize(box + 24, box + (CurrentTab() == ltTextFx ? 12 : 30)));
    // Sharper pictures for the new size.
    if (!FShownFolder.isEmpty() && !FUpdating && !FLoader->Busy() && !FLoader->Items().empty()) {
        FReselect = FView->currentIndex().data(Qt::UserRole).toString();
        FLoader->ShowFolder(FShownFolder);
    }
}

void TLibraryPanel::UpdateButtons() {
    FStopButton->setEnabled(FLoader->Busy());
}

// Does nothing on the TextFx tab. The chosen directory becomes both the tab's root and its current
// folder, and TabChanged then applies it.
void TLibraryPanel::ChangeRoot() {
    const TLibraryTab tab = CurrentTab();
    if (tab == ltTextFx) return;
    const QStringList recent = ReadRecentRoots(tab, *FCtx.Folders, FRoot);
    const QString caption = FChangeFolder->text();
    QString chosen;
    // When FolderDialogHook is set it picks the folder in place of the directory dialog.
    if (FolderDialogHook) {
        chosen = FolderDialogHook(caption, recent);
    } else {
        QFileDialog dlg(this, caption, FRoot);
        dlg.setFileMode(QFileDialog::Directory);
        dlg.setOption(QFileDialog::ShowDirsOnly, true);
        dlg.setOption(QFileDialog::DontUseNativeDialog, true);
        dlg.setLabelText(QFileDialog::Accept, Text("dlgok"));
        dlg.setLabelText(QFileDialog::Reject, Text("dlgcancel"));
        dlg.setLabelText(QFileDialog::LookIn, FTabs->tabText(int(tab)));
        dlg.setHistory(recent);
        QList<QUrl> side;
        // The recent roots appear both as the dialog's history and as its sidebar places.
        for (const QString& r : recent) side << QUrl::fromLocalFile(r);
        dlg.setSidebarUrls(side);
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) chosen = dlg.selectedFiles().first();
    }
    // A cancelled or non-directory choice changes nothing.
    if (chosen.isEmpty() || !QFileInfo(chosen).isDir()) return;
    try {
        AddRecentRoot(tab, *FCtx.Folders, FRoot, chosen);
    } catch (const std::exception& e) {
        // The list is a convenience; the new root still applies.
        std::fprintf(stderr, "orlenza: %s\n", e.what());
    }
    StoreTabFolders(tab, *FCtx.Settings, WithSlash(chosen), WithSlash(chosen));
    TabChanged(int(tab));
}

// Ignored for search results, while scanning, or when the folder on show is not listed. The match
// is an exact string match, so only an entry equal to the slash-ended FShownFolder counts.
void TLibraryPanel::FoldersChanged(const QStringList& folders) {
    if (FShownFolder.isEmpty() || FLoader->Busy() || !folders.contains(FShownFolder)) return;
    // The folder on show changed: show it again, keeping the selection.
    FReselect = FView->currentIndex().data(Qt::UserRole).toString();
    FLoader->ShowFolder(FShownFolder);
}

// Does nothing when the mode is unchanged. Signals are blocked so that setChecked does not
// re-enter through toggled. Turning it on hides the TextFx tab (moving to Photos if TextFx was
// current), allows extended selection and fixes the library part's width. Turning it off lifts
// those limits and empties the viewer.
void TLibraryPanel::SetBrowserMode(bool on) {
    if (on == FBrowserMode) return;
    FBrowserMode = on;
    FBrowserButton->blockSignals(true);
    FBrowserButton->setChecked(on);
    FBrowserButton->blockSignals(false);
    FTabs->setTabVisible(ltTextFx, !on);
    if (on && CurrentTab() == ltTextFx) FTabs->setCurrentIndex(ltPhotos);
    FView->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    FTree->setFixedWidth(on ? kBrowserTreeWidth : kNormalTreeWidth);
    if (on) {
        FLibraryPart->setFixedWidth(kBrowserPanelWidth);
        FBrowserPane->show();
        LoadViewer();
    } else {
        FLibraryPart->setMinimumWidth(0);
        FLibraryPart->setMaximumWidth(QWIDGETSIZE_MAX);
        FBrowserPane->hide();
        FViewer->SetImage({});
        FViewerFile.clear();
    }
    emit browserModeChanged(on);
}

void TLibraryPanel::SelectionChanged() {
    // Outside browser mode the selection loads no picture.
    if (FBrowserMode) LoadViewer();
}

// Each call raises FViewerGeneration, so only the latest request's picture is shown. The decode
// size is in device pixels: a 400x300 viewer at ratio 2 asks for 800x600.
void TLibraryPanel::LoadViewer() {
    const QString path = FView->currentIndex().data(Qt::UserRole).toString();
    FViewerFile = path;
    const int gen = ++FViewerGeneration;
    FViewer->SetImage({});
    LoadKeywords();
    if (path.isEmpty()) return;
    const QSize box = FViewer->size() * FViewer->devicePixelRatioF();
    const std::string file = ToStd(path);
    // Decoded beside the interface thread; the panel waits for the pool
    // before it goes, and a stale picture is dropped.
    FViewerPool.clear();
    FViewerPool.start([this, gen, box, file] {
        QImage img;
        try {
            std::vector<uint8_t> data = ReadImageFile(file);
            TBitmap32 bmp;
            TDecodeOptions opt;
            opt.RequestWidth = std::max(1, box.width());
            opt.RequestHeight = std::max(1, box.height());
            DecodeImage(data, bmp, opt, ExtractFileExtLower(file));
            img = ToQImage(FitInto(bmp, opt.RequestWidth, opt.RequestHeight));
        } catch (const std::exception&) {
        }
        // Checked here so stale pictures are not posted, and again on the interface thread for one
        // superseded while queued.
        if (gen != FViewerGeneration) return;
        QMetaObject::invokeMethod(
            this,
            [this, gen, img] {
                if (gen == FViewerGeneration) FViewer->SetImage(img);
            },
            Qt::QueuedConnection);
    });
}

// Keywords are editable only in browser mode for a JPEG or TIFF file. The table holds the file's
// words plus one empty row for a new entry; an unreadable file gives just that empty row.
void TLibraryPanel::LoadKeywords() {
    FKeywords->setRowCount(0);
    const TMetadataFormat fmt = MetadataFormatOfName(ToStd(FViewerFile));
    const bool editable = FBrowserMode && !FViewerFile.isEmpty() && (fmt == mfJpeg || fmt == mfTiff);
    FKeywordsBox->setVisible(editable);
    if (!editable) return;
    std::vector<std::string> words;
    try {
        words = ReadImageMetadata(ToStd(FViewerFile)).EditableKeywords();
    } catch (const std::exception&) {
        // Unreadable: an empty list to start from.
    }
    FKeywords->setRowCount(int(words.size()) + 1);
    for (int i = 0; i < int(words.size()); ++i)
        FKeywords->setItem(i, 0, new QTableWidgetItem(QString::fromStdString(words[size_t(i)])));
    FKeywords->setItem(int(words.size()), 0, new QTableWidgetItem(QString()));
}

// Returns false with no file or when the write fails. It saves the trimmed, non-empty cells in row
// order and then reloads the table from the file either way.
bool TLibraryPanel::SaveKeywords() {
    if (FViewerFile.isEmpty()) return false;
    std::vector<std::string> words;
    for (int r = 0; r < FKeywords->rowCount(); ++r) {
        QTableWidgetItem* it = FKeywords->item(r, 0);
        const QString w = it ? it->text().trimmed() : QString();
        if (!w.isEmpty()) words.push_back(w.toStdString());
    }
    bool ok = true;
    try {
        WriteImageKeywords(ToStd(FViewerFile), words);
    } catch (const std::exception& e) {
        ok = false;
        ShowError(Text("strLibKeywordsFailed"), QString::fromStdString(e.what()));
    }
    LoadKeywords();
    return ok;
}

bool TLibraryPanel::eventFilter(QObject* obj, QEvent* event) {
    if (obj == FKeywords && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // On the last row, Tab, Right or Down appends an empty row and moves to it, consuming the
        // key; other keys take the default path.
        const bool onLast = FKeywords->currentRow() == FKeywords->rowCount() - 1;
        if (onLast && (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Right || k->key() == Qt::Key_Down)) {
            // The last cell grows the list by a row.
            const int row = FKeywords->rowCount();
            FKeywords->insertRow(row);
            FKeywords->setItem(row, 0, new QTableWidgetItem(QString()));
            FKeywords->setCurrentCell(row, 0);
            return true;
        }
    }
    return QWidget::eventFilter(obj, event);
}

} // namespace orlenza
