#pragma once
// 32-bit ARGB bitmap: straight (not premultiplied) alpha, rows from the top,
// no padding between rows; the memory layout of QImage::Format_ARGB32 so the
// view can wrap it without a copy. A newly sized bitmap is all 0.
#include <cstdint>
#include <cstring>
#include <vector>

namespace orlenza {

using TColor32 = uint32_t; // $AARRGGBB; bytes in memory: B, G, R, A

constexpr uint8_t AlphaComponent(TColor32 c) { return uint8_t(c >> 24); }
constexpr uint8_t RedComponent(TColor32 c) { return uint8_t(c >> 16); }
constexpr uint8_t GreenComponent(TColor32 c) { return uint8_t(c >> 8); }
constexpr uint8_t BlueComponent(TColor32 c) { return uint8_t(c); }
constexpr TColor32 Color32(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return (TColor32(a) << 24) | (TColor32(r) << 16) | (TColor32(g) << 8) | TColor32(b);
}

// Largest bitmap the engine allocates (W * H pixels).
constexpr int64_t kMaxBitmapPixels = int64_t(1) << 28;

} // namespace orlenza
