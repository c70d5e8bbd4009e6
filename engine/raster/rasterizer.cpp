#include "raster/rasterizer.h"

#include <algorithm>
#include <cmath>

#include "raster/workerpool.h"

namespace orlenza {

namespace {
thread_local TPolygonRasterizer* tShared = nullptr;
thread_local bool tSharedBusy = false;
} // namespace

TPolygonRasterizer* TPolygonRasterizer::AcquireShared() {
    if (tSharedBusy) return new TPolygonRasterizer();
    if (!tShared) {
        static thread_local TPolygonRasterizer keep;
        tShared = &keep;
    }
    tSharedBusy = true;
    return tShared;
}

void TPolygonRasterizer::ReleaseShared(TPolygonRasterizer* r) {
    if (r == tShared) {
        r->FCells.clear();
        r->FEdges.clear();
        tSharedBusy = false;
    } else {
        delete r;
    }
}

void TPolygonRasterizer::Reset(const TRect& clip) {
    FClip = clip;
    FCells.clear();
    FEdges.clear();
}

inline void TPolygonRasterizer::AddCell(int x, int y, double cover, double area) {
    if (!FCells.empty()) {
        TCell& c = FCells.back();
        if (c.X == x && c.Y == y) {
            c.Cover += float(cover);
            c.Area += float(area);
            return;
        }
    }
    if (FCells.size() >= FLimit) {
        Compact();
        if (FOverflow) return;
    }
    FCells.push_back(TCell{x, y, float(cover), float(area)});
}

// Merges the cells of equal position. When that does not free half of the
// buffer the band is too tall: FOverflow tells the caller to split it.
void TPolygonRasterizer::Compact() {
    std::sort(FCells.begin(), FCells.end(),
              [](const TCell& a, const TCell& b) { return a.Y != b.Y ? a.Y < b.Y : a.X < b.X; });
    size_t o = 0;
    for (size_t i = 0; i < FCells.size(); ++i) {
        if (o > 0 && FCells[o - 1].X == FCells[i].X && FCells[o - 1].Y == FCells[i].Y) {
            FCells[o - 1].Cover += FCells[i].Cover;
            FCells[o - 1].Area += FCells[i].Area;
        } else {
            FCells[o++] = FCells[i];
        }
    }
    FCells.resize(o);
    if (FCells.size() > FLimit / 2) FOverflow = true;
}

// A piece of an edge inside row iy (ya, yb within [iy, iy + 1]).
void TPolygonRasterizer::RowPiece(int iy, double xa, double ya, double xb, double yb) {
    if (ya == yb) return;
    int ca = int(std::floor(xa)), cb = int(std::floor(xb));
    if (ca == cb) {
        double dy = yb - ya;
        AddCell(ca, iy, dy, dy * (1 - ((xa + xb) * 0.5 - ca)));
        return;
    }
    double slope = (yb - ya) / (xb - xa);
    int dir = cb > ca ? 1 : -1;
    double x = xa, y = ya;
    int c = ca;
    if (dir < 0 && xa == ca) { // starts exactly on the left edge of its cell: nothing in it
        c = ca - 1;
        if (c == cb) {
            double dy = yb - y;
            AddCell(cb, iy, dy, dy * (1 - ((x + xb) * 0.5 - cb)));
            return;
        }
    }
    while (c != cb) {
        double nx = dir > 0 ? c + 1 : c;
        double ny = ya + (nx - xa) * slope;
        double dy = ny - y;
        AddCell(c, iy, dy, dy * (1 - ((x + nx) * 0.5 - c)));
        x = nx;
        y = ny;
        c += dir;
    }
    double dy = yb - y;
    AddCell(cb, iy, dy, dy * (1 - ((x + xb) * 0.5 - cb)));
}

// Edge already inside the clip's rows and columns (x may equal Right).
void TPolygonRasterizer::ClippedEdge(double x0, double y0, double x1, double y1) {
    if (y0 == y1) return;
    double dxdy = (x1 - x0) / (y1 - y0);
    auto xat = [&](double y) { return y == y0 ? x0 : (y == y1 ? x1 : x0 + (y - y0) * dxdy); };
    if (y0 < y1) {
        int r0 = int(std::floor(y0)), r1 = int(std::ceil(y1)) - 1;
        for (int iy = r0; iy <= r1; ++iy) {
            double ya = std::max(y0, double(iy)), yb = std::min(y1, double(iy + 1));
            RowPiece(iy, xat(ya), ya, xat(yb), yb);
        }
    } else {
        int r0 = int(std::ceil(y0)) - 1, r1 = int(std::floor(y1));
        for (int iy = r0; iy >= r1; --iy) {
            double ya = std::min(y0, double(iy + 1)), yb = std::max(y1, double(iy));
            RowPiece(iy, xat(ya), ya, xat(yb), yb);
        }
    }
}

void TPolygonRasterizer::AddEdge(double x0, double y0, double x1, double y1) {
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
    if (y0 == y1 || FClip.IsEmpty()) return;
    // Rows outside the clip contribute nothing: cut there.
    double top = FClip.Top, bottom = FClip.Bottom;
    if ((y0 <= top && y1 <= top) || (y0 >= bottom && y1 >= bottom)) return;
    auto cutY = [&](double& xa, double& ya, double xb, double yb, double yc) {
        xa = xa + (xb - xa) * ((yc - ya) / (yb - ya));
        ya = yc;
    };
    if (y0 < top) cutY(x0, y0, x1, y1, top);
    else if (y0 > bottom) cutY(x0, y0, x1, y1, bottom);
    if (y1 < top) cutY(x1, y1, x0, y0, top);
    else if (y1 > bottom) cutY(x1, y1, x0, y0, bottom);
    // Columns: left of the clip an edge covers whole pixels to its right, so
    // that part moves onto the left border; right of it nothing is output,
    // so that part moves onto the right border.
    double left = FClip.Left, right = FClip.Right;
    auto emit = [&](double xa, double ya, double xb, double yb) {
        if (ya != yb) FEdges.push_back(TEdge{std::clamp(xa, left, right), ya, std::clamp(xb, left, right), yb});
    };
    double xs[2] = {left, right};
    double ts[3];
    int nt = 0;
    for (double xc : xs)
        if ((x0 < xc && x1 > xc) || (x0 > xc && x1 < xc)) ts[nt++] = (xc - x0) / (x1 - x0);
    if (nt == 2 && ts[0] > ts[1]) std::swap(ts[0], ts[1]);
    double px = x0, py = y0;
    for (int i = 0; i < nt; ++i) {
        double qx = x0 + (x1 - x0) * ts[i], qy = y0 + (y1 - y0) * ts[i];
        emit(px, py, qx, qy);
        px = qx, py = qy;
    }
    emit(px, py, x1, y1);
}

void TPolygonRasterizer::AddPolygon(const TFloatPoint* p, int count) {
    if (count < 2) return;
    for (int i = 0; i < count; ++i) {
        const TFloatPoint& a = p[i];
        const TFloatPoint& b = p[(i + 1) % count];
        AddEdge(a.X, a.Y, b.X, b.Y);
    }
}

void TPolygonRasterizer::AddPolygon(const double* xy, int count) {
    if (count < 2) return;
    for (int i = 0; i < count; ++i) {
        int j = (i + 1) % count;
        AddEdge(xy[2 * i], xy[2 * i + 1], xy[2 * j], xy[2 * j + 1]);
    }
}

// Cells of the edges' parts inside rows [top, bottom); false when they do
// not fit in the buffer.
bool TPolygonRasterizer::CellsForBand(int top, int bottom) {
    FCells.clear();
    FOverflow = false;
    // One row's cells merge into at most one per column, so a band of one
    // row always fits.
    FLimit = std::max(FCellLimit, size_t(FClip.Width()) * 2 + 8);
    double t = top, btm = bottom;
    for (const TEdge& e : FEdges) {
        double y0 = e.Y0, y1 = e.Y1, x0 = e.X0, x1 = e.X1;
        if ((y0 <= t && y1 <= t) || (y0 >= btm && y1 >= btm)) continue;
        double dxdy = (x1 - x0) / (y1 - y0);
        auto cut = [&](double& x, double& y, double yc) {
            x = e.X0 + (yc - e.Y0) * dxdy;
            y = yc;
        };
        if (y0 < t) cut(x0, y0, t);
        else if (y0 > btm) cut(x0, y0, btm);
        if (y1 < t) cut(x1, y1, t);
        else if (y1 > btm) cut(x1, y1, btm);
        x0 = std::clamp(x0, double(FClip.Left), double(FClip.Right));
        x1 = std::clamp(x1, double(FClip.Left), double(FClip.Right));
        ClippedEdge(x0, y0, x1, y1);
        if (FOverflow) return false;
    }
    return true;
}

void TPolygonRasterizer::RenderBand(int top, int bottom, TPolyFillMode mode, bool antialiased, TSpanSink& sink) {
    if (bottom <= top) return;
    if (!CellsForBand(top, bottom)) {
        // Too many cells for the whole band (a huge number of long edges):
        // half the rows at a time, down to single rows, which always fit.
        int mid = top + (bottom - top) / 2;
        RenderBand(top, mid, mode, antialiased, sink);
        RenderBand(mid, bottom, mode, antialiased, sink);
        return;
    }
    Sweep(top, bottom, mode, antialiased, sink);
}

void TPolygonRasterizer::Render(TPolyFillMode mode, bool antialiased, TSpanSink& sink) {
    if (FEdges.empty() || FClip.IsEmpty()) return;
    RenderBand(FClip.Top, FClip.Bottom, mode, antialiased, sink);
}

void TPolygonRasterizer::Sweep(int bandTop, int bandBottom, TPolyFillMode mode, bool antialiased, TSpanSink& sink) {
    if (FCells.empty()) return;
    // Cells by row (counting sort), then by column within each row: edges
    // add their cells in runs that are mostly ordered, so the per-row sort
    // is short.
    int top = bandTop, nr = bandBottom - bandTop;
    std::vector<size_t>& rows = FRowStart;
    rows.assign(size_t(nr) + 1, 0);
    for (const TCell& c : FCells) ++rows[size_t(c.Y - top) + 1];
    for (int r = 0; r < nr; ++r) rows[size_t(r) + 1] += rows[size_t(r)];
    FSorted.resize(FCells.size());
    {
        std::vector<size_t> pos(rows.begin(), rows.end() - 1);
        for (const TCell& c : FCells) FSorted[pos[size_t(c.Y - top)]++] = c;
    }
    FCells.swap(FSorted);
    auto byX = [](const TCell& a, const TCell& b) { return a.X < b.X; };
    auto toCov = [mode, antialiased](double v) -> uint8_t {
        v = std::fabs(v);
        if (mode == pfAlternate) {
            v = std::fmod(v, 2.0);
            if (v > 1) v = 2 - v;
        } else if (v > 1) {
            v = 1;
        }
        int c = int(v * 255 + 0.5);
        if (!antialiased) c = c >= 128 ? 255 : 0;
        return uint8_t(c);
    };
    int right = FClip.Right;
    auto row = [&](int r) {
        thread_local std::vector<uint8_t> buf;
        size_t b = rows[size_t(r)], e = rows[size_t(r) + 1];
        if (b == e) return;
        std::sort(FCells.begin() + ptrdiff_t(b), FCells.begin() + ptrdiff_t(e), byX);
        int y = FCells[b].Y;
        double acc = 0;
        size_t i = b;
        while (i < e) {
            int x = FCells[i].X;
            double area = 0, cover = 0;
            while (i < e && FCells[i].X == x) {
                area += FCells[i].Area;
                cover += FCells[i].Cover;
                ++i;
            }
            if (x >= right) break;
            // A run of cells with individual coverage.
            buf.clear();
            int runX = x;
            buf.push_back(toCov(acc + area));
            acc += cover;
            while (i < e && FCells[i].X == x + 1 && x + 1 < right) {
                ++x;
                area = cover = 0;
                while (i < e && FCells[i].X == x) {
                    area += FCells[i].Area;
                    cover += FCells[i].Cover;
                    ++i;
                }
                buf.push_back(toCov(acc + area));
                acc += cover;
            }
            // Trim leading and trailing zero coverage of the run.
            size_t lo = 0, hi = buf.size();
            while (lo < hi && buf[lo] == 0) ++lo;
            while (hi > lo && buf[hi - 1] == 0) --hi;
            if (hi > lo) sink.Span(y, runX + int(lo), int(hi - lo), buf.data() + lo);
            // Constant part up to the next cell.
            int next = i < e ? std::min(FCells[i].X, right) : right;
            if (next > x + 1) {
                uint8_t c = toCov(acc);
                if (c) sink.Solid(y, x + 1, next - x - 1, c);
            }
        }
    };
    int nrows = nr;
    if (sink.ThreadSafe())
        ParallelRows(0, nrows, row);
    else
        for (int r = 0; r < nrows; ++r) row(r);
}

} // namespace orlenza
