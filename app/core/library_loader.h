#pragma once
// Fills the library's thumbnail view: the image files of one folder, or the
// files of a search, with their thumbnails.
//
// The list of files appears at once, in name order; thumbnails follow as
// worker threads produce them: a stored thumbnail is decoded, a file without
// one is shown from its embedded preview or a reduced decode, and a file
// that is new or changed since the catalogue saw it is read once for its
// keywords and thumbnail, after which the interface thread writes its
// record. The interface thread never decodes a picture, so the window stays
// responsive whatever the folder holds. A new fill, Clear() or Stop() drops
// everything still under way; the items already shown stay.
//
// The catalogue is used on the thread that owns the loader only.
#include "core/catalogue.h"
#include "core/catalogue_search.h"
#include "raster/bitmap32.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace orlenza {

struct TLibraryItem {
    QString Path;  // full path
    QString Name;  // file name
    QImage Thumb;  // null until it is ready (or when the file cannot be shown)
    bool Ready = false;
    bool Failed = false;
};

// A TBitmap32 as a QImage (a copy).
QImage ToQImage(const TBitmap32& bmp);

class TLibraryLoader : public QObject {
    Q_OBJECT
public:
    explicit TLibraryLoader(TCatalogue& catalogue, QObject* parent = nullptr);
    ~TLibraryLoader() override;

    // Size of the box thumbnails are fitted into (pixels).
    void SetThumbSize(int px) { FThumbSize = px; }
    int ThumbSize() const { return FThumbSize; }
    // Worker threads (default: the processor count).
    void SetThreads(int n);

    // The known files of one folder.
    void ShowFolder(const QString& folder);
    // The files of a folder, and with recursive of every folder below it,
    // that match the tags. The folders are taken one per turn of the event
    // loop, so a search of a large tree can be stopped.
    void Search(const QString& folder, const QString& tags, bool recursive);
    // Drops the work under way; the items stay.
    void Stop();
    // Stop() and no items.
    void Clear();

    bool Busy() const { return FBusy; }
    QString Folder() const { return FFolder; }
    const std::vector<TLibraryItem>& Items() const { return FItems; }
    int ReadyCount() const { return FReadyCount; }

signals:
    void itemsReset();
    void itemsAppended(int first, int count);
    void thumbnailReady(int index);
    // Work done and work known so far (files whose thumbnails are ready;
    // in a search, folders searched).
    void progress(int done, int total);
    // The fill or search ended; stopped when Stop() or a new fill ended it.
    void finished(bool stopped);
    // A catalogue error (the fill goes on without the catalogue).
    void error(const QString& message);

private:
    struct Pending;
    void Begin();
    void Finish(bool stopped);
    void AddFolder(const std::string& folder, const TTagMatcher* matcher);
    void Submit(int index, std::shared_ptr<Pending> job);
    void SearchStep();
    void CheckDone();

    TCatalogue& FCat;
    std::unique_ptr<QThreadPool> FPool;
    std::shared_ptr<std::atomic<int>> FGeneration;
    std::vector<TLibraryItem> FItems;
    QString FFolder;
    int FThumbSize = 60;
    bool FBusy = false;
    int FOutstanding = 0; // jobs submitted and not yet answered
    int FReadyCount = 0;
    // Search state.
    std::vector<std::string> FSearchFolders;
    size_t FSearchNext = 0;
    std::optional<TTagMatcher> FMatcher;
};

} // namespace orlenza
