#pragma once
// The web export window (Texport1): the current page at 300 dpi made into a
// smaller JPEG for the web. Width and height are tied by the page's aspect,
// the quality slider sets the JPEG's quality; the compressed result, its
// size in pixels and in bytes are shown, encoded again a moment after the
// last change. The page buttons step through the pages.
#include "raster/bitmap32.h"

#include <QDialog>

#include <string>

class QLabel;
class QScrollArea;
class QSlider;
class QSpinBox;
class QTimer;
class QToolButton;
class QPushButton;

namespace orlenza {

class TfrmMain;
class TExportCommands;

class Texport1 : public QDialog {
    Q_OBJECT
public:
    Texport1(TfrmMain& main, TExportCommands& commands);
    ~Texport1() override;

    // Shows the window modally; closing stores the width, height and quality.
    int Execute();

    // Renders the current page again (at the end of the fade, and when the
    // page changes).
    void BuildPreview();
    // Encodes the full image at the wanted size and quality.
    void Compress();
    // Writes the compressed image ("Zapisz"); false when cancelled or failed.
    bool Save();

    QSpinBox* WidthEdit() const { return FWidth; }
    QSpinBox* HeightEdit() const { return FHeight; }
    QSlider* QualitySlider() const { return FQuality; }
    QString CurrentSizeText() const;
    QString FileSizeText() const;
    const std::string& Compressed() const { return FCompressed; }
    int FullWidth() const { return FFull.Width(); }
    int FullHeight() const { return FFull.Height(); }

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void ApplyLanguage();
    void WidthChanged(int w);
    void HeightChanged(int h);
    void ScheduleCompress();

    TfrmMain& FMain;
    TExportCommands& FCommands;
    TBitmap32 FFull;
    std::string FCompressed;
    int FPageIndex = -1;
    bool FGuard = false; // the two edits do not trigger each other
    int FAlpha = 255;
    bool FBuilt = false;

    QSpinBox *FWidth = nullptr, *FHeight = nullptr;
    QSlider* FQuality = nullptr;
    QLabel *FQualityLabel = nullptr, *FCurrentSize = nullptr, *FFileSize = nullptr, *FImage = nullptr;
    QLabel *FWidthLabel = nullptr, *FHeightLabel = nullptr, *FQualityCaption = nullptr;
    QScrollArea* FScroll = nullptr;
    QToolButton *FPrev = nullptr, *FNext = nullptr;
    QPushButton *FSave = nullptr, *FClose = nullptr;
    QTimer *FFade = nullptr, *FDebounce = nullptr, *FPageWatch = nullptr;
};

} // namespace orlenza
