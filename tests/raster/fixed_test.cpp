/*
 * Checks the 16.16 fixed-point helpers and the rectangle and segment-distance helpers. It covers
 * their rounding direction, saturation, NaN and divide-by-zero results, empty and touching
 * rectangles, and the 64-bit limits of squared distances.
 */
#include "raster/fixed.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orlenza;

TEST(Fixed, ConversionsMultiplyDivide) {
    EXPECT_EQ(Fixed(1.0), 65536);
    EXPECT_EQ(Fixed(-0.5), -32768);
    EXPECT_EQ(Fixed(0.5 / 65536), 0);         // half to even
    EXPECT_EQ(Fixed(1.5 / 65536), 2);
    EXPECT_EQ(Fixed(std::nan("")), 0);
    // 1e12 x 65536 is far past int32, so the conversion clamps instead of wrapping.
    EXPECT_EQ(Fixed(1e12), INT32_MAX);        // saturates
    EXPECT_EQ(FixedMul(Fixed(1.5), Fixed(2.0)), Fixed(3.0));
    // -1 x 1 = -1, and an arithmetic shift right by 16 floors it to -1 instead of 0.
    EXPECT_EQ(FixedMul(-1, 1), -1);           // 64-bit product shifted right: floor
    EXPECT_EQ(FixedDiv(Fixed(3.0), Fixed(2.0)), Fixed(1.5));
    EXPECT_EQ(FixedDiv(-1, 65536 * 3), 0);    // a * 65536 div b truncates toward zero
    // Division by zero returns 0 instead of trapping.
    EXPECT_EQ(FixedDiv(5, 0), 0);             // no fault
    EXPECT_EQ(FixedDiv(INT32_MAX, 1), INT32_MAX);
}

TEST(Rects, IntersectUnionOffsetInflate) {
    TRect r;
    EXPECT_TRUE(IntersectRect(r, TRect(0, 0, 10, 10), TRect(5, -5, 20, 5)));
    EXPECT_EQ(r, TRect(5, 0, 10, 5));
    r = TRect(1, 2, 3, 4);
    // Rectangles that only share the edge x = 5 do not intersect, and r is reset to empty.
    EXPECT_FALSE(IntersectRect(r, TRect(0, 0, 5, 5), TRect(5, 0, 9, 5))); // touching only
    EXPECT_EQ(r, TRect());
    EXPECT_TRUE(UnionRect(r, TRect(0, 0, 2, 2), TRect(5, 5, 6, 7)));
    EXPECT_EQ(r, TRect(0, 0, 6, 7));
    EXPECT_TRUE(UnionRect(r, TRect(), TRect(1, 1, 2, 2)));
    EXPECT_EQ(r, TRect(1, 1, 2, 2));
    // TRect(3, 3, 3, 9) has zero width, so it counts as empty. The union of two empties is false
    // and leaves r empty.
    EXPECT_FALSE(UnionRect(r, TRect(), TRect(3, 3, 3, 9)));
    EXPECT_EQ(r, TRect());
    TFloatRect f;
    EXPECT_TRUE(IntersectRect(f, TFloatRect(0, 0, 1, 1), TFloatRect(0.5f, 0.5f, 2, 2)));
    EXPECT_EQ(f, TFloatRect(0.5f, 0.5f, 1, 1));
    // A NaN coordinate makes the float rectangle count as empty.
    EXPECT_FALSE(UnionRect(f, TFloatRect(), TFloatRect(NAN, 0, 1, 1)));
    EXPECT_EQ(OffsetRectBy(TRect(1, 2, 3, 4), 10, 20), TRect(11, 22, 13, 24));
    EXPECT_EQ(InflateRectBy(TRect(1, 2, 3, 4), 1, 2), TRect(0, 0, 4, 6));
}

TEST(SqrDistanceToSegment, Cases) {
    EXPECT_EQ(SqrDistanceToSegment({0, 5}, {0, 0}, {10, 0}), 25); // above the middle
    EXPECT_EQ(SqrDistanceToSegment({-3, 4}, {0, 0}, {10, 0}), 25); // before the start: to A
    EXPECT_EQ(SqrDistanceToSegment({13, 4}, {0, 0}, {10, 0}), 25); // beyond the end: to B
    EXPECT_EQ(SqrDistanceToSegment({3, 4}, {2, 2}, {2, 2}), 5);    // A = B
    // The nearest point is rounded: P (1, 0) to segment (0,0)-(2,3): t = 2/13,
    // nearest (0.31, 0.46) -> (0, 0).
    EXPECT_EQ(SqrDistanceToSegment({1, 0}, {0, 0}, {2, 3}), 1);
    // Here dx and dy are both 2^32 - 1, so dx^2 + dy^2 is about 2^65, past int64. The result
    // saturates at INT64_MAX.
    EXPECT_EQ(SqrDistanceToSegment({INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}, {INT32_MIN, INT32_MIN}), INT64_MAX);
    // One axis alone fits: (2^31 - 1)^2 is below 2^63.
    EXPECT_EQ(SqrDistanceToSegment({INT32_MAX, 0}, {0, 0}, {0, 0}), int64_t(INT32_MAX) * INT32_MAX);
}
