#pragma once
// The content library panel below the document: six tabs (photos, frames,
// backgrounds, masks, cliparts, text effects), each a folder tree and a
// view of thumbnails, with keyword search, a stop button and a progress bar.
// In browser mode the panel takes the window: the selected picture is shown
// large beside the thumbnails, with its keywords to edit.
//
// The panel fills its view through TLibraryLoader (thumbnails come from
// worker threads) and keeps the catalogue in step through the folder
// watcher, whose batches it hands to the catalogue's background thread.
#include "core/app_folders.h"
#include "core/app_settings.h"
#include "core/catalogue.h"
#include "core/catalogue_worker.h"
#include "core/folder_watcher.h"
#include "core/language.h"
#include "core/library_loader.h"
#include "core/library_tabs.h"

#include <QThreadPool>
#include <QWidget>

#include <atomic>

#include <functional>
#include <memory>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QSlider;
class QSplitter;
class QTabBar;
class QTableWidget;
class QGroupBox;
class QTreeView;

namespace orlenza {

class TThumbModel;
class TImageViewer;

class TLibraryPanel : public QWidget {
    Q_OBJECT
public:
    struct TContext {
        TCatalogue* Catalogue = nullptr;
        TCatalogueWorker* Worker = nullptr; // null in shared mode
        TAppSettings* Settings = nullptr;
        const TAppFolders* Folders = nullptr;
        const TLanguages* Languages = nullptr;
        bool SharedMode = false;
    };
    TLibraryPanel(const TContext& context, QWidget* parent = nullptr);
    ~TLibraryPanel() override;

    // Sets the texts from the language and shows the stored tab (the tab
    // change of the start, also run after a language change).
    void ApplyLanguage();
    void SetCurrentTab(TLibraryTab tab);
    TLibraryTab CurrentTab() const;
    // The tab's tree root and the folder shown (paths end with '/').
    QString Root() const { return FRoot; }
    QString SelectedFolder() const;
    // Selects a folder in the tree, which fills the view.
    void SelectFolder(const QString& folder);
    void Search(const QString& tags, bool all);
    // Stops a running fill or search (Esc, the stop button).
    void StopScan();
    bool Scanning() const;
    bool ScanStopped() const { return FScanAborted; }
    void SetThumbSize(int step); // slider step 0..80

    void SetBrowserMode(bool on);
    bool BrowserMode() const { return FBrowserMode; }
    // The file shown in the browser's viewer.
    QString ViewerFile() const { return FViewerFile; }

    TLibraryLoader& Loader() { return *FLoader; }
    TFolderWatcher& Watcher() { return FWatcher; }
    QListView* View() const { return FView; }
    QTreeView* Tree() const { return FTree; }
    QTabBar* Tabs() const { return FTabs; }
    QTableWidget* KeywordsGrid() const { return FKeywords; }
    QProgressBar* ProgressBar() const { return FProgressBar; }
    // Saves the keywords grid into the viewer's file.
    bool SaveKeywords();

    // Dialogs and messages go through these when set (tests).
    std::function<QString(const QString& caption, const QStringList& recent)> FolderDialogHook;
    std::function<void(const QString& text, const QString& detail)> ErrorHook;

signals:
    void browserModeChanged(bool on);
    // A thumbnail was double-clicked: the file is to be placed on the page.
    void itemActivated(const QString& path);
    void statusText(const QString& text);

private:
    QString Text(const char* constant) const;
    void ShowError(const QString& text, const QString& detail);
    void TabChanged(int index);
    void FolderChosen(const QString& folder);
    void ChangeRoot();
    void StartWatcher();
    void FoldersChanged(const QStringList& folders);
    void SelectionChanged();
    void LoadViewer();
    void LoadKeywords();
    void UpdateButtons();
    bool eventFilter(QObject* obj, QEvent* event) override;

    TContext FCtx;
    std::unique_ptr<TLibraryLoader> FLoader;
    TFolderWatcher FWatcher;
    QString FRoot;
    QString FShownFolder;
    bool FUpdating = false;
    bool FBrowserMode = false;
    bool FScanAborted = false;
    bool FWatchWarned = false;
    QString FViewerFile;
    std::atomic<int> FViewerGeneration{0};
    QThreadPool FViewerPool; // the browser's picture, decoded beside the interface
    // The selection to restore after the view is filled again.
    QString FReselect;

    QTabBar* FTabs = nullptr;
    QPushButton* FChangeFolder = nullptr;
    QLineEdit* FSearchEdit = nullptr;
    QComboBox* FScope = nullptr;
    QPushButton* FSearchButton = nullptr;
    QPushButton* FStopButton = nullptr;
    QProgressBar* FProgressBar = nullptr;
    QSlider* FSizeSlider = nullptr;
    QPushButton* FBrowserButton = nullptr;
    QSplitter* FSplit = nullptr;
    QWidget* FLibraryPart = nullptr;
    QFileSystemModel* FFsModel = nullptr;
    QTreeView* FTree = nullptr;
    QListView* FView = nullptr;
    TThumbModel* FModel = nullptr;
    QWidget* FBrowserPane = nullptr;
    TImageViewer* FViewer = nullptr;
    QGroupBox* FKeywordsBox = nullptr;
    QTableWidget* FKeywords = nullptr;
    QPushButton* FSaveKeywords = nullptr;
    QPushButton* FCloseBrowser = nullptr;
};

} // namespace orlenza
