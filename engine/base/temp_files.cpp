/*
 * Keeps a fixed table of 32 slots holding the paths of temporary files, so that a signal handler
 * can delete them. Each slot moves through an atomic state (0 free, 1 busy, 2 holding a path);
 * RegisterTemporaryFile claims a free slot, UnregisterTemporaryFile clears a matching one, and
 * RemoveTemporaryFiles unlinks every slot in state 2. InstallTemporaryFileCleanup connects the
 * handler to four terminating signals once per process.
 */
#include "base/temp_files.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace orlenza {

namespace {

constexpr int kSlots = 32;
constexpr size_t kPathMax = 4096;

// A slot is free (0), being filled or emptied (1), or holds a name (2).
struct TSlot {
    std::atomic<int> State{0};
    // Holds a NUL-terminated copy of the path, written only while State is 1.
    char Path[kPathMax];
};

TSlot gSlots[kSlots];
std::atomic<bool> gInstalled{false};

void OnSignal(int sig) {
    // Removes the files, restores the default action and raises the signal again, so the process
    // still ends as that signal would end it.
    RemoveTemporaryFiles();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

} // namespace

void RegisterTemporaryFile(const std::string& path) {
    // Empty paths and paths of kPathMax bytes or more (which leave no room for the NUL) are not
    // recorded.
    if (path.empty() || path.size() >= kPathMax) return;
    for (auto& s : gSlots) {
        int expected = 0;
        // Claiming the slot as 1 first means the handler never reads a half-copied path; when all
        // slots are taken the path is silently not recorded.
        if (!s.State.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(s.Path, path.c_str(), path.size() + 1);
        s.State.store(2);
        return;
    }
}

void UnregisterTemporaryFile(const std::string& path) {
    for (auto& s : gSlots) {
        int expected = 2;
        if (s.State.load() != 2 || std::strcmp(s.Path, path.c_str()) != 0) continue;
        // Moving 2 to 1 before clearing hides the slot from RemoveTemporaryFiles while the path is
        // erased; with duplicate registrations only the first match is freed.
        if (s.State.compare_exchange_strong(expected, 1)) {
            s.Path[0] = 0;
            s.State.store(0);
            return;
        }
    }
}

void RemoveTemporaryFiles() noexcept {
    for (auto& s : gSlots)
        if (s.State.load() == 2) ::unlink(s.Path);
}

void InstallTemporaryFileCleanup() {
    // exchange makes only the first call install the handlers.
    if (gInstalled.exchange(true)) return;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction sa{};
        sa.sa_handler = OnSignal;
        sigemptyset(&sa.sa_mask);
        ::sigaction(sig, &sa, nullptr);
    }
}

} // namespace orlenza
