// Gradient templates (".qvg"): XML from the program's folder or wherever the
// user picks one. Whatever the bytes, reading ends in an error or a gradient
// whose palette builds and draws, and a template written from it reads back.
#include "core/gradient_builder.h"
#include "effects/gradient_effect.h"
#include "raster/bitmap32.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "../app/core/companion_file.cpp"
#include "../app/core/gradient_builder.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orlenza;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TdtpGradientEffect e;
    try {
        ReadGradientTemplate(bytes, e);
    } catch (const EdtpError&) {
        return 0;
    }
    e.BuildPalette();
    (void)e.FillMap(7, 5);
    TGradBuilderModel m;
    m.FillFromEffect(e);
    (void)m.Palette();
    TdtpGradientEffect back;
    ReadGradientTemplate(WriteGradientTemplate(e), back);
    return 0;
}
