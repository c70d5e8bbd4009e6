// Outline bytes, flattening of quadratic and cubic curves, winding direction.
#include "text/glyph_outline.h"

#include <cstdlib>
#include <cstring>

namespace orlenza {

namespace {

// These are little-endian writers and readers for the outline bytes. The readers do no bounds
// checks, so callers must make sure that 2, 4 or 8 bytes are present from the given offset.
void PutU16(std::string& s, uint16_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
}
void PutU32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}
void SetU32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}
uint16_t GetU16(const std::string& s, size_t at) {
    return uint16_t(uint8_t(s[at]) | uint16_t(uint8_t(s[at + 1])) << 8);
}
uint32_t GetU32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}
// Each coordinate is read unsigned and reinterpreted as a signed 16.16 value.
TFixedPoint GetPoint(const std::string& s, size_t at) {
    return TFixedPoint(TFixed(GetU32(s, at)), TFixed(GetU32(s, at + 4)));
}

// The differences are taken in 64 bits, so points at opposite ends of the 32-bit range do not
// overflow.
int64_t Manhattan(TFixedPoint a, TFixedPoint b) {
    return std::llabs(int64_t(a.X) - b.X) + std::llabs(int64_t(a.Y) - b.Y);
}

// Recursion depth far beyond what the limit needs for any 32-bit
// coordinates (each level halves the lengths).
constexpr int kMaxDepth = 40;

// Appends the curve after p0; p0 itself is not appended because the caller already has it. A
// control point lying on an endpoint makes the curve a straight segment, appended as p1 then p2.
// Otherwise the curve is split at its middle: a and b are the midpoints of the control legs and m
// lies on the curve. A half whose control polygon is within kFlattenLimit (Manhattan length) is
// taken as that polygon; otherwise it is split again.
void FlattenQuadraticAt(TFixedPoint p0, TFixedPoint p1, TFixedPoint p2, TArrayOfFixedPoint& out, int depth) {
    if (p0 == p1 || p1 == p2 || depth >= kMaxDepth) {
        out.push_back(p1);
        out.push_back(p2);
        return;
    }
    TFixedPoint a = OutlineMidpoint(p1, p0), b = OutlineMidpoint(p2, p1), m = OutlineMidpoint(a, b);
    if (Manhattan(p0, a) + Manhattan(a, m) > kFlattenLimit) {
        FlattenQuadraticAt(p0, a, m, out, depth + 1);
    } else {
        out.push_back(a);
        out.push_back(m);
    }
    if (Manhattan(m, b) + Manhattan(b, p2) > kFlattenLimit) {
        FlattenQuadraticAt(m, b, p2, out, depth + 1);
    } else {
        out.push_back(b);
        out.push_back(p2);
    }
}

// Cubics follow the same scheme: three levels of midpoints give the control points of the two
// halves, with m on the curve. Only when both controls sit on their endpoints is the curve
// appended directly as its control points.
void FlattenCubicAt(TFixedPoint p0, TFixedPoint p1, TFixedPoint p2, TFixedPoint p3, TArrayOfFixedPoint& out,
                    int depth) {
    if ((p0 == p1 && p2 == p3) || depth >= kMaxDepth) {
        out.push_back(p1);
        out.push_back(p2);
        out.push_back(p3);
        return;
    }
    TFixedPoint a = OutlineMidpoint(p0, p1), b = OutlineMidpoint(p1, p2), c = OutlineMidpoint(p2, p3);
    TFixedPoint d = OutlineMidpoint(a, b), e = OutlineMidpoint(b, c), m = OutlineMidpoint(d, e);
    if (Manhattan(p0, a) + Manhattan(a, d) + Manhattan(d, m) > kFlattenLimit) {
        FlattenCubicAt(p0, a, d, m, out, depth + 1);
    } else {
        out.push_back(a);
        out.push_back(d);
        out.push_back(m);
    }
    if (Manhattan(m, e) + Manhattan(e, c) + Manhattan(c, p3) > kFlattenLimit) {
        FlattenCubicAt(m, e, c, p3, out, depth + 1);
    } else {
        out.push_back(e);
        out.push_back(c);
        out.push_back(p3);
    }
}

// A contour header holds the size, type, start X and start Y, 4 bytes each, as BeginContour writes
// it.
constexpr size_t kHeaderSize = 16;

} // namespace

// ---------------------------------------------------------------- builder

void TOutlineBuilder::BeginContour(TFixedPoint start, uint32_t type) {
    // Closing first fills in the previous contour's size. FContourStart then marks the size field
    // of the new contour.
    CloseContour();
    FContourStart = FBytes.size();
    PutU32(FBytes, 0); // size, set when the contour closes
    PutU32(FBytes, type);
    PutU32(FBytes, uint32_t(start.X));
    PutU32(FBytes, uint32_t(start.Y));
}

void TOutlineBuilder::AddRecord(uint16_t type, const std::vector<TFixedPoint>& points) {
    // Records are dropped before any BeginContour, or after Bytes has closed the contour. A record
    // is its type and point count (2 bytes each), followed by its points.
    if (FContourStart == std::string::npos) return;
    PutU16(FBytes, type);
    PutU16(FBytes, uint16_t(points.size()));
    for (auto& p : points) {
        PutU32(FBytes, uint32_t(p.X));
        PutU32(FBytes, uint32_t(p.Y));
    }
}

void TOutlineBuilder::CloseContour() {
    if (FContourStart == std::string::npos) return;
    // The size counts from the size field itself, header included, to the current end.
    SetU32(FBytes, FContourStart, uint32_t(FBytes.size() - FContourStart));
    FContourStart = std::string::npos;
}

// Closes the open contour so that its size is filled in before the bytes are read.
const std::string& TOutlineBuilder::Bytes() {
    CloseContour();
    return FBytes;
}

// ---------------------------------------------------------------- flattening

TFixedPoint OutlineMidpoint(TFixedPoint a, TFixedPoint b) {
    // Sums in 64 bits so that two large coordinates do not overflow. The division truncates toward
    // zero, so 3 and 4 give 3, and -3 and -4 give -3.
    return TFixedPoint(TFixed((int64_t(a.X) + b.X) / 2), TFixed((int64_t(a.Y) + b.Y) / 2));
}

void FlattenQuadratic(TFixedPoint p0, TFixedPoint p1, TFixedPoint p2, TArrayOfFixedPoint& out) {
    FlattenQuadraticAt(p0, p1, p2, out, 0);
}

void FlattenCubic(TFixedPoint p0, TFixedPoint p1, TFixedPoint p2, TFixedPoint p3, TArrayOfFixedPoint& out) {
    FlattenCubicAt(p0, p1, p2, p3, out, 0);
}

// Looks only at the first contour's type.
bool OutlineIsPolygon(const std::string& outline) {
    return outline.size() >= kHeaderSize && GetU32(outline, 4) == kOutlinePolygonType;
}

TGlyphPolygon OutlineToPolygon(const std::string& outline) {
    TGlyphPolygon poly;
    size_t pos = 0;
    const size_t size = outline.size();
    // Walks the contours by their stored size, clipped to the bytes left, and skips contours of
    // other types. A header that does not fit ends the walk.
    while (size - pos >= kHeaderSize) {
        const size_t cb = GetU32(outline, pos);
        const uint32_t type = GetU32(outline, pos + 4);
        // A size that does not cover its header cannot be walked past.
        if (cb < kHeaderSize) break;
        const size_t end = cb > size - pos ? size : pos + cb;
        if (type != kOutlinePolygonType) {
            pos = end;
            continue;
        }
        const TFixedPoint start = GetPoint(outline, pos + 8);
        TArrayOfFixedPoint contour;
        contour.push_back(start);
        TFixedPoint p = start;
        size_t r = pos + kHeaderSize;
        // Records are read while their header fits. A record whose points run past the contour's
        // end stops the contour there, and the points already read are kept.
        while (end - r >= 4) {
            const uint16_t rtype = GetU16(outline, r);
            const size_t n = GetU16(outline, r + 2);
            if (n * 8 > end - r - 4) break;
            const size_t pts = r + 4;
            if (rtype == kOutlineLine) {
                for (size_t i = 0; i < n; ++i) {
                    TFixedPoint q = GetPoint(outline, pts + 8 * i);
                    // Repeated line points are merged.
                    if (contour.empty() || !(contour.back() == q)) contour.push_back(q);
                    p = q;
                }
            } else if (rtype == kOutlineQSpline && n >= 2) {
                TFixedPoint from = p;
                for (size_t i = 0; i + 1 < n; ++i) {
                    TFixedPoint control = GetPoint(outline, pts + 8 * i);
                    TFixedPoint next = GetPoint(outline, pts + 8 * (i + 1));
                    TFixedPoint to = i + 2 == n ? next : OutlineMidpoint(control, next);
                    FlattenQuadratic(from, control, to, contour);
                    from = to;
                }
                p = from;
            } else if (rtype == kOutlineCSpline && n >= 3) {
                TFixedPoint from = p;
                // Cubic points come in threes: two controls, then the end. One or two points left
                // over are not drawn, but the record pointer below still skips them.
                for (size_t i = 0; i + 3 <= n; i += 3) {
                    TFixedPoint c1 = GetPoint(outline, pts + 8 * i), c2 = GetPoint(outline, pts + 8 * (i + 1));
                    TFixedPoint to = GetPoint(outline, pts + 8 * (i + 2));
                    FlattenCubic(from, c1, c2, to, contour);
                    from = to;
                }
                p = from;
            }
            r = pts + 8 * n;
        }
        // The contour closes implicitly; its last point is kept once more.
        if (!(p == start)) contour.push_back(p);
        poly.push_back(std::move(contour));
        pos = end;
    }
    for (auto& c : poly)
        for (auto& q : c) q.Y = q.Y == INT32_MIN ? INT32_MAX : -q.Y;
    return poly;
}

// Sums the shoelace cross products of every contour with three or more points, closing edge
// included, which gives twice the signed area. A positive sum is reported as clockwise. A zero
// sum, as for an empty polygon or only short contours, gives wdNotSet.
TdtpWindingDirectionType DetectWindingDirection(const TGlyphPolygon& polygon) {
    // Products of 32-bit values need 63 bits; their sum is kept in 128 bits
    // so that no outline can overflow it.
    __int128 sum = 0;
    for (auto& c : polygon) {
        const size_t n = c.size();
        if (n < 3) continue;
        for (size_t i = 0; i < n; ++i) {
            const TFixedPoint& a = c[i];
            const TFixedPoint& b = c[(i + 1) % n];
            sum += __int128(int64_t(a.X) * b.Y) - __int128(int64_t(b.X) * a.Y);
        }
    }
    if (sum > 0) return wdClockwise;
    if (sum < 0) return wdCounterClockwise;
    return wdNotSet;
}

} // namespace orlenza
