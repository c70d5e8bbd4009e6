/*
 * Maps format and orientation names to button indices, writes paper lengths as captions in the
 * display unit, and rescales every page's shapes to a new paper. TPaperFormats holds the state
 * behind the paper controls: the pressed format, the orientation, the base size, the paper-box
 * rows and selection, and the labels. StartUp and RestoreFromProject raise RestoreFlag, select the
 * paper in the box, apply the saved format and then click the saved orientation, so pages are
 * resized without rescaling shapes. With RestoreFlag at 0, ApplyPaperFormat records the old page
 * sizes, resizes inside an update bracket with undo off, rescales through RescalePages and clears
 * the undo history. Every visible change ends in Changed, which calls OnChanged.
 */
#include "core/paper_formats.h"

#include "base/error.h"
#include "base/numbers.h"
#include "core/document.h"
#include "core/page.h"

#include <cmath>

namespace orlenza {

// The entry for format n sits at index n - 1, with sizes in millimetres in the first orientation.
// For example, "sformat2" is 152.4 x 101.6, which is 6 x 4 inches.
const TFixedPaper kFixedPapers[kFixedPaperCount] = {
    {"sformat1", "9 x 13", 127, 89},      {"sformat2", "10 x 15", 152.4f, 101.6f},
    {"sformat3", "13 x 18", 177.8f, 127}, {"sformat4", "15 x 21", 203, 152},
    {"sformat5", "20 x 30", 305, 203},    {"sformat6", "30 x 45", 457, 305},
};

namespace {

// Folds only ASCII letters, so any other bytes must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Rejects NaN, infinities, zero, negative values and sizes above kMaxPaperMm. Its callers use it
// before every apply and before every division by a page size.
bool SizeValid(double w, double h) {
    return std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0 && w <= kMaxPaperMm && h <= kMaxPaperMm;
}

// Undo is switched off for the whole change and on again however it ends.
struct TUndoOff {
    TdtpDocument& d;
    // The destructor turns undo back on even when an exception leaves the change.
    explicit TUndoOff(TdtpDocument& doc) : d(doc) { d.DisableUndo(); }
    ~TUndoOff() { d.EnableUndo(); }
};

struct TUpdateBracket {
    TdtpDocument& d;
    explicit TUpdateBracket(TdtpDocument& doc) : d(doc) { d.BeginUpdate(); }
    // EndUpdate may throw, but it runs here during unwinding, where an escaping exception would
    // terminate the program. So its exceptions are swallowed.
    ~TUpdateBracket() {
        try {
            d.EndUpdate();
        } catch (...) {
        }
    }
};

struct TFlagReset {
    bool& f;
    // Used as the FApplying guard, which is reset however ApplyPaperFormat ends.
    explicit TFlagReset(bool& flag) : f(flag) { f = true; }
    ~TFlagReset() { f = false; }
};

} // namespace

// Compares against the generated names 1 to 7, so "SFORMAT3" gives 3 and "sformat8" gives 0.
int PaperFormatIndex(std::string_view name) {
    for (int i = 1; i <= kCustomFormat; ++i)
        if (EqualsNoCase(name, PaperFormatName(i))) return i;
    return 0;
}

std::string PaperFormatName(int index) {
    // Format 0 (none pressed) maps to an empty name. This is what ApplyToNewProject stores when no
    // format is pressed.
    if (index < 1 || index > kCustomFormat) return {};
    return "sformat" + std::to_string(index);
}

int PaperOrientationIndex(std::string_view name) {
    if (EqualsNoCase(name, "sori1")) return 1;
    if (EqualsNoCase(name, "sori2")) return 2;
    return 0;
}

std::string PaperOrientationName(int index) { return index == 2 ? "sori2" : index == 1 ? "sori1" : ""; }

// For example, 152.4 mm with a factor of 10 and 0 decimals gives 15.24, which rounds to 15.
// nearbyint follows the current rounding mode, which by default sends 12.5 to 12. A result that is
// not finite, such as one from a factor of 0, is written as "0".
std::string PaperLengthText(double mm, double factor, int decimals) {
    double v = mm / factor;
    double p = std::pow(10.0, decimals);
    double r = std::nearbyint(v * p) / p; // halves to even
    if (!std::isfinite(r)) return "0";
    return FloatToStr(r, 15);
}

std::string FixedFormatCaption(const TFixedPaper& paper, const TDisplayUnits& u) {
    // Inches and centimetres always round to whole units, whatever u.Decimals is. Millimetres, and
    // any unit the switch does not list, use the unit's decimals.
    switch (u.Unit) {
    case duInches:
        return PaperLengthText(paper.Width, u.Factor, 0) + "\" x " + PaperLengthText(paper.Height, u.Factor, 0) + "\"";
    case duCentimetres:
        return PaperLengthText(paper.Width, u.Factor, 0) + " x " + PaperLengthText(paper.Height, u.Factor, 0) + " (cm)";
    case duMillimetres: break;
    }
    return PaperLengthText(paper.Width, u.Factor, u.Decimals) + " x " + PaperLengthText(paper.Height, u.Factor, u.Decimals) +
           " (mm)";
}

std::string CustomFormatCaption(double w, double h, const TDisplayUnits& u) {
    std::string a = PaperLengthText(w, u.Factor, u.Decimals), b = PaperLengthText(h, u.Factor, u.Decimals);
    switch (u.Unit) {
    case duInches: return a + "\" x " + b + "\"";
    case duCentimetres: return a + " x " + b + " (cm)";
    case duMillimetres: break;
    }
    return a + " x " + b + " (mm)";
}

// Matches CustomFormatCaption except for where the unit text goes.
std::string PaperBoxCaption(double w, double h, const TDisplayUnits& u) {
    std::string a = PaperLengthText(w, u.Factor, u.Decimals), b = PaperLengthText(h, u.Factor, u.Decimals);
    switch (u.Unit) {
    case duInches: return a + "\" x " + b + "\"";
    case duCentimetres: return a + "cm x " + b + "cm";
    case duMillimetres: break;
    }
    return a + "mm x " + b + "mm";
}

std::string PixelSizeText(double w, double h) {
    // Millimetres divided by 25.4 give inches, and 300 dots per inch then gives pixels. So 152.4 x
    // 101.6 gives 1800 x 1200.
    return std::to_string(RoundInt(w / 25.4 * 300)) + " x " + std::to_string(RoundInt(h / 25.4 * 300));
}

int RescalePages(TdtpDocument& doc, float width, float height, const std::vector<std::pair<float, float>>& oldSizes) {
    // The first pass loads every page, so that the shape total used for progress is known before
    // anything changes.
    int total = 0;
    for (int i = 0; i < doc.PageCount(); ++i) {
        doc.Pages(i)->LoadPageAsNeeded();
        total += doc.Pages(i)->ShapeCount();
    }
    int count = 0, rescaled = 0;
    // Reports the work as complete on both the normal and the exception path.
    auto fill = [&] {
        if (total > 0) doc.DoProgress(ptCreate2, total, total, 1);
    };
    try {
        // Pages are looked up again on every step: reporting progress lets
        // the window process its messages.
        for (int i = 0; i < doc.PageCount(); ++i) {
            TdtpPage* page = doc.Pages(i);
            // Pages that do not follow the default size take the new paper too.
            if (page->PageWidth() != width || page->PageHeight() != height)
                page->SetDocBounds(page->DocLeft(), page->DocTop(), width, height);
            // A page with no recorded old size uses the new size, so its factors are 1. For
            // example, 152.4 x 101.6 to 203 x 152 gives fx ≈ 1.332 and fy ≈ 1.496.
            auto [ow, oh] = size_t(i) < oldSizes.size() ? oldSizes[size_t(i)] : std::pair<float, float>(width, height);
            // Nothing divides by a size that is not a size.
            bool scalable = SizeValid(ow, oh);
            double fx = scalable ? double(width) / ow : 1, fy = scalable ? double(height) / oh : 1;
            for (int j = 0; j < page->ShapeCount(); ++j) {
                // Clamping keeps the reported count from passing the total.
                count = std::min(count + 1, total);
                if (total > 0) doc.DoProgress(ptCreate2, count, total, float(count) / float(total));
                page = doc.Pages(i);
                if (!page) break;
                TdtpShape* s = page->GetShape(j);
                // Shapes on a page with an invalid old size still count for progress but are not
                // rescaled or counted as rescaled.
                if (!s || !scalable) continue;
                s->Rescale(fx, fy);
                ++rescaled;
            }
        }
    } catch (...) {
        fill();
        throw;
    }
    fill();
    return rescaled;
}

// ---------------------------------------------------------------- TPaperFormats

TPaperFormats::TPaperFormats(TdtpDocument& doc, TPaperChoice& choice) : FDoc(doc), FChoice(choice) {}

void TPaperFormats::Changed() {
    if (OnChanged) OnChanged();
}

bool TPaperFormats::CustomValid() const { return SizeValid(CustomWidth, CustomHeight); }

// Formats 1 to 6 come from the fixed table, and format 7 only when the box paper is valid. On
// false, w and h are left as they were.
bool TPaperFormats::FormatSize(int format, float& w, float& h) const {
    if (format >= 1 && format <= kFixedPaperCount) {
        w = kFixedPapers[format - 1].Width;
        h = kFixedPapers[format - 1].Height;
        return true;
    }
    if (format == kCustomFormat && CustomValid()) {
        w = CustomWidth;
        h = CustomHeight;
        return true;
    }
    return false;
}

std::string TPaperFormats::BoxText() const {
    return FBoxIndex >= 0 && size_t(FBoxIndex) < FBoxRows.size() ? FBoxRows[size_t(FBoxIndex)].Paper : std::string();
}

void TPaperFormats::RefillBox() {
    // With no table, or a closed one, the box is emptied. This only notifies, so the custom size
    // is not read again.
    FBoxRows = FTable && FTable->IsOpen() ? FTable->Rows() : std::vector<TPaperRow>();
    if (FBoxIndex >= int(FBoxRows.size())) FBoxIndex = -1;
    Changed();
}

void TPaperFormats::SelectBoxIndex(int index) {
    // An out-of-range index selects none, and the change that follows then only notifies.
    FBoxIndex = index >= 0 && size_t(index) < FBoxRows.size() ? index : -1;
    PaperBoxChange();
}

bool TPaperFormats::SelectBoxName(const std::string& name) {
    for (size_t i = 0; i < FBoxRows.size(); ++i)
        if (FBoxRows[i].Paper == name) {
            SelectBoxIndex(int(i));
            return true;
        }
    return false;
}

void TPaperFormats::PaperBoxChange() {
    if (FBoxIndex < 0 || size_t(FBoxIndex) >= FBoxRows.size() || !FTable || !FTable->IsOpen()) {
        Changed();
        return;
    }
    // The row as the table holds it now, found by its id.
    std::optional<TPaperRow> row = FTable->Row(FBoxRows[size_t(FBoxIndex)].Id);
    if (row) FBoxRows[size_t(FBoxIndex)] = *row;
    // A missing or invalid row zeroes the custom size, so CustomValid fails and the custom format
    // cannot be applied.
    if (!row || !PaperSizeValid(row->Width, row->Height, row->Units)) {
        CustomWidth = CustomHeight = 0;
        FCustomLabel.clear();
        Changed();
        return;
    }
    CustomWidth = float(row->WidthMm());
    CustomHeight = float(row->HeightMm());
    FCustomLabel = PaperBoxCaption(CustomWidth, CustomHeight, FUnits);
    Changed();
    if (FFormat != kCustomFormat) return;
    // Compared in the page's orientation: a paper of the size the pages
    // already have changes nothing (and resets no crops).
    float w = FOrientation == 2 ? CustomHeight : CustomWidth;
    float h = FOrientation == 2 ? CustomWidth : CustomHeight;
    // For example, in orientation 2 a 210 x 297 paper is compared as 297 x 210 against the
    // document's default page size.
    if (w != FDoc.DefaultPageWidth() || h != FDoc.DefaultPageHeight()) ApplyPaperFormat(kCustomFormat);
}

void TPaperFormats::SetOrientationDown(int orientation) {
    // Any value other than 2 means the first orientation.
    FOrientation = orientation == 2 ? 2 : 1;
    if (RestoreFlag == 0) FChoice.Orientation = PaperOrientationName(FOrientation);
    Changed();
}

void TPaperFormats::ClickOrientation(int orientation) {
    // Raises before the orientation button changes, so a failed click leaves the state alone.
    if (!SizeValid(BaseWidth, BaseHeight)) RaiseError("No paper format is chosen");
    SetOrientationDown(orientation);
    ApplyPaperFormat(0);
}

void TPaperFormats::ApplyPaperFormat(int format) {
    // Stops a second apply, for example from an OnChanged or progress handler, while one is still
    // running.
    if (FApplying) RaiseError("Threading error (working already)");
    FDoc.CheckNotWorking();
    // Format 0 reapplies the current base size. For example, format 2 in orientation 2 gives W =
    // 101.6 and H = 152.4.
    float bw = BaseWidth, bh = BaseHeight;
    if (format != 0 && !FormatSize(format, bw, bh)) RaiseError("No paper is chosen for the custom format");
    // Every check comes before any state changes, so a raise here leaves everything as it was.
    if (!SizeValid(bw, bh)) RaiseError("No paper format is chosen");
    const float W = FOrientation == 2 ? bh : bw;
    const float H = FOrientation == 2 ? bw : bh;
    TFlagReset busy(FApplying);
    FRescaled = 0;

    TUndoOff undoOff(FDoc);
    TdtpPage* page = FDoc.CurrentPage();
    // Shapes are rescaled only outside a restore, and only when there is a current page.
    const bool rescale = RestoreFlag == 0 && page;
    std::vector<std::pair<float, float>> oldSizes;
    if (rescale) {
        // Old sizes are taken before the current page is resized, because RescalePages divides the
        // new size by them.
        for (int i = 0; i < FDoc.PageCount(); ++i) {
            TdtpPage* p = FDoc.Pages(i);
            p->LoadPageAsNeeded();
            oldSizes.emplace_back(p->PageWidth(), p->PageHeight());
        }
    }
    {
        TUpdateBracket update(FDoc);
        if (format != 0) {
            FFormat = format;
            FChoice.CustomName = format == kCustomFormat ? BoxText() : std::string();
            BaseWidth = bw;
            BaseHeight = bh;
            FChoice.SizeName = PaperFormatName(format);
        }
        if (page) page->SetDocBounds(page->DocLeft(), page->DocTop(), W, H);
        if (RestoreFlag == 0) FChoice.Orientation = PaperOrientationName(FOrientation);
        UpdateFormatCaptions();
        if (rescale) {
            if (OnRescale) OnRescale(true);
            try {
                // The document's default size follows the resized current page before the other
                // pages are rescaled.
                if (page->PageHeight() != FDoc.DefaultPageHeight()) FDoc.SetDefaultPageHeight(page->PageHeight());
                if (page->PageWidth() != FDoc.DefaultPageWidth()) FDoc.SetDefaultPageWidth(page->PageWidth());
                FRescaled = RescalePages(FDoc, W, H, oldSizes);
            } catch (...) {
                // On failure the view is shown again and the undo history is still cleared,
                // because some shapes may already have been rescaled.
                if (OnRescale) OnRescale(false);
                FDoc.UndoClear();
                throw;
            }
            if (OnRescale) OnRescale(false);
            // The records hold the positions and sizes of the old paper.
            FDoc.UndoClear();
        }
    }
    // Runs after the update bracket has closed, once the new page size is in effect.
    FDoc.ZoomPage();
    FSizeLabel = PixelSizeText(W, H);
    Changed();
}

void TPaperFormats::SetUnits(const TDisplayUnits& units) {
    FUnits = units;
    UpdateFormatCaptions();
    Changed();
}

std::string TPaperFormats::FormatCaption(int format) const {
    if (format < 1 || format > kFixedPaperCount) return {};
    return FixedFormatCaption(kFixedPapers[format - 1], FUnits);
}

void TPaperFormats::UpdateFormatCaptions() {
    // The label is empty whenever the box paper is not a valid size.
    FCustomLabel = CustomValid() ? CustomFormatCaption(CustomWidth, CustomHeight, FUnits) : std::string();
}

void TPaperFormats::StartUp() {
    // With RestoreFlag at 1, the apply and orientation click below resize only the current page
    // and do not rescale shapes.
    RestoreFlag = 1;
    try {
        RefillBox();
        if (!FBoxRows.empty()) SelectBoxIndex(0);
        if (!FChoice.CustomName.empty()) SelectBoxName(FChoice.CustomName);
        int format = PaperFormatIndex(FChoice.SizeName);
        // An unknown saved name, or the custom format without a valid paper, falls back to format
        // 2.
        if (format == 0 || !(format != kCustomFormat || CustomValid())) format = 2;
        ApplyPaperFormat(format);
        int orientation = PaperOrientationIndex(FChoice.Orientation);
        ClickOrientation(orientation == 0 ? 1 : orientation);
    } catch (...) {
        // The flag is reset on failure as well, so a later apply can rescale again.
        RestoreFlag = 0;
        throw;
    }
    RestoreFlag = 0;
}

void TPaperFormats::RestoreFromProject() {
    // The previous value, which may be 2 while the window is created, is put back afterwards.
    int old = RestoreFlag;
    RestoreFlag = 1;
    try {
        const std::string name = FChoice.CustomName;
        if (!name.empty()) {
            bool inBox = false;
            // Names are compared exactly, so the paper is added to the table only when no row has
            // this name.
            for (const TPaperRow& r : FBoxRows) inBox = inBox || r.Paper == name;
            if (!inBox && FTable && FTable->IsOpen() && PaperNameValid(name)) {
                // The row holds the paper as listed: a project in the second
                // orientation has its sides swapped.
                float w = FDoc.DefaultPageWidth(), h = FDoc.DefaultPageHeight();
                if (PaperOrientationIndex(FChoice.Orientation) == 2) std::swap(w, h);
                if (SizeValid(w, h)) {
                    FTable->Insert({0, name, w, h, "mm"});
                    int keep = FBoxIndex;
                    RefillBox();
                    // RefillBox keeps the index only when it is still in range. This line repeats
                    // that rule after the insert.
                    FBoxIndex = keep < int(FBoxRows.size()) ? keep : -1;
                }
            }
            SelectBoxName(name);
        }
        int format = PaperFormatIndex(FChoice.SizeName);
        // A format that cannot be applied leaves the page as the project has it.
        if (format != 0 && (format != kCustomFormat || CustomValid())) ApplyPaperFormat(format);
        int orientation = PaperOrientationIndex(FChoice.Orientation);
        // With no format named, the page keeps its size. With a format, the orientation is clicked
        // only when a base size exists.
        if (format == 0) ShowProjectPage();
        else if (orientation != 0 && SizeValid(BaseWidth, BaseHeight)) ClickOrientation(orientation);
    } catch (...) {
        RestoreFlag = old;
        throw;
    }
    RestoreFlag = old;
}

// A project that names no format (written by a script, or by a program that
// keeps only the page size) keeps its pages as they are; the panel shows
// their size and orientation with no format pressed, instead of the format
// pressed before, which the pages do not have.
void TPaperFormats::ShowProjectPage() {
    // Falls back to the document's default size when there is no current page.
    const TdtpPage* page = FDoc.CurrentPage();
    const float w = page ? page->PageWidth() : FDoc.DefaultPageWidth();
    const float h = page ? page->PageHeight() : FDoc.DefaultPageHeight();
    if (!SizeValid(w, h)) return;
    FFormat = 0;
    // A page taller than it is wide takes orientation 2, and a square page takes 1. For example,
    // 101.6 x 152.4 gives orientation 2 with a base of 152.4 x 101.6.
    FOrientation = w < h ? 2 : 1;
    BaseWidth = FOrientation == 2 ? h : w;
    BaseHeight = FOrientation == 2 ? w : h;
    FSizeLabel = PixelSizeText(w, h);
    Changed();
}

void TPaperFormats::ApplyToNewProject() {
    int old = RestoreFlag;
    RestoreFlag = 1;
    try {
        // Runs under RestoreFlag 1, so the new project's page is resized without rescaling shapes.
        if (SizeValid(BaseWidth, BaseHeight)) ApplyPaperFormat(0);
        // The new project is saved with the paper it has.
        FChoice.SizeName = PaperFormatName(FFormat);
        // With no format pressed, both the format name and the orientation name are stored empty.
        FChoice.Orientation = FFormat ? PaperOrientationName(FOrientation) : std::string();
        FChoice.CustomName = FFormat == kCustomFormat ? BoxText() : std::string();
        if (TdtpPage* p = FDoc.CurrentPage()) {
            FDoc.SetDefaultPageWidth(p->PageWidth());
            FDoc.SetDefaultPageHeight(p->PageHeight());
        }
        // The resize should not leave the new project marked as modified.
        FDoc.SetModified(false);
    } catch (...) {
        RestoreFlag = old;
        throw;
    }
    RestoreFlag = old;
}

void TPaperFormats::RefreshCustomName() {
    // Any format other than the custom one clears the name, so no paper name is saved with it.
    FChoice.CustomName = FFormat == kCustomFormat ? BoxText() : std::string();
}

} // namespace orlenza
