#pragma once
// Private to the motion blur and its tests: the AVX2 form of its inner loop
// beside the portable one (motion_blur.cpp), which is the reference.
#include <cstddef>
#include <cstdint>

namespace orlenza::detail {

// a[i] += count x s[i] for the first n lanes, in whole vectors of 16; returns
// how many lanes it did. count x 255 plus any a[i] must fit 16 bits. Only to
// be called when HaveAvx2().
size_t AddBytesTimesAvx2(uint16_t* a, const uint8_t* s, size_t n, uint32_t count);

} // namespace orlenza::detail
