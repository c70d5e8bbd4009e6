#pragma once
// Module text: outline fonts and the shapes made of them. It owns the font
// manager and glyph cache (font_manager.h, font_face.h, glyph_outline.h),
// measuring and drawing strings (font_renderer.h, bidi_text.h), the text
// shapes, polygon texts and transformed texts.
// May include: base, raster, images, core, effects, shapes.
#include "text/bidi_text.h"
#include "text/edit_overlay.h"
#include "text/font_face.h"
#include "text/font_manager.h"
#include "text/font_renderer.h"
#include "text/glyph_outline.h"
#include "text/line_edit.h"
#include "text/polygon_text.h"
#include "text/text_base_shape.h"
#include "text/text_shape.h"
#include "text/trans_form_text.h"

#include <string>

namespace orlenza {

// Registers the text shape classes (TdtpTextShape, TdtpMemoShape,
// TdtpPolygonText, TdtpPolygonMemo, TdtpTransFormText, TdtpCurvedText,
// TdtpWavyText, TdtpProjectiveText) and gives every new document a font
// manager (idempotent). It also gives placeholders their hint memo.
void RegisterTextClasses();

// The text a new placeholder's memo shows ("Place image here" until the
// application sets the one of its language). Placeholders already made keep
// theirs: the hint is stored with them.
void SetPlaceholderHint(const std::u16string& text);
std::u16string PlaceholderHint();

} // namespace orlenza
