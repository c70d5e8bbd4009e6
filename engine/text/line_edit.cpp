// The line editor's key table.
#include "text/line_edit.h"

#include "text/utf16.h"

#include <algorithm>
#include <cstdlib>

namespace orlenza {

namespace {

// Each UTF-16 code unit is converted on its own through Utf16Upper or Utf16Lower; ecNormal returns
// the text as given.
std::u16string ConvertCase(const std::u16string& s, TEditCharCase c) {
    if (c == ecNormal) return s;
    std::u16string r = s;
    for (char16_t& ch : r) {
        if (c == ecUpperCase) ch = Utf16Upper(ch);
        else ch = Utf16Lower(ch);
    }
    return r;
}

} // namespace

void TdtpLineEdit::SetText(const std::u16string& text) {
    FText = text;
    FCaretIndex = int(FText.size());
    FSelStart = FCaretIndex;
    FSelLength = 0;
}

// Clamped to 0..length, so index 9 in a 4-unit text becomes 4.
void TdtpLineEdit::SetCaretIndex(int index) { FCaretIndex = std::clamp(index, 0, int(FText.size())); }

void TdtpLineEdit::SetSelection(int start, int length) {
    const int n = int(FText.size());
    FSelStart = std::clamp(start, 0, n);
    // The start is clamped first and the length to what remains after it: in a 4-unit text
    // SetSelection(3, 5) gives start 3, length 1.
    FSelLength = std::clamp(length, 0, n - FSelStart);
}

void TdtpLineEdit::SelectAll() {
    FCaretIndex = int(FText.size());
    FSelStart = 0;
    FSelLength = int(FText.size());
}

// The collapsed selection moves to the caret; an already empty selection stays where it is.
void TdtpLineEdit::UnSelectAll() {
    if (FSelLength != 0) {
        FSelStart = FCaretIndex;
        FSelLength = 0;
    }
}

std::u16string TdtpLineEdit::SelectedText() const {
    if (FSelLength <= 0 || FSelStart >= int(FText.size())) return {};
    return FText.substr(size_t(FSelStart), size_t(FSelLength));
}

// The caret lands where the removed range began; callers that also need FSelStart there set it
// themselves.
void TdtpLineEdit::DeleteSelection() {
    if (FSelLength <= 0) return;
    FText.erase(size_t(FSelStart), size_t(FSelLength));
    FCaretIndex = FSelStart;
    FSelLength = 0;
}

void TdtpLineEdit::Insert(const std::u16string& text) {
    // Case is converted before the selection is replaced; Insert itself does not call Finish, so
    // the maximum length and OnChanged apply only through the caller.
    const std::u16string s = ConvertCase(text, FCharCase);
    if (FSelLength > 0) {
        DeleteSelection();
    }
    // The caret is clamped before it serves as the insert position, as std::u16string::insert
    // throws std::out_of_range past the end.
    FCaretIndex = std::clamp(FCaretIndex, 0, int(FText.size()));
    FText.insert(size_t(FCaretIndex), s);
    FCaretIndex += int(s.size());
    // The selection stays empty at the caret: FSelLength is 0 either because there was none or
    // because DeleteSelection cleared it.
    FSelStart = FCaretIndex;
}

// Without a handler, Left and Up step back one code unit and Right, Down and any other key step
// forward one; the result may be -1 or past the end, which KeyDown clamps.
int TdtpLineEdit::NavigationTarget(int key) const {
    if (OnCaretPosition) {
        // The handler sees the editor as it is; its answer is clamped later.
        return OnCaretPosition(const_cast<TdtpLineEdit&>(*this), FCaretIndex, key);
    }
    switch (key) {
    case kKeyEnd: return int(FText.size());
    case kKeyHome: return 0;
    case kKeyLeft:
    case kKeyUp: return FCaretIndex - 1;
    default: return FCaretIndex + 1;
    }
}

void TdtpLineEdit::KeyDown(int key, bool shift) {
    if (key == kKeyBack) {
        if (FSelLength > 0) {
            DeleteSelection();
        } else if (FCaretIndex > 0 && FCaretIndex <= int(FText.size())) {
            FText.erase(size_t(FCaretIndex - 1), 1);
            --FCaretIndex;
            // A line break is CR LF: both go together.
            if (FCaretIndex > 0 && FText[size_t(FCaretIndex - 1)] == u'\r') {
                FText.erase(size_t(FCaretIndex - 1), 1);
                --FCaretIndex;
            }
            // Nor is half a surrogate pair left behind.
            if (FCaretIndex > 0 && Utf16IsHighSurrogate(FText[size_t(FCaretIndex - 1)]) &&
                (FCaretIndex == int(FText.size()) || !Utf16IsLowSurrogate(FText[size_t(FCaretIndex)]))) {
                FText.erase(size_t(FCaretIndex - 1), 1);
                --FCaretIndex;
            }
        }
        // Backspace always leaves the selection start at the caret, whichever branch ran.
        FSelStart = FCaretIndex;
    } else if (key == kKeyDelete) {
        if (FSelLength > 0) {
            DeleteSelection();
        } else if (FCaretIndex >= 0 && FCaretIndex < int(FText.size())) {
            size_t n = 1;
            // A whole surrogate pair goes when the caret sits before its high half, so a character
            // outside the basic plane takes one keystroke.
            if (Utf16IsHighSurrogate(FText[size_t(FCaretIndex)]) && size_t(FCaretIndex) + 1 < FText.size() &&
                Utf16IsLowSurrogate(FText[size_t(FCaretIndex) + 1]))
                n = 2;
            FText.erase(size_t(FCaretIndex), n);
        }
        FSelStart = FCaretIndex;
    } else if (key >= kKeyEnd && key <= kKeyDown) {
        const int old = FCaretIndex;
        // The target is clamped here, whatever the handler returned.
        const int target = std::clamp(NavigationTarget(key), 0, int(FText.size()));
        if (shift) {
            // The selection grows or shrinks on the caret's side; its other
            // end stays, and a selection that crosses it turns round.
            int anchor = old;
            // The anchor is the selection end away from the caret: with start 2, length 3 and the
            // caret at 5 it is 2, and Left gives start 2, length 2; with the caret at 2 it is 5,
            // and End in an 8-unit text gives start 5, length 3. Without a selection it is the old
            // caret.
            if (FSelLength > 0) anchor = old == FSelStart ? FSelStart + FSelLength : FSelStart;
            FSelStart = std::min(anchor, target);
            FSelLength = std::abs(target - anchor);
        } else {
            FSelLength = 0;
            FSelStart = target;
        }
        FCaretIndex = target;
    }
    Finish();
}

void TdtpLineEdit::KeyPress(char32_t ch) {
    // Copy needs a non-empty selection and a SetClipboard handler; paste goes through Insert, so
    // it replaces the selection and is case-converted.
    if (ch == kCharCopy) {
        if (FSelLength > 0 && SetClipboard) SetClipboard(SelectedText());
    } else if (ch == kCharPaste) {
        if (GetClipboard) Insert(GetClipboard());
    } else if (ch == kCharCut) {
        if (FSelLength > 0) {
            if (SetClipboard) SetClipboard(SelectedText());
            DeleteSelection();
            FSelStart = FCaretIndex;
        }
    } else if (ch >= 32 && ch != 127 && !(ch >= 0x80 && ch < 0xA0) && ch <= 0x10FFFF &&
               !(ch >= 0xD800 && ch <= 0xDFFF)) {
        std::u16string s;
        // Characters that pass the filter (no C0 or C1 controls, no DEL, no surrogate code points,
        // nothing above U+10FFFF) become one code unit or a surrogate pair: U+1F600 gives v =
        // 0xF600, so 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (ch < 0x10000) {
            s.push_back(char16_t(ch));
        } else {
            const char32_t v = ch - 0x10000;
            s.push_back(char16_t(0xD800 + (v >> 10)));
            s.push_back(char16_t(0xDC00 + (v & 0x3FF)));
        }
        Insert(s);
    }
    Finish();
}

void TdtpLineEdit::Finish() {
    // Truncation runs first so the clamps below fit caret and selection to the cut text: with a
    // maximum of 5 and the caret at 7, two units go and the caret moves to 5. OnChanged fires even
    // when the key changed nothing.
    if (FMaxTextLength > 0 && int(FText.size()) > FMaxTextLength) FText.resize(size_t(FMaxTextLength));
    const int n = int(FText.size());
    FCaretIndex = std::clamp(FCaretIndex, 0, n);
    FSelStart = std::clamp(FSelStart, 0, n);
    FSelLength = std::clamp(FSelLength, 0, n - FSelStart);
    if (OnChanged) OnChanged(*this);
}

} // namespace orlenza
