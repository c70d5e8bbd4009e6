// AVX2 form of the motion blur's inner loop: a shifted row of bytes added,
// times a run's count, into 16-bit lanes (sixteen lanes a vector). Integer
// adds, so the same bits as the portable loop.
#include "raster/motion_blur_p.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ORLENZA_AVX2 __attribute__((target("avx2")))

namespace orlenza::detail {

ORLENZA_AVX2 size_t AddBytesTimesAvx2(uint16_t* a, const uint8_t* s, size_t n, uint32_t count) {
    size_t i = 0;
    if (count == 1) {
        for (; i + 16 <= n; i += 16) {
            const __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
            __m256i* p = reinterpret_cast<__m256i*>(a + i);
            _mm256_storeu_si256(p, _mm256_add_epi16(_mm256_loadu_si256(p), v));
        }
    } else {
        const __m256i k = _mm256_set1_epi16(short(count));
        for (; i + 16 <= n; i += 16) {
            const __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
            __m256i* p = reinterpret_cast<__m256i*>(a + i);
            _mm256_storeu_si256(p, _mm256_add_epi16(_mm256_loadu_si256(p), _mm256_mullo_epi16(v, k)));
        }
    }
    return i;
}

} // namespace orlenza::detail

#else

namespace orlenza::detail {
size_t AddBytesTimesAvx2(uint16_t*, const uint8_t*, size_t, uint32_t) { return 0; }
} // namespace orlenza::detail

#endif
