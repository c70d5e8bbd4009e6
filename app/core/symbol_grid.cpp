/*
 * Maps between character codes and cells of the symbol grid, filled row by row from kFirstSymbol,
 * and places the zoom panel over a selected cell.
 */
#include "core/symbol_grid.h"

#include <algorithm>

namespace orlenza {

int SymbolRows() { return (kLastSymbol - kFirstSymbol) / kSymbolColumns + 1; }

int SymbolCode(int column, int row) {
    if (column < 0 || column >= kSymbolColumns || row < 0 || row >= SymbolRows()) return -1;
    const int code = column + kSymbolColumns * row + kFirstSymbol;
    // The last row is only partly filled, so a cell past kLastSymbol in that row has no code.
    return code <= kLastSymbol ? code : -1;
}

bool SymbolCell(int code, int& column, int& row) {
    if (code < kFirstSymbol || code > kLastSymbol) return false;
    column = (code - kFirstSymbol) % kSymbolColumns;
    row = (code - kFirstSymbol) / kSymbolColumns;
    return true;
}

TRect SymbolZoomRect(int column, int row, int panelWidth, int panelHeight, int gridWidth, int gridHeight) {
    int left = column * kSymbolCellWidth, top = row * kSymbolCellHeight;
    // The min comes first and then the max, so a panel larger than the grid starts at 0 rather
    // than at a negative offset.
    left = std::max(0, std::min(left, gridWidth - panelWidth));
    top = std::max(0, std::min(top, gridHeight - panelHeight));
    return TRect(left, top, left + panelWidth, top + panelHeight);
}

} // namespace orlenza
