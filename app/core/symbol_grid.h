#pragma once
// The symbol picker's grid without its widget: 28 columns of characters
// from code 32 on, the cell of a code, and where the enlarged character
// shows when a cell is selected (at the cell, kept inside the grid).
#include "base/types.h"

namespace orlenza {

constexpr int kSymbolColumns = 28;
constexpr int kFirstSymbol = 32;
// The last code the grid offers: the basic multilingual plane up to the
// dingbats (Latin, Greek, Cyrillic, punctuation, currency, arrows,
// mathematical signs, box drawing, shapes, dingbats).
constexpr int kLastSymbol = 0x27BF;
// A cell's size in pixels.
constexpr int kSymbolCellWidth = 17, kSymbolCellHeight = 19;

// The code of the character in column c, row r: c + 28 r + 32; -1 outside
// the grid.
int SymbolCode(int column, int row);
// The cell of a code; false for a code the grid does not hold.
bool SymbolCell(int code, int& column, int& row);
int SymbolRows();

// The enlarged character's panel (panelWidth x panelHeight pixels) for the
// selected cell, placed at the cell's top-left corner and moved back inside
// a grid of gridWidth x gridHeight pixels when it would stick out.
TRect SymbolZoomRect(int column, int row, int panelWidth, int panelHeight, int gridWidth, int gridHeight);

} // namespace orlenza
