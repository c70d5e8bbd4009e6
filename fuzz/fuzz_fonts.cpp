// The embedded font stream ("Fonts.dat"): a stream the reader accepts adds
// fonts whose glyphs are sorted and unique, draws, and saves back to bytes
// that read again to the same; a refused stream adds nothing.
#include "text/text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orlenza;
    TdtpFontManager m;
    // No system faces: the stream alone must carry what is drawn.
    m.SetFaceFactory([](const std::string&, TFontStyles) -> std::unique_ptr<TdtpFontFace> { return nullptr; });
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        m.LoadFromStream(bytes);
    } catch (const std::exception&) {
        if (m.FontCount() != 0) std::abort();
        return 0;
    }
    for (int i = 0; i < m.FontCount(); ++i) {
        TdtpFont* f = m.Fonts(i);
        const TdtpGlyphList& g = f->Glyphs();
        for (int k = 1; k < g.Count(); ++k)
            if (!(g.Items(k - 1)->Char() < g.Items(k)->Char())) std::abort();
        // Draw the stored characters (a bounded number) at print resolution.
        std::u16string text;
        for (int k = 0; k < g.Count() && k < 64; ++k) text.push_back(g.Items(k)->Char());
        TdtpFontRenderer r(f);
        r.SetFontHeight(12);
        r.SetCorrectBlackBox(true);
        r.SetBreakupLength(1);
        TdtpGlyphPlacementList places;
        r.SetGlyphPlacement(&places);
        TArrayOfArrayOfFixedPoint poly;
        try {
            r.TextToPolygon(0, 50, 11.81, text, poly);
        } catch (const std::exception&) {
            // A character the stream lacks needs a face, which is missing.
        }
        double w, h;
        r.TextExtent(text, w, h);
    }
    const std::string saved = m.SaveToStream();
    TdtpFontManager again;
    again.LoadFromStream(saved);
    if (again.SaveToStream() != saved) std::abort();
    return 0;
}
