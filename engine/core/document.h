#pragma once
// TdtpDocument: the engine's central object, the page model. It owns the
// pages, the archive, the undo and redo lists and all document-wide settings
// (those files keep, the screen resolution and view style among them) and
// events. What belongs to one window's view of it (zoom, scroll, viewer modes,
// the edited and dragged shapes, interaction settings) is the editing
// module's TdtpViewState, which the document reaches through IDocumentScreen.
#include "base/event.h"
#include "core/command.h"
#include "core/device.h"
#include "core/document_fonts.h"
#include "core/document_screen.h"
#include "core/page.h"
#include "core/shape.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orlenza {

class TsdStorage;
class TStream;
class TBitmap32;
class TdtpBitmapResource;
class TdtpResourceContext;

// Number of pages of an archive: the highest number in stream names "Page"
// followed by four digits.
int CountPagesInStreamNames(const std::vector<std::string>& names);

enum TdtpProgressType : uint8_t {
    ptLoad,
    ptSave,
    ptPrint,
    ptPrintFile,
    ptCreate,
    ptCreate2,
    ptLoadFile,
    ptSaveFile,
    ptWizard,
};
enum TdtpHZScrollingType : uint8_t { hzsNoScroll, hzsAlways, hzsWhenMouseDown };
// Units of rulers and of sizes shown to the user.
enum TRulerUnits : uint8_t { ruMilli, ruCenti, ruInch, ruPixel, ruNone };
enum TPrintQualityType : uint8_t { pqLow, pqMedium, pqHigh, pqDevice };
enum TdtpDocPerformanceType : uint8_t { dpMemoryOverSpeed, dpSpeedOverMemory };

class IPrinterTarget;

// Document events (base/event.h): each has a slot that assignment sets, and
// any number of subscriptions, so several modules can follow one document.
using TNotifyDocEvent = TEvent<>;
// Painting under and over the shapes of a page: the bitmap being painted, its
// device context and the page rectangle in its pixels.
using TdtpPaintPageEvent = TEvent<TBitmap32&, const TDeviceContext&, const TRect&>;
using TNotifyPageEvent = TEvent<TdtpPage*>;
using TNotifyShapeEvent = TEvent<TdtpShape*>;
using TdtpProgressEvent = TEvent<TdtpProgressType, int, int, float>;
using TdtpFilingEvent = TEvent<TXmlNode>;
using TdtpShapeFilingEvent = TEvent<TdtpShape*, TXmlNode>;
// A question with an answer (the application finds a missing file): one handler.
using TdtpLocateFilenameEvent = std::function<void(std::string&)>;

constexpr const char* kEngineVersion = "2.91";
// Colour of a view where there is no page.
constexpr TColor32 kDefaultControlColor = 0xFFF0F0F0;

// Archive stream names of page number n (1-based).
std::string PageStreamName(int number);
std::string ThumbStreamName(int number);
constexpr int kMaxPageCount = 25;
constexpr int64_t kUndoSizeLimit = 10485761; // more than 10 MiB
// Limits of what a paste takes from the clipboard: the text's size, the
// elements of all its XML (each costs far more memory than its bytes), the
// archive streams its shapes carry, and the element nesting of a shape's XML
// (loading recurses).
constexpr size_t kMaxPasteTextSize = size_t(128) << 20;
constexpr size_t kMaxPasteElements = 1000000;
constexpr size_t kMaxPasteStreams = 100000;
constexpr int kMaxPasteXmlDepth = 128;

class TdtpDocument {
public:
    TdtpDocument();
    virtual ~TdtpDocument();
    TdtpDocument(const TdtpDocument&) = delete;
    TdtpDocument& operator=(const TdtpDocument&) = delete;

    // --- the view that shows the document ---
    // The screen (a view state attaches itself); nullptr: headless.
    IDocumentScreen* Screen() const { return FScreen; }
    void SetScreen(IDocumentScreen* screen) { FScreen = screen; }

    // --- pages ---
    int PageCount() const { return int(FPages.size()); }
    void SetPageCount(int n);
    TdtpPage* Pages(int i) const;
    int PageAdd(std::unique_ptr<TdtpPage> page = nullptr);
    void PageInsert(int index, std::unique_ptr<TdtpPage> page = nullptr);
    void PageDelete(int index);
    std::unique_ptr<TdtpPage> PageExtract(int index);
    // Moving a page and copying one are one undo step each (a copy lands
    // after newIndex when it is at or after oldIndex, before it otherwise).
    void PageMove(int oldIndex, int newIndex);
    void PageCopy(int oldIndex, int newIndex);
    // The selected shapes of the current page moved (or copied) onto another
    // page in one undo step, keeping their positions; that page becomes
    // current with them selected. Returns how many arrived there.
    int TransferSelectionToPage(int pageIndex, bool copy);
    int PageIndexOf(const TdtpPage* page) const;
    int CurrentPageIndex() const { return FCurrentPageIndex; }
    void SetCurrentPageIndex(int index);
    TdtpPage* CurrentPage() const;
    void SetCurrentPage(TdtpPage* page);
    float PageWidth() const;
    float PageHeight() const;
    void SetPageWidth(float v);
    void SetPageHeight(float v);
    // Loads a page's XML from the archive if it was not loaded yet.
    virtual void LoadPage(TdtpPage* page);
    // The same for the page at a known index (no search through the pages).
    void LoadPageAt(TdtpPage* page, int index);

    // --- shapes of the current page ---
    int ShapeAdd(std::unique_ptr<TdtpShape> shape);
    void ShapeInsert(int index, std::unique_ptr<TdtpShape> shape);
    void ShapeDelete(int index);
    std::unique_ptr<TdtpShape> ShapeExtract(TdtpShape* shape);
    int ShapeRemove(TdtpShape* shape);
    void ShapeExchange(int i, int j);
    int ShapeCount() const;
    TdtpShape* Shapes(int i) const;
    int AllShapeCount() const;

    // --- selection ---
    int SelectionCount() const;
    bool HasSelection() const { return SelectionCount() > 0; }
    TdtpShape* Selection(int n) const;
    void ClearSelection();
    void AddToSelection(TdtpShape* shape);
    // Selects the shapes meeting a document-space rectangle (drag-select).
    void SelectByRect(const TFloatRect& docRect);
    void DeleteSelectedShapes();
    TdtpShape* FocusedShape() const;
    void SetFocusedShape(TdtpShape* shape);
    // The shape edited in place, asked of the view (none without one).
    TdtpShape* EditedShape() const { return FScreen ? FScreen->EditedShape() : nullptr; }
    // Ends in-place editing in the view.
    void CloseEditing(bool accept);

    // --- alignment, stacking and grouping of the selected shapes of the
    // current page (document_arrange.cpp). Each raises "Threading error
    // (working already)" while the document is busy and is one undo step.
    // Alignment works on each shape's axis-aligned box (Left .. Bottom).
    void AlignLeft();                 // all at the least left side (at most the page width)
    void AlignRight();                // all at the greatest right side (at least 0)
    void AlignTop();                  // all at the least top side (at most the page height)
    void AlignBottom();               // all at the greatest bottom side (at least 0)
    void AlignCenter();               // centred on the common vertical axis
    void AlignMiddle();               // centred on the common horizontal axis
    void AlignVerticalPageCenter();   // the common box centred vertically on the page
    void AlignHorizontalPageCenter(); // each shape centred horizontally on the page
    // Each selected shape one place back (front) unless the one behind (in
    // front of) it is selected too; the selection stays.
    void MoveBack();
    void MoveFront();
    // The selected shapes to the back (front) in their order, deselected.
    void MoveToBackground();
    void MoveToForeground();
    // A new group ("TdtpGroupShape") at the place of the lowest selected
    // shape holding every selected shape; it becomes the focused shape.
    // Nothing without a selection.
    void Group();
    // Every selected group releases its children onto the page just above
    // it (selected) and is deleted.
    void Ungroup();

    // --- nesting counters and the busy guard ---
    void BeginUpdate();
    void EndUpdate();
    int UpdateNestCount() const { return FUpdateNestCount; }
    void BeginUndo();
    void EndUndo();
    // How many undo groups are open.
    int UndoNestCount() const { return FUndoNestCount; }
    void BeginPrinting();
    void EndPrinting();
    bool IsPrinting() const { return FPrintNestCount > 0; }
    void BeginWorking(int cursor = crHourGlass);
    void EndWorking();
    bool IsWorking() const { return FWorkingCount > 0; }
    // Raises "Threading error (working already)" while the document is busy.
    void CheckNotWorking() const;

    // --- notifications from shapes ---
    void ShapeChanged(TdtpShape* shape);
    void SelectionChanged();
    void ShapeDestroying(TdtpShape* shape);
    void InvalidateShape(const TdtpShape* shape);
    void InvalidateRect(const TRect* rect);
    int NewSessionRef() { return ++FRefCounter; }
    void DoProgress(TdtpProgressType type, int count, int total, float percent);
    int ProgressCount() const { return FProgressCount; }
    int ProgressTotal() const { return FProgressTotal; }

    // --- undo ---
    bool UndoEnabled() const { return FUndoEnabled && FUndoDisableCount == 0; }
    void SetUndoEnabled(bool v);
    void DisableUndo() { ++FUndoDisableCount; }
    void EnableUndo() {
        if (FUndoDisableCount > 0) --FUndoDisableCount;
    }
    bool RedoRecording() const { return FRedoEnabled && FRecordingPaused == 0; }
    // Stops undo and redo recording while a shape's content is loaded that is
    // recorded as a whole (re-insertion by undo, paste). Nestable.
    void PauseRecording() {
        ++FRecordingPaused;
        DisableUndo();
    }
    void ResumeRecording() {
        if (FRecordingPaused == 0) return;
        --FRecordingPaused;
        EnableUndo();
    }
    bool IsUndoing() const { return FRedoEnabled; }
    bool IsRedoing() const { return FIsRedoing; }
    void UndoAdd(std::unique_ptr<TdtpCommand> cmd);
    void RedoAdd(std::unique_ptr<TdtpCommand> cmd);
    void Undo();
    void Redo();
    void UndoClear();
    int UndoCount() const { return int(FUndos.size()); }
    int RedoCount() const { return int(FRedos.size()); }
    int64_t UndoSize() const { return FUndoSize; }
    const std::vector<std::unique_ptr<TdtpCommand>>& UndoList() const { return FUndos; }
    const std::vector<std::unique_ptr<TdtpCommand>>& RedoList() const { return FRedos; }
    void NextUndoNoRepeatedPropertyChange() { FNoRepeatedPropertyChange = true; }
    bool PerformCommand(const TdtpCommand& cmd);
    bool UndoPastSave() const { return FUndoPastSave; }
    void SetUndoPastSave(bool v) { FUndoPastSave = v; }

    // --- archive ---
    TsdStorage* Archive() const { return FArchive.get(); }
    // Byte-level access to archive streams (no-ops / empty without archive).
    bool ArchiveStreamExists(const std::string& name) const;
    std::string ArchiveReadStream(const std::string& name) const;
    void ArchiveWriteStream(const std::string& name, const std::string& bytes);
    void ArchiveDeleteStream(const std::string& name);

    // --- files ---
    // Opens a document archive (work in place when ArchiveDirect). A failure
    // leaves a document without pages and an empty archive, and is raised.
    void LoadFromFile(const std::string& fileName);
    void LoadFromStream(TStream& s);
    // Writes the changed pages, the index and the thumbnails, then the archive.
    void SaveToFile(const std::string& fileName);
    void SaveToStream(TStream& s);
    void SaveSettingsToXml(TXmlNode root) const;
    void LoadSettingsFromXml(TXmlNode root);
    // Lets the application (or the user) find a file a resource refers to;
    // true when name was changed.
    bool LocateFilename(std::string& name);
    // Set by loaders that read an older form: the next save rewrites every page.
    void SetUpgradedFromPreviousVersion(bool v) { FUpgradedFromPreviousVersion = v; }
    bool UpgradedFromPreviousVersion() const { return FUpgradedFromPreviousVersion; }

    // The font manager (document_fonts.h): made by the registered factory
    // when the document is created; nullptr without one. Attaching one
    // replaces (and frees) the present one, so do it while no shape holds
    // a font.
    TdtpDocumentFonts* FontManager() const { return FFontManager.get(); }
    void SetFontManager(std::unique_ptr<TdtpDocumentFonts> manager) { FFontManager = std::move(manager); }
    // Gives the resource store's background worker a turn between pages.
    std::function<void()> OnBackgroundTurn;
    // Open-dialog filter of the supported picture formats.
    std::function<std::string()> PictureFileFilter;

    // --- creation and clearing ---
    virtual void ClearDoc();
    virtual void Clear();
    void New();

    // --- state ---
    bool Modified() const { return FModified; }
    void SetModified(bool v);
    uint64_t ModifiedTick() const { return FModifiedTick; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v);
    bool IsLoading() const { return FIsLoading; }
    void SetIsLoading(bool v) { FIsLoading = v; }
    // Pages loaded while set leave their external photos unread until drawn
    // (their sizes come from the files' headers). Off by default: an editor
    // wants the files read when the page opens.
    bool DeferExternalStreams() const { return FDeferExternalStreams; }
    void SetDeferExternalStreams(bool v) { FDeferExternalStreams = v; }
    bool IsRegenerate() const { return FIsRegenerate; }
    TdtpDocPerformanceType Performance() const { return FPerformance; }
    void SetPerformance(TdtpDocPerformanceType v) { FPerformance = v; }
    static std::string Version() { return kEngineVersion; }
    std::string DocumentCreatedWithVersion() const { return FCreatedWithVersion; }
    std::string DocumentModifiedWithVersion() const { return FModifiedWithVersion; }
    void SetDocumentCreatedWithVersion(const std::string& v) { FCreatedWithVersion = v; }
    void SetDocumentModifiedWithVersion(const std::string& v) { FModifiedWithVersion = v; }

    // --- default page settings ---
    float DefaultPageWidth() const { return FDefaultPageWidth; }
    float DefaultPageHeight() const { return FDefaultPageHeight; }
    void SetDefaultPageWidth(float v);
    void SetDefaultPageHeight(float v);
    float DefaultMarginLeft() const { return FDefaultMarginLeft; }
    float DefaultMarginTop() const { return FDefaultMarginTop; }
    float DefaultMarginRight() const { return FDefaultMarginRight; }
    float DefaultMarginBottom() const { return FDefaultMarginBottom; }
    void SetDefaultMarginLeft(float v);
    void SetDefaultMarginTop(float v);
    void SetDefaultMarginRight(float v);
    void SetDefaultMarginBottom(float v);
    float DefaultGridSize() const { return FDefaultGridSize; }
    void SetDefaultGridSize(float v);
    TColor DefaultGridColor() const { return FDefaultGridColor; }
    void SetDefaultGridColor(TColor v);
    TColor DefaultPageColor() const { return FDefaultPageColor; }
    void SetDefaultPageColor(TColor v);
    // Background image of default pages (empty unless the application sets one).
    TdtpBitmapResource& DefaultBackgroundImage() const { return *FDefaultBackgroundImage; }
    // The background image changed: thumbnails of default pages are redrawn.
    void DefaultBackgroundChanged();
    bool DefaultBackgroundTiled() const { return FDefaultBackgroundTiled; }
    void SetDefaultBackgroundTiled(bool v);

    // --- storage settings ---
    bool StoreThumbnails() const { return FStoreThumbnails; }
    void SetStoreThumbnails(bool v) { FStoreThumbnails = v; }
    bool StoreCache() const { return FStoreCache; }
    void SetStoreCache(bool v) { FStoreCache = v; }
    int ThumbnailWidth() const { return FThumbnailWidth; }
    int ThumbnailHeight() const { return FThumbnailHeight; }
    void SetThumbnailWidth(int v) { FThumbnailWidth = v; }
    void SetThumbnailHeight(int v) { FThumbnailHeight = v; }
    bool FontEmbedding() const { return FFontEmbedding; }
    void SetFontEmbedding(bool v) { FFontEmbedding = v; }
    bool ArchiveDirect() const { return FArchiveDirect; }
    void SetArchiveDirect(bool v) { FArchiveDirect = v; }
    bool AutoPageUpdate() const { return FAutoPageUpdate; }
    void SetAutoPageUpdate(bool v) { FAutoPageUpdate = v; }
    int PageUpdateInterval() const { return FPageUpdateInterval; }
    void SetPageUpdateInterval(int v) { FPageUpdateInterval = v; }
    bool AutoDeleteShape() const { return FAutoDeleteShape; }
    void SetAutoDeleteShape(bool v) { FAutoDeleteShape = v; }
    // Removes a shape from the current page once the current event has finished
    // (an emptied text shape that lost the selection).
    void PostShapeRemoval(TdtpShape* shape);

    // --- painting settings (used by the renderer) ---
    bool UseDocumentBoard() const { return FUseDocumentBoard; }
    void SetUseDocumentBoard(bool v) { FUseDocumentBoard = v; }
    uint32_t PageShadowColor() const { return FPageShadowColor; }
    void SetPageShadowColor(uint32_t v) { FPageShadowColor = v; }
    bool ShowPageShadow() const { return FShowPageShadow; }
    void SetShowPageShadow(bool v) { FShowPageShadow = v; }
    bool ShowMargins() const { return FShowMargins; }
    void SetShowMargins(bool v);
    TdtpStretchFilter Quality() const { return FQuality; }
    void SetQuality(TdtpStretchFilter v) { FQuality = v; }
    TPrintQualityType PrintQuality() const { return FPrintQuality; }
    void SetPrintQuality(TPrintQualityType v) { FPrintQuality = v; }
    float PrinterDpm() const;
    bool OptimizedPrinting() const { return FOptimizedPrinting; }
    void SetOptimizedPrinting(bool v) { FOptimizedPrinting = v; }
    TdtpHelperMethodType HelperMethod() const { return FHelperMethod; }
    void SetHelperMethod(TdtpHelperMethodType v) { FHelperMethod = v; }

    // --- guides, grid, rulers ---
    TColor GuideColor() const { return FGuideColor; }
    void SetGuideColor(TColor v) { FGuideColor = v; }
    bool GuidesToFront() const { return FGuidesToFront; }
    void SetGuidesToFront(bool v) { FGuidesToFront = v; }
    bool GuidesVisible() const { return FGuidesVisible; }
    void SetGuidesVisible(bool v) { FGuidesVisible = v; }
    bool SnapToGuides() const { return FSnapToGuides; }
    void SetSnapToGuides(bool v) { FSnapToGuides = v; }
    bool SnapToGrid() const { return FSnapToGrid; }
    void SetSnapToGrid(bool v) { FSnapToGrid = v; }

    // --- interaction settings kept with the document ---
    TColor HandleColor() const { return FHandleColor; }
    void SetHandleColor(TColor v) { FHandleColor = v; }
    TColor HandleEdgeColor() const { return FHandleEdgeColor; }
    void SetHandleEdgeColor(TColor v) { FHandleEdgeColor = v; }
    // Click tolerance of the shapes' hit tests (SmartHitOffsets).
    float HitSensitivity() const { return FHitSensitivity; }
    void SetHitSensitivity(float v) { FHitSensitivity = v; }
    float StepAngle() const { return FStepAngle; }
    void SetStepAngle(float v) { FStepAngle = v; }
    TdtpHZScrollingType HotzoneScrolling() const { return FHotzoneScrolling; }
    void SetHotzoneScrolling(TdtpHZScrollingType v) { FHotzoneScrolling = v; }
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool v) { FShowHint = v; }
    bool UseClipboard() const { return FUseClipboard; }
    void SetUseClipboard(bool v);

    // --- clipboard ---
    void Copy();
    void Cut();
    void Paste();
    // Copies of the selected shapes of the current page at their places,
    // which become the selection; the clipboard is not used. Returns the
    // number of copies (one undo step).
    int DuplicateSelection();
    virtual bool HasClipboardData() const;
    // The selected shapes in the clipboard's form (what a platform drag of
    // them carries to another window); empty without a selection.
    std::string SelectionClipboardText() const { return SelectionToXml(); }
    // Shapes in that form (untrusted: from another window or program)
    // pasted onto the current page and selected, their common bounds
    // centred on centre (page mm) when it is finite. One undo step; returns
    // how many shapes came.
    int PasteClipboardText(const std::string& text, TFloatPoint centre);
    // The page the clipboard content was copied from (none after a cut).
    TdtpPage* ClipboardPage() const { return FClipboardPage; }

    // --- resolutions and the view's coordinates ---
    // The screen resolution (the zoom, kept in files) and the render resolution.
    float ScreenDpm() const { return FScreenDpm; }
    void SetScreenDpm(float v);
    float RenderDpm() const { return FRenderDpm; }
    void SetRenderDpm(float v);
    float RenderDPI() const { return FRenderDpm * 25.4f; }
    void SetRenderDPI(float v) { SetRenderDpm(v / 25.4f); }
    bool RenderAtScreenRes() const { return FRenderAtScreenRes; }
    void SetRenderAtScreenRes(bool v);
    TdtpViewStyleType ViewStyle() const { return FViewStyle; }
    void SetViewStyle(TdtpViewStyleType v);
    // Document millimetres <-> pixels of the view (without one: from the
    // origin at the screen resolution).
    TFloatPoint DocToScreen(TFloatPoint p) const;
    TFloatPoint ScreenToDoc(TFloatPoint p) const;
    // The view shows the current page at its width (without a view the page
    // is only placed).
    void ZoomWidth();
    // The view shows the whole current page (without a view: placed only).
    void ZoomPage();
    // The current page's place in the view: a 10-pixel border around it in
    // the print layout, at the origin otherwise (its DocLeft and DocTop, which
    // files keep).
    void PlaceCurrentPage();
    // The current page switched or changed its size: it is placed, and the
    // view follows.
    void CurrentPageResized();
    void Repaint() { InvalidateRect(nullptr); }

    // --- events ---
    TNotifyDocEvent OnDocumentChanged;
    TNotifyPageEvent OnPageChanged;
    TNotifyShapeEvent OnShapeChanged;
    TNotifyDocEvent OnShapeListChanged;
    TNotifyDocEvent OnSelectionChanged;
    TNotifyShapeEvent OnFocusShape;
    TNotifyShapeEvent OnShapeDestroy;
    TdtpProgressEvent OnProgress;
    TdtpFilingEvent OnLoadAdditionalInfo, OnSaveAdditionalInfo;
    TdtpShapeFilingEvent OnShapeLoadAdditionalInfo, OnShapeSaveAdditionalInfo;
    TdtpLocateFilenameEvent OnLocateFilename;
    TNotifyDocEvent OnUpdateScrollPosition;
    TNotifyDocEvent OnAnimate;

    // The 50 ms animation tick (the host's timer calls it; tests call it too).
    void AnimationTick();
    // Injectable clock for the quiet-interval logic (milliseconds).
    std::function<uint64_t()> TickCount;

    // Rebuilds a page's thumbnail and announces the page as changed.
    virtual void UpdatePageThumbnail(TdtpPage* page);

    // --- rendering (render_page.cpp, render_print.cpp) ---
    // Set to dtPrinter by the first screen-image render.
    TDeviceType Device() const { return FDevice; }
    void SetDevice(TDeviceType v) { FDevice = v; }
    // Colour around the pages: where a view shows no page, and around the
    // page in its thumbnails (the window sets its own background colour).
    TColor32 ControlColor() const { return FControlColor; }
    void SetControlColor(TColor32 v) { FControlColor = v; }
    // The screen paint: buffer is sized to clip (pixels of the view) and
    // receives the current page as the view shows it there, the control
    // colour where there is no page.
    void PaintScreen(TBitmap32& buffer, const TRect& clip);
    // The device contexts the engine paints with.
    TDeviceContext ScreenDeviceContext() const;
    TDeviceContext PrinterDeviceContext(float resolution) const;
    TDeviceContext ScreenImageDeviceContext(float maxRes) const;
    // Pixel offsets tried around a click, rebuilt when HitSensitivity changes.
    const std::vector<TPoint>& SmartHitOffsets() const;
    // Print jobs on a printer: all pages, a run of pages, one page, a list.
    void Print(IPrinterTarget& printer);
    void Print(IPrinterTarget& printer, int start, int count);
    void Print(IPrinterTarget& printer, TdtpPage* page);
    void PrintSelection(IPrinterTarget& printer, const std::vector<int>& pageIndexes);
    TdtpPaintPageEvent OnPaintBackground, OnPaintForeground;
    // Problems that do not stop a paint (a cache that could not be made);
    // without a handler they go to stderr.
    TEvent<const std::string&> OnWarning;
    void Warning(const std::string& text);
    // Runs a guard's closing call; a failure is reported (doc's Warning, or
    // stderr without a document) and never leaves the call.
    static void CloseGuard(TdtpDocument* doc, const std::function<void()>& close, const char* guard) noexcept;

protected:
    void AttachPage(TdtpPage* page);
    // The page commands of the undo lists (document_page_undo.cpp).
    bool PerformPageCommand(const TdtpCommand& cmd);
    void RecordPageCommand(std::unique_ptr<TdtpCommand> cmd);
    void RecordPageInsert(int index);
    // Renames "Page%.4d.xml" and "Thumb%.4d.bmp" of page number `from` to `to`.
    void RenamePageStreams(int fromNumber, int toNumber);
    void ClearArchive();
    void PageListChangedFrom(int index);
    void UpdateThumbnailsIfQuiet();
    void ApplyInitialValues();
    // The "Selection" XML of the selected shapes of the current page ("" without selection).
    virtual std::string SelectionToXml() const;
    // Pastes a "Selection" XML onto the current page; returns the number of shapes pasted.
    virtual int PasteXml(const std::string& text);
    void LoadArchive();
    void FailedLoad();
    bool ReadThumbnail(int number, TBitmap32& out);
    void WriteArchiveContent();

    // Declared first so that it is destroyed last, after the pages.
    std::unique_ptr<TdtpDocumentFonts> FFontManager;
    IDocumentScreen* FScreen = nullptr;
    bool FInAnimTick = false;

    std::vector<std::unique_ptr<TdtpPage>> FPages;
    int FCurrentPageIndex = -1;
    std::unique_ptr<TsdStorage> FArchive;
    std::unique_ptr<TdtpResourceContext> FBackgroundContext;
    std::unique_ptr<TdtpBitmapResource> FDefaultBackgroundImage;

    std::vector<std::unique_ptr<TdtpCommand>> FUndos, FRedos;
    int64_t FUndoSize = 0;
    bool FUndoEnabled = true;
    int FUndoDisableCount = 0;
    int FUndoNestAdditions = 0;
    bool FRedoEnabled = false;
    bool FIsRedoing = false;
    bool FNoRepeatedPropertyChange = false;
    int FRecordingPaused = 0;
    bool FUndoPastSave = false;
    bool FUseClipboard = true;
    std::string FInternalClipboard;
    TdtpPage* FClipboardPage = nullptr;

    int FRefCounter = 0;
    int FUpdateNestCount = 0, FUndoNestCount = 0, FPrintNestCount = 0, FWorkingCount = 0;
    bool FPendingShapeChanged = false, FPendingSelectionChanged = false, FPendingFocus = false;
    int FProgressCount = 0, FProgressTotal = 0;

    bool FModified = false;
    uint64_t FModifiedTick = 0;
    bool FReadOnly = false;
    bool FIsLoading = false;
    bool FDeferExternalStreams = false;
    bool FIsRegenerate = false;
    TdtpDocPerformanceType FPerformance = dpMemoryOverSpeed;
    std::string FCreatedWithVersion = kEngineVersion;
    std::string FModifiedWithVersion = kEngineVersion;

    TdtpShape* FFocusedShape = nullptr;

    float FDefaultPageWidth = 210, FDefaultPageHeight = 297;
    float FDefaultMarginLeft = 10, FDefaultMarginTop = 10, FDefaultMarginRight = 10, FDefaultMarginBottom = 10;
    float FDefaultGridSize = 5;
    TColor FDefaultGridColor = 0xFFFFC0;
    TColor FDefaultPageColor = 0xFFFFFF;
    bool FDefaultBackgroundTiled = false;

    bool FStoreThumbnails = true, FStoreCache = true;
    int FThumbnailWidth = 80, FThumbnailHeight = 60;
    bool FFontEmbedding = false;
    bool FArchiveDirect = false;
    bool FAutoPageUpdate = false;
    int FPageUpdateInterval = 2000;
    bool FAutoDeleteShape = true;

    bool FUseDocumentBoard = false;
    uint32_t FPageShadowColor = 0xFF000000;
    bool FShowPageShadow = true;
    bool FShowMargins = true;
    TdtpStretchFilter FQuality = dtpsfLinear;
    TPrintQualityType FPrintQuality = pqLow;
    bool FOptimizedPrinting = false;
    TdtpHelperMethodType FHelperMethod = hmNone;

    TColor FGuideColor = 0x0000FF;
    bool FGuidesToFront = false, FGuidesVisible = true, FSnapToGuides = false, FSnapToGrid = false;

    TColor FHandleColor = 0xFFFFFF;
    TColor FHandleEdgeColor = 0;
    float FHitSensitivity = 1.0f;
    float FStepAngle = 0;
    TdtpHZScrollingType FHotzoneScrolling = hzsNoScroll;
    bool FShowHint = false;

    float FScreenDpm = kDefaultDpm, FRenderDpm = kDefaultDpm;
    bool FRenderAtScreenRes = false;
    TdtpViewStyleType FViewStyle = vsPrintLayout;
    bool FUpgradedFromPreviousVersion = false;

    TColor32 FControlColor = kDefaultControlColor;
    TDeviceType FDevice = dtScreen;
    mutable std::vector<TPoint> FSmartHitOffsets;
    mutable float FSmartHitSensitivity = -1;
};

// RAII guards for the counted API. The closing call runs in the destructor,
// which never throws: if it fails (a nesting mismatch such as an EndUpdate
// made by hand inside the guard, or a notification handler that throws) the
// failure is reported through the document's Warning and the guard goes on,
// so a guard left by an exception can never end the program. End() closes
// the bracket early and lets such a failure propagate, for callers that want
// to hear of it on the normal path.
class TUpdateGuard {
public:
    explicit TUpdateGuard(TdtpDocument& d) : d_(&d) { d.BeginUpdate(); }
    ~TUpdateGuard() noexcept { TdtpDocument::CloseGuard(d_, [this] { End(); }, "update"); }
    void End() {
        if (auto* d = std::exchange(d_, nullptr)) d->EndUpdate();
    }
    TUpdateGuard(const TUpdateGuard&) = delete;
    TUpdateGuard& operator=(const TUpdateGuard&) = delete;

private:
    TdtpDocument* d_;
};
class TUndoGroup {
public:
    explicit TUndoGroup(TdtpDocument& d) : d_(&d) { d.BeginUndo(); }
    ~TUndoGroup() noexcept { TdtpDocument::CloseGuard(d_, [this] { End(); }, "undo group"); }
    void End() {
        if (auto* d = std::exchange(d_, nullptr)) d->EndUndo();
    }
    TUndoGroup(const TUndoGroup&) = delete;
    TUndoGroup& operator=(const TUndoGroup&) = delete;

private:
    TdtpDocument* d_;
};
class TWorkingGuard {
public:
    explicit TWorkingGuard(TdtpDocument& d, int cursor = crHourGlass) : d_(&d) { d.BeginWorking(cursor); }
    ~TWorkingGuard() noexcept { TdtpDocument::CloseGuard(d_, [this] { End(); }, "working"); }
    void End() {
        if (auto* d = std::exchange(d_, nullptr)) d->EndWorking();
    }
    TWorkingGuard(const TWorkingGuard&) = delete;
    TWorkingGuard& operator=(const TWorkingGuard&) = delete;

private:
    TdtpDocument* d_;
};
class TShapeUpdateGuard {
public:
    explicit TShapeUpdateGuard(TdtpShape& s) : s_(&s) { s.BeginUpdate(); }
    ~TShapeUpdateGuard() noexcept {
        TdtpShape* s = s_;
        TdtpDocument::CloseGuard(s ? s->Document() : nullptr, [this] { End(); }, "shape update");
    }
    void End() {
        if (auto* s = std::exchange(s_, nullptr)) s->EndUpdate();
    }
    TShapeUpdateGuard(const TShapeUpdateGuard&) = delete;
    TShapeUpdateGuard& operator=(const TShapeUpdateGuard&) = delete;

private:
    TdtpShape* s_;
};

} // namespace orlenza
