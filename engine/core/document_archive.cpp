// TdtpDocument: creation and destruction (the document owns its archive),
// byte access to archive streams, page stream naming and page loading on demand.
#include "core/document.h"

#include "base/error.h"
#include "base/storage.h"
#include "base/streams.h"
#include "core/resource_context.h"
#include "images/resource.h"

#include <atomic>
#include <cstdio>

namespace orlenza {

// Page streams are numbered from 1, and "%.4d" pads to at least four digits, so 1 gives
// "Page0001.xml" and 12345 gives "Page12345.xml". LoadPageAt passes the page's index plus one.
std::string PageStreamName(int number) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "Page%.4d.xml", number);
    return buf;
}

// Named in step with PageStreamName, so page 3's thumbnail is "Thumb0003.bmp". RenamePageStreams
// renames both names of a number together.
std::string ThumbStreamName(int number) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "Thumb%.4d.bmp", number);
    return buf;
}

// Each of these forwards to the document the context belongs to; without a Doc it answers nullptr
// or false instead.
TsdStorage* TDocumentResourceContext::Archive() { return Doc ? Doc->Archive() : nullptr; }

bool TDocumentResourceContext::LocateFilename(std::string& AName) { return Doc && Doc->LocateFilename(AName); }

bool TDocumentResourceContext::DeferExternalStreams() { return Doc && Doc->DeferExternalStreams(); }

namespace {
// The factory of new documents' font managers; set once at start-up.
std::atomic<TdtpDocumentFontsFactory> GFontsFactory{nullptr};
} // namespace

// The factory is held in an atomic, so a document created on another thread reads either nullptr
// or a factory that was fully stored.
void SetDocumentFontsFactory(TdtpDocumentFontsFactory factory) { GFontsFactory.store(factory); }
TdtpDocumentFontsFactory DocumentFontsFactory() { return GFontsFactory.load(); }

namespace {
// The document as its background image's owner: changes reach the document.
class TBackgroundContext : public TDocumentResourceContext {
public:
    // A change to the default background image is turned into DefaultBackgroundChanged on the
    // owning document.
    void ResourceChanged(TdtpResource&) override {
        if (Doc) Doc->DefaultBackgroundChanged();
    }
};
} // namespace

// Doc is set on the context before the image is given it, so the image's change notices reach this
// document. Undo is disabled around PageAdd, so the starting page is not an undo step.
// SetModified(false) comes last, so a new document starts unmodified. With no factory registered,
// FFontManager stays empty.
TdtpDocument::TdtpDocument() : FArchive(std::make_unique<TsdStorage>()) {
    if (TdtpDocumentFontsFactory make = DocumentFontsFactory()) FFontManager = make();
    auto ctx = std::make_unique<TBackgroundContext>();
    ctx->Doc = this;
    FBackgroundContext = std::move(ctx);
    FDefaultBackgroundImage = std::make_unique<TdtpBitmapResource>();
    FDefaultBackgroundImage->SetDocument(FBackgroundContext.get());
    ApplyInitialValues();
    DisableUndo();
    PageAdd();
    EnableUndo();
    SetModified(false);
}

TdtpDocument::~TdtpDocument() {
    // Shapes must not call back into a half-destroyed document.
    OnShapeDestroy.Clear();
    OnShapeChanged.Clear();
    OnSelectionChanged.Clear();
    OnPageChanged.Clear();
    OnFocusShape.Clear();
    OnDocumentChanged.Clear();
    OnShapeListChanged.Clear();
    // The screen is told while the document is still whole, then forgotten so nothing later
    // reaches it.
    if (FScreen) FScreen->DocumentDestroyed(*this);
    FScreen = nullptr;
    FUndos.clear();
    FRedos.clear();
    // Pages go here, in the body; the archive member is released only after the body ends.
    FPages.clear();
    FDefaultBackgroundImage.reset();
}

void TdtpDocument::DefaultBackgroundChanged() {
    // Loads and ClearArchive raise FIsLoading, so their changes to the image are not counted as
    // edits. Only loaded pages are marked, because an unloaded page keeps its stored thumbnail.
    if (FIsLoading) return;
    for (auto& p : FPages)
        if (p->IsLoaded() && p->IsDefaultPage()) p->SetIsThumbnailModified(true);
    SetModified(true);
    if (OnDocumentChanged) OnDocumentChanged();
    Repaint();
}

bool TdtpDocument::ArchiveStreamExists(const std::string& name) const {
    return FArchive && FArchive->StreamExists(name);
}

// Returns the stream's bytes as a string, or an empty string when there is no archive.
std::string TdtpDocument::ArchiveReadStream(const std::string& name) const {
    if (!FArchive) return {};
    TMemoryStream ms;
    FArchive->StreamRead(name, ms);
    return ms.AsString();
}

void TdtpDocument::ArchiveWriteStream(const std::string& name, const std::string& bytes) {
    if (!FArchive) return;
    TMemoryStream ms(bytes);
    FArchive->StreamWrite(name, ms);
}

void TdtpDocument::ArchiveDeleteStream(const std::string& name) {
    if (FArchive) FArchive->StreamDelete(name);
}

void TdtpDocument::RenamePageStreams(int fromNumber, int toNumber) {
    if (!FArchive) return;
    // Moving page 3 to 2 renames "Page0003.xml" to "Page0002.xml" and "Thumb0003.bmp" to
    // "Thumb0002.bmp".
    FArchive->StreamRename(PageStreamName(fromNumber), PageStreamName(toNumber));
    FArchive->StreamRename(ThumbStreamName(fromNumber), ThumbStreamName(toNumber));
}

void TdtpDocument::ClearArchive() {
    if (FArchive) FArchive->Clear();
    if (FDefaultBackgroundImage) {
        // The caller's value is restored rather than reset to false, so a clear made during a load
        // leaves the load's flag raised.
        bool loading = FIsLoading;
        FIsLoading = true; // clearing is not a change the user made
        FDefaultBackgroundImage->Clear();
        FIsLoading = loading;
    }
}

void TdtpDocument::LoadPage(TdtpPage* page) {
    if (!page || page->IsLoaded()) return;
    // A negative index makes LoadPageAt mark the page loaded without reading anything.
    LoadPageAt(page, PageIndexOf(page));
}

void TdtpDocument::LoadPageAt(TdtpPage* page, int index) {
    if (!page || page->IsLoaded()) return;
    // The page is marked loaded before any reading. A page with no stream, or an empty one,
    // therefore counts as loaded and is not read again, and a nested call returns at once.
    page->SetIsLoaded(true);
    if (!FArchive || index < 0) return;
    std::string name = PageStreamName(index + 1);
    if (!FArchive->StreamExists(name)) return;
    std::string xml = ArchiveReadStream(name);
    if (xml.empty()) return;
    pugi::xml_document doc;
    // The undo and loading state are restored on both paths. After a failure the page stays marked
    // loaded with whatever it read.
    bool wasLoading = FIsLoading;
    FIsLoading = true;
    DisableUndo();
    try {
        XmlFromString(doc, xml);
        page->LoadFromXml(doc.document_element());
        page->Regenerate();
    } catch (...) {
        EnableUndo();
        FIsLoading = wasLoading;
        throw;
    }
    EnableUndo();
    FIsLoading = wasLoading;
    // Loading goes through the page's setters, so the freshly read page is marked unmodified
    // afterwards.
    page->SetModified(false);
}

} // namespace orlenza
