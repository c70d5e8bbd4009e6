/*
 * Keeps Replace within the five key types and picks the key bitmap and the area a replacement run
 * may change.
 */
#include "effects/replacement_effect.h"

namespace orlenza {

namespace {
// Any value outside red..any falls back to alpha.
TdtpReplaceType Sane(int v) { return v >= rtReplaceRed && v <= rtReplaceAny ? TdtpReplaceType(v) : rtReplaceAlpha; }
} // namespace

const TEffectPropertyTable& TdtpReplacementEffect::Properties() {
    using P = TEffectProperty;
    using E = TdtpReplacementEffect;
    // A missing "Replace" reads as red (0), as files without it expect.
    static const TEffectPropertyTable table(&TdtpEffect::Properties(), {
        P::Int<&E::FReplace>("Replace", 0).LoadWith<&E::StoreReplace>().Undoable<&E::SetReplace>(),
    });
    return table;
}

// This is the editing path, through ChangeValue. StoreReplace is the loading path and writes the
// field directly.
void TdtpReplacementEffect::SetReplace(int v) { ChangeValue(FReplace, Sane(v), "Replace"); }

void TdtpReplacementEffect::StoreReplace(int v) { FReplace = Sane(v); }

const TBitmap32* TdtpReplacementEffect::SourceBitmap(const TEffectRun& run) const {
    // Source -2 keys by the bitmap itself; any other value uses run.Source.
    const TBitmap32* s = FSource == -2 ? &run.Bitmap : run.Source;
    // A key of another size gives nullptr, so callers skip the run rather than read past a row.
    if (!s || s->Width() != run.Bitmap.Width() || s->Height() != run.Bitmap.Height()) return nullptr;
    return s;
}

TRect TdtpReplacementEffect::ReplaceArea(const TEffectRun& run) const {
    // The area is clipped to the bitmap, because the content rectangle may reach past it.
    return IntersectRect(FSource == -2 ? run.Content : run.Bitmap.BoundsRect(), run.Bitmap.BoundsRect());
}

} // namespace orlenza
