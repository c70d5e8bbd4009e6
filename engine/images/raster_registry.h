#pragma once
// The raster format registry and the image filer. Every image the engine
// reads or writes goes through TdtpImageFiler, which picks a format class by
// file name, extension or content and decodes into / encodes from a TBitmap32.
// Two classes are registered at start-up: TdtpAllFormat (every common format
// through the codec layer) and THckImage (our own lossless format).
#include "base/error.h"
#include "base/streams.h"
#include "base/types.h"
#include "raster/bitmap32.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

namespace orlenza {

class ERasterError : public EdtpError {
public:
    using EdtpError::EdtpError;
};
[[noreturn]] void RaiseRasterError(const std::string& msg);

enum TdtpRasterOption : uint8_t {
    ofLoadStream,
    ofLoadFile,
    ofSaveStream,
    ofSaveFile,
    ofHasThumb,
    ofMultiPage,
    ofHasAlpha,
    ofToMetafile,
    ofFlexSize,
    ofLossy,
    ofExif,
    ofIptc,
    ofComment,
    ofNoListing,
};
// Bit n is the option of ordinal n.
using TdtpRasterOptions = uint16_t;
constexpr TdtpRasterOptions RasterOptions(std::initializer_list<TdtpRasterOption> l) {
    TdtpRasterOptions r = 0;
    for (auto o : l) r = TdtpRasterOptions(r | (1u << o));
    return r;
}
constexpr bool HasOption(TdtpRasterOptions s, TdtpRasterOption o) { return (s >> o) & 1u; }

// Largest encoded image the filer reads into memory.
constexpr int64_t kMaxImageFileBytes = int64_t(1) << 30;

class TdtpRaster;

// A format class: its name, a factory and the class function CanLoad.
// CanLoad(nullptr) answers whether the class can load without looking at data.
struct TdtpRasterClass {
    std::string ClassName;
    std::function<std::unique_ptr<TdtpRaster>()> Create;
    std::function<bool(TStream*)> CanLoad;
};

class TdtpRaster {
public:
    explicit TdtpRaster(const TdtpRasterClass& cls);
    virtual ~TdtpRaster() = default;

    const TdtpRasterClass& Class() const { return FClass; }
    TdtpRasterOptions Options() const { return FOptions; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int PageCount() const { return FPageCount; }
    int64_t StreamSize() const { return FStreamSize; }
    // Extension of the data being loaded (a hint for formats without signature).
    void SetExtensionHint(const std::string& e) { FExtensionHint = e; }

    virtual void LoadImageFromFile(const std::string& AFileName, TBitmap32* ADib, TPoint AMaxSize, int Page);
    virtual void LoadImageFromStream(TStream* S, TBitmap32* ADib, TPoint AMaxSize, int Page, float DocumentWidth,
                                     float DocumentHeight, float DocumentDpi);
    virtual void SaveImageToStream(TStream* S, TBitmap32* ADib);
    virtual void SaveImageToFile(const std::string& AFileName, TBitmap32* ADib);

protected:
    const TdtpRasterClass& FClass;
    TdtpRasterOptions FOptions = 0;
    int FWidth = 0, FHeight = 0;
    int FPageCount = 1;
    int64_t FStreamSize = 0;
    std::string FExtensionHint;
};

// Registry (process-wide, in registration order; the two standard classes are
// registered on first use). Registering a listed class replaces its entry.
void RegisterRasterClass(const TdtpRasterClass& AClass, const std::string& ADescription,
                         const std::string& AExtensions, TdtpRasterOptions AOptions);
// The class whose extension list contains the lower-case extension of
// AFileName followed by ";" (first in registration order), or nullptr.
const TdtpRasterClass* GetRasterClass(const std::string& AFileName);
TdtpRasterOptions GetRasterOptions(const TdtpRasterClass* AClass);
std::string GetRasterOpenFilter();
std::string GetRasterSaveFilter();
// Lower-case extension with its dot ("" when none).
std::string ExtractFileExtLower(const std::string& AFileName);

struct TRasterClassHolder {
    const TdtpRasterClass* FClass = nullptr;
    std::string FFormatName;
    std::string FClassName;
    std::string FExtensions;
    TdtpRasterOptions FOptions = 0;
};
std::vector<TRasterClassHolder> RasterClasses();

class TdtpImageFiler {
public:
    TdtpImageFiler();
    ~TdtpImageFiler();

    const std::string& Extension() const { return FExtension; }
    void SetExtension(const std::string& v);
    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& v);
    TStream* Stream() const { return FStream; }
    void SetStream(TStream* s) { FStream = s; }
    int Page() const { return FPage; }
    void SetPage(int p) { FPage = p; }
    TPoint MaxSize() const { return FMaxSize; }
    void SetMaxSize(TPoint p) { FMaxSize = p; }
    float DocumentWidth() const { return FDocumentWidth; }
    float DocumentHeight() const { return FDocumentHeight; }
    float DocumentDpi() const { return FDocumentDpi; }
    void SetDocumentValues(float w, float h, float dpi) {
        FDocumentWidth = w;
        FDocumentHeight = h;
        FDocumentDpi = dpi;
    }
    int PageCount() const { return FPageCount; }
    int64_t FileSize() const { return FFileSize; }
    TdtpRaster* Raster() const { return FRaster.get(); }

    void LoadDib(TBitmap32* ADib);
    void SaveDib(TBitmap32* ADib);

private:
    void FindRaster();
    std::string FExtension, FFileName;
    float FDocumentWidth = 0, FDocumentHeight = 0, FDocumentDpi = 0;
    TPoint FMaxSize{4000, 4000};
    int FPage = 0;
    int FPageCount = 0;
    std::unique_ptr<TdtpRaster> FRaster;
    TStream* FStream = nullptr;
    int64_t FFileSize = 0;
};

void LoadDibFromStream(TStream* S, const std::string& AExtension, TBitmap32* ADib, float DocumentDpi,
                       float DocumentHeight, float DocumentWidth, int Page, TPoint AMaxSize);
void SaveDibToFile(const std::string& AFileName, TBitmap32* ADib);

// Reads the rest of S (from its position) into memory, at most
// kMaxImageFileBytes; raises "Image file too large" beyond.
std::vector<uint8_t> ReadRest(TStream& S);

} // namespace orlenza
