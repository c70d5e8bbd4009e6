#pragma once
// The guides of one page: horizontal and vertical lines across the page that
// help the user place shapes. They are stored with the page ("PageGuides"),
// drawn with an inverting pen over or under its shapes, hit tested with a
// tolerance in millimetres (the same at every zoom) and moved by the view.
#include "base/types.h"

#include <cstddef>
#include <vector>

namespace orlenza {

// Page millimetres. A guide's orientation is carried by its points: equal Y
// is horizontal (from (0, y) to (page width, y) once placed), anything else
// vertical (from (x, 0) to (x, page height)).
struct TdtpGuide {
    TFloatPoint StartPoint, EndPoint;
    bool Horizontal() const { return StartPoint.Y == EndPoint.Y; }
    bool Vertical() const { return !Horizontal(); }
};

// Distance (millimetres) within which a point hits a guide.
constexpr float kGuideTolerance = 0.25f;
// At most this many guides are read from a file.
constexpr size_t kMaxPageGuides = 10000;

class TdtpPageGuides {
public:
    int GuideCount() const { return int(FGuides.size()); }
    const std::vector<TdtpGuide>& Guides() const { return FGuides; }

    // Appends a new guide at the origin, marked horizontal or vertical by a
    // tiny negative end coordinate, and returns its index.
    int AddGuide(bool horizontal);
    // Appends a guide as it is (reading files).
    void Append(const TdtpGuide& g) { FGuides.push_back(g); }
    // nullptr outside 0 .. count - 1.
    TdtpGuide* GuideByIndex(int index);
    const TdtpGuide* GuideByIndex(int index) const;
    // The first guide (in creation order) within the tolerance of p, and its
    // index; nullptr and -1 when none.
    const TdtpGuide* GuideByPoint(TFloatPoint p, int& index) const;
    void DeleteAllGuides() { FGuides.clear(); }
    // An index outside the list does nothing.
    void DeleteGuideByIndex(int index);
    void UpdateGuideByIndex(int index, TFloatPoint start, TFloatPoint end);
    // Stretches every guide across a page of the new size.
    void UpdateAllGuides(float pageWidth, float pageHeight);

    // The colour the guides show on white paper: one of the eight pure
    // colours, a channel full where the chosen colour's exceeds 128.
    TColor GuideColor() const { return Complement(FStoredColor); }
    void SetGuideColor(TColor value) { FStoredColor = Complement(value); }
    // The pen that, inverted onto white, gives GuideColor (the drawn value).
    TColor StoredColor() const { return FStoredColor; }
    // Each channel (of an RGB colour) 255 when at most 128, else 0.
    static TColor Complement(TColor c);

private:
    std::vector<TdtpGuide> FGuides;
    TColor FStoredColor = Complement(255); // shows red
};

} // namespace orlenza
