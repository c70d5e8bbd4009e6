#pragma once
// Module effects: the raster effect chain that shapes carry. It owns the
// effect framework (TdtpEffect in effect.h, TdtpEffectShape and its chain in
// effect_shape.h, the class registry in effect_registry.h, the undo blob in
// effect_blob.h), the base of in-place pixel effects (pixel_effect.h) and
// every effect, one small class per file pair; masks and frame effects among
// them. Effects declare their persisted properties in a property table over
// their family base (TProperty<TdtpEffect>, see base/property.h), as shapes
// do. Pixel kernels belong in raster.
// May include: base, raster, images, core.
#include "effects/effect.h"
#include "effects/effect_blob.h"
#include "effects/effect_registry.h"
#include "effects/effect_shape.h"
#include "effects/frame_effect.h"
#include "effects/mask_effect.h"
#include "effects/mask_registry.h"
#include "effects/pixel_effect.h"
