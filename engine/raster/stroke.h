#pragma once
// Outlines of lines as polygons: thick poly-lines with joins and ends,
// grown (offset) polygons, dashes. Results are closed outlines to be filled
// with the non-zero rule; every outline piece winds the same way, so
// overlapping pieces add up and never cancel.
#include <cstdint>
#include <vector>

#include "base/types.h"

namespace orlenza {

enum TJoinStyle : uint8_t { jsBevelled, jsRounded, jsMitered };
enum TEndStyle : uint8_t { esSquared, esRounded, esClosed, esButt };

using TPolyLine = std::vector<TFloatPoint>;
using TPolyPolygon = std::vector<TPolyLine>;

// Largest distance between a rounded join or end and its true arc, pixels.
constexpr double kArcTolerance = 1.0 / 64;

// The outline of a poly-line of the given width. esClosed (or a closed
// line) joins the last point to the first and gives two loops (outer and,
// reversed, inner). A miter longer than miterLimit times half the width
// becomes a bevel. A single point gives a dot for round and square ends.
TPolyPolygon BuildPolyLine(const TPolyLine& points, double width, TJoinStyle join, TEndStyle end,
                           double miterLimit = 4.0);
TPolyPolygon BuildPolyPolyLine(const TPolyPolygon& lines, double width, TJoinStyle join, TEndStyle end,
                               double miterLimit = 4.0);

// The polygon (even-odd reading of its lines) grown outward by delta
// pixels (negative: shrunk); joins at convex corners by join style.
TPolyPolygon GrowPolygon(const TPolyPolygon& polygon, double delta, TJoinStyle join, double miterLimit = 4.0);

// The "on" pieces of a dash pattern (lengths on, off, on, off, ... in
// pixels) along a poly-line, starting offset pixels into the pattern.
// A pattern without positive length, or one that would cut the line into
// more than a million dashes, gives the whole line.
TPolyPolygon DashPolyLine(const TPolyLine& points, const std::vector<double>& pattern, double offset, bool closed);

// Signed area (positive when the outline runs clockwise on the screen).
double PolygonArea(const TPolyLine& p);

} // namespace orlenza
