// HCK reader: header, page records, packed plane data, the box reduction.
#include "base/error.h"
#include "images/hck_format.h"

#include <cstring>

using namespace orlenza;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TByteSpan d(data, size);
    if (size >= sizeof(THckHeader)) {
        THckHeader h;
        std::memcpy(&h, data, sizeof h);
        // Keep single runs small; the pixel cap itself is tested by unit tests.
        if (int64_t(h.Width) * int64_t(h.Height) > (int64_t(1) << 22)) return 0;
    }
    for (TPoint limit : {TPoint(), TPoint(7, 5)}) {
        try {
            TBitmap32 b;
            size_t used = 0;
            HckDecode(d, b, limit, size % 3 == 0 ? 1 : 0, &used);
            if (used > size) __builtin_trap();
        } catch (const EdtpError&) {
        }
    }
    // The packing codec on its own, with the expected size from the first bytes.
    if (size >= 2) {
        size_t expect = (size_t(data[0]) << 8 | data[1]) * 4;
        try {
            TBytes r = HckUnpack(d.subspan(2), expect);
            if (r.size() != expect) __builtin_trap();
        } catch (const EdtpError&) {
        }
    }
    return 0;
}
