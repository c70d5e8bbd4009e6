#pragma once
// The export and print commands of the main window: the export menu (300
// and 600 DPI images, the web export, every page at once), the transparent
// PNG exports of the Tools menu, "Save object" for the selected shape and
// the print preview. Rendering goes page strip by page strip into the
// encoders with a progress window that can stop it; files are written
// beside their target and renamed over it, so a failed or stopped export
// leaves no partial file.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;
class QProgressDialog;

namespace orlenza {

class TfrmMain;

class TExportCommands : public QObject {
    Q_OBJECT
public:
    explicit TExportCommands(TfrmMain& main);
    ~TExportCommands() override;

    // The export menu (File menu, the print preview's "Save" button).
    QMenu* ExportMenu() const { return FExportMenu; }
    QMenu* ToolsMenu() const { return FToolsMenu; }
    void ApplyLanguage();
    void UpdateActions(bool busy);

    // The commands.
    void ExportImage(double dpi, bool transparent);
    void ExportAllPages(double dpi);
    void SaveObject();
    void ShowWebExport();
    void ShowPrintPreview();

    // The folder the web export saved into last (the Documents folder at first).
    QString WebFolder;

    // Dialogs and messages go through these when set (tests): the save
    // dialog gets its title, the proposed file, the filters and the filter
    // to select, and answers the chosen file ("" = cancelled).
    std::function<QString(const QString& title, const QString& proposed, const QStringList& filters,
                          const QString& selected)>
        SaveDialogHook;
    std::function<void(const QString& text)> MessageHook;
    // Asked before an export or the print preview of a page (-1: every
    // page); false stops the command (the photo check's question).
    std::function<bool(int page)> ConfirmOutput;

private:
    QString AskSaveFile(const QString& title, const QString& proposed, const QStringList& filters,
                        const QString& selected, const QString& defaultSuffix);
    void Message(const QString& text);
    // Runs an export with the progress window; false when it failed or was
    // stopped (a failure is shown).
    bool RunWithProgress(const QString& text, const std::function<void(const std::function<void(double)>&)>& job);
    QString ProposedName() const;

    TfrmMain& FMain;
    QMenu* FExportMenu = nullptr;
    QMenu* FToolsMenu = nullptr;
};

} // namespace orlenza
