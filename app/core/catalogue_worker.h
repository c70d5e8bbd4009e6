#pragma once
// The catalogue's background thread: it applies the folder watcher's
// batches and runs the two long commands of the rebuild window, on a
// connection of its own to the catalogue file, one task after the other.
// The interface thread hands the tasks over and hears back through queued
// signals, so it never waits for a folder to be read.
//
//   Rebuild   (1/3) folder records whose folder is gone, (2/3) file records
//             whose file or folder record is gone, (3/3) integrity check,
//             indexes rebuilt and the file compacted
//   Build     for each given root: every folder below it checked, one step
//             of progress per known file
#include "core/folder_watcher.h"

#include <QObject>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace orlenza {

class TCatalogueWorker : public QObject {
    Q_OBJECT
public:
    // Nothing is opened until the first task arrives.
    explicit TCatalogueWorker(const std::string& catalogueFile, QObject* parent = nullptr);
    ~TCatalogueWorker() override;

    void ApplyBatch(std::vector<TWatchEvent> batch);
    void Rebuild();
    void Build(const QStringList& roots);
    // Ends the running Rebuild or Build (from any thread); the batches
    // queued meanwhile still run.
    void Stop();
    // A Rebuild or Build is queued or running.
    bool Busy() const { return FLongTasks > 0; }

signals:
    // Folders (with '/') whose records a batch may have changed.
    void foldersChanged(const QStringList& folders);
    // A step of a long command begins (1-based).
    void stepStarted(int step, int steps);
    void progress(qint64 position, qint64 maximum);
    // A long command ended; error is empty when it went well.
    void done(bool stopped, const QString& error, qint64 elapsedMs);
    // A batch failed (the catalogue reported an error).
    void batchFailed(const QString& error);

private:
    class Impl;
    QThread FThread;
    Impl* FImpl = nullptr; // lives on FThread
    std::atomic<int> FLongTasks{0};
};

} // namespace orlenza
