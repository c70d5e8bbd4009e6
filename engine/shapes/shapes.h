#pragma once
// Module shapes: the shape classes that are not text. It owns the photo
// shapes (TdtpBitmapShape, TdtpSnapBitmap, TdtpCropBitmap), the polygon
// family (polygon, ellipse, rectangle, triangle, star, rounded rectangle),
// lines with arrowheads, freehand drawings, groups and placeholders (the
// metafile shape lives in module metafile). Each class declares its persisted and undoable properties
// in its property table (base/property.h; TdtpCropBitmap is a worked example)
// and registers its class name.
// May include: base, raster, images, core, effects.
#include "shapes/bitmap_shape.h"
#include "shapes/border_painter.h"
#include "shapes/freehand_shape.h"
#include "shapes/group_shape.h"
#include "shapes/line_shape.h"
#include "shapes/polygon_shape.h"
