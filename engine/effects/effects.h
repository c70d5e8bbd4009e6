#pragma once
// Module effects: the raster effect chain that shapes carry. It will own the
// effect framework (TdtpEffect, TdtpEffectShape, the effect registry) and every
// effect, one small class per file over a base that owns the pixel loop; masks
// and frame effects among them. Effects declare their persisted properties in
// a property table over their family base (TProperty<TdtpEffect>, see
// base/property.h), as shapes do. Pixel kernels belong in raster.
// May include: base, raster, images, core.
