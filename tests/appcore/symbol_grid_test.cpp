// The symbol picker's grid: the code of each cell and back, and the
// enlarged character kept inside the grid.
#include "core/symbol_grid.h"

#include <gtest/gtest.h>

namespace orlenza {
namespace {

TEST(SymbolGrid, CellsAndCodes) {
    struct Case {
        int column, row, code;
    } cases[] = {
        {0, 0, 32},   // the space
        {1, 0, 33},   {27, 0, 59}, // the first row ends at 59
        {0, 1, 60},   // "<"
        {5, 2, 93},   // 5 + 56 + 32
        {28, 0, -1},  {-1, 0, -1}, {0, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SymbolCode(c.column, c.row), c.code) << c.column << "," << c.row;
        if (c.code < 0) continue;
        int col = -1, row = -1;
        ASSERT_TRUE(SymbolCell(c.code, col, row));
        EXPECT_EQ(col, c.column);
        EXPECT_EQ(row, c.row);
    }
    int col = 0, row = 0;
    EXPECT_FALSE(SymbolCell(31, col, row));
    EXPECT_FALSE(SymbolCell(kLastSymbol + 1, col, row));
    // The last row holds the last code and nothing past it.
    const int last = SymbolRows() - 1;
    ASSERT_TRUE(SymbolCell(kLastSymbol, col, row));
    EXPECT_EQ(row, last);
    EXPECT_EQ(SymbolCode(col, row), kLastSymbol);
    if (col + 1 < kSymbolColumns) {
        EXPECT_EQ(SymbolCode(col + 1, row), -1);
    }
    EXPECT_EQ(SymbolCode(0, last + 1), -1);
}

TEST(SymbolGrid, ZoomPanelStaysInsideTheGrid) {
    const int gw = kSymbolColumns * kSymbolCellWidth, gh = 10 * kSymbolCellHeight;
    // At the cell when it fits; pushed back at the right and bottom edges.
    EXPECT_EQ(SymbolZoomRect(2, 3, 48, 48, gw, gh), TRect(34, 57, 82, 105));
    EXPECT_EQ(SymbolZoomRect(27, 9, 48, 48, gw, gh), TRect(gw - 48, gh - 48, gw, gh));
    EXPECT_EQ(SymbolZoomRect(0, 0, 48, 48, gw, gh), TRect(0, 0, 48, 48));
}

} // namespace
} // namespace orlenza
