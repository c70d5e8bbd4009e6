/*
 * Runs catalogue work on a thread of its own. The public TCatalogueWorker methods queue calls to
 * Impl, which lives on that thread, and Impl posts results back to the owner as queued signals.
 * Impl opens the catalogue and its scanner on the first task and keeps them for later tasks.
 * FLongTasks counts the Rebuild and Build calls that are queued or running. It rises on the
 * calling thread and falls in the posted completion, so Stop reaches Impl only while one is
 * pending. Impl::Stop sets both its own FStop and the scanner's flag.
 */
#include "core/catalogue_worker.h"

#include "core/catalogue.h"
#include "core/catalogue_scanner.h"
#include "core/catalogue_watch.h"

#include <QElapsedTimer>
#include <QFile>

#include <mutex>

namespace orlenza {

class TCatalogueWorker::Impl : public QObject {
public:
    Impl(TCatalogueWorker* owner, std::string file) : FOwner(owner), FFile(std::move(file)) {}

    // Thread-safe.
    void Stop() {
        // FStop is set first, so a task that has not yet created its scanner still sees the stop.
        // The lock keeps FScanner from being created between the check and the call.
        FStop = true;
        std::lock_guard<std::mutex> g(FScannerLock);
        if (FScanner) FScanner->Stop();
    }

    void ApplyBatch(const std::vector<TWatchEvent>& batch) {
        try {
            EnsureOpen();
            // A stop meant for a long command does not cut a batch short.
            FScanner->ResetStop();
            TWatchReaction reaction(*FCat, *FScanner);
            std::set<std::string> changed = reaction.Apply(batch);
            QStringList folders;
            // Folder keys are file-system bytes, so they are decoded with the local file-name
            // encoding.
            for (const std::string& f : changed) folders << QFile::decodeName(QByteArray::fromStdString(f));
            // The lambda holds copies of the folders and of the owner pointer, and runs on the
            // owner's thread.
            Post([o = FOwner, folders] { emit o->foldersChanged(folders); });
        } catch (const std::exception& e) {
            QString msg = QString::fromStdString(e.what());
            Post([o = FOwner, msg] { emit o->batchFailed(msg); });
        }
    }

    void Rebuild() {
        Run([this] {
            Step(1, 3);
            // The callback returns false once stopped. FStop is also checked between steps, so the
            // later steps are skipped.
            FCat->CleanFolders([this](int64_t done, int64_t total) { return Progress(done, total); });
            if (FStop) return;
            Step(2, 3);
            FCat->CleanFiles([this](int64_t done, int64_t total) { return Progress(done, total); });
            if (FStop) return;
            Step(3, 3);
            Progress(0, 100, true);
            // Repair reports step numbers: 1 maps to 40, 2 to 80 and any other step to 100, each
            // forced past the 50 ms limit.
            FCat->Repair([this](int step) { Progress(step == 1 ? 40 : step == 2 ? 80 : 100, 100, true); });
        });
    }

    void Build(const QStringList& roots) {
        Run([this, roots] {
            for (int i = 0; i < roots.size() && !FStop; ++i) {
                Step(i + 1, int(roots.size()));
                const std::string root = QFile::encodeName(roots[i]).toStdString();
                // Counting first gives the total for progress. The count uses the same stop flag,
                // so a stop during counting ends it early.
                const int64_t total = CountKnownFiles(root, &FStop);
                int64_t done = 0;
                Progress(0, total, true);
                // The callback captures done and total by reference, so it is cleared right after
                // CheckTree, while both are still alive.
                FScanner->OnFile = [&](const TLibraryFile&) { Progress(++done, total); };
                FScanner->CheckTree(root);
                FScanner->OnFile = nullptr;
                Progress(total, total, true);
            }
        });
    }

private:
    template <class Fn>
    void Post(Fn&& fn) {
        // Queued, so the signal is emitted on the owner's thread.
        QMetaObject::invokeMethod(FOwner, std::forward<Fn>(fn), Qt::QueuedConnection);
    }

    void EnsureOpen() {
        // If Open throws, FCat stays empty and the next task tries again.
        if (FCat) return;
        auto cat = std::make_unique<TCatalogue>();
        cat->Open(FFile, false, false);
        FCat = std::move(cat);
        std::lock_guard<std::mutex> g(FScannerLock);
        // The scanner is created under the lock that Stop takes.
        FScanner = std::make_unique<TCatalogueScanner>(*FCat);
    }

    template <class Fn>
    void Run(Fn&& task) {
        QElapsedTimer t;
        t.start();
        QString error;
        bool stopped = false;
        try {
            EnsureOpen();
            // The scanner's flag is cleared only when no stop is pending, so a Stop that arrived
            // before the task began still ends it at once.
            if (!FStop) FScanner->ResetStop();
            // Invalidating the timer makes the task's first Progress report at once.
            FLastProgress.invalidate();
            task();
        } catch (const std::exception& e) {
            error = QString::fromStdString(e.what());
        }
        // The outcome is read before FStop and the scanner flag are cleared, so the next task
        // starts fresh.
        stopped = FStop;
        FStop = false;
        if (FScanner) FScanner->ResetStop();
        const qint64 ms = t.elapsed();
        Post([o = FOwner, stopped, error, ms] {
            // FLongTasks falls just before done is emitted, so Busy is already false in done's
            // handlers.
            --o->FLongTasks;
            emit o->done(stopped, error, ms);
        });
    }

    void Step(int step, int steps) {
        Post([o = FOwner, step, steps] { emit o->stepStarted(step, steps); });
    }

    // Reports at most every 50 ms (always when forced); false once stopped.
    bool Progress(int64_t pos, int64_t max, bool force = false) {
        // A report at or past max always goes out, so the final position is never dropped. For
        // example, with 200 files it reports about every 50 ms and then again at 200.
        if (force || !FLastProgress.isValid() || FLastProgress.elapsed() >= 50 || pos >= max) {
            FLastProgress.restart();
            Post([o = FOwner, pos, max] { emit o->progress(pos, max); });
        }
        return !FStop;
    }

    TCatalogueWorker* FOwner;
    std::string FFile;
    std::unique_ptr<TCatalogue> FCat;
    std::mutex FScannerLock;
    std::unique_ptr<TCatalogueScanner> FScanner;
    std::atomic<bool> FStop{false};
    QElapsedTimer FLastProgress;
};

TCatalogueWorker::TCatalogueWorker(const std::string& catalogueFile, QObject* parent) : QObject(parent) {
    FThread.setObjectName("catalogue");
    FImpl = new Impl(this, catalogueFile);
    FImpl->moveToThread(&FThread);
    // Impl is deleted on its own thread once the thread's event loop ends.
    connect(&FThread, &QThread::finished, FImpl, &QObject::deleteLater);
    FThread.start(QThread::LowPriority);
}

TCatalogueWorker::~TCatalogueWorker() {
    // Stopping first lets a running long task end, so that quit takes effect and wait returns.
    FImpl->Stop();
    FThread.quit();
    FThread.wait();
}

void TCatalogueWorker::ApplyBatch(std::vector<TWatchEvent> batch) {
    // The batch is moved into the queued call, which runs after any calls queued earlier.
    QMetaObject::invokeMethod(FImpl, [impl = FImpl, b = std::move(batch)] { impl->ApplyBatch(b); },
                              Qt::QueuedConnection);
}

void TCatalogueWorker::Rebuild() {
    // The task is counted before it is queued, so Stop and Busy see it even before it starts.
    ++FLongTasks;
    QMetaObject::invokeMethod(FImpl, [impl = FImpl] { impl->Rebuild(); }, Qt::QueuedConnection);
}

void TCatalogueWorker::Build(const QStringList& roots) {
    ++FLongTasks;
    QMetaObject::invokeMethod(FImpl, [impl = FImpl, roots] { impl->Build(roots); }, Qt::QueuedConnection);
}

void TCatalogueWorker::Stop() {
    // With no long task pending the stop is dropped, so it cannot carry over into a later task.
    if (FLongTasks > 0) FImpl->Stop();
}

} // namespace orlenza
