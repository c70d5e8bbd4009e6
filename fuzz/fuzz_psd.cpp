// Our reader of PSD layers: the layer records (rectangles, names, tagged
// blocks, group markers, masks), raw, PackBits and zip channel data, the
// 16-bit layer block, the merged image as the fallback, and the merge.
#include "base/error.h"
#include "images/psd_layers.h"

using namespace orlenza;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TByteSpan d(data, size);
    try {
        // The listing first: it must not allocate pixels. Pixels only for
        // files whose layers stay small, so the run keeps its pace; the
        // memory guards themselves are met by the listing and by forged
        // channel lengths, which are refused before any allocation.
        TPsdLayers list = ReadPsdLayers(d, false);
        int64_t area = int64_t(list.Width) * list.Height;
        for (const TPsdLayer& L : list.Layers)
            if (!L.Bounds.IsEmpty()) area += int64_t(L.Bounds.Width()) * L.Bounds.Height();
        if (area > (int64_t(1) << 22)) return 0;
        TPsdLayers psd = ReadPsdLayers(d, true);
        std::vector<bool> shown;
        for (size_t i = 0; i < psd.Layers.size(); ++i) shown.push_back(i % 2 == 0);
        TBitmap32 out = MergePsdLayers(psd, shown);
        (void)out;
    } catch (const EdtpError&) {
    }
    return 0;
}
