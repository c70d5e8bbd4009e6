// The colour grid: nodes, and the portable tetrahedral lookup that the AVX2
// form (color_grid_avx2.cpp) reproduces bit for bit.
#include "raster/color_grid.h"

#include <algorithm>
#include <cmath>

#include "raster/color_adjust_p.h"

namespace orlenza {

namespace {

constexpr int kN = TColorGrid::kNodes;
constexpr int kStrideR = kN * kN, kStrideG = kN, kStrideB = 1;
// Node sums (weights adding up to kStep, 10-bit channels) to bytes.
constexpr float kSumToByte = 255.0f / float(TColorGrid::kStep * 1023);

uint32_t Pack10(uint32_t v16) { return (v16 * 1023u + 32767u) / 65535u; }

// Cell and position inside it of one channel value: the cell's first node
// and the fraction 0..5 (the last value falls in the last cell at 5).
inline void Cell(uint32_t v, uint32_t& i, uint32_t& f) {
    i = std::min<uint32_t>(v / TColorGrid::kStep, kN - 2);
    f = v - i * TColorGrid::kStep;
}

inline TColor32 MapPixel(const uint32_t* nodes, TColor32 c) {
    uint32_t ir, fr, ig, fg, ib, fb;
    Cell((c >> 16) & 255, ir, fr);
    Cell((c >> 8) & 255, ig, fg);
    Cell(c & 255, ib, fb);
    const uint32_t base = ir * kStrideR + ig * kStrideG + ib * kStrideB;
    // The tetrahedron: from the cell's first node along the axis of the
    // largest fraction, then the second, to the far corner.
    const bool rg = fr >= fg, gb = fg >= fb, rb = fr >= fb;
    const uint32_t a1 = (rg && rb) ? kStrideR : (!rg && gb) ? kStrideG : kStrideB;
    const uint32_t low = (gb && rb) ? kStrideB : (!gb && rg) ? kStrideG : kStrideR;
    const uint32_t far = kStrideR + kStrideG + kStrideB;
    const uint32_t hi = std::max(fr, std::max(fg, fb)), lo = std::min(fr, std::min(fg, fb));
    const uint32_t mid = fr + fg + fb - hi - lo;
    const uint32_t w0 = TColorGrid::kStep - hi, w1 = hi - mid, w2 = mid - lo, w3 = lo;
    const uint32_t n0 = nodes[base], n1 = nodes[base + a1], n2 = nodes[base + far - low], n3 = nodes[base + far];
    auto channel = [&](int shift) {
        uint32_t s = ((n0 >> shift) & 1023) * w0 + ((n1 >> shift) & 1023) * w1 + ((n2 >> shift) & 1023) * w2 +
                     ((n3 >> shift) & 1023) * w3;
        return uint32_t(std::nearbyint(float(s) * kSumToByte));
    };
    return (c & 0xFF000000u) | (channel(20) << 16) | (channel(10) << 8) | channel(0);
}

} // namespace

TColor32 TColorGrid::NodeColor(int index) {
    int k = index % kN, j = (index / kN) % kN, i = index / (kN * kN);
    return Color32(uint8_t(i * kStep), uint8_t(j * kStep), uint8_t(k * kStep));
}

void TColorGrid::SetNodes(const std::vector<uint16_t>& rgb16) {
    FNodes.clear();
    if (rgb16.size() != size_t(kNodeCount) * 3) return;
    FNodes.resize(size_t(kNodeCount));
    for (size_t i = 0; i < FNodes.size(); ++i)
        FNodes[i] = (Pack10(rgb16[3 * i]) << 20) | (Pack10(rgb16[3 * i + 1]) << 10) | Pack10(rgb16[3 * i + 2]);
}

TColor32 TColorGrid::Map(TColor32 c) const { return FNodes.empty() ? c : MapPixel(FNodes.data(), c); }

void TColorGrid::MapRow(TColor32* p, int count) const {
    if (FNodes.empty() || !p || count <= 0) return;
    int done = 0;
    if (detail::HaveAvx2()) done = detail::ColorGridRowAvx2(FNodes.data(), p, count);
    detail::ColorGridRowPortable(FNodes.data(), p + done, count - done);
}

namespace detail {
void ColorGridRowPortable(const uint32_t* nodes, TColor32* p, int count) {
    for (int i = 0; i < count; ++i)
        if (p[i] >> 24) p[i] = MapPixel(nodes, p[i]);
}
} // namespace detail

} // namespace orlenza
