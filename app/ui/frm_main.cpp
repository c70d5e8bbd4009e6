/*
 * Builds the main window: the document, its project session, the library catalogue, the panels,
 * docks, commands and menus. The constructor sets the document up with undo off; the real start is
 * in Start, which showEvent runs once at the end of the fade-in, where undo is switched on and the
 * start project or welcome window is opened. HookDocument sends the document's events to
 * UpdateActions, RebuildPages and RefreshAll. The page tabs and page list mirror the document's
 * pages, with FUpdating keeping their change signals from setting the page again while they are
 * being filled. Document edits go through Run, which turns exceptions into status text. Settings
 * are read into the ini file at construction and merged back into it at destruction.
 */
#include "ui/frm_main.h"

#include "base/error.h"
#include "core/document.h"
#include "core/ini_file.h"
#include "core/progress_text.h"
#include "effects/cmyk_effect.h"
#include "core/action_rules.h"
#include "core/recent_files.h"
#include "project/engine_setup.h"
#include "raster/bitmap32.h"
#include "text/text.h"
#include "text/utf16.h"
#include "ui/document_view.h"
#include "ui/edit_commands.h"
#include "ui/export_commands.h"
#include "ui/paper_panel.h"
#include "ui/place_commands.h"
#include "ui/property_frames.h"
#include "ui/frm_optimize_db.h"
#include "ui/frm_welcome.h"
#include "ui/layers_panel.h"
#include "ui/photo_commands.h"
#include "ui/library_panel.h"
#include "ui/progress_window.h"
#include "ui/psd_strip.h"
#include "ui/rulers.h"
#include "ui/tool_windows.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstdio>

namespace orlenza {

namespace {

constexpr int kThumbWidth = TPageListModel::kThumbWidth;

// Paths cross to the core's std::string through the file-system encoding, so names with non-ASCII
// characters go both ways unchanged.
std::string ToPath(const QString& p) { return QFile::encodeName(p).toStdString(); }
QString FromPath(const std::string& p) { return QFile::decodeName(QByteArray::fromStdString(p)); }

// Drops every '&' mnemonic marker: "&Page" becomes "Page"; a literal "&&" loses both characters.
QString StripAmpersand(QString s) { return s.remove('&'); }

} // namespace

// The order counts: OpenCatalogue comes before CreatePanels because the library context takes the
// catalogue and worker pointers, and CreateActions comes after CreatePanels because it connects to
// the library's loader.
TfrmMain::TfrmMain(const TStartOptions& options, QWidget* parent)
    : QMainWindow(parent), FStartProject(options.ProjectFile), FSharedMode(options.SharedMode),
      FShowWelcome(options.ShowWelcome) {
    setObjectName("frmMain");
    RegisterEngineClasses();
    FFolders = TAppFolders::Compute(options.ProgramDir);
    FDocument = std::make_unique<TdtpDocument>();
    FSession = std::make_unique<TProjectSession>(*FDocument, FSettings);
    // Files the session opens or saves reach the recent-files menu through this callback.
    FSession->OnAddRecentFile = [this](const std::string& path) { AddRecentFile(FromPath(path)); };
    OpenCatalogue();

    FHistory = std::make_unique<THistoryFiles>(ToPath(FFolders.HistoryFile), ToPath(FFolders.SettingsDir));
    CreatePanels();
    CreateCommands();
    CreateActions();
    CreateMenus();
    CreateToolBar();
    FExport = new TExportCommands(*this);
    FEdit = new TEditCommands(*this);
    // The page's shapes as layers, a tab of the side panel.
    TLayersPanel::Install(*this);
    // The floating bars, the histogram window and the slide show.
    TToolWindows::Install(*this);
    // Low-resolution marks and questions, automatic layout, relinking.
    TPhotoCommands::Install(*this);
    // The effect frame's saving commands follow the command rules; Effects...
    // shows the effect frame.
    AddCommand(nullptr, FProperties->SaveStyleAction());
    AddCommand(nullptr, FProperties->SaveTextFxAction());
    // The property panel's photo edit is carried out by the edit commands.
    FProperties->Context().EditPhoto = [this](TdtpShape* s) { FEdit->EditPhoto(s); };
    FProperties->SetFolders(FFolders);
    connect(Action("acRetouch"), &QAction::triggered, this, [this] {
        // The window is refreshed only when RetouchFocused reports that something was done.
        if (FProperties->RetouchFocused()) RefreshAll();
    });
    connect(Action("acAdvanced"), &QAction::triggered, this, [this] {
        FPropertiesDock->show();
        FPropertiesDock->raise();
        FProperties->ShowEffectTab();
    });
    CreateHelpMenu();
    RebuildRecentMenu();
    // Pictures brought onto the page: drops, library double-clicks and the
    // commands of the place menu.
    FPlace = new TPlaceCommands(FView, FSettings, FLanguages, this);
    // The library tab is asked for at each placing, not stored once.
    FPlace->SetLibraryTab([this] { return FLibrary->CurrentTab(); });
    FPlace->WatchPageList(FPageList);
    connect(FLibrary, &TLibraryPanel::itemActivated, FPlace, &TPlaceCommands::PlaceFromLibrary);
    connect(FPlace, &TPlaceCommands::placed, this, [this] { RefreshAll(); });
    // The layers of a placed PSD picture, beside the document.
    TPsdLayerStrip::Install(*this);
    // A ready-made style double-clicked in the effects view: onto the
    // focused shape; an objects file onto the page.
    connect(FProperties, &TPropertyPanel::effectActivated, FPlace, [this](const QString& file, bool objects) {
        TdtpShape* focused = FDocument->FocusedShape();
        if (!objects && !focused) return;
        FPlace->Place(objects ? pkObject : pkStyle, file, focused, std::nullopt, false);
    });
    // The placing commands join the editing commands' Insert menu: one
    // Insert menu in the bar, not two.
    QMenu* place = FPlace->CreateMenu(this);
    // With an Insert menu, the place actions join it, and its aboutToShow is forwarded so whatever
    // the place menu does before it opens still happens. Without one, the place menu stands on its
    // own before the library menu.
    if (QMenu* insert = Menu("Insert1")) {
        insert->addSeparator();
        insert->addActions(place->actions());
        connect(insert, &QMenu::aboutToShow, place, &QMenu::aboutToShow);
    } else if (auto* library = findChild<QMenu*>("LibraryMenu")) {
        menuBar()->insertMenu(library->menuAction(), place);
    }
    FProgress = new TfrmProgress(this);

    // Languages: the program's "lang" folder.
    FLanguages.Scan(FFolders.LangDir);

    TdtpDocument& doc = *FDocument;
    // Setup changes stay out of the undo history; Start switches undo on and clears it.
    doc.DisableUndo();
    doc.SetShowMargins(false);
    // The first page starts without a name; NameLastPage gives it one further down.
    if (TdtpPage* p = doc.Pages(0)) p->SetName("");
    doc.SetFontEmbedding(false);
    doc.SetOptimizedPrinting(true);

    LoadSettings();
    // The paper of the last session, restored by the second half of start-up.
    FSession->Paper = {FSettings.PaperSizeName, FSettings.PaperOrientation, FSettings.PaperCustomName};
    // RestoreFlag stays at 2 until the end of construction, where it goes back to 0.
    FPaperPanel->Paper().RestoreFlag = 2;
    FPaperPanel->OpenTable(FFolders);
    ApplyLanguage();
    // A skin chosen before; otherwise the desktop's own look.
    if (!FSettings.Themes.empty()) SetSkin(QString::fromStdString(FSettings.Themes));
    FLibrary->SetThumbSize(FSettings.ThumbnailSize);
    FLibrary->ApplyLanguage();
    if (FCatalogueFailed) FStatusText->setText(FLanguages.QText("problem"));
    SetDisplayUnit(StartDisplayUnit(FSettings.CMorINCH));
    doc.SetHelperMethod(FSettings.ShowGrid ? hmGrid : hmNone);
    doc.SetRenderDPI(300);
    // Both state the same resolution: 300 dots per inch divided by 25.4 mm per inch is 11.811024
    // dots per millimetre.
    doc.SetRenderDpm(11.811024f);

    HookDocument();
    FView->SetDocument(&doc);
    // The view's state exists only once it holds the document, so this call applies what the one
    // in LoadSettings had to skip.
    ApplyViewSettings();
    CheckClipboard();

    NameLastPage();
    RebuildPages();
    FPaperPanel->Paper().RestoreFlag = 0;
    if (FSharedMode) setProperty("soldmode1", true);
    // 1100 x 760, but never larger than the screen the window opens on.
    QSize size(1100, 760);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.95);
    resize(size);
    RefreshAll();
}

// Settings are saved first, while the document and panels still hold their state. The optimize
// window is deleted before the worker it was made on, the worker before the catalogue closes.
TfrmMain::~TfrmMain() {
    SaveSettings();
    // The library stops its watcher and its work before the catalogue closes.
    delete FOptimize;
    FOptimize = nullptr;
    delete FLibrary;
    FLibrary = nullptr;
    FCatalogueWorker.reset();
    if (FCatalogue) FCatalogue->Close();
    // The view goes before the document it hosts.
    if (FView) FView->SetDocument(nullptr);
    // The callbacks capture this window; they are cleared because the document member outlives
    // this body.
    if (FDocument) {
        FDocument->OnPageChanged = nullptr;
        FDocument->OnProgress = nullptr;
        FDocument->OnSelectionChanged = nullptr;
        FDocument->OnShapeChanged = nullptr;
        FDocument->OnDocumentChanged = nullptr;
        FDocument->OnShapeListChanged = nullptr;
    }
}

// Lays out page tabs over a vertical splitter of rulers and library, puts the page list beside
// them, and docks the paper and property panels tabbed on the right. FProgress is used in
// OnRescale but only made later in the constructor, which is fine because the callback runs only
// after construction.
void TfrmMain::CreatePanels() {
    auto* central = new QWidget(this);
    auto* lay = new QVBoxLayout(central);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    FPageTabs = new TPageTabBar(central);
    FPageTabs->setObjectName("PageTabs");
    FPageTabs->setExpanding(false);
    FPageTabs->setDocumentMode(true);
    FView = new DocumentView(central);
    FView->setObjectName("Document");
    // The content library below the document.
    TLibraryPanel::TContext ctx;
    ctx.Catalogue = FCatalogue.get();
    ctx.Worker = FCatalogueWorker.get();
    ctx.Settings = &FSettings;
    ctx.Folders = &FFolders;
    ctx.Languages = &FLanguages;
    ctx.SharedMode = FSharedMode;
    FLibrary = new TLibraryPanel(ctx, central);
    FDocSplit = new QSplitter(Qt::Vertical, central);
    FDocSplit->setObjectName("DocumentSplit");
    // The rulers around the view; they hide and show with it.
    FRulers = new RulersFrame(FView, central);
    FDocSplit->addWidget(FRulers);
    FDocSplit->addWidget(FLibrary);
    // Extra height goes to the document, which cannot be collapsed; the library starts at 182 px,
    // the height SetBrowserMode restores.
    FDocSplit->setStretchFactor(0, 1);
    FDocSplit->setCollapsible(0, false);
    FDocSplit->setSizes({560, 182});
    lay->addWidget(FPageTabs);
    lay->addWidget(FDocSplit, 1);
    connect(FLibrary, &TLibraryPanel::browserModeChanged, this, [this](bool on) { SetBrowserMode(on); });
    connect(FLibrary, &TLibraryPanel::statusText, this, [this](const QString& t) { FStatusText->setText(t); });

    FPageList = new TPageListView(this);
    FPageList->setObjectName("PageList");
    FPageList->PageModel()->SetDocument(FDocument.get());
    CreatePageHandlers();

    auto* split = new QSplitter(this);
    FMainSplit = split;
    split->addWidget(FPageList);
    split->addWidget(central);
    split->setStretchFactor(1, 1);
    split->setCollapsible(1, false);
    // The page list starts 50 px wider than a thumbnail; the rest goes to the document.
    split->setSizes({kThumbWidth + 50, 900});
    setCentralWidget(split);

    // Project settings: the paper of the project.
    FPaperPanel = new TfrPaperPanel(*FDocument, FSession->Paper, FLanguages, this);
    FProjectDock = new QDockWidget(this);
    FProjectDock->setObjectName("ProjectSettings");
    FProjectDock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    FProjectDock->setWidget(FPaperPanel);
    addDockWidget(Qt::RightDockWidgetArea, FProjectDock);
    FPaperPanel->OnUnitChosen = [this](TDisplayUnit u) { SetDisplayUnit(u); };
    // The shape and effect frames beside it.
    FProperties = new TPropertyPanel(*FDocument, FLanguages, this);
    FPropertiesDock = new QDockWidget(this);
    FPropertiesDock->setObjectName("EditPanel");
    FPropertiesDock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    FPropertiesDock->setWidget(FProperties);
    addDockWidget(Qt::RightDockWidgetArea, FPropertiesDock);
    // Both docks share one tabbed area; framesShown brings the property tab to the front.
    tabifyDockWidget(FProjectDock, FPropertiesDock);
    connect(FProperties, &TPropertyPanel::framesShown, FPropertiesDock, &QDockWidget::raise);
    // The view is hidden for the length of a rescale and a progress window is shown; the matching
    // call with false shows the view again.
    FPaperPanel->OnRescale = [this](bool begin) {
        if (begin) {
            FView->hide();
            FProgress->ShowProgress(FLanguages.QText("Creating"), 0, 1);
        } else {
            FView->show();
            if (FProgress->isVisible()) FProgress->Finish();
        }
    };
    FPaperPanel->OnPaperChanged = [this] {
        RebuildPages();
        RefreshAll();
    };

    FStatusText = new QLabel(this);
    FStatusText->setObjectName("StatusText");
    FStatusName = new QLabel(this);
    FStatusName->setObjectName("StatusName");
    statusBar()->addWidget(FStatusText, 1);
    statusBar()->addPermanentWidget(FStatusName);

    // RebuildPages sets the current tab with FUpdating on, so this handler does not set the
    // document's page a second time.
    connect(FPageTabs, &QTabBar::currentChanged, this, [this](int i) {
        if (FUpdating || i < 0) return;
        Run([&] { FDocument->SetCurrentPageIndex(i); });
    });
    connect(FPageList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& i) {
                // The same guard for the page list, whose current row RebuildPages also sets.
                if (FUpdating || !i.isValid()) return;
                Run([&] { FDocument->SetCurrentPageIndex(i.row()); });
            });
    // A tab dragged to another place takes its page there.
    connect(FPageTabs, &QTabBar::tabMoved, this, [this](int from, int to) {
        if (FUpdating) return;
        Run([&] { FDocument->PageMove(from, to); });
        RebuildPages();
        RefreshAll();
    });
    connect(FView, &DocumentView::zoomChanged, this, [this] { UpdateActions(); });
    connect(FRulers, &RulersFrame::unitsChosen, this, [this](TRulerUnits u) {
        // The ruler's choice is stored in the settings, where ApplyViewSettings prefers it over
        // the display unit's default.
        FSettings.RulerUnits = int(u);
        ApplyViewSettings();
    });
}

void TfrmMain::CreateActions() {
    // Each action is owned by the window and added to it, so its shortcut works anywhere in the
    // window, and it is registered by object name for Action(). A null slot leaves the connection
    // to the caller.
    auto make = [this](const char* name, const QString& text, const QKeySequence& key,
                       void (TfrmMain::*slot)()) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        if (!key.isEmpty()) a->setShortcut(key);
        if (slot) connect(a, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
        addAction(a);
        FActionIndex.insert(a->objectName(), a);
        return a;
    };
    // The colour proof: the page shown as printed, through the settings' profiles.
    QAction* proof = make("acViewProof", QString(), QKeySequence(), nullptr);
    proof->setCheckable(true);
    connect(proof, &QAction::toggled, this, [this](bool on) { SetProof(on); });

    // The library's catalogue commands (not in shared mode: the catalogue is
    // only read then) and the browser's close item.
    make("acRebuildIndex", QString(), QKeySequence(), nullptr);
    make("acBuildIndex", QString(), QKeySequence(), nullptr);
    connect(Action("acRebuildIndex"), &QAction::triggered, this, [this] { ShowOptimizeWindow(false); });
    connect(Action("acBuildIndex"), &QAction::triggered, this, [this] { ShowOptimizeWindow(true); });
    // The catalogue commands work only with a worker, which exists only outside shared mode and
    // with a writable catalogue.
    for (const char* n : {"acRebuildIndex", "acBuildIndex"}) Action(n)->setEnabled(FCatalogueWorker != nullptr);
    connect(make("acBrowserClose", QString(), QKeySequence(), nullptr), &QAction::triggered, this,
            [this] { FLibrary->SetBrowserMode(false); });
    // Esc stops a running library scan, or runs a stopped one again.
    FEscape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    FEscape->setObjectName("scEscape");
    // Off until a scan is running or stopped; escapeState updates it whenever the loader resets or
    // finishes.
    FEscape->setEnabled(false);
    connect(FEscape, &QShortcut::activated, this, [this] {
        if (FLibrary->Scanning()) FLibrary->StopScan();
        else if (FLibrary->ScanStopped() && !FLibrary->SelectedFolder().isEmpty())
            FLibrary->SelectFolder(FLibrary->SelectedFolder());
    });
    auto escapeState = [this] { FEscape->setEnabled(FLibrary->Scanning() || FLibrary->ScanStopped()); };
    connect(&FLibrary->Loader(), &TLibraryLoader::itemsReset, this, escapeState);
    connect(&FLibrary->Loader(), &TLibraryLoader::finished, this, escapeState);

    // The clipboard is asked once per change, not on every update of the
    // actions (asking can mean a round trip to another program).
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        CheckClipboard();
        UpdateActions();
    });
}

void TfrmMain::CreateMenus() {
    // The proof toggle goes at the end of the View menu when there is one.
    if (QMenu* view = Menu("View1")) {
        view->addSeparator();
        view->addAction(Action("acViewProof"));
    }
    QMenu* library = menuBar()->addMenu(QString());
    library->setObjectName("LibraryMenu");
    for (const char* n : {"acRebuildIndex", "acBuildIndex"}) library->addAction(Action(n));
    // In browser mode the menu bar holds only this.
    menuBar()->addAction(Action("acBrowserClose"));
    Action("acBrowserClose")->setVisible(false);
}

// Looks up the registered index first and then any child action of that name, caching the find; a
// name with no action gives null.
QAction* TfrmMain::Action(const char* name) const {
    const QString key = QString::fromLatin1(name);
    if (QAction* a = FActionIndex.value(key)) return a;
    // Commands other modules made without registering them.
    QAction* a = findChild<QAction*>(key);
    if (a) FActionIndex.insert(key, a);
    return a;
}

QString TfrmMain::PageCaption() const {
    // The Page menu's title without its mnemonic, or "Page" when there is no such menu.
    if (auto* m = findChild<QMenu*>("Page1")) return StripAmpersand(m->title());
    return tr("Page");
}

void TfrmMain::HookDocument() {
    TdtpDocument& doc = *FDocument;
    doc.OnProgress = [this](TdtpProgressType t, int count, int total, float percent) {
        OnProgress(int(t), count, total, percent);
    };
    doc.OnPageChanged = [this](TdtpPage* page) {
        // Names and order follow at once; a thumbnail only when shown.
        if (FAutoThumbUpdate) FPageList->PageModel()->PageChanged(page);
        // Inside RebuildPages, or any other step run with FUpdating set, page changes do not start
        // a nested rebuild.
        if (!FUpdating) RebuildPages();
    };
    doc.OnSelectionChanged = [this] { UpdateActions(); };
    doc.OnShapeListChanged = [this] { UpdateActions(); };
    doc.OnDocumentChanged = [this] { RefreshAll(); };
    doc.OnShapeChanged = [this](TdtpShape*) { UpdateActions(); };
}

void TfrmMain::SetProof(bool on) {
    // The old proof goes first, so switching off, or a failed switch on, leaves no transform in
    // place.
    FProof.reset();
    if (on) {
        auto effect = std::make_unique<TdtpCMYKEffect>();
        const TProofProfiles p = ProofProfiles(FSettings);
        effect->Setsrcprofile(p.Source);
        effect->Setdestprofile(p.Destination);
        if (p.Source.empty() || p.Destination.empty() || !effect->TransformReady()) {
            // Nothing to show it with: the command stays off and says why.
            QString why = FLanguages.QText("strProofUnavailable");
            if (!effect->LastError().empty()) why += " " + QString::fromStdString(effect->LastError());
            FStatusText->setText(why);
            // The action is unticked with its signals blocked so toggled(false) does not call
            // SetProof again.
            QSignalBlocker block(Action("acViewProof"));
            Action("acViewProof")->setChecked(false);
        } else {
            FProof = std::move(effect);
        }
    }
    // Only what the view shows goes through the proof; prints and exports
    // are not touched.
    if (FView) {
        if (FProof)
            FView->SetPaintFilter([this](TBitmap32& buffer) {
                // The filter reads FProof at each paint instead of holding the effect itself.
                if (FProof) FProof->ApplyTo(buffer, TDeviceContext());
            });
        else
            FView->SetPaintFilter({});
    }
}

void TfrmMain::SetDisplayUnit(TDisplayUnit unit) {
    // The new units reach the view, the property panel and the paper panel in turn.
    FUnits = DisplayUnitsFor(unit);
    ApplyViewSettings();
    FProperties->SetUnits(FUnits);
    FPaperPanel->SetUnits(FUnits);
}

void TfrmMain::ApplyViewSettings() {
    TdtpViewState* v = FView ? FView->ViewState() : nullptr;
    // Returns early until the view has a document; the constructor calls this again after
    // SetDocument.
    if (!v) return; // applied once the view shows the document
    ApplySettingsToView(FSettings, *v);
    // A stored ruler unit counts only in 0..ruPixel; any other value, such as -1, falls back to
    // the ruler unit that suits the display unit.
    const TRulerUnits units = FSettings.RulerUnits >= 0 && FSettings.RulerUnits <= int(ruPixel)
                                  ? TRulerUnits(FSettings.RulerUnits)
                                  : RulerUnitsFor(FUnits.Unit);
    v->SetRulerUnits(units);
    if (FRulers) {
        FRulers->SetUnits(units);
        FRulers->SetRulersVisible(FSettings.ShowRulers);
    }
}

void TfrmMain::LoadSettings() {
    // Defaults that come from the running program.
    FSettings.RenderDPI = FDocument->RenderDPI();
    FSettings.Language = FLanguages.Name(1);
    FSettings.Language2 = FLanguages.ActiveId();
    TIniFile ini;
    ini.LoadFromFile(ToPath(FFolders.SettingsFile()));
    FSettings.Load(ini);
    ApplySettingsToDocument(FSettings, *FDocument);
    ApplyViewSettings();
}

void TfrmMain::SaveSettings() {
    // The document, languages, units and session paper are copied into the settings before they
    // are written.
    FSettings.RenderDPI = FDocument->RenderDPI();
    FSettings.SnapGrid = FDocument->SnapToGrid();
    FSettings.ShowGuides = FDocument->GuidesVisible();
    FSettings.ShowGrid = FDocument->HelperMethod() == hmGrid;
    FSettings.Language2 = FLanguages.ActiveId();
    FSettings.Language = FLanguages.Name(FLanguages.ActiveIndex());
    // True means inches; any other unit is stored as false.
    FSettings.CMorINCH = FUnits.Unit == duInches;
    FSettings.PaperSizeName = FSession->Paper.SizeName;
    FSettings.PaperOrientation = FSession->Paper.Orientation;
    FSettings.PaperCustomName = FSession->Paper.CustomName;
    TIniFile ini;
    // Keep keys of other parts of the program that share the file.
    ini.LoadFromFile(ToPath(FFolders.SettingsFile()));
    FSettings.Save(ini);
    try {
        ini.SaveToFile(ToPath(FFolders.SettingsFile()));
    } catch (const std::exception& e) {
        // A failed write is reported only on stderr; there is no dialog.
        std::fprintf(stderr, "orlenza: settings not saved: %s\n", e.what());
    }
}

void TfrmMain::ApplyLanguage() {
    // The language is looked up by id first, then by name; when neither is found, the active
    // language stays as it was.
    if (!FLanguages.SetActiveId(FSettings.Language2)) {
        int byName = FLanguages.IndexOfName(FSettings.Language);
        if (byName >= 0) FLanguages.SetActiveIndex(byName);
    }
    SetPlaceholderHint(Utf8ToUtf16(FLanguages.Text("strplaceholder")));
    // Control texts of the window in the active language ("name.Caption" in
    // the window's section of the language file), the built-in ones otherwise.
    auto translate = [this](QObject* o, const QString& current, auto set) {
        QVariant def = o->property("builtinText");
        if (!def.isValid()) {
            o->setProperty("builtinText", current);
            def = current;
        }
        QString key = o->objectName() + ".Caption";
        set(FLanguages.ControlText("frmMain", key.toStdString(), def.toString()));
    };
    // Only actions and menus with an object name are translated; unnamed ones keep their texts.
    for (QAction* a : findChildren<QAction*>())
        if (!a->objectName().isEmpty()) translate(a, a->text(), [a](const QString& t) { a->setText(t); });
    for (QMenu* m : menuBar()->findChildren<QMenu*>())
        if (!m->objectName().isEmpty()) translate(m, m->title(), [m](const QString& t) { m->setTitle(t); });
    FProjectDock->setWindowTitle(FLanguages.QText("strProjectSettings"));
    FPropertiesDock->setWindowTitle(FLanguages.QText("prpPanel"));
    FProperties->ApplyLanguage();
    FPaperPanel->ApplyLanguage();
    if (auto* layers = findChild<TLayersPanel*>()) layers->ApplyLanguage();
    if (auto* tools = findChild<TToolWindows*>()) tools->ApplyLanguage();
    // These four are set after the loop, so their texts come from these constants and not from the
    // control texts.
    Action("acRebuildIndex")->setText(FLanguages.QText("strDbRebuild"));
    Action("acBuildIndex")->setText(FLanguages.QText("strDbBuild"));
    Action("acBrowserClose")->setText(FLanguages.QText("dlgclose"));
    Action("acViewProof")->setText(FLanguages.QText("strViewProof"));
    if (auto* m = menuBar()->findChild<QMenu*>("LibraryMenu")) m->setTitle(FLanguages.QText("strLibTools"));
    if (FExport) FExport->ApplyLanguage();
    if (FEdit) FEdit->ApplyLanguage();
}

// Runs once, from the end of the fade-in. Undo is switched on and cleared so the history starts
// here, and Modified is cleared again after each step that may set it.
void TfrmMain::Start() {
    if (FStarted) return;
    FStarted = true;
    TdtpDocument& doc = *FDocument;
    doc.SetRenderDPI(300);
    doc.SetModified(false);
    doc.EnableUndo();
    doc.UndoClear();
    if (doc.PageCount() != 1) Run([&] { doc.SetPageCount(1); });
    FPaperPanel->StartUp();
    doc.SetModified(false);
    if (TdtpPage* p = doc.CurrentPage()) {
        doc.SetDefaultPageWidth(p->PageWidth());
        doc.SetDefaultPageHeight(p->PageHeight());
    }
    RefreshAll();
    if (!FStartProject.isEmpty()) OpenProject(FStartProject);
    else if (FShowWelcome) QTimer::singleShot(0, this, [this] { ShowWelcome(); });
    // The panels have their final sizes before the page is fitted into the view.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    doc.ZoomPage();
    doc.SetModified(false);
    RefreshAll();
}

QString TfrmMain::FileName() const { return FromPath(FSession->FileName()); }
QString TfrmMain::StatusText() const { return FStatusText->text(); }
QString TfrmMain::StatusName() const { return FStatusName->text(); }

void TfrmMain::UpdateTitleAndStatus() {
    // A file "/x/Album.olt" gives the status " Album.olt " and the title "Orlenza [ Album.olt ]";
    // with no file the title is "Orlenza []".
    QString name = FSession->FileName().empty() ? QString() : " " + QFileInfo(FileName()).fileName() + " ";
    FStatusName->setText(name);
    setWindowTitle(QString("%1 [%2]").arg("Orlenza", name));
}

void TfrmMain::SetStatusText(const QString& text) {
    FStatusText->setText(text);
    // The label repaints during long work while clicks and keys wait.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmMain::CheckClipboard() {
    // Reset first, so an exception from the clipboard check leaves Paste off.
    FPasteAvailable = false;
    try {
        FPasteAvailable = FDocument && FDocument->HasClipboardData();
    } catch (...) {
        // Any clipboard error leaves Paste disabled.
    }
}

void TfrmMain::RefreshAll() {
    UpdateTitleAndStatus();
    UpdateActions();
}

void TfrmMain::RebuildPages() {
    if (!FDocument) return;
    TdtpDocument& doc = *FDocument;
    // The caller's FUpdating is restored at the end, so a nested call does not clear an outer
    // call's guard.
    const bool wasUpdating = FUpdating;
    FUpdating = true;
    while (FPageTabs->count() > doc.PageCount()) FPageTabs->removeTab(FPageTabs->count() - 1);
    for (int i = 0; i < doc.PageCount(); ++i) {
        QString name = QString::fromStdString(doc.Pages(i)->Name());
        if (i < FPageTabs->count()) FPageTabs->setTabText(i, name);
        else FPageTabs->addTab(name);
    }
    // Rows and names; the thumbnails are drawn as rows come into view.
    FPageList->PageModel()->Refresh();
    // A tab bar filled while hidden does not tell its layout its new height.
    FPageTabs->updateGeometry();
    int cur = doc.CurrentPageIndex();
    FPageTabs->setCurrentIndex(cur);
    const QModelIndex curIndex = FPageList->model()->index(cur, 0);
    // The list is moved only when its current row differs, and with FUpdating set its row change
    // is not sent to the document.
    if (FPageList->currentIndex() != curIndex) {
        // The list keeps a choice of several pages that includes the current one.
        const bool keep = FPageList->selectionModel()->isSelected(curIndex);
        FPageList->selectionModel()->setCurrentIndex(
            curIndex, keep ? QItemSelectionModel::NoUpdate : QItemSelectionModel::ClearAndSelect);
    }
    FUpdating = wasUpdating;
    UpdateActions();
}

void TfrmMain::CreatePageHandlers() {
    // One set of callbacks serves both the page list and the tab bar, so a drop or rename on
    // either ends the same way.
    FPageDrops.MovePage = [this](int from, int to, bool copy) {
        Run([&] {
            FDocument->ClearSelection();
            if (copy) FDocument->PageCopy(from, to);
            else FDocument->PageMove(from, to);
        });
        RebuildPages();
        RefreshAll();
    };
    FPageDrops.DropShapes = [this](int page, const QMimeData* mime, const QObject* source, bool copy) {
        TdtpDocument& doc = *FDocument;
        // Shapes count as own when they come from the view or when the view recognises the drag.
        // Own shapes dropped on the page they are on change nothing.
        const bool own = source == FView || FView->IsOwnDrag(mime);
        if (page == doc.CurrentPageIndex() && own) return; // back where they came from
        Run([&] {
            if (own) {
                doc.TransferSelectionToPage(page, copy);
            } else {
                // Shapes of another window arrive as copies in the page's middle.
                doc.SetCurrentPageIndex(page);
                if (TdtpPage* p = doc.CurrentPage())
                    doc.PasteClipboardText(mime->data(DocumentView::kShapesMime).toStdString(),
                                           TFloatPoint(p->PageWidth() / 2, p->PageHeight() / 2));
            }
        });
        FView->viewport()->update();
        RebuildPages();
        RefreshAll();
    };
    FPageDrops.Rename = [this](int page, const QString& name) {
        // A blank or whitespace-only name is ignored, and the rebuild then puts the stored name
        // back on the edited tab or row.
        if (TdtpPage* p = FDocument->Pages(page); p && !name.trimmed().isEmpty())
            Run([&] { p->SetName(name.toStdString()); });
        RebuildPages();
        RefreshAll();
    };
    FPageList->SetHandlers(&FPageDrops);
    FPageTabs->SetHandlers(&FPageDrops);
    // Insert in the list inserts a page (Delete deletes the chosen ones).
    auto* insert = new QShortcut(QKeySequence(Qt::Key_Insert), FPageList, nullptr, nullptr, Qt::WidgetShortcut);
    connect(insert, &QShortcut::activated, this, [this] {
        if (QAction* a = Action("acPageInsert")) a->trigger();
    });
}

void TfrmMain::OnProgress(int type, int count, int total, float percent) {
    auto t = TdtpProgressType(type);
    QString word = FLanguages.QText(ProgressWordConstant(t));
    // Status-text types go to the status bar, repainted at once; window types show only once
    // percent is above 0 and finish at 1. For example, 0 is ignored, 0.5 shows the window and 1.0
    // shows it and finishes.
    if (ProgressUsesStatusText(t)) {
        SetStatusText(QString::fromStdString(
            ProgressStatusText(word.toStdString(), PageCaption().toStdString(), count, total, percent)));
    } else if (ProgressUsesWindow(t) && percent > 0) {
        FProgress->ShowProgress(word, count, total);
        if (percent >= 1) FProgress->Finish();
    }
}

void TfrmMain::ShowError(const QString& text, const QString& detail) {
    // With ErrorHook set, it gets the title, text and detail, and no message box is shown.
    if (ErrorHook) {
        ErrorHook(QStringLiteral("Orlenza"), text, detail);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Orlenza"), text, QMessageBox::Ok, this);
    if (!detail.isEmpty()) box.setInformativeText(detail);
    box.exec();
}

// Only std::exception is caught: the message goes to the status bar and stderr and the call
// returns normally; any other exception passes on.
void TfrmMain::Run(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        FStatusText->setText(QString::fromStdString(e.what()));
        std::fprintf(stderr, "orlenza: %s\n", e.what());
    }
}

bool TfrmMain::OpenProject(const QString& path) {
    // Nothing opens while a project is loading or saving.
    if (FSession->IsLoading() || FSession->IsSaving()) return false;
    FView->hide();
    UpdateActions();
    bool ok = true;
    try {
        FSession->OpenProject(ToPath(path));
    } catch (const std::exception& e) {
        ok = false;
        FView->show();
        FPaperPanel->ApplyToNewProject();
        RebuildPages();
        RefreshAll();
        ShowError(QString::fromStdString(e.what()), path);
    }
    FView->show();
    if (ok) {
        // The project's paper, restored without moving its shapes.
        FPaperPanel->RestoreFromProject();
        FDocument->SetModified(false);
        FDocument->UndoClear();
        RebuildPages();
        RefreshAll();
        SetStatusText(QString::fromStdString(FSession->ElapsedText(FLanguages.Text("strElapsed"))));
    }
    UpdateActions();
    if (ok) emit projectOpened();
    return ok;
}

bool TfrmMain::SaveProject(const QString& path) {
    if (FSession->IsLoading() || FSession->IsSaving()) return false;
    // While saving, the window is disabled under a wait cursor; the cursor, the progress window
    // and the window come back whether the save worked or not.
    FProgress->ShowProgress(FLanguages.QText("Saving"), 0, 1);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setEnabled(false);
    FPaperPanel->BeforeSave();
    bool ok = true;
    QString detail;
    try {
        FSession->SaveProject(ToPath(path));
    } catch (const std::exception& e) {
        ok = false;
        detail = QString::fromStdString(FSession->LastErrorDetail());
        // The detail is the session's, or else the exception text, except when that text is
        // kSaveFileError itself, which the box already shows as its main text.
        if (detail.isEmpty() && std::string(e.what()) != kSaveFileError) detail = e.what();
    }
    QApplication::restoreOverrideCursor();
    FProgress->Finish();
    setEnabled(true);
    RefreshAll();
    if (!ok) {
        ShowError(QString::fromLatin1(kSaveFileError), detail);
        return false;
    }
    SetStatusText(QString::fromStdString(FSession->ElapsedText(FLanguages.Text("strElapsed"))));
    return true;
}

bool TfrmMain::AskToSave() {
    // An unmodified document needs no question and lets the caller go on.
    if (!FDocument->Modified()) return true;
    std::string pattern = FLanguages.Text("save");
    std::string text;
    if (!FSession->FileName().empty()) {
        text = FormatLng(pattern, {QFileInfo(FileName()).fileName().toStdString()});
    } else {
        // No name yet: the placeholder and the blank before it go.
        std::string t = FormatLng(pattern, {""});
        size_t pos;
        while ((pos = t.find("  ")) != std::string::npos) t.erase(pos, 1);
        while ((pos = t.find(" ?")) != std::string::npos) t.erase(pos, 1);
        text = t;
    }
    TModalResult r;
    if (AskSaveHook) {
        r = AskSaveHook(QString::fromStdString(text));
    } else {
        auto b = QMessageBox::warning(this, QStringLiteral("Orlenza"), QString::fromStdString(text),
                                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // Anything but Yes or No counts as Cancel.
        r = b == QMessageBox::Yes ? mrYes : b == QMessageBox::No ? mrNo : mrCancel;
    }
    if (r == mrCancel) return false;
    // Yes lets the caller go on only if the save cleared Modified; a cancelled Save As or a failed
    // save stops it.
    if (r == mrYes) {
        FileSave();
        return !FDocument->Modified();
    }
    return true;
}

// A new project's single page is named with the localised word for a page.
void TfrmMain::NameLastPage() {
    TdtpDocument& doc = *FDocument;
    // The name is the localised word, a blank and the page count: with 3 pages, the last page gets
    // "<word> 3".
    if (doc.PageCount() > 0)
        doc.Pages(doc.PageCount() - 1)->SetName(FLanguages.Text("strStrona") + " " + std::to_string(doc.PageCount()));
}

void TfrmMain::FileNew() {
    // Nothing happens while a project loads or when the question is cancelled.
    if (FSession->IsLoading() || !AskToSave()) return;
    Run([&] {
        FSession->NewProject();
        FPaperPanel->ApplyToNewProject();
        NameLastPage();
        TdtpDocument& doc = *FDocument;
        doc.UndoClear();
        doc.SetModified(false);
    });
    FView->show();
    RebuildPages();
    RefreshAll();
    if (FShowWelcome) ShowWelcome();
}

void TfrmMain::FileOpen() {
    if (FSession->IsLoading() || !AskToSave()) return;
    QString start = FSession->FileName().empty() ? FFolders.DocumentsDir : QFileInfo(FileName()).absolutePath();
    // The user's projects by folder, with their pictures (and a file dialog
    // behind its "Load from file..." button).
    QString path = FileDialogHook ? FileDialogHook(false) : TfrmTemplates::Execute(*this, cmLoadNew);
    (void)start;
    // A cancelled choice, or a path that no longer exists, opens nothing.
    if (path.isEmpty() || !QFileInfo::exists(path)) return;
    OpenProject(path);
}

void TfrmMain::FileSave() {
    // A project with no name, or whose file exists but is read-only, goes through Save As; a named
    // file not yet on disk is saved straight to its path.
    if (FSession->FileName().empty()) {
        FileSaveAs();
        return;
    }
    QFileInfo fi(FileName());
    if (fi.exists() && !fi.isWritable()) {
        FileSaveAs();
        return;
    }
    SaveProject(FileName());
}

void TfrmMain::FileSaveAs() {
    QString start = FSession->FileName().empty() ? FFolders.DocumentsDir : FileName();
    // The documents folder is made if missing, so the dialog can start in it; ".olt" is added to a
    // name without a suffix.
    QDir().mkpath(FFolders.DocumentsDir);
    QString path;
    if (FileDialogHook) {
        path = FileDialogHook(true);
    } else {
        QFileDialog dlg(this, tr("Save Document"), start, "Orlenza (*.olt)");
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix("olt");
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) path = dlg.selectedFiles().first();
    }
    if (path.isEmpty()) return;
    SaveProject(path);
}

void TfrmMain::FileClose() {
    // Replaces the project with a new one after the save question, as FileNew does.
    if (FSession->IsLoading() || !AskToSave()) return;
    Run([&] {
        FSession->NewProject();
        FPaperPanel->ApplyToNewProject();
        NameLastPage();
        TdtpDocument& doc = *FDocument;
        doc.SetModified(false);
    });
    RebuildPages();
    RefreshAll();
}

void TfrmMain::EditDelete() {
    // The page list's Delete deletes pages, a text edited in place its
    // characters, anywhere else shapes.
    if (TdtpViewer* v = FView->Viewer(); v && !FPageList->hasFocus() && v->TextCommand(tcDelete)) return;
    // The list deletes pages only when it has focus and rows are chosen; with none chosen, Delete
    // acts on shapes.
    if (FPageList->hasFocus() && !FPageList->SelectedRows().empty()) DeletePages();
    else DeleteShapes();
}

void TfrmMain::PageNext(int step) {
    TdtpDocument& doc = *FDocument;
    int i = doc.CurrentPageIndex() + step;
    // A step past either end does nothing: +1 on the last page leaves it current.
    if (i < 0 || i >= doc.PageCount()) return;
    Run([&] {
        doc.ClearSelection();
        doc.SetCurrentPageIndex(i);
        if (TdtpPage* p = doc.CurrentPage()) {
            // The new page shows the document's grid.
            if (!p->IsDefaultPage() && p->GridSize() != doc.DefaultGridSize()) p->SetGridSize(doc.DefaultGridSize());
        }
    });
    RebuildPages();
    RefreshAll();
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The fade runs on the first show only. Each tick adds 55 to the alpha, and any value above
    // 199 jumps to 255: 0, 55, 110, 165, 220, 255, so Start runs on the fifth tick with the window
    // fully opaque.
    if (FFadedIn) return;
    FFadedIn = true;
    FAlpha = 0;
    setWindowOpacity(0);
    auto* fade = new QTimer(this);
    fade->setInterval(1);
    connect(fade, &QTimer::timeout, this, [this, fade] {
        FAlpha = FAlpha > 199 ? 255 : FAlpha + 55;
        setWindowOpacity(FAlpha / 255.0);
        if (FAlpha < 255) return;
        fade->stop();
        fade->deleteLater();
        Start();
    });
    fade->start();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // Closing is refused while a project loads or saves, or when the save question is cancelled;
    // the selection is cleared before the window closes.
    if (FLibrary && FLibrary->BrowserMode()) {
        // Closing the window first closes the browser.
        FLibrary->SetBrowserMode(false);
        event->ignore();
        return;
    }
    if (FSession->IsLoading() || FSession->IsSaving()) {
        event->ignore();
        return;
    }
    if (!AskToSave()) {
        event->ignore();
        return;
    }
    Run([&] { FDocument->ClearSelection(); });
    event->accept();
}

void TfrmMain::OpenCatalogue() {
    FCatalogue = std::make_unique<TCatalogue>();
    FCatalogueFile = ToPath(FFolders.SettingsDir) + kCatalogueFileName;
    try {
        // The second argument is the shared-mode flag; the retry after a failure passes true.
        FCatalogue->Open(FCatalogueFile, FSharedMode);
    } catch (const std::exception& e) {
        // The library still shows its folders, from a catalogue held in
        // memory for this session.
        std::fprintf(stderr, "orlenza: %s\n", e.what());
        FCatalogueFailed = true;
        try {
            FCatalogue->Open(FCatalogueFile, true);
        } catch (const std::exception&) {
        }
    }
    // A worker, and with it the catalogue commands, exists only outside shared mode with a
    // catalogue that is open and writable.
    if (!FSharedMode && FCatalogue->IsOpen() && !FCatalogue->ReadOnly())
        FCatalogueWorker = std::make_unique<TCatalogueWorker>(FCatalogueFile);
}

void TfrmMain::ReopenCatalogue() {
    // A rebuild may have replaced the file under this connection.
    FLibrary->StopScan();
    try {
        FCatalogue->Close();
        FCatalogue->Open(FCatalogueFile, FSharedMode, false);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orlenza: %s\n", e.what());
        SetStatusText(FLanguages.QText("problem"));
    }
    if (!FLibrary->SelectedFolder().isEmpty()) FLibrary->SelectFolder(FLibrary->SelectedFolder());
}

TfrmOptimizeDb* TfrmMain::OptimizeWindow() {
    // The window is made on first use and kept; without a worker there is none, and
    // ShowOptimizeWindow does nothing.
    if (!FOptimize && FCatalogueWorker) {
        FOptimize = new TfrmOptimizeDb(*FCatalogueWorker, FSettings, FFolders, FLanguages, this);
        FOptimize->OnRebuilt = [this] { ReopenCatalogue(); };
    }
    return FOptimize;
}

void TfrmMain::ShowOptimizeWindow(bool build) {
    TfrmOptimizeDb* w = OptimizeWindow();
    if (!w) return;
    w->show();
    w->raise();
    if (build) w->StartBuild();
    else w->StartRebuild();
}

void TfrmMain::SetBrowserMode(bool on) {
    // The document, its page list and tabs give the library the window.
    FPageList->setVisible(!on);
    FPageTabs->setVisible(!on);
    FView->setVisible(!on);
    // The editing side panel goes too (and comes back where it was).
    if (on) FDockWasVisible = FProjectDock->isVisible();
    FProjectDock->setVisible(!on && FDockWasVisible);
    FPropertiesDock->setVisible(!on && FDockWasVisible);
    for (QAction* a : menuBar()->actions()) a->setVisible(a == Action("acBrowserClose") ? on : !on);
    // In browser mode the library takes the whole height. On leaving, the library gets 182 px and
    // the document the rest but at least 200: a 700 px splitter gives 518 and 182, a 300 px one
    // 200 and 182.
    if (on) FDocSplit->setSizes({0, FDocSplit->height()});
    else FDocSplit->setSizes({std::max(200, FDocSplit->height() - 182), 182});
    UpdateActions();
}

} // namespace orlenza
