#pragma once
// The "Optimize Database Image" window: the catalogue's two long commands,
// each with its progress bar and label.
//
//   Rebuild (Compact/Rebuild Image Index): records of vanished folders and
//            files go, the file is checked, its indexes rebuilt and it is
//            compacted; then the window closes.
//   Build (Build Image Index): every library tab's folders, from photos to
//            cliparts, are read into the catalogue; the elapsed time is
//            shown and the window closes.
//
// The work runs on the catalogue's background thread; the window is modal
// meanwhile, so the main window takes no input. Cancel stops the running
// command; pressed when nothing runs it closes the window.
#include "core/app_folders.h"
#include "core/app_settings.h"
#include "core/catalogue_worker.h"
#include "core/language.h"

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace orlenza {

class TfrmOptimizeDb : public QDialog {
    Q_OBJECT
public:
    TfrmOptimizeDb(TCatalogueWorker& worker, const TAppSettings& settings, const TAppFolders& folders,
                   const TLanguages& languages, QWidget* parent = nullptr);

    void StartRebuild();
    void StartBuild();
    bool Running() const { return FRunning != kNone; }
    QProgressBar* RebuildBar() const { return FRebuildBar; }
    QProgressBar* BuildBar() const { return FBuildBar; }
    QLabel* RebuildLabel() const { return FRebuildLabel; }
    QLabel* BuildLabel() const { return FBuildLabel; }
    // Delay before the window closes after a command (milliseconds).
    int CloseDelayMs = 1200;

    // Called after a rebuild, which may have replaced the catalogue file.
    std::function<void()> OnRebuilt;
    std::function<void(const QString& text, const QString& detail)> ErrorHook;

signals:
    // A command ended (stopped when Cancel ended it; error empty when it went well).
    void commandDone(bool stopped, const QString& error);

protected:
    void reject() override;

private:
    enum TCommand { kNone, kRebuild, kBuild };
    QString Text(const char* c) const { return FLanguages.QText(c); }
    void Step(int step, int steps);
    void Progress(qint64 pos, qint64 max);
    void Done(bool stopped, const QString& error, qint64 elapsedMs);
    void SetRunning(TCommand c);

    TCatalogueWorker& FWorker;
    const TAppSettings& FSettings;
    const TAppFolders& FFolders;
    const TLanguages& FLanguages;
    TCommand FRunning = kNone;
    QStringList FCaptions; // of the build's steps

    QLabel* FRebuildLabel = nullptr;
    QProgressBar* FRebuildBar = nullptr;
    QPushButton* FRebuildButton = nullptr;
    QLabel* FBuildLabel = nullptr;
    QProgressBar* FBuildBar = nullptr;
    QPushButton* FBuildButton = nullptr;
    QPushButton* FCancel = nullptr;
};

} // namespace orlenza
