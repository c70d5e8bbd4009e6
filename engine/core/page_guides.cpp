/*
 * Holds a page's guides in creation order and lets the page add, find, hit test, reshape and
 * delete them by index, where an out-of-range index gives nullptr or does nothing. A new guide
 * starts at the origin until the view places it, and UpdateAllGuides later stretches guides to a
 * new page size.
 */
#include "core/page_guides.h"

#include <cmath>

namespace orlenza {

int TdtpPageGuides::AddGuide(bool horizontal) {
    TdtpGuide g;
    // Both points at the origin would read as horizontal; a tiny offset of
    // the end tells the two kinds apart until the guide is placed.
    if (horizontal) g.EndPoint.X = -0.001f;
    else g.EndPoint.Y = -0.001f;
    FGuides.push_back(g);
    return int(FGuides.size()) - 1;
}

TdtpGuide* TdtpPageGuides::GuideByIndex(int index) {
    return index >= 0 && index < GuideCount() ? &FGuides[size_t(index)] : nullptr;
}

const TdtpGuide* TdtpPageGuides::GuideByIndex(int index) const {
    return index >= 0 && index < GuideCount() ? &FGuides[size_t(index)] : nullptr;
}

const TdtpGuide* TdtpPageGuides::GuideByPoint(TFloatPoint p, int& index) const {
    const float t = kGuideTolerance;
    for (size_t i = 0; i < FGuides.size(); ++i) {
        const TdtpGuide& g = FGuides[i];
        bool hit = false;
        // A guide hits when p lies within the tolerance across it and within its length extended
        // by the tolerance at each end; a guide with neither equal X nor equal Y never hits.
        if (g.StartPoint.X == g.EndPoint.X)
            hit = std::fabs(p.X - g.StartPoint.X) < t && p.Y > g.StartPoint.Y - t && p.Y < g.EndPoint.Y + t;
        else if (g.StartPoint.Y == g.EndPoint.Y)
            hit = std::fabs(p.Y - g.StartPoint.Y) < t && p.X > g.StartPoint.X - t && p.X < g.EndPoint.X + t;
        if (hit) {
            index = int(i);
            return &g;
        }
    }
    index = -1;
    return nullptr;
}

void TdtpPageGuides::DeleteGuideByIndex(int index) {
    if (index >= 0 && index < GuideCount()) FGuides.erase(FGuides.begin() + index);
}

void TdtpPageGuides::UpdateGuideByIndex(int index, TFloatPoint start, TFloatPoint end) {
    if (TdtpGuide* g = GuideByIndex(index)) {
        g->StartPoint = start;
        g->EndPoint = end;
    }
}

void TdtpPageGuides::UpdateAllGuides(float pageWidth, float pageHeight) {
    for (TdtpGuide& g : FGuides) {
        // Only the end moves; the start keeps the guide's position.
        if (g.Vertical()) g.EndPoint.Y = pageHeight;
        else g.EndPoint.X = pageWidth;
    }
}

TColor TdtpPageGuides::Complement(TColor c) {
    const uint32_t v = uint32_t(c) & 0xFFFFFFu;
    uint32_t r = 0;
    // Example: 255 has its low byte full, giving 0 there and 0xFF in the other two, so 0xFFFF00;
    // complementing that returns 255.
    for (int shift = 0; shift < 24; shift += 8)
        if (((v >> shift) & 0xFFu) <= 128) r |= 0xFFu << shift;
    return TColor(r);
}

} // namespace orlenza
