#pragma once
// The full-screen slide show (Tslideshow1): a borderless, always-on-top
// window on a black ground that shows either the project's pages one after
// another (View > Slide Show: arrows, space, Page Up/Down, Home and End step;
// Esc leaves) or one picture of the library (Ctrl+Alt with a key on the
// library's thumbnails; releasing the keys leaves). The window is made once
// and reused.
#include <QImage>
#include <QWidget>

#include <map>

namespace orlenza {

class TdtpDocument;
class TLanguages;

class Tslideshow1 : public QWidget {
    Q_OBJECT
public:
    Tslideshow1(TdtpDocument& doc, const TLanguages& languages, QWidget* parent = nullptr);

    // The pages from `first` (0-based), full screen.
    void ShowPages(int first);
    // One picture file, full screen, until a key is released without both
    // Ctrl and Alt held. False (nothing shown) when it cannot be read.
    bool ShowFile(const QString& fileName);
    // Clears the view and hides the window.
    void Leave();

    bool ShowingPages() const { return FPagesMode; }
    int PageIndex() const { return FIndex; }
    // The picture shown now (a page rendered to fit the screen, or the file).
    const QImage& Picture() const { return FPicture; }
    // Steps to the page index (kept within the pages).
    void GoTo(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QSize TargetSize() const;
    void RenderPage();
    void Present();

    TdtpDocument& FDoc;
    const TLanguages& FLang;
    bool FPagesMode = false;
    int FIndex = 0;
    QImage FPicture;
};

// A page drawn to fit within `fit` device pixels (its aspect kept), opaque;
// a null image for a page without a size.
QImage RenderPageToFit(TdtpDocument& doc, int pageIndex, QSize fit);

} // namespace orlenza
