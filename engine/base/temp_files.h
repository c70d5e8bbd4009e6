#pragma once
// Temporary files that an interrupted process must not leave behind: an
// export's "OUT.png.part", the new file a save renames over its target, an
// archive's spill file. A writer registers the name for as long as the file
// exists; a program that installs the cleanup removes every registered file
// when it is interrupted (SIGINT, SIGTERM, SIGHUP, SIGQUIT) and then ends by
// the same signal. The list is process-wide, fixed in size and lock-free, so
// the signal handler may read it; a name that does not fit (more than 32
// files at once, or a path over 4 KiB) is simply not covered.
#include <string>

namespace orlenza {

void RegisterTemporaryFile(const std::string& path);
void UnregisterTemporaryFile(const std::string& path);
// Removes every registered file (async-signal-safe).
void RemoveTemporaryFiles() noexcept;
// Installs the signal handlers (idempotent). The engine never installs them
// by itself: the program decides.
void InstallTemporaryFileCleanup();

// Registers path for the guard's lifetime.
class TTemporaryFileGuard {
public:
    explicit TTemporaryFileGuard(std::string path) : FPath(std::move(path)) { RegisterTemporaryFile(FPath); }
    ~TTemporaryFileGuard() { UnregisterTemporaryFile(FPath); }
    TTemporaryFileGuard(const TTemporaryFileGuard&) = delete;
    TTemporaryFileGuard& operator=(const TTemporaryFileGuard&) = delete;

private:
    std::string FPath;
};

} // namespace orlenza
