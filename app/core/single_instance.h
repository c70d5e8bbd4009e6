#pragma once
// One running program per user: a lock file in the settings folder. A second
// instance still runs, in shared mode (it leaves the catalogue to the first).
#include <QString>

#include <memory>

class QLockFile;

namespace orlenza {

class TSingleInstance {
public:
    // Tries to take "Orlenza.lock" in the folder. A lock left behind by a
    // crashed instance is recognised as stale and taken over.
    explicit TSingleInstance(const QString& settingsDir);
    ~TSingleInstance();
    // True when another instance holds the lock.
    bool SharedMode() const { return FShared; }

private:
    std::unique_ptr<QLockFile> FLock;
    bool FShared = false;
};

} // namespace orlenza
