#pragma once
// Basic value types shared by every engine module: points, rectangles, the
// two colour forms and point lists (header only).
#include <algorithm>
#include <cstdint>
#include <vector>

namespace orlenza {

struct TFloatPoint {
    float X = 0, Y = 0;
    constexpr TFloatPoint() = default;
    constexpr TFloatPoint(float x, float y) : X(x), Y(y) {}
    friend constexpr bool operator==(const TFloatPoint&, const TFloatPoint&) = default;
};

struct TFloatRect {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
    constexpr TFloatRect() = default;
    constexpr TFloatRect(float l, float t, float r, float b) : Left(l), Top(t), Right(r), Bottom(b) {}
    constexpr float Width() const { return Right - Left; }
    constexpr float Height() const { return Bottom - Top; }
    friend constexpr bool operator==(const TFloatRect&, const TFloatRect&) = default;
};

struct TPoint {
    int X = 0, Y = 0;
    constexpr TPoint() = default;
    constexpr TPoint(int x, int y) : X(x), Y(y) {}
    friend constexpr bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    constexpr TRect() = default;
    constexpr TRect(int l, int t, int r, int b) : Left(l), Top(t), Right(r), Bottom(b) {}
    constexpr int Width() const { return Right - Left; }
    constexpr int Height() const { return Bottom - Top; }
    constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

inline TRect IntersectRect(const TRect& a, const TRect& b) {
    TRect r(std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom));
    if (r.IsEmpty()) return TRect();
    return r;
}

inline TRect UnionRect(const TRect& a, const TRect& b) {
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return TRect(std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                 std::max(a.Bottom, b.Bottom));
}

using TArrayOfFloatPoint = std::vector<TFloatPoint>;
using ArrayOfFPoint = std::vector<TFloatPoint>;
using ArrayOfArrayOfFPoint = std::vector<ArrayOfFPoint>;

// Interface colour: blue-green-red integer ($00BBGGRR), as in files.
using TColor = int32_t;

// A pixel: $AARRGGBB, colours not premultiplied; bytes in memory B, G, R, A.
// The raster module (raster/bitmap32.h) has the helpers that take it apart.
using TColor32 = uint32_t;

} // namespace orlenza
