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
    if (FDocument && FDocument->CurrentPage() == this && !FDocument->IsPrinting()) FDocument->UpdateScrollBounds();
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

void TdtpPage::SaveToXml(TXmlNode node) const {
    WriteBool(node, "IsDefaultPage", FIsDefaultPage);
    if (!FIsDefaultPage) {
        WriteFloat(node, "MarginLeft", FMarginLeft);
        WriteFloat(node, "MarginTop", FMarginTop);
        WriteFloat(node, "MarginRight", FMarginRight);
        WriteFloat(node, "MarginBottom", FMarginBottom);
        WriteFloat(node, "GridSize", FGridSize);
        WriteColor(node, "GridColor", FGridColor);
        WriteColor(node, "PageColor", FPageColor);
        WriteFloat(node, "PageWidth", FDocWidth);
        WriteFloat(node, "PageHeight", FDocHeight);
    }
    if (!FPageGuides.empty()) {
        auto g = node.append_child("PageGuides");
        WriteInt(g, "Cnt", int64_t(FPageGuides.size()));
        for (size_t i = 0; i < FPageGuides.size(); ++i) {
            auto e = g.append_child(std::to_string(i).c_str());
            WriteFloat(e, "SPX", FPageGuides[i].StartPoint.X);
            WriteFloat(e, "SPY", FPageGuides[i].StartPoint.Y);
            WriteFloat(e, "EPX", FPageGuides[i].EndPoint.X);
            WriteFloat(e, "EPY", FPageGuides[i].EndPoint.Y);
        }
    }
    TdtpShape::SaveToXml(node);
}

namespace {
// Page sizes and margins read from files are kept finite and within a sane range.
float SaneMm(double v, float lo, float hi) {
    if (!std::isfinite(v)) return lo;
    return float(ClampF(v, lo, hi));
}
} // namespace

void TdtpPage::LoadFromXml(TXmlNode node) {
    TdtpShape::LoadFromXml(node);
    FIsDefaultPage = ReadBool(node, "IsDefaultPage", true);
    if (!FIsDefaultPage) {
        FMarginLeft = SaneMm(ReadFloat(node, "MarginLeft", 0), -10000, 10000);
        FMarginTop = SaneMm(ReadFloat(node, "MarginTop", 0), -10000, 10000);
        FMarginRight = SaneMm(ReadFloat(node, "MarginRight", 0), -10000, 10000);
        FMarginBottom = SaneMm(ReadFloat(node, "MarginBottom", 0), -10000, 10000);
        FGridSize = SaneMm(ReadFloat(node, "GridSize", 0), 0, 10000);
        FGridColor = ReadColor(node, "GridColor", 0xFFFFC0);
        FPageColor = ReadColor(node, "PageColor", 0xFFFFFF);
        float w = SaneMm(ReadFloat(node, "PageWidth", 0), 0, 100000);
        float h = SaneMm(ReadFloat(node, "PageHeight", 0), 0, 100000);
        FDocWidth = w;
        FDocHeight = h;
    }
    FPageGuides.clear();
    if (auto g = node.child("PageGuides")) {
        int64_t cnt = ReadInt(g, "Cnt", 0);
        for (int64_t i = 0; i < cnt && i < 10000; ++i) {
            auto e = g.child(std::to_string(i).c_str());
            if (!e) continue;
            TdtpPageGuide guide;
            guide.StartPoint = {float(ReadFloat(e, "SPX", 0)), float(ReadFloat(e, "SPY", 0))};
            guide.EndPoint = {float(ReadFloat(e, "EPX", 0)), float(ReadFloat(e, "EPY", 0))};
            FPageGuides.push_back(guide);
        }
    }
    FIsThumbnailModified = false;
}

void RegisterCoreShapeClasses() {
    RegisterShapeClass("TdtpShape", &MakeShape<TdtpShape>);
    RegisterShapeClass("TdtpPage", &MakeShape<TdtpPage>);
}

} // namespace orlenza
