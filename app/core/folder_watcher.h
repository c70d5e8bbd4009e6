#pragma once
// The folder watcher: tells which entries below a folder were created,
// deleted, modified or renamed while the program runs, so that the
// catalogue can follow (catalogue_watch.h).
//
// TFolderWatcher uses inotify with a watch on every folder of the tree
// (folders created later are added as they appear; hidden folders, whose
// names begin with '.', are left out). A worker thread waits
// for the events, turns them into TWatchEvents (TInotifyDecoder), gathers a
// burst for a short quiet interval and hands the batch to OnBatch, on the
// worker thread; the application passes it on to its interface thread.
//
// What the events tell:
//   - whether the name is a folder (from the event, not from its spelling);
//   - a rename pairs the two halves of a move by their cookie; a move whose
//     other half lies outside the watched tree is a deletion (moved out) or
//     a creation (moved in);
//   - a lost event queue (the kernel's overflow) becomes waOverflow for the
//     watched root, which the catalogue answers with a rescan.
//
// TInotifyDecoder is separate from the thread so that tests can feed it
// event records directly.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orlenza {

enum TWatchAction : uint8_t { waCreated, waDeleted, waModified, waRenamed, waOverflow };

struct TWatchEvent {
    TWatchAction Action = waModified;
    std::string Path;    // full path (a folder's without the trailing '/')
    std::string OldPath; // waRenamed: where it was
    bool IsDir = false;
    bool operator==(const TWatchEvent&) const = default;
};

class EDirMonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Turns raw inotify event records into TWatchEvents. Watch descriptors are
// mapped to their folders by AddWatch; a folder that disappears or moves
// has its watches dropped or re-pointed by the decoder itself.
class TInotifyDecoder {
public:
    void SetRoot(const std::string& root); // without trailing '/'
    const std::string& Root() const { return FRoot; }
    void AddWatch(int wd, const std::string& folder);
    void RemoveWatch(int wd);
    std::string FolderOf(int wd) const;
    size_t WatchCount() const { return FWatches.size(); }
    void Clear();

    // Decodes a buffer of records (struct inotify_event, back to back) as
    // read() returns them; incomplete records at the end are ignored. New
    // folders (created or moved in) are listed in newFolders, so the caller
    // can watch them.
    void Decode(const uint8_t* data, size_t size, std::vector<TWatchEvent>& out,
                std::vector<std::string>* newFolders = nullptr);
    // The first half of a move whose second half has not come yet becomes a
    // deletion (moved out of the tree). Called when the queue has been quiet.
    void FlushPendingMoves(std::vector<TWatchEvent>& out);
    bool HasPendingMoves() const { return !FPendingMoves.empty(); }
    // Watches of folders that left the tree; the caller removes them from
    // the notification service (they would report under a wrong path).
    std::vector<int> TakeDroppedWatches();

private:
    struct PendingMove {
        uint32_t Cookie;
        std::string Path;
        bool IsDir;
    };
    void RenameWatches(const std::string& from, const std::string& to);
    void DropWatchesBelow(const std::string& folder);

    std::string FRoot;
    std::map<int, std::string> FWatches;
    std::vector<PendingMove> FPendingMoves;
    std::vector<int> FDropped;
};

class TFolderWatcher {
public:
    TFolderWatcher();
    ~TFolderWatcher();
    TFolderWatcher(const TFolderWatcher&) = delete;
    TFolderWatcher& operator=(const TFolderWatcher&) = delete;

    // Watched folder (a non-existing one leaves the watcher inactive).
    // Changing it while active restarts the watcher.
    void SetPath(const std::string& path);
    const std::string& Path() const { return FPath; }
    bool WatchSubtree = true;
    // Quiet interval that ends a burst (milliseconds).
    int QuietMs = 150;

    // Called on the worker thread with each batch of events.
    std::function<void(std::vector<TWatchEvent>)> OnBatch;

    // Starts watching; raises EDirMonError with the system's text when the
    // notification service cannot be set up. Folders that cannot be watched
    // (too many watches) are skipped; WatchFailures() counts them.
    void Start();
    void Stop();
    bool Active() const { return FThread.joinable(); }
    // Every folder of the tree has its watch (the walk runs on the worker).
    bool Ready() const { return FReady; }
    int WatchFailures() const { return FFailures; }

private:
    void Run();
    void WatchTree(const std::string& folder, std::vector<TWatchEvent>* created);

    std::string FPath;
    int FFd = -1;
    int FWakeFd = -1;
    std::thread FThread;
    TInotifyDecoder FDecoder;
    std::atomic<int> FFailures{0};
    std::atomic<bool> FStopping{false};
    std::atomic<bool> FReady{false};
};

} // namespace orlenza
