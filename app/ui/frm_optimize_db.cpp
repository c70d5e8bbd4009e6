/*
 * Runs the modal dialog that starts the catalogue worker's two commands, Rebuild and Build, and
 * shows their progress. A start method records the running command through SetRunning, which
 * disables both start buttons, and then calls the worker. The worker's stepStarted, progress and
 * done signals reach Step, Progress and Done, which read FRunning to choose which label and bar to
 * update. Done clears FRunning before anything else, then reports an error, or fills the bar and
 * schedules accept after CloseDelayMs. While a command runs, reject asks the worker to stop
 * instead of closing the window.
 */
#include "ui/frm_optimize_db.h"

#include "core/library_tabs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace orlenza {

TfrmOptimizeDb::TfrmOptimizeDb(TCatalogueWorker& worker, const TAppSettings& settings, const TAppFolders& folders,
                               const TLanguages& languages, QWidget* parent)
    : QDialog(parent), FWorker(worker), FSettings(settings), FFolders(folders), FLanguages(languages) {
    setObjectName("frmOptimizeDb");
    setWindowTitle(Text("strDbOptimize"));
    setModal(true);
    auto* lay = new QVBoxLayout(this);
    // Builds one group box with the label across both columns on row 0 and the bar and button on
    // row 1. Object names are a prefix plus name, so "Rebuild" gives lbRebuild, pbRebuild and
    // btnRebuild. The new widgets are handed back through the reference parameters into the
    // members.
    auto section = [&](const char* title, const char* button, const char* name, QLabel*& label, QProgressBar*& bar,
                       QPushButton*& btn) {
        auto* box = new QGroupBox(Text(title), this);
        auto* g = new QGridLayout(box);
        label = new QLabel(box);
        label->setObjectName(QString("lb") + name);
        bar = new QProgressBar(box);
        bar->setObjectName(QString("pb") + name);
        bar->setRange(0, 100);
        bar->setValue(0);
        btn = new QPushButton(Text(button), box);
        btn->setObjectName(QString("btn") + name);
        g->addWidget(label, 0, 0, 1, 2);
        g->addWidget(bar, 1, 0);
        g->addWidget(btn, 1, 1);
        lay->addWidget(box);
    };
    section("strDbRebuild", "strDbRebuildButton", "Rebuild", FRebuildLabel, FRebuildBar, FRebuildButton);
    section("strDbBuild", "strDbBuildButton", "Build", FBuildLabel, FBuildBar, FBuildButton);
    FCancel = new QPushButton(Text("dlgcancel"), this);
    FCancel->setObjectName("btnCancel");
    lay->addWidget(FCancel, 0, Qt::AlignRight);
    setMinimumWidth(460);

    connect(FRebuildButton, &QPushButton::clicked, this, &TfrmOptimizeDb::StartRebuild);
    connect(FBuildButton, &QPushButton::clicked, this, &TfrmOptimizeDb::StartBuild);
    connect(FCancel, &QPushButton::clicked, this, &TfrmOptimizeDb::reject);
    // Worker signals carry no command, so Step, Progress and Done use FRunning to pick their
    // section and do nothing when no command runs.
    connect(&FWorker, &TCatalogueWorker::stepStarted, this, &TfrmOptimizeDb::Step);
    connect(&FWorker, &TCatalogueWorker::progress, this, &TfrmOptimizeDb::Progress);
    connect(&FWorker, &TCatalogueWorker::done, this, &TfrmOptimizeDb::Done);
}

// Only this method changes FRunning. Both start buttons are enabled exactly when nothing runs, so
// only one command can run at a time, while Cancel stays usable.
void TfrmOptimizeDb::SetRunning(TCommand c) {
    FRunning = c;
    FRebuildButton->setEnabled(c == kNone);
    FBuildButton->setEnabled(c == kNone);
}

void TfrmOptimizeDb::StartRebuild() {
    // A click while a command runs is ignored.
    if (Running()) return;
    SetRunning(kRebuild);
    FRebuildBar->setValue(0);
    FRebuildLabel->setText(Text("strDbRebuild"));
    FWorker.Rebuild();
}

void TfrmOptimizeDb::StartBuild() {
    if (Running()) return;
    SetRunning(kBuild);
    QStringList roots;
    // Cleared so that captions from an earlier build are not reused.
    FCaptions.clear();
    // Photos to cliparts; the text effects are the program's own.
    for (int t = ltPhotos; t <= ltCliparts; ++t) {
        // roots and FCaptions are filled in the same order, so step n of the build can be labelled
        // with FCaptions[n-1].
        roots << ResolveTabFolders(TLibraryTab(t), FSettings, FFolders).Root;
        FCaptions << Text(LibraryTabInfo(TLibraryTab(t)).CaptionConstant);
    }
    FBuildBar->setValue(0);
    FBuildLabel->setText(Text("strDbBuild"));
    FWorker.Build(roots);
}

void TfrmOptimizeDb::Step(int step, int steps) {
    if (FRunning == kRebuild) {
        FRebuildLabel->setText(Text("strDbRebuild") + QString(" (%1/%2)").arg(step).arg(steps));
    } else if (FRunning == kBuild) {
        // Steps count from 1, so step 1 shows FCaptions[0]. A step past the end of the list shows
        // no caption.
        const QString caption = step - 1 < FCaptions.size() ? FCaptions[step - 1] : QString();
        FBuildLabel->setText(Text("strDbBuild") + QString(" (%1/%2): ").arg(step).arg(steps) + caption);
    }
}

void TfrmOptimizeDb::Progress(qint64 pos, qint64 max) {
    QProgressBar* bar = FRunning == kRebuild ? FRebuildBar : FRunning == kBuild ? FBuildBar : nullptr;
    if (!bar) return;
    // Large counts are scaled into the bar's integer range.
    const qint64 m = std::max<qint64>(1, max);
    bar->setRange(0, 1000);
    // Example: pos 250 with max 1000 gives 250*1000/1000 = 250, a quarter of the bar. A max of 0
    // is treated as 1, and a pos above max is clamped, so the value stays between 0 and 1000.
    bar->setValue(int(std::min<qint64>(pos, m) * 1000 / m));
}

void TfrmOptimizeDb::Done(bool stopped, const QString& error, qint64 elapsedMs) {
    if (!Running()) return;
    const TCommand was = FRunning;
    // Cleared before the callback and the signal, so their handlers see Running() as false.
    SetRunning(kNone);
    if (was == kRebuild && OnRebuilt) OnRebuilt();
    emit commandDone(stopped, error);
    if (!error.isEmpty()) {
        // The error goes to ErrorHook when one is set, and to a warning box otherwise. The window
        // stays open after an error.
        if (ErrorHook) ErrorHook(Text("problem"), error);
        else QMessageBox::warning(this, QStringLiteral("Orlenza"), Text("problem") + "\n\n" + error);
        return;
    }
    if (stopped) return; // Cancel again closes the window
    if (was == kBuild) {
        // A range of 0..1 with value 1 shows a full bar whatever the last progress value was.
        FBuildBar->setRange(0, 1);
        FBuildBar->setValue(1);
        // The clamp to 86399999 ms keeps the time below QTime's one-day limit. For example, 83500
        // ms shows as 00:01:23.500.
        const QString t = QTime(0, 0).addMSecs(int(std::min<qint64>(elapsedMs, 86399999))).toString("hh:mm:ss.zzz");
        FBuildLabel->setText(QString::fromStdString(FormatLng(FLanguages.Text("strDbElapsed"), {t.toStdString()})));
    } else {
        FRebuildBar->setRange(0, 1);
        FRebuildBar->setValue(1);
    }
    QTimer::singleShot(CloseDelayMs, this, [this] {
        // Checked again because a new command may have started during the delay, and then the
        // window stays open.
        if (!Running()) accept();
    });
}

void TfrmOptimizeDb::reject() {
    if (Running()) {
        FWorker.Stop();
        return;
    }
    QDialog::reject();
}

} // namespace orlenza
