/*
 * Maps each library tab to its fixed table entry and turns the folders stored in the settings into
 * existing folders, falling back to the tab's default root. It also reads and rewrites each tab's
 * recent-roots file in the data folder. Every folder path handed out passes through WithSlash, so
 * it ends with one '/'.
 */
#include "core/library_tabs.h"

#include "base/error.h"
#include "core/library_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace orlenza {

namespace {

// cleanPath strips a trailing slash, so one is added back: "/a/b/" becomes "/a/b" and then
// "/a/b/".
QString WithSlash(QString p) {
    p = QDir::cleanPath(p);
    if (!p.endsWith('/')) p += '/';
    return p;
}

bool IsDir(const QString& p) { return !p.isEmpty() && QFileInfo(p).isDir(); }

QString FromStd(const std::string& s) { return QFile::decodeName(QByteArray::fromStdString(s)); }
std::string ToStd(const QString& s) { return QFile::encodeName(s).toStdString(); }

} // namespace

const TLibraryTabInfo& LibraryTabInfo(TLibraryTab tab) {
    static const TLibraryTabInfo kTabs[ltTabCount] = {
        {"tsPhoto", "strLibPhotos", &TAppSettings::srphoto, &TAppSettings::spphoto, nullptr},
        {"tsFrame", "strLibFrames", &TAppSettings::srframe, &TAppSettings::spframe, "frames"},
        {"tsBack", "strLibBackgrounds", &TAppSettings::srback, &TAppSettings::spback, "backgrounds"},
        {"tsMask", "strLibMasks", &TAppSettings::srmask, &TAppSettings::spmask, "masks"},
        {"tsClip", "strLibCliparts", &TAppSettings::srclip, &TAppSettings::spclip, "cliparts"},
        {"tsTextFx", "strLibTextFx", nullptr, nullptr, "textfx"},
    };
    // An out-of-range tab falls back to the photos entry instead of reading past the table.
    return kTabs[tab >= 0 && tab < ltTabCount ? tab : 0];
}

QString DefaultLibraryRoot(TLibraryTab tab, const TAppFolders& folders) {
    const TLibraryTabInfo& info = LibraryTabInfo(tab);
    if (info.ProgramSubfolder) return WithSlash(folders.ProgramDir + info.ProgramSubfolder);
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // An empty or missing Pictures location gives way to the home folder.
    if (pictures.isEmpty() || !IsDir(pictures)) pictures = QDir::homePath();
    return WithSlash(pictures);
}

TTabFolders ResolveTabFolders(TLibraryTab tab, const TAppSettings& settings, const TAppFolders& folders) {
    const TLibraryTabInfo& info = LibraryTabInfo(tab);
    TTabFolders r;
    r.Root = DefaultLibraryRoot(tab, folders);
    if (info.Root) {
        const QString stored = FromStd(settings.*info.Root);
        if (IsDir(stored)) r.Root = WithSlash(stored);
    }
    // Folder starts as the root, so the text-effects tab (no Folder key) and a vanished folder
    // both show the root.
    r.Folder = r.Root;
    if (info.Folder) {
        const QString stored = FromStd(settings.*info.Folder);
        if (IsDir(stored)) r.Folder = WithSlash(stored);
    }
    return r;
}

void StoreTabFolders(TLibraryTab tab, TAppSettings& settings, const QString& root, const QString& folder) {
    const TLibraryTabInfo& info = LibraryTabInfo(tab);
    // Only Root is tested; the table sets Root and Folder together, both null only for text
    // effects.
    if (!info.Root) return;
    settings.*info.Root = ToStd(root);
    settings.*info.Folder = ToStd(folder);
}

QString RecentRootsFile(TLibraryTab tab, const TAppFolders& folders) {
    return folders.DataDir + LibraryTabInfo(tab).SheetName + ".ini";
}

QStringList ReadRecentRoots(TLibraryTab tab, const TAppFolders& folders, const QString& currentRoot) {
    QFile f(RecentRootsFile(tab, folders));
    QStringList out;
    if (!f.open(QIODevice::ReadOnly)) {
        if (!currentRoot.isEmpty()) out << currentRoot;
        return out;
    }
    // The list is short; a larger file is not one of ours.
    const QByteArray bytes = f.read(qint64(kMaxRecentRoots) * qint64(kMaxPathBytes + 2));
    for (const std::string& s : ParseFolderList(std::string_view(bytes.constData(), size_t(bytes.size()))))
        out << FromStd(s);
    return out;
}

QStringList AddRecentRoot(TLibraryTab tab, const TAppFolders& folders, const QString& currentRoot,
                          const QString& newRoot) {
    std::vector<std::string> list;
    // Reading through ReadRecentRoots means a missing file starts the list from the current root.
    for (const QString& s : ReadRecentRoots(tab, folders, currentRoot)) list.push_back(ToStd(s));
    list = UpdateRecentRoots(std::move(list), ToStd(WithSlash(newRoot)),
                             [](const std::string& p) { return IsDir(FromStd(p)); });
    const QString file = RecentRootsFile(tab, folders);
    QDir().mkpath(QFileInfo(file).absolutePath());
    // QSaveFile replaces the file only on commit, so a failed write leaves the previous list in
    // place before the error is raised.
    QSaveFile out(file);
    const std::string text = FormatFolderList(list);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
        !out.commit())
        RaiseError(FormatMsg("Cannot write %s", ToStd(file)));
    QStringList r;
    for (const std::string& s : list) r << FromStd(s);
    return r;
}

} // namespace orlenza
