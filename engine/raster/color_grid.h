#pragma once
// A colour transform of 8-bit RGB held as a grid of samples: the transform's
// results at every fifth value of red, green and blue (0, 5, ..., 255: 52
// nodes a side), looked up by tetrahedral interpolation between the four
// nodes around a colour. At the nodes the result is the transform's own;
// between them it follows the transform as closely as the transform itself
// is smooth. Colour-managed proofing builds one grid from the colour
// library's transform and then maps whole pages through it, on any number
// of threads, without calling the library per pixel.
#include <cstdint>
#include <vector>

#include "raster/bitmap32.h"

namespace orlenza {

class TColorGrid {
public:
    static constexpr int kStep = 5;
    static constexpr int kNodes = 255 / kStep + 1; // 52
    static constexpr int kNodeCount = kNodes * kNodes * kNodes;

    // The input colour of node `index` (red slowest, blue fastest):
    // (5 i, 5 j, 5 k) for index = (i * 52 + j) * 52 + k.
    static TColor32 NodeColor(int index);

    // Gives every node its transformed colour, 16 bits a channel, from
    // `rgb16` (kNodeCount x red, green, blue). Wrong sizes leave the grid empty.
    void SetNodes(const std::vector<uint16_t>& rgb16);
    bool Empty() const { return FNodes.empty(); }
    void Clear() { FNodes.clear(); }

    // The colour c maps to; alpha kept.
    TColor32 Map(TColor32 c) const;
    // Maps a span in place; pixels with alpha 0 keep their values.
    void MapRow(TColor32* p, int count) const;

    // Nodes packed as 10 bits a channel (red high, blue low).
    const uint32_t* Nodes() const { return FNodes.data(); }

private:
    std::vector<uint32_t> FNodes;
};

namespace detail {
// The portable form of MapRow (the reference of the vector form) and the
// AVX2 form, which maps whole vectors and returns how many pixels it did.
void ColorGridRowPortable(const uint32_t* nodes, TColor32* p, int count);
int ColorGridRowAvx2(const uint32_t* nodes, TColor32* p, int count);
} // namespace detail

} // namespace orlenza
