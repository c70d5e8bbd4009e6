#pragma once
// Anti-aliased scan conversion by exact-area cell accumulation: every edge
// adds, to each pixel cell it crosses, its signed height (cover) and the
// part of the cell right of it (area); a sweep along each row sums them into
// the exact covered fraction of every pixel. Any number of edges and
// sub-paths, even-odd or non-zero rule.
#include <cstdint>
#include <vector>

#include "base/types.h"

namespace orlenza {

enum TPolyFillMode : uint8_t { pfAlternate, pfWinding };

// Receives the coverage (0..255) of the pixels of a row, left to right.
class TSpanSink {
public:
    virtual ~TSpanSink() = default;
    // count pixels from (x, y) with individual coverages.
    virtual void Span(int y, int x, int count, const uint8_t* coverage) = 0;
    // count pixels from (x, y) with one coverage (above 0).
    virtual void Solid(int y, int x, int count, uint8_t coverage) = 0;
    // Whether rows may be handed to it from several threads at once.
    virtual bool ThreadSafe() const { return false; }
};

class TPolygonRasterizer {
public:
    // Only pixels inside clip are produced; edges outside still count.
    void Reset(const TRect& clip);
    // One closed outline (the last point joins the first).
    void AddPolygon(const TFloatPoint* p, int count);
    void AddPolygon(const double* xy, int count); // x0, y0, x1, y1, ...
    void AddEdge(double x0, double y0, double x1, double y1);
    // Sweeps the rows; antialiased false gives 0 or 255 (coverage >= 1/2).
    void Render(TPolyFillMode mode, bool antialiased, TSpanSink& sink);
    size_t CellCount() const { return FCells.size(); }
    // The rasterizer keeps its buffers between uses; one per thread is
    // kept here for the fill routines (nested use gets a fresh one).
    static TPolygonRasterizer* AcquireShared();
    static void ReleaseShared(TPolygonRasterizer* r);

    // Most cells kept at once; beyond it the rows are rendered in bands
    // (tests lower it).
    void SetCellLimit(size_t n) { FCellLimit = n; }

private:
    struct TCell {
        int X, Y;
        float Cover, Area;
    };
    struct TEdge {
        double X0, Y0, X1, Y1; // inside the clip's columns (x may equal Right) and rows
    };
    void AddCell(int x, int y, double cover, double area);
    void RowPiece(int iy, double xa, double ya, double xb, double yb);
    void ClippedEdge(double x0, double y0, double x1, double y1);
    bool CellsForBand(int top, int bottom);
    void Compact();
    void Sweep(int top, int bottom, TPolyFillMode mode, bool antialiased, TSpanSink& sink);
    void RenderBand(int top, int bottom, TPolyFillMode mode, bool antialiased, TSpanSink& sink);

    TRect FClip;
    std::vector<TEdge> FEdges;
    std::vector<TCell> FCells, FSorted;
    std::vector<size_t> FRowStart;
    size_t FCellLimit = size_t(1) << 22;
    size_t FLimit = 0;     // for the band in progress
    bool FOverflow = false;
};

} // namespace orlenza
