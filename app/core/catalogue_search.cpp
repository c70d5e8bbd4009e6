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
    FAll = words.empty() || words.front() == "*";
    FAsciiTags = true;
    for (const std::string& w : words) {
        FTags.push_back(QString::fromUtf8(w.data(), qsizetype(w.size())).toCaseFolded());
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

// Lists the known files of many folders with their stamps on worker
// threads, a little ahead of the caller, who takes them in order while it
// checks the folders already listed against the catalogue. Asking the file
// system for every file's stamp is most of a search's work.
class TFolderLister {
public:
    TFolderLister(std::vector<std::string> folders, int threads, const std::atomic<bool>& stop)
        : FFolders(std::move(folders)), FSlots(FFolders.size()), FStop(stop) {
        for (int t = 0; t < threads; ++t) FThreads.emplace_back([this] { Work(); });
    }
    ~TFolderLister() {
        {
            std::lock_guard<std::mutex> g(FLock);
            FQuit = true;
            FRoom.notify_all();
        }
        for (auto& t : FThreads) t.join();
    }
    size_t Count() const { return FFolders.size(); }
    const std::string& Folder(size_t i) const { return FFolders[i]; }
    // Folder i's files (each is taken once, in order).
    std::vector<TLibraryFile> Take(size_t i) {
        std::unique_lock<std::mutex> lock(FLock);
        FReady.wait(lock, [&] { return FSlots[i].Done; });
        FTaken = i + 1;
        FRoom.notify_all();
        return std::move(FSlots[i].Files);
    }

private:
    struct Slot {
        std::vector<TLibraryFile> Files;
        bool Done = false;
    };
    void Work() {
        for (;;) {
            size_t i;
            {
                std::unique_lock<std::mutex> lock(FLock);
                FRoom.wait(lock, [&] { return FQuit || FNext >= FFolders.size() || FNext < FTaken + 64; });
                if (FQuit || FNext >= FFolders.size()) return;
                i = FNext++;
            }
            std::vector<TLibraryFile> files;
            if (!FStop) files = ListKnownFiles(FFolders[i]);
            std::lock_guard<std::mutex> g(FLock);
            FSlots[i].Files = std::move(files);
            FSlots[i].Done = true;
            FReady.notify_all();
        }
    }

    std::vector<std::string> FFolders;
    std::vector<Slot> FSlots;
    const std::atomic<bool>& FStop;
    std::vector<std::thread> FThreads;
    std::mutex FLock;
    std::condition_variable FReady, FRoom;
    size_t FNext = 0, FTaken = 0;
    bool FQuit = false;
};

} // namespace

std::vector<TFileRecord> SearchCatalogue(TCatalogueScanner& scanner, const std::string& folder,
                                         const TTagMatcher& matcher, bool recursive) {
    std::vector<std::string> folders;
    // The tree's folders that hold known files, from their listings alone.
    if (recursive) folders = FoldersWithKnownFiles(folder, true, &scanner.StopFlag());
    else folders.push_back(FolderKey(folder));
    const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    TFolderLister lister(folders, threads, scanner.StopFlag());
    std::vector<TFileRecord> hits;
    std::vector<TFileRecord> current;
    for (size_t i = 0; i < lister.Count(); ++i) {
        std::vector<TLibraryFile> files = lister.Take(i);
        const std::string& f = lister.Folder(i);
        if (scanner.Stopped()) break;
        current.clear();
        scanner.CheckFolder(f, &current, &files);
        std::sort(current.begin(), current.end(),
                  [](const TFileRecord& a, const TFileRecord& b) { return a.Path < b.Path; });
        for (TFileRecord& r : current) {
            const size_t slash = r.Path.rfind('/');
            const std::string name = slash == std::string::npos ? r.Path : r.Path.substr(slash + 1);
            if (matcher.Matches(r.Keywords, name)) hits.push_back(std::move(r));
        }
    }
    return hits;
}

} // namespace orlenza
