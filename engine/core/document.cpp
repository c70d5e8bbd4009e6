// TdtpDocument: creation, pages, shapes of the current page, selection,
// nesting counters, the busy guard and document-wide settings.
#include "core/document.h"

#include "base/error.h"
#include "base/numbers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace orlenza {

namespace {
uint64_t SteadyMs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}
} // namespace

// Resets every document-wide setting to its built-in value; Clear calls it after ClearDoc has
// dropped the pages, and FCreatedWithVersion is stamped with the running Version().
void TdtpDocument::ApplyInitialValues() {
    FHandleColor = 0xFFFFFF;
    FHandleEdgeColor = 0;
    FHotzoneScrolling = hzsNoScroll;
    FQuality = dtpsfLinear;
    FScreenDpm = kDefaultDpm;
    FRenderDpm = kDefaultDpm;
    FThumbnailWidth = 80;
    FThumbnailHeight = 60;
    FViewStyle = vsPrintLayout;
    FStepAngle = 0;
    FStoreThumbnails = true;
    FStoreCache = true;
    FShowMargins = true;
    FDefaultMarginLeft = FDefaultMarginTop = FDefaultMarginRight = FDefaultMarginBottom = 10;
    FDefaultPageWidth = 210;
    FDefaultPageHeight = 297;
    FDefaultGridSize = 5;
    FDefaultGridColor = 0xFFFFC0;
    FDefaultPageColor = 0xFFFFFF;
    FCreatedWithVersion = Version();
}

// Constructor and destructor live in document_archive.cpp (they own the archive).

// ---------------------------------------------------------------- pages

TdtpPage* TdtpDocument::Pages(int i) const {
    // Out-of-range indexes give nullptr rather than raising, which is how CurrentPage reports "no
    // current page" while FCurrentPageIndex is -1.
    if (i < 0 || i >= int(FPages.size())) return nullptr;
    return FPages[size_t(i)].get();
}

// Linear search by pointer identity; -1 for a page this document does not hold.
int TdtpDocument::PageIndexOf(const TdtpPage* page) const {
    for (size_t i = 0; i < FPages.size(); ++i)
        if (FPages[i].get() == page) return int(i);
    return -1;
}

TdtpPage* TdtpDocument::CurrentPage() const { return Pages(FCurrentPageIndex); }

// Pages are roots of their shape trees: they belong to the document and have no parent shape.
void TdtpDocument::AttachPage(TdtpPage* page) {
    page->SetDocument(this);
    page->SetParent(nullptr);
}

// With no page given, a default-sized page at the origin is built. The new page becomes current
// only when there is no current page yet (e.g. the first page made by New). ShapeChanged marks the
// document modified and either fires or defers OnShapeChanged.
int TdtpDocument::PageAdd(std::unique_ptr<TdtpPage> page) {
    if (!page) {
        page = std::make_unique<TdtpPage>();
        page->AdjustLeftTop(0, 0);
        page->SetDocBounds(0, 0, FDefaultPageWidth, FDefaultPageHeight);
    }
    TdtpPage* p = page.get();
    FPages.push_back(std::move(page));
    AttachPage(p);
    int index = int(FPages.size()) - 1;
    if (!CurrentPage()) SetCurrentPageIndex(index);
    // Milliseconds from the steady clock, which never runs backwards; it stands in wherever
    // TickCount is unset, so the quiet-time difference in UpdateThumbnailsIfQuiet stays
    // meaningful.
    ShapeChanged(p);
    if (OnPageChanged) OnPageChanged(p);
    return index;
}

// Every page from index to the end has a new position, so each one is reported; a negative index
// starts at 0.
void TdtpDocument::PageListChangedFrom(int index) {
    if (!OnPageChanged) return;
    for (int i = std::max(0, index); i < PageCount(); ++i) OnPageChanged(Pages(i));
}

void TdtpDocument::PageInsert(int index, std::unique_ptr<TdtpPage> page) {
    // index may equal PageCount, which appends.
    if (index < 0 || index > PageCount()) RaiseError("Cannot insert a page at that position");
    if (!page) {
        page = std::make_unique<TdtpPage>();
        page->SetDocBounds(0, 0, FDefaultPageWidth, FDefaultPageHeight);
    }
    // Streams follow page order: move the numbers of the pages behind up by one.
    for (int n = PageCount(); n >= index + 1; --n) RenamePageStreams(n, n + 1);
    // With -1, SetCurrentPageIndex sees a change even when index equals the old value and runs the
    // full switch (resize hook, repaint, focus reset) for the page now at that position.
    FCurrentPageIndex = -1;
    TdtpPage* p = page.get();
    FPages.insert(FPages.begin() + index, std::move(page));
    AttachPage(p);
    SetCurrentPageIndex(index);
    PageListChangedFrom(index);
}

void TdtpDocument::PageDelete(int index) {
    // Invalid indexes are ignored.
    TdtpPage* p = Pages(index);
    if (!p) return;
    // Archive stream numbers are 1-based, so the page at index i owns stream i+1.
    ArchiveDeleteStream(PageStreamName(index + 1));
    ArchiveDeleteStream(ThumbStreamName(index + 1));
    // Ascending renames free each target first. With 4 pages and index 1: streams 2 are deleted,
    // then 3→2 and 4→3. PageCount still includes the deleted page here.
    for (int n = index + 2; n <= PageCount(); ++n) RenamePageStreams(n, n - 1);
    if (FClipboardPage == p) FClipboardPage = nullptr;
    // Shapes are removed before the page itself is announced as destroyed and freed by the erase.
    p->ShapeClear();
    ShapeDestroying(p);
    FPages.erase(FPages.begin() + index);
    SetModified(true);
    PageListChangedFrom(index);
    // Keeps the same page current when an earlier one goes, or moves to the last page when the
    // current one fell off the end. Pages 0..3, current 2, delete 0 → current 1; current 3, delete
    // 3 → current 2; deleting the current middle page leaves the index, now showing the next page.
    // The index is assigned directly, so SetCurrentPageIndex's loading and notifications do not
    // run here.
    if (index < FCurrentPageIndex || FCurrentPageIndex >= PageCount())
        FCurrentPageIndex = std::max(0, FCurrentPageIndex - 1);
    Repaint();
}

// Like PageDelete, but the shapes stay and ownership goes to the caller; the extracted page and
// the document are both marked modified.
std::unique_ptr<TdtpPage> TdtpDocument::PageExtract(int index) {
    TdtpPage* p = Pages(index);
    if (!p) return nullptr;
    // Its content must no longer depend on its archive stream.
    p->LoadPageAsNeeded();
    ArchiveDeleteStream(PageStreamName(index + 1));
    ArchiveDeleteStream(ThumbStreamName(index + 1));
    for (int n = index + 2; n <= PageCount(); ++n) RenamePageStreams(n, n - 1);
    if (FClipboardPage == p) FClipboardPage = nullptr;
    ShapeDestroying(p);
    std::unique_ptr<TdtpPage> out = std::move(FPages[size_t(index)]);
    FPages.erase(FPages.begin() + index);
    out->SetModified(true);
    SetModified(true);
    PageListChangedFrom(index);
    if (index < FCurrentPageIndex || FCurrentPageIndex >= PageCount())
        FCurrentPageIndex = std::max(0, FCurrentPageIndex - 1);
    Repaint();
    return out;
}

void TdtpDocument::PageMove(int oldIndex, int newIndex) {
    // Moving onto itself or from an invalid index does nothing.
    if (oldIndex == newIndex || !Pages(oldIndex)) return;
    auto p = PageExtract(oldIndex);
    // Clamped after extraction, when the list is one shorter: moving page 0 to 5 among 3 pages
    // inserts at 2.
    newIndex = std::clamp(newIndex, 0, PageCount());
    PageInsert(newIndex, std::move(p));
    // After clamping the move may be a no-op (3 pages, 2 → 7 clamps to 2), and then nothing is
    // recorded. Prop holds the page's index now and Value its old one, so the undo moves it back.
    if (newIndex != oldIndex)
        RecordPageCommand(
            std::make_unique<TdtpCommand>(cmdPageMove, 0, std::to_string(newIndex), std::to_string(oldIndex)));
}

void TdtpDocument::PageCopy(int oldIndex, int newIndex) {
    TdtpPage* p = Pages(oldIndex);
    if (!p) return;
    // The page is loaded first so the copy gets its content and not an empty unloaded page.
    p->LoadPageAsNeeded();
    auto copy = p->CreateCopy();
    // CreateCopy yields a TdtpShape; a page's copy is taken as a page.
    std::unique_ptr<TdtpPage> page(static_cast<TdtpPage*>(copy.release()));
    int at = std::max(newIndex, 0);
    // Copies are placed after the target when copying forward or onto itself: copying page 1 to 1
    // inserts at 2, right behind the original; copying 1 to 0 inserts at 0.
    if (newIndex >= oldIndex) ++at;
    at = std::min(at, PageCount());
    PageInsert(at, std::move(page));
    // The undo record deletes the copy at its final index.
    RecordPageCommand(std::make_unique<TdtpCommand>(cmdPageDelete, 0, "", std::to_string(at)));
}

void TdtpDocument::SetPageCount(int n) {
    // Growth adds default pages; shrinking deletes from the end.
    if (n < 0 || n > kMaxPageCount) RaiseError("Invalid page count");
    while (PageCount() < n) PageAdd();
    while (PageCount() > n) PageDelete(PageCount() - 1);
}

void TdtpDocument::SetCurrentPageIndex(int index) {
    TdtpPage* target = Pages(index);
    // The target is loaded before anything uses it.
    if (target && !target->IsLoaded()) LoadPage(target);
    // Fires before the equality test, so even a call with the current index notifies listeners,
    // and a real switch notifies a second time at the end.
    if (OnPageChanged) OnPageChanged(CurrentPage());
    if (index == FCurrentPageIndex) return;
    // The outgoing page loses its resize hook, and under dpMemoryOverSpeed its cache as well.
    if (TdtpPage* old = CurrentPage()) {
        if (FPerformance == dpMemoryOverSpeed) old->CacheDrop();
        old->OnResize = nullptr;
    }
    // An out-of-range index is stored as is and leaves no current page.
    FCurrentPageIndex = index;
    if (TdtpPage* p = CurrentPage()) p->OnResize = [this](TdtpShape*) { CurrentPageResized(); };
    CurrentPageResized();
    Repaint();
    // Focus belonged to a shape of the previous page.
    FFocusedShape = nullptr;
    if (OnPageChanged) OnPageChanged(CurrentPage());
}

void TdtpDocument::SetCurrentPage(TdtpPage* page) {
    int i = PageIndexOf(page);
    // Pages not in this document are ignored.
    if (i >= 0) SetCurrentPageIndex(i);
}

// 0 without a current page; the setters then do nothing.
float TdtpDocument::PageWidth() const { return CurrentPage() ? CurrentPage()->PageWidth() : 0; }
float TdtpDocument::PageHeight() const { return CurrentPage() ? CurrentPage()->PageHeight() : 0; }
void TdtpDocument::SetPageWidth(float v) {
    if (auto p = CurrentPage()) p->SetPageWidth(v);
}
void TdtpDocument::SetPageHeight(float v) {
    if (auto p = CurrentPage()) p->SetPageHeight(v);
}

// ---------------------------------------------------------------- shapes of the current page

int TdtpDocument::ShapeAdd(std::unique_ptr<TdtpShape> shape) {
    TdtpPage* p = CurrentPage();
    // Without a current page, -1 is returned and the passed shape is destroyed with its
    // unique_ptr.
    if (!p) return -1;
    int r = p->ShapeAdd(std::move(shape));
    if (OnShapeListChanged) OnShapeListChanged();
    return r;
}

void TdtpDocument::ShapeInsert(int index, std::unique_ptr<TdtpShape> shape) {
    TdtpPage* p = CurrentPage();
    if (!p) return;
    p->ShapeInsert(index, std::move(shape));
    if (OnShapeListChanged) OnShapeListChanged();
}

void TdtpDocument::ShapeDelete(int index) {
    TdtpPage* p = CurrentPage();
    if (!p) return;
    TdtpShape* s = p->GetShape(index);
    // Focus is dropped before the page deletes the shape, so FFocusedShape never points at freed
    // memory.
    if (s && FFocusedShape == s) FFocusedShape = nullptr;
    p->ShapeDelete(index);
    if (OnShapeListChanged) OnShapeListChanged();
}

std::unique_ptr<TdtpShape> TdtpDocument::ShapeExtract(TdtpShape* shape) {
    TdtpPage* p = CurrentPage();
    if (!p) return nullptr;
    if (FFocusedShape == shape) FFocusedShape = nullptr;
    auto r = p->ShapeExtract(shape);
    if (OnShapeListChanged) OnShapeListChanged();
    return r;
}

int TdtpDocument::ShapeRemove(TdtpShape* shape) {
    TdtpPage* p = CurrentPage();
    if (!p) return -1;
    // Returns the index the shape had, or -1 when it was not on the current page.
    int i = p->ShapeIndexOf(shape);
    if (i >= 0) ShapeDelete(i);
    return i;
}

void TdtpDocument::ShapeExchange(int i, int j) {
    TdtpPage* p = CurrentPage();
    if (!p) return;
    p->ShapeExchange(i, j);
    if (OnShapeListChanged) OnShapeListChanged();
}

int TdtpDocument::ShapeCount() const { return CurrentPage() ? CurrentPage()->ShapeCount() : 0; }
TdtpShape* TdtpDocument::Shapes(int i) const { return CurrentPage() ? CurrentPage()->GetShape(i) : nullptr; }

int TdtpDocument::AllShapeCount() const {
    int n = 0;
    // Sums each page's ShapeCount.
    for (auto& p : FPages) n += p->ShapeCount();
    return n;
}

void TdtpDocument::PostShapeRemoval(TdtpShape* shape) {
    // Deletion is deferred through the view's PostCall. Only the session reference is captured, so
    // a shape that is already gone or on another page by then is simply not found.
    // FAutoDeleteShape is checked when the call runs, not when it is posted.
    if (!FScreen || !shape) return;
    int ref = shape->SessionRef();
    FScreen->PostCall([this, ref] {
        if (!FAutoDeleteShape) return;
        TdtpPage* p = CurrentPage();
        if (!p) return;
        for (int i = 0; i < p->ShapeCount(); ++i)
            if (p->GetShape(i)->SessionRef() == ref) {
                ShapeDelete(i);
                return;
            }
    });
}

// ---------------------------------------------------------------- selection

int TdtpDocument::SelectionCount() const {
    TdtpPage* p = CurrentPage();
    if (!p) return 0;
    int n = 0;
    for (auto& s : p->ShapeList()) n += s->Selected() ? 1 : 0;
    return n;
}

TdtpShape* TdtpDocument::Selection(int n) const {
    TdtpPage* p = CurrentPage();
    if (!p) return nullptr;
    // n counts down over selected shapes in list order: with shapes 1 and 4 selected, Selection(1)
    // skips shape 1 (n becomes 0) and returns shape 4.
    for (auto& s : p->ShapeList())
        if (s->Selected() && n-- == 0) return s.get();
    return nullptr;
}

void TdtpDocument::ClearSelection() {
    TdtpPage* p = CurrentPage();
    if (!p) return;
    // The guard spans the whole loop. While an update bracket is open, SelectionChanged only sets
    // a pending flag that EndUpdate fires once.
    TUpdateGuard g(*this);
    for (auto& s : p->ShapeList()) s->SetSelected(false);
}

void TdtpDocument::AddToSelection(TdtpShape* shape) {
    if (!shape) return;
    // Toggles; focus moves only when the shape became selected.
    shape->SetSelected(!shape->Selected());
    if (shape->Selected()) SetFocusedShape(shape);
}

void TdtpDocument::SelectByRect(const TFloatRect& docRect) {
    TdtpPage* p = CurrentPage();
    if (!p) return;
    // Corners are normalised, so a rectangle dragged in any direction works.
    TFloatPoint a = DocToScreen({std::min(docRect.Left, docRect.Right), std::min(docRect.Top, docRect.Bottom)});
    TFloatPoint b = DocToScreen({std::max(docRect.Left, docRect.Right), std::max(docRect.Top, docRect.Bottom)});
    // Floor and ceil cover every pixel the rectangle touches.
    TRect r(FloorInt(a.X), FloorInt(a.Y), CeilInt(b.X), CeilInt(b.Y));
    // A rectangle that collapses to a line or point (10.0 to 10.0 gives 10..10) is widened to one
    // pixel, so a click-sized drag can still hit a shape.
    if (r.Right == r.Left) ++r.Right;
    if (r.Bottom == r.Top) ++r.Bottom;
    {
        TUpdateGuard g(*this);
        for (auto& s : p->ShapeList()) {
            if (!s->Visible() || !s->AllowSelect()) continue;
            // Replaces the selection rather than adding to it. Hidden or unselectable shapes keep
            // whatever state they had.
            s->SetSelected(s->IntersectWithRect(r));
        }
    }
    if (TdtpShape* first = Selection(0)) SetFocusedShape(first);
}

void TdtpDocument::DeleteSelectedShapes() {
    // Raises while a working bracket is open.
    CheckNotWorking();
    TdtpPage* p = CurrentPage();
    if (!p) return;
    TUpdateGuard g(*this);
    // Runs backwards, so deleting index i never shifts a shape not yet visited.
    for (int i = p->ShapeCount() - 1; i >= 0; --i) {
        TdtpShape* s = p->GetShape(i);
        if (s && s->Selected() && s->AllowDelete()) ShapeDelete(i);
    }
}

TdtpShape* TdtpDocument::FocusedShape() const {
    TdtpPage* p = CurrentPage();
    // The stored pointer counts only while that shape is still on the current page's list.
    if (!FFocusedShape || !p || p->ShapeIndexOf(FFocusedShape) < 0) return nullptr;
    return FFocusedShape;
}

void TdtpDocument::SetFocusedShape(TdtpShape* shape) {
    if (shape == FFocusedShape) return;
    FFocusedShape = shape;
    // Inside an update bracket the notification is deferred; EndUpdate then reports
    // FocusedShape(), which may be null.
    if (FUpdateNestCount > 0) {
        FPendingFocus = true;
        return;
    }
    if (OnFocusShape) OnFocusShape(FocusedShape());
}

void TdtpDocument::CloseEditing(bool accept) {
    if (FScreen) FScreen->CloseEditing(accept);
}

// ---------------------------------------------------------------- counters

void TdtpDocument::Warning(const std::string& text) {
    if (OnWarning) OnWarning(text);
    else std::fprintf(stderr, "warning: %s\n", text.c_str());
}

// noexcept: any exception from closing a bracket becomes a warning naming guard. If Warning itself
// throws, the message goes to stderr.
void TdtpDocument::CloseGuard(TdtpDocument* doc, const std::function<void()>& close, const char* guard) noexcept {
    std::string message;
    try {
        close();
        return;
    } catch (const std::exception& e) {
        message = std::string("closing the ") + guard + " bracket failed: " + e.what();
    } catch (...) {
        message = std::string("closing the ") + guard + " bracket failed";
    }
    try {
        if (doc) doc->Warning(message);
        else std::fprintf(stderr, "warning: %s\n", message.c_str());
    } catch (...) {
        std::fprintf(stderr, "warning: %s\n", message.c_str());
    }
}

void TdtpDocument::BeginUpdate() { ++FUpdateNestCount; }

void TdtpDocument::EndUpdate() {
    // Unbalanced calls raise. Pending notifications fire only when the outermost bracket closes,
    // in the order shape change (with nullptr, since several shapes may have changed), selection,
    // focus. Each flag is cleared before its callback runs.
    if (FUpdateNestCount <= 0) RaiseError("EndUpdate called more often than BeginUpdate");
    if (--FUpdateNestCount > 0) return;
    if (FPendingShapeChanged) {
        FPendingShapeChanged = false;
        if (OnShapeChanged) OnShapeChanged(nullptr);
    }
    if (FPendingSelectionChanged) {
        FPendingSelectionChanged = false;
        if (OnSelectionChanged) OnSelectionChanged();
    }
    if (FPendingFocus) {
        FPendingFocus = false;
        if (OnFocusShape) OnFocusShape(FocusedShape());
    }
}

void TdtpDocument::BeginUndo() {
    // An undo bracket also opens an update bracket, so its notifications are batched too.
    ++FUndoNestCount;
    BeginUpdate();
}

void TdtpDocument::EndUndo() {
    if (FUndoNestCount <= 0) RaiseError("EndUndo called more often than BeginUndo");
    // FUndoNestAdditions is reset only when the outermost undo bracket closes.
    if (--FUndoNestCount == 0) FUndoNestAdditions = 0;
    EndUpdate();
}

void TdtpDocument::BeginPrinting() { ++FPrintNestCount; }

void TdtpDocument::EndPrinting() {
    // Unbalanced calls raise.
    if (FPrintNestCount <= 0) RaiseError("EndPrinting called more often than BeginPrinting");
    --FPrintNestCount;
}

void TdtpDocument::BeginWorking(int cursor) {
    // The cursor is set on every call; the default cursor returns only when the count goes back to
    // 0.
    if (FScreen) FScreen->SetCursor(cursor);
    ++FWorkingCount;
}

void TdtpDocument::EndWorking() {
    // Unlike the other brackets, an extra EndWorking is ignored silently.
    if (FWorkingCount <= 0) return;
    if (--FWorkingCount == 0 && FScreen) FScreen->SetCursor(crDefault);
}

void TdtpDocument::CheckNotWorking() const {
    if (FWorkingCount > 0) RaiseError("Threading error (working already)");
}

// ---------------------------------------------------------------- notifications

void TdtpDocument::ShapeChanged(TdtpShape* shape) {
    // The document is marked modified even when the notification is deferred; the deferred one
    // carries nullptr.
    SetModified(true);
    if (FUpdateNestCount > 0) {
        FPendingShapeChanged = true;
        return;
    }
    if (OnShapeChanged) OnShapeChanged(shape);
}

void TdtpDocument::SelectionChanged() {
    if (FUpdateNestCount > 0) {
        FPendingSelectionChanged = true;
        return;
    }
    if (OnSelectionChanged) OnSelectionChanged();
}

void TdtpDocument::ShapeDestroying(TdtpShape* shape) {
    // Runs before the shape is freed, so the view and listeners can drop their pointers.
    if (FFocusedShape == shape) FFocusedShape = nullptr;
    if (FScreen) FScreen->ShapeDestroying(shape);
    if (OnShapeDestroy) OnShapeDestroy(shape);
}

void TdtpDocument::InvalidateShape(const TdtpShape* shape) {
    if (!FScreen || !shape || IsPrinting()) return;
    TRect r = shape->BoundsRect();
    // Selection handles reach a little beyond the shape.
    r = TRect(r.Left - 8, r.Top - 8, r.Right + 8, r.Bottom + 8);
    FScreen->InvalidateRect(&r);
}

void TdtpDocument::InvalidateRect(const TRect* rect) {
    if (FScreen && !IsPrinting()) FScreen->InvalidateRect(rect);
}

void TdtpDocument::DoProgress(TdtpProgressType type, int count, int total, float percent) {
    FProgressCount = count;
    FProgressTotal = total;
    if (OnProgress) OnProgress(type, count, total, percent);
}

// ---------------------------------------------------------------- state

void TdtpDocument::SetModified(bool v) {
    // The tick is refreshed on every call, true or false; UpdateThumbnailsIfQuiet measures quiet
    // time from it. Only a change from modified to unmodified clears every page's flag as well.
    FModifiedTick = TickCount ? TickCount() : SteadyMs();
    if (FModified != v && !v)
        for (auto& p : FPages) p->SetModified(false);
    FModified = v;
    FModifiedWithVersion = Version();
}

void TdtpDocument::SetReadOnly(bool v) {
    if (v == FReadOnly) return;
    FReadOnly = v;
    // Going read-only drops the selection.
    if (v) ClearSelection();
    // The view ends any interaction and leaves the edit mode.
    if (FScreen) FScreen->ReadOnlyChanged(v);
}

float TdtpDocument::PrinterDpm() const {
    // Pixels per mm for each print quality; any other FPrintQuality value gives 0.
    switch (FPrintQuality) {
    case pqLow: return 5.905512f;
    case pqMedium: return 11.811024f;
    case pqHigh: return 23.622047f;
    default: return 0;
    }
}

void TdtpDocument::SetShowMargins(bool v) {
    if (v == FShowMargins) return;
    FShowMargins = v;
    Repaint();
}

void TdtpDocument::SetUseClipboard(bool v) {
    // Turning the external clipboard on discards the internal clipboard content.
    if (v) FInternalClipboard.clear();
    FUseClipboard = v;
}

// ---------------------------------------------------------------- document defaults

namespace {
template <class T>
bool Differs(T a, T b) {
    // Uses only operator==, so any type with equality works.
    return !(a == b);
}
} // namespace

// Each setter returns early when the value is unchanged. The last flag marks thumbnails stale on
// loaded pages that follow the document defaults, and unloaded pages are skipped. Then the setter
// marks the document modified, fires OnDocumentChanged and repaints.
#define ORLENZA_DOC_DEFAULT(Setter, Field, Type, MarkThumbs)                                               \
    void TdtpDocument::Setter(Type v) {                                                                    \
        if (!Differs(Field, v)) return;                                                                    \
        Field = v;                                                                                         \
        if (MarkThumbs)                                                                                    \
            for (auto& p : FPages)                                                                         \
                if (p->IsLoaded() && p->IsDefaultPage()) p->SetIsThumbnailModified(true);                  \
        SetModified(true);                                                                                 \
        if (OnDocumentChanged) OnDocumentChanged();                                                        \
        Repaint();                                                                                         \
    }

ORLENZA_DOC_DEFAULT(SetDefaultMarginLeft, FDefaultMarginLeft, float, false)
ORLENZA_DOC_DEFAULT(SetDefaultMarginTop, FDefaultMarginTop, float, false)
ORLENZA_DOC_DEFAULT(SetDefaultMarginRight, FDefaultMarginRight, float, false)
ORLENZA_DOC_DEFAULT(SetDefaultMarginBottom, FDefaultMarginBottom, float, false)
ORLENZA_DOC_DEFAULT(SetDefaultGridSize, FDefaultGridSize, float, false)
ORLENZA_DOC_DEFAULT(SetDefaultGridColor, FDefaultGridColor, TColor, false)
ORLENZA_DOC_DEFAULT(SetDefaultPageColor, FDefaultPageColor, TColor, true)
ORLENZA_DOC_DEFAULT(SetDefaultBackgroundTiled, FDefaultBackgroundTiled, bool, true)
#undef ORLENZA_DOC_DEFAULT

void TdtpDocument::SetDefaultPageWidth(float v) {
    if (v == FDefaultPageWidth) return;
    FDefaultPageWidth = v;
    // Every default page is resized, loaded or not, keeping its position and its other dimension.
    for (auto& p : FPages)
        if (p->IsDefaultPage()) p->SetDocBounds(p->DocLeft(), p->DocTop(), v, p->DocHeight());
    SetModified(true);
    if (OnDocumentChanged) OnDocumentChanged();
    Repaint();
}

void TdtpDocument::SetDefaultPageHeight(float v) {
    if (v == FDefaultPageHeight) return;
    FDefaultPageHeight = v;
    for (auto& p : FPages)
        if (p->IsDefaultPage()) p->SetDocBounds(p->DocLeft(), p->DocTop(), p->DocWidth(), v);
    SetModified(true);
    if (OnDocumentChanged) OnDocumentChanged();
    Repaint();
}

// ---------------------------------------------------------------- clearing

void TdtpDocument::ClearDoc() {
    // Each page's shapes are removed, then the page is announced as destroyed, before the pages
    // are freed. Settings stay; Clear resets them.
    for (auto& p : FPages) {
        p->ShapeClear();
        ShapeDestroying(p.get());
    }
    FPages.clear();
    // The shapes gave their fonts back; what stays came from an embedded
    // font stream of the previous file.
    if (FFontManager) FFontManager->ClearFonts();
    FCurrentPageIndex = -1;
    FClipboardPage = nullptr;
    FFocusedShape = nullptr;
    if (FScreen) FScreen->DocumentCleared();
    UndoClear();
    ClearArchive();
    FModifiedWithVersion = Version();
}

void TdtpDocument::Clear() {
    ClearDoc();
    FCurrentPageIndex = -1;
    ApplyInitialValues();
    SetModified(true);
    Repaint();
}

void TdtpDocument::New() {
    CheckNotWorking();
    Clear();
    // Undo is off while the first page is added, so the page is not recorded. The catch turns undo
    // back on before rethrowing if PageAdd fails.
    DisableUndo();
    try {
        PageAdd();
    } catch (...) {
        EnableUndo();
        throw;
    }
    EnableUndo();
    ZoomWidth();
    SetModified(false);
    if (OnPageChanged) OnPageChanged(nullptr);
}

// ---------------------------------------------------------------- animation

void TdtpDocument::AnimationTick() {
    // A tick that arrives while one is running is dropped. The flag is reset on exceptions too, or
    // ticks would stop for good.
    if (FInAnimTick) return;
    FInAnimTick = true;
    try {
        UpdateThumbnailsIfQuiet();
        if (OnAnimate) OnAnimate();
        if (TdtpPage* p = CurrentPage())
            for (size_t i = 0; i < p->ShapeList().size(); ++i) p->ShapeList()[i]->DoAnimate();
    } catch (...) {
        FInAnimTick = false;
        throw;
    }
    FInAnimTick = false;
}

void TdtpDocument::UpdateThumbnailsIfQuiet() {
    if (!FAutoPageUpdate || !CurrentPage()) return;
    uint64_t now = TickCount ? TickCount() : SteadyMs();
    // While the view is interacting, the tick is pushed forward, so the quiet period restarts when
    // the interaction ends.
    if (FScreen && FScreen->Interacting()) {
        FModifiedTick = now;
        return;
    }
    // A negative interval counts as 0. With an interval of 500 and the last change at 1000, a tick
    // at 1300 does nothing and a tick at 1600 updates the thumbnails.
    if (now - FModifiedTick < uint64_t(std::max(0, FPageUpdateInterval))) return;
    for (auto& p : FPages) {
        if (!p->IsThumbnailModified()) continue;
        UpdatePageThumbnail(p.get());
        // Messages are processed between pages to keep the view responsive.
        if (FScreen) FScreen->ProcessMessages();
    }
}

} // namespace orlenza
