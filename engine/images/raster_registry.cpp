/*
 * Keeps one process-wide list of raster classes, keyed by file extension, and uses it to choose
 * the class that loads or saves an image. Registry() fills the list on first use with the two
 * standard classes, and AddEntry replaces any entry with the same class name. FindEntry matches a
 * lowered extension followed by ';' against each entry's extension string. TdtpImageFiler builds
 * on this: FindRaster picks a class by extension or by probing each class's CanLoad, then LoadDib
 * and SaveDib go through a stream or a file depending on the class options.
 */
#include "images/raster_registry.h"

#include "images/raster_formats.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace orlenza {

// Throws ERasterError, which THckImage's loader rethrows as it is while turning other EdtpError
// exceptions into raster errors.
void RaiseRasterError(const std::string& msg) { throw ERasterError(msg); }

namespace {

// Lock guards List, and every reader and writer below takes it.
struct TRegistry {
    std::mutex Lock;
    std::vector<TRasterClassHolder> List;
};

std::string Lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Kept apart from Registry() so AddEntry can run inside Registry's one-time initializer without
// calling it again.
TRegistry& RawRegistry() {
    static TRegistry r;
    return r;
}

// Extensions are stored lowercase so FindEntry's lowered key can match them. Replacing by class
// name means a second registration of a class updates its description, extensions and options
// instead of adding a duplicate entry.
void AddEntry(TRegistry& r, const TdtpRasterClass& cls, const std::string& desc, const std::string& exts,
              TdtpRasterOptions opts) {
    std::lock_guard<std::mutex> g(r.Lock);
    TRasterClassHolder h;
    h.FClass = &cls;
    h.FFormatName = desc;
    h.FClassName = cls.ClassName;
    h.FExtensions = Lower(exts);
    h.FOptions = opts;
    for (auto& e : r.List)
        if (e.FClassName == cls.ClassName) {
            e = h;
            return;
        }
    r.List.push_back(h);
}

TRegistry& Registry() {
    // A function-local static runs this initializer once, even when several threads call
    // Registry() first, so the standard entries always come before any added by
    // RegisterRasterClass.
    static const bool init = [] {
        TRegistry& r = RawRegistry();
        AddEntry(r, TdtpAllFormat::StaticClass(), "All images",
                 ".TIF;.TIFF;.FAX;.G3N;.G3F;.XIF;.GIF;.JPG;.JPEG;.JPE;.JIF;.PCX;.BMP;.DIB;.RLE;.ICO;.CUR; "
                 ".PNG;.DCM;.DIC;.DICOM;.WMF;.EMF;.TGA;.TARGA;.VDA;.ICB;.VST;.PIX;.PXM;.PPM;.PGM;.PBM;.WBMP;"
                 ".JP2;.J2K;.JPC;.J2C;.PS;.EPS;.PDF;.DCX;.CRW;.CR2;.NEF;.RAW;.PEF;.RAF;.X3F;.BAY;.ORF;.SRF;"
                 ".MRW;.DCR;.SR2;.PSD;.WDP;.HDP;.msk;",
                 RasterOptions({ofLoadStream, ofLoadFile, ofSaveStream, ofSaveFile, ofHasThumb, ofLossy, ofExif,
                                ofIptc}));
        AddEntry(r, THckImage::StaticClass(), "HCK Image", ".hck;",
                 RasterOptions({ofLoadStream, ofLoadFile, ofSaveStream, ofSaveFile, ofMultiPage, ofHasAlpha}));
        return true;
    }();
    (void)init;
    // The standard entries are in place by this point, because the static above has run.
    return RawRegistry();
}

// Extensions of an entry as "*.ext" patterns.
std::vector<std::string> Patterns(const std::string& exts) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < exts.size()) {
        // A last piece without a trailing ';' is still taken, since j becomes the string's end.
        size_t j = exts.find(';', i);
        if (j == std::string::npos) j = exts.size();
        std::string e = exts.substr(i, j - i);
        // Spaces are trimmed, so the piece " .png" in ".cur; .png;" still gives "*.png". The empty
        // piece after the final ';' is dropped.
        e.erase(0, e.find_first_not_of(' '));
        e.erase(e.find_last_not_of(' ') + 1);
        if (!e.empty()) out.push_back("*" + e);
        i = j + 1;
    }
    return out;
}

std::string Join(const std::vector<std::string>& v, const char* sep) {
    std::string r;
    for (size_t i = 0; i < v.size(); ++i) {
        if (i) r += sep;
        r += v[i];
    }
    return r;
}

// The first matching entry in list order wins. When needSave is set, entries without ofSaveFile
// are skipped.
const TRasterClassHolder* FindEntry(const std::string& ext, bool needSave) {
    if (ext.empty() || ext == ".") return nullptr;
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    // The trailing ';' keeps ".tif" from matching the ".tiff;" entry.
    const std::string key = Lower(ext) + ";";
    for (auto& e : r.List)
        if (e.FExtensions.find(key) != std::string::npos && (!needSave || HasOption(e.FOptions, ofSaveFile)))
            return &e;
    return nullptr;
}

} // namespace

// The result keeps the dot and is lowercased: "Photo.JPG" gives ".jpg", while "dir.d/file" gives
// an empty string because the last dot lies before the last slash.
std::string ExtractFileExtLower(const std::string& AFileName) {
    size_t slash = AFileName.find_last_of("/\\");
    size_t dot = AFileName.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return Lower(AFileName.substr(dot));
}

void RegisterRasterClass(const TdtpRasterClass& AClass, const std::string& ADescription, const std::string& AExtensions,
                         TdtpRasterOptions AOptions) {
    AddEntry(Registry(), AClass, ADescription, AExtensions, AOptions);
}

// Looks up by extension only and never reads the file's content.
const TdtpRasterClass* GetRasterClass(const std::string& AFileName) {
    const TRasterClassHolder* e = FindEntry(ExtractFileExtLower(AFileName), false);
    return e ? e->FClass : nullptr;
}

// Matches on ClassName rather than the pointer. A class that was never registered gets no options
// (0).
TdtpRasterOptions GetRasterOptions(const TdtpRasterClass* AClass) {
    if (!AClass) return 0;
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    for (auto& e : r.List)
        if (e.FClassName == AClass->ClassName) return e.FOptions;
    return 0;
}

std::vector<TRasterClassHolder> RasterClasses() {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    // Returns a copy, so callers can walk it without holding the lock.
    return r.List;
}

// The filter is a sequence of description|patterns pairs: first every pattern together, then one
// pair per loadable entry, then a catch-all.
std::string GetRasterOpenFilter() {
    std::vector<std::string> entries, all;
    for (auto& e : RasterClasses()) {
        if (!HasOption(e.FOptions, ofLoadFile)) continue;
        std::string pats = Join(Patterns(e.FExtensions), ";");
        entries.push_back(e.FFormatName + " (" + pats + ")|" + pats);
        all.push_back(pats);
    }
    return "Graphic formats|" + Join(all, ";") + "|" + Join(entries, "|") + "|All Formats (*.*)|*.*";
}

std::string GetRasterSaveFilter() {
    std::vector<std::string> entries;
    for (auto& e : RasterClasses()) {
        if (!HasOption(e.FOptions, ofSaveFile)) continue;
        std::string pats = Join(Patterns(e.FExtensions), ";");
        entries.push_back(e.FFormatName + " (" + pats + ")|" + pats);
    }
    return Join(entries, "|");
}

// Reads from the current position to the end, refusing more than kMaxImageFileBytes before
// allocating. A position at or past the end gives an empty buffer.
std::vector<uint8_t> ReadRest(TStream& S) {
    const int64_t size = S.Size(), pos = S.Position();
    const int64_t n = std::max<int64_t>(0, size - pos);
    if (n > kMaxImageFileBytes) RaiseRasterError("Image file too large");
    std::vector<uint8_t> buf(static_cast<size_t>(n));
    if (n > 0) S.ReadBuffer(buf.data(), n);
    return buf;
}

// ---------------------------------------------------------------- TdtpRaster

TdtpRaster::TdtpRaster(const TdtpRasterClass& cls) : FClass(cls), FOptions(GetRasterOptions(&cls)) {}

void TdtpRaster::LoadImageFromFile(const std::string&, TBitmap32*, TPoint, int) {
    RaiseRasterError("Method not implemented");
}

void TdtpRaster::LoadImageFromStream(TStream*, TBitmap32*, TPoint, int, float, float, float) {
    RaiseRasterError("Loading from stream is not implemented");
}

void TdtpRaster::SaveImageToStream(TStream*, TBitmap32*) { RaiseRasterError("Method not implemented"); }

void TdtpRaster::SaveImageToFile(const std::string& AFileName, TBitmap32* ADib) {
    // Writes by way of SaveImageToStream into memory, so a class without ofSaveStream cannot use
    // this path.
    if (!HasOption(FOptions, ofSaveStream)) RaiseRasterError("Method not implemented");
    // Encode fully before the file is created, so a failure leaves no stub.
    TMemoryStream m;
    SaveImageToStream(&m, ADib);
    TFileStream f(AFileName, fmCreate);
    f.WriteBuffer(m.Memory(), m.Size());
    FStreamSize = m.Size();
}

// ---------------------------------------------------------------- TdtpImageFiler

TdtpImageFiler::TdtpImageFiler() = default;
TdtpImageFiler::~TdtpImageFiler() = default;

// A changed extension or file name clears the chosen raster, so the next FindRaster chooses again.
void TdtpImageFiler::SetExtension(const std::string& v) {
    if (v == FExtension) return;
    FExtension = v;
    FRaster.reset();
}

void TdtpImageFiler::SetFileName(const std::string& v) {
    if (v == FFileName) return;
    FFileName = v;
    FRaster.reset();
}

void TdtpImageFiler::FindRaster() {
    if (FRaster) return;
    // A file name, when set, overrides any extension set before.
    if (!FFileName.empty()) FExtension = ExtractFileExtLower(FFileName);
    // Opens the data for a CanLoad test: the filer's stream or the file.
    auto withData = [&](bool streamAllowed, const std::function<bool(TStream*)>& test) -> bool {
        if (FStream && streamAllowed) {
            int64_t pos = FStream->Position();
            FStream->SetPosition(0);
            bool ok = test(FStream);
            FStream->SetPosition(pos);
            return ok;
        }
        if (!FFileName.empty()) {
            std::unique_ptr<TFileStream> f;
            try {
                f = std::make_unique<TFileStream>(FFileName, fmOpenRead);
            } catch (const EdtpError&) {
                return false;
            }
            return test(f.get());
        }
        return false;
    };
    if (!FExtension.empty()) {
        const TRasterClassHolder* e = FindEntry(FExtension, false);
        if (e) {
            const TdtpRasterClass* cls = e->FClass;
            // A CanLoad that accepts a null stream (TdtpAllFormat's does) takes the file on
            // extension alone. Otherwise the data is probed, through the filer's stream only when
            // the entry allows ofLoadStream.
            if (cls->CanLoad(nullptr) ||
                withData(HasOption(e->FOptions, ofLoadStream), [&](TStream* s) { return cls->CanLoad(s); })) {
                FRaster = cls->Create();
                FRaster->SetExtensionHint(FExtension);
                return;
            }
        }
    }
    // The fallback probes every class in registration order. It needs a stream or a file name;
    // without either, FRaster stays empty and LoadDib raises "Unknown raster format".
    for (auto& e : RasterClasses()) {
        const TdtpRasterClass* cls = e.FClass;
        if (withData(true, [&](TStream* s) { return cls->CanLoad(s); })) {
            FRaster = cls->Create();
            FRaster->SetExtensionHint(FExtension);
            return;
        }
    }
}

void TdtpImageFiler::LoadDib(TBitmap32* ADib) {
    if (!ADib) RaiseRasterError("Input bitmap not assigned");
    FindRaster();
    if (!FRaster) RaiseRasterError(FormatMsg("Unknown raster format \"%s\"", FExtension));
    if (FStream) {
        int64_t pos = FStream->Position();
        FRaster->LoadImageFromStream(FStream, ADib, FMaxSize, FPage, FDocumentWidth, FDocumentHeight, FDocumentDpi);
        // FFileSize is the number of bytes the loader consumed, not the stream's size.
        FFileSize = FStream->Position() - pos;
    } else if (HasOption(FRaster->Options(), ofLoadStream)) {
        TFileStream f(FFileName, fmOpenRead);
        FRaster->LoadImageFromStream(&f, ADib, FMaxSize, FPage, FDocumentWidth, FDocumentHeight, FDocumentDpi);
        FFileSize = f.Size();
    } else {
        FRaster->LoadImageFromFile(FFileName, ADib, FMaxSize, FPage);
        FFileSize = FRaster->StreamSize();
    }
    FPageCount = FRaster->PageCount();
}

void TdtpImageFiler::SaveDib(TBitmap32* ADib) {
    if (!ADib) RaiseRasterError("Input bitmap not assigned");
    // A raster found by an earlier load is reused. Otherwise the class comes from the file name's
    // extension, or FExtension when the name has none, and it must support ofSaveFile.
    if (!FRaster) {
        std::string ext = ExtractFileExtLower(FFileName);
        if (ext.empty()) ext = Lower(FExtension);
        const TRasterClassHolder* e = FindEntry(ext, true);
        if (!e) RaiseRasterError(FormatMsg("Cannot save format \"%s\"", ext));
        FRaster = e->FClass->Create();
    }
    // Without a usable stream the image is saved under FFileName, and its size is read back by
    // reopening the file.
    if (FStream && HasOption(FRaster->Options(), ofSaveStream)) {
        int64_t pos = FStream->Position();
        FRaster->SaveImageToStream(FStream, ADib);
        FFileSize = FStream->Size() - pos;
    } else {
        FRaster->SaveImageToFile(FFileName, ADib);
        TFileStream f(FFileName, fmOpenRead);
        FFileSize = f.Size();
    }
}

void LoadDibFromStream(TStream* S, const std::string& AExtension, TBitmap32* ADib, float DocumentDpi,
                       float DocumentHeight, float DocumentWidth, int Page, TPoint AMaxSize) {
    TdtpImageFiler f;
    f.SetExtension(AExtension);
    f.SetStream(S);
    f.SetPage(Page);
    // The parameters arrive in the order Dpi, Height, Width and are passed on as Width, Height,
    // Dpi.
    f.SetDocumentValues(DocumentWidth, DocumentHeight, DocumentDpi);
    // The product is taken in 64 bits. The maximum size is set only when it is positive, so (0, 0)
    // or one negative side leaves the filer's default.
    if (int64_t(AMaxSize.X) * AMaxSize.Y > 0) f.SetMaxSize(AMaxSize);
    f.LoadDib(ADib);
}

// The format follows the extension of AFileName, as SaveDib chooses it.
void SaveDibToFile(const std::string& AFileName, TBitmap32* ADib) {
    TdtpImageFiler f;
    f.SetFileName(AFileName);
    f.SaveDib(ADib);
}

} // namespace orlenza
