/*
 * Shows a frameless, always-on-top, full-screen window that either steps through the document's
 * pages or shows one decoded picture file. ShowPages and ShowFile choose the mode, fill FPicture
 * and call Present. In page mode, keys, mouse clicks and resizes go through GoTo and RenderPage,
 * which re-render FPicture at the window's device-pixel size. paintEvent centres FPicture on black
 * and, when there are several pages, adds a page hint. Leave drops the picture and hides the
 * window.
 */
#include "slide_show.h"

#include "core/document.h"
#include "core/language.h"
#include "core/page.h"
#include "core/render.h"
#include "images/image_codecs.h"

#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orlenza {

// Returns a null image for a missing page, a fit size below 1x1, or a page without positive size.
// The scale keeps the page's aspect: an 800x600 page in a 1920x1080 fit gives r = min(2.4, 1.8) =
// 1.8, so the image is 1440x1080.
QImage RenderPageToFit(TdtpDocument& doc, int pageIndex, QSize fit) {
    TdtpPage* page = doc.Pages(pageIndex);
    if (!page || fit.width() < 1 || fit.height() < 1) return {};
    page->LoadPageAsNeeded();
    const double w = page->DocWidth(), h = page->DocHeight();
    if (!(w > 0) || !(h > 0)) return {};
    const double r = std::min(fit.width() / w, fit.height() / h);
    // The clamp keeps rounding from giving a size of zero or one pixel over the fit.
    const int pw = std::clamp(int(std::round(w * r)), 1, fit.width()), ph = std::clamp(int(std::round(h * r)), 1, fit.height());
    QImage img(pw, ph, QImage::Format_ARGB32);
    // Rows that no strip reaches stay white.
    img.fill(Qt::white);
    // The strips are the page as an exported image shows it.
    page->RenderStrips(float(r), dtPrinter, kPrintToFileBandLimit, [&](const TBitmap32& strip, int firstRow) {
        // Each strip row goes to image row firstRow + y at 4 bytes per pixel, clipped to the
        // image's width and height.
        const int cols = std::min(strip.Width(), pw);
        for (int y = 0; y < strip.Height() && firstRow + y < ph; ++y)
            std::memcpy(img.scanLine(firstRow + y), strip.Bits() + int64_t(y) * strip.Width(), size_t(cols) * 4);
    });
    return img;
}

Tslideshow1::Tslideshow1(TdtpDocument& doc, const TLanguages& languages, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), FDoc(doc), FLang(languages) {
    setObjectName("slideshow1");
    setWindowTitle(languages.QText("slideShow"));
    setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::BlankCursor);
}

QSize Tslideshow1::TargetSize() const {
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QSize logical = isVisible() ? size() : (s ? s->size() : QSize(800, 600));
    const double dpr = s ? s->devicePixelRatio() : 1.0;
    return QSize(int(logical.width() * dpr), int(logical.height() * dpr));
}

// Covers the primary screen and takes focus so that key events reach this window.
void Tslideshow1::Present() {
    if (QScreen* s = QGuiApplication::primaryScreen()) setGeometry(s->geometry());
    showFullScreen();
    raise();
    activateWindow();
    setFocus();
    update();
}

void Tslideshow1::ShowPages(int first) {
    // With an empty document nothing is shown and the mode is unchanged.
    if (FDoc.PageCount() < 1) return;
    FPagesMode = true;
    FIndex = std::clamp(first, 0, FDoc.PageCount() - 1);
    Present();
    RenderPage();
}

bool Tslideshow1::ShowFile(const QString& fileName) {
    QFile f(fileName);
    // A picture larger than this is no library picture.
    constexpr qint64 kMaxFile = qint64(512) << 20;
    // Fails on a file that can't be opened or is over 512 MiB (1 << 29 bytes).
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFile) return false;
    const QByteArray bytes = f.readAll();
    TBitmap32 bitmap;
    try {
        TDecodeOptions o;
        // The decoder is given the target size to aim for.
        const QSize t = TargetSize();
        o.RequestWidth = t.width();
        o.RequestHeight = t.height();
        DecodeImage(TByteSpan(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())), bitmap, o,
                    QFile::encodeName(fileName).toStdString());
    } catch (const std::exception&) {
        return false;
    }
    // The mode switches only after a successful decode, so a failed file leaves the current state
    // as it was.
    FPagesMode = false;
    // copy() gives the image its own pixels, because bitmap is destroyed when the function
    // returns.
    FPicture = QImage(reinterpret_cast<const uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(),
                      QImage::Format_ARGB32)
                   .copy();
    Present();
    return true;
}

void Tslideshow1::Leave() {
    FPicture = QImage();
    hide();
}

void Tslideshow1::GoTo(int index) {
    if (!FPagesMode || FDoc.PageCount() < 1) return;
    index = std::clamp(index, 0, FDoc.PageCount() - 1);
    // The same page is not re-rendered unless the last render left FPicture null.
    if (index == FIndex && !FPicture.isNull()) return;
    FIndex = index;
    RenderPage();
}

void Tslideshow1::RenderPage() {
    try {
        // If rendering throws, the window shows plain black.
        FPicture = RenderPageToFit(FDoc, FIndex, TargetSize());
    } catch (const std::exception&) {
        FPicture = QImage();
    }
    update();
}

void Tslideshow1::resizeEvent(QResizeEvent*) {
    // The page is re-rendered at the new size so it stays sharp.
    if (FPagesMode && isVisible()) RenderPage();
}

void Tslideshow1::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (FPicture.isNull()) return;
    // Centred, scaled down to fit (a page is rendered at the screen's size already).
    const double dpr = devicePixelRatioF();
    // Dividing by the pixel ratio gives the size in logical pixels. k is at most 1, so a picture
    // is shrunk to fit but never enlarged.
    QSizeF s = QSizeF(FPicture.size()) / dpr;
    const double k = std::min({1.0, width() / std::max(1.0, s.width()), height() / std::max(1.0, s.height())});
    s *= k;
    const QRectF target((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, FPicture);
    if (FPagesMode && FDoc.PageCount() > 1) {
        p.setPen(QColor(150, 150, 150));
        // The language's pattern: its two "%d" are the page and the count.
        QString text = FLang.QText("slideHint");
        // Each pass replaces the first remaining "%d". On page 3 of 10, the first becomes 3 and
        // the second 10.
        for (int n : {FIndex + 1, FDoc.PageCount()}) {
            const int at = text.indexOf("%d");
            if (at >= 0) text.replace(at, 2, QString::number(n));
        }
        p.drawText(rect().adjusted(0, 0, -12, -8), Qt::AlignRight | Qt::AlignBottom, text);
    }
}

void Tslideshow1::keyPressEvent(QKeyEvent* e) {
    // In picture mode, presses do nothing and keyReleaseEvent decides whether to leave.
    if (!FPagesMode) return;
    switch (e->key()) {
    case Qt::Key_Escape: Leave(); break;
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Space:
    case Qt::Key_PageDown:
    case Qt::Key_Return:
    case Qt::Key_Enter: GoTo(FIndex + 1); break;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Backspace:
    case Qt::Key_PageUp: GoTo(FIndex - 1); break;
    case Qt::Key_Home: GoTo(0); break;
    case Qt::Key_End: GoTo(FDoc.PageCount() - 1); break;
    default: QWidget::keyPressEvent(e);
    }
}

void Tslideshow1::keyReleaseEvent(QKeyEvent* e) {
    // A library picture stays while Ctrl and Alt are held.
    const Qt::KeyboardModifiers m = e->modifiers();
    if (!FPagesMode && !((m & Qt::ControlModifier) && (m & Qt::AltModifier))) Leave();
}

void Tslideshow1::mousePressEvent(QMouseEvent* e) {
    // A right click goes back and any other button goes forward. GoTo clamps the index at both
    // ends.
    if (FPagesMode) GoTo(FIndex + (e->button() == Qt::RightButton ? -1 : 1));
}

} // namespace orlenza
