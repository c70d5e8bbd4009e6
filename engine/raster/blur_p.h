#pragma once
// Private to the blurs and their tests: box passes run straight down the
// columns of a level array, in a portable and an AVX2 form.
//
// The column passes of the shadow blur read the array column after column
// as one sequence (a window that reaches past a column's bottom continues at
// the top of the next column). Instead of transposing the array there and
// back, a strip of kColumnLanes columns is swept from top to bottom, all
// passes at once: each pass keeps the last `size` rows it was given and one
// running sum per column, and hands each row it finishes to the next pass,
// so the array is read and written once and the working set stays in the
// first-level cache. A column's sequence is extended by the bottom rows of
// the previous column above it and the top rows of the next one below it,
// as far as the windows of all passes reach; that needs the reach to stay
// within one column's height.
#include <cstdint>

namespace orlenza::detail {

constexpr int kColumnLanes = 16;
constexpr int kMaxColumnPasses = 8;

struct TColumnPasses {
    int Width = 0, Height = 0, Size = 0, Count = 0;
    int Leads[kMaxColumnPasses] = {};
    // Rows of a column each pass reads (Lo[k], Hi[k] for pass k + 1) and the
    // last pass writes (Lo[Count], Hi[Count] = 0, Height); rows above 0 are
    // the previous column's, rows from Height on the next column's.
    int Lo[kMaxColumnPasses + 1] = {}, Hi[kMaxColumnPasses + 1] = {};

    // False when a window reaches further than the neighbouring columns
    // (or the box does not fit the sequence); the passes then have to run
    // along a transposed copy.
    bool Plan(int w, int h, const int* leads, int count, int size);
};

// The passes for the columns [x0, x0 + lanes) of src into the same columns
// of dst (w x h values each, row after row, not overlapping); lanes at most
// kColumnLanes. The value of each pass is the truncated quotient of its
// window's sum, as along rows.
void ColumnPassStrip(const TColumnPasses& plan, const int32_t* src, int32_t* dst, int x0, int lanes);

// The AVX2 form for the columns [x0, x0 + kColumnLanes) (lanes past the last
// column are ignored). It keeps 32-bit sums and divides through a float
// reciprocal, so it only takes levels in 0 .. min(2^22, 2^30 / Size) - 1;
// it returns false as soon as it meets another value (the strip is then
// left to the portable form). Only to be called when HaveAvx2().
bool ColumnPassStripAvx2(const TColumnPasses& plan, const int32_t* src, int32_t* dst, int x0);

// All strips over the worker pool: the AVX2 form where it can, else the
// portable one (`vector` false: the portable one everywhere).
void ColumnPasses(const TColumnPasses& plan, const int32_t* src, int32_t* dst, bool vector);

} // namespace orlenza::detail
