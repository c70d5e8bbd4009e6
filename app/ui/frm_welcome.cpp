/*
 * Three dialogs open from the main window. The welcome window lists recent projects with pictures,
 * language and theme. It keeps the main window disabled while shown, and opening an entry closes
 * it before handing the path to the main window. The template chooser lists category folders and
 * fills thumbnails for the current one, remembering the last row per memory group; a pick or a
 * loaded file becomes its result. The creator is a four-page wizard driven by FWizard. Loading a
 * template, changing photos or picking a background calls Refresh, which rebuilds a preview
 * document from the template file, and Finish passes template, photos, order and background to the
 * main window.
 */
#include "ui/frm_welcome.h"

#include "core/document.h"
#include "core/language.h"
#include "core/page.h"
#include "project/project_file.h"
#include "raster/bitmap32.h"
#include "ui/frm_main.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace orlenza {

namespace {

// Converts to the local 8-bit file-name encoding that the std::string core calls take; FromPath
// reverses it, so non-ASCII names survive the round trip.
std::string ToPath(const QString& p) { return QFile::encodeName(p).toStdString(); }
QString FromPath(const std::string& p) { return QFile::decodeName(QByteArray::fromStdString(p)); }

// Reads the bitmap as rows of Width*4 bytes in 32-bit ARGB. copy() detaches the QImage from the
// bitmap's buffer so it stays valid after the bitmap is gone. An empty bitmap gives a null QImage,
// which callers test with isNull.
QImage ToImage(const TBitmap32& b) {
    if (b.Empty()) return {};
    return QImage(reinterpret_cast<const uchar*>(b.Bits()), b.Width(), b.Height(), b.Width() * 4,
                  QImage::Format_ARGB32)
        .copy();
}

// A 150x100 light grey image with a 2-pixel border and both diagonals, the last fallback when no
// picture can be found.
QImage Placeholder() {
    QImage img(150, 100, QImage::Format_RGB32);
    img.fill(QColor(225, 225, 225));
    QPainter p(&img);
    p.setPen(QPen(QColor(170, 170, 170), 2));
    p.drawRect(1, 1, 147, 97);
    p.drawLine(1, 1, 148, 98);
    p.drawLine(148, 1, 1, 98);
    return img;
}

// Scales the image to fit 4 pixels inside the icon and centres it on a transparent pixmap. For
// example, a 300x100 image in 175x120 fits into 171x116 as 171x57 and is drawn at (2, 31).
QIcon Thumb(const QImage& img, QSize size) {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QImage fitted = img.scaled(size - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QRect r((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2, fitted.width(),
            fitted.height());
    p.drawImage(r.topLeft(), fitted);
    p.setPen(QColor(0, 0, 0, 90));
    // Shrinking by one pixel on the right and bottom keeps the outline inside the drawn picture.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    return QIcon(pm);
}

// completeBaseName keeps everything before the last dot, so "a.b.olt" gives "a.b".
QString BaseName(const QString& path) { return QFileInfo(path).completeBaseName(); }

} // namespace

QImage ProjectPicture(const QString& path, const QString& settingsDir) {
    QFileInfo fi(path);
    // The sibling picture uses the project's folder and complete base name; for example,
    // /x/trip.olt looks for /x/trip.jpg.
    QString jpg = fi.path() + "/" + fi.completeBaseName() + ".jpg";
    if (QFileInfo(jpg).isFile()) {
        QImage img(jpg);
        if (!img.isNull()) return img;
    }
    // The embedded preview is tried only for existing files whose suffix is "olt" in any letter
    // case.
    if (fi.suffix().compare("olt", Qt::CaseInsensitive) == 0 && fi.isFile()) {
        TBitmap32 b;
        try {
            if (ReadProjectPreview(ToPath(path), b)) {
                QImage img = ToImage(b);
                if (!img.isNull()) return img;
            }
        } catch (const std::exception&) {
            // An unreadable project shows the placeholder.
        }
    }
    // settingsDir is joined without a separator, so it must already end with one.
    QImage none(settingsDir + "noimage.jpg");
    return none.isNull() ? Placeholder() : none;
}

// ------------------------------------------------------------------ welcome

TfrmWelcome::TfrmWelcome(TfrmMain& main) : QDialog(&main), FMain(main) {
    setObjectName("welcome");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(800, 458);
    auto* grid = new QGridLayout(this);
    FRecentLabel = new QLabel(this);
    FRecent = new QListWidget(this);
    FRecent->setObjectName("history");
    FRecent->setMouseTracking(true);
    FPreview = new QLabel(this);
    FPreview->setObjectName("preview");
    FPreview->setFixedSize(153, 113);
    FPreview->setAlignment(Qt::AlignCenter);
    FThumbs = new QListWidget(this);
    FThumbs->setObjectName("thumbs");
    // The 175x120 icon size matches the Thumb size used in ShowWelcome; the 190x150 grid leaves
    // room for the caption under each icon.
    FThumbs->setViewMode(QListView::IconMode);
    FThumbs->setIconSize(QSize(175, 120));
    FThumbs->setGridSize(QSize(190, 150));
    FThumbs->setResizeMode(QListView::Adjust);
    FThumbs->setMovement(QListView::Static);
    FThumbs->setMinimumHeight(265);
    FCreator = new QPushButton(this);
    FCreator->setObjectName("btnCreator");
    FOpen = new QPushButton(this);
    FOpen->setObjectName("btnOpen");
    FBack = new QPushButton(this);
    FBack->setObjectName("btnBack");
    // As the default button, Back is pressed by Enter.
    FBack->setDefault(true);
    FLangLabel = new QLabel(this);
    FThemeLabel = new QLabel(this);
    FLanguage = new QComboBox(this);
    FLanguage->setObjectName("language");
    FTheme = new QComboBox(this);
    FTheme->setObjectName("theme");
    FLink = new QLabel(this);
    FLink->setObjectName("site");

    auto* left = new QVBoxLayout;
    left->addWidget(FRecentLabel);
    left->addWidget(FRecent, 1);
    left->addWidget(FPreview, 0, Qt::AlignHCenter);
    // The left column spans both grid rows, so the thumbnails and the button row sit to its right;
    // column 1 takes the spare width.
    grid->addLayout(left, 0, 0, 2, 1);
    grid->addWidget(FThumbs, 0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FCreator);
    buttons->addWidget(FOpen);
    buttons->addStretch(1);
    buttons->addWidget(FLangLabel);
    buttons->addWidget(FLanguage);
    buttons->addWidget(FThemeLabel);
    buttons->addWidget(FTheme);
    buttons->addStretch(1);
    buttons->addWidget(FBack);
    grid->addLayout(buttons, 1, 1);
    grid->addWidget(FLink, 2, 0, 1, 2, Qt::AlignRight);
    grid->setColumnStretch(1, 1);

    // Rows map straight to FFiles because ShowWelcome fills both lists in FFiles order; the
    // thumbnail list holds only the first eight.
    connect(FRecent, &QListWidget::itemActivated, this, [this](QListWidgetItem* it) { OpenEntry(FRecent->row(it)); });
    connect(FRecent, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) { OpenEntry(FRecent->row(it)); });
    connect(FThumbs, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) { OpenEntry(FThumbs->row(it)); });
    connect(FThumbs, &QListWidget::itemActivated, this, [this](QListWidgetItem* it) { OpenEntry(FThumbs->row(it)); });
    // itemEntered needs the mouse tracking set above. Hovering a recent entry shows its picture
    // scaled into the preview label, and the range test skips a row of -1.
    connect(FRecent, &QListWidget::itemEntered, this, [this](QListWidgetItem* it) {
        int i = FRecent->row(it);
        if (i >= 0 && i < FFiles.size())
            FPreview->setPixmap(QPixmap::fromImage(ProjectPicture(FFiles[i], FMain.Folders().SettingsDir)
                                                       .scaled(FPreview->size(), Qt::KeepAspectRatio,
                                                               Qt::SmoothTransformation)));
    });
    // The welcome closes first, which re-enables the main window through closeEvent, and then the
    // creator runs modally.
    connect(FCreator, &QPushButton::clicked, this, [this] {
        close();
        TfrmCreator::Execute(FMain);
    });
    // The open action is looked up by name and nothing happens when the main window has none.
    connect(FOpen, &QPushButton::clicked, this, [this] {
        close();
        if (QAction* a = FMain.Action("acFileOpen")) a->trigger();
    });
    connect(FBack, &QPushButton::clicked, this, &QWidget::close);
    // FFilling silences this while ShowWelcome refills the combos, since clear and setCurrentIndex
    // emit currentIndexChanged. Language 0 is never listed, so combo row 0 means language 1.
    connect(FLanguage, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (FFilling || i < 0) return;
        FMain.SetLanguageIndex(i + 1);
        ApplyTexts();
    });
    connect(FTheme, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (FFilling || i < 0) return;
        FMain.SetSkin(FTheme->itemText(i));
    });
    // The link's href is ignored; the address is opened by its key.
    connect(FLink, &QLabel::linkActivated, this, [this](const QString&) { FMain.OpenAddress("officialsite"); });
}

// The title and open button reuse the main window's action texts with the '&' mnemonics removed,
// so they follow the same translation; the other captions come from the language table.
void TfrmWelcome::ApplyTexts() {
    TLanguages& l = FMain.Languages();
    setWindowTitle(FMain.Action("acFileNew")->text().remove('&'));
    FCreator->setText(l.QText("strDesignWizard"));
    FOpen->setText(FMain.Action("acFileOpen")->text().remove('&'));
    FBack->setText(l.QText("strBackToEditor"));
    FRecentLabel->setText(l.QText("strRecent"));
    FLangLabel->setText(l.QText("strLanguage"));
    FThemeLabel->setText(l.QText("strTheme"));
    // Escaping keeps a translated caption from breaking the anchor markup.
    FLink->setText(QString("<a href=\"site\">%1</a>").arg(l.QText("officialsite").toHtmlEscaped()));
}

void TfrmWelcome::ShowWelcome() {
    // FFilling stays set until every combo is refilled, so the programmatic selections below
    // neither switch language nor theme.
    FFilling = true;
    // Recent projects whose files are gone are dropped first.
    FMain.RebuildRecentMenu();
    // This snapshot is the index source for OpenEntry and the hover preview until the next
    // ShowWelcome.
    FFiles = FMain.RecentFiles();
    FRecent->clear();
    FThumbs->clear();
    for (const QString& f : FFiles) FRecent->addItem(QFileInfo(f).fileName());
    // At most eight pictures.
    for (int i = 0; i < FFiles.size() && i < 8; ++i) {
        auto* it = new QListWidgetItem(Thumb(ProjectPicture(FFiles[i], FMain.Folders().SettingsDir), QSize(175, 120)),
                                       BaseName(FFiles[i]));
        it->setToolTip(FFiles[i]);
        FThumbs->addItem(it);
    }
    FPreview->clear();
    TLanguages& l = FMain.Languages();
    FLanguage->clear();
    for (int i = 1; i < l.Count(); ++i) FLanguage->addItem(QString::fromStdString(l.Name(i)));
    // ActiveIndex - 1 maps the active language back to its combo row.
    FLanguage->setCurrentIndex(l.ActiveIndex() - 1);
    FTheme->clear();
    FTheme->addItems(FMain.SkinNames());
    FTheme->setCurrentText(FMain.SkinName());
    FFilling = false;
    ApplyTexts();
    // The main window is disabled while this shows; closeEvent and done re-enable it. The dialog
    // itself is enabled explicitly after its parent.
    FMain.setEnabled(false);
    setEnabled(true);
    show();
    raise();
}

// Out-of-range rows are ignored. The path is taken before close, and close re-enables the main
// window before it opens the project.
void TfrmWelcome::OpenEntry(int index) {
    if (index < 0 || index >= FFiles.size()) return;
    QString path = FFiles[index];
    close();
    FMain.OpenRecentProject(path);
}

void TfrmWelcome::closeEvent(QCloseEvent* event) {
    FMain.setEnabled(true);
    QDialog::closeEvent(event);
}

// close() passes through closeEvent, but accept, reject and Escape end here, so both paths
// re-enable the main window.
void TfrmWelcome::done(int r) {
    FMain.setEnabled(true);
    QDialog::done(r);
}

// ----------------------------------------------------------------- chooser

namespace {
// The category chosen last, per group of modes, while the program runs.
int gLastCategory[4] = {0, 0, 0, 0};
} // namespace

TfrmTemplates::TfrmTemplates(TfrmMain& main, TChooserMode mode) : QDialog(&main), FMain(main), FMode(mode) {
    setObjectName("Form11");
    // FInfo gives the root folder, whether loading from a file and deleting are offered, and the
    // memory group for this mode.
    FInfo = ChooserModeInfo(mode, ToPath(main.Folders().ProgramDir), ToPath(main.Folders().DocumentsDir));
    // The title stays empty when the main window has no "acTemplatesSite" action.
    setWindowTitle(main.Action("acTemplatesSite") ? main.Languages().QText("strTemplates") : QString());
    resize(mode == cmNew ? 812 : 760, 520);
    auto* lay = new QHBoxLayout(this);
    auto* side = new QVBoxLayout;
    FCategories = new QListWidget(this);
    FCategories->setObjectName("lsf");
    FCategories->setMaximumWidth(170);
    side->addWidget(FCategories, 1);
    FSize = new QSlider(Qt::Horizontal, this);
    FSize->setObjectName("size");
    // The value 1 or 2 is the divisor Layout uses for full or half size.
    FSize->setRange(1, 2);
    side->addWidget(FSize);
    if (FInfo.LoadFromFile) {
        auto* load = new QPushButton(main.Languages().QText("strLoadFromFile"), this);
        load->setObjectName("btnLoadFromFile");
        side->addWidget(load);
        // Only an existing chosen file ends the dialog; cancelling the file dialog leaves the
        // chooser open.
        connect(load, &QPushButton::clicked, this, [this] {
            QString f = QFileDialog::getOpenFileName(this, QString(), FMain.Folders().DocumentsDir,
                                                     "Orlenza (*.olt)");
            if (!f.isEmpty() && QFileInfo(f).isFile()) {
                FResult = f;
                accept();
            }
        });
    }
    lay->addLayout(side);
    FItems = new QListWidget(this);
    FItems->setObjectName("thumbs");
    FItems->setViewMode(QListView::IconMode);
    FItems->setResizeMode(QListView::Adjust);
    FItems->setMovement(QListView::Static);
    FItems->setContextMenuPolicy(Qt::CustomContextMenu);
    lay->addWidget(FItems, 1);
    Layout();

    for (const std::string& c : ChooserCategories(FInfo.Root)) FCategories->addItem(FromPath(c));
    // Each change of the current category rebuilds the items through Fill.
    connect(FCategories, &QListWidget::currentRowChanged, this, [this](int) { Fill(); });
    connect(FSize, &QSlider::valueChanged, this, [this] { Layout(); });
    connect(FItems, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) { Pick(FItems->row(it)); });
    connect(FItems, &QListWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QListWidgetItem* it = FItems->itemAt(pos);
        // The menu appears only over an item, and only in modes that allow deleting.
        if (!it || !FInfo.CanDelete) return;
        QMenu menu(this);
        QAction* del = menu.addAction(FMain.Languages().QText("strDeleteFile"));
        // exec returns the chosen action, or null when the menu is dismissed.
        if (menu.exec(FItems->viewport()->mapToGlobal(pos)) == del) DeleteItem(FItems->row(it));
    });
    // Restores the category last used in this memory group, which indexes the four-entry array.
    SelectCategory(gLastCategory[FInfo.MemoryGroup]);
}

void TfrmTemplates::SelectCategory(int index) {
    if (FCategories->count() == 0) return;
    // Clamping keeps a remembered row valid when categories have changed; for example, row 5 with
    // 3 categories selects row 2. With no categories the item list stays empty.
    FCategories->setCurrentRow(std::clamp(index, 0, FCategories->count() - 1));
}

void TfrmTemplates::Layout() {
    // Full size, or half size without captions.
    const int s = FSize->value();
    // s = 1 gives 150x100 icons in a 152x124 grid, the extra height holding the caption; s = 2
    // gives 75x50 icons in a 76x52 grid. Captions come back from UserRole when returning to full
    // size.
    FItems->setIconSize(QSize(150 / s, 100 / s));
    FItems->setGridSize(QSize(152 / s, s == 1 ? 124 : 104 / s));
    for (int i = 0; i < FItems->count(); ++i)
        FItems->item(i)->setText(s == 1 ? FItems->item(i)->data(Qt::UserRole).toString() : QString());
}

void TfrmTemplates::Fill() {
    // Both are cleared together so item row i and FEntries[i] always describe the same entry, as
    // Pick and DeleteItem assume.
    FItems->clear();
    FEntries.clear();
    int row = FCategories->currentRow();
    if (row < 0) return;
    gLastCategory[FInfo.MemoryGroup] = row;
    // The category folder is Root plus the category's text, so Root must end with a separator.
    FEntries = ChooserItems(FInfo, FInfo.Root + ToPath(FCategories->item(row)->text()));
    for (const TChooserItem& e : FEntries) {
        // The picture comes from Preview when set, else from Project, else from Folder + Name.
        QString preview = FromPath(e.Preview.empty() ? (e.Project.empty() ? e.Folder + e.Name : e.Project) : e.Preview);
        auto* it = new QListWidgetItem(Thumb(ProjectPicture(preview, FMain.Folders().SettingsDir), QSize(150, 100)),
                                       FromPath(e.Name));
        it->setData(Qt::UserRole, FromPath(e.Name));
        FItems->addItem(it);
    }
    Layout();
}

void TfrmTemplates::Pick(int index) {
    if (index < 0 || size_t(index) >= FEntries.size()) return;
    // ChooserResult turns the entry into the file path to return, and accept ends exec.
    FResult = FromPath(ChooserResult(FInfo, FEntries[size_t(index)]));
    accept();
}

void TfrmTemplates::DeleteItem(int index) {
    if (index < 0 || size_t(index) >= FEntries.size()) return;
    const TChooserItem& e = FEntries[size_t(index)];
    std::string q = FormatLng(FMain.Languages().Text("deleter"), {e.Name});
    // When the main window has a view, deleting goes ahead only on a yes answer. Without a view it
    // proceeds without asking.
    if (FMain.View() && FMain.AskYesNo(QString::fromStdString(q)) != true) return;
    for (const std::string& f : ChooserDeleteFiles(FMode, e)) QFile::remove(FromPath(f));
    // Refilling rebuilds the thumbnails and FEntries so rows and entries stay parallel.
    Fill();
}

QString TfrmTemplates::Execute(TfrmMain& main, TChooserMode mode) {
    TfrmTemplates dlg(main, mode);
    // ChooserHook takes over instead of the modal loop, and its return value is passed on
    // unchecked.
    if (main.ChooserHook) return main.ChooserHook(dlg);
    if (dlg.exec() != QDialog::Accepted) return {};
    // A result that names no file is nothing chosen.
    return QFileInfo(dlg.Result()).isFile() ? dlg.Result() : QString();
}

// ----------------------------------------------------------------- creator

TfrmCreator::TfrmCreator(TfrmMain& main) : QDialog(&main), FMain(main) {
    setObjectName("creator");
    TLanguages& l = main.Languages();
    setWindowTitle(l.QText("strDesignWizard"));
    resize(760, 520);
    // Seeding from the clock gives each wizard a different shuffle; tests overwrite Seed.
    Seed = uint32_t(QDateTime::currentMSecsSinceEpoch());
    auto* lay = new QVBoxLayout(this);
    FStep = new QLabel(this);
    FStep->setObjectName("step");
    lay->addWidget(FStep);
    auto* body = new QHBoxLayout;
    FPages = new QStackedWidget(this);
    body->addWidget(FPages, 1);
    FPreview = new QLabel(this);
    FPreview->setObjectName("previewDoc");
    FPreview->setFixedSize(397, 351);
    FPreview->setAlignment(Qt::AlignCenter);
    body->addWidget(FPreview);
    lay->addLayout(body, 1);

    // 1: template.
    auto* p1 = new QWidget(this);
    auto* l1 = new QVBoxLayout(p1);
    FLoad = new QPushButton(main.Action("acFileOpen")->text().remove('&'), p1);
    FLoad->setObjectName("btnLoadTemplate");
    l1->addWidget(FLoad);
    l1->addStretch(1);
    // The template is chosen in creator mode, and a successful load moves straight on to the
    // photos page.
    connect(FLoad, &QPushButton::clicked, this, [this] {
        QString f = TfrmTemplates::Execute(FMain, cmCreator);
        if (!f.isEmpty() && LoadTemplate(f)) Next();
    });
    // 2: photos.
    auto* p2 = new QWidget(this);
    auto* l2 = new QVBoxLayout(p2);
    l2->addWidget(new QLabel(l.QText("strPhoto"), p2));
    FPhotoList = new QListWidget(p2);
    FPhotoList->setObjectName("photos");
    FPhotoList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    l2->addWidget(FPhotoList, 1);
    auto* row = new QHBoxLayout;
    // Creates a captioned button on the photos page and appends it to the row. It captures locals
    // by reference, so it is used only inside this constructor.
    auto button = [&](const char* name, const char* constant) {
        auto* b = new QPushButton(l.QText(constant), p2);
        b->setObjectName(name);
        row->addWidget(b);
        return b;
    };
    connect(button("btnAddFiles", "strAddFiles"), &QPushButton::clicked, this, [this] {
        QStringList files = QFileDialog::getOpenFileNames(this, QString(), FMain.Folders().DocumentsDir,
                                                          "Pictures (*.jpg *.jpeg *.png *.bmp *.tif *.tiff *.gif)");
        AddPhotos(files);
    });
    connect(button("btnAddFolder", "strAddFolder"), &QPushButton::clicked, this, [this] {
        QString dir = QFileDialog::getExistingDirectory(this, QString(), FMain.Folders().DocumentsDir);
        if (dir.isEmpty()) return;
        QStringList files;
        // Adding a folder takes only its direct files with these patterns, sorted by name
        // regardless of letter case.
        for (const QFileInfo& fi : QDir(dir).entryInfoList({"*.jpg", "*.jpeg", "*.png", "*.bmp", "*.tif", "*.tiff"},
                                                           QDir::Files, QDir::Name | QDir::IgnoreCase))
            files << fi.absoluteFilePath();
        AddPhotos(files);
    });
    connect(button("btnRemoveFile", "strRemoveFile"), &QPushButton::clicked, this, [this] {
        QList<int> rows;
        for (auto* it : FPhotoList->selectedItems()) rows << FPhotoList->row(it);
        // Removing from the highest row down keeps the remaining indexes valid; for example,
        // selected rows 1 and 3 remove 3 and then 1. The list is then rebuilt from FPhotos so rows
        // match again.
        std::sort(rows.begin(), rows.end(), std::greater<int>());
        for (int r : rows) FPhotos.removeAt(r);
        FPhotoList->clear();
        FPhotoList->addItems(FPhotos);
        Refresh();
    });
    connect(button("btnRemoveAll", "strRemoveAll"), &QPushButton::clicked, this, [this] { RemoveAll(); });
    connect(button("btnRefresh", "strRefresh"), &QPushButton::clicked, this, [this] {
        // A new seed gives a new shuffle of the same photos.
        ++Seed;
        Refresh();
    });
    l2->addLayout(row);
    // 3: background.
    auto* p3 = new QWidget(this);
    auto* l3 = new QVBoxLayout(p3);
    l3->addWidget(new QLabel(l.QText("strBackground"), p3));
    FBackgroundList = new QListWidget(p3);
    FBackgroundList->setObjectName("backgrounds");
    FBackgroundList->setViewMode(QListView::IconMode);
    FBackgroundList->setIconSize(QSize(100, 70));
    FBackgroundList->setResizeMode(QListView::Adjust);
    l3->addWidget(FBackgroundList, 1);
    connect(FBackgroundList, &QListWidget::currentRowChanged, this, [this](int r) { ChooseBackground(r); });
    // 4: finish.
    auto* p4 = new QWidget(this);
    auto* l4 = new QVBoxLayout(p4);
    auto* ready = new QLabel(l.QText("strCreatorReady"), p4);
    ready->setWordWrap(true);
    l4->addWidget(ready);
    l4->addStretch(1);
    // The page order matches FWizard.Index values 0 to 3.
    for (QWidget* p : {p1, p2, p3, p4}) FPages->addWidget(p);

    auto* buttons = new QHBoxLayout;
    FPrior = new QPushButton(l.QText("strBtnBack"), this);
    FPrior->setObjectName("btnPrior");
    FNext = new QPushButton(l.QText("strBtnNext"), this);
    FNext->setObjectName("btnNext");
    FNext->setDefault(true);
    FFinish = new QPushButton(l.QText("strExecute"), this);
    FFinish->setObjectName("btnFinish");
    FCancel = new QPushButton(l.QText("strBtnCancel"), this);
    FCancel->setObjectName("btnCancel");
    buttons->addStretch(1);
    for (QPushButton* b : {FPrior, FNext, FFinish, FCancel}) buttons->addWidget(b);
    lay->addLayout(buttons);
    connect(FPrior, &QPushButton::clicked, this, [this] { Prior(); });
    connect(FNext, &QPushButton::clicked, this, [this] { Next(); });
    connect(FFinish, &QPushButton::clicked, this, [this] { Finish(); });
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The background list is read once, when the creator is built.
    FillBackgrounds();
    UpdateButtons();
}

TfrmCreator::~TfrmCreator() = default;

void TfrmCreator::Execute(TfrmMain& main) {
    TfrmCreator c(main);
    // The result is ignored; the project is created by Finish.
    c.exec();
}

QString TfrmCreator::StepCaption() const {
    // Indexes are zero-based; for example, Index 1 and Last 3 show step "2" of "3".
    return QString::fromStdString(FormatLng(FMain.Languages().Text("strStepDisplay"),
                                            {std::to_string(FWizard.Index + 1), std::to_string(FWizard.Last + 1)}));
}

// Shows the page and all button states from FWizard; it must run after every change of Index.
void TfrmCreator::UpdateButtons() {
    FPages->setCurrentIndex(FWizard.Index);
    FFinish->setEnabled(FWizard.FinishEnabled());
    FNext->setEnabled(FWizard.NextEnabled());
    FPrior->setEnabled(FWizard.PriorEnabled());
    FStep->setText(StepCaption());
    // The preview shows from the second page on; the load button on the first.
    FPreview->setVisible(FWizard.Index > 0);
    FLoad->setVisible(FWizard.Index == 0);
}

// Loads into a fresh document, which is kept only on success. A project with no pages is refused
// without a message, and a load error goes to MessageHook or a warning box.
bool TfrmCreator::LoadTemplate(const QString& path) {
    auto doc = std::make_unique<TdtpDocument>();
    try {
        LoadProjectFile(*doc, ToPath(path));
        if (doc->PageCount() == 0) return false;
        doc->SetCurrentPageIndex(0);
        doc->LoadPage(doc->CurrentPage());
    } catch (const std::exception& e) {
        if (MessageHook) MessageHook(QString::fromStdString(e.what()));
        else QMessageBox::warning(this, windowTitle(), QString::fromStdString(e.what()));
        return false;
    }
    FPreviewDoc = std::move(doc);
    FTemplate = path;
    Refresh();
    return true;
}

void TfrmCreator::AddPhotos(const QStringList& files) {
    for (const QString& f : files)
        if (QFileInfo(f).isFile()) FPhotos << f;
    FPhotoList->clear();
    FPhotoList->addItems(FPhotos);
    Refresh();
}

void TfrmCreator::RemoveAll() {
    FPhotos.clear();
    FPhotoList->clear();
    Refresh();
}

void TfrmCreator::Refresh() {
    // A new order is drawn on every call, even without a template, so Finish uses the order last
    // shown.
    FOrder = ShuffleOrder(int(FPhotos.size()), Seed);
    if (!FPreviewDoc || FTemplate.isEmpty()) return;
    // The preview starts from the template each time.
    auto doc = std::make_unique<TdtpDocument>();
    try {
        LoadProjectFile(*doc, ToPath(FTemplate));
        doc->SetCurrentPageIndex(0);
        doc->LoadPage(doc->CurrentPage());
        if (!FBackgroundFile.isEmpty()) PutBackground(*doc, ToPath(FBackgroundFile));
        std::vector<std::string> photos;
        for (const QString& p : FPhotos) photos.push_back(ToPath(p));
        // The preview only needs a coarse picture.
        doc->SetRenderDPI(90);
        PlacePhotos(*doc, photos, FOrder);
    } catch (const std::exception&) {
        // An unreadable photo or background leaves its place as it was.
    }
    // The rebuilt document replaces the old one even when placing stopped on an exception.
    FPreviewDoc = std::move(doc);
    UpdatePreview();
}

void TfrmCreator::UpdatePreview() {
    if (!FPreviewDoc) return;
    int w = 0, h = 0;
    TdtpPage* p = FPreviewDoc->CurrentPage();
    if (!p) return;
    // Scales the page's preview size to fit the label. For example, 800x600 in 397x351 gives s =
    // min(0.496, 0.585) = 0.496 and 397x297. std::max keeps each side at least 1 pixel.
    ProjectPreviewSize(p->PageWidth(), p->PageHeight(), w, h);
    const double s = std::min(FPreview->width() / double(w), FPreview->height() / double(h));
    TBitmap32 out;
    if (RenderProjectPreview(*FPreviewDoc, std::max(1, int(w * s)), std::max(1, int(h * s)), out))
        FPreview->setPixmap(QPixmap::fromImage(ToImage(out)));
}

void TfrmCreator::FillBackgrounds() {
    FBackgrounds.clear();
    FBackgroundList->clear();
    QStringList dirs = {FMain.Folders().BackgroundsDir};
    for (const QString& d : dirs)
        for (const QFileInfo& fi :
             QDir(d).entryInfoList({"*.jpg", "*.jpeg", "*.png", "*.bmp"}, QDir::Files, QDir::Name | QDir::IgnoreCase)) {
            // FBackgrounds and the list rows are filled together, so a row indexes its file. An
            // unreadable image still gets a row with the placeholder icon.
            FBackgrounds << fi.absoluteFilePath();
            QImage img(fi.absoluteFilePath());
            FBackgroundList->addItem(new QListWidgetItem(Thumb(img.isNull() ? Placeholder() : img, QSize(100, 70)),
                                                         fi.completeBaseName()));
        }
}

void TfrmCreator::ChooseBackground(int index) {
    // Ignores a row of -1, which appears while the list is cleared, and files removed since they
    // were listed.
    if (index < 0 || index >= FBackgrounds.size() || !QFileInfo(FBackgrounds[index]).isFile()) return;
    FBackgroundFile = FBackgrounds[index];
    Refresh();
}

bool TfrmCreator::Next() {
    // Only the first page needs a loaded template. The wizard state receives the outcome, decides
    // whether to move and reports it.
    const bool allowed = FWizard.Index != 0 || !FTemplate.isEmpty();
    if (!allowed) {
        QString text = FMain.Action("acFileOpen")->text().remove('&');
        if (MessageHook) MessageHook(text);
        else QMessageBox::information(this, windowTitle(), text);
    }
    bool moved = FWizard.Next(allowed);
    UpdateButtons();
    return moved;
}

void TfrmCreator::Prior() {
    FWizard.Prior();
    UpdateButtons();
}

void TfrmCreator::Finish() {
    // The dialog hides before the main window builds the project. It passes the same FOrder the
    // preview used.
    if (!FWizard.FinishEnabled() || FTemplate.isEmpty()) return;
    hide();
    std::vector<std::string> photos;
    for (const QString& p : FPhotos) photos.push_back(ToPath(p));
    FMain.CreateFromTemplate(FTemplate, photos, FOrder, FBackgroundFile);
    accept();
}

} // namespace orlenza
