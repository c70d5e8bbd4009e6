#pragma once
// Module effects: the raster effect chain that shapes carry. It will own the
// effect framework (TdtpEffect, TdtpEffectShape, the effect registry) and every
// effect, one small class per file over a base that owns the pixel loop; masks
// and frame effects among them. Pixel kernels belong in raster.
// May include: base, raster, images, core.
