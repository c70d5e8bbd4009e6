/*
 * Finds image files in library folders and keeps the catalogue's file records in step with them.
 * The listing helpers read each folder once, keep names whose extension a reader knows, and stamp
 * each file with its size and modification time. CheckOne pairs a folder's sorted listing with its
 * sorted records and computes keywords and thumbnails for new or changed files on several threads.
 * It then writes those files and deletes the records of vanished files in one transaction.
 * CheckFolder handles one folder, and CheckTree handles a folder and the folders below it; a set
 * stop flag ends the work early.
 */
#include "core/catalogue_scanner.h"

#include "core/thumbnail.h"
#include "images/image_codecs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <unordered_map>

namespace orlenza {

namespace {

TFileStamp StampOf(const struct stat& st) {
    TFileStamp s;
    s.Size = int64_t(st.st_size);
    // Example: 12 s and 345 ns give 12000000345; two stamps are equal only when this sum and the
    // size both match.
    s.ModifyNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
    return s;
}

// Walks one folder's entries: fn(name, isDir, isSymlink, stat or null).
// Regular files and folders are told apart without a stat where the file
// system reports the kind in the listing.
template <class Fn>
void ForEachEntry(const std::string& folder, Fn&& fn) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    const int dfd = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        // Skipping "." and ".." keeps every walk from revisiting the folder itself or climbing to
        // its parent.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        unsigned char type = e->d_type;
        // Where the listing gives no kind, fstatat decides without following links; entries it
        // cannot stat are skipped, and other kinds stay DT_UNKNOWN.
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(dfd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
        }
        // fn gets the open folder's descriptor for relative fstatat calls, the entry name and its
        // kind.
        fn(dfd, n, type);
    }
    ::closedir(d);
}

} // namespace

bool IsKnownImageName(std::string_view name) {
    const size_t dot = name.rfind('.');
    // A name without a dot, one ending in a dot, or one whose only dot comes first (".jpg") is not
    // an image name.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return false;
    const std::string_view ext = name.substr(dot);
    if (ext.size() > 8) return false; // no reader has so long an extension
    // A folder holds few kinds of extension: each is asked about once per thread.
    thread_local std::unordered_map<std::string, bool> known;
    std::string key(ext);
    // Only ASCII letters are lowered, so "a.JPG" and "a.jpg" share the key ".jpg", dot included.
    for (char& c : key) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    auto it = known.find(key);
    if (it != known.end()) return it->second;
    const bool yes = ImageFormatFromExtension(key) != ifUnknown;
    // Past 512 extensions the answer is still computed but no longer stored, so the cache stays
    // bounded.
    if (known.size() < 512) known.emplace(std::move(key), yes);
    return yes;
}

TFileStamp FileStampOf(const std::string& path) {
    struct stat st {};
    // stat follows links; a missing path or anything but a regular file gives the default stamp
    // with Size -1.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return StampOf(st);
}

std::vector<TLibraryFile> ListKnownFiles(const std::string& folder, std::vector<std::string>* subfolders) {
    const std::string key = FolderKey(folder);
    std::vector<TLibraryFile> out;
    ForEachEntry(key, [&](int dfd, const char* n, unsigned char type) {
        // Only real folders whose names do not start with '.' become subfolders; a link to a
        // folder does not.
        if (type == DT_DIR && subfolders && n[0] != '.') subfolders->push_back(key + n + "/");
        if (type != DT_REG && type != DT_LNK) return;
        if (!IsKnownImageName(n)) return;
        struct stat st {};
        // A link counts when it leads to a regular file.
        if (::fstatat(dfd, n, &st, 0) != 0 || !S_ISREG(st.st_mode)) return;
        out.push_back({key + n, n, StampOf(st)});
    });
    // Every path shares the folder prefix, so sorting by name also sorts by path in byte order,
    // the order CheckOne needs.
    std::sort(out.begin(), out.end(), [](const TLibraryFile& a, const TLibraryFile& b) { return a.Name < b.Name; });
    if (subfolders) std::sort(subfolders->begin(), subfolders->end());
    return out;
}

namespace {

bool HasKnownFile(const std::string& folder, std::vector<std::string>* subfolders) {
    bool known = false;
    ForEachEntry(folder, [&](int dfd, const char* n, unsigned char type) {
        if (type == DT_DIR) {
            if (subfolders && n[0] != '.') subfolders->push_back(folder + n + "/");
            return;
        }
        // After the first known file, the remaining files are ignored, but the listing continues
        // so that every subfolder is still collected.
        if (known || !IsKnownImageName(n)) return;
        if (type == DT_REG) {
            known = true;
        } else if (type == DT_LNK) {
            struct stat st {};
            known = ::fstatat(dfd, n, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
    });
    return known;
}

void Walk(const std::string& folder, bool include, std::vector<std::string>& out, const std::atomic<bool>* stop,
          int depth) {
    if ((stop && *stop) || depth > 256) return;
    std::vector<std::string> subs;
    // include is false only for a root the caller leaves out; folders below are added whenever
    // they hold a known file, parents before children.
    if (HasKnownFile(folder, &subs) && include) out.push_back(folder);
    std::sort(subs.begin(), subs.end());
    for (const std::string& s : subs) Walk(s, true, out, stop, depth + 1);
}

int64_t CountBelow(const std::string& folder, bool countHere, bool knownOnly, const std::atomic<bool>* stop,
                   int depth) {
    if ((stop && *stop) || depth > 256) return 0;
    int64_t n = 0;
    std::vector<std::string> subs;
    ForEachEntry(folder, [&](int, const char* name, unsigned char type) {
        if (type == DT_DIR && name[0] != '.') subs.push_back(folder + name + "/");
        if (!countHere) return;
        // With knownOnly the count goes by name alone; without it every entry counts, folders and
        // hidden ones too. Example: a start holding a/ with three files gives CountEntriesBelow 3,
        // because the start's own entries are not counted.
        if (!knownOnly || (type != DT_DIR && IsKnownImageName(name))) ++n;
    });
    for (const std::string& s : subs) n += CountBelow(s, true, knownOnly, stop, depth + 1);
    return n;
}

} // namespace

std::vector<std::string> FoldersWithKnownFiles(const std::string& root, bool includeRoot,
                                               const std::atomic<bool>* stop) {
    std::vector<std::string> out;
    Walk(FolderKey(root), includeRoot, out, stop, 0);
    return out;
}

int64_t CountEntriesBelow(const std::string& start, const std::atomic<bool>* stop) {
    return CountBelow(FolderKey(start), false, false, stop, 0);
}

int64_t CountKnownFiles(const std::string& root, const std::atomic<bool>* stop) {
    return CountBelow(FolderKey(root), true, true, stop, 0);
}

// ------------------------------------------------------------------ scanner

TCatalogueScanner::TCatalogueScanner(TCatalogue& catalogue) : FCat(catalogue) {}

void TCatalogueScanner::CheckOne(const std::string& folder, TScanStats& stats, std::vector<TFileRecord>* current,
                                 std::vector<TLibraryFile>* listed) {
    if (OnFolder) OnFolder(folder);
    ++stats.Folders;
    std::optional<int64_t> tableId = FCat.FindFolder(folder);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        // The folder is gone: so are its records.
        if (tableId) FCat.DeleteTree(folder);
        return;
    }
    // A given listing is moved from, which leaves the caller's vector empty.
    const std::vector<TLibraryFile> files = listed ? std::move(*listed) : ListKnownFiles(folder);
    // A folder with no known files and no record is given no record.
    if (files.empty() && !tableId) return;

    // Files and records both in byte order of their paths (the catalogue
    // sorts as memcmp does): one pass pairs them.
    std::vector<TFileRecord> records;
    if (tableId) records = FCat.FilesOf(*tableId, false);
    std::vector<std::string> gone; // records of files that are no longer there
    std::vector<size_t> todo;      // files to compute
    if (current) current->reserve(current->size() + files.size());
    size_t j = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        while (j < records.size() && records[j].Path < files[i].Path) gone.push_back(std::move(records[j++].Path));
        if (j < records.size() && records[j].Path == files[i].Path) {
            if (records[j].Stamp == files[i].Stamp) {
                // Unchanged records come from FilesOf without thumbnails; computed ones are
                // appended later, so current holds the unchanged ones first.
                if (current) current->push_back(std::move(records[j]));
            } else {
                todo.push_back(i);
            }
            ++j;
        } else {
            todo.push_back(i);
        }
    }
    while (j < records.size()) gone.push_back(std::move(records[j++].Path));
    std::vector<TCatalogueEntry> entries(todo.size());
    if (!todo.empty()) {
        std::atomic<size_t> next{0};
        auto work = [&] {
            // Each index is taken by exactly one thread, so entries needs no lock; once FStop is
            // set, the rest stay default.
            for (size_t k; !FStop && (k = next.fetch_add(1)) < todo.size();) {
                const TLibraryFile& f = files[todo[k]];
                entries[k] = ComputeCatalogueEntry(f.Path, f.Stamp.Size, 0);
            }
        };
        // The calling thread also works: Threads 4 with two files to compute starts one extra
        // thread.
        int threads = Threads > 0 ? Threads : int(std::max(1u, std::thread::hardware_concurrency()));
        threads = int(std::min<size_t>(size_t(threads), todo.size()));
        std::vector<std::thread> pool;
        for (int t = 1; t < threads; ++t) pool.emplace_back(work);
        work();
        for (auto& t : pool) t.join();
    }

    if (todo.empty() && gone.empty() && tableId) {
        // Nothing changed: no write, no lock.
        stats.Files += int64_t(files.size());
        if (OnFile)
            for (const TLibraryFile& f : files) OnFile(f);
        return;
    }
    TCatalogue::TTransaction tx(FCat);
    // In shared mode this gives 0 when there is no record; nothing is put then, but current and
    // the statistics still take the computed files.
    const int64_t id = FCat.EnsureFolder(folder);
    size_t k = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const bool changed = k < todo.size() && todo[k] == i;
        if (changed) {
            if (FStop) break; // not computed
            if (id) FCat.PutFile(id, files[i].Path, files[i].Stamp, entries[k].Keywords, entries[k].Thumb);
            if (current) {
                TFileRecord r;
                r.Path = files[i].Path;
                r.Stamp = files[i].Stamp;
                r.Keywords = entries[k].Keywords;
                r.TableId = id;
                current->push_back(std::move(r));
            }
            ++stats.Updated;
            ++k;
        }
        ++stats.Files;
        if (OnFile) OnFile(files[i]);
    }
    // After a stop, the remaining files go uncounted and unreported and no records are deleted,
    // yet Commit still keeps what was written.
    if (!FStop) {
        for (const std::string& path : gone) {
            FCat.DeleteFile(path);
            ++stats.Removed;
        }
    }
    tx.Commit();
}

TScanStats TCatalogueScanner::CheckFolder(const std::string& folder, std::vector<TFileRecord>* current,
                                          std::vector<TLibraryFile>* listed) {
    TScanStats stats;
    CheckOne(FolderKey(folder), stats, current, listed);
    // Stopped tells the caller that changes may be only partly written.
    stats.Stopped = FStop;
    return stats;
}

TScanStats TCatalogueScanner::CheckTree(const std::string& root) {
    TScanStats stats;
    const std::string key = FolderKey(root);
    std::vector<std::string> queue{key};
    // Depth first, parents before children, in name order.
    while (!queue.empty() && !FStop) {
        std::string folder = std::move(queue.back());
        queue.pop_back();
        CheckOne(folder, stats, nullptr, nullptr);
        // The folder is listed again for its subfolders; unlike Walk there is no depth limit, and
        // a folder that is gone yields none.
        std::vector<std::string> subs;
        ForEachEntry(folder, [&](int, const char* n, unsigned char type) {
            if (type == DT_DIR && n[0] != '.') subs.push_back(folder + n + "/");
        });
        // Reverse order on this stack makes the smallest name the next one popped.
        std::sort(subs.rbegin(), subs.rend());
        for (std::string& s : subs) queue.push_back(std::move(s));
    }
    stats.Stopped = FStop;
    return stats;
}

} // namespace orlenza
