// Printing a page in bands onto a printer target, image files, screen images
// of the page, thumbnails, and the document's print jobs.
#include "base/error.h"
#include "base/numbers.h"
#include "core/document.h"
#include "core/page.h"
#include "core/render.h"
#include "raster/bitmaputils.h"
#include "raster/blend.h"
#include "raster/resample.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace orlenza {

// ---------------------------------------------------------------- targets

void TBitmapPrinterTarget::DrawBand(TBitmap32& band, const TRect& target) {
    // Nothing is drawn for an empty band or an empty target. When the band already has the
    // target's size it is copied pixel for pixel to the target's top-left corner, with no
    // resampling.
    if (band.Empty() || target.IsEmpty()) return;
    if (band.Width() == target.Width() && band.Height() == target.Height()) {
        CopyRect(&FBitmap, target.Left, target.Top, &band, band.BoundsRect());
        return;
    }
    // Opaque mode makes the band's pixels replace what lies under the target rather than blend
    // with it. The linear filter smooths the stretch whenever the band and target sizes differ.
    band.SetDrawMode(dmOpaque);
    band.SetStretchFilter(sfLinear);
    StretchDraw(&FBitmap, target, FBitmap.BoundsRect(), &band, band.BoundsRect());
}

// Returns the string itself, not a flag; callers compare it. Only ASCII a to z are raised to
// capitals, so "PostScript" becomes "POSTSCRIPT", and a target that reports nothing yields an
// empty string.
std::string IsPostScriptPrinter(const IPrinterTarget& target) {
    std::string t = target.Technology();
    for (char& c : t)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return t;
}

// ---------------------------------------------------------------- bands

void ForEachPrintBand(const TRect& source, const TRect& target, int64_t limit,
                      const std::function<void(const TPrintBand&)>& fn) {
    // An empty source calls fn never. A zero or negative limit is raised to 1, so it splits down
    // to single pixels.
    if (source.IsEmpty()) return;
    limit = std::max<int64_t>(limit, 1);
    // An explicit stack replaces recursion. Example: a 4000 x 3000 source is 12,000,000 pixels,
    // above kPrintBandLimit; it is wider than tall, so it is cut at x = 2000 into two 2000 x 3000
    // bands of 6,000,000 pixels, with progress 0 to 0.5 and 0.5 to 1.
    std::vector<TPrintBand> stack;
    stack.push_back({source, target, 0.0, 1.0});
    while (!stack.empty()) {
        TPrintBand b = stack.back();
        stack.pop_back();
        int sw = b.Source.Width(), sh = b.Source.Height();
        if (int64_t(sw) * sh <= limit || (sw <= 1 && sh <= 1)) {
            fn(b);
            continue;
        }
        TPrintBand first = b, second = b;
        double mid = (b.ProgressStart + b.ProgressEnd) / 2;
        first.ProgressEnd = mid;
        second.ProgressStart = mid;
        if (sw > sh) {
            // The target is halved by its own width, so each target half stays paired with its
            // source half. With an odd width the first half is the smaller: sw = 5 gives 2 and 3.
            int sx = b.Source.Left + sw / 2, tx = b.Target.Left + b.Target.Width() / 2;
            first.Source.Right = second.Source.Left = sx;
            first.Target.Right = second.Target.Left = tx;
        } else {
            int sy = b.Source.Top + sh / 2, ty = b.Target.Top + b.Target.Height() / 2;
            first.Source.Bottom = second.Source.Top = sy;
            first.Target.Bottom = second.Target.Top = ty;
        }
        // The second half is pushed first so the first half is popped next, which keeps bands in
        // left-to-right, top-to-bottom order.
        stack.push_back(second);
        stack.push_back(first);
    }
}

// ---------------------------------------------------------------- page printing

namespace {
// The mode picks the band limit and the progress reported. pmPrint stops on an abort and reports
// print progress, pmFile reports creation progress, and pmFileS reports none.
enum TPrintMode { pmPrint, pmFile, pmFileS };

// Brackets BeginPrinting and EndPrinting on the document, so EndPrinting runs on every return and
// on exceptions; a null document is skipped. Copying is deleted so the pair cannot run twice.
class TPrintingGuard {
public:
    explicit TPrintingGuard(TdtpDocument* d) : FD(d) {
        if (FD) FD->BeginPrinting();
    }
    ~TPrintingGuard() {
        if (FD) FD->EndPrinting();
    }
    TPrintingGuard(const TPrintingGuard&) = delete;
    TPrintingGuard& operator=(const TPrintingGuard&) = delete;

private:
    TdtpDocument* FD;
};
} // namespace

void TdtpPage::Print(IPrinterTarget& canvas, const TRect& rect, float resolution, int rotation, bool mirrored,
                     bool flipped) {
    PrintBands(canvas, rect, resolution, rotation, mirrored, flipped, pmPrint);
}

void TdtpPage::PrintFast(IPrinterTarget& canvas, const TRect& rect, int rotation, bool mirrored, bool flipped) {
    // Uses a fixed resolution instead of the caller's.
    Print(canvas, rect, 5.905512f, rotation, mirrored, flipped);
}

void TdtpPage::PrintToFile(IPrinterTarget& canvas, const TRect& rect, float resolution, int rotation, bool mirrored,
                           bool flipped) {
    PrintBands(canvas, rect, resolution, rotation, mirrored, flipped, pmFile);
}

void TdtpPage::PrintToFileS(IPrinterTarget& canvas, const TRect& rect, float resolution, int rotation,
                            bool mirrored, bool flipped) {
    PrintBands(canvas, rect, resolution, rotation, mirrored, flipped, pmFileS);
}

void TdtpPage::PrintBands(IPrinterTarget& canvas, const TRect& rect, float resolution, int rotation, bool mirrored,
                          bool flipped, int mode) {
    LoadPageAsNeeded();
    TdtpDocument* doc = FDocument;
    TPrintingGuard printing(doc);
    // Turned straight for printing: not an edit (no undo, not modified).
    StoreAngle(0);
    // Normalises rotation to 0..3, so -1 becomes 3 and 5 becomes 1. For quarter turns the target's
    // width and height are swapped: the page is laid out unrotated, and each band is turned into
    // place afterwards.
    rotation = ((rotation % 4) + 4) % 4;
    const bool turned = rotation == 1 || rotation == 3;
    TRect t = rect;
    if (turned) t = TRect(rect.Left, rect.Top, rect.Left + rect.Height(), rect.Top + rect.Width());
    double W = FDocWidth, H = FDocHeight;
    if (!(W > 0) || !(H > 0) || t.IsEmpty()) return;
    // s is the largest scale that fits the page into t: a 210 x 297 page in a 2100 x 2970 target
    // gives s = 10. A resolution of 0 renders at s, so source and target pixels coincide and no
    // stretch is needed.
    double s = std::min(double(t.Height()) / H, double(t.Width()) / W);
    double R = resolution == 0 ? s : double(resolution);
    if (!(s > 0) || !std::isfinite(s) || !(R > 0) || !std::isfinite(R)) return;
    // The scaled page is centred in t, with the leftover space split evenly on both sides.
    int tw = RoundInt(s * W), th = RoundInt(s * H);
    TRect target(t.Left + (t.Width() - tw) / 2, t.Top + (t.Height() - th) / 2, 0, 0);
    target.Right = target.Left + tw;
    target.Bottom = target.Top + th;
    // The rendered page must be at least one pixel and at most INT_MAX / 2 per side, so rectangle
    // arithmetic on it cannot overflow.
    double sw = std::round(R * W), sh = std::round(R * H);
    if (!(sw >= 1) || !(sh >= 1) || sw > INT_MAX / 2 || sh > INT_MAX / 2) return;
    TRect source(0, 0, RoundInt(R * W), RoundInt(R * H));
    // For pmFileS the limit grows with the square of the target scale and is capped at 1e12; s =
    // 10 gives 30,000 pixels.
    int64_t limit = mode == pmPrint  ? kPrintBandLimit
                    : mode == pmFile ? kPrintToFileBandLimit
                                     : int64_t(std::min(s * s * 300, 1e12));
    // Without a document, a printer context is built by hand with the same resolution settings.
    TDeviceContext dc = doc ? doc->PrinterDeviceContext(float(R)) : TDeviceContext();
    if (!doc) {
        dc.DeviceType = dtPrinter;
        dc.ActualDpm = dc.CacheDpm = float(R);
        dc.ForceResolution = true;
    }
    // The page's own colour, at zero alpha, replaces the context's background, which the document
    // takes from its current page.
    dc.Background = SetAlpha(Color32(PageColor()), 0);
    const TColor32 pageColour = Color32(PageColor());
    // Blank bands may be skipped only when printing to a printer with a document that asks for
    // optimized printing.
    const bool optimized = mode == pmPrint && doc && doc->OptimizedPrinting();
    const int count = doc ? doc->ProgressCount() : 0, total = doc ? doc->ProgressTotal() : 0;
    const int64_t targetArea = int64_t(tw) * th;
    // After a quarter turn, a horizontal mirror on the sheet is a vertical one in the unrotated
    // layout, so the two flags swap roles.
    const bool mx = turned ? flipped : mirrored, my = turned ? mirrored : flipped;
    const int L = t.Left, T = t.Top, Rr = t.Right, B = t.Bottom;

    ForEachPrintBand(source, target, limit, [&](const TPrintBand& b) {
        // Once the printer stops accepting bands, each remaining band returns at once, with no
        // rendering and no progress.
        if (mode == pmPrint && (!canvas.Printing() || canvas.Aborted())) return;
        TBitmap32 band(b.Source.Width(), b.Source.Height());
        // Dividing source pixels by R gives the band's rectangle in page units.
        TFloatRect r(float(b.Source.Left / R), float(b.Source.Top / R), float(b.Source.Right / R),
                     float(b.Source.Bottom / R));
        Render(band, r, true, dc);
        // A blank band is left out only where it is blank paper: a coloured
        // page must still print its colour.
        bool send = !(optimized && pageColour == 0xFFFFFFFFu && IsUniformColor(&band, pageColour));
        if (send) {
            // The band's pixels are turned and reflected in place, matching the position computed
            // for them below.
            if (rotation == 1) RotateLeft90(&band);
            else if (rotation == 2) Rotate180(&band);
            else if (rotation == 3) RotateRight90(&band);
            if (mirrored) MirrorBits(&band);
            if (flipped) FlipBits(&band);
            int bl = b.Target.Left, bt = b.Target.Top, bw = b.Target.Width(), bh = b.Target.Height();
            // Reflects the band within t: with L = 0 and Rr = 100, a band at 10 that is 20 wide
            // moves to 70.
            if (mx) bl = L + (Rr - bl - bw);
            if (my) bt = T + (B - bt - bh);
            TRect dest;
            switch (rotation) {
            case 0: dest = TRect(bl, bt, bl + bw, bt + bh); break;
            case 1: {
                // For a quarter turn, the band's distance from the top becomes x and its distance
                // from the right becomes y, and width and height swap. With t = (0,0,100,50), a
                // band at (0,0) of 100 x 25 lands at (0,0,25,100).
                int x = L + (bt - T), y = T + (Rr - bl - bw);
                dest = TRect(x, y, x + bh, y + bw);
                break;
            }
            case 2: {
                int x = L + (Rr - bl - bw), y = T + (B - bt - bh);
                dest = TRect(x, y, x + bw, y + bh);
                break;
            }
            default: {
                int x = L + (B - bt - bh), y = T + (bl - L);
                dest = TRect(x, y, x + bh, y + bw);
                break;
            }
            }
            canvas.DrawBand(band, dest);
        }
        // Printer progress for page count of total is (count - 1 + ProgressEnd) / total: page 2 of
        // 4, half done, gives 0.375. File progress is scaled to the target's pixel area, clamped
        // to INT_MAX.
        if (!doc) return;
        if (mode == pmPrint) {
            if (total > 0)
                doc->DoProgress(ptPrint, count, total, float((b.ProgressEnd + count - 1) / double(total)));
        } else if (mode == pmFile) {
            int area = int(std::min<int64_t>(targetArea, INT_MAX));
            doc->DoProgress(ptCreate, RoundInt(b.ProgressEnd * area), area, float(b.ProgressEnd));
        }
    });
}

// Renders the whole page in full-width strips of limit / width rows, clamped to 1 .. height, and
// passes fn each strip with its top row. Width 1000, height 2500 and limit 988,000 give strips at
// 0, 988 and 1976, the last 524 rows. The strip bitmap is reused between calls.
void TdtpPage::RenderStrips(float resolution, TDeviceType deviceType, int64_t limit,
                            const std::function<void(const TBitmap32&, int)>& fn) {
    LoadPageAsNeeded();
    TdtpDocument* doc = FDocument;
    TPrintingGuard printing(doc);
    StoreAngle(0);
    double R = resolution, W = FDocWidth, H = FDocHeight;
    if (!(R > 0) || !std::isfinite(R) || !(W > 0) || !(H > 0)) return;
    double fw = std::round(R * W), fh = std::round(R * H);
    if (!(fw >= 1) || !(fh >= 1) || fw > INT_MAX / 2 || fh > INT_MAX / 2) return;
    int width = int(fw), height = int(fh);
    TDeviceContext dc = doc ? doc->PrinterDeviceContext(resolution) : TDeviceContext();
    if (!doc) {
        dc.ActualDpm = dc.CacheDpm = resolution;
        dc.ForceResolution = true;
    }
    dc.DeviceType = deviceType;
    dc.Background = SetAlpha(Color32(PageColor()), 0);
    int rows = int(std::clamp<int64_t>(std::max<int64_t>(limit, 1) / width, 1, height));
    TBitmap32 strip;
    for (int y = 0; y < height; y += rows) {
        int n = std::min(rows, height - y);
        strip.SetSize(width, n);
        // Cleared each time because the bitmap is reused, and the last strip may be shorter.
        strip.Clear(0);
        Render(strip, TFloatRect(0, float(y / R), float(width / R), float((y + n) / R)), true, dc);
        fn(strip, y);
    }
}

// ---------------------------------------------------------------- screen images and thumbnails

void TdtpPage::PrintScreen(TBitmap32& canvas, const TRect& rect, bool preserveAspect, float maxRes) {
    if (canvas.Empty() || rect.IsEmpty()) return;
    LoadPageAsNeeded();
    TdtpDocument* doc = FDocument;
    TPrintingGuard printing(doc);
    double W = FDocWidth, H = FDocHeight;
    if (!(W > 0) || !(H > 0)) return;
    TDeviceContext dc;
    if (doc) {
        dc = doc->ScreenImageDeviceContext(maxRes);
        doc->SetDevice(dtPrinter);
    } else {
        dc.DeviceType = dtPrinter;
        dc.ActualDpm = kDefaultDpm;
        dc.CacheDpm = (maxRes > 0 && maxRes < kDefaultDpm) ? maxRes : kDefaultDpm;
    }
    dc.Background = SetAlpha(Color32(PageColor()), 0);
    TRect t = rect;
    // Fits the page into rect, keeping its shape, at least one pixel each way, and centres it.
    if (preserveAspect) {
        double k = std::min(t.Width() / W, t.Height() / H);
        int w = std::max(1, RoundInt(k * W)), h = std::max(1, RoundInt(k * H));
        t = TRect(rect.Left + (rect.Width() - w) / 2, rect.Top + (rect.Height() - h) / 2, 0, 0);
        t.Right = t.Left + w;
        t.Bottom = t.Top + h;
    }
    // The page is rendered at the resolution its caches are made for, and no
    // finer than twice the target's scale: a finer bitmap would only be
    // resampled down again (a thumbnail needs a few thousand pixels, not
    // millions).
    double R = std::min(double(dc.CacheDpm), 2 * std::max(t.Width() / W, t.Height() / H));
    if (!(R > 0)) return;
    // A page bitmap above kMaxBitmapPixels is not drawn at all.
    int bw = std::max(1, RoundInt(R * W)), bh = std::max(1, RoundInt(R * H));
    if (int64_t(bw) * bh > kMaxBitmapPixels) return;
    TBitmap32 page(bw, bh);
    Render(page, TFloatRect(0, 0, float(W), float(H)), true, dc);
    // A page bitmap of exactly the target's size is copied directly. Otherwise it is resampled
    // linearly to the target's size first.
    if (t.Width() == bw && t.Height() == bh) {
        CopyRect(&canvas, t.Left, t.Top, &page, page.BoundsRect());
        return;
    }
    TBitmap32 sized(t.Width(), t.Height());
    ResampleBitmap(page, sized, sfLinear);
    CopyRect(&canvas, t.Left, t.Top, &sized, sized.BoundsRect());
}

void TdtpPage::BuildThumbnail() {
    // Defaults to 80 x 60 without a document; each side is clamped to 1..4096. The modified flag
    // is cleared before drawing, so even a failed draw counts as up to date.
    int tw = FDocument ? FDocument->ThumbnailWidth() : 80, th = FDocument ? FDocument->ThumbnailHeight() : 60;
    tw = std::clamp(tw, 1, 4096);
    th = std::clamp(th, 1, 4096);
    TColor32 control = FDocument ? SetAlpha(FDocument->ControlColor(), 255) : kDefaultControlColor;
    FThumbnail.SetSize(tw, th);
    FThumbnail.Clear(control);
    FIsThumbnailModified = false;
    double W = FDocWidth, H = FDocHeight;
    if (!(W > 0) || !(H > 0)) return;
    try {
        // The page is inset by one pixel for the frame. At 2 pixels or less only the background
        // and frame are drawn.
        if (tw > 2 && th > 2) PrintScreen(FThumbnail, TRect(1, 1, tw - 1, th - 1), true, 5.905512f);
    } catch (const std::exception& e) {
        // A thumbnail is a preview: it must never stop a save.
        FThumbnail.Clear(control);
        if (FDocument) FDocument->Warning(std::string("Thumbnail not drawn: ") + e.what());
    }
    // The frame uses the full thumbnail size and is drawn even after a failure: 80 x 60 with a 210
    // x 297 page gives k ≈ 0.202, a 42 x 60 frame at x = 19.
    double k = std::min(tw / W, th / H);
    int pw = RoundInt(W * k), ph = RoundInt(H * k);
    int l = (tw - pw) / 2, tp = (th - ph) / 2;
    if (pw < 1 || ph < 1) return;
    const TColor32 black = 0xFF000000u;
    for (int x = l; x < l + pw; ++x) {
        FThumbnail.SetPixel(x, tp, black);
        FThumbnail.SetPixel(x, tp + ph - 1, black);
    }
    for (int y = tp; y < tp + ph; ++y) {
        FThumbnail.SetPixel(l, y, black);
        FThumbnail.SetPixel(l + pw - 1, y, black);
    }
}

const TBitmap32& TdtpPage::UpToDateThumbnail() {
    // Rebuilds lazily, only when the thumbnail is empty or marked modified.
    if (FThumbnail.Empty() || FIsThumbnailModified) BuildThumbnail();
    return FThumbnail;
}

// Rebuilds unconditionally, then notifies the document's page-changed handler.
void TdtpPage::UpdateThumbnail() {
    BuildThumbnail();
    if (FDocument && FDocument->OnPageChanged) FDocument->OnPageChanged(this);
}

// The height argument is ignored. The height follows the page's shape: width 100 on a 210 x 297
// page gives 141 rows. Printing at resolution 0 onto a white bitmap makes each band match its
// target, so bands are copied, not stretched. Any failure returns null.
std::unique_ptr<TBitmap32> TdtpPage::GetThumbNail24Bit(int width, int /*height*/) {
    double W = FDocWidth, H = FDocHeight;
    if (width <= 0 || !(W > 0) || !(H > 0)) return nullptr;
    double hh = std::round(H / W * width);
    if (!(hh >= 1)) hh = 1;
    if (double(width) * hh > double(kMaxBitmapPixels)) return nullptr;
    try {
        auto b = std::make_unique<TBitmap32>(width, int(hh));
        b->Clear(0xFFFFFFFFu);
        TBitmapPrinterTarget target(*b);
        Print(target, b->BoundsRect(), 0, 0, false, false);
        return b;
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

void TdtpDocument::UpdatePageThumbnail(TdtpPage* page) {
    if (!page) return;
    page->UpdateThumbnail();
}

// ---------------------------------------------------------------- print jobs

void TdtpDocument::PrintSelection(IPrinterTarget& printer, const std::vector<int>& pageIndexes) {
    // Progress starts at 0 of n before BeginDoc. An abort stops the loop before the next page.
    CheckNotWorking();
    TWorkingGuard working(*this);
    int n = int(pageIndexes.size());
    DoProgress(ptPrint, 0, n, 0);
    printer.BeginDoc();
    for (int k = 0; k < n; ++k) {
        if (printer.Aborted()) break;
        DoProgress(ptPrint, k + 1, n, float(k) / float(n));
        if (TdtpPage* page = Pages(pageIndexes[size_t(k)])) {
            page->LoadPageAsNeeded();
            TPoint size = printer.PhysicalSize(), off = printer.PhysicalOffset();
            // The target covers the whole physical sheet in coordinates relative to the printable
            // area, so the page is centred on the sheet.
            TRect target(-off.X, -off.Y, size.X - off.X, size.Y - off.Y);
            double w = target.Width(), h = target.Height(), pw = page->DocWidth(), ph = page->DocHeight();
            // Turns the page when that fits it larger. A 297 x 210 page on a 2100 x 2970 sheet
            // fits at 10 turned but only at about 7.07 upright, so rotation is 1.
            int rotation = std::min(w / ph, h / pw) > std::min(h / ph, w / pw) ? 1 : 0;
            page->Print(printer, target, PrinterDpm(), rotation, false, false);
        }
        // NewPage is called only between pages, never after the last. EndDoc is skipped after an
        // abort, but final progress n of n is always reported.
        if (k + 1 < n && !printer.Aborted()) {
            printer.NewPage();
            DoProgress(ptPrint, k + 1, n, float(k + 1) / float(n));
        }
    }
    if (!printer.Aborted()) printer.EndDoc();
    DoProgress(ptPrint, n, n, 1);
}

// A count of zero or less gives an empty list, yet the job still begins and ends.
void TdtpDocument::Print(IPrinterTarget& printer, int start, int count) {
    std::vector<int> list;
    for (int i = 0; i < count; ++i) list.push_back(start + i);
    PrintSelection(printer, list);
}

void TdtpDocument::Print(IPrinterTarget& printer) { Print(printer, 0, PageCount()); }

// A page not in this document prints nothing.
void TdtpDocument::Print(IPrinterTarget& printer, TdtpPage* page) {
    int i = PageIndexOf(page);
    if (i >= 0) Print(printer, i, 1);
}

} // namespace orlenza
