/*
 * Implements the document page as a shape with an A4-sized default of 210 by 297 that is loaded
 * lazily through its document. Margins, grid and page colour either follow the document's defaults
 * while FIsDefaultPage is set, or come from the page's own fields; every setter first freezes the
 * defaults into own fields. Guides are edited through a sequence of calls (start or new, move,
 * finish) that share the selected index and the moving and unmoved flags. A static property table
 * defines the XML form, with page settings written only for pages with their own settings.
 */
#include "core/page.h"

#include "base/numbers.h"
#include "core/document.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

namespace orlenza {

TdtpPage::TdtpPage() {
    FDocWidth = 210;
    FDocHeight = 297;
}

TdtpPage::~TdtpPage() = default;

// An unnamed page is named by its 1-based position; a page without document has index -1 and so
// reads as "Page 0".
std::string TdtpPage::Name() const {
    if (!FName.empty()) return FName;
    return "Page " + std::to_string(PageIndex() + 1);
}

int TdtpPage::PageIndex() const { return FDocument ? FDocument->PageIndexOf(this) : -1; }

// The flag comes from the page's stored content, so a page not yet loaded is loaded first; loading
// changes the page, hence the const_cast.
bool TdtpPage::IsDefaultPage() const {
    const_cast<TdtpPage*>(this)->LoadPageAsNeeded();
    return FIsDefaultPage;
}

// A default page outside a document falls back to its own fields, as do the other setting getters
// below.
float TdtpPage::MarginLeft() const {
    return FIsDefaultPage && FDocument ? FDocument->DefaultMarginLeft() : FMarginLeft;
}
float TdtpPage::MarginTop() const { return FIsDefaultPage && FDocument ? FDocument->DefaultMarginTop() : FMarginTop; }
float TdtpPage::MarginRight() const {
    return FIsDefaultPage && FDocument ? FDocument->DefaultMarginRight() : FMarginRight;
}
float TdtpPage::MarginBottom() const {
    return FIsDefaultPage && FDocument ? FDocument->DefaultMarginBottom() : FMarginBottom;
}
float TdtpPage::GridSize() const { return FIsDefaultPage && FDocument ? FDocument->DefaultGridSize() : FGridSize; }
TColor TdtpPage::GridColor() const {
    return FIsDefaultPage && FDocument ? FDocument->DefaultGridColor() : FGridColor;
}
TColor TdtpPage::PageColor() const {
    return FIsDefaultPage && FDocument ? FDocument->DefaultPageColor() : FPageColor;
}

// The getters must run while the flag is still set, so they return the document's values; clearing
// it first would copy the stale own fields instead.
void TdtpPage::MakeOwnSettings() {
    if (!FIsDefaultPage) return;
    FMarginLeft = MarginLeft();
    FMarginTop = MarginTop();
    FMarginRight = MarginRight();
    FMarginBottom = MarginBottom();
    FGridSize = GridSize();
    FGridColor = GridColor();
    FPageColor = PageColor();
    FIsDefaultPage = false;
}


// MakeOwnSettings must come before the assignment: on a default page whose document margin is 20,
// SetMarginTop(15) first copies all seven defaults, then sets the top to 15, so the other six keep
// their displayed values. An unchanged effective value returns without Changed.
#define ORLENZA_PAGE_SETTER(Setter, Getter, Field, Type)                                                   \
    void TdtpPage::Setter(Type v) {                                                                        \
        if (Getter() == v) return;                                                                         \
        MakeOwnSettings();                                                                                 \
        Field = v;                                                                                         \
        Refresh();                                                                                         \
        Changed();                                                                                         \
    }

ORLENZA_PAGE_SETTER(SetMarginLeft, MarginLeft, FMarginLeft, float)
ORLENZA_PAGE_SETTER(SetMarginTop, MarginTop, FMarginTop, float)
ORLENZA_PAGE_SETTER(SetMarginRight, MarginRight, FMarginRight, float)
ORLENZA_PAGE_SETTER(SetMarginBottom, MarginBottom, FMarginBottom, float)
ORLENZA_PAGE_SETTER(SetGridSize, GridSize, FGridSize, float)
ORLENZA_PAGE_SETTER(SetGridColor, GridColor, FGridColor, TColor)
ORLENZA_PAGE_SETTER(SetPageColor, PageColor, FPageColor, TColor)
#undef ORLENZA_PAGE_SETTER

void TdtpPage::SetIsDefaultPage(bool v) {
    // Turning defaults off keeps the current effective values as the page's own; turning them on
    // needs a document and also resets the size to the document's default page size.
    if (v == FIsDefaultPage) return;
    if (!v) {
        MakeOwnSettings();
        Changed();
        return;
    }
    if (!FDocument) return;
    FIsDefaultPage = true;
    SetDocBounds(FDocLeft, FDocTop, FDocument->DefaultPageWidth(), FDocument->DefaultPageHeight());
    FDocument->Repaint();
    Changed();
}

// A detached page has no helper method, shows margins and uses the normal view style.
TdtpHelperMethodType TdtpPage::HelperMethod() const { return FDocument ? FDocument->HelperMethod() : hmNone; }
bool TdtpPage::ShowMargins() const { return FDocument ? FDocument->ShowMargins() : true; }
TdtpViewStyleType TdtpPage::ViewStyle() const { return FDocument ? FDocument->ViewStyle() : vsNormal; }

void TdtpPage::UpdateGuidesToSize() { FPageGuides.UpdateAllGuides(FDocWidth, FDocHeight); }

// GuideByPoint leaves the index at -1 when no guide is under the point, so nothing is grabbed and
// false is returned.
bool TdtpPage::StartGuideMove(TFloatPoint p) {
    int index = -1;
    FPageGuides.GuideByPoint(p, index);
    FSelectedGuideIndex = index;
    FSelectedGuideIsMoving = index >= 0;
    FNewGuideUnmoved = false;
    return FSelectedGuideIsMoving;
}

// Marked unmoved so that a ruler click with no drag removes the guide again in FinishGuideMove.
int TdtpPage::StartNewGuide(bool horizontal) {
    FSelectedGuideIndex = FPageGuides.AddGuide(horizontal);
    FSelectedGuideIsMoving = true;
    FNewGuideUnmoved = true;
    return FSelectedGuideIndex;
}

// A guide always spans the whole page: a vertical one runs from 0 to the page height at the
// pointer's X; non-finite points are ignored.
void TdtpPage::MoveSelectedGuide(TFloatPoint p) {
    TdtpGuide* g = FPageGuides.GuideByIndex(FSelectedGuideIndex);
    if (!g || !FSelectedGuideIsMoving || !std::isfinite(p.X) || !std::isfinite(p.Y)) return;
    if (g->Vertical()) FPageGuides.UpdateGuideByIndex(FSelectedGuideIndex, {p.X, 0}, {p.X, FDocHeight});
    else FPageGuides.UpdateGuideByIndex(FSelectedGuideIndex, {0, p.Y}, {FDocWidth, p.Y});
    FNewGuideUnmoved = false;
    if (FDocument) FDocument->Repaint();
}

void TdtpPage::FinishGuideMove(TFloatPoint /*p*/) {
    if (const TdtpGuide* g = FPageGuides.GuideByIndex(FSelectedGuideIndex); g && FSelectedGuideIsMoving) {
        // Its own position decides (a guide that stopped following the
        // pointer stays where it was last drawn). A ruler click without a
        // move would leave an invisible guide at the page's edge.
        const bool off = g->Vertical() ? g->StartPoint.X < 0 || g->StartPoint.X > FDocWidth
                                       : g->StartPoint.Y < 0 || g->StartPoint.Y > FDocHeight;
        // A vertical guide dragged to X = -5 on a 210-wide page is outside and is deleted.
        if (off || FNewGuideUnmoved) FPageGuides.DeleteGuideByIndex(FSelectedGuideIndex);
        // Marked modified whether the guide stays or goes, which also flags the thumbnail.
        SetModified(true);
        if (FDocument) FDocument->Repaint();
    }
    // The selection state is reset on every call, including when no guide was being moved.
    FSelectedGuideIndex = -1;
    FSelectedGuideIsMoving = false;
    FNewGuideUnmoved = false;
}

void TdtpPage::DeleteAllGuides() {
    FPageGuides.DeleteAllGuides();
    FSelectedGuideIndex = -1;
    FSelectedGuideIsMoving = false;
    SetModified(true);
}

// With grid 5, X = 12.5 gives 2.5 cells and rounds to 2, so 10; X = 17.5 gives 3.5, rounds to 4,
// so 20. A zero, negative or non-finite grid leaves the point as it is.
TFloatPoint TdtpPage::AdjustToGrid(TFloatPoint p) const {
    const double g = GridSize();
    if (!(g > 0) || !std::isfinite(g)) return p;
    auto snap = [g](float v) {
        const double q = std::nearbyint(double(v) / g); // the default rounding: ties to even
        const double r = q * g;
        // A product that overflows keeps the original coordinate.
        return std::isfinite(r) ? float(r) : v;
    };
    return {snap(p.X), snap(p.Y)};
}

// Guides are stretched to the new width so they keep spanning the page.
void TdtpPage::SetDocWidth(float v) {
    TdtpShape::SetDocWidth(v);
    UpdateGuidesToSize();
}

void TdtpPage::SetDocHeight(float v) {
    TdtpShape::SetDocHeight(v);
    UpdateGuidesToSize();
}

void TdtpPage::SetDocument(TdtpDocument* doc) { TdtpShape::SetDocument(doc); }

// Only setting the flag touches the thumbnail; clearing the modified state leaves it marked stale.
void TdtpPage::SetModified(bool v) {
    TdtpShape::SetModified(v);
    if (v) FIsThumbnailModified = true;
}

void TdtpPage::SetDocBoundsAndAngle(float left, float top, float width, float height, float angle) {
    TdtpShape::SetDocBoundsAndAngle(left, top, width, height, angle);
    UpdateGuidesToSize();
    // Only the document's current page, and not during printing, makes the document place it again
    // and tell the screen.
    if (FDocument && FDocument->CurrentPage() == this && !FDocument->IsPrinting()) FDocument->CurrentPageResized();
}

// Sets the position directly instead of through SetDocBoundsAndAngle: the document's
// CurrentPageResized calls PlaceCurrentPage, which calls this, so going through the bounds setter
// would recurse back into CurrentPageResized.
void TdtpPage::AdjustLeftTop(float left, float top) {
    FDocLeft = left;
    FDocTop = top;
}

// A page without document is never loaded.
void TdtpPage::LoadPageAsNeeded() {
    if (!FIsLoaded && FDocument) FDocument->LoadPage(this);
}

void TdtpPage::AddArchiveResourceNames(std::vector<std::string>& names) const {
    // Loaded first so that a page whose content is not yet in memory still lists the resources its
    // shapes use.
    const_cast<TdtpPage*>(this)->LoadPageAsNeeded();
    TdtpShape::AddArchiveResourceNames(names);
}

// Written before the shape elements: whether the page follows the document's
// defaults, its own settings when it does not, and its guides.
const TShapePropertyTable& TdtpPage::Properties() {
    using P = TShapeProperty;
    using S = TdtpPage;
    // The own-settings entries below, page size included, are attached to this condition, so a
    // default page takes them from the document.
    auto own = [](const TdtpShape& s) { return !static_cast<const TdtpPage&>(s).FIsDefaultPage; };
    // Page sizes and margins read from files are kept finite and within a sane range.
    static const TShapePropertyTable table(
        &TdtpShape::Properties(),
        {
            P::Bool<&S::FIsDefaultPage>("IsDefaultPage", true),
            P::Float<&S::FMarginLeft>("MarginLeft", 0).Range(-10000, 10000).When(own),
            P::Float<&S::FMarginTop>("MarginTop", 0).Range(-10000, 10000).When(own),
            P::Float<&S::FMarginRight>("MarginRight", 0).Range(-10000, 10000).When(own),
            P::Float<&S::FMarginBottom>("MarginBottom", 0).Range(-10000, 10000).When(own),
            P::Float<&S::FGridSize>("GridSize", 0).Range(0, 10000).When(own),
            P::Color<&S::FGridColor>("GridColor", 0xFFFFC0).When(own),
            P::Color<&S::FPageColor>("PageColor", 0xFFFFFF).When(own),
            P::Float<&S::FDocWidth>("PageWidth", 0).Range(0, 100000).When(own),
            P::Float<&S::FDocHeight>("PageHeight", 0).Range(0, 100000).When(own),
            // "Cnt" and one element per guide, named by its index.
            P::Custom(
                "PageGuides",
                [](const TdtpShape& s, TXmlNode node) {
                    const auto& guides = static_cast<const TdtpPage&>(s).FPageGuides.Guides();
                    // A page without guides writes no PageGuides element at all.
                    if (guides.empty()) return;
                    auto g = node.append_child("PageGuides");
                    WriteInt(g, "Cnt", int64_t(guides.size()));
                    for (size_t i = 0; i < guides.size(); ++i) {
                        auto e = g.append_child(std::to_string(i).c_str());
                        WriteFloat(e, "SPX", guides[i].StartPoint.X);
                        WriteFloat(e, "SPY", guides[i].StartPoint.Y);
                        WriteFloat(e, "EPX", guides[i].EndPoint.X);
                        WriteFloat(e, "EPY", guides[i].EndPoint.Y);
                    }
                },
                [](TdtpShape& s, TXmlNode node) {
                    auto& page = static_cast<TdtpPage&>(s);
                    // Cleared before reading, so a page whose node has no PageGuides element ends
                    // up with none and no stale selection.
                    page.FPageGuides.DeleteAllGuides();
                    page.FSelectedGuideIndex = -1;
                    page.FSelectedGuideIsMoving = false;
                    auto g = node.child("PageGuides");
                    if (!g) return;
                    // The guides present, by their index names in order; "Cnt"
                    // is not trusted (it may be wrong either way).
                    std::vector<std::pair<long, TdtpGuide>> found;
                    // Reading stops once kMaxPageGuides guides have been accepted; skipped
                    // elements do not count.
                    for (TXmlNode e = g.first_child(); e && found.size() < kMaxPageGuides; e = e.next_sibling()) {
                        const char* name = e.name();
                        char* end = nullptr;
                        // The name must be all digits: "12a" fails the end check, "x1" or "-1" the
                        // first-character check.
                        if (!*name || *name < '0' || *name > '9') continue;
                        const long index = std::strtol(name, &end, 10);
                        if (*end || index < 0) continue;
                        TdtpGuide guide;
                        guide.StartPoint = {float(ReadFloat(e, "SPX", 0)), float(ReadFloat(e, "SPY", 0))};
                        guide.EndPoint = {float(ReadFloat(e, "EPX", 0)), float(ReadFloat(e, "EPY", 0))};
                        const bool finite = std::isfinite(guide.StartPoint.X) && std::isfinite(guide.StartPoint.Y) &&
                                            std::isfinite(guide.EndPoint.X) && std::isfinite(guide.EndPoint.Y);
                        // A guide with any non-finite coordinate is dropped.
                        if (finite) found.emplace_back(index, guide);
                    }
                    // Indices only order the guides: elements 2, 0, 5 become three guides in order
                    // 0, 2, 5, and the stable sort keeps duplicate indices in file order.
                    std::stable_sort(found.begin(), found.end(),
                                     [](const auto& a, const auto& b) { return a.first < b.first; });
                    for (const auto& f : found) page.FPageGuides.Append(f.second);
                }),
        },
        true);
    return table;
}

void TdtpPage::LoadFromXml(TXmlNode node) {
    TdtpShape::LoadFromXml(node);
    // Reset after the base load, so the freshly loaded page does not report a stale thumbnail.
    FIsThumbnailModified = false;
}

// Registers the factories under the class names used to create shapes when reading files.
void RegisterCoreShapeClasses() {
    RegisterShapeClass("TdtpShape", &MakeShape<TdtpShape>);
    RegisterShapeClass("TdtpPage", &MakeShape<TdtpPage>);
}

} // namespace orlenza
