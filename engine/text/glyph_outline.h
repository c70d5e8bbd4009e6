#pragma once
// Glyph outlines as the font layer hands them over, and their flattening
// into fixed-point polygons. An outline is a byte string of contours: each
// contour a 16-byte header (its size in bytes including the header, the
// contour type, the start point) followed by curve records (a 16-bit type, a
// 16-bit point count n and n points), all little-endian, points as two
// 16.16 fixed-point values in font units of an em of 1000, Y upwards.
//
// Flattening adds, for every curve, the control points and ends of
// sub-curves that are short enough (a Manhattan length of 20 font units),
// not points on the curve: the limit bounds the number of points per curve
// whatever size the text is drawn at. The contours of the result contain
// the repeated last point of an implicitly closed contour, and their Y is
// negated (Y grows downwards, the baseline at 0).
#include "raster/fixed.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orlenza {

// A glyph's polygon: its contours in 16.16 font units, Y downwards.
using TGlyphPolygon = TArrayOfArrayOfFixedPoint;

enum TdtpWindingDirectionType : uint8_t { wdNotSet, wdClockwise, wdCounterClockwise };

// Contour header type of a polygon contour.
constexpr uint32_t kOutlinePolygonType = 24;
// Curve record types.
constexpr uint16_t kOutlineLine = 1;
constexpr uint16_t kOutlineQSpline = 2; // quadratic B-spline: controls, last point on the curve
constexpr uint16_t kOutlineCSpline = 3; // cubic Beziers: (control, control, end) per segment
// The flattening limit: 20 font units.
constexpr int64_t kFlattenLimit = int64_t(20) * 65536;

// Builds outline bytes contour by contour (the font layer, and tests with
// hand-made records).
class TOutlineBuilder {
public:
    void BeginContour(TFixedPoint start, uint32_t type = kOutlinePolygonType);
    // One record of any type (n points as given).
    void AddRecord(uint16_t type, const std::vector<TFixedPoint>& points);
    void AddLine(const std::vector<TFixedPoint>& points) { AddRecord(kOutlineLine, points); }
    void AddQSpline(const std::vector<TFixedPoint>& points) { AddRecord(kOutlineQSpline, points); }
    void AddCSpline(const std::vector<TFixedPoint>& points) { AddRecord(kOutlineCSpline, points); }
    // The bytes (closing the open contour).
    const std::string& Bytes();
    bool Empty() const { return FBytes.empty(); }

private:
    void CloseContour();
    std::string FBytes;
    size_t FContourStart = std::string::npos;
};

// Integer midpoint, each coordinate (a + b) div 2 truncating toward zero.
TFixedPoint OutlineMidpoint(TFixedPoint a, TFixedPoint b);

// Appends to out the points of the quadratic curve P0-P1-P2 (P0 itself is
// not added): P1 and P2 when P1 coincides with an end, otherwise the halves
// split recursively until short enough.
void FlattenQuadratic(TFixedPoint p0, TFixedPoint p1, TFixedPoint p2, TArrayOfFixedPoint& out);
// The same rule for a cubic curve P0-P1-P2-P3 (split at its midpoint into
// two cubics; a short half adds its two controls and its end).
void FlattenCubic(TFixedPoint p0, TFixedPoint p1, TFixedPoint p2, TFixedPoint p3, TArrayOfFixedPoint& out);

// Converts outline bytes into a polygon. Records and headers that do not fit
// the bytes end the contour or the outline; records of unknown types are
// skipped. Contours of polygon type are read; others are skipped whole.
TGlyphPolygon OutlineToPolygon(const std::string& outline);
// Whether the first contour header has the polygon type.
bool OutlineIsPolygon(const std::string& outline);

// The sign of the summed cross products of all contours of 3 or more points
// (64-bit): positive clockwise (in Y-down coordinates), negative counter-
// clockwise, zero or no contour wdNotSet.
TdtpWindingDirectionType DetectWindingDirection(const TGlyphPolygon& polygon);

} // namespace orlenza
