#pragma once
// TdtpTextBaseShape: a text on the page. The string is laid out in lines
// ("spans") inside the shape's rectangle: one line, hard line breaks (CR, LF
// or CR LF), or word wrap at the shape's width; each span aligned left,
// right or centred, the block at the top, middle or bottom. With auto size
// the shape takes the size of its text (anchored by the alignments); with
// font sizing, resizing the shape scales the font instead. Editing in place
// goes through a TdtpLineEdit: keys, typed characters, the mouse placing
// the caret and dragging a selection, the clipboard; every change reaches
// the shape's text at once and is undoable.
//
// The ways of drawing descend from it: the plain text shape and memo
// (text_shape.h) and the polygon texts (polygon_text.h), which measure
// through MeasureText and draw in their PaintDIB.
#include "effects/effect_shape.h"
#include "text/font_face.h"
#include "text/font_manager.h"
#include "text/line_edit.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace orlenza {

// Clipboard text as a text shape takes it: line breaks of any kind become
// CR LF in a multi-line text and blanks in a single line; other control
// characters become blanks.
std::u16string PastedText(const std::u16string& text, bool multiLine);

class TdtpTextBaseShape;

enum TAlignment : uint8_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };
enum TVerticalAlignment : uint8_t { alTop = 0, alMiddle = 1, alBottom = 2 };

// The cursor of a text shape's insertion (the text cross).
constexpr int kCursorTextCross = -37;

// One laid-out line: CharPos is the 1-based index of its first character in
// the whole text; positions and sizes are shape millimetres.
class TdtpTextSpan {
public:
    explicit TdtpTextSpan(TdtpTextBaseShape* parent = nullptr) : FParent(parent) {}
    int CharCount() const { return FCharCount; }
    int CharPos() const { return FCharPos; }
    float Top() const { return FTop; }
    float Left() const { return FLeft; }
    float Height() const { return FHeight; }
    float Width() const { return FWidth; }
    void SetCharCount(int v) { FCharCount = v; }
    void SetCharPos(int v) { FCharPos = v; }
    void SetTop(float v) { FTop = v; }
    void SetLeft(float v) { FLeft = v; }
    void SetSize(float width, float height) {
        FWidth = width;
        FHeight = height;
    }
    // Its characters ("" without parent).
    std::u16string GetText() const;
    void SaveToXml(TXmlNode node) const;
    void LoadFromXml(TXmlNode node);

private:
    int FCharCount = 0;
    int FCharPos = 0;
    float FTop = 0, FLeft = 0, FHeight = 0, FWidth = 0;
    TdtpTextBaseShape* FParent;
};

class TdtpTextBaseShape : public TdtpEffectShape {
public:
    TdtpTextBaseShape();
    ~TdtpTextBaseShape() override;

    const char* ClassName() const override { return "TdtpTextBaseShape"; }

    // --- the font (held in the document's font manager) ---
    TdtpFont* Font() const { return FFont; }
    // Gets the font of the shape's name and style when it has none (or an
    // outdated one); whether one is available.
    bool EnsureFont();
    // Takes the font of the present name and style; the old one is given
    // back only once the new one is held, so a failure keeps the old one.
    void RefreshFont();

    // --- text and font settings ---
    const std::u16string& Text() const { return FText; }
    std::string TextUtf8() const;
    virtual void SetText(const std::u16string& value);
    void SetTextUtf8(const std::string& value);
    virtual std::string GetFontName() const { return FFontName; }
    virtual void SetFontName(const std::string& value);
    virtual double GetFontHeight() const { return FFontHeight; }
    virtual void SetFontHeight(double value);
    double FontHeightPts() const { return GetFontHeight() * 72.0 / 25.4; }
    void SetFontHeightPts(double pts) { SetFontHeight(pts * 25.4 / 72.0); }
    virtual TFontStyles GetFontStyle() const { return FFontStyle; }
    virtual void SetFontStyle(TFontStyles value);
    bool Bold() const { return FFontStyle & fsBold; }
    bool Italic() const { return FFontStyle & fsItalic; }
    void SetBold(bool v) { SetFontStyle(TFontStyles(v ? FFontStyle | fsBold : FFontStyle & ~fsBold)); }
    void SetItalic(bool v) { SetFontStyle(TFontStyles(v ? FFontStyle | fsItalic : FFontStyle & ~fsItalic)); }
    virtual TColor GetFontColor() const { return FFontColor; }
    virtual void SetFontColor(TColor value);
    TColor FontOutlineColor() const { return FFontOutlineColor; }
    void SetFontOutlineColor(TColor value);
    float FontOutlineWidth() const { return FFontOutlineWidth; }
    void SetFontOutlineWidth(float value);
    bool FontUseOutline() const { return FFontUseOutline; }
    void SetFontUseOutline(bool value);

    // --- layout rules ---
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    TVerticalAlignment VertAlign() const { return FVertAlign; }
    void SetVertAlign(TVerticalAlignment value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    bool AllowFontSizing() const { return FAllowFontSizing; }
    void SetAllowFontSizing(bool value);
    void SetPreserveAspect(bool value) override;
    bool MultiLine() const { return FMultiLine; }
    float LineHeight() const { return FLineHeight; }
    virtual void SetLineHeight(float value);
    double CharacterSpacing() const { return FCharacterSpacing; }
    void SetCharacterSpacing(double value);
    double WordSpacing() const { return FWordSpacing; }
    void SetWordSpacing(double value);
    bool UseKerning() const { return FUseKerning; }
    void SetUseKerning(bool value);
    bool PaintEditBorder() const { return FPaintEditBorder; }
    void SetPaintEditBorder(bool v) { FPaintEditBorder = v; }

    // --- spans ---
    int SpanCount() const { return int(FSpans.size()); }
    const TdtpTextSpan& Spans(int i) const { return *FSpans[size_t(i)]; }
    // Width and height of the laid-out text (the widest span by the lines'
    // spacing when multi-line).
    void TextBounds(float& width, float& height) const;

    // --- layout ---
    virtual TdtpTextSpan* AddSpan();
    // Makes measuring ready for the present text and font.
    virtual void PrepareMeasuring() {}
    // Distance between the tops of two lines, millimetres.
    virtual float LineSpacing();
    // Width and height (millimetres) of count characters from start (0-based).
    virtual void MeasureText(int start, int count, float& width, float& height) = 0;
    // Lays out again, regenerates and reports the change.
    virtual void Relayout();
    void LayoutText();
    void BuildSpans();
    void PositionSpans();

    // --- editing ---
    bool Editing() const { return FLineEdit != nullptr; }
    TdtpLineEdit* LineEdit() const { return FLineEdit.get(); }
    int CaretIndex() const { return FCaretIndex; }
    int SelStart() const { return FSelStart; }
    int SelLength() const { return FSelLength; }
    bool AllSelected() const { return FAllSelected; }
    const std::u16string& BackupText() const { return FBackupText; }
    // Caret positions (shape millimetres, the top of the line) per index
    // 0 .. length, and the span of each index (-1: none).
    const std::vector<TFloatPoint>& CaretPositions() const { return FCaretPositions; }
    const std::vector<int>& CaretSpans() const { return FCaretSpans; }
    virtual void UpdateCaretPositions();
    virtual void PrepareCaretMeasuring() {}
    // Fills the caret X of the span's indexes CharPos - 1 .. CharPos - 1 +
    // CharCount, relative to the span's left.
    virtual void SpanCaretPositions(int spanIndex);
    // The caret index at a point in shape millimetres: -1 without spans,
    // otherwise within 0 .. length.
    int CaretIndexAtLocal(TFloatPoint p);
    // Begins editing (the backup text kept, everything selected); false
    // when the shape may not be edited.
    bool BeginEdit();
    // Ends editing; without accept the text returns to the backup.
    void EndEdit(bool accept);
    // Keys while editing: true when the key closes editing (and with which
    // answer in accept).
    bool EditKeyDown(int key, bool shift, bool& accept);
    void EditKeyPress(char32_t ch);
    // Mouse while editing (shape millimetres): a press places the caret, a
    // drag extends the selection, a double click selects all.
    void EditMouseDown(TFloatPoint local);
    void EditMouseDrag(TFloatPoint local);
    void EditSelectAll();
    // Whether Enter goes to the line editor (memos) rather than closing.
    virtual bool EnterInserts() const { return false; }

    // --- shape overrides ---
    void SetDocSize(float width, float height) override;
    void SetSelected(bool v) override;
    void SetDocument(TdtpDocument* doc) override;
    void LoadFromXml(TXmlNode node) override;
    void Assign(const TdtpShape& source) override;
    void EditClose(bool accept) override { EndEdit(accept); }
    static const TShapePropertyTable& Properties();
    const TShapePropertyTable& PropertyTable() const override { return Properties(); }

protected:
    // Hooks for the classes below: after the text was read from XML.
    virtual void AfterTextLoaded() { RefreshFont(); }
    // Shows the placeholder child (auto-created child 0) exactly when the
    // text is empty.
    void ShowPlaceholderChild(bool visible);
    // Raw access for the property table.
    void StoreTextUtf8(const std::string& v);
    std::string GetFontNameRaw() const { return FFontName; }
    void StoreFontName(const std::string& v) { FFontName = v; }
    int GetFontStyleRaw() const { return FFontStyle; }
    void SetFontStyleInt(int v) { SetFontStyle(TFontStyles(v & 0x0F)); }
    void SetAlignmentInt(int v) { SetAlignment(TAlignment(std::clamp(v, 0, 2))); }
    void SetVertAlignInt(int v) { SetVertAlign(TVerticalAlignment(std::clamp(v, 0, 2))); }

    // Gives the font back to the document's manager.
    void ReleaseFont();

    // Lines of the text (hard breaks), as [start, end) code-unit ranges.
    void HardLines(std::vector<std::pair<int, int>>& lines) const;
    void StoreFontStyleBits(int v) { FFontStyle = TFontStyles(v & 0x0F); }
    void LineEditChanged(TdtpLineEdit& e);
    int CaretNavigation(int index, int key) const;

    TdtpFont* FFont = nullptr;
    std::vector<std::unique_ptr<TdtpTextSpan>> FSpans;
    bool FAutoSize = true;
    bool FIsAdjusting = false;
    std::string FFontName = "Arial";
    double FFontHeight = 12.0;
    TFontStyles FFontStyle = 0;
    TColor FFontColor = 0;
    TColor FFontOutlineColor = 255;
    float FFontOutlineWidth = 0.15f;
    std::u16string FText;
    TAlignment FAlignment = taLeftJustify;
    TVerticalAlignment FVertAlign = alTop;
    bool FCaretBlinkState = false;
    int FCaretIndex = 0;
    std::unique_ptr<TdtpLineEdit> FLineEdit;
    std::u16string FBackupText;
    int FSelStart = 0, FSelLength = 0;
    bool FUseKerning = false;
    double FWordSpacing = 0;
    double FCharacterSpacing = 0;
    bool FFontUseOutline = false;
    bool FAllowFontSizing = true;
    std::vector<TFloatPoint> FCaretPositions;
    std::vector<int> FCaretSpans;
    bool FMultiLine = false;
    bool FWordWrap = false;
    float FLineHeight = 1.0f;
    bool FPaintEditBorder = false;
    bool FAllSelected = false;
    bool FLoading = false;
};

} // namespace orlenza
