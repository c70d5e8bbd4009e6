#pragma once
// Mouse and keyboard input as the engine sees it. The window turns the
// platform's events into these plain values and hands them to the document's
// viewer, which passes them on to the shape being edited in place (a
// freehand drawing records its strokes from them, a text shape edits its
// text). Positions are client-area pixels of the view (the space of the
// document's DocToScreen); key codes are the virtual key numbers the files
// and the key tables of the engine use (VK_ values: 27 Escape, 13 Enter).
#include <cstdint>

namespace orlenza {

enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };

// Modifier keys and buttons held during an event.
enum TShiftFlag : uint16_t {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64,
};
using TShiftState = uint16_t; // TShiftFlag bits

// A press, move or release of the mouse (Button is the button that changed;
// for a move, the one held, or mbLeft with no ssLeft/ssRight/ssMiddle in
// Shift when none is).
struct TdtpMouseEvent {
    TMouseButton Button = mbLeft;
    TShiftState Shift = 0;
    float X = 0, Y = 0;
    bool Has(TShiftFlag f) const { return (Shift & f) != 0; }
};

// A key pressed or released (Key: the virtual key code), or a character
// typed (Char: its Unicode code point, Key 0).
struct TdtpKeyEvent {
    uint16_t Key = 0;
    TShiftState Shift = 0;
    char32_t Char = 0;
    bool Has(TShiftFlag f) const { return (Shift & f) != 0; }
};

// Virtual key codes the engine reacts to.
enum : uint16_t {
    vkCancel = 3, // Ctrl+Break
    vkTab = 9,
    vkReturn = 13,
    vkEscape = 27,
    vkSpace = 32,
    vkLeft = 37,
    vkUp = 38,
    vkRight = 39,
    vkDown = 40,
    vkDelete = 46,
    vkExecute = 43,
    vkF2 = 113,
};

} // namespace orlenza
