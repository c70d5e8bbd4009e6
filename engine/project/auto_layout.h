#pragma once
// Automatic layout: photos packed onto a page in rows (or columns) with
// equal gaps, inside the margins, each photo keeping its aspect ratio (fit:
// the whole image shows) or cropped to the cell it gets (fill: the area is
// covered edge to edge). The packing tries every way of breaking the
// sequence into rows and into columns and keeps the one that fills the page
// best, preferring arrangements that print no photo below its resolution
// threshold. A seed shuffles the sequence first, so "shuffle" shows another
// arrangement and the same seed shows the same one again.
#include "base/types.h"

#include <cstdint>
#include <vector>

namespace orlenza {

class TdtpPage;
class TdtpCropBitmap;

enum TAutoLayoutMode : uint8_t { almFit, almFill };

struct TAutoLayoutOptions {
    double Margin = 10;      // mm on every side of the page
    double Gap = 5;          // mm between neighbours, across and down
    TAutoLayoutMode Mode = almFit;
    uint32_t Seed = 0;       // 0: the given order; otherwise a shuffle of it
    double MinDpi = 0;       // the resolution threshold (0: not considered)
};

// One photo to place: its upright pixel size (aspect and resolution).
struct TLayoutItem {
    int Width = 0, Height = 0;
};

struct TLayoutCell {
    TFloatRect Rect;      // page millimetres
};

struct TAutoLayoutResult {
    std::vector<TLayoutCell> Cells; // one per item, in the items' order
    bool Rows = true;               // rows (false: columns)
    int Lines = 0;                  // how many rows or columns
    double Fill = 0;                // share of the area inside the margins the photos cover
    double MinDpi = 0;              // lowest print resolution of a photo (0 when unknown)
};

// Packs the items into the page's area inside the margins. Items with no
// pixel size count as square. Raises "The margins and gaps leave no room for
// the photos" when nothing fits.
TAutoLayoutResult PackPhotos(const std::vector<TLayoutItem>& items, double pageWidth, double pageHeight,
                             const TAutoLayoutOptions& options);

// The order a seed gives (a permutation of 0..n-1; the identity for seed 0),
// the same on every machine.
std::vector<int> ShuffledOrder(int n, uint32_t seed);

// Lays the photos out on their page as one undo step: each gets its cell,
// upright, with its whole image (fit) or the centred crop of the cell's
// proportions (fill). The photos must belong to the same page.
TAutoLayoutResult ApplyAutoLayout(TdtpPage& page, const std::vector<TdtpCropBitmap*>& photos,
                                  const TAutoLayoutOptions& options);

// The photos of a page an automatic layout arranges when none are chosen:
// its crop photo shapes with the photo role that hold a picture.
std::vector<TdtpCropBitmap*> PagePhotosForLayout(TdtpPage& page);

} // namespace orlenza
