/*
 * Lists the files of one folder, or of a tag search, into the item list and hands their thumbnail
 * work to a thread pool. AddFolder compares each file's stamp with its catalogue record and turns
 * the file into a job: decode the stored thumbnail, load one from the file, or compute keywords
 * and thumbnail afresh. The visible items are appended before the jobs are submitted. Each worker
 * posts its answer back to the loader's thread, which writes computed records, fills the item and
 * calls CheckDone. A shared generation counter, raised by Stop and the destructor, makes jobs and
 * answers from an earlier fill do nothing.
 */
#include "core/library_loader.h"

#include "core/catalogue_scanner.h"
#include "core/thumbnail.h"

#include <QFile>
#include <QPointer>
#include <QTimer>

#include <unordered_map>
#include <unordered_set>

namespace orlenza {

namespace {

QString FromStd(const std::string& s) { return QFile::decodeName(QByteArray::fromStdString(s)); }
std::string ToStd(const QString& s) { return QFile::encodeName(s).toStdString(); }

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// QImage only wraps the bitmap's pixels, reading rows of Width*4 bytes as ARGB32, so copy()
// detaches the result and lets it outlive bmp.
QImage ToQImage(const TBitmap32& bmp) {
    if (bmp.Empty()) return {};
    return QImage(reinterpret_cast<const uchar*>(bmp.Bits()), bmp.Width(), bmp.Height(), bmp.Width() * 4,
                  QImage::Format_ARGB32)
        .copy();
}

// One piece of work for the pool: what to do for which file.
struct TLibraryLoader::Pending {
    enum Kind { kStored, kFile, kCompute } K = kFile;
    std::string Path;
    TFileStamp Stamp;
    TBytes Thumb;        // kStored
    // While it stays 0, the answer writes no catalogue record.
    int64_t TableId = 0; // kCompute: the folder record (0 in shared mode)
    // Filled by the worker.
    QImage Image;
    TCatalogueEntry Entry;
};

TLibraryLoader::TLibraryLoader(TCatalogue& catalogue, QObject* parent)
    : QObject(parent), FCat(catalogue), FPool(std::make_unique<QThreadPool>()),
      FGeneration(std::make_shared<std::atomic<int>>(0)) {}

// Raising the generation first makes queued jobs that still start return at once. clear() drops
// jobs not yet started, and waitForDone() blocks until running ones end, so no worker touches the
// loader after this.
TLibraryLoader::~TLibraryLoader() {
    ++*FGeneration;
    FPool->clear();
    FPool->waitForDone();
}

void TLibraryLoader::SetThreads(int n) { FPool->setMaxThreadCount(std::max(1, n)); }

// Stop comes before FItems is cleared, so answers of the previous fill are ignored rather than
// landing on a new item with the same index.
void TLibraryLoader::Begin() {
    Stop();
    FItems.clear();
    FReadyCount = 0;
    FOutstanding = 0;
    FSearchFolders.clear();
    FSearchNext = 0;
    FMatcher.reset();
    FBusy = true;
    emit itemsReset();
}

// FOutstanding is zeroed here because answers of the dropped generation return before decrementing
// it. Finish runs only while busy, so a second Stop emits no second finished.
void TLibraryLoader::Stop() {
    ++*FGeneration;
    FPool->clear();
    FOutstanding = 0;
    if (FBusy) Finish(true);
}

void TLibraryLoader::Clear() {
    Stop();
    FItems.clear();
    FReadyCount = 0;
    FFolder.clear();
    emit itemsReset();
}

void TLibraryLoader::Finish(bool stopped) {
    FBusy = false;
    FSearchFolders.clear();
    emit finished(stopped);
}

// A search of 3 folders whose first folder's jobs are all answered still waits until FSearchNext
// reaches 3.
void TLibraryLoader::CheckDone() {
    if (!FBusy || FOutstanding > 0) return;
    if (FSearchNext < FSearchFolders.size()) return;
    Finish(false);
}

// The generation and box are captured at submission, so a later fill or SetThumbSize cannot change
// a job already queued. The job is shared by the worker and the answer.
void TLibraryLoader::Submit(int index, std::shared_ptr<Pending> job) {
    ++FOutstanding;
    const int gen = *FGeneration;
    auto genPtr = FGeneration;
    const int box = FThumbSize;
    FPool->start([this, gen, genPtr, box, index, job] {
        // Checked again after the decode, so a job dropped while it worked posts no answer.
        if (*genPtr != gen) return; // dropped before it began
        switch (job->K) {
        case Pending::kStored:
            job->Image = ToQImage(FitInto(DecodeStoredThumb(job->Thumb), box, box));
            break;
        case Pending::kFile:
            job->Image = ToQImage(LoadFileThumbnail(job->Path, box));
            break;
        case Pending::kCompute:
            job->Entry = ComputeCatalogueEntry(job->Path, job->Stamp.Size, box);
            job->Image = ToQImage(job->Entry.Display);
            // Only the QImage is used afterwards, so the bitmap is dropped from the entry.
            job->Entry.Display = {};
            break;
        }
        if (*genPtr != gen) return;
        // The loader outlives every job (its destructor waits for them), and
        // a queued call to a destroyed object is dropped.
        QMetaObject::invokeMethod(
            this,
            [this, gen, index, job] {
                // Stale answers touch neither FOutstanding (Stop already zeroed it) nor the items.
                if (gen != *FGeneration) return;
                --FOutstanding;
                int at = index;
                if (job->K == Pending::kCompute) {
                    try {
                        if (job->TableId)
                            FCat.PutFile(job->TableId, job->Path, job->Stamp, job->Entry.Keywords, job->Entry.Thumb);
                    } catch (const ECatalogueError& e) {
                        emit error(QString::fromStdString(e.what()));
                    }
                    // Index -1 marks a new file found by a search. It is appended only when the
                    // matcher accepts its freshly read keywords or its name.
                    if (at < 0) {
                        // A search learns only now whether the file matches.
                        if (FMatcher && FMatcher->Matches(job->Entry.Keywords, NameOf(job->Path))) {
                            at = int(FItems.size());
                            FItems.push_back({FromStd(job->Path), FromStd(NameOf(job->Path)), {}, false, false});
                            emit itemsAppended(at, 1);
                        }
                    }
                }
                if (at >= 0 && at < int(FItems.size())) {
                    TLibraryItem& it = FItems[size_t(at)];
                    it.Thumb = job->Image;
                    it.Failed = job->Image.isNull();
                    it.Ready = true;
                    ++FReadyCount;
                    emit thumbnailReady(at);
                }
                // In a search, progress counts folders (SearchStep reports it), so thumbnail
                // progress is reported only for a plain folder fill.
                if (FSearchFolders.empty()) emit progress(FReadyCount, int(FItems.size()));
                CheckDone();
            },
            Qt::QueuedConnection);
    });
}

void TLibraryLoader::AddFolder(const std::string& folder, const TTagMatcher* matcher) {
    const std::vector<TLibraryFile> files = ListKnownFiles(folder);
    std::unordered_map<std::string, TFileRecord> records;
    std::optional<int64_t> tableId;
    try {
        tableId = FCat.FindFolder(folder);
        if (tableId)
            for (TFileRecord& r : FCat.FilesOf(*tableId, true)) {
                std::string key = r.Path;
                records.emplace(std::move(key), std::move(r));
            }
    } catch (const ECatalogueError& e) {
        // After a catalogue error, records stays empty, so every file of the folder is computed
        // afresh.
        emit error(QString::fromStdString(e.what()));
    }
    const int first = int(FItems.size());
    std::vector<std::pair<int, std::shared_ptr<Pending>>> jobs;
    std::unordered_set<std::string> present;
    bool needFolder = false;
    for (const TLibraryFile& f : files) {
        present.insert(f.Path);
        auto job = std::make_shared<Pending>();
        job->Path = f.Path;
        job->Stamp = f.Stamp;
        auto rec = records.find(f.Path);
        // A record counts only while its stamp equals the file's; any difference means the file is
        // read again.
        const bool current = rec != records.end() && rec->second.Stamp == f.Stamp;
        if (current) {
            // Files with a current record are filtered here, and one that does not match gets no
            // job at all.
            if (matcher && !matcher->Matches(rec->second.Keywords, f.Name)) continue;
            job->K = rec->second.Thumb.empty() ? Pending::kFile : Pending::kStored;
            job->Thumb = std::move(rec->second.Thumb);
        } else {
            job->K = Pending::kCompute;
            needFolder = true;
            // A matcher that matches everything needs no keywords, so new files are listed at once
            // as in a folder fill.
            if (matcher && !matcher->MatchesEverything()) {
                jobs.emplace_back(-1, std::move(job)); // shown once its keywords are known
                continue;
            }
        }
        jobs.emplace_back(int(FItems.size()), job);
        FItems.push_back({FromStd(f.Path), FromStd(f.Name), {}, false, false});
    }
    // A folder record is created only when a computed job needs one. If that fails, the jobs keep
    // TableId 0 and their answers write nothing.
    try {
        TCatalogue::TTransaction tx(FCat);
        int64_t id = tableId.value_or(0);
        if (needFolder && !id) id = FCat.EnsureFolder(folder);
        for (auto& [index, job] : jobs)
            if (job->K == Pending::kCompute) job->TableId = id;
        // Records of files that are no longer there.
        for (auto& [path, rec] : records)
            if (!present.count(path)) FCat.DeleteFile(path);
        tx.Commit();
    } catch (const ECatalogueError& e) {
        emit error(QString::fromStdString(e.what()));
    }
    if (int(FItems.size()) > first) emit itemsAppended(first, int(FItems.size()) - first);
    for (auto& [index, job] : jobs) Submit(index, job);
}

// Progress and CheckDone run at once, so a folder with no known files finishes immediately.
void TLibraryLoader::ShowFolder(const QString& folder) {
    Begin();
    FFolder = folder;
    AddFolder(FolderKey(ToStd(folder)), nullptr);
    emit progress(FReadyCount, int(FItems.size()));
    CheckDone();
}

void TLibraryLoader::Search(const QString& folder, const QString& tags, bool recursive) {
    Begin();
    FFolder = folder;
    FMatcher.emplace(ToStd(tags));
    const std::string root = FolderKey(ToStd(folder));
    if (recursive) FSearchFolders = FoldersWithKnownFiles(root, true);
    else FSearchFolders = {root};
    // A tree without known files ends the search at once with finished(false).
    if (FSearchFolders.empty()) {
        Finish(false);
        return;
    }
    emit progress(0, int(FSearchFolders.size()));
    SearchStep();
}

// singleShot(0) returns to the event loop between folders so a Stop can run. The generation check
// keeps a queued step from running into a newer fill.
void TLibraryLoader::SearchStep() {
    if (!FBusy || FSearchNext >= FSearchFolders.size()) return;
    AddFolder(FSearchFolders[FSearchNext], &*FMatcher);
    ++FSearchNext;
    emit progress(int(FSearchNext), int(FSearchFolders.size()));
    if (FSearchNext < FSearchFolders.size()) {
        const int gen = *FGeneration;
        QTimer::singleShot(0, this, [this, gen] {
            if (gen == *FGeneration) SearchStep();
        });
    } else {
        CheckDone();
    }
}

} // namespace orlenza
