// TdtpDocument: the commands that arrange the selected shapes of the current
// page as a whole: alignment to one another and to the page, the stacking
// order, grouping and ungrouping. They change shapes only through the shape
// base's setters and list operations, so the usual undo commands are
// recorded, and each command is one undo step.
#include "base/error.h"
#include "core/document.h"

#include <algorithm>
#include <vector>

namespace orlenza {

namespace {

std::vector<TdtpShape*> SelectedShapes(const TdtpPage* page) {
    std::vector<TdtpShape*> r;
    if (!page) return r;
    for (auto& s : page->ShapeList())
        if (s->Selected()) r.push_back(s.get());
    return r;
}

// The selection's common box. Clamped: the least left and top sides start
// at the page's width and height and the greatest right and bottom sides at
// 0, so a selection lying wholly off the page aligns to the page's edge.
struct TCommonBox {
    float L, T, R, B;
};

TCommonBox CommonBox(const std::vector<TdtpShape*>& shapes, float pageW, float pageH, bool clamped) {
    TCommonBox b{pageW, pageH, 0, 0};
    bool first = true;
    for (TdtpShape* s : shapes) {
        TFloatRect r = s->ParentRect(false);
        if (!clamped && first) {
            b = {r.Left, r.Top, r.Right, r.Bottom};
            first = false;
            continue;
        }
        b.L = std::min(b.L, r.Left);
        b.T = std::min(b.T, r.Top);
        b.R = std::max(b.R, r.Right);
        b.B = std::max(b.B, r.Bottom);
    }
    return b;
}

} // namespace

// ---------------------------------------------------------------- alignment

void TdtpDocument::AlignLeft() {
    CheckNotWorking();
    TUndoGroup undo(*this);
    auto sel = SelectedShapes(CurrentPage());
    TCommonBox b = CommonBox(sel, PageWidth(), PageHeight(), true);
    for (TdtpShape* s : sel) s->SetLeft(b.L);
    undo.End();
}

void TdtpDocument::AlignRight() {
    CheckNotWorking();
    TUndoGroup undo(*this);
    auto sel = SelectedShapes(CurrentPage());
    TCommonBox b = CommonBox(sel, PageWidth(), PageHeight(), true);
    for (TdtpShape* s : sel) s->SetRight(b.R);
    undo.End();
}

void TdtpDocument::AlignTop() {
    CheckNotWorking();
    TUndoGroup undo(*this);
    auto sel = SelectedShapes(CurrentPage());
    TCommonBox b = CommonBox(sel, PageWidth(), PageHeight(), true);
    for (TdtpShape* s : sel) s->SetTop(b.T);
    undo.End();
}

void TdtpDocument::AlignBottom() {
    CheckNotWorking();
    TUndoGroup undo(*this);
    auto sel = SelectedShapes(CurrentPage());
    TCommonBox b = CommonBox(sel, PageWidth(), PageHeight(), true);
    for (TdtpShape* s : sel) s->SetBottom(b.B);
    undo.End();
}

void TdtpDocument::AlignCenter() {
    CheckNotWorking();
    TUndoGroup undo(*this);
    auto sel = SelectedShapes(CurrentPage());
    TCommonBox b = CommonBox(sel, PageWidth(), PageHeight(), true);
    float c = (b.L + b.R) / 2;
    for (TdtpShape* s : sel) {
        TFloatRect r = s->ParentRect(false);
        s->SetLeft(c - (r.Right - r.Left) / 2);
    }
    undo.End();
}

void TdtpDocument::AlignMiddle() {
    CheckNotWorking();
    TUndoGroup undo(*this);
    auto sel = SelectedShapes(CurrentPage());
    TCommonBox b = CommonBox(sel, PageWidth(), PageHeight(), true);
    float c = (b.T + b.B) / 2;
    for (TdtpShape* s : sel) {
        TFloatRect r = s->ParentRect(false);
        s->SetTop(c - (r.Bottom - r.Top) / 2);
    }
    undo.End();
}

void TdtpDocument::AlignVerticalPageCenter() {
    CheckNotWorking();
    TUndoGroup undo(*this);
    TUpdateGuard update(*this);
    auto sel = SelectedShapes(CurrentPage());
    // The selection's real box: clamping it to the page would move a
    // selection that reaches beyond the page by the wrong distance.
    TCommonBox b = CommonBox(sel, PageWidth(), PageHeight(), false);
    float d = (PageHeight() - (b.B - b.T)) / 2 - b.T;
    for (TdtpShape* s : sel) {
        TFloatRect r = s->ParentRect(false);
        s->SetDocCenter((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2 + d);
    }
    update.End();
    undo.End();
}

void TdtpDocument::AlignHorizontalPageCenter() {
    CheckNotWorking();
    TUndoGroup undo(*this);
    TUpdateGuard update(*this);
    auto sel = SelectedShapes(CurrentPage());
    for (TdtpShape* s : sel) {
        TFloatRect r = s->ParentRect(false);
        s->SetDocCenter(PageWidth() / 2, (r.Top + r.Bottom) / 2);
    }
    update.End();
    undo.End();
}

// ---------------------------------------------------------------- stacking order

void TdtpDocument::MoveBack() {
    CheckNotWorking();
    TdtpPage* p = CurrentPage();
    if (!p) return;
    TUndoGroup undo(*this);
    int n = p->ShapeCount();
    for (int a = 1; a < n; ++a)
        if (!p->GetShape(a - 1)->Selected() && p->GetShape(a)->Selected()) ShapeExchange(a - 1, a);
    undo.End();
}

void TdtpDocument::MoveFront() {
    CheckNotWorking();
    TdtpPage* p = CurrentPage();
    if (!p) return;
    TUndoGroup undo(*this);
    int n = p->ShapeCount();
    for (int i = n - 2; i >= 0; --i)
        if (!p->GetShape(i + 1)->Selected() && p->GetShape(i)->Selected()) ShapeExchange(i, i + 1);
    undo.End();
}

void TdtpDocument::MoveToBackground() {
    CheckNotWorking();
    TdtpPage* p = CurrentPage();
    if (!p) return;
    TUndoGroup undo(*this);
    int n = p->ShapeCount(), index = 0;
    for (int i = 0; i < n; ++i) {
        TdtpShape* s = p->GetShape(i);
        if (!s || !s->Selected()) continue;
        ShapeInsert(index, ShapeExtract(s));
        ++index;
    }
    undo.End();
}

void TdtpDocument::MoveToForeground() {
    CheckNotWorking();
    TdtpPage* p = CurrentPage();
    if (!p) return;
    TUndoGroup undo(*this);
    int n = p->ShapeCount(), index = n - 1;
    for (int i = n - 1; i >= 0; --i) {
        TdtpShape* s = p->GetShape(i);
        if (!s || !s->Selected()) continue;
        ShapeInsert(index, ShapeExtract(s));
        --index;
    }
    undo.End();
}

// ---------------------------------------------------------------- grouping

void TdtpDocument::Group() {
    CheckNotWorking();
    TdtpPage* p = CurrentPage();
    if (!p || SelectionCount() == 0) return;
    auto group = CreateShapeByClassName("TdtpGroupShape");
    if (!group->IsGroup()) RaiseError("Group shapes are not available");
    TdtpShape* g = group.get();
    TUndoGroup undo(*this);
    int index = p->ShapeIndexOf(Selection(0));
    ShapeInsert(index, std::move(group));
    g->Group();
    undo.End();
    SetFocusedShape(g);
}

void TdtpDocument::Ungroup() {
    CheckNotWorking();
    TdtpPage* p = CurrentPage();
    if (!p) return;
    TUndoGroup undo(*this);
    for (int i = p->ShapeCount() - 1; i >= 0; --i) {
        TdtpShape* s = p->GetShape(i);
        if (!s || !s->Selected() || !s->IsGroup()) continue;
        s->Ungroup();
        ShapeRemove(s);
    }
    undo.End();
}

} // namespace orlenza
