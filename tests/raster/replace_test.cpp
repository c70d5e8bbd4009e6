// The replacement rows against the keyed replacement worked from its
// definition, for every key channel, per-pixel and uniform colours, and
// spans of odd lengths (the vector form's whole vectors and the rest).
#include "raster/replace.h"
#include "raster_test_util.h"
#include "reference.h"

#include <gtest/gtest.h>

using namespace orlenza;
using namespace orlenza::test;

namespace {

// Builds the expected pixel. The key pixel's chosen channel gives the mix strength m, and its
// alpha gives a. rkAny makes both 0 or 255 depending on whether the key alpha is nonzero. Any
// other key uses that 0-or-255 test for m only. A zero a or m keeps d. Otherwise the alpha is g's
// alpha scaled by a / 255, and the colour is g outright at m = 255, else g merged over d with
// strength m.
TColor32 RefReplace(TColor32 d, TColor32 s, TColor32 g, TReplaceKey key) {
    const int sa = ref::Ch(s, 3);
    int a = sa, m = 0;
    switch (key) {
    case rkRed: m = ref::Ch(s, 2); break;
    case rkGreen: m = ref::Ch(s, 1); break;
    case rkBlue: m = ref::Ch(s, 0); break;
    case rkAny: a = m = sa ? 255 : 0; break;
    default: m = sa ? 255 : 0; break;
    }
    if (a == 0 || m == 0) return d;
    // Truncates: g alpha 128 with a = 200 gives 25600 / 255 = 100.
    const TColor32 alpha = TColor32(ref::Ch(g, 3) * a / 255) << 24;
    if (m == 255) return (g & 0x00FFFFFFu) | alpha;
    return (ref::MergePixel(g, d, m) & 0x00FFFFFFu) | alpha;
}

TEST(Replace, RowsMatchTheDefinition) {
    // key runs one past rkAny, so an out-of-range key value is exercised as well. The counts sit
    // around 8 and 16 so that both whole vectors and leftovers are hit.
    for (int key = rkRed; key <= rkAny + 1; ++key)
        for (int count : {0, 1, 7, 8, 9, 16, 37}) {
            SCOPED_TRACE("key " + std::to_string(key) + " count " + std::to_string(count));
            const TReplaceKey k = TReplaceKey(key);
            const TReplaceKey refKey = key > rkAny ? rkAlpha : k; // out of range keys by alpha
            // Row 0 is the destination, row 1 the key and row 2 the per-pixel colours. The extra
            // column keeps the bitmap at least 1 wide when count is 0.
            TBitmap32 dst(count + 1, 3);
            FillRandom(dst, uint64_t(count * 11 + key));
            // Row 1 is a key of whole vectors of hidden and of visible pixels.
            for (int x = 0; x < count; ++x) dst.ScanLine(1)[x] &= (x / 8) % 2 ? 0xFFFFFFFFu : 0x00FFFFFFu;
            const TColor32* key0 = dst.ScanLine(1);
            const TColor32* colors = dst.ScanLine(2);
            const TColor32 uniform = 0x80C04020u;
            // Both copies start from dst, so each form is checked against the same untouched row
            // 0.
            TBitmap32 a = dst, b = dst;
            ReplaceRow(a.ScanLine(0), key0, colors, count, k);
            ReplaceRowUniform(b.ScanLine(0), key0, uniform, count, k);
            for (int x = 0; x < count; ++x) {
                const TColor32 d = dst.ScanLine(0)[x];
                ASSERT_EQ(a.ScanLine(0)[x], RefReplace(d, key0[x], colors[x], refKey)) << x;
                ASSERT_EQ(b.ScanLine(0)[x], RefReplace(d, key0[x], uniform, refKey)) << x;
            }
            // Keyed by the row itself.
            TBitmap32 c = dst;
            // Destination and key are the same row here, so the expected value uses the original
            // colours row both as d and as the key.
            ReplaceRow(c.ScanLine(2), c.ScanLine(2), dst.ScanLine(0), count, k);
            for (int x = 0; x < count; ++x)
                ASSERT_EQ(c.ScanLine(2)[x], RefReplace(colors[x], colors[x], dst.ScanLine(0)[x], refKey)) << x;
        }
}

// Indices reach 60 while the table limit is 49, so GatherRow's clamp to entry 49 is hit. SelectRow
// takes the colour where the index exceeds 30 and the constant elsewhere.
TEST(Replace, GatherAndSelectRows) {
    std::vector<TColor32> table(50), colors(37), out(37);
    std::vector<int> index(37);
    TRng r(3);
    for (TColor32& c : table) c = r.Next();
    for (TColor32& c : colors) c = r.Next();
    for (int& i : index) i = r.Range(0, 60);
    for (int count : {0, 7, 8, 37}) {
        SCOPED_TRACE(count);
        GatherRow(table.data(), 3, index.data(), 49, out.data(), count);
        for (int i = 0; i < count; ++i) ASSERT_EQ(out[size_t(i)], table[size_t(std::min(3 + index[size_t(i)], 49))]) << i;
        SelectRow(index.data(), 30, colors.data(), 0xFF123456u, out.data(), count);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(out[size_t(i)], index[size_t(i)] > 30 ? colors[size_t(i)] : 0xFF123456u) << i;
    }
}

} // namespace
