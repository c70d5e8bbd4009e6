/*
 * Finds the index a new effect takes, and adds an effect of a class only when the shape has none
 * of that class yet.
 */
#include "effects/effect_add.h"

#include "effects/cmyk_effect.h"
#include "effects/effect_shape.h"

#include <cstring>

namespace orlenza {

int EffectAddIndex(const TdtpEffectShape& shape) {
    const int n = shape.EffectCount();
    // A trailing CMYK proof keeps its place: with three effects and the last a proof, the new one
    // goes at index 2.
    if (n > 0 && dynamic_cast<const TdtpCMYKEffect*>(shape.Effects(n - 1))) return n - 1;
    return n;
}

TdtpEffect* AddEffectOnce(TdtpEffectShape& shape, std::unique_ptr<TdtpEffect> effect, bool* added) {
    if (added) *added = false;
    if (!effect) return nullptr;
    for (const auto& e : shape.EffectList())
        if (std::strcmp(e->ClassName(), effect->ClassName()) == 0) return e.get();
    TdtpEffect* p = effect.get();
    // A negative result from EffectInsert means nothing was inserted; added stays false.
    if (shape.EffectInsert(EffectAddIndex(shape), std::move(effect)) < 0) return nullptr;
    if (added) *added = true;
    return p;
}

} // namespace orlenza
