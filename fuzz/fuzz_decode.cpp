// The codec facade's decode entry: content sniffing, every format's reader
// (library and own), orientation, and the import reduction (the scaled decode
// and the row-by-row JPEG path).
#include "base/error.h"
#include "base/streams.h"
#include "images/raster_formats.h"

using namespace orlenza;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TByteSpan d(data, size);
    // The last byte picks an extension hint (formats without signature).
    static const char* kHints[] = {"", ".tga", ".jpg", ".png", ".bmp", ".hck", ".pcx", ".psd"};
    const char* hint = size ? kHints[data[size - 1] % 8] : "";
    try {
        TImageInfo i = ProbeImage(d, hint);
        // Real large images are too slow to fuzz under the sanitizers; forged
        // ones beyond the decoders' memory budget must be refused cheaply, so
        // they are decoded.
        const int64_t area = int64_t(i.Width) * i.Height;
        if (area > (int64_t(1) << 22) && area <= (int64_t(1) << 27)) return 0;
        TBitmap32 b;
        DecodeImage(d, b, {}, hint);
        TBitmap32 r;
        DecodeReduced(d, r, 3, 2, 25.4f, hint);
        if (r.Width() > 3 && r.Height() > 3) __builtin_trap();
        TMemoryStream m;
        ImportReduce(d, m, 3, 2, 25.4f, hint);
    } catch (const EdtpError&) {
    }
    return 0;
}
