#include "images/raster_formats.h"

#include "base/numbers.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace orlenza {

// ---------------------------------------------------------------- TdtpAllFormat

const TdtpRasterClass& TdtpAllFormat::StaticClass() {
    static const TdtpRasterClass c{"TdtpAllFormat", [] { return std::make_unique<TdtpAllFormat>(); },
                                   [](TStream*) { return true; }};
    return c;
}

void TdtpAllFormat::LoadImageFromStream(TStream* S, TBitmap32* ADib, TPoint, int Page, float DocumentWidth,
                                        float DocumentHeight, float DocumentDpi) {
    if (!S) RaiseRasterError("Stream to read/write is unassigned");
    if (!ADib) RaiseRasterError("Input bitmap not assigned");
    if (Page > 0) RaiseRasterError("Requested non-existing page");
    const int64_t start = S->Position();
    std::vector<uint8_t> data = ReadRest(*S);
    // Our own 32-bit stream form keeps its alpha exactly; anything else (or a
    // failed fast path) goes to the codecs.
    size_t used = 0;
    if (data.size() >= 54 && DecodeBmp32Exact(data, *ADib, &used)) {
        // 32-bit BMP files of other programs often leave the fourth byte 0:
        // read as alpha they would be invisible. A bitmap without a single
        // non-zero alpha byte is shown opaque instead.
        TColor32* px = ADib->Bits();
        const int64_t n = ADib->PixelCount();
        bool anyAlpha = false;
        for (int64_t k = 0; k < n && !anyAlpha; ++k) anyAlpha = (px[k] >> 24) != 0;
        if (!anyAlpha)
            for (int64_t k = 0; k < n; ++k) px[k] |= 0xFF000000u;
        FFormat = ifBmp;
        FWidth = ADib->Width();
        FHeight = ADib->Height();
        FPageCount = 1;
        FStreamSize = int64_t(used);
        S->SetPosition(start + int64_t(used));
        return;
    }
    TImageInfo info = DecodeReduced(data, *ADib, DocumentWidth, DocumentHeight, DocumentDpi, FExtensionHint);
    FFormat = info.Format;
    FWidth = info.Width;
    FHeight = info.Height;
    FPageCount = info.PageCount;
    FStreamSize = int64_t(data.size());
}

void TdtpAllFormat::SaveImageToStream(TStream* S, TBitmap32* ADib) {
    if (!S) RaiseRasterError("Stream to read/write is unassigned");
    if (!ADib) RaiseRasterError("Input bitmap not assigned");
    TBytes b = HasTranslucentPixels(*ADib) ? EncodePng(*ADib, 0, true, true) : EncodeJpeg(*ADib, 100, true);
    S->WriteBuffer(b.data(), int64_t(b.size()));
}

void TdtpAllFormat::SaveImageToFile(const std::string& AFileName, TBitmap32* ADib) {
    if (!ADib) RaiseRasterError("Input bitmap not assigned");
    TImageFormat f = ImageFormatFromExtension(ExtractFileExtLower(AFileName));
    if (!CanEncodeFormat(f) || f == ifHck) {
        TdtpRaster::SaveImageToFile(AFileName, ADib);
        return;
    }
    TBytes b = EncodeImage(*ADib, f);
    TFileStream file(AFileName, fmCreate);
    file.WriteBuffer(b.data(), int64_t(b.size()));
    FStreamSize = int64_t(b.size());
}

// ---------------------------------------------------------------- THckImage

const TdtpRasterClass& THckImage::StaticClass() {
    static const TdtpRasterClass c{"THckImage", [] { return std::make_unique<THckImage>(); }, [](TStream* s) {
                                       if (!s) return false;
                                       const int64_t pos = s->Position();
                                       uint8_t h[24];
                                       int64_t n = 0;
                                       try {
                                           n = s->Read(h, 24);
                                       } catch (const EdtpError&) {
                                       }
                                       s->SetPosition(pos);
                                       return n >= 4 && h[0] == 'H' && h[1] == 'C' && h[2] == 'K' && h[3] == 0;
                                   }};
    return c;
}

void THckImage::LoadImageFromStream(TStream* S, TBitmap32* ADib, TPoint AMaxSize, int Page, float, float, float) {
    if (!S) RaiseRasterError("Stream to read/write is unassigned");
    if (!ADib) RaiseRasterError("Input bitmap not assigned");
    const int64_t start = S->Position();
    std::vector<uint8_t> data = ReadRest(*S);
    if (!IsHckData(data)) RaiseRasterError("Image file is corrupted");
    size_t used = 0;
    try {
        HckDecode(data, *ADib, AMaxSize, Page, &used, &FHeader);
    } catch (const ERasterError&) {
        throw;
    } catch (const EdtpError& e) {
        RaiseRasterError(e.what());
    }
    FWidth = FHeader.Width;
    FHeight = FHeader.Height;
    FPageCount = std::max(1, int(FHeader.PageCount));
    FStreamSize = int64_t(used);
    S->SetPosition(start + int64_t(used));
}

void THckImage::SaveImageToStream(TStream* S, TBitmap32* ADib) {
    if (!S) RaiseRasterError("Stream to read/write is unassigned");
    if (!ADib) RaiseRasterError("Input bitmap not assigned");
    TBytes b;
    try {
        b = HckEncode(*ADib);
    } catch (const EdtpError&) {
        RaiseRasterError("Unable to compress");
    }
    S->WriteBuffer(b.data(), int64_t(b.size()));
    FWidth = ADib->Width();
    FHeight = ADib->Height();
}

void RegisterStandardRasterClasses() { (void)GetRasterClass(".hck"); }

// ---------------------------------------------------------------- import reduction

TPoint ImportReduceSize(int W, int H, float DocumentWidth, float DocumentHeight, float DocumentDpi) {
    const double dpi = DocumentDpi >= 300 ? 300.0 : double(DocumentDpi);
    if (!(DocumentWidth > 0) || !(DocumentHeight > 0) || !(dpi > 0) || W <= 0 || H <= 0) return {W, H};
    const int64_t Wt = RoundInt64(double(DocumentWidth) * dpi / 25.4);
    const int64_t Ht = RoundInt64(double(DocumentHeight) * dpi / 25.4);
    if (!(W > Wt || H > Ht)) return {W, H};
    int64_t nw, nh;
    if (H < W) {
        nw = Wt;
        nh = int64_t(H) * Wt / W;
    } else {
        nw = int64_t(W) * Ht / H;
        nh = Ht;
    }
    nw = std::max<int64_t>(1, nw);
    nh = std::max<int64_t>(1, nh);
    // The rule matches one side only; it must never make the other larger.
    if (nw > W || nh > H || (nw == W && nh == H)) return {W, H};
    return {int(nw), int(nh)};
}

TImageInfo DecodeReduced(TByteSpan data, TBitmap32& out, float DocumentWidth, float DocumentHeight, float DocumentDpi,
                         std::string_view extensionHint, bool* reduced) {
    if (reduced) *reduced = false;
    // Header first: refuses oversized images before any pixel is allocated
    // and gives the upright size the rule works on.
    TImageInfo probe = ProbeImage(data, extensionHint);
    const bool swap = probe.Orientation >= 5 && probe.Orientation <= 8;
    const int W = swap ? probe.Height : probe.Width, H = swap ? probe.Width : probe.Height;
    const TPoint t = ImportReduceSize(W, H, DocumentWidth, DocumentHeight, DocumentDpi);
    TDecodeOptions o;
    if (t.X != W || t.Y != H) {
        o.RequestWidth = t.X;
        o.RequestHeight = t.Y;
    }
    // Reduced as stored, turned upright afterwards: the turn then works on the
    // small image, and the large one is never copied.
    o.ApplyOrientation = false;
    TImageInfo info = DecodeImage(data, out, o, extensionHint);
    const int tw = swap ? t.Y : t.X, th = swap ? t.X : t.Y;
    if (out.Width() > tw || out.Height() > th) {
        TBitmap32 small(tw, th);
        ReduceBitmap(out, small);
        out.SwapPixels(small);
    }
    ApplyOrientation(out, info.Orientation);
    if (reduced) *reduced = out.Width() < W || out.Height() < H;
    return info;
}

namespace {

// The import reduction of an upright JPEG a row at a time: decoded
// (DCT-scaled), reduced and encoded as the rows come, the same bytes as
// decoding into a bitmap, reducing it and encoding that, without either
// full-size bitmap (on a 2560 x 1600 photo, 16 MB each).
TBytes ImportReduceJpegRows(TByteSpan fileData, TPoint target) {
    std::unique_ptr<TAreaReducer> reducer;
    std::unique_ptr<TJpegRowWriter> writer;
    codec::TJpegRowSink sink;
    sink.Begin = [&](int w, int h) {
        const bool reduce = w > target.X || h > target.Y;
        if (reduce) reducer = std::make_unique<TAreaReducer>(w, h, target.X, target.Y);
        writer = std::make_unique<TJpegRowWriter>(reduce ? target.X : w, reduce ? target.Y : h, kImportJpegQuality,
                                                  false);
    };
    const auto put = [&](int, const TColor32* row) { writer->WriteRow(row); };
    sink.Row = [&](const TColor32* row) {
        if (reducer) reducer->AddRow(row, put);
        else writer->WriteRow(row);
    };
    codec::DecodeJpegRows(fileData, target.X, target.Y, sink);
    if (!writer) RaiseRasterError("Image file is corrupted");
    return writer->Finish();
}

} // namespace

TImageFormat ImportReduce(TByteSpan fileData, TStream& Target, float DocumentWidth, float DocumentHeight,
                          float DocumentDpi, std::string_view extensionHint) {
    {
        // The header tells whether anything is to be reduced; if not, the
        // pixels need not be decoded at all.
        TImageInfo probe = ProbeImage(fileData, extensionHint);
        const bool swap = probe.Orientation >= 5 && probe.Orientation <= 8;
        const int W = swap ? probe.Height : probe.Width, H = swap ? probe.Width : probe.Height;
        const TPoint t = ImportReduceSize(W, H, DocumentWidth, DocumentHeight, DocumentDpi);
        if (t == TPoint(W, H)) {
            Target.WriteBuffer(fileData.data(), int64_t(fileData.size()));
            return probe.Format;
        }
        // Photos as cameras store most of them: streamed. A turned one needs
        // the whole picture to turn.
        if (probe.Format == ifJpeg && probe.Orientation == 1) {
            TBytes b = ImportReduceJpegRows(fileData, t);
            Target.WriteBuffer(b.data(), int64_t(b.size()));
            return ifJpeg;
        }
    }
    TBitmap32 bmp;
    bool reduced = false;
    TImageInfo info = DecodeReduced(fileData, bmp, DocumentWidth, DocumentHeight, DocumentDpi, extensionHint, &reduced);
    if (!reduced) {
        // Nothing to reduce: keep the file as it is (no second lossy pass,
        // metadata kept; orientation is applied again when it is decoded).
        Target.WriteBuffer(fileData.data(), int64_t(fileData.size()));
        return info.Format;
    }
    TImageFormat f = info.Format;
    TBytes b;
    if (CanEncodeFormat(f) && f != ifHck) {
        b = EncodeImage(bmp, f);
    } else {
        // Formats we cannot write again: the store rule of TdtpAllFormat.
        const bool alpha = HasTranslucentPixels(bmp);
        b = alpha ? EncodePng(bmp, 0, true, true) : EncodeJpeg(bmp, 100, true);
        f = alpha ? ifPng : ifJpeg;
    }
    Target.WriteBuffer(b.data(), int64_t(b.size()));
    return f;
}

std::vector<uint8_t> ReadImageFile(const std::string& AFileName) {
    struct stat st;
    if (::stat(AFileName.c_str(), &st) != 0) RaiseError(FormatMsg("File does not exist: %s", AFileName));
    if (!S_ISREG(st.st_mode)) RaiseError(FormatMsg("Not a regular file: %s", AFileName));
    if (st.st_size > kMaxImageFileBytes) RaiseRasterError("Image file too large");
    TFileStream f(AFileName, fmOpenRead);
    return ReadRest(f);
}

} // namespace orlenza
