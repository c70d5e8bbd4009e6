#include "project/auto_layout.h"

#include "base/error.h"
#include "core/document.h"
#include "core/page.h"
#include "shapes/bitmap_shape.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>

namespace orlenza {

std::vector<int> ShuffledOrder(int n, uint32_t seed) {
    std::vector<int> order(size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i) order[size_t(i)] = i;
    if (seed == 0 || n < 2) return order;
    // Fisher-Yates over the generator's own numbers: std::shuffle's steps
    // differ between libraries, and a seed must give the same page everywhere.
    std::mt19937 rng(seed);
    for (int i = n - 1; i > 0; --i) std::swap(order[size_t(i)], order[size_t(rng() % uint32_t(i + 1))]);
    return order;
}

namespace {

// The packing works in the frame of rows: a column layout is the same
// problem turned by a quarter (width and height, and every aspect, swapped).
struct Frame {
    double W, H, G;              // the area inside the margins, the gap
    std::vector<double> Aspect;  // width / height of each photo, in sequence order
    std::vector<double> PixelsW; // pixels along the row (0: unknown)
    std::vector<double> PixelsH;
};

struct Candidate {
    bool Valid = false;
    std::vector<TFloatRect> Cells; // sequence order, in the frame (origin at the area's corner)
    int Lines = 0;
    double Quality = 0;            // fit: covered share; fill: kept share of the pictures
    double Fill = 0;
    double MinDpi = 0;             // 0 when no photo's size is known
};

// Breaks the sequence into k consecutive rows whose aspect sums are as even
// as possible (least squares against the mean), by dynamic programming.
std::vector<int> PartitionRows(const std::vector<double>& a, int k) {
    const int n = int(a.size());
    std::vector<double> prefix(size_t(n) + 1, 0);
    for (int i = 0; i < n; ++i) prefix[size_t(i) + 1] = prefix[size_t(i)] + a[size_t(i)];
    const double target = prefix[size_t(n)] / k;
    const double inf = std::numeric_limits<double>::infinity();
    // cost[j][i]: best for the first i photos in j rows; from[j][i]: where the last row starts.
    std::vector<std::vector<double>> cost(size_t(k) + 1, std::vector<double>(size_t(n) + 1, inf));
    std::vector<std::vector<int>> from(size_t(k) + 1, std::vector<int>(size_t(n) + 1, 0));
    cost[0][0] = 0;
    for (int j = 1; j <= k; ++j)
        for (int i = j; i <= n - (k - j); ++i)
            for (int s = j - 1; s < i; ++s) {
                if (cost[size_t(j) - 1][size_t(s)] == inf) continue;
                const double d = prefix[size_t(i)] - prefix[size_t(s)] - target;
                const double c = cost[size_t(j) - 1][size_t(s)] + d * d;
                if (c < cost[size_t(j)][size_t(i)]) {
                    cost[size_t(j)][size_t(i)] = c;
                    from[size_t(j)][size_t(i)] = s;
                }
            }
    std::vector<int> starts(size_t(k) + 1);
    starts[size_t(k)] = n;
    for (int j = k, i = n; j > 0; --j) {
        i = from[size_t(j)][size_t(i)];
        starts[size_t(j) - 1] = i;
    }
    return starts; // row j holds photos starts[j] .. starts[j+1]-1
}

// Fit spreads the whole image over a cell of its own proportions; fill
// shows the largest part of the cell's proportions: either way the pixels
// per millimetre are those of the tighter side.
double CellDpi(double pixelsW, double pixelsH, double cellW, double cellH) {
    if (!(pixelsW > 0) || !(pixelsH > 0)) return 0;
    return std::min(pixelsW / cellW, pixelsH / cellH) * 25.4;
}

Candidate Evaluate(const Frame& f, const std::vector<int>& starts, TAutoLayoutMode mode) {
    Candidate c;
    const int k = int(starts.size()) - 1;
    c.Lines = k;
    std::vector<double> sum(size_t(k), 0);
    double invSum = 0, gapTerm = 0;
    for (int j = 0; j < k; ++j) {
        for (int i = starts[size_t(j)]; i < starts[size_t(j) + 1]; ++i) sum[size_t(j)] += f.Aspect[size_t(i)];
        const int count = starts[size_t(j) + 1] - starts[size_t(j)];
        invSum += 1 / sum[size_t(j)];
        gapTerm += f.G * (count - 1) / sum[size_t(j)];
    }
    // Every row spans the same width w; its height is then fixed by its
    // photos' aspects: h = (w - gaps) / aspect sum. Fit takes the widest w
    // whose rows (and the gaps between them) fit the height.
    double w = f.W;
    if (mode == almFit) {
        const double wForHeight = (f.H - (k - 1) * f.G + gapTerm) / invSum;
        w = std::min(f.W, wForHeight);
    }
    std::vector<double> h(static_cast<size_t>(k));
    double total = 0;
    for (int j = 0; j < k; ++j) {
        const int count = starts[size_t(j) + 1] - starts[size_t(j)];
        h[size_t(j)] = (w - (count - 1) * f.G) / sum[size_t(j)];
        if (!(h[size_t(j)] > 0.1)) return c;
        total += h[size_t(j)];
    }
    const double rowsHeight = f.H - (k - 1) * f.G;
    if (!(rowsHeight > 0.1 * k)) return c;
    // Fill stretches the rows to the full height (each row keeps its share).
    if (mode == almFill)
        for (double& v : h) v *= rowsHeight / total;
    const double blockH = mode == almFill ? f.H : total + (k - 1) * f.G;
    const double x0 = (f.W - w) / 2, y0 = (f.H - blockH) / 2;
    c.Cells.resize(f.Aspect.size());
    double y = y0, covered = 0, kept = 0, area = 0;
    double minDpi = std::numeric_limits<double>::infinity();
    for (int j = 0; j < k; ++j) {
        const int count = starts[size_t(j) + 1] - starts[size_t(j)];
        const double inner = w - (count - 1) * f.G;
        double x = x0;
        for (int i = starts[size_t(j)]; i < starts[size_t(j) + 1]; ++i) {
            const double a = f.Aspect[size_t(i)];
            const double cw = inner * a / sum[size_t(j)], ch = h[size_t(j)];
            c.Cells[size_t(i)] = TFloatRect(float(x), float(y), float(x + cw), float(y + ch));
            covered += cw * ch;
            const double cellAspect = cw / ch;
            kept += cw * ch * std::min(a, cellAspect) / std::max(a, cellAspect);
            area += cw * ch;
            const double dpi = CellDpi(f.PixelsW[size_t(i)], f.PixelsH[size_t(i)], cw, ch);
            if (dpi > 0) minDpi = std::min(minDpi, dpi);
            x += cw + f.G;
        }
        y += h[size_t(j)] + f.G;
    }
    c.Fill = covered / (f.W * f.H);
    c.Quality = mode == almFit ? c.Fill : kept / area;
    c.MinDpi = std::isfinite(minDpi) ? minDpi : 0;
    c.Valid = true;
    return c;
}

bool Better(const Candidate& a, const Candidate& b, double minDpi) {
    if (!b.Valid) return a.Valid;
    if (!a.Valid) return false;
    if (minDpi > 0) {
        const bool sharpA = a.MinDpi == 0 || a.MinDpi >= minDpi, sharpB = b.MinDpi == 0 || b.MinDpi >= minDpi;
        if (sharpA != sharpB) return sharpA;
    }
    // A clearly better page wins; among nearly equal ones, fewer lines.
    if (a.Quality > b.Quality + 1e-6) return true;
    if (b.Quality > a.Quality + 1e-6) return false;
    return a.Lines < b.Lines;
}

} // namespace

TAutoLayoutResult PackPhotos(const std::vector<TLayoutItem>& items, double pageWidth, double pageHeight,
                             const TAutoLayoutOptions& options) {
    TAutoLayoutResult result;
    const int n = int(items.size());
    if (n == 0) return result;
    const double margin = std::max(0.0, options.Margin), gap = std::max(0.0, options.Gap);
    const double W = pageWidth - 2 * margin, H = pageHeight - 2 * margin;
    if (!(W > 1) || !(H > 1) || !std::isfinite(W) || !std::isfinite(H))
        RaiseError("The margins and gaps leave no room for the photos");
    const std::vector<int> order = ShuffledOrder(n, options.Seed);

    Frame rows{W, H, gap, {}, {}, {}}, cols{H, W, gap, {}, {}, {}};
    for (int p = 0; p < n; ++p) {
        const TLayoutItem& it = items[size_t(order[size_t(p)])];
        const bool known = it.Width > 0 && it.Height > 0;
        const double a = known ? double(it.Width) / it.Height : 1.0;
        rows.Aspect.push_back(a);
        rows.PixelsW.push_back(known ? it.Width : 0);
        rows.PixelsH.push_back(known ? it.Height : 0);
        cols.Aspect.push_back(1 / a);
        cols.PixelsW.push_back(known ? it.Height : 0);
        cols.PixelsH.push_back(known ? it.Width : 0);
    }
    Candidate best;
    bool bestRows = true;
    for (const bool inRows : {true, false}) {
        const Frame& f = inRows ? rows : cols;
        for (int k = 1; k <= n; ++k) {
            Candidate c = Evaluate(f, PartitionRows(f.Aspect, k), options.Mode);
            if (Better(c, best, options.MinDpi)) {
                best = std::move(c);
                bestRows = inRows;
            }
        }
    }
    if (!best.Valid) RaiseError("The margins and gaps leave no room for the photos");
    result.Rows = bestRows;
    result.Lines = best.Lines;
    result.Fill = best.Fill;
    result.MinDpi = best.MinDpi;
    result.Cells.resize(size_t(n));
    for (int p = 0; p < n; ++p) {
        const TFloatRect& r = best.Cells[size_t(p)];
        TFloatRect page = bestRows ? TFloatRect(float(margin + r.Left), float(margin + r.Top), float(margin + r.Right),
                                                float(margin + r.Bottom))
                                   : TFloatRect(float(margin + r.Top), float(margin + r.Left), float(margin + r.Bottom),
                                                float(margin + r.Right));
        result.Cells[size_t(order[size_t(p)])].Rect = page;
    }
    return result;
}

std::vector<TdtpCropBitmap*> PagePhotosForLayout(TdtpPage& page) {
    page.LoadPageAsNeeded();
    std::vector<TdtpCropBitmap*> out;
    for (int i = 0; i < page.ShapeCount(); ++i) {
        auto* s = dynamic_cast<TdtpCropBitmap*>(page.GetShape(i));
        if (!s || s->Kind() != skPhoto || !s->AllowMove() || !s->AllowResize()) continue;
        const TPoint size = s->Image().ImageSize();
        if (size.X > 0 && size.Y > 0) out.push_back(s);
    }
    return out;
}

TAutoLayoutResult ApplyAutoLayout(TdtpPage& page, const std::vector<TdtpCropBitmap*>& photos,
                                  const TAutoLayoutOptions& options) {
    std::vector<TLayoutItem> items;
    std::vector<TPoint> sizes;
    for (TdtpCropBitmap* s : photos) {
        const TPoint size = s->Image().ImageSize();
        sizes.push_back(size);
        items.push_back({size.X, size.Y});
    }
    TAutoLayoutResult r = PackPhotos(items, page.PageWidth(), page.PageHeight(), options);
    TdtpDocument* doc = page.Document();
    std::optional<TUndoGroup> undo;
    if (doc) undo.emplace(*doc);
    for (size_t i = 0; i < photos.size(); ++i) {
        TdtpCropBitmap* s = photos[i];
        const TFloatRect& c = r.Cells[i].Rect;
        s->SetDocBoundsAndAngle(c.Left, c.Top, c.Width(), c.Height(), 0);
        const TPoint size = sizes[i];
        if (size.X > 0 && size.Y > 0)
            s->SetCropRect(options.Mode == almFit ? TRect(0, 0, size.X, size.Y)
                                                  : TdtpCropBitmap::DefaultCropRect(size.X, size.Y, c.Width(), c.Height()));
        if (s->PreserveAspect()) {
            s->UndoAddProperty("AspectRatio");
            s->FixAspectRatio();
        }
        s->Regenerate();
    }
    return r;
}

} // namespace orlenza
