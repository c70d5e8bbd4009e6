// Text layout (spans, wrap, auto size, font sizing), the text properties and
// their XML, and editing in place through the line editor.
#include "text/text_base_shape.h"

#include "base/numbers.h"
#include "core/document.h"
#include "core/document_screen.h"
#include "text/utf16.h"

#include <algorithm>
#include <cmath>

namespace orlenza {

namespace {
// A float element that must be a finite number (the default otherwise).
float ReadFiniteFloat(TXmlNode node, const char* name, float def) {
    const double v = ReadFloat(node, name, def);
    // Magnitudes of 1e7 and above fall back to the default too: a stored width of 2e7 reads as
    // def.
    return std::isfinite(v) && std::fabs(v) < 1e7 ? float(v) : def;
}
// Half the int range keeps a sum of two such values, such as CharPos plus CharCount, inside int.
int ClampToInt(int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); }
} // namespace

// ---------------------------------------------------------------- spans

std::u16string TdtpTextSpan::GetText() const {
    // CharPos is 1-based; a span without a parent, starting outside the text or with no characters
    // gives an empty string.
    if (!FParent) return {};
    const std::u16string& t = FParent->Text();
    const int start = FCharPos - 1;
    if (start < 0 || start >= int(t.size()) || FCharCount <= 0) return {};
    // The count is cut at the text's end: in "abcdef" CharPos 5 with CharCount 4 gives start 4 and
    // min(4, 2) = 2 units, "ef".
    return t.substr(size_t(start), size_t(std::min(FCharCount, int(t.size()) - start)));
}

void TdtpTextSpan::SaveToXml(TXmlNode node) const {
    WriteInt(node, "CharPos", FCharPos);
    WriteInt(node, "CharCount", FCharCount);
    WriteFloat(node, "Width", FWidth);
    WriteFloat(node, "Height", FHeight);
}

void TdtpTextSpan::LoadFromXml(TXmlNode node) {
    // Loaded numbers go through ClampToInt and ReadFiniteFloat, so out-of-range or non-finite
    // values become bounded or default.
    FCharPos = ClampToInt(ReadInt(node, "CharPos", 0));
    FCharCount = ClampToInt(ReadInt(node, "CharCount", 0));
    FWidth = ReadFiniteFloat(node, "Width", 0);
    FHeight = ReadFiniteFloat(node, "Height", 0);
}

// ---------------------------------------------------------------- shape

namespace {

TdtpShape* FindBySessionRef(TdtpShape& root, int ref) {
    // Depth-first over the shape and all its descendants; the first match is returned.
    if (root.SessionRef() == ref) return &root;
    for (auto& c : root.ShapeList())
        if (TdtpShape* s = FindBySessionRef(*c, ref)) return s;
    return nullptr;
}

// The deferred removal of an emptied text: the shape is looked up by its
// session reference when the call arrives (it may be gone by then), and
// goes only when it is still an unselected, empty text not being edited.
void DeleteEmptyText(TdtpDocument& doc, int ref) {
    if (!doc.AutoDeleteShape()) return;
    // Only the first page holding the reference counts; a shape found there that no longer
    // qualifies stays in place.
    for (int i = 0; i < doc.PageCount(); ++i) {
        TdtpShape* s = FindBySessionRef(*doc.Pages(i), ref);
        if (!s) continue;
        auto* t = dynamic_cast<TdtpTextBaseShape*>(s);
        TdtpShape* parent = s->Parent();
        if (!t || !parent || t->Selected() || t->Editing() || !t->Text().empty() || !t->AllowDelete()) return;
        const int index = parent->ShapeIndexOf(t);
        if (index >= 0) parent->ShapeDelete(index);
        return;
    }
}

} // namespace

TdtpTextBaseShape::TdtpTextBaseShape() {
    FInsertCursor = kCursorTextCross;
    // The curb is half the outline width, never below 0.1, the same rule the outline width setter,
    // loading and EndEdit apply.
    SetCurbSize(std::max(0.1f, FFontOutlineWidth / 2));
}

TdtpTextBaseShape::~TdtpTextBaseShape() { ReleaseFont(); }

void TdtpTextBaseShape::ReleaseFont() {
    // The reference is given back only while the manager still holds this font; after the manager
    // was cleared the pointer is just dropped.
    if (FFont && FDocument) {
        TdtpFontManager& m = FontManagerOf(*FDocument);
        if (m.Contains(FFont)) m.RemoveFontReference(FFont->Name(), FFont->Style());
    }
    FFont = nullptr;
}

void TdtpTextBaseShape::RefreshFont() {
    if (!FDocument) return;
    TdtpFontManager& m = FontManagerOf(*FDocument);
    if (FFont && !m.Contains(FFont)) FFont = nullptr; // the manager was cleared
    try {
        // Name and style come from the properties; an exception leaves FFont as it was.
        FFont = m.FontByNameAndStyle(FFontName, FFontStyle, FFont);
    } catch (const std::exception&) {
        // The old font stays: the manager took nothing from it.
    }
}

bool TdtpTextBaseShape::EnsureFont() {
    if (!FDocument) return false;
    // A refresh happens when there is no font, when the manager no longer holds it, or when its
    // name or style no longer match the properties; without a document there is never a font.
    if (!FFont || !FontManagerOf(*FDocument).Contains(FFont) || FFont->Name() != FFontName ||
        FFont->Style() != FFontStyle)
        RefreshFont();
    return FFont != nullptr;
}

std::string TdtpTextBaseShape::TextUtf8() const { return Utf16ToUtf8(FText); }

// Goes through SetText, with undo and relayout, while StoreTextUtf8 below only writes the field,
// as the property table's store function.
void TdtpTextBaseShape::SetTextUtf8(const std::string& value) { SetText(Utf8ToUtf16(value)); }

void TdtpTextBaseShape::StoreTextUtf8(const std::string& v) { FText = Utf8ToUtf16(v); }

void TdtpTextBaseShape::SetText(const std::u16string& value) {
    // Equal text returns before any undo entry or layout.
    if (value == FText) return;
    UndoAddProperty("Text");
    FText = value;
    // An open editor is reset only when its text differs, so its own change notification does not
    // reset it; its SetText moves the caret to the end, so the old caret is restored and clamped,
    // e.g. 5 becomes 3 in a 3-unit text.
    if (FLineEdit && FLineEdit->Text() != value) {
        const int caret = FLineEdit->CaretIndex();
        FLineEdit->SetText(value);
        FLineEdit->SetCaretIndex(caret);
    }
    ShowPlaceholderChild(FText.empty());
    Relayout();
}

void TdtpTextBaseShape::ShowPlaceholderChild(bool visible) {
    // A placeholder keeps its hint text as child 0 while the text is empty.
    if (!FShapes.empty() && FShapes[0]->AutoCreated() && FShapes[0]->Visible() != visible)
        FShapes[0]->SetVisible(visible);
}

void TdtpTextBaseShape::SetFontName(const std::string& value) {
    if (value == FFontName) return;
    UndoAddProperty("FontName");
    FFontName = value;
    Relayout();
}

void TdtpTextBaseShape::SetFontHeight(double value) {
    if (value == FFontHeight || !std::isfinite(value)) return;
    UndoAddProperty("FontHeight");
    FFontHeight = value;
    Relayout();
}

void TdtpTextBaseShape::SetFontStyle(TFontStyles value) {
    // Only the low four bits are kept, so other bits neither count as a change nor get stored.
    value = TFontStyles(value & 0x0F);
    if (value == FFontStyle) return;
    UndoAddProperty("FontStyle");
    FFontStyle = value;
    Relayout();
}

void TdtpTextBaseShape::SetFontColor(TColor value) {
    if (value == FFontColor) return;
    UndoAddProperty("FontColor");
    FFontColor = value;
    // With an outline on, the handle edge colour follows the outline colour instead.
    if (!FFontUseOutline) SetBHandleEdgeColor(value);
    // Colours need no relayout: a repaint and a change notice suffice.
    Refresh();
    Changed();
}

void TdtpTextBaseShape::SetFontOutlineColor(TColor value) {
    if (value == FFontOutlineColor) return;
    UndoAddProperty("FontOutlineColor");
    FFontOutlineColor = value;
    SetBHandleEdgeColor(FFontUseOutline ? FFontOutlineColor : FFontColor);
    Refresh();
    Changed();
}

void TdtpTextBaseShape::SetFontUseOutline(bool value) {
    if (value == FFontUseOutline) return;
    UndoAddProperty("FontUseOutline");
    FFontUseOutline = value;
    SetBHandleEdgeColor(FFontUseOutline ? FFontOutlineColor : FFontColor);
    Refresh();
    Changed();
}

void TdtpTextBaseShape::SetFontOutlineWidth(float value) {
    if (value == FFontOutlineWidth || !std::isfinite(value)) return;
    UndoAddProperty("FontOutlineWidth");
    FFontOutlineWidth = value;
    // The curb follows the new width before the relayout.
    SetCurbSize(std::max(0.1f, value / 2));
    Relayout();
}

void TdtpTextBaseShape::SetAlignment(TAlignment value) {
    if (value == FAlignment) return;
    UndoAddProperty("Alignment");
    FAlignment = value;
    // Alignment only moves the spans; nothing is measured again.
    PositionSpans();
    Regenerate();
}

void TdtpTextBaseShape::SetVertAlign(TVerticalAlignment value) {
    if (value == FVertAlign) return;
    UndoAddProperty("VertAlign");
    FVertAlign = value;
    PositionSpans();
    Regenerate();
}

void TdtpTextBaseShape::SetWordWrap(bool value) {
    if (value == FWordWrap) return;
    UndoAddProperty("WordWrap");
    FWordWrap = value;
    // Wrapping on forces AutoSize, with its own undo entry, and turns off aspect keeping and font
    // sizing; wrapping off leaves them as they are. FPreserveAspect is written directly, not
    // through SetPreserveAspect.
    if (value) {
        FPreserveAspect = false;
        FAllowFontSizing = false;
        if (!FAutoSize) {
            UndoAddProperty("AutoSize");
            FAutoSize = true;
        }
    }
    Relayout();
}

void TdtpTextBaseShape::SetAutoSize(bool value) {
    if (value == FAutoSize) return;
    if (!value && FWordWrap) return; // a wrapped text always takes its height
    UndoAddProperty("AutoSize");
    FAutoSize = value;
    // Turning auto size on fits the box to the text now; turning it off keeps the current box.
    if (value) Relayout();
    else Changed();
}

void TdtpTextBaseShape::SetAllowFontSizing(bool value) {
    // Both refuse to be switched on while the text wraps; switching off always goes through.
    if (value && FWordWrap) return;
    FAllowFontSizing = value;
}

void TdtpTextBaseShape::SetPreserveAspect(bool value) {
    if (value && FWordWrap) return;
    TdtpEffectShape::SetPreserveAspect(value);
}

void TdtpTextBaseShape::SetLineHeight(float value) {
    if (value == FLineHeight || !std::isfinite(value)) return;
    // Unlike the other layout setters this records no undo step.
    FLineHeight = value;
    Relayout();
}

void TdtpTextBaseShape::SetCharacterSpacing(double value) {
    if (value == FCharacterSpacing || !std::isfinite(value)) return;
    UndoAddProperty("CharacterSpacing");
    FCharacterSpacing = value;
    Relayout();
}

void TdtpTextBaseShape::SetWordSpacing(double value) {
    if (value == FWordSpacing || !std::isfinite(value)) return;
    UndoAddProperty("WordSpacing");
    FWordSpacing = value;
    Relayout();
}

void TdtpTextBaseShape::SetUseKerning(bool value) {
    if (value == FUseKerning) return;
    UndoAddProperty("UseKerning");
    FUseKerning = value;
    Relayout();
}

// ---------------------------------------------------------------- layout

TdtpTextSpan* TdtpTextBaseShape::AddSpan() {
    // The span keeps a back-pointer to this shape and reads its text through it; FSpans owns the
    // span.
    FSpans.push_back(std::make_unique<TdtpTextSpan>(this));
    return FSpans.back().get();
}

// The font height times the line-height factor, e.g. 10 × 1.2 = 12.
float TdtpTextBaseShape::LineSpacing() { return float(FFontHeight * FLineHeight); }

void TdtpTextBaseShape::HardLines(std::vector<std::pair<int, int>>& lines) const {
    // Each pair is [start, end) of one line without its break; CR LF, a lone CR and a lone LF each
    // end one line. "ab\r\ncd\n" gives (0,2), (4,6) and (7,7).
    lines.clear();
    const int n = int(FText.size());
    int start = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = FText[size_t(i)];
        if (c != u'\r' && c != u'\n') continue;
        lines.emplace_back(start, i);
        if (c == u'\r' && i + 1 < n && FText[size_t(i + 1)] == u'\n') ++i;
        start = i + 1;
    }
    // The last line, empty when the text ends in a line break.
    lines.emplace_back(start, n);
}

void TdtpTextBaseShape::BuildSpans() {
    FSpans.clear();
    auto add = [&](int start, int count) {
        TdtpTextSpan* s = AddSpan();
        // CharPos is stored 1-based, so text index 0 becomes 1.
        s->SetCharPos(start + 1);
        s->SetCharCount(count);
        float w = 0, h = 0;
        MeasureText(start, count, w, h);
        s->SetSize(w, h);
        return s;
    };
    // A single-line text is one span over the whole text, line breaks included.
    if (!FMultiLine) {
        add(0, int(FText.size()));
        return;
    }
    std::vector<std::pair<int, int>> lines;
    HardLines(lines);
    for (auto [ls, le] : lines) {
        // An unwrapped line, and any empty line, takes exactly one span, so an empty line still
        // occupies a line of height.
        if (!FWordWrap || ls == le) {
            add(ls, le - ls);
            continue;
        }
        // The shape's width is the wrap width.
        const float width = FDocWidth;
        int pos = ls;
        while (pos < le) {
            int end = le;
            float w = 0, h = 0;
            MeasureText(pos, end - pos, w, h);
            // For "one two three" too wide as a whole, the last space before the end is at 7, so
            // "one two" (0..7) is measured next and becomes the span if it fits. The test !(w <
            // width) also keeps shrinking when width is NaN, down to one character.
            while (end - pos > 1 && !(w < width)) {
                // Cut before the last space or hyphen; a candidate that
                // would be left empty loses its last character instead,
                // so every line keeps at least one character.
                int k = end - 1;
                while (k > pos && FText[size_t(k)] != u' ' && FText[size_t(k)] != u'-') --k;
                end = k > pos ? k : end - 1;
                while (end - pos > 1 && FText[size_t(end - 1)] == u' ') --end;
                MeasureText(pos, end - pos, w, h);
            }
            TdtpTextSpan* s = AddSpan();
            s->SetCharPos(pos + 1);
            s->SetCharCount(end - pos);
            s->SetSize(w, h);
            // Spaces at the wrap point are skipped and belong to no span; here the next line
            // starts at "three", index 8.
            pos = end;
            while (pos < le && FText[size_t(pos)] == u' ') ++pos;
        }
    }
}

void TdtpTextBaseShape::TextBounds(float& width, float& height) const {
    width = height = 0;
    if (FSpans.empty()) return;
    if (FMultiLine) {
        for (auto& s : FSpans) width = std::max(width, s->Width());
        // Multi-line height counts lines, not measured heights: three spans at a spacing of 12
        // give 36. The const_cast is there because LineSpacing is a non-const virtual.
        height = float(FSpans.size()) * const_cast<TdtpTextBaseShape*>(this)->LineSpacing();
    } else {
        width = FSpans[0]->Width();
        height = FSpans[0]->Height();
    }
}

void TdtpTextBaseShape::PositionSpans() {
    float tw = 0, th = 0;
    TextBounds(tw, th);
    float top = 0;
    // The block is offset inside FDocHeight: with 100, three lines and a spacing of 12 (th 36),
    // middle alignment puts the tops at 32, 44 and 56.
    if (FVertAlign == alMiddle) top = (FDocHeight - th) / 2;
    else if (FVertAlign == alBottom) top = FDocHeight - th;
    // A single-line text has one span, so it needs no step.
    const float step = FMultiLine ? LineSpacing() : 0;
    for (auto& s : FSpans) {
        float left = 0;
        // Horizontal alignment is per span, against the box width.
        if (FAlignment == taRightJustify) left = FDocWidth - s->Width();
        else if (FAlignment == taCenter) left = (FDocWidth - s->Width()) / 2;
        s->SetLeft(left);
        s->SetTop(top);
        top += step;
    }
}

void TdtpTextBaseShape::LayoutText() {
    // The order matters: measuring is prepared before spans are built, bounds come from the built
    // spans, and spans are positioned in the final box.
    PrepareMeasuring();
    BuildSpans();
    if (FAutoSize) {
        DisableUndo();
        const bool wasAdjusting = FIsAdjusting;
        FIsAdjusting = true;
        try {
            float w = 0, h = 0;
            TextBounds(w, h);
            // An empty text is measured as an empty range, which TdtpPolygonText answers with the
            // width of "w", so the box does not collapse.
            if (w == 0 && h == 0) MeasureText(0, 0, w, h);
            // A wrapped text keeps its width; only its height follows the text.
            if (FMultiLine && FWordWrap) w = FDocWidth;
            float left = FDocLeft, top = FDocTop;
            // The box keeps its aligned edge: left 10, width 50 and a new width 30 give left 30
            // when right-justified and 20 when centred.
            if (FAlignment == taRightJustify) left = FDocLeft + FDocWidth - w;
            else if (FAlignment == taCenter) left = FDocLeft + (FDocWidth - w) / 2;
            if (FVertAlign == alMiddle) top = (FDocHeight - h) / 2 + FDocTop;
            else if (FVertAlign == alBottom) top = FDocHeight + FDocTop - h;
            // With FIsAdjusting set, the SetDocSize this leads to takes its plain path, so the
            // fitted box does not rescale the font; non-finite sizes leave the box unchanged.
            if (std::isfinite(w) && std::isfinite(h)) SetDocBounds(left, top, w, h);
        } catch (...) {
            FIsAdjusting = wasAdjusting;
            EnableUndo();
            throw;
        }
        FIsAdjusting = wasAdjusting;
        EnableUndo();
    }
    PositionSpans();
    // Caret positions are kept only while the line editor is open.
    if (FLineEdit) UpdateCaretPositions();
}

void TdtpTextBaseShape::Relayout() {
    // Skipped while loading or assigning; both finish with their own relayout.
    if (FLoading) return;
    RefreshFont();
    LayoutText();
    Regenerate();
    Changed();
}

void TdtpTextBaseShape::SetDocSize(float width, float height) {
    // The plain resize serves while adjusting, for a zero old height (the factor below divides by
    // it) and for non-finite sizes.
    if (FIsAdjusting || FDocHeight == 0 || !std::isfinite(width) || !std::isfinite(height)) {
        TdtpEffectShape::SetDocSize(width, height);
        return;
    }
    if (FAllowFontSizing && FAutoSize) {
        // The font scales by the height factor: 20 to 30 in height turns a 12 font into 18. A
        // single-line text then returns, as the relayout from SetFontHeight has already fitted its
        // box.
        const double f = double(height) / double(FDocHeight);
        if (f > 0 && std::isfinite(f)) SetFontHeight(FFontHeight * f);
        if (!FMultiLine) return;
    }
    TdtpEffectShape::SetDocSize(width, height);
    // A multi-line text is laid out again for its new width; a single line only realigns its span.
    if (FMultiLine) LayoutText();
    else PositionSpans();
}

void TdtpTextBaseShape::SetSelected(bool v) {
    TdtpEffectShape::SetSelected(v);
    // An empty text leaves the page once it is no longer selected (when
    // the document deletes such shapes), after the current event.
    if (!v && FText.empty() && FDocument && FDocument->AutoDeleteShape() && FDocument->Screen()) {
        // The posted call holds the document and the session reference, never this, as the shape
        // may be destroyed before the call runs.
        TdtpDocument* doc = FDocument;
        const int ref = FSessionRef;
        doc->Screen()->PostCall([doc, ref] { DeleteEmptyText(*doc, ref); });
    }
}

void TdtpTextBaseShape::SetDocument(TdtpDocument* doc) {
    const bool entering = doc && doc != FDocument;
    // The font reference belongs to the old document's manager, so it goes back before the
    // document changes; entering a document lays out with a font from the new manager, unless
    // loading.
    if (doc != FDocument) ReleaseFont();
    TdtpEffectShape::SetDocument(doc);
    if (entering && !FLoading) Relayout();
}

// ---------------------------------------------------------------- XML

const TShapePropertyTable& TdtpTextBaseShape::Properties() {
    using P = TShapeProperty;
    using S = TdtpTextBaseShape;
    using Sh = TdtpShape;
    // Built once and chained to the effect-shape table. Font name, colour and style are saved
    // inside the "Font" element; the last three entries are neither saved nor loaded and only give
    // those properties undoable setters. LineHeight has no undo setter.
    static const TShapePropertyTable table(&TdtpEffectShape::Properties(), {
        P::String<&S::TextUtf8, &S::StoreTextUtf8>("Text", "").Undoable<&S::SetTextUtf8>(),
        P::Float<&S::FFontHeight>("FontHeight", 0).Range(0, 1e5).Undoable<&S::SetFontHeight>(),
        P::Bool<&S::FAutoSize>("AutoSize", false).Undoable<&S::SetAutoSize>(),
        P::Int<&S::FAlignment>("Alignment", 0).Range(0, 2).Undoable<&S::SetAlignmentInt>(),
        P::Bool<&S::FWordWrap>("WordWrap", false).Undoable<&S::SetWordWrap>(),
        P::Int<&S::FVertAlign>("VertAlign", 0).Range(0, 2).Undoable<&S::SetVertAlignInt>(),
        P::Float<&S::FFontOutlineWidth>("FontOutlineWidth", 0).Range(0, 1000).Undoable<&S::SetFontOutlineWidth>(),
        P::Color<&S::FFontOutlineColor>("FontOutlineColor", 0).Undoable<&S::SetFontOutlineColor>(),
        P::Bool<&S::FFontUseOutline>("FontUseOutline", false).Undoable<&S::SetFontUseOutline>(),
        P::Custom(
            "Font",
            [](const Sh& o, TXmlNode n) {
                auto& s = static_cast<const S&>(o);
                TXmlNode f = n.append_child("Font");
                WriteString(f, "Name", s.FFontName);
                WriteColor(f, "Color", s.FFontColor);
                // Each style flag is its own boolean element.
                WriteBool(f, "Bold", s.FFontStyle & fsBold);
                WriteBool(f, "Italic", s.FFontStyle & fsItalic);
                WriteBool(f, "Underline", s.FFontStyle & fsUnderline);
                WriteBool(f, "Strikeout", s.FFontStyle & fsStrikeOut);
            },
            [](Sh& o, TXmlNode n) {
                auto& s = static_cast<S&>(o);
                TXmlNode f = n.child("Font");
                // Without a "Font" element the font falls back to Arial, colour 0, no style.
                if (!f) {
                    s.FFontName = "Arial";
                    s.FFontColor = 0;
                    s.FFontStyle = 0;
                    return;
                }
                s.FFontName = ReadString(f, "Name", "Arial");
                s.FFontColor = ReadColor(f, "Color", 0);
                TFontStyles st = 0;
                if (ReadBool(f, "Bold", false)) st |= fsBold;
                if (ReadBool(f, "Italic", false)) st |= fsItalic;
                if (ReadBool(f, "Underline", false)) st |= fsUnderline;
                if (ReadBool(f, "Strikeout", false)) st |= fsStrikeOut;
                s.FFontStyle = st;
            }),
        P::Float<&S::FCharacterSpacing>("CharacterSpacing", 0).Range(-10, 100).Undoable<&S::SetCharacterSpacing>(),
        P::Float<&S::FWordSpacing>("WordSpacing", 0).Range(-1000, 1000).Undoable<&S::SetWordSpacing>(),
        P::Bool<&S::FUseKerning>("UseKerning", false).Undoable<&S::SetUseKerning>(),
        P::Float<&S::FLineHeight>("LineHeight", 0).Range(0, 100),
        P::Custom(
            "Span",
            [](const Sh& o, TXmlNode n) {
                for (auto& sp : static_cast<const S&>(o).FSpans) sp->SaveToXml(n.append_child("Span"));
            },
            [](Sh& o, TXmlNode n) {
                auto& s = static_cast<S&>(o);
                // The saved spans replace the current ones, so a shape outside a document shows
                // its stored layout without measuring.
                s.FSpans.clear();
                for (TXmlNode c : n.children("Span")) s.AddSpan()->LoadFromXml(c);
            }),
        // Undoable without elements of their own (they live in "Font").
        P::String<&S::GetFontNameRaw, &S::StoreFontName>("FontName", "Arial")
            .NotSaved()
            .NotLoaded()
            .Undoable<&S::SetFontName>(),
        P::Int<&S::GetFontStyleRaw, &S::StoreFontStyleBits>("FontStyle", 0)
            .NotSaved()
            .NotLoaded()
            .Undoable<&S::SetFontStyleInt>(),
        P::Color<&S::FFontColor>("FontColor", 0).NotSaved().NotLoaded().Undoable<&S::SetFontColor>(),
    });
    return table;
}

void TdtpTextBaseShape::LoadFromXml(TXmlNode node) {
    // FLoading keeps the setters run by the property table from laying out a half-loaded shape; it
    // is cleared again if loading throws.
    FLoading = true;
    try {
        TdtpEffectShape::LoadFromXml(node);
    } catch (...) {
        FLoading = false;
        throw;
    }
    FLoading = false;
    // A line height of 0, negative or NaN becomes 1; a negative or non-finite font height becomes
    // 0.
    if (!(FLineHeight > 0)) FLineHeight = 1;
    if (!std::isfinite(FFontHeight) || FFontHeight < 0) FFontHeight = 0;
    SetCurbSize(std::max(0.1f, FFontOutlineWidth / 2));
    // Loaded spans are positioned at once; with a document the text is then measured again from
    // scratch.
    PositionSpans();
    AfterTextLoaded();
    if (FDocument) Relayout();
}

void TdtpTextBaseShape::Assign(const TdtpShape& source) {
    // Like loading, assigning lays out once at the end rather than per property.
    FLoading = true;
    try {
        TdtpEffectShape::Assign(source);
    } catch (...) {
        FLoading = false;
        throw;
    }
    FLoading = false;
    if (FDocument) Relayout();
}

// ---------------------------------------------------------------- caret

void TdtpTextBaseShape::SpanCaretPositions(int spanIndex) {
    // The base spreads the span's width evenly over its characters.
    const TdtpTextSpan& s = *FSpans[size_t(spanIndex)];
    const int first = s.CharPos() - 1;
    for (int i = 0; i <= s.CharCount(); ++i) {
        const size_t k = size_t(first + i);
        if (k >= FCaretPositions.size()) break;
        // A width of 30 over 3 characters gives 0, 10, 20 and 30; an empty span puts its one caret
        // at 0.
        FCaretPositions[k].X = s.CharCount() ? s.Width() * float(i) / float(s.CharCount()) : 0;
    }
}

void TdtpTextBaseShape::UpdateCaretPositions() {
    // One entry per caret index, text size + 1; indexes in no span keep span -1, such as the one
    // between CR and LF or spaces skipped at a wrap.
    const size_t n = FText.size() + 1;
    FCaretPositions.assign(n, TFloatPoint{0, 0});
    FCaretSpans.assign(n, -1);
    PrepareCaretMeasuring();
    for (int i = 0; i < SpanCount(); ++i) {
        const TdtpTextSpan& s = *FSpans[size_t(i)];
        const int first = s.CharPos() - 1;
        if (first < 0 || size_t(first) >= n) continue;
        SpanCaretPositions(i);
        // The range includes the span's end index, and where two spans share an index the later
        // one wins; positions become shape-relative here by adding the span's left.
        for (int k = first; k <= first + s.CharCount() && size_t(k) < n; ++k) {
            FCaretPositions[size_t(k)].X += s.Left();
            FCaretPositions[size_t(k)].Y = s.Top();
            FCaretSpans[size_t(k)] = i;
        }
    }
}

int TdtpTextBaseShape::CaretIndexAtLocal(TFloatPoint p) {
    if (FSpans.empty()) return -1;
    // A table of the wrong size is rebuilt first.
    if (FCaretPositions.size() != FText.size() + 1) UpdateCaretPositions();
    const float sp = LineSpacing();
    int line = int(FSpans.size()) - 1;
    // The line is the first span whose line-spacing band reaches below the point; a point below
    // all lines falls to the last one.
    for (int i = 0; i < int(FSpans.size()); ++i)
        if (FSpans[size_t(i)]->Top() + sp > p.Y) {
            line = i;
            break;
        }
    const TdtpTextSpan& s = *FSpans[size_t(line)];
    // The span's first index is clamped into the text.
    const int first = std::clamp(s.CharPos() - 1, 0, int(FText.size()));
    int index = first;
    // Right of the span's measured width the caret goes to the span's end; otherwise to the
    // nearest caret X, the first one on ties.
    if (p.X - s.Left() > s.Width()) {
        index = first + s.CharCount();
    } else {
        // The caret position nearest to the point within the span.
        float best = INFINITY;
        for (int i = 0; i <= s.CharCount(); ++i) {
            const size_t k = size_t(first + i);
            if (k >= FCaretPositions.size()) break;
            const float d = std::fabs(FCaretPositions[k].X - p.X);
            if (d < best) {
                best = d;
                index = first + i;
            }
        }
    }
    return std::clamp(index, 0, int(FText.size()));
}

int TdtpTextBaseShape::CaretNavigation(int index, int key) const {
    const int n = int(FText.size());
    index = std::clamp(index, 0, n);
    // Without a caret table the index stays.
    if (size_t(index) >= FCaretSpans.size()) return index;
    const int span = FCaretSpans[size_t(index)];
    auto firstOf = [&](int s) { return FSpans[size_t(s)]->CharPos() - 1; };
    auto lastOf = [&](int s) { return FSpans[size_t(s)]->CharPos() - 1 + FSpans[size_t(s)]->CharCount(); };
    switch (key) {
    // An index in no span goes to the text's end, or to its start for Home.
    case kKeyEnd: return span >= 0 ? lastOf(span) : n;
    case kKeyHome: return span >= 0 ? firstOf(span) : 0;
    case kKeyLeft:
    case kKeyRight: {
        const int step = key == kKeyLeft ? -1 : 1;
        // Indexes in no span are stepped over, so crossing CR LF takes one key: in "ab\r\ncd" Left
        // from 4 skips 3 and lands on 2. At either end of the text the caret stays.
        int i = index + step;
        while (i >= 0 && i <= n && FCaretSpans[size_t(i)] < 0) i += step;
        return i < 0 || i > n ? index : i;
    }
    default: {
        // Up and Down pick the index in the neighbouring span whose X is nearest; on the first or
        // last line the caret stays.
        const int target = span + (key == kKeyUp ? -1 : 1);
        if (span < 0 || target < 0 || target >= int(FSpans.size())) return index;
        const float x = FCaretPositions[size_t(index)].X;
        int best = firstOf(target);
        float bestD = INFINITY;
        for (int i = firstOf(target); i <= lastOf(target) && i <= n; ++i) {
            const float d = std::fabs(FCaretPositions[size_t(i)].X - x);
            if (d < bestD) {
                bestD = d;
                best = i;
            }
        }
        return best;
    }
    }
}

// ---------------------------------------------------------------- editing

std::u16string PastedText(const std::u16string& text, bool multiLine) {
    // Other programs end lines with LF, CR LF or CR: a memo takes each as
    // its own CR LF, a single line a blank. Other control characters
    // (tabs among them) become blanks, as nothing could show them.
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            // CR LF counts as one break: "a\r\nb\tc" becomes "a b c" on one line and "a\r\nb c" in
            // a memo.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            if (multiLine) out += u"\r\n";
            else out += u' ';
        } else if (c < 32 || c == 127) {
            out += u' ';
        } else {
            out += c;
        }
    }
    return out;
}

bool TdtpTextBaseShape::BeginEdit() {
    // The backup is taken even when editing is refused.
    FBackupText = FText;
    if (!FAllowEdit) return false;
    UpdateCaretPositions();
    FLineEdit = std::make_unique<TdtpLineEdit>();
    // Only multi-line texts route the navigation keys through CaretNavigation; a single line uses
    // the editor's plain steps.
    if (FMultiLine)
        FLineEdit->OnCaretPosition = [this](TdtpLineEdit&, int index, int key) { return CaretNavigation(index, key); };
    FLineEdit->GetClipboard = [this]() -> std::u16string {
        if (!FDocument || !FDocument->Screen()) return {};
        // The screen's clipboard is UTF-8; pasted text is normalised by PastedText before it
        // reaches the editor.
        return PastedText(Utf8ToUtf16(FDocument->Screen()->ClipboardText()), FMultiLine);
    };
    FLineEdit->SetClipboard = [this](const std::u16string& s) {
        if (FDocument && FDocument->Screen()) FDocument->Screen()->SetClipboardText(Utf16ToUtf8(s));
    };
    FLineEdit->SetText(FText);
    // Editing starts with the whole text selected and the caret at the end; FAllSelected remembers
    // this for the first mouse drag.
    FLineEdit->SelectAll();
    FLineEdit->OnChanged = [this](TdtpLineEdit& e) { LineEditChanged(e); };
    FSelStart = FLineEdit->SelStart();
    FSelLength = FLineEdit->SelLength();
    FCaretIndex = FLineEdit->CaretIndex();
    FAllSelected = true;
    // The edit border needs a curb of at least 2; EndEdit restores the outline-derived size.
    if (FPaintEditBorder && StoredCurbLeft() < 2) SetCurbSize(2);
    Invalidate();
    return true;
}

void TdtpTextBaseShape::LineEditChanged(TdtpLineEdit& e) {
    // SetText records undo and lays out first, so the caret positions rebuilt after it match the
    // new layout.
    SetText(e.Text());
    FSelStart = e.SelStart();
    FSelLength = e.SelLength();
    FCaretIndex = e.CaretIndex();
    UpdateCaretPositions();
    Invalidate();
}

void TdtpTextBaseShape::EndEdit(bool accept) {
    if (!FLineEdit) return;
    // The handler is detached before the editor goes; a rejected edit restores the backup through
    // SetText, as an undoable change.
    FLineEdit->OnChanged = nullptr;
    FLineEdit.reset();
    if (!accept) SetText(FBackupText);
    FAllSelected = false;
    FSelLength = 0;
    SetCurbSize(std::max(0.1f, FFontOutlineWidth / 2));
    Invalidate();
}

bool TdtpTextBaseShape::EditKeyDown(int key, bool shift, bool& accept) {
    if (!FLineEdit) return false;
    // Returning true ends editing, with accept saying whether the text stays: codes 3 and 27
    // reject; 9, 43, 113, and 13 where Enter does not insert, accept.
    if (key == 3 || key == 27) {
        accept = false;
        return true;
    }
    if (key == 9 || key == 43 || key == 113 || (key == 13 && !EnterInserts())) {
        accept = true;
        return true;
    }
    FAllSelected = false;
    // Insert does not notify, so its change is passed on here; other keys notify through the
    // editor's Finish.
    if (key == 13) FLineEdit->Insert(u"\r\n"), LineEditChanged(*FLineEdit);
    else FLineEdit->KeyDown(key, shift);
    return false;
}

void TdtpTextBaseShape::EditKeyPress(char32_t ch) {
    if (!FLineEdit || ch == 13) return; // Enter came as a key
    FAllSelected = false;
    FLineEdit->KeyPress(ch);
}

void TdtpTextBaseShape::EditMouseDown(TFloatPoint local) {
    if (!FLineEdit) return;
    // The editor is resynced with the shape's text first; a click where no caret index is found
    // puts the caret at the end, with nothing selected.
    FLineEdit->SetText(FText);
    const int index = CaretIndexAtLocal(local);
    FLineEdit->SetCaretIndex(index < 0 ? int(FText.size()) : index);
    FLineEdit->SetSelection(FLineEdit->CaretIndex(), 0);
    LineEditChanged(*FLineEdit);
}

void TdtpTextBaseShape::EditMouseDrag(TFloatPoint local) {
    if (!FLineEdit) return;
    if (FAllSelected) {
        // The first move after the select-all of the start only ends it.
        FAllSelected = false;
        return;
    }
    const int index = CaretIndexAtLocal(local);
    if (index < 0) return;
    const int old = FLineEdit->CaretIndex();
    int anchor = old;
    // The anchor is the selection end away from the caret, as in Shift navigation, so dragging
    // back past it turns the selection round.
    if (FLineEdit->SelLength() > 0)
        anchor = old == FLineEdit->SelStart() ? FLineEdit->SelStart() + FLineEdit->SelLength() : FLineEdit->SelStart();
    FLineEdit->SetCaretIndex(index);
    FLineEdit->SetSelection(std::min(anchor, index), std::abs(index - anchor));
    LineEditChanged(*FLineEdit);
}

void TdtpTextBaseShape::EditSelectAll() {
    if (!FLineEdit) return;
    FLineEdit->SelectAll();
    // The flag makes the next drag only clear it rather than replace the selection.
    FAllSelected = true;
    LineEditChanged(*FLineEdit);
}

} // namespace orlenza
