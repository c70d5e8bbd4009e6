// Automatic layout: the packing's geometry (inside the margins, equal gaps,
// no overlap, aspects kept or cells filled), the shuffle, the resolution
// preference, and applying it to a page as one undo step.
#include "base/error.h"
#include "core/document.h"
#include "core/page.h"
#include "project/auto_layout.h"
#include "shapes/bitmap_shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace orlenza;

namespace {

// Registers the core and bitmap shape classes at program start so the tests can build
// TdtpCropBitmap shapes.
struct Registered {
    Registered() {
        RegisterCoreShapeClasses();
        RegisterBitmapShapeClasses();
    }
};
const Registered registered;

constexpr double kTol = 0.01; // mm

// Alternating 2:3 and 3:2 pixel sizes, so every layout must mix orientations; the fit test checks
// each cell against these ratios.
const std::vector<TLayoutItem> kThreePortraitsTwoLandscapes = {
    {2000, 3000}, {3000, 2000}, {2000, 3000}, {3000, 2000}, {2000, 3000}};

// Two intervals overlap only when they share more than kTol, so cells that merely touch, as with a
// zero gap, are not counted as overlapping.
bool Overlap1(double a0, double a1, double b0, double b1) { return std::min(a1, b1) - std::max(a0, b0) > kTol; }

// Every cell inside the margins, no two overlapping, and every gap between a
// cell and its nearest neighbour to the right (or below) that shares some of
// its height (or width) exactly the gap.
void ExpectPacked(const TAutoLayoutResult& r, double pageW, double pageH, double margin, double gap) {
    const auto& c = r.Cells;
    for (size_t i = 0; i < c.size(); ++i) {
        const TFloatRect& a = c[i].Rect;
        EXPECT_GE(a.Left, margin - kTol);
        EXPECT_GE(a.Top, margin - kTol);
        EXPECT_LE(a.Right, pageW - margin + kTol);
        EXPECT_LE(a.Bottom, pageH - margin + kTol);
        EXPECT_GT(a.Width(), 1);
        EXPECT_GT(a.Height(), 1);
        // 1e9 marks that no neighbour was found; a cell with nothing to its right or below, such
        // as one at the margin, skips that gap check.
        double right = 1e9, below = 1e9;
        for (size_t j = 0; j < c.size(); ++j) {
            if (i == j) continue;
            const TFloatRect& b = c[j].Rect;
            const bool xs = Overlap1(a.Left, a.Right, b.Left, b.Right), ys = Overlap1(a.Top, a.Bottom, b.Top, b.Bottom);
            EXPECT_FALSE(xs && ys) << "cells " << i << " and " << j << " overlap";
            // A neighbour counts as to the right when it shares some height and starts no earlier
            // than kTol before this cell's right edge; with gap 5, a cell ending at 100 needs its
            // nearest such neighbour to start at 105.
            if (ys && b.Left >= a.Right - kTol) right = std::min(right, double(b.Left - a.Right));
            if (xs && b.Top >= a.Bottom - kTol) below = std::min(below, double(b.Top - a.Bottom));
        }
        if (right < 1e9) {
            EXPECT_NEAR(right, gap, kTol) << "cell " << i;
        }
        if (below < 1e9) {
            EXPECT_NEAR(below, gap, kTol) << "cell " << i;
        }
    }
}

} // namespace

TEST(AutoLayout, FitKeepsAspectsInsideTheMarginsWithEqualGaps) {
    struct Case {
        double pageW, pageH, margin, gap;
    };
    // The cases cover a portrait page, a landscape page, no margin with no gap, and a gap wider
    // than the margin.
    const Case cases[] = {{210, 297, 10, 5}, {297, 210, 15, 3}, {210, 297, 0, 0}, {100, 150, 5, 8}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.pageW << "x" << k.pageH << " margin " << k.margin << " gap " << k.gap);
        TAutoLayoutOptions o;
        o.Margin = k.margin;
        o.Gap = k.gap;
        const TAutoLayoutResult r = PackPhotos(kThreePortraitsTwoLandscapes, k.pageW, k.pageH, o);
        ASSERT_EQ(r.Cells.size(), 5u);
        ExpectPacked(r, k.pageW, k.pageH, k.margin, k.gap);
        for (size_t i = 0; i < 5; ++i) {
            const TLayoutItem& it = kThreePortraitsTwoLandscapes[i];
            // Fit mode keeps each photo's own aspect: a portrait cell must be 2:3, width to
            // height, within 1e-3.
            EXPECT_NEAR(r.Cells[i].Rect.Width() / r.Cells[i].Rect.Height(), double(it.Width) / it.Height, 1e-3);
        }
        // Better than leaving most of the page empty, and touching two opposite margins.
        EXPECT_GT(r.Fill, 0.5);
        double l = 1e9, t = 1e9, rt = -1e9, b = -1e9;
        for (const auto& c : r.Cells) {
            l = std::min(l, double(c.Rect.Left));
            t = std::min(t, double(c.Rect.Top));
            rt = std::max(rt, double(c.Rect.Right));
            b = std::max(b, double(c.Rect.Bottom));
        }
        // The arrangement is scaled until it reaches both side margins or both the top and bottom
        // margins.
        EXPECT_TRUE((std::fabs(l - k.margin) < kTol && std::fabs(rt - (k.pageW - k.margin)) < kTol) ||
                    (std::fabs(t - k.margin) < kTol && std::fabs(b - (k.pageH - k.margin)) < kTol));
        // Centred: equal space on both sides.
        EXPECT_NEAR(l - k.margin, k.pageW - k.margin - rt, kTol);
        EXPECT_NEAR(t - k.margin, k.pageH - k.margin - b, kTol);
    }
}

TEST(AutoLayout, FillCoversTheWholeAreaWithEqualGaps) {
    TAutoLayoutOptions o;
    o.Mode = almFill;
    o.Margin = 10;
    o.Gap = 4;
    const TAutoLayoutResult r = PackPhotos(kThreePortraitsTwoLandscapes, 210, 297, o);
    ExpectPacked(r, 210, 297, 10, 4);
    double area = 0;
    for (const auto& c : r.Cells) area += double(c.Rect.Width()) * c.Rect.Height();
    // Fill is the cells' total area over the area inside the margins, 190 x 277 mm for this page
    // with 10 mm margins.
    EXPECT_NEAR(r.Fill, area / (190.0 * 277.0), 1e-6);
    // Only the gaps stay white: with rows, (lines - 1) gaps across the full
    // width plus the gaps inside each row.
    EXPECT_GT(r.Fill, 0.85);
}

TEST(AutoLayout, SeedShufflesRepeatably) {
    const std::vector<TLayoutItem> items(8, TLayoutItem{3000, 2000});
    // Seed 0 keeps the original order; a non-zero seed gives the same permutation on every call,
    // and at least four of seeds 1 to 5 must move something.
    EXPECT_EQ(ShuffledOrder(8, 0), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(ShuffledOrder(8, 42), ShuffledOrder(8, 42));
    std::vector<int> sorted = ShuffledOrder(8, 42);
    std::sort(sorted.begin(), sorted.end());
    // Sorting the shuffled order must give back 0..7, so each index appears exactly once.
    EXPECT_EQ(sorted, ShuffledOrder(8, 0));
    int differ = 0;
    for (uint32_t seed = 1; seed <= 5; ++seed) differ += ShuffledOrder(8, seed) != ShuffledOrder(8, 0);
    EXPECT_GE(differ, 4);

    std::vector<TLayoutItem> mixed = {{2000, 3000}, {3000, 2000}, {3000, 3000}, {4000, 1000}, {1000, 2000}};
    TAutoLayoutOptions a, b;
    a.Seed = b.Seed = 7;
    const auto ra = PackPhotos(mixed, 210, 297, a), rb = PackPhotos(mixed, 210, 297, b);
    for (size_t i = 0; i < mixed.size(); ++i) EXPECT_EQ(ra.Cells[i].Rect, rb.Cells[i].Rect);
}

TEST(AutoLayout, PrefersAnArrangementThatKeepsPhotosSharp) {
    // Stacked, the small photo would be 190 mm wide (80 dpi); side by side
    // 92.5 mm (165 dpi).
    const std::vector<TLayoutItem> items = {{600, 400}, {3000, 2000}};
    TAutoLayoutOptions o;
    o.Margin = 10;
    o.Gap = 5;
    const TAutoLayoutResult loose = PackPhotos(items, 210, 297, o);
    // Without a resolution limit the stacked arrangement wins and the small photo spans the full
    // 190 mm between the margins: 600 px over 190 / 25.4 inches is about 80 dpi.
    EXPECT_NEAR(loose.Cells[0].Rect.Width(), 190, kTol);
    o.MinDpi = 150;
    const TAutoLayoutResult sharp = PackPhotos(items, 210, 297, o);
    // At 150 dpi the 600-pixel photo may be at most 600 / 150 x 25.4 = 101.6 mm wide; side by side
    // it gets (190 - 5) / 2 = 92.5 mm, about 165 dpi.
    EXPECT_LE(sharp.Cells[0].Rect.Width(), 600 / 150.0 * 25.4);
    EXPECT_GE(sharp.MinDpi, 150);
    ExpectPacked(sharp, 210, 297, 10, 5);
}

TEST(AutoLayout, RefusesAPageWithNoRoom) {
    TAutoLayoutOptions o;
    o.Margin = 110;
    // Two 110 mm margins take 220 mm of a 210 mm page, leaving no width, so packing throws; an
    // empty list is no error and yields no cells.
    EXPECT_THROW(PackPhotos(kThreePortraitsTwoLandscapes, 210, 297, o), EdtpError);
    EXPECT_TRUE(PackPhotos({}, 210, 297, TAutoLayoutOptions{}).Cells.empty());
}

TEST(AutoLayout, ApplyingIsOneUndoStepAndFillCrops) {
    TdtpDocument doc;
    doc.SetPageCount(1);
    TdtpPage& page = *doc.Pages(0);
    page.SetPageWidth(210);
    page.SetPageHeight(297);
    std::vector<TdtpCropBitmap*> photos;
    for (const TLayoutItem& it : kThreePortraitsTwoLandscapes) {
        // Each image is a tenth of its item's pixel size, 200 x 300 or 300 x 200, so it keeps the
        // aspect that the layout is computed from.
        TBitmap32 image(it.Width / 10, it.Height / 10);
        image.Clear(0xFF204060u);
        auto photo = std::make_unique<TdtpCropBitmap>();
        TdtpCropBitmap* s = photo.get();
        page.ShapeAdd(std::move(photo));
        s->SetName("Photo");
        // Every photo starts with the same bounds at angle 15, so the checks below can see the
        // layout reset the angle and the undo restore it.
        s->SetDocBoundsAndAngle(20, 20, 80, 80, 15);
        s->Image().LoadFromBitmap(&image, ".png");
        photos.push_back(s);
    }
    // With the history cleared, the single Undo below can only reverse the layout itself.
    doc.UndoClear();
    std::vector<TFloatRect> before;
    std::vector<TRect> crops;
    for (auto* s : photos) {
        before.push_back(s->DocRect());
        crops.push_back(s->CropRect());
    }
    // The photos must come back in the order they were added, matching the layout's cells one to
    // one.
    ASSERT_EQ(PagePhotosForLayout(page), photos);

    TAutoLayoutOptions o;
    o.Mode = almFill;
    const TAutoLayoutResult r = ApplyAutoLayout(page, photos, o);
    for (size_t i = 0; i < photos.size(); ++i) {
        // Each photo takes its cell exactly and loses its rotation, and in fill mode its crop
        // rectangle takes the cell's aspect within 0.02, so the image is cropped to fit.
        EXPECT_EQ(photos[i]->DocRect(), r.Cells[i].Rect);
        EXPECT_EQ(photos[i]->DocAngle(), 0);
        const TRect c = photos[i]->CropRect();
        EXPECT_NEAR(double(c.Right - c.Left) / (c.Bottom - c.Top), r.Cells[i].Rect.Width() / r.Cells[i].Rect.Height(),
                    0.02);
    }
    // One Undo brings back every photo's bounds, crop and angle, so all five changes form a single
    // step.
    doc.Undo();
    for (size_t i = 0; i < photos.size(); ++i) {
        EXPECT_EQ(photos[i]->DocRect(), before[i]) << i;
        EXPECT_EQ(photos[i]->CropRect(), crops[i]) << i;
        EXPECT_FLOAT_EQ(photos[i]->DocAngle(), 15);
    }
}
