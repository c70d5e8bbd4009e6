#pragma once
// Small projects made by the tests themselves.
#include "core/document.h"
#include "core/page.h"
#include "core/project_file.h"

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QString>

#include <string>
#include <vector>

namespace orlenza::test {

struct PageSpec {
    float width, height;
    TColor color; // $00BBGGRR
};

inline std::string Path(const QString& p) { return QFile::encodeName(p).toStdString(); }

// Writes a project with one page per spec (each with its own colour).
inline void MakeProject(const QString& path, const std::vector<PageSpec>& pages) {
    TdtpDocument doc;
    doc.SetPageCount(int(pages.size()));
    for (size_t i = 0; i < pages.size(); ++i) {
        TdtpPage* p = doc.Pages(int(i));
        p->SetPageWidth(pages[i].width);
        p->SetPageHeight(pages[i].height);
        p->SetPageColor(pages[i].color);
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
