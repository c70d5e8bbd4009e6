/*
 * Watches photo resolution and lays out photos for the main window. It draws a warning badge on
 * each low or poor photo of the current page through the view's overlay hook, puts a status-bar
 * note for the selected photo, and asks before an export that contains weak photos. It adds three
 * layout actions that arrange photos on the current page. After a project opens, it offers to
 * relink missing photos, first through the catalogue and then one file at a time. Image sizes are
 * cached per photo in FSizes and shared by the badges, status, export check and layout; the cache
 * is cleared when a project opens or photos are relinked.
 */
#include "ui/photo_commands.h"

#include "core/catalogue.h"
#include "core/document.h"
#include "core/language.h"
#include "core/page.h"
#include "shapes/bitmap_shape.h"
#include "ui/document_view.h"
#include "ui/export_commands.h"
#include "ui/frm_main.h"

#include <QAction>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orlenza {

namespace {

// Rounds to the nearest whole number (half away from zero), so 72.5 gives "73".
std::string Num(double v) { return std::to_string(int(std::lround(v))); }

// The photo's outline on the screen (logical pixels of the view).
QRectF ScreenBounds(const TdtpShape& s, double dpr) {
    // All four corners are mapped because a rotated shape's screen outline is the bounding box of
    // every corner, not just two of them.
    const float w = s.DocWidth(), h = s.DocHeight();
    const TFloatPoint corners[4] = {s.ShapeToScreen({0, 0}), s.ShapeToScreen({w, 0}), s.ShapeToScreen({0, h}),
                                    s.ShapeToScreen({w, h})};
    double l = corners[0].X, t = corners[0].Y, r = l, b = t;
    for (const TFloatPoint& c : corners) {
        l = std::min(l, double(c.X));
        r = std::max(r, double(c.X));
        t = std::min(t, double(c.Y));
        b = std::max(b, double(c.Y));
    }
    // Divides by the device pixel ratio: with ratio 2, a 200-pixel-wide device box becomes 100
    // logical pixels.
    return QRectF(l / dpr, t / dpr, (r - l) / dpr, (b - t) / dpr);
}

// Only the low and poor verdicts count as weak.
bool Weak(const TPhotoResolution& r) { return r.Verdict == rvLow || r.Verdict == rvPoor; }

} // namespace

// Parented to the main window, which therefore owns and deletes it.
TPhotoCommands* TPhotoCommands::Install(TfrmMain& main) { return new TPhotoCommands(main); }

TPhotoCommands::TPhotoCommands(TfrmMain& main) : QObject(&main), FMain(main) {
    setObjectName("PhotoCommands");
    if (DocumentView* view = main.View()) {
        view->PaintOverlayHook = [this](QPainter& p) { PaintBadges(p); };
    }
    if (TExportCommands* exp = main.Export()) exp->ConfirmOutput = [this](int page) { return ConfirmOutput(page); };

    auto add = [&](const char* name, const char* caption, auto fn) {
        auto* a = new QAction(caption, &main);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, fn);
        main.AddCommand("Arrange1", a);
        return a;
    };
    FLayoutFit = add("acAutoLayout", "Auto Layout", [this] { AutoLayout(almFit, false); });
    FLayoutFill = add("acAutoLayoutFill", "Auto Layout, Filled", [this] { AutoLayout(almFill, false); });
    FShuffle = add("acShuffleLayout", "Shuffle Layout", [this] { AutoLayout(FLastMode, true); });

    TdtpDocument& doc = main.Document();
    // A missing file is not asked for where it is needed (each load and
    // each repaint of its photo would ask again): the relink offer after a
    // project opens covers them all in one question and asks for the rest
    // one by one; until found, such a photo shows its placeholder.
    doc.OnLocateFilename = [](std::string&) {};
    FSubs.push_back(doc.OnSelectionChanged.Subscribe([this] { ScheduleStatus(); }));
    FSubs.push_back(doc.OnFocusShape.Subscribe([this](TdtpShape*) { ScheduleStatus(); }));
    // A project that opens with missing photos: the offer comes once the
    // window shows it.
    connect(&main, &TfrmMain::projectOpened, this, [this] {
        // Cached sizes belong to the previous project's photos. The zero-delay timer runs the
        // offer once control returns to the event loop.
        FSizes.clear();
        QTimer::singleShot(0, this, [this] { OfferRelink(); });
    });
}

TPhotoCommands::~TPhotoCommands() {
    // Unhooks both callbacks so the view and document stop calling into a destroyed object.
    if (DocumentView* view = FMain.View()) view->PaintOverlayHook = nullptr;
    FMain.Document().OnLocateFilename = nullptr;
}

bool TPhotoCommands::AskToLocate(std::string& name) {
    DocumentView* view = FMain.View();
    if (!view) return false;
    const size_t slash = name.find_last_of("/\\");
    // Keeps only the file name for the question: "C:\pics\a.jpg" or "/pics/a.jpg" gives "a.jpg".
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (view->Ask(FormatLng(FMain.Languages().Text("strLocateFile"), {base}), mtWarning, mbYesNo) != mrYes)
        return false;
    // The dialog starts at the old name, and the caller's name changes only when a file is picked.
    std::string picked = name;
    TdtpDocument& doc = FMain.Document();
    if (!view->OpenPictureDialog(picked, doc.PictureFileFilter ? doc.PictureFileFilter() : std::string())) return false;
    name = picked;
    return true;
}

QString TPhotoCommands::Text(const char* constant) const { return FMain.Languages().QText(constant); }

TResolutionLimits TPhotoCommands::Limits() const {
    const TAppSettings& s = const_cast<TfrmMain&>(FMain).Settings();
    // The poor threshold is capped at the low one: low 200 with poor 250 hands over 200 for both.
    return TResolutionLimits{s.LowResolutionDpi, std::min(s.PoorResolutionDpi, s.LowResolutionDpi)};
}

TPoint TPhotoCommands::ImageSizeOf(TdtpBitmapShape& photo) {
    TdtpBitmapResource& image = photo.Image();
    TSizeEntry& e = FSizes[photo.SessionRef()];
    // Re-reads the size only when the resource's change count has moved. A read that throws is
    // cached as 0 × 0 until the image changes, and AutoLayout skips such photos.
    if (e.Change != image.ChangeCount() + 1) {
        try {
            e.Size = image.ImageSize();
        } catch (const std::exception&) {
            e.Size = TPoint(0, 0);
        }
        // Stored one higher, so that an entry just made never looks current.
        e.Change = image.ChangeCount() + 1;
    }
    return e.Size;
}

std::vector<TPhotoResolution> TPhotoCommands::PagePhotos(TdtpPage& page) {
    return CheckPagePhotos(page, page.PageIndex(), Limits(), [this](TdtpBitmapShape& s) { return ImageSizeOf(s); });
}

std::vector<TPhotoCommands::TBadge> TPhotoCommands::Badges() {
    std::vector<TBadge> out;
    DocumentView* view = FMain.View();
    TdtpPage* page = FMain.Document().CurrentPage();
    if (!view || !page || !page->IsLoaded()) return out;
    const double dpr = view->Dpr();
    QFont f = view->font();
    f.setBold(true);
    // A bold font at 85% of the view's font, never under 7 points; PaintBadges builds the same
    // font so text and box sizes agree.
    f.setPointSizeF(std::max(7.0, f.pointSizeF() * 0.85));
    const QFontMetrics fm(f);
    for (const TPhotoResolution& r : PagePhotos(*page)) {
        if (!Weak(r) || !r.Photo->Visible()) continue;
        const QRectF shape = ScreenBounds(*r.Photo, dpr);
        const QString text = QString::fromStdString(FormatLng(FMain.Languages().Text("strLowResBadge"), {Num(r.Dpi)}));
        const double w = fm.horizontalAdvance(text) + 10, h = fm.height() + 4;
        // Inside the photo's top right corner, while the photo is large
        // enough on the screen to hold it; else just outside that corner.
        QRectF badge(shape.right() - w - 4, shape.top() + 4, w, h);
        // Example: photo right edge 300, top 50, badge 40 × 18 gives a badge at (256, 54). A photo
        // narrower than 48 or shorter than 26 puts it at (302, 50).
        if (shape.width() < w + 8 || shape.height() < h + 8) badge.moveTopLeft(QPointF(shape.right() + 2, shape.top()));
        out.push_back({badge, r.Verdict, int(std::lround(r.Dpi))});
    }
    return out;
}

void TPhotoCommands::PaintBadges(QPainter& p) {
    const std::vector<TBadge> badges = Badges();
    if (badges.empty()) return;
    DocumentView* view = FMain.View();
    QFont f = view->font();
    f.setBold(true);
    f.setPointSizeF(std::max(7.0, f.pointSizeF() * 0.85));
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setFont(f);
    for (const TBadge& b : badges) {
        // Poor photos get red badges and low ones orange, both slightly transparent.
        const QColor fill = b.Verdict == rvPoor ? QColor(200, 30, 30, 230) : QColor(235, 150, 0, 230);
        QPainterPath path;
        path.addRoundedRect(b.Rect, 4, 4);
        p.fillPath(path, fill);
        p.setPen(QPen(QColor(255, 255, 255, 200), 1));
        p.drawPath(path);
        p.setPen(Qt::white);
        p.drawText(b.Rect, Qt::AlignCenter,
                   QString::fromStdString(FormatLng(FMain.Languages().Text("strLowResBadge"), {std::to_string(b.Dpi)})));
    }
    p.restore();
}

QString TPhotoCommands::SelectionStatus() {
    TdtpDocument& doc = FMain.Document();
    // A single selection wins; otherwise the focused shape is checked.
    TdtpShape* s = doc.SelectionCount() == 1 ? doc.Selection(0) : doc.FocusedShape();
    auto* photo = dynamic_cast<TdtpBitmapShape*>(s);
    if (!photo || !IsCheckedPhoto(*photo)) return {};
    const TPhotoResolution r = MeasurePhoto(*photo, Limits(), ImageSizeOf(*photo));
    if (!Weak(r)) return {};
    const std::string name = r.Name.empty() ? FMain.Languages().Text("strLowResUnnamed") : r.Name;
    return QString::fromStdString(FormatLng(FMain.Languages().Text("strLowResStatus"),
                                            {name, Num(r.Dpi),
                                             FMain.Languages().Text(r.Verdict == rvPoor ? "strLowResPoor"
                                                                                        : "strLowResLow")}));
}

void TPhotoCommands::ScheduleStatus() {
    // Never inside the document's event: the status bar lets paint events run.
    if (FStatusPending) return;
    FStatusPending = true;
    QTimer::singleShot(0, this, [this] {
        FStatusPending = false;
        try {
            const QString text = SelectionStatus();
            // A word on a photo no longer selected goes; other news stays.
            if (!text.isEmpty() || (!FLastStatus.isEmpty() && FMain.StatusText() == FLastStatus))
                FMain.SetStatusText(text);
            FLastStatus = text;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "orlenza: photo check: %s\n", e.what());
        }
    });
}

bool TPhotoCommands::ConfirmOutput(int pageIndex) {
    TdtpDocument& doc = FMain.Document();
    std::vector<TPhotoResolution> weak;
    try {
        for (int p = 0; p < doc.PageCount(); ++p) {
            // A negative page index checks every page; otherwise only that one.
            if (pageIndex >= 0 && p != pageIndex) continue;
            for (TPhotoResolution& r : PagePhotos(*doc.Pages(p)))
                if (Weak(r)) weak.push_back(r);
        }
    } catch (const std::exception& e) {
        // A page that cannot be read fails the export itself, with its message.
        std::fprintf(stderr, "orlenza: photo check: %s\n", e.what());
        return true;
    }
    if (weak.empty()) return true;
    const TLanguages& l = FMain.Languages();
    std::string lines;
    // At most 12 weak photos are named; with 15, a thirteenth line says 3 more.
    const size_t shown = std::min<size_t>(weak.size(), 12);
    for (size_t i = 0; i < shown; ++i) {
        const TPhotoResolution& r = weak[i];
        const std::string name = r.Name.empty() ? l.Text("strLowResUnnamed") : r.Name;
        lines += FormatLng(l.Text("strLowResLine"), {std::to_string(r.Page + 1), name, Num(r.Dpi),
                                                     l.Text(r.Verdict == rvPoor ? "strLowResPoor" : "strLowResLow")}) +
                 "\n";
    }
    if (weak.size() > shown) lines += FormatLng(l.Text("strLowResMore"), {std::to_string(weak.size() - shown)}) + "\n";
    // The export goes ahead only on a yes.
    const std::string question = FormatLng(l.Text("strLowResQuestion"), {Num(Limits().WarnDpi), lines});
    return FMain.AskYesNo(QString::fromStdString(question));
}

void TPhotoCommands::AutoLayout(TAutoLayoutMode mode, bool shuffle) {
    TdtpDocument& doc = FMain.Document();
    TdtpPage* page = doc.CurrentPage();
    if (!page) return;
    std::vector<TdtpCropBitmap*> photos;
    for (int i = 0; i < doc.SelectionCount(); ++i) {
        auto* s = dynamic_cast<TdtpCropBitmap*>(doc.Selection(i));
        // Only movable, resizable photos of the current page whose image size could be read take
        // part.
        if (s && s->Parent() == page && s->Kind() == skPhoto && s->AllowMove() && s->AllowResize() &&
            ImageSizeOf(*s).X > 0)
            photos.push_back(s);
    }
    // With fewer than two usable photos selected, the page's own photos are laid out instead.
    if (photos.size() < 2) photos = PagePhotosForLayout(*page);
    if (photos.empty()) {
        FMain.SetStatusText(Text("strAutoLayoutNone"));
        return;
    }
    TAutoLayoutOptions o;
    // The page's margins where it has some, else 10 mm.
    const double margin = std::max({page->MarginLeft(), page->MarginTop(), page->MarginRight(), page->MarginBottom()});
    o.Margin = margin > 0 ? margin : 10;
    o.Gap = 5;
    o.Mode = mode;
    o.MinDpi = Limits().WarnDpi;
    // Plain layouts reset the seed to 0 so they repeat; each shuffle steps it and reuses the mode
    // of the last layout.
    FSeed = shuffle ? FSeed + 1 : 0;
    o.Seed = FSeed;
    FLastMode = mode;
    try {
        const TAutoLayoutResult r = ApplyAutoLayout(*page, photos, o);
        doc.Repaint();
        FMain.RefreshAll();
        FMain.SetStatusText(QString::fromStdString(FormatLng(FMain.Languages().Text("strAutoLayoutDone"),
                                                             {std::to_string(photos.size()), Num(r.Fill * 100)})));
    } catch (const std::exception& e) {
        FMain.SetStatusText(QString::fromStdString(e.what()));
    }
}

int TPhotoCommands::OfferRelink() {
    TdtpDocument& doc = FMain.Document();
    std::vector<TMissingPhoto> missing;
    try {
        // Every page is looked at; their external photos are read when shown.
        const bool defer = doc.DeferExternalStreams();
        // The previous deferral setting is put back on both the normal and the throwing path.
        doc.SetDeferExternalStreams(true);
        try {
            missing = FindMissingPhotos(doc);
        } catch (...) {
            doc.SetDeferExternalStreams(defer);
            throw;
        }
        doc.SetDeferExternalStreams(defer);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orlenza: relink: %s\n", e.what());
        return 0;
    }
    if (missing.empty()) return 0;
    const TLanguages& l = FMain.Languages();
    int found = 0;
    try {
        // A catalogue failure is logged and leaves found at 0, so every photo is then asked for
        // one by one.
        if (FMain.Catalogue().IsOpen()) found = LocateMovedPhotos(missing, FMain.Catalogue());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orlenza: relink: %s\n", e.what());
    }
    int relinked = 0;
    if (found > 0) {
        std::string lines;
        int shown = 0;
        for (const TMissingPhoto& m : missing) {
            // Lists at most 12 found photos; shown keeps counting past 12, so shown - 12 is the
            // number left out.
            if (m.Found.empty() || ++shown > 12) continue;
            lines += FormatLng(l.Text("strRelinkLine"), {m.FileName, m.Found}) + "\n";
        }
        if (shown > 12) lines += FormatLng(l.Text("strLowResMore"), {std::to_string(shown - 12)}) + "\n";
        const std::string question =
            FormatLng(l.Text("strRelinkQuestion"), {std::to_string(missing.size()), std::to_string(found), lines});
        if (FMain.AskYesNo(QString::fromStdString(question))) relinked = RelinkPhotos(doc, missing);
        // When the user says no or nothing was relinked, the catalogue matches are dropped so the
        // loop below asks for each photo.
        if (relinked == 0)
            for (TMissingPhoto& m : missing) m.Found.clear();
    }
    // The rest, one by one, as a page that shows them asks.
    for (TMissingPhoto& m : missing) {
        if (!m.Found.empty()) continue;
        std::string name = m.FileName;
        // A photo is relinked only when the user picks a file that exists; a no or a cancel moves
        // on to the next one.
        if (!AskToLocate(name) || !RegularFileExists(name)) continue;
        m.Found = name;
        relinked += RelinkPhotos(doc, {m});
    }
    if (relinked == 0) {
        FMain.SetStatusText(QString::fromStdString(FormatLng(l.Text("strRelinkNone"), {std::to_string(missing.size())})));
        return 0;
    }
    // Relinked photos have new images, so their cached sizes are dropped.
    FSizes.clear();
    doc.Repaint();
    FMain.RefreshAll();
    FMain.SetStatusText(QString::fromStdString(FormatLng(l.Text("strRelinked"), {std::to_string(relinked)})));
    return relinked;
}

} // namespace orlenza
