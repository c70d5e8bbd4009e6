// The paper import file ("paper.txt"): every row the reader lets through obeys
// the paper rules, names are valid UTF-8, and skipped lines are in order.
#include "core/paper_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// The reader is compiled into this target (the fuzz build has no application
// libraries); it needs only the engine's number parsing.
#include "../app/core/paper_text.cpp"

namespace {

bool IsUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        auto c = uint8_t(s[i]);
        size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k)
            if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orlenza;
    TPaperTextResult r = ParsePaperText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (r.Rows.size() > kMaxPaperRows) std::abort();
    for (const TPaperTextRow& row : r.Rows) {
        if (!PaperNameValid(row.Paper) || !PaperSizeValid(row.Width, row.Height, row.Units)) std::abort();
        if (!IsUtf8(row.Paper) || !IsUtf8(row.Units)) std::abort();
        double f = PaperUnitFactor(row.Units);
        if (!(row.Width * f > 0 && row.Height * f <= kMaxPaperMm)) std::abort();
    }
    for (size_t i = 1; i < r.BadLines.size(); ++i)
        if (r.BadLines[i] <= r.BadLines[i - 1] || r.BadLines[i] < 2) std::abort();
    return 0;
}
