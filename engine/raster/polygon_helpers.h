#pragma once
// Point builders shared by every drawn outline of the engine: the polygon
// shapes (ellipse, rectangles, lines and their arrowheads), the drawn mat of
// the frame effect and the polygon masks. Points are millimetres in the
// shape's own space; BuildRasterPolygon maps them through the painting
// transform into a raster polygon (16.16 fixed-point pixels) and grows its
// outline band.
#include <vector>

#include "base/transform.h"
#include "base/types.h"
#include "raster/polygon.h"

namespace orlenza {

// Most points a raster polygon takes from one owner (all lines together).
// Points beyond it are not drawn; loaders stop reading there.
constexpr size_t kMaxPolygonPoints = size_t(1) << 22;
// Most steps of one quarter arc (about one point per 10 pixels of an arc of
// 250,000 pixels; far beyond any cache).
constexpr int kMaxQuarterArcSteps = 1 << 15;
// Mapped coordinates are kept within this many pixels of the origin so that
// they fit 16.16 fixed point; lines reaching further are clipped there.
constexpr double kMaxRasterCoord = 31744.0;

// The quarter arc for an arc of `length` pixels (a radius in millimetres
// times the pixel scale): n steps and the unit points u[0..n] from (1, 0) to
// (0, 1). n is 1 up to L = length * pi / 2 of 0.5, 2 below 3, 3 below 7,
// ceil(L / 5) below 100 and ceil(L / 10) beyond (at most
// kMaxQuarterArcSteps); a length that is not a number counts as 0.
int QuarterArcPoints(double length, std::vector<TFloatPoint>& u);

// Appends (x, y), (x + w, y), (x + w, y + h), (x, y + h) to line.
void AddRectPoints(ArrayOfFPoint& line, float x, float y, float w, float h);

// Appends the rounded rectangle (x, y, w, h) with corner radii rx, ry:
// 4 (n + 1) points, clockwise on the screen, starting on the left edge
// of the top-left corner; n from QuarterArcPoints(scale * max(rx, ry)).
void AddRoundRectPoints(ArrayOfFPoint& line, float x, float y, float w, float h, float rx, float ry,
                        double scale);

// The axis-aligned bounds of all points (min x, min y, max x, max y); all
// zero without points.
TFloatRect PointsBounds(const ArrayOfArrayOfFPoint& lines);

// The scale of a painting matrix (pixels per millimetre): the length of its
// first column, which is the first coefficient of an upright matrix.
double MatrixScale(const TdtpMatrix& m);

// The raster polygon of lines mapped through m (anti-aliased, even-odd,
// closed as given; one sub-path per line). With withOutline and
// outlineWidth > 0, outline becomes the band outlineWidth millimetres wide
// centred on the polygon's lines (mitered joins up to twice the half width;
// open lines end flat at their first and last points); otherwise outline is emptied.
// Points that are not finite are left out; a matrix that is not finite
// gives empty polygons; lines reaching beyond kMaxRasterCoord pixels are
// clipped there; at most kMaxPolygonPoints points are taken.
void BuildRasterPolygon(const ArrayOfArrayOfFPoint& lines, const TdtpMatrix& m, TRasterPolygon& polygon,
                        float outlineWidth, bool closed, bool withOutline, TRasterPolygon& outline);

} // namespace orlenza
