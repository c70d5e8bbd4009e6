#pragma once
// Module metafile: enhanced and Windows metafiles as clipart. It owns our
// player (the records read with libuemf's layouts and checks, drawn with the
// rasterizer and stroker of raster and the glyph outlines of text) and the
// metafile shape TdtpExposedMetafile with its raw-bytes resource.
// May include: base, raster, images, core, effects, shapes, text.
#include "metafile/metafile_player.h"
#include "metafile/metafile_shape.h"
