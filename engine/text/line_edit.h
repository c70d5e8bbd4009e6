#pragma once
// TdtpLineEdit: the editing model behind a text shape edited in place. It
// holds a working copy of the text with a caret and a selection, and turns
// keys and typed characters into edits: insert (typing, pasting, Enter),
// Backspace and Delete, caret moves with and without Shift, and the
// clipboard keys (Ctrl+C, Ctrl+V, Ctrl+X). After every key the text is cut
// to the maximum length, caret and selection are clamped to it, and
// OnChanged fires. Indexes count UTF-16 code units (a character outside
// the basic plane takes two).
#include <cstdint>
#include <functional>
#include <string>

namespace orlenza {

enum TEditCharCase : uint8_t { ecNormal, ecUpperCase, ecLowerCase };

class TdtpLineEdit;
// Where the caret goes for a navigation key (35 End .. 40 Down) from an
// index; multi-line texts move by their laid-out lines.
using TdtpCaretEvent = std::function<int(TdtpLineEdit& sender, int caretIndex, int key)>;

// Navigation and editing key codes.
enum : int {
    kKeyBack = 8,
    kKeyEnd = 35,
    kKeyHome = 36,
    kKeyLeft = 37,
    kKeyUp = 38,
    kKeyRight = 39,
    kKeyDown = 40,
    kKeyDelete = 46,
    // Control characters typed with Ctrl.
    kCharCopy = 3,
    kCharPaste = 22,
    kCharCut = 24,
};

class TdtpLineEdit {
public:
    const std::u16string& Text() const { return FText; }
    // Puts the caret at the end and clears the selection.
    void SetText(const std::u16string& text);
    int CaretIndex() const { return FCaretIndex; }
    void SetCaretIndex(int index);
    int SelStart() const { return FSelStart; }
    int SelLength() const { return FSelLength; }
    void SetSelection(int start, int length);
    TEditCharCase CharCase() const { return FCharCase; }
    void SetCharCase(TEditCharCase v) { FCharCase = v; }
    // 0: unlimited.
    int MaxTextLength() const { return FMaxTextLength; }
    void SetMaxTextLength(int v) { FMaxTextLength = v; }

    // Caret at the end, everything selected.
    void SelectAll();
    // Clears a non-empty selection.
    void UnSelectAll();
    std::u16string SelectedText() const;

    // A key pressed (virtual key code; shift: Shift held). Backspace,
    // Delete and the navigation keys act; other keys only end as a change.
    void KeyDown(int key, bool shift);
    // A character typed: the clipboard control characters, or any
    // printable character (code 32 and above, any plane) inserted.
    void KeyPress(char32_t ch);
    // Inserts text as typed (case converted; replaces the selection).
    void Insert(const std::u16string& text);

    TdtpCaretEvent OnCaretPosition;
    std::function<void(TdtpLineEdit&)> OnChanged;
    // The plain-text clipboard (UTF-16); nothing happens without them.
    std::function<std::u16string()> GetClipboard;
    std::function<void(const std::u16string&)> SetClipboard;

private:
    void DeleteSelection();
    void Finish();
    int NavigationTarget(int key) const;

    int FCaretIndex = 0;
    TEditCharCase FCharCase = ecNormal;
    int FMaxTextLength = 0;
    int FSelLength = 0;
    int FSelStart = 0;
    std::u16string FText;
};

} // namespace orlenza
