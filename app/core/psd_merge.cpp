/*
 * Reads PSD layers from disk and writes a merged layer picture as a PNG beside the PSD.
 * WriteUnique creates the first free numbered name with exclusive creation and removes its own
 * file after a failed write. SaveMergedLayers tries the PSD's folder first, then the fallback
 * folder. ParseLayerChoice turns a user's comma-separated numbers and ranges into per-layer flags.
 */
#include "core/psd_merge.h"

#include "base/error.h"
#include "base/numbers.h"
#include "images/image_codecs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orlenza {

namespace {

QString FromPath(const std::string& p) { return QFile::decodeName(QByteArray::fromStdString(p)); }
std::string ToPath(const QString& p) { return QFile::encodeName(p).toStdString(); }

// A PSD file is read whole; one larger than this is refused before reading.
constexpr qint64 kMaxPsdBytes = qint64(1) << 30;

// Creates the first free "<stem>.png", "<stem> (2).png", ... in folder and
// writes bytes into it. Returns the name, or "" when the folder takes none.
QString WriteUnique(const QString& folder, const QString& stem, const TBytes& bytes, QString& error) {
    // At most 9999 names are tried before giving up.
    for (int n = 1; n <= 9999; ++n) {
        const QString name =
            QDir(folder).filePath(n == 1 ? stem + ".png" : stem + " (" + QString::number(n) + ").png");
        QFile f(name);
        // NewOnly: created here or not at all, never an existing file.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // An existing file means the next number is tried; any other open failure ends the
            // search with the device's error.
            if (f.exists()) continue;
            error = f.errorString();
            return {};
        }
        // A short write and a failed flush both count as failure.
        const bool ok = f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) ==
                            qint64(bytes.size()) &&
                        f.flush();
        if (!ok) {
            error = f.errorString();
            f.close();
            f.remove(); // our own half-written file only
            return {};
        }
        f.close();
        return name;
    }
    error = "no free file name";
    return {};
}

} // namespace

TPsdLayers ReadPsdLayersFile(const std::string& fileName, bool withPixels) {
    QFile f(FromPath(fileName));
    if (!f.open(QIODevice::ReadOnly)) RaiseError("Cannot open " + fileName + ": " + ToPath(f.errorString()));
    // The size is checked before readAll, so an oversized file is never loaded.
    if (f.size() > kMaxPsdBytes) RaiseError(fileName + ": the file is too large to read its layers");
    const QByteArray bytes = f.readAll();
    try {
        return ReadPsdLayers(TByteSpan(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())),
                             withPixels);
    } catch (const EdtpError& e) {
        RaiseError(fileName + ": " + e.what());
    }
}

bool IsPsdFile(const std::string& fileName) {
    QFile f(FromPath(fileName));
    if (!f.open(QIODevice::ReadOnly)) return false;
    // A file shorter than four bytes reads fewer bytes and gives false.
    return f.read(4) == "8BPS";
}

std::string SaveMergedLayers(const TBitmap32& merged, const std::string& psdFile, const std::string& fallbackDir) {
    const TBytes png = EncodePng(merged, 6, false, true);
    const QFileInfo info(FromPath(psdFile));
    // A name with no base part, such as ".psd", yields the stem "layers".
    const QString stem = info.completeBaseName().isEmpty() ? QStringLiteral("layers") : info.completeBaseName();
    QString error;
    QString name = WriteUnique(info.absolutePath(), stem, png, error);
    // The fallback folder is created when missing. The message raised is the error from the PSD's
    // own folder.
    if (name.isEmpty() && !fallbackDir.empty()) {
        QDir().mkpath(FromPath(fallbackDir));
        QString error2;
        name = WriteUnique(FromPath(fallbackDir), stem, png, error2);
    }
    if (name.isEmpty())
        RaiseError("Cannot save the chosen layers of " + psdFile + " as a PNG file: " + ToPath(error));
    return ToPath(name);
}

std::vector<bool> ParseLayerChoice(const std::string& list, size_t count) {
    std::vector<bool> shown(count, false);
    auto bad = [&](const std::string& why) { RaiseError("layer list \"" + list + "\": " + why); };
    size_t i = 0;
    if (list.empty()) bad("no layer given");
    // For example, "1,3-4" with count 5 works like this: item "1" sets flag 0, item "3-4" sets
    // flags 2 and 3, then i becomes 6, past the size of 5, and the loop stops. Because the loop
    // runs while i equals the size, an empty item after a trailing comma is still parsed.
    while (i <= list.size()) {
        const size_t end = std::min(list.find(',', i), list.size());
        const std::string item = list.substr(i, end - i);
        // The dash is searched from index 1, so a leading '-' is not taken as a range separator.
        const size_t dash = item.find('-', 1);
        auto number = [&](const std::string& s) {
            auto v = ParseInt(s);
            if (!v) bad("\"" + s + "\" is not a layer number");
            if (*v < 1 || size_t(*v) > count)
                bad("layer " + s + " does not exist (the file has " + std::to_string(count) + ")");
            return size_t(*v);
        };
        size_t lo, hi;
        if (dash == std::string::npos) {
            lo = hi = number(item);
        } else {
            lo = number(item.substr(0, dash));
            hi = number(item.substr(dash + 1));
            if (hi < lo) bad("range " + item + " runs backwards");
        }
        // Overlapping or repeated numbers just set the same flags again.
        for (size_t k = lo; k <= hi; ++k) shown[k - 1] = true;
        i = end + 1;
    }
    return shown;
}

} // namespace orlenza
