// Our BMP reader (all depths, RLE, bit fields, core headers), the exact
// 32-bit stream form, and the ICO/CUR reader built on the same DIB code.
#include "base/error.h"
#include "images/image_codecs.h"

using namespace orlenza;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TByteSpan d(data, size);
    try {
        TImageInfo i = codec::DecodeBmp(d, nullptr);
        if (int64_t(i.Width) * i.Height <= (int64_t(1) << 22)) {
            TBitmap32 b;
            codec::DecodeBmp(d, &b);
        }
    } catch (const EdtpError&) {
    }
    try {
        TBitmap32 b;
        if (size >= 26 && int64_t(int32_t(data[18] | data[19] << 8 | data[20] << 16 | uint32_t(data[21]) << 24)) *
                                  int64_t(int32_t(data[22] | data[23] << 8 | data[24] << 16 | uint32_t(data[25]) << 24)) <
                              (int64_t(1) << 22))
            DecodeBmp32Exact(d, b);
    } catch (const EdtpError&) {
    }
    try {
        TImageInfo i = codec::DecodeIco(d, nullptr);
        if (int64_t(i.Width) * i.Height <= (int64_t(1) << 22)) {
            TBitmap32 b;
            codec::DecodeIco(d, &b);
        }
    } catch (const EdtpError&) {
    }
    return 0;
}
