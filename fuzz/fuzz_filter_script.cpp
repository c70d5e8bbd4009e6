// The filter script of the image-filter effect, read from project files: any
// text is parsed and run over a small bitmap. Parsing twice gives the same
// operations, and running never changes the bitmap's size.
#include "effects/filter_script.h"
#include "raster/bitmap32.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace orlenza;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int w = 1 + data[0] % 40, h = 1 + data[1] % 40;
    const std::string_view script(reinterpret_cast<const char*>(data + 2), size - 2);
    const auto steps = ParseFilterScript(script, w);
    if (ParseFilterScript(script, w) != steps) std::abort();
    TBitmap32 b(w, h);
    uint32_t s = 0x9E3779B9u ^ uint32_t(size);
    for (int64_t i = 0; i < b.PixelCount(); ++i) {
        s ^= s << 13, s ^= s >> 17, s ^= s << 5;
        b.Bits()[i] = s;
    }
    for (const TFilterStep& step : steps) ApplyFilterStep(b, step);
    if (b.Width() != w || b.Height() != h) std::abort();
    return 0;
}
