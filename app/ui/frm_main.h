#pragma once
// The main window: the one editing window of the program. It owns the
// document and its view, the settings, the language texts and the project
// commands, and shows the pages as tabs and as a thumbnail list.
#include "core/app_folders.h"
#include "core/app_settings.h"
#include "core/catalogue.h"
#include "core/catalogue_worker.h"
#include "core/display_units.h"
#include "editing/host.h"
#include "core/language.h"
#include "core/project_session.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QDockWidget;
class QLabel;
class QListWidget;
class QShortcut;
class QSplitter;
class QTabBar;

namespace orlenza {

class TdtpDocument;
class DocumentView;
class TfrmProgress;
class TfrPaperPanel;
class TLibraryPanel;
class TfrmOptimizeDb;
class TExportCommands;
class TdtpCMYKEffect;

struct TStartOptions {
    QString ProjectFile; // the command line's project, opened at start
    QString ProgramDir;  // the executable's folder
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
    TProjectSession& Session() { return *FSession; }
    const TAppFolders& Folders() const { return FFolders; }
    TAppSettings& Settings() { return FSettings; }
    TLanguages& Languages() { return FLanguages; }
    QString FileName() const;
    bool SharedMode() const { return FSharedMode; }
    TfrmProgress* ProgressWindow() const { return FProgress; }
    // The paper controls of the project settings.
    TfrPaperPanel* PaperPanel() const { return FPaperPanel; }
    TLibraryPanel* Library() const { return FLibrary; }
    // The export and print commands (menus, windows).
    TExportCommands* Export() const { return FExport; }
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

protected:
    void closeEvent(QCloseEvent* event) override;
    // The first show fades the window in; the second half of start-up runs
    // when it is fully opaque.
    void showEvent(QShowEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreatePanels();
    void OpenCatalogue();
    void ReopenCatalogue();
    void ShowOptimizeWindow(bool build);
    void HookDocument();
    void LoadSettings();
    void ApplyLanguage();
    void RebuildPages();
    void UpdatePageThumbnail(int index);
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
    TLibraryPanel* FLibrary = nullptr;
    TfrmOptimizeDb* FOptimize = nullptr;
    TExportCommands* FExport = nullptr;
    QSplitter* FMainSplit = nullptr;
    QSplitter* FDocSplit = nullptr;
    QShortcut* FEscape = nullptr;
    bool FDockWasVisible = true;
    TfrmProgress* FProgress = nullptr;
    TfrPaperPanel* FPaperPanel = nullptr;
    QDockWidget* FProjectDock = nullptr;
    QTabBar* FPageTabs = nullptr;
    QListWidget* FPageList = nullptr;
    QLabel* FStatusText = nullptr;
    QLabel* FStatusName = nullptr;
    // The colour proof while View > Colour Proof is on.
    std::unique_ptr<TdtpCMYKEffect> FProof;
};

} // namespace orlenza
