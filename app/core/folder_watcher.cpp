/*
 * Keeps one inotify watch per folder of a tree and turns the kernel's event records into created,
 * deleted, modified and renamed entries. Start opens the inotify and eventfd descriptors and
 * starts a worker thread that walks the tree with WatchTree and then loops in Run: poll, read
 * records into TInotifyDecoder::Decode, watch the new folders and remove the watches the decoder
 * dropped. The decoder alone maps watch descriptors to folder paths, and while the thread runs
 * only the worker touches it. Stop wakes the worker through the eventfd and joins it, and only
 * then closes both descriptors and clears the decoder. Events gather in a batch until the queue is
 * quiet and go to OnBatch on the worker thread.
 */
#include "core/folder_watcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace orlenza {

namespace {

// IN_ONLYDIR makes adding a watch fail for anything that is not a folder, IN_DONT_FOLLOW keeps a
// symbolic link from being followed, and IN_EXCL_UNLINK stops events from children after they were
// unlinked.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// Trailing slashes go, but the root keeps its one: "/a/b//" becomes "/a/b", and "/" stays "/".
std::string StripSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// True only for a strict descendant: "/a/b/c" is below "/a/b", while "/a/b" itself and "/a/bc" are
// not, because the character after the prefix must be '/'.
bool Below(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

} // namespace

// ------------------------------------------------------------------ decoder

void TInotifyDecoder::SetRoot(const std::string& root) { FRoot = StripSlash(root); }

void TInotifyDecoder::AddWatch(int wd, const std::string& folder) { FWatches[wd] = StripSlash(folder); }

void TInotifyDecoder::RemoveWatch(int wd) { FWatches.erase(wd); }

std::string TInotifyDecoder::FolderOf(int wd) const {
    auto it = FWatches.find(wd);
    return it == FWatches.end() ? std::string() : it->second;
}

void TInotifyDecoder::Clear() {
    FWatches.clear();
    FPendingMoves.clear();
    FDropped.clear();
}

// Re-points the moved folder's watch and those of every folder under it: after "/r/a" moves to
// "/r/b", a watch on "/r/a/x" reports as "/r/b/x".
void TInotifyDecoder::RenameWatches(const std::string& from, const std::string& to) {
    for (auto& [wd, folder] : FWatches) {
        if (folder == from) folder = to;
        else if (Below(folder, from)) folder = to + folder.substr(from.size());
    }
}

// Removes the folder's watch and those below it from the map and keeps their descriptors in
// FDropped, so the caller can pass them to inotify_rm_watch.
void TInotifyDecoder::DropWatchesBelow(const std::string& folder) {
    for (auto it = FWatches.begin(); it != FWatches.end();) {
        if (it->second == folder || Below(it->second, folder)) {
            FDropped.push_back(it->first);
            it = FWatches.erase(it);
        } else {
            ++it;
        }
    }
}

// Swapping hands over the dropped descriptors and leaves the list empty, so each one reaches the
// caller once.
std::vector<int> TInotifyDecoder::TakeDroppedWatches() {
    std::vector<int> d;
    d.swap(FDropped);
    return d;
}

void TInotifyDecoder::Decode(const uint8_t* data, size_t size, std::vector<TWatchEvent>& out,
                             std::vector<std::string>* newFolders) {
    size_t pos = 0;
    while (pos + sizeof(inotify_event) <= size) {
        inotify_event ev;
        // Copied out because the bytes need not be aligned for inotify_event.
        std::memcpy(&ev, data + pos, sizeof ev);
        const size_t recLen = sizeof(inotify_event) + size_t(ev.len);
        // The loop condition keeps size - pos at least the header's size, so this subtraction
        // cannot wrap; a name running past the buffer ends decoding.
        if (ev.len > size - pos - sizeof(inotify_event)) break; // incomplete record
        const char* rawName = reinterpret_cast<const char*>(data + pos + sizeof(inotify_event));
        // The name is padded with NULs up to ev.len, so strnlen stops at the first one; a len of 0
        // gives an empty name.
        const std::string name(rawName, strnlen(rawName, ev.len));
        // pos moves on before the record is handled, so each continue below goes to the next
        // record.
        pos += recLen;

        // Handled before the watch lookup: an overflow is reported for the root, whatever
        // descriptor the record carries.
        if (ev.mask & IN_Q_OVERFLOW) {
            out.push_back({waOverflow, FRoot, {}, true});
            continue;
        }
        if (ev.mask & IN_IGNORED) {
            RemoveWatch(ev.wd);
            continue;
        }
        // Records for descriptors that were dropped earlier are skipped.
        auto w = FWatches.find(ev.wd);
        if (w == FWatches.end()) continue;
        const std::string folder = w->second;
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
            // An event of the watched folder itself: only the root's own
            // deletion matters (each other folder's is told by its parent).
            if ((ev.mask & IN_DELETE_SELF) && folder == FRoot) {
                out.push_back({waDeleted, folder, {}, true});
                DropWatchesBelow(folder);
            }
            continue;
        }
        // The root "/" would otherwise give "//name".
        const std::string path = folder == "/" ? "/" + name : folder + "/" + name;
        const bool isDir = ev.mask & IN_ISDIR;
        if (ev.mask & IN_CREATE) {
            out.push_back({waCreated, path, {}, isDir});
            if (isDir && newFolders) newFolders->push_back(path);
        } else if (ev.mask & IN_DELETE) {
            out.push_back({waDeleted, path, {}, isDir});
            if (isDir) DropWatchesBelow(path);
        } else if (ev.mask & (IN_CLOSE_WRITE | IN_ATTRIB)) {
            // Only files are reported as modified; folders' attribute changes are ignored.
            if (!isDir) out.push_back({waModified, path, {}, false});
        } else if (ev.mask & IN_MOVED_FROM) {
            // The first half of a move waits until an IN_MOVED_TO with the same cookie arrives, or
            // until FlushPendingMoves turns it into a deletion.
            FPendingMoves.push_back({ev.cookie, path, isDir});
        } else if (ev.mask & IN_MOVED_TO) {
            const uint32_t cookie = ev.cookie;
            auto m = std::find_if(FPendingMoves.begin(), FPendingMoves.end(),
                                  [cookie](const PendingMove& p) { return p.Cookie == cookie; });
            if (m != FPendingMoves.end()) {
                out.push_back({waRenamed, path, m->Path, isDir});
                // Without this, events inside a renamed folder would carry its former path.
                if (isDir) RenameWatches(m->Path, path);
                FPendingMoves.erase(m);
            } else {
                // Moved in from outside the watched tree.
                out.push_back({waCreated, path, {}, isDir});
                if (isDir && newFolders) newFolders->push_back(path);
            }
        }
    }
}

void TInotifyDecoder::FlushPendingMoves(std::vector<TWatchEvent>& out) {
    for (const PendingMove& m : FPendingMoves) {
        // Moved out of the watched tree: gone as far as the library knows.
        out.push_back({waDeleted, m.Path, {}, m.IsDir});
        if (m.IsDir) DropWatchesBelow(m.Path);
    }
    FPendingMoves.clear();
}

// ------------------------------------------------------------------ watcher

TFolderWatcher::TFolderWatcher() = default;

TFolderWatcher::~TFolderWatcher() { Stop(); }

// Paths are compared after stripping slashes, so "/x/" after "/x" does nothing; an inactive
// watcher stays inactive with the new path.
void TFolderWatcher::SetPath(const std::string& path) {
    std::string p = StripSlash(path);
    if (p == FPath) return;
    const bool wasActive = Active();
    Stop();
    FPath = p;
    if (wasActive) Start();
}

// Watches folder and, with WatchSubtree, every non-hidden folder below it, depth first. When
// created is given, each entry found is also reported as created, each folder before its contents,
// so a folder watched after it appeared does not lose what was put into it meanwhile.
void TFolderWatcher::WatchTree(const std::string& folder, std::vector<TWatchEvent>* created) {
    // Lets Stop cut a long walk short, since each recursion step checks it.
    if (FStopping) return;
    const int wd = ::inotify_add_watch(FFd, folder.c_str(), kWatchMask);
    if (wd < 0) {
        // Only running out of watches or memory counts as a failure; a folder that vanished or is
        // no folder is skipped silently.
        if (errno == ENOSPC || errno == ENOMEM) ++FFailures;
        return;
    }
    FDecoder.AddWatch(wd, folder);
    if (!WatchSubtree && folder != FPath) return;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    std::vector<std::string> subs;
    const int dfd = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        unsigned char type = e->d_type;
        // Where the directory gives no type, fstatat on the open folder decides without following
        // links, so a link to a folder counts as no folder.
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(dfd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        const std::string path = folder + "/" + n;
        // Hidden folders (caches, settings) are no library's.
        if (type == DT_DIR && n[0] != '.') subs.push_back(path);
        else if (created) created->push_back({waCreated, path, {}, false});
    }
    ::closedir(d);
    if (!WatchSubtree) return;
    // The folder was closed before descending, so one folder is open at a time, whatever the
    // depth.
    for (const std::string& s : subs) {
        if (created) created->push_back({waCreated, s, {}, true});
        WatchTree(s, created);
    }
}

void TFolderWatcher::Start() {
    if (Active()) return;
    struct stat st {};
    // A missing path, or one that is not a folder, leaves the watcher inactive without an error.
    if (FPath.empty() || ::stat(FPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    // Non-blocking so that Run's read loop ends when the queue is empty.
    FFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FFd < 0) throw EDirMonError(std::string("Folder watcher: ") + std::strerror(errno));
    FWakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (FWakeFd < 0) {
        int err = errno;
        ::close(FFd);
        FFd = -1;
        throw EDirMonError(std::string("Folder watcher: ") + std::strerror(err));
    }
    // Reset before the thread starts; FStopping is still true after an earlier Stop.
    FFailures = 0;
    FStopping = false;
    FDecoder.Clear();
    FDecoder.SetRoot(FPath);
    // The tree is walked on the worker thread: a large one must not hold up
    // the caller.
    FReady = false;
    FThread = std::thread([this] {
        WatchTree(FPath, nullptr);
        // Events that happen during the walk wait in the kernel queue until Run reads them.
        FReady = true;
        Run();
    });
}

void TFolderWatcher::Stop() {
    if (FThread.joinable()) {
        FStopping = true;
        uint64_t one = 1;
        // The eventfd write makes the worker's poll return; FStopping ends a walk that has not
        // reached Run yet.
        ssize_t n = ::write(FWakeFd, &one, sizeof one);
        (void)n;
        FThread.join();
    }
    // Closed only after the join, so the worker never uses a closed descriptor.
    if (FFd >= 0) ::close(FFd);
    if (FWakeFd >= 0) ::close(FWakeFd);
    FFd = FWakeFd = -1;
    FDecoder.Clear();
}

void TFolderWatcher::Run() {
    using Clock = std::chrono::steady_clock;
    alignas(inotify_event) uint8_t buf[64 * 1024];
    std::vector<TWatchEvent> batch;
    Clock::time_point burstStart{};
    for (;;) {
        int timeout = -1;
        if (!batch.empty() || FDecoder.HasPendingMoves()) {
            // A burst ends after a quiet interval, or after two seconds at most.
            auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - burstStart).count();
            // Example with QuietMs 150: a burst begun at t = 0 with events every 100 ms keeps
            // waiting 150 ms; from t = 2000 poll no longer waits, so the batch goes out at the
            // first poll that finds nothing to read.
            timeout = since >= 2000 ? 0 : QuietMs;
        }
        pollfd fds[2] = {{FFd, POLLIN, 0}, {FWakeFd, POLLIN, 0}};
        int rc = ::poll(fds, 2, timeout);
        if (rc < 0 && errno == EINTR) continue;
        // A wake on the eventfd, or a poll error, ends the worker without delivering the batch.
        if (rc < 0 || (fds[1].revents & POLLIN)) return;
        if (rc == 0) {
            // Unmatched moves become deletions before the batch goes out, and their watches are
            // removed here.
            FDecoder.FlushPendingMoves(batch);
            for (int wd : FDecoder.TakeDroppedWatches()) ::inotify_rm_watch(FFd, wd);
            if (!batch.empty() && OnBatch) OnBatch(std::move(batch));
            batch.clear();
            continue;
        }
        // The first events of a new burst start the two-second clock.
        if (batch.empty() && !FDecoder.HasPendingMoves()) burstStart = Clock::now();
        for (;;) {
            ssize_t n = ::read(FFd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            std::vector<std::string> newFolders;
            // New folders are collected only when subfolders are watched.
            FDecoder.Decode(buf, size_t(n), batch, WatchSubtree ? &newFolders : nullptr);
            // Deleted folders lose their watches by themselves; the others go here.
            for (int wd : FDecoder.TakeDroppedWatches()) ::inotify_rm_watch(FFd, wd);
            // New folders get watches; what appeared in them before the
            // watch existed is told as created.
            for (const std::string& f : newFolders) {
                const size_t slash = f.rfind('/');
                // Hidden folders get no watch, as in WatchTree.
                if (slash != std::string::npos && slash + 1 < f.size() && f[slash + 1] == '.') continue;
                WatchTree(f, &batch);
            }
        }
    }
}

} // namespace orlenza
