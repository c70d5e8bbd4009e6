#include "shapes/group_shape.h"

#include "core/document.h"
#include "shapes/polygon_shape.h"

#include <atomic>

namespace orlenza {

// ---------------------------------------------------------------- TdtpGroupShape

void TdtpGroupShape::Group() {
    TdtpDocument* doc = FDocument;
    if (!doc || !doc->CurrentPage()) return;
    // Walking down and inserting at 0 keeps the shapes' stacking order.
    for (int i = doc->ShapeCount() - 1; i >= 0; --i) {
        TdtpShape* s = doc->Shapes(i);
        if (!s || s == this || !s->Selected()) continue;
        ShapeInsert(0, doc->ShapeExtract(s));
    }
    FitToChildren();
    SetSelected(true);
}

void TdtpGroupShape::Ungroup() {
    TdtpDocument* doc = FDocument;
    if (!doc || !doc->CurrentPage()) return;
    int index = Index() + 1;
    while (ShapeCount() > 0) {
        TdtpShape* c = GetShape(0);
        // A shape turns about its own origin: the origin's page position and
        // the summed angle put it exactly where it appeared in the group.
        TFloatPoint p = ShapeToParent({c->DocLeft(), c->DocTop()});
        c->DocMove(p.X, p.Y);
        c->SetDocAngle(c->DocAngle() + DocAngle());
        auto child = ShapeExtract(c);
        // Selectable again from here on; undo puts it back into the group as
        // it was there.
        child->SetAllowSelect(true);
        doc->ShapeInsert(index, std::move(child));
        c->SetSelected(true);
        ++index;
    }
}

// ---------------------------------------------------------------- TdtpPlaceHolder

namespace {
std::atomic<TPlaceholderTextFactory> gTextFactory{nullptr};
const TShapeAnchors kPlaceholderAnchors{saSizeXProp, saSizeYProp, saLeftLock, saTopLock};
} // namespace

void SetPlaceholderTextFactory(TPlaceholderTextFactory factory) { gTextFactory = factory; }
TPlaceholderTextFactory PlaceholderTextFactory() { return gTextFactory; }

TdtpPlaceHolder::TdtpPlaceHolder() {
    auto rect = std::make_unique<TdtpRectangleShape>();
    rect->SetOutlineColor(0xFFFFFF);
    rect->SetOutlineWidth(0);
    rect->SetFillColor(0xFFFFFF);
    rect->SetAnchors(kPlaceholderAnchors);
    rect->SetDocWidth(40);
    rect->SetDocHeight(30);
    rect->SetAutoCreated(true);
    TdtpShape* r = rect.get();
    ShapeAdd(std::move(rect));
    if (TPlaceholderTextFactory make = gTextFactory.load()) {
        if (auto text = make()) {
            text->SetAnchors(kPlaceholderAnchors);
            text->SetDocBounds(2, 2, r->DocWidth() - 4, r->DocHeight() - 4);
            text->SetAutoCreated(true);
            ShapeAdd(std::move(text));
        }
    }
    FitToChildren();
}

void RegisterGroupShapeClasses() {
    RegisterShapeClass("TdtpGroupShape", &MakeShape<TdtpGroupShape>);
    RegisterShapeClass("TdtpPlaceHolder", &MakeShape<TdtpPlaceHolder>);
}

} // namespace orlenza
