#include "effects/image_filter_effect.h"

#include "effects/filter_script.h"

namespace orlenza {

const TEffectPropertyTable& TdtpImageEnEffect::Properties() {
    using P = TEffectProperty;
    using E = TdtpImageEnEffect;
    static const TEffectPropertyTable table(&TdtpEffect::Properties(), {
        P::String<&E::FImageEnEffect>("ImageEnEffect", "").Undoable<&E::SetImageEnEffect>(),
    });
    return table;
}

void TdtpImageEnEffect::Apply(TEffectRun& run) {
    // The operations keep alpha and leave transparent pixels alone.
    RunFilterScript(run.Bitmap, FImageEnEffect);
}

} // namespace orlenza
