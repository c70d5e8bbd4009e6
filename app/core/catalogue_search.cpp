/*
 * Matches search tags against a file's keywords and name, and runs a search by walking folders,
 * having the scanner check each folder and keeping the records that match. TTagMatcher keeps each
 * tag twice: case-folded as a QString, and lower-cased as a byte string, so that pure-ASCII inputs
 * skip the QString conversion. For a recursive search, TTreeLister lists folders on up to four
 * worker threads ahead of the caller. SearchCatalogue hands each listing to CheckFolder so that no
 * folder is listed twice. Folders come out parents first with children in name order, and each
 * folder's records are sorted by path before matching.
 */
#include "core/catalogue_search.h"

#include "core/library_text.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace orlenza {

namespace {

bool IsAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Writes into out and reuses its capacity. Only 'A'..'Z' change, so the result equals case folding
// only for ASCII text.
void LowerAscii(const std::string& s, std::string& out) {
    out.resize(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        out[i] = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
    }
}

} // namespace

TTagMatcher::TTagMatcher(const std::string& tags) {
    std::vector<std::string> words = SplitTags(tags);
    // No tags, or "*" as the first tag, matches all files; any tags after a leading "*" are then
    // ignored.
    FAll = words.empty() || words.front() == "*";
    FAsciiTags = true;
    for (const std::string& w : words) {
        FTags.push_back(QString::fromUtf8(w.data(), qsizetype(w.size())).toCaseFolded());
        // One non-ASCII tag turns the ASCII path off for every match, since its lower-cased copy
        // would differ from its case-folded form.
        FAsciiTags &= IsAscii(w);
        std::string l;
        LowerAscii(w, l);
        FAscii.push_back(std::move(l));
    }
}

bool TTagMatcher::Matches(const std::string& keywords, const std::string& fileName) const {
    if (FAll) return true;
    if (FAsciiTags && IsAscii(keywords) && IsAscii(fileName)) {
        // Plain ASCII on both sides (the usual case): folding is lower-casing.
        thread_local std::string k, n;
        LowerAscii(keywords, k);
        LowerAscii(fileName, n);
        for (const std::string& t : FAscii)
            if (k.find(t) == std::string::npos && n.find(t) == std::string::npos) return false;
        return true;
    }
    const QString k = QString::fromUtf8(keywords.data(), qsizetype(keywords.size())).toCaseFolded();
    const QString n = QString::fromUtf8(fileName.data(), qsizetype(fileName.size())).toCaseFolded();
    for (const QString& t : FTags)
        if (!k.contains(t) && !n.contains(t)) return false;
    return true;
}

namespace {

// Lists a tree's folders with their known files and stamps on worker
// threads, each folder once, a little ahead of the caller, who takes the
// folders in depth-first order (parents first, names in order) while it
// checks those already listed against the catalogue. Asking the file system
// for every file's stamp is most of a search's work.
class TTreeLister {
public:
    // The root is queued for listing and pushed as the caller's first folder before the workers
    // start, so Next always waits for it first.
    TTreeLister(const std::string& root, int threads, const std::atomic<bool>& stop) : FStop(stop) {
        FNodes.push_back(std::make_unique<Node>());
        FNodes[0]->Path = root;
        FWork.push_back(FNodes[0].get());
        FStack.push_back(FNodes[0].get());
        for (int t = 0; t < threads; ++t) FThreads.emplace_back([this] { Work(); });
    }
    ~TTreeLister() {
        {
            // FQuit is set under the lock, so no worker can miss the wake-up between its predicate
            // check and its wait. A worker in the middle of a listing finishes that folder before
            // it sees FQuit.
            std::lock_guard<std::mutex> g(FLock);
            FQuit = true;
            FWake.notify_all();
        }
        for (auto& t : FThreads) t.join();
    }
    // The next folder that holds known files; false at the end.
    bool Next(std::string& folder, std::vector<TLibraryFile>& files) {
        std::unique_lock<std::mutex> lock(FLock);
        while (!FStack.empty()) {
            Node* n = FStack.back();
            // Next waits only for the folder on top of the stack. Its children are known only once
            // it is listed, which is why the depth-first order needs Done.
            FReady.wait(lock, [n] { return n->Done; });
            FStack.pop_back();
            // Advancing FTaken can release a worker that is held back by the 256-folder lead.
            ++FTaken;
            FWake.notify_all();
            // Children are pushed in reverse, so the first child in name order is popped next.
            for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) FStack.push_back(*it);
            // Folders without known files are walked through but not returned.
            if (n->Files.empty()) continue;
            folder = std::move(n->Path);
            files = std::move(n->Files);
            return true;
        }
        return false;
    }

private:
    struct Node {
        std::string Path;
        std::vector<TLibraryFile> Files;
        std::vector<Node*> Children;
        bool Done = false;
    };
    void Work() {
        for (;;) {
            Node* n;
            {
                std::unique_lock<std::mutex> lock(FLock);
                // Listing runs only a little ahead of the caller.
                FWake.wait(lock, [this] { return FQuit || (!FWork.empty() && FListed < FTaken + 256); });
                if (FQuit) return;
                n = FWork.front();
                FWork.pop_front();
                ++FListed;
            }
            std::vector<std::string> subs;
            std::vector<TLibraryFile> files;
            // Once stopped, or for a path of 8192 bytes or more, the folder is marked done with no
            // files and no children. The walk then drains quickly and Next still ends.
            if (!FStop && n->Path.size() < 8192) files = ListKnownFiles(n->Path, &subs);
            // The listing itself runs without the lock; only its results are published under it.
            std::lock_guard<std::mutex> g(FLock);
            n->Files = std::move(files);
            for (std::string& s : subs) {
                FNodes.push_back(std::make_unique<Node>());
                FNodes.back()->Path = std::move(s);
                n->Children.push_back(FNodes.back().get());
                FWork.push_back(FNodes.back().get());
            }
            // Done is set last, after the children exist, so Next sees them when it wakes.
            n->Done = true;
            FReady.notify_all();
            FWake.notify_all();
        }
    }

    const std::atomic<bool>& FStop;
    // Nodes are owned here and freed only with the lister, so the raw pointers in FWork, FStack
    // and Children stay valid.
    std::vector<std::unique_ptr<Node>> FNodes;
    std::deque<Node*> FWork;   // to be listed, oldest first
    std::vector<Node*> FStack; // the caller's depth-first walk
    std::vector<std::thread> FThreads;
    std::mutex FLock;
    std::condition_variable FReady, FWake;
    size_t FListed = 0, FTaken = 0;
    bool FQuit = false;
};

} // namespace

std::vector<TFileRecord> SearchCatalogue(TCatalogueScanner& scanner, const std::string& folder,
                                         const TTagMatcher& matcher, bool recursive) {
    std::vector<TFileRecord> hits;
    std::vector<TFileRecord> current;
    std::unique_ptr<TTreeLister> lister;
    // At most four listing threads, and at least one even when hardware_concurrency reports 0.
    if (recursive)
        lister = std::make_unique<TTreeLister>(FolderKey(folder), int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)),
                                               scanner.StopFlag());
    bool first = true;
    for (;;) {
        std::string f;
        std::vector<TLibraryFile> files;
        if (lister) {
            if (!lister->Next(f, files)) break;
        } else {
            // Without a lister the loop runs once, for the given folder alone, and CheckFolder
            // lists that folder itself.
            if (!first) break;
            f = FolderKey(folder);
        }
        first = false;
        // A stop ends the search with the hits found so far.
        if (scanner.Stopped()) break;
        current.clear();
        // current receives every known file of the folder as it is now, also in shared mode, so a
        // search works without writing.
        scanner.CheckFolder(f, &current, lister ? &files : nullptr);
        // Sorting by path puts the hits of one folder in file-name order.
        std::sort(current.begin(), current.end(),
                  [](const TFileRecord& a, const TFileRecord& b) { return a.Path < b.Path; });
        for (TFileRecord& r : current) {
            // Only the part after the last '/' is matched as the name, so tags do not match the
            // names of folders in the path.
            const size_t slash = r.Path.rfind('/');
            const std::string name = slash == std::string::npos ? r.Path : r.Path.substr(slash + 1);
            if (matcher.Matches(r.Keywords, name)) hits.push_back(std::move(r));
        }
    }
    return hits;
}

} // namespace orlenza
