#pragma once
// Adding one effect of a kind to a shape from a command (the floating bars'
// "Add Shadow", "Add Frame", "Add Mask", the histogram's levels): at most one
// effect of the class, and never after a CMYK proof, which must stay the last
// step of the chain so that it shows the whole picture as it will print.
#include "effects/effect.h"

#include <memory>

namespace orlenza {

class TdtpEffectShape;

// The index a new effect takes: just before the last effect when that is a
// CMYK proof (TdtpCMYKEffect), otherwise the end of the list.
int EffectAddIndex(const TdtpEffectShape& shape);

// Adds `effect` at EffectAddIndex unless the shape already holds an effect of
// the same class (by class name), recorded for undo like EffectInsert. Returns
// the shape's effect of that class (the one already there, or the new one);
// `added` tells which.
TdtpEffect* AddEffectOnce(TdtpEffectShape& shape, std::unique_ptr<TdtpEffect> effect, bool* added = nullptr);

} // namespace orlenza
