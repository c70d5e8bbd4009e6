#include "core/single_instance.h"

#include <QDir>
#include <QLockFile>

namespace orlenza {

TSingleInstance::TSingleInstance(const QString& settingsDir) {
    QDir().mkpath(settingsDir);
    FLock = std::make_unique<QLockFile>(QDir(settingsDir).filePath("Orlenza.lock"));
    // A lock older than this whose process is gone is stale (QLockFile checks
    // the process id and host name as well).
    FLock->setStaleLockTime(0);
    FShared = !FLock->tryLock(0);
}

TSingleInstance::~TSingleInstance() = default;

} // namespace orlenza
