#pragma once
// The smaller windows around the editor, installed into the main window:
// the floating image and text bars, the histogram window (Tools >
// Histogram), the full-screen slide show (View > Slide Show, and Ctrl+Alt
// with a key on the library's thumbnails). Each is made once and reused.
#include <QObject>
#include <QPointer>

namespace orlenza {

class TfrmMain;
class TFloatingBars;
class TfmHistogram;
class Tslideshow1;

class TToolWindows : public QObject {
    Q_OBJECT
public:
    // Makes the windows and their commands; the main window owns the result.
    static TToolWindows* Install(TfrmMain& main);
    TFloatingBars* Bars() const { return FBars; }
    TfmHistogram* Histogram() const { return FHistogram; }
    Tslideshow1* SlideShow() const { return FSlideShow; }
    void ApplyLanguage();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TToolWindows(TfrmMain& main);
    TfrmMain& FMain;
    TFloatingBars* FBars = nullptr;
    TfmHistogram* FHistogram = nullptr;
    Tslideshow1* FSlideShow = nullptr;
};

} // namespace orlenza
