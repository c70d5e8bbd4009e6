#pragma once
// The main window: the one editing window of the program. It owns the
// document and its view, the settings, the language texts and the project
// commands, and shows the pages as tabs and as a thumbnail list.
//
// Adding a command from another module: make a QAction with an object name
// (its caption in the language file's [frmMain] section is "NAME.Caption")
// and hand it to AddCommand with the object name of its menu ("File1",
// "Edit1", "View1", "Insert1", "Arrange1", "Page1", "Tools1", "Help1"):
//
//     auto* a = new QAction(tr("Add Text"), &main);
//     a->setObjectName("acShapeAddText");
//     connect(a, &QAction::triggered, ...);
//     main.AddCommand("Insert1", a);
//
// The window then owns it, finds it by Action(name), and applies to it the
// enabled/visible/checked rules of core/action_rules.h when that table has
// its name (a command the table does not know keeps its own state).
#include "core/app_folders.h"
#include "core/app_settings.h"
#include "core/catalogue.h"
#include "core/catalogue_worker.h"
#include "core/display_units.h"
#include "editing/host.h"
#include "core/language.h"
#include "core/project_session.h"
#include "ui/page_list.h"
#include "base/types.h"

#include <QHash>
#include <QUrl>

#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QDockWidget;
class QLabel;
class QShortcut;
class QSplitter;
class QTabBar;
class QToolBar;
class QMenu;

namespace orlenza {

class TdtpDocument;
class DocumentView;
class RulersFrame;
class TfrmProgress;
class TfrPaperPanel;
class TLibraryPanel;
class TfrmOptimizeDb;
class TExportCommands;
class TdtpCMYKEffect;
class THistoryFiles;
struct TActionFacts;
class TEditCommands;
class TPlaceCommands;
class TPropertyPanel;

struct TStartOptions {
    QString ProjectFile; // the command line's project, opened at start
    QString ProgramDir;  // the executable's folder
    bool ShowWelcome = false; // the welcome window at start without a project, and after New
    bool SharedMode = false; // another instance runs
};

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(const TStartOptions& options, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The second half of start-up, once the window is shown: one page (or the
    // command line's project), shown zoomed to the page.
    void Start();
    bool Started() const { return FStarted; }

    TdtpDocument& Document() const { return *FDocument; }
    DocumentView* View() const { return FView; }
    RulersFrame* Rulers() const { return FRulers; }
    TProjectSession& Session() { return *FSession; }
    const TAppFolders& Folders() const { return FFolders; }
    TAppSettings& Settings() { return FSettings; }
    TLanguages& Languages() { return FLanguages; }
    QString FileName() const;
    bool SharedMode() const { return FSharedMode; }
    TfrmProgress* ProgressWindow() const { return FProgress; }
    // The paper controls of the project settings.
    TfrPaperPanel* PaperPanel() const { return FPaperPanel; }
    // The shape and effect frames of the focused shape.
    TPropertyPanel* Properties() const { return FProperties; }
    TLibraryPanel* Library() const { return FLibrary; }
    // Drops, library double-clicks and the place menu's commands.
    TPlaceCommands* PlaceCommands() const { return FPlace; }
    // The export and print commands (menus, windows).
    TExportCommands* Export() const { return FExport; }
    // Inserting shapes, Select All, the crop dialog.
    TEditCommands* EditCommands() const { return FEdit; }
    TCatalogue& Catalogue() const { return *FCatalogue; }
    TCatalogueWorker* CatalogueWorker() const { return FCatalogueWorker.get(); }
    // The "Optimize Database Image" window (made on first use).
    TfrmOptimizeDb* OptimizeWindow();
    // Browser mode of the library: the panel takes the window.
    void SetBrowserMode(bool on);
    const TDisplayUnits& Units() const { return FUnits; }
    // Sets the unit of the property editors and the document's rulers.
    void SetDisplayUnit(TDisplayUnit unit);
    // The settings of the window's view of the document (multi-select, ruler units).
    void ApplyViewSettings();
    QAction* Action(const char* name) const;
    // A menu of the menu bar by its object name (nullptr when unknown).
    QMenu* Menu(const char* name) const;
    // Registers a command (see the top of this file); menuName may be
    // nullptr (no menu), before puts it in front of another item.
    QAction* AddCommand(const char* menuName, QAction* action, QAction* before = nullptr);
    // The window's facts for the command rules (core/action_rules.h).
    TActionFacts GatherFacts() const;
    // The recent projects as the File menu lists them.
    QStringList RecentFiles() const;
    void RebuildRecentMenu();
    QToolBar* ToolBar() const { return FToolBar; }

    // The ways into a project (frm_welcome.h).
    void ShowWelcome();
    class TfrmWelcome* Welcome() const { return FWelcome; }
    // Opens a recent project; a file gone since is dropped with a message.
    void OpenRecentProject(const QString& path);
    // The creator's last step: the template opened as a new project, the
    // background put under it, the photos placed in the given order.
    void CreateFromTemplate(const QString& templateFile, const std::vector<std::string>& photos,
                            const std::vector<int>& order, const QString& background);
    // Opens the address a language constant holds, when it is a web address.
    void OpenAddress(const char* constant);
    // A yes/no question through the view's question hook.
    bool AskYesNo(const QString& text);
    // Languages (index 1 ... Count() - 1) and skins.
    void SetLanguageIndex(int index);
    QStringList SkinNames() const;
    QString SkinName() const;
    void SetSkin(const QString& name);
    QString StatusText() const;
    QString StatusName() const;

    // The project commands. Each shows its failure to the user and returns false.
    bool OpenProject(const QString& path);
    bool SaveProject(const QString& path);
    // Asks to save a modified project: false when the user cancels (or the
    // save fails).
    bool AskToSave();
    void SaveSettings();
    void UpdateTitleAndStatus();
    void SetStatusText(const QString& text);
    void UpdateActions();
    void RefreshAll();

    // Message boxes and file dialogs go through these when set (tests).
    std::function<void(const QString& title, const QString& text, const QString& detail)> ErrorHook;
    std::function<TModalResult(const QString& text)> AskSaveHook;
    std::function<QString(bool save)> FileDialogHook;
    // Addresses and help pages open here instead of the browser when set (tests).
    std::function<void(const QUrl&)> OpenUrlHook;
    // The template chooser runs through this instead of modally when set (tests).
    std::function<QString(class TfrmTemplates&)> ChooserHook;

signals:
    // A project was opened and is shown.
    void projectOpened();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The first show fades the window in; the second half of start-up runs
    // when it is fully opaque.
    void showEvent(QShowEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateCommands();
    void CreateHelpMenu();
    void CreateToolBar();
    void RememberAlign(const char* name);
    void DeleteShapes();
    void DeletePages();
    void AddRecentFile(const QString& path);
    void ShowHelp();
    void CreatePanels();
    void OpenCatalogue();
    void ReopenCatalogue();
    void ShowOptimizeWindow(bool build);
    void HookDocument();
    void LoadSettings();
    void ApplyLanguage();
    void RebuildPages();
    // What the page list and tabs do with drops and renames.
    void CreatePageHandlers();
    void CheckClipboard();
    void ShowError(const QString& text, const QString& detail = QString());
    void OnProgress(int type, int count, int total, float percent);
    // Runs a command; an unexpected failure is reported in the status bar.
    void Run(const std::function<void()>& fn);
    QString PageCaption() const;

    void FileNew();
    void NameLastPage();
    void FileOpen();
    void FileSave();
    void FileSaveAs();
    void FileClose();
    void EditDelete();
    void PageNext(int step);
    // Shows the pages as printed (on) or as they are (off).
    void SetProof(bool on);

    TAppFolders FFolders;
    TAppSettings FSettings;
    TLanguages FLanguages;
    std::unique_ptr<TdtpDocument> FDocument;
    std::unique_ptr<TProjectSession> FSession;
    QString FStartProject;
    bool FSharedMode = false;
    bool FShowWelcome = false; // the welcome window at start and after New
    bool FStarted = false;
    bool FFadedIn = false;
    int FAlpha = 0; // window alpha 0..255 while fading in
    bool FUpdating = false;
    bool FPasteAvailable = false; // the clipboard holds something to paste
    TDisplayUnits FUnits = DisplayUnitsFor(duMillimetres);

    std::unique_ptr<TCatalogue> FCatalogue;
    std::unique_ptr<TCatalogueWorker> FCatalogueWorker; // none in shared mode
    std::string FCatalogueFile;
    bool FCatalogueFailed = false; // the catalogue could not be opened for writing

    DocumentView* FView = nullptr;
    RulersFrame* FRulers = nullptr;
    TLibraryPanel* FLibrary = nullptr;
    TfrmOptimizeDb* FOptimize = nullptr;
    TExportCommands* FExport = nullptr;
    TEditCommands* FEdit = nullptr;
    TPlaceCommands* FPlace = nullptr;
    QSplitter* FMainSplit = nullptr;
    QSplitter* FDocSplit = nullptr;
    QShortcut* FEscape = nullptr;
    bool FDockWasVisible = true;
    TfrmProgress* FProgress = nullptr;
    TfrPaperPanel* FPaperPanel = nullptr;
    QDockWidget* FProjectDock = nullptr;
    TPropertyPanel* FProperties = nullptr;
    QDockWidget* FPropertiesDock = nullptr;
    TPageTabBar* FPageTabs = nullptr;
    TPageListView* FPageList = nullptr;
    TPageDropHandlers FPageDrops;
    QLabel* FStatusText = nullptr;
    QLabel* FStatusName = nullptr;
    // The colour proof while View > Colour Proof is on.
    std::unique_ptr<TdtpCMYKEffect> FProof;
    QToolBar* FToolBar = nullptr;

    // Commands by object name (the rules' table applies to these).
    mutable QHash<QString, QAction*> FActionIndex;
    QAction* FAlignAction = nullptr; // the last alignment, repeated by "Align"
    std::unique_ptr<THistoryFiles> FHistory;
    QAction* FRecentSeparator = nullptr;
    std::vector<QAction*> FRecentActions;
    TFloatPoint FLastDocPoint{-1e9f, -1e9f}; // where the mouse last pressed, millimetres
    bool FAutoThumbUpdate = true;
    class TfrmWelcome* FWelcome = nullptr;
    QString FSkin;
};

} // namespace orlenza
