#include "images/hck_codec.h"

#include "base/error.h"

#include <gtest/gtest.h>

#include <random>

using namespace orlenza;

TEST(HckCodec, RankCoderExampleIsByteExact) {
    const TBytes in = {7, 7, 9};
    TBytes expected = {3, 0, 0, 0, 35, 0, 0, 0, 34, 0, 0, 0, 19,
                       7, 9, 2, 3, 4, 5, 6, 1, 8, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                       16, 0, 0};
    EXPECT_EQ(hck::RankEncode(in), expected);
    EXPECT_EQ(hck::RankDecode(expected, 100), in);
}

TEST(HckCodec, RleExamplesAreByteExact) {
    const uint8_t A = 0x41, B = 0x42;
    EXPECT_EQ(hck::RleEncode(TBytes{A, A, A, B}), (TBytes{0xFF, A, 2, A, B}));
    TBytes run(300, A);
    // 127, 127 and 46 repetitions: count bytes 1 - k.
    EXPECT_EQ(hck::RleEncode(run), (TBytes{uint8_t(-126), A, uint8_t(-126), A, uint8_t(-45), A}));
    // A run of 128 must not leave a lone byte: 126 + 2.
    EXPECT_EQ(hck::RleEncode(TBytes(128, B)), (TBytes{uint8_t(-125), B, uint8_t(-1), B}));
    EXPECT_EQ(hck::RleEncode(TBytes{A}), (TBytes{1, A}));
    EXPECT_EQ(hck::RleEncode(TBytes{A, A}), (TBytes{2, A, A}));
    EXPECT_TRUE(hck::RleEncode(TBytes{}).empty());
    // A run that ends keeps its last byte pending for the next literal.
    EXPECT_EQ(hck::RleEncode(TBytes{B, A, A, A, B, B}), (TBytes{1, B, 0xFF, A, 3, A, B, B}));
}

TEST(HckCodec, DeltaIsRunningDifference) {
    TBytes d = {5, 7, 6, 255, 0};
    hck::DeltaEncode(d.data(), d.size());
    EXPECT_EQ(d, (TBytes{5, 2, 255, 249, 1}));
    hck::DeltaDecode(d.data(), d.size());
    EXPECT_EQ(d, (TBytes{5, 7, 6, 255, 0}));
}

TEST(HckCodec, PackRoundTripsEveryLengthUpTo1000) {
    std::mt19937 rng(12345);
    for (size_t n = 0; n <= 1000; ++n) {
        TBytes x(n);
        // Mix of noise, runs and smooth ramps so that every class and chunk kind occurs.
        for (size_t i = 0; i < n; ++i) {
            switch ((i / 37 + n) % 4) {
            case 0: x[i] = uint8_t(rng()); break;
            case 1: x[i] = 200; break;
            case 2: x[i] = uint8_t(i); break;
            default: x[i] = uint8_t(rng() % 3); break;
            }
        }
        TBytes p = HckPack(x);
        ASSERT_EQ(HckUnpack(p, n), x) << n;
        TBytes r = hck::RleEncode(x);
        ASSERT_LE(r.size(), hck::RleBound(n));
        ASSERT_EQ(hck::RleDecode(r, n), x) << n;
        ASSERT_LE(hck::RankEncode(x).size(), hck::RankBound(n));
    }
}

TEST(HckCodec, UnpackRejectsWrongSizeAndDamage) {
    TBytes x(5000);
    for (size_t i = 0; i < x.size(); ++i) x[i] = uint8_t(i * 7 / 13);
    TBytes p = HckPack(x);
    EXPECT_THROW(HckUnpack(p, x.size() - 1), EdtpError);
    EXPECT_THROW(HckUnpack(p, x.size() + 1), EdtpError);
    // (The last byte of a block may be an unused bit-stream byte, so cut earlier.)
    for (size_t cut : {size_t(0), size_t(5), size_t(13), p.size() / 2, p.size() - 40})
        EXPECT_THROW(HckUnpack(TByteSpan(p.data(), cut), x.size()), EdtpError) << cut;
    // Single-byte damage anywhere must give an error or some result, never a crash.
    for (size_t i = 0; i < p.size(); ++i) {
        TBytes q = p;
        q[i] ^= 0x5A;
        try {
            auto r = HckUnpack(q, x.size());
            EXPECT_EQ(r.size(), x.size());
        } catch (const EdtpError&) {
        }
    }
}

TEST(HckCodec, DecodersNeverAllocateBeyondTheirInput) {
    // A rank block announcing 4 G bytes with a 20-byte body is refused at once.
    TBytes bomb = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 19};
    bomb.resize(40, 0);
    EXPECT_THROW(hck::RankDecode(bomb, size_t(1) << 40), EdtpError);
    // Empty literal chunks (count 0) are legal and add nothing (found by fuzzing:
    // copying 0 bytes into an empty result).
    EXPECT_TRUE(hck::RleDecode(TBytes{0, 0, 0}, 10).empty());
    EXPECT_EQ(hck::RleDecode(TBytes{0, 1, 9, 0}, 10), TBytes{9});
    // RLE runs beyond the limit are refused.
    TBytes runs(1000, 0x80);
    EXPECT_THROW(hck::RleDecode(runs, 1000), EdtpError);
}

TEST(HckCodec, PlanesSplitAndJoin) {
    TBytes in = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // stride 4: g = 2; remainder 3 bytes at the end.
    EXPECT_EQ(PlanesSplit(in, 4), (TBytes{1, 5, 2, 6, 3, 7, 4, 8, 9, 10, 11}));
    EXPECT_EQ(PlanesSplit(in, 3), (TBytes{1, 4, 7, 2, 5, 8, 3, 6, 9, 10, 11}));
    for (size_t s : {1, 3, 4}) EXPECT_EQ(PlanesJoin(PlanesSplit(in, s), s), in);
}
