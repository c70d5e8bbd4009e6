#pragma once
// Module text: outline fonts and the shapes made of them. It will own the
// font manager and glyph cache, glyph outlines, the text shapes, polygon texts
// and transformed texts, and whatever draws text for others (the metafile
// player lives here or after it).
// May include: base, raster, images, core, effects, shapes.
