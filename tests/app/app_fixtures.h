#pragma once
// Small projects made by the tests themselves.
#include "core/document.h"
#include "core/page.h"
#include "project/project_file.h"
#include "shapes/bitmap_shape.h"

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace orlenza::test {

struct PageSetup {
    float width, height;
    TColor color;  // $00BBGGRR
    QString photo = {}; // a picture file shown in the page's middle half (optional)
};

// A 64 x 48 picture: red left half, blue right half.
inline void MakePicture(const QString& path, QRgb left = qRgb(220, 30, 30), QRgb right = qRgb(30, 30, 220)) {
    QImage img(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, x < 32 ? left : right);
    img.save(path, "PNG");
}

// Adds a photo shape showing a picture file in the middle half of a page.
inline TdtpCropBitmap* AddPhoto(TdtpDocument& doc, TdtpPage* page, const QString& file) {
    auto shape = std::make_unique<TdtpCropBitmap>();
    TdtpCropBitmap* s = shape.get();
    page->ShapeAdd(std::move(shape));
    s->SetName("Photo");
    s->SetStorage(rsEmbedded);
    float w = page->PageWidth(), h = page->PageHeight();
    s->SetDocBounds(w / 4, h / 4, w / 2, h / 2);
    s->Image().LoadFromFile(QFile::encodeName(file).toStdString(), w, h, doc.RenderDPI());
    return s;
}

// Points the window's program, settings and documents folders into a
// temporary folder, with the English language file in its program folder.
inline void UseTemporaryFolders(const QTemporaryDir& dir) {
    QDir().mkpath(dir.filePath("prog/lang"));
    QFile::copy(ORLENZA_SOURCE_DATA "/English.lng", dir.filePath("prog/lang/English.lng"));
    qputenv("ORLENZA_PROGRAM_DIR", dir.filePath("prog").toUtf8());
    qputenv("ORLENZA_SETTINGS_DIR", dir.filePath("settings").toUtf8());
    qputenv("ORLENZA_DOCUMENTS_DIR", dir.filePath("docs").toUtf8());
}

inline std::string Path(const QString& p) { return QFile::encodeName(p).toStdString(); }

// Writes a project with one page per entry (each with its own colour).
inline void MakeProject(const QString& path, const std::vector<PageSetup>& pages) {
    TdtpDocument doc;
    doc.SetPageCount(int(pages.size()));
    for (size_t i = 0; i < pages.size(); ++i) {
        TdtpPage* p = doc.Pages(int(i));
        p->SetPageWidth(pages[i].width);
        p->SetPageHeight(pages[i].height);
        p->SetPageColor(pages[i].color);
        if (!pages[i].photo.isEmpty()) AddPhoto(doc, p, pages[i].photo);
    }
    SaveProjectFile(doc, Path(path), nullptr);
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

inline QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// The interface colour as a Qt colour.
inline QRgb ToRgb(TColor c) {
    uint32_t v = uint32_t(c);
    return qRgb(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

} // namespace orlenza::test
