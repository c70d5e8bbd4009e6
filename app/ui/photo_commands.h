#pragma once
// The main window's photo commands as a whole: the low-resolution mark on
// photos that print soft (a badge over the view, never in an export), the
// status bar's word on the selected photo, the question before export and
// print listing the weak photos; the automatic layout of the selected
// photos (or the page's) with its shuffle; and, after a project opens, the
// offer to relink photos whose files moved.
#include "base/event.h"
#include "core/relink.h"
#include "project/auto_layout.h"
#include "project/photo_check.h"

#include <QObject>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

class QAction;
class QPainter;

namespace orlenza {

class TfrmMain;
class TdtpPage;

class TPhotoCommands : public QObject {
    Q_OBJECT
public:
    // Made once by the main window, which owns it.
    static TPhotoCommands* Install(TfrmMain& main);
    explicit TPhotoCommands(TfrmMain& main);
    ~TPhotoCommands() override;

    // The thresholds of the settings.
    TResolutionLimits Limits() const;
    // The photos of a page with their resolution (sizes remembered per
    // photo until its picture changes).
    std::vector<TPhotoResolution> PagePhotos(TdtpPage& page);
    // The question before an export or print of a page (-1: all pages):
    // true when no photo is weak or the user goes on.
    bool ConfirmOutput(int page);
    // The status bar's text for the selected photo when it prints soft, else "".
    QString SelectionStatus();

    // Lays out the selected photos (two or more), else every photo of the
    // current page; shuffle tries the next arrangement in the last mode.
    void AutoLayout(TAutoLayoutMode mode, bool shuffle);
    // Looks the project's missing photos up in the catalogue and offers the
    // ones found for relinking; returns how many were relinked.
    int OfferRelink();

    // Where the badges are drawn (logical pixels of the view), for tests.
    struct TBadge {
        QRectF Rect;
        TResolutionVerdict Verdict;
        int Dpi;
    };
    std::vector<TBadge> Badges();

private:
    void PaintBadges(QPainter& p);
    // The question for one missing file and the file dialog; true with the
    // file picked in name.
    bool AskToLocate(std::string& name);
    void ScheduleStatus();
    TPoint ImageSizeOf(TdtpBitmapShape& photo);
    QString Text(const char* constant) const;

    TfrmMain& FMain;
    QAction* FLayoutFit = nullptr;
    QAction* FLayoutFill = nullptr;
    QAction* FShuffle = nullptr;
    TAutoLayoutMode FLastMode = almFit;
    uint32_t FSeed = 0;
    bool FStatusPending = false;
    QString FLastStatus;
    // Image sizes by the photo's session reference, with the picture's
    // change count they were read at: reading a size parses the picture's
    // header, too slow for every repaint.
    struct TSizeEntry {
        uint64_t Change = 0;
        TPoint Size;
    };
    std::unordered_map<int, TSizeEntry> FSizes;
    std::vector<TSubscription> FSubs;
};

} // namespace orlenza
