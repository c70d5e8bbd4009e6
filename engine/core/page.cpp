#include "core/page.h"

#include "base/numbers.h"
#include "core/document.h"

#include <cmath>

namespace orlenza {

TdtpPage::TdtpPage() {
    FDocWidth = 210;
    FDocHeight = 297;
}

TdtpPage::~TdtpPage() = default;

std::string TdtpPage::Name() const {
    if (!FName.empty()) return FName;
    return "Page " + std::to_string(PageIndex() + 1);
}

int TdtpPage::PageIndex() const { return FDocument ? FDocument->PageIndexOf(this) : -1; }

bool TdtpPage::IsDefaultPage() const {
    const_cast<TdtpPage*>(this)->LoadPageAsNeeded();
    return FIsDefaultPage;
}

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

TdtpHelperMethodType TdtpPage::HelperMethod() const { return FDocument ? FDocument->HelperMethod() : hmNone; }
bool TdtpPage::ShowMargins() const { return FDocument ? FDocument->ShowMargins() : true; }
TdtpViewStyleType TdtpPage::ViewStyle() const { return FDocument ? FDocument->ViewStyle() : vsNormal; }

void TdtpPage::UpdateGuidesToSize() {
    for (auto& g : FPageGuides) {
        if (g.StartPoint.X == g.EndPoint.X) { // vertical guide spans the page height
            g.StartPoint.Y = 0;
            g.EndPoint.Y = FDocHeight;
        } else if (g.StartPoint.Y == g.EndPoint.Y) { // horizontal guide spans the width
            g.StartPoint.X = 0;
            g.EndPoint.X = FDocWidth;
        }
    }
}

void TdtpPage::SetDocWidth(float v) {
    TdtpShape::SetDocWidth(v);
    UpdateGuidesToSize();
}

void TdtpPage::SetDocHeight(float v) {
    TdtpShape::SetDocHeight(v);
    UpdateGuidesToSize();
}

void TdtpPage::SetDocument(TdtpDocument* doc) { TdtpShape::SetDocument(doc); }

void TdtpPage::SetModified(bool v) {
    TdtpShape::SetModified(v);
    if (v) FIsThumbnailModified = true;
}

void TdtpPage::SetDocBoundsAndAngle(float left, float top, float width, float height, float angle) {
    TdtpShape::SetDocBoundsAndAngle(left, top, width, height, angle);
    UpdateGuidesToSize();
    if (FDocument && FDocument->CurrentPage() == this && !FDocument->IsPrinting()) FDocument->CurrentPageResized();
}

void TdtpPage::AdjustLeftTop(float left, float top) {
    FDocLeft = left;
    FDocTop = top;
}

void TdtpPage::LoadPageAsNeeded() {
    if (!FIsLoaded && FDocument) FDocument->LoadPage(this);
}

void TdtpPage::AddArchiveResourceNames(std::vector<std::string>& names) const {
    const_cast<TdtpPage*>(this)->LoadPageAsNeeded();
    TdtpShape::AddArchiveResourceNames(names);
}

// Written before the shape elements: whether the page follows the document's
// defaults, its own settings when it does not, and its guides.
const TShapePropertyTable& TdtpPage::Properties() {
    using P = TShapeProperty;
    using S = TdtpPage;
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
                    auto& guides = static_cast<const TdtpPage&>(s).FPageGuides;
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
                    auto& guides = static_cast<TdtpPage&>(s).FPageGuides;
                    guides.clear();
                    auto g = node.child("PageGuides");
                    if (!g) return;
                    int64_t cnt = ReadInt(g, "Cnt", 0);
                    for (int64_t i = 0; i < cnt && i < 10000; ++i) {
                        auto e = g.child(std::to_string(i).c_str());
                        if (!e) continue;
                        TdtpPageGuide guide;
                        guide.StartPoint = {float(ReadFloat(e, "SPX", 0)), float(ReadFloat(e, "SPY", 0))};
                        guide.EndPoint = {float(ReadFloat(e, "EPX", 0)), float(ReadFloat(e, "EPY", 0))};
                        guides.push_back(guide);
                    }
                }),
        },
        true);
    return table;
}

void TdtpPage::LoadFromXml(TXmlNode node) {
    TdtpShape::LoadFromXml(node);
    FIsThumbnailModified = false;
}

void RegisterCoreShapeClasses() {
    RegisterShapeClass("TdtpShape", &MakeShape<TdtpShape>);
    RegisterShapeClass("TdtpPage", &MakeShape<TdtpPage>);
}

} // namespace orlenza
