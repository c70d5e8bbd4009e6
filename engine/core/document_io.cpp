// TdtpDocument: loading and saving the document archive ("Index.xml", one XML
// stream per page, one thumbnail per page), and locating missing files.
#include "core/document.h"

#include "base/error.h"
#include "base/numbers.h"
#include "base/storage.h"
#include "base/streams.h"
#include "images/image_codecs.h"
#include "images/inline_bitmap.h"
#include "images/resource.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orlenza {

namespace {

bool FileExists(const std::string& name) {
    struct stat st {};
    // Only a regular file counts, so a directory of that name fails.
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Values read from "Index.xml" are kept finite and within sane ranges, so a
// bad file can neither make huge bitmaps nor divide by zero.
float SaneFloat(TXmlNode n, const char* name, double def, double lo, double hi) {
    // A value that is not finite falls back to the default before clamping. For example, "inf" for
    // RenderDpm becomes kDefaultDpm, and 0 becomes 0.5.
    double v = ReadFloat(n, name, def);
    if (!std::isfinite(v)) v = def;
    return float(ClampF(v, lo, hi));
}
int SaneInt(TXmlNode n, const char* name, int64_t def, int64_t lo, int64_t hi) {
    // The value is clamped in 64 bits before narrowing, so a ThumbnailWidth of 5000000000 becomes
    // 1024 instead of wrapping.
    return int(std::clamp(ReadInt(n, name, def), lo, hi));
}

// RAII: the resource lock and the busy cursor around a whole load or save.
class TDocumentJob {
public:
    // The busy check runs before working begins. The destructor ends working even when the job is
    // left by an exception.
    explicit TDocumentJob(TdtpDocument& d) : d_(d) {
        d_.CheckNotWorking();
        d_.BeginWorking(crHourGlass);
    }
    ~TDocumentJob() { d_.EndWorking(); }

private:
    TdtpDocument& d_;
};

} // namespace

// Returns the highest page number found, not the number of page streams. "Page0001.xml" with
// "Page0003.xml" gives 3, and the missing page 2 then loads as an empty page. "Page12345.xml"
// counts as 1234, and the "Page" prefix must match case.
int CountPagesInStreamNames(const std::vector<std::string>& names) {
    int count = 0;
    for (auto& n : names) {
        if (n.size() < 4 || n.compare(0, 4, "Page") != 0) continue;
        // Characters 5 to 8 (1-based) hold the number; anything else counts 0.
        std::string digits = n.substr(4, 4);
        int v = 0;
        bool ok = digits.size() == 4;
        for (char c : digits) {
            if (c < '0' || c > '9') {
                ok = false;
                break;
            }
            v = v * 10 + (c - '0');
        }
        if (ok) count = std::max(count, v);
    }
    return count;
}

// ---------------------------------------------------------------- settings

void TdtpDocument::SaveSettingsToXml(TXmlNode root) const {
    // Colors are written as eight hex digits. The host's extra info comes last, after every
    // standard setting.
    WriteHex(root, "HandleColor", uint32_t(FHandleColor), 8);
    WriteHex(root, "HandleEdgeColor", uint32_t(FHandleEdgeColor), 8);
    WriteInt(root, "HotzoneScrolling", FHotzoneScrolling);
    WriteInt(root, "StretchFilter", FQuality);
    WriteBool(root, "ReadOnly", FReadOnly);
    WriteFloat(root, "RenderDpm", FRenderDpm);
    WriteFloat(root, "ScreenDpm", FScreenDpm);
    WriteBool(root, "StoreThumbnails", FStoreThumbnails);
    WriteBool(root, "StoreCache", FStoreCache);
    WriteBool(root, "ShowMargins", FShowMargins);
    WriteBool(root, "SnapToGrid", FSnapToGrid);
    WriteFloat(root, "StepAngle", FStepAngle);
    WriteInt(root, "ViewStyle", FViewStyle);
    WriteFloat(root, "DefaultPageWidth", FDefaultPageWidth);
    WriteFloat(root, "DefaultPageHeight", FDefaultPageHeight);
    WriteFloat(root, "DefaultMarginLeft", FDefaultMarginLeft);
    WriteFloat(root, "DefaultMarginTop", FDefaultMarginTop);
    WriteFloat(root, "DefaultMarginRight", FDefaultMarginRight);
    WriteFloat(root, "DefaultMarginBottom", FDefaultMarginBottom);
    WriteFloat(root, "DefaultGridSize", FDefaultGridSize);
    WriteColor(root, "DefaultGridColor", FDefaultGridColor);
    WriteColor(root, "DefaultPageColor", FDefaultPageColor);
    // Written only when there is an image.
    if (!FDefaultBackgroundImage->IsEmpty()) FDefaultBackgroundImage->SaveToXml(root.append_child("DefaultBgrImage"));
    WriteBool(root, "DefaultBgrTiled", FDefaultBackgroundTiled);
    WriteInt(root, "ThumbnailWidth", FThumbnailWidth);
    WriteInt(root, "ThumbnailHeight", FThumbnailHeight);
    WriteBool(root, "FontEmbedding", FFontEmbedding);
    WriteString(root, "CreatedWithVersion", FCreatedWithVersion);
    WriteString(root, "ModifiedWithVersion", FModifiedWithVersion);
    WriteColor(root, "GuideColor", FGuideColor);
    WriteBool(root, "GuidesToFront", FGuidesToFront);
    WriteBool(root, "GuidesVisible", FGuidesVisible);
    WriteBool(root, "SnapToGuides", FSnapToGuides);
    WriteBool(root, "ShowPageShadow", FShowPageShadow);
    WriteHex(root, "PageShadowColor", FPageShadowColor, 8);
    WriteBool(root, "UseDocumentBoard", FUseDocumentBoard);
    if (OnSaveAdditionalInfo) OnSaveAdditionalInfo(root);
}

void TdtpDocument::LoadSettingsFromXml(TXmlNode root) {
    // Every setting is reassigned, so a setting missing from the file takes its default rather
    // than keeping the previous document's value. Enumerations are clamped to their range; colors
    // are taken as read.
    FHandleColor = TColor(ReadHex(root, "HandleColor", 0));
    FHandleEdgeColor = TColor(ReadHex(root, "HandleEdgeColor", 0));
    FHotzoneScrolling = TdtpHZScrollingType(SaneInt(root, "HotzoneScrolling", 0, 0, hzsWhenMouseDown));
    FQuality = TdtpStretchFilter(SaneInt(root, "StretchFilter", 0, 0, dtpsfMitchell));
    FReadOnly = ReadBool(root, "ReadOnly", false);
    FRenderDpm = SaneFloat(root, "RenderDpm", kDefaultDpm, 0.5, 100);
    FScreenDpm = SaneFloat(root, "ScreenDpm", kDefaultDpm, 0.1, 100);
    FStoreThumbnails = ReadBool(root, "StoreThumbnails", true);
    FStoreCache = ReadBool(root, "StoreCache", true);
    FShowMargins = ReadBool(root, "ShowMargins", false);
    FSnapToGrid = ReadBool(root, "SnapToGrid", false);
    FStepAngle = SaneFloat(root, "StepAngle", 0, 0, 360);
    FViewStyle = TdtpViewStyleType(SaneInt(root, "ViewStyle", 0, 0, vsNormal));
    FDefaultPageWidth = SaneFloat(root, "DefaultPageWidth", 210, 1, 10000);
    FDefaultPageHeight = SaneFloat(root, "DefaultPageHeight", 297, 1, 10000);
    FDefaultMarginLeft = SaneFloat(root, "DefaultMarginLeft", 10, -10000, 10000);
    FDefaultMarginTop = SaneFloat(root, "DefaultMarginTop", 10, -10000, 10000);
    FDefaultMarginRight = SaneFloat(root, "DefaultMarginRight", 10, -10000, 10000);
    FDefaultMarginBottom = SaneFloat(root, "DefaultMarginBottom", 10, -10000, 10000);
    FDefaultGridSize = SaneFloat(root, "DefaultGridSize", 5, 0, 10000);
    FDefaultGridColor = ReadColor(root, "DefaultGridColor", 0xFFFFC0);
    FDefaultPageColor = ReadColor(root, "DefaultPageColor", 0xFFFFFF);
    // When there is no DefaultBgrImage element, the image is left as it is.
    if (auto bg = root.child("DefaultBgrImage")) {
        if (bg.child("SourceSize")) {
            // The older inline form: a bitmap block of its own.
            TBitmap32 bmp;
            ReadInlineBitmap(bg, bmp);
            FDefaultBackgroundImage->SetBitmap(&bmp);
        } else {
            FDefaultBackgroundImage->LoadFromXML(bg);
        }
    }
    FDefaultBackgroundTiled = ReadBool(root, "DefaultBgrTiled", false);
    FThumbnailWidth = SaneInt(root, "ThumbnailWidth", 80, 1, 1024);
    FThumbnailHeight = SaneInt(root, "ThumbnailHeight", 60, 1, 1024);
    FFontEmbedding = ReadBool(root, "FontEmbedding", false);
    // A file without version entries is taken as made by the running version.
    FCreatedWithVersion = ReadString(root, "CreatedWithVersion", Version());
    FModifiedWithVersion = ReadString(root, "ModifiedWithVersion", Version());
    FGuideColor = ReadColor(root, "GuideColor", 0x0000FF);
    FGuidesToFront = ReadBool(root, "GuidesToFront", false);
    FGuidesVisible = ReadBool(root, "GuidesVisible", true);
    FSnapToGuides = ReadBool(root, "SnapToGuides", false);
    FShowPageShadow = ReadBool(root, "ShowPageShadow", true);
    FPageShadowColor = ReadHex(root, "PageShadowColor", 0xFF000000);
    FUseDocumentBoard = ReadBool(root, "UseDocumentBoard", false);
    if (OnLoadAdditionalInfo) OnLoadAdditionalInfo(root);
}

// ---------------------------------------------------------------- loading

void TdtpDocument::LoadFromFile(const std::string& fileName) {
    CheckNotWorking();
    // The file is checked before the job begins, so a missing file raises without clearing the
    // open document.
    if (!FileExists(fileName)) RaiseError(FormatMsg("Cannot find file \"%s\"", fileName));
    TDocumentJob job(*this);
    // The document is emptied before the archive is read. If reading fails, FailedLoad leaves it
    // empty and unmodified.
    Clear();
    try {
        if (FArchiveDirect) FArchive->WorkOnFile(fileName);
        else FArchive->LoadFromFile(fileName);
    } catch (...) {
        FailedLoad();
        throw;
    }
    LoadArchive();
}

void TdtpDocument::LoadFromStream(TStream& s) {
    TDocumentJob job(*this);
    // Unlike LoadFromFile, there is no check before Clear: a bad stream is only found by
    // LoadCopyFromStream.
    Clear();
    try {
        FArchive->LoadCopyFromStream(s);
    } catch (...) {
        FailedLoad();
        throw;
    }
    LoadArchive();
}

void TdtpDocument::FailedLoad() {
    // Leaves an empty, unmodified document with no load in progress.
    FIsLoading = false;
    ClearDoc();
    SetModified(false);
    Repaint();
}

void TdtpDocument::LoadArchive() {
    // Pages are created unloaded at the default size. Their contents are read later, page by page,
    // through LoadPage. Only thumbnails are read now.
    FIsLoading = true;
    DisableUndo();
    try {
        // A missing stream, an empty stream and an XML without root all raise the same error and
        // end in the catch below.
        if (!FArchive->StreamExists("Index.xml")) RaiseError("No index found in archive");
        std::string index = ArchiveReadStream("Index.xml");
        if (index.empty()) RaiseError("No index found in archive");
        pugi::xml_document doc;
        XmlFromString(doc, index);
        auto root = doc.document_element();
        if (!root) RaiseError("No index found in archive");
        LoadSettingsFromXml(root);

        std::vector<std::string> names;
        for (auto& s : FArchive->StreamList()) names.push_back(s.Name);
        int count = CountPagesInStreamNames(names);
        // Fonts are read before any page exists, so later page loads find the embedded fonts.
        if (FFontEmbedding && FArchive->StreamExists("Fonts.dat") && FFontManager) {
            try {
                FFontManager->LoadFontsFrom(ArchiveReadStream("Fonts.dat"));
            } catch (const std::exception&) {
                // Embedded fonts are a convenience; the document opens without them.
            }
        }
        for (int n = 1; n <= count; ++n) {
            // The fraction is the share of pages done. With 4 pages it runs 0, 0.25, 0.5 and 0.75,
            // and the final call after the loop reports 1. The division runs only when count is at
            // least 1.
            DoProgress(ptLoad, n, count, float(n - 1) / float(count));
            auto page = std::make_unique<TdtpPage>();
            page->SetIsLoaded(false);
            page->SetDocBounds(0, 0, FDefaultPageWidth, FDefaultPageHeight);
            if (FStoreThumbnails) ReadThumbnail(n, page->Thumbnail());
            page->SetIsThumbnailModified(false);
            TdtpPage* p = page.get();
            FPages.push_back(std::move(page));
            AttachPage(p);
        }
        // With no page streams, no page is current.
        FCurrentPageIndex = -1;
        if (count > 0) SetCurrentPageIndex(0);
    } catch (...) {
        EnableUndo();
        // The archive is emptied so a half-read archive does not stay behind the cleared document.
        FArchive->Clear();
        FailedLoad();
        throw;
    }
    EnableUndo();
    FIsLoading = false;
    SetModified(false);
    // Attaching pages and choosing the current one may mark them modified; a fresh load must start
    // clean.
    for (auto& p : FPages) p->SetModified(false);
    int count = PageCount();
    DoProgress(ptLoad, count, count, 1);
    Repaint();
}

bool TdtpDocument::ReadThumbnail(int number, TBitmap32& out) {
    std::string name = ThumbStreamName(number);
    // A missing or zero-size stream returns false and leaves out untouched.
    if (!FArchive->StreamExists(name) || FArchive->StreamSize(name) <= 0) return false;
    try {
        std::string bytes = ArchiveReadStream(name);
        TBitmap32 bmp;
        DecodeImage(TByteSpan(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), bmp, {}, ".bmp");
        out = std::move(bmp);
        return true;
    } catch (const std::exception&) {
        // An unreadable thumbnail only leaves the page without one.
        out.SetSize(0, 0);
        return false;
    }
}

// ---------------------------------------------------------------- saving

void TdtpDocument::SaveToFile(const std::string& fileName) {
    TDocumentJob job(*this);
    WriteArchiveContent();
    // Only a save to a file clears the modified flag; SaveToStream leaves it as it was.
    FArchive->SaveToFile(fileName);
    SetModified(false);
}

void TdtpDocument::SaveToStream(TStream& s) {
    TDocumentJob job(*this);
    WriteArchiveContent();
    FArchive->SaveToStream(s);
}

void TdtpDocument::WriteArchiveContent() {
    // Order: Index.xml, then Fonts.dat, then each page with its thumbnail.
    if (!FArchive) RaiseError("Archive does not exist");
    // One directory write for the whole save, not one per stream.
    TsdStorageUpdate batch(FArchive.get());
    {
        pugi::xml_document doc;
        auto root = XmlNewDocument(doc, "Document");
        SaveSettingsToXml(root);
        ArchiveWriteStream("Index.xml", XmlToString(doc));
    }
    if (FFontEmbedding && FFontManager) ArchiveWriteStream("Fonts.dat", FFontManager->SaveFonts());
    int count = PageCount();
    for (int i = 0; i < count; ++i) {
        TdtpPage* page = Pages(i);
        int n = i + 1;
        std::string name = PageStreamName(n);
        // A loaded page is written when it was modified, has no stream yet, or the document was
        // upgraded. An unloaded page with a stream is always skipped. An unloaded page without one
        // is marked loaded by LoadPageAt (nothing to read) and written.
        bool write = page->Modified() || !FArchive->StreamExists(name) || FUpgradedFromPreviousVersion;
        // A page that was never loaded is unchanged: its stream stays as it is.
        if (!page->IsLoaded() && FArchive->StreamExists(name)) write = false;
        if (write) {
            if (!page->IsLoaded()) LoadPageAt(page, i);
            page->LoadPageAsNeeded();
            pugi::xml_document doc;
            auto root = XmlNewDocument(doc, "Page");
            root.append_attribute("Index") = n;
            // For page index 1 of 4 the fractions are 0.3, 0.4 and 0.425.
            DoProgress(ptSave, n, count, (float(i) + 0.2f) / float(count));
            page->SaveToXml(root);
            DoProgress(ptSave, n, count, (float(i) + 0.6f) / float(count));
            ArchiveWriteStream(name, XmlToString(doc));
            DoProgress(ptSave, n, count, (float(i) + 0.7f) / float(count));
            if (FStoreThumbnails) {
                if (page->IsThumbnailModified()) UpdatePageThumbnail(page);
                const TBitmap32& thumb = page->Thumbnail();
                if (!thumb.Empty()) {
                    TBytes bmp = EncodeBmp24(thumb);
                    ArchiveWriteStream(ThumbStreamName(n), std::string(bmp.begin(), bmp.end()));
                } else {
                    // An empty thumbnail removes the old stream, so a stale image does not outlive
                    // the page's change.
                    ArchiveDeleteStream(ThumbStreamName(n));
                }
            }
            page->SetModified(false);
        }
        // Called once per page, whether it was written or skipped.
        if (OnBackgroundTurn) OnBackgroundTurn();
    }
    // The flag is cleared only after a full pass; if a page write throws, it stays set and the
    // next save rewrites again.
    FUpgradedFromPreviousVersion = false;
    DoProgress(ptSave, count, count, 1);
}

// ---------------------------------------------------------------- missing files

bool TdtpDocument::LocateFilename(std::string& name) {
    // A handler succeeds only by changing the name: leaving it as it was counts as not found.
    // Without a handler, a document with no screen gives up.
    if (OnLocateFilename) {
        std::string before = name;
        OnLocateFilename(name);
        return name != before;
    }
    if (!FScreen) return false;
    std::string base = name;
    auto slash = base.find_last_of("/\\");
    if (slash != std::string::npos) base = base.substr(slash + 1);
    std::string text = FormatMsg(
        "The original file %s could not be located on disk. Do you want to try and find it yourself?", base);
    // The question shows only the part after the last "/" or "\". The dialog starts from the full
    // name, and name changes only when the user picks a file.
    if (FScreen->Ask(text, mtWarning, mbYesNo) != mrYes) return false;
    std::string picked = name;
    if (!FScreen->OpenPictureDialog(picked, PictureFileFilter ? PictureFileFilter() : std::string())) return false;
    name = picked;
    return true;
}

} // namespace orlenza
