#pragma once
// Module shapes: the shape classes that are not text. It owns the photo
// shapes (TdtpBitmapShape, TdtpSnapBitmap, TdtpCropBitmap) and will own the
// polygon family, lines and freehand, groups and placeholders, and the
// metafile shape. Each class declares its persisted and undoable properties
// in its property table (base/property.h; TdtpCropBitmap is a worked example)
// and registers its class name.
// May include: base, raster, images, core, effects.
#include "shapes/bitmap_shape.h"
