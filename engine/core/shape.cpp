/*
 * Implements the base shape: a process-wide registry of shape classes, the tree of owned children,
 * geometry with undo recording, conversions between shape, parent, document, screen and cache
 * spaces, curbs, the change and invalidation protocol, and size constraints. The geometry setters
 * all lead to SetDocBoundsAndAngle, which puts the children's anchor layout and the shape's own
 * recorded changes into one undo step, then repaints and calls Changed. Changed marks the shape
 * modified up to the document and notifies listeners, unless the document is loading; between
 * BeginUpdate and EndUpdate the notification waits until the outermost EndUpdate. InvalidateChain
 * walks from a shape up through its ancestors, recomputing curbs and zeroing the cache DPM, except
 * on shapes tagged kTagKeepCache.
 */
#include "core/shape.h"

#include "base/error.h"
#include "base/numbers.h"
#include "base/storage.h"
#include "core/document.h"
#include "raster/bitmap32.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>

namespace orlenza {

// ---------------------------------------------------------------- registry

namespace {

// The mutex and the registry are function-local statics, so both exist on first use whatever order
// the translation units are initialised in.
std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}
std::vector<TShapeClassHolder>& Registry() {
    static std::vector<TShapeClassHolder> r;
    return r;
}

} // namespace

// If the name is already registered, the call returns without changing anything, so the first
// factory registered for a name stays in use.
void RegisterShapeClass(const std::string& className, TdtpShapeFactory factory) {
    std::lock_guard lock(RegistryMutex());
    for (auto& h : Registry())
        if (h.FClassName == className) return;
    Registry().push_back({factory, className});
}

// The lock covers only the search. The holder is returned by value, so later registrations cannot
// disturb the caller's copy.
TShapeClassHolder FindShapeClass(const std::string& className) {
    {
        std::lock_guard lock(RegistryMutex());
        for (auto& h : Registry())
            if (h.FClassName == className) return h;
    }
    // An unknown class name falls back to plain TdtpShape, so reading an unknown class still gives
    // a shape instead of failing.
    return {&MakeShape<TdtpShape>, "TdtpShape"};
}

std::unique_ptr<TdtpShape> CreateShapeByClassName(const std::string& className) {
    return FindShapeClass(className).FClass();
}

// ---------------------------------------------------------------- helpers

namespace {
// One table serves both directions of the lookup. Names are compared exactly, including letter
// case.
constexpr struct {
    TShapeKind Kind;
    const char* Name;
} kKindNames[] = {{skPhoto, "Photo"},          {skFrame, "Frame"},         {skClipart, "Clipart"},
                  {skBackground, "BackGr"},    {skOldBackground, "tlo"},   {skFineText, "byltekst"}};
} // namespace

TShapeKind ShapeKindOfName(std::string_view name) {
    for (auto& k : kKindNames)
        if (name == k.Name) return k.Kind;
    return skNone;
}

const char* ShapeKindName(TShapeKind kind) {
    for (auto& k : kKindNames)
        if (k.Kind == kind) return k.Name;
    return "";
}

// Brings an angle into [0, 360) with floor, so negative angles wrap too. For example, -90 gives
// -90 - floor(-0.25)*360 = 270, and 725 gives 5. NaN and infinities give 0.
float NormalizeAngle(double angle) {
    if (!std::isfinite(angle)) return 0;
    double a = angle - std::floor(angle / 360.0) * 360.0;
    float f = float(a);
    if (f >= 360.0f || f < 0) f = 0; // float rounding of values just below 360
    return f;
}

TdtpShape::TdtpShape() = default;

TdtpShape::~TdtpShape() = default;

// ---------------------------------------------------------------- tree

TdtpShape* TdtpShape::GetShape(int index) const {
    if (index < 0 || index >= int(FShapes.size())) return nullptr;
    return FShapes[size_t(index)].get();
}

int TdtpShape::ShapeIndexOf(const TdtpShape* shape) const {
    for (size_t i = 0; i < FShapes.size(); ++i)
        if (FShapes[i].get() == shape) return int(i);
    return -1;
}

// A shape without a parent reports -1. Otherwise this is a linear search through the parent's
// list.
int TdtpShape::Index() const { return FParent ? FParent->ShapeIndexOf(this) : -1; }

// The undo step deletes by index, so it records the slot the child is about to occupy. A null
// shape returns -1 and records nothing.
int TdtpShape::ShapeAdd(std::unique_ptr<TdtpShape> shape) {
    if (!shape) return -1;
    int index = int(FShapes.size());
    UndoAddInteger(cmdShapeDelete, "", index);
    TdtpShape* s = shape.get();
    FShapes.push_back(std::move(shape));
    s->SetDocument(FDocument);
    s->SetParent(this);
    s->Invalidate();
    Changed();
    return index;
}

int TdtpShape::ShapeInsert(int index, std::unique_ptr<TdtpShape> shape) {
    if (!shape) return -1;
    // Out-of-range indices are clamped instead of rejected. With 3 children, index 7 becomes 3 (an
    // append) and -2 becomes 0.
    index = std::clamp(index, 0, int(FShapes.size()));
    UndoAddInteger(cmdShapeDelete, "", index);
    TdtpShape* s = shape.get();
    FShapes.insert(FShapes.begin() + index, std::move(shape));
    s->SetParent(this);
    s->SetDocument(FDocument);
    s->Invalidate();
    Changed();
    return index;
}

namespace {
// Only names that TsdStorage::StreamIsUnique accepts are deleted from the archive with the shape.
// Every other stream is left alone.
bool IsGeneratedStreamName(const std::string& name) { return TsdStorage::StreamIsUnique(name); }
} // namespace

// The order matters. Undo records the child itself so it can be reinserted. The child is
// invalidated while it is still attached, so its screen area is known. Its archive streams are
// removed, the child is deselected, and the document and the BeforeDelete hook both run while the
// child is still in the list. Only then is it detached and erased.
void TdtpShape::ShapeDelete(int index) {
    if (index < 0 || index >= int(FShapes.size())) return;
    TdtpShape* child = FShapes[size_t(index)].get();
    UndoAddShape(cmdShapeInsert, child);
    child->Invalidate();
    if (FDocument && FDocument->Archive()) {
        std::vector<std::string> names;
        child->AddArchiveResourceNames(names);
        for (auto& n : names)
            if (IsGeneratedStreamName(n)) FDocument->ArchiveDeleteStream(n);
    }
    child->SetSelected(false);
    if (FDocument) FDocument->ShapeDestroying(child);
    child->BeforeDelete();
    child->FParent = nullptr;
    child->SetDocument(nullptr);
    // The index may have moved if a hook changed the list.
    int at = ShapeIndexOf(child);
    // Erasing the unique_ptr destroys the child. If a hook already took it out of the list,
    // nothing is erased here.
    if (at >= 0) FShapes.erase(FShapes.begin() + at);
    Changed();
}

// Works like ShapeDelete, but it keeps the child's archive streams, skips BeforeDelete and hands
// ownership to the caller. It returns nullptr for a shape that is not a child.
std::unique_ptr<TdtpShape> TdtpShape::ShapeExtract(TdtpShape* shape) {
    int index = ShapeIndexOf(shape);
    if (index < 0) return nullptr;
    UndoAddShape(cmdShapeInsert, shape);
    shape->Invalidate();
    shape->SetSelected(false);
    if (FDocument) FDocument->ShapeDestroying(shape);
    shape->FParent = nullptr;
    shape->SetDocument(nullptr);
    // The index is looked up again because the document's ShapeDestroying hook runs in between.
    index = ShapeIndexOf(shape);
    std::unique_ptr<TdtpShape> out = std::move(FShapes[size_t(index)]);
    FShapes.erase(FShapes.begin() + index);
    Changed();
    return out;
}

// Returns the index the shape had before deletion, or -1 if it is not a child.
int TdtpShape::ShapeRemove(TdtpShape* shape) {
    int index = ShapeIndexOf(shape);
    if (index >= 0) ShapeDelete(index);
    return index;
}

// The loop stops as soon as a deletion leaves the count unchanged, so the list can never spin this
// loop forever.
void TdtpShape::ShapeClear() {
    while (!FShapes.empty()) {
        size_t before = FShapes.size();
        ShapeDelete(0);
        if (FShapes.size() == before) break;
    }
}

// Equal or out-of-range indices return without recording anything or swapping.
void TdtpShape::ShapeExchange(int i, int j) {
    if (i == j || i < 0 || j < 0 || i >= int(FShapes.size()) || j >= int(FShapes.size())) return;
    // Insertions and deletions are undone by index: an exchange that undo did
    // not know of would make a later undo step remove or restore the wrong shape.
    UndoAddString(cmdShapeExchange, IntToStr(i), IntToStr(j));
    std::swap(FShapes[size_t(i)], FShapes[size_t(j)]);
    FShapes[size_t(i)]->Invalidate();
    FShapes[size_t(j)]->Invalidate();
    Changed();
}

// Deletes from the end and stops at the first auto-created shape it meets. That shape and every
// shape before it stay. BeginUpdate turns the deletions into a single Changed at EndUpdate, and
// the catch keeps the update count balanced when a deletion throws.
void TdtpShape::Clear() {
    BeginUpdate();
    try {
        while (!FShapes.empty() && !FShapes.back()->AutoCreated()) ShapeDelete(int(FShapes.size()) - 1);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// The placeholder goes in at index 0, which is the only slot ShowPlaceholder checks. Its 40 x 30
// size is then brought into the group's frame by FitToChildren.
void TdtpShape::CreatePlaceholder() {
    auto ph = CreateShapeByClassName("TdtpPlaceHolder");
    TdtpShape* p = ph.get();
    ShapeInsert(0, std::move(ph));
    p->SetDocBounds(0, 0, 40, 30);
    p->SetAnchors({saSizeXProp, saSizeYProp, saLeftLock, saTopLock});
    p->SetAutoCreated(true);
    FitToChildren();
}

void TdtpShape::ShowPlaceholder(bool visible) {
    if (TdtpShape* c = GetShape(0); c && c->IsPlaceholder()) c->SetVisible(visible);
}

// Builds the union of the children's uncurbed axis-aligned rectangles in this shape's space. With
// no children, rect is a default TFloatRect.
void TdtpShape::ChildrenRect(TFloatRect& rect) const {
    if (FShapes.empty()) {
        rect = TFloatRect();
        return;
    }
    bool first = true;
    for (auto& c : FShapes) {
        TFloatRect r = c->ParentRect(false);
        if (first) {
            rect = r;
            first = false;
        } else {
            rect.Left = std::min(rect.Left, r.Left);
            rect.Top = std::min(rect.Top, r.Top);
            rect.Right = std::max(rect.Right, r.Right);
            rect.Bottom = std::max(rect.Bottom, r.Bottom);
        }
    }
}

void TdtpShape::FitToChildren() {
    if (FShapes.empty()) return;
    TFloatRect r;
    ChildrenRect(r);
    for (auto& c : FShapes)
        c->SetDocBounds(c->DocLeft() + FDocLeft - r.Left, c->DocTop() + FDocTop - r.Top, c->DocWidth(),
                        c->DocHeight());
    bool grouped = FGrouped;
    // FGrouped is cleared during the resize so SetDocBoundsAndAngle does not run LayoutChildren
    // and rescale the children just placed.
    FGrouped = false;
    AcceptDocBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    FGrouped = grouped;
    bool anyAspect = false;
    for (auto& c : FShapes) anyAspect = anyAspect || c->PreserveAspect();
    if (anyAspect) FixAspectRatio();
    // Every child is left unselected and unselectable, so the children are handled only through
    // this shape.
    for (auto& c : FShapes) {
        c->SetSelected(false);
        c->SetAllowSelect(false);
    }
}

void TdtpShape::SetParent(TdtpShape* parent) {
    FParent = parent;
    Invalidate();
}

// Each attach takes a fresh session reference from the document, and the new document is pushed
// down the whole subtree. A null document keeps the old reference.
void TdtpShape::SetDocument(TdtpDocument* doc) {
    FDocument = doc;
    if (doc) FSessionRef = doc->NewSessionRef();
    Invalidate();
    for (auto& c : FShapes) c->SetDocument(doc);
}

TdtpShape* TdtpShape::RootShape() const {
    const TdtpShape* s = this;
    while (s->FParent) s = s->FParent;
    return const_cast<TdtpShape*>(s);
}

void TdtpShape::SetName(const std::string& v) {
    if (v == FName) return;
    FName = v;
    Changed();
}

// kTagKeepCache makes sure a cache bitmap exists. Changing to another tag later does not release
// it.
void TdtpShape::SetTag(int v) {
    FTag = v;
    if (v == kTagKeepCache && !FCacheDIB) FCacheDIB = std::make_unique<TBitmap32>();
}

// ---------------------------------------------------------------- geometry

void TdtpShape::SetDocLeft(float v) {
    // The single-field setters all go through SetDocBounds, so undo, child layout and notification
    // happen in one place.
    if (v != FDocLeft) SetDocBounds(v, FDocTop, FDocWidth, FDocHeight);
}
void TdtpShape::SetDocTop(float v) {
    if (v != FDocTop) SetDocBounds(FDocLeft, v, FDocWidth, FDocHeight);
}
void TdtpShape::SetDocWidth(float v) {
    if (v != FDocWidth) SetDocBounds(FDocLeft, FDocTop, v, FDocHeight);
}
void TdtpShape::SetDocHeight(float v) {
    if (v != FDocHeight) SetDocBounds(FDocLeft, FDocTop, FDocWidth, v);
}

// Caches the cosine and sine used by every space conversion. For example, 90 degrees gives a
// cosine near 0 and a sine of 1.
void TdtpShape::StoreAngle(float angle) {
    FDocAngle = NormalizeAngle(angle);
    double rad = double(FDocAngle) * std::numbers::pi / 180.0;
    FDocAngleCos = float(std::cos(rad));
    FDocAngleSin = float(std::sin(rad));
}

// Undo records the old value before it changes. The shape is invalidated both before and after, so
// the old area and the new area are both repainted.
void TdtpShape::SetDocAngle(float v) {
    float a = NormalizeAngle(v);
    if (a == FDocAngle) return;
    UndoAddProperty("DocAngle");
    Invalidate();
    StoreAngle(a);
    if (FParent) FParent->InvalidateChain();
    Invalidate();
    Changed();
}

// Records undo only for the coordinates that actually change. It sends no notification;
// SetDocBoundsAndAngle repaints and calls Changed afterwards.
void TdtpShape::SetDocLeftTop(float left, float top) {
    if (left != FDocLeft) UndoAddProperty("DocLeft");
    if (top != FDocTop) UndoAddProperty("DocTop");
    FDocLeft = left;
    FDocTop = top;
}

// Curbs and caches depend on the size, so the chain up to the root is invalidated here.
void TdtpShape::SetDocSize(float width, float height) {
    if (width != FDocWidth) UndoAddProperty("DocWidth");
    if (height != FDocHeight) UndoAddProperty("DocHeight");
    FDocWidth = width;
    FDocHeight = height;
    InvalidateChain();
}

void TdtpShape::SetDocBounds(float left, float top, float width, float height) {
    SetDocBoundsAndAngle(left, top, width, height, FDocAngle);
}

void TdtpShape::SetDocBoundsAndAngle(float left, float top, float width, float height, float angle) {
    float a = NormalizeAngle(angle);
    // The angle is compared after normalising, so asking for 360 on a shape at 0 does nothing.
    if (left == FDocLeft && top == FDocTop && width == FDocWidth && height == FDocHeight && a == FDocAngle)
        return;
    Invalidate();
    bool sizeChanged = width != FDocWidth || height != FDocHeight;
    // The children's layout belongs to the same undo step as the resize.
    if (FDocument) FDocument->BeginUndo();
    try {
        // LayoutChildren must run first, while FDocWidth and FDocHeight still hold the old size
        // that the anchors scale from.
        if (FGrouped && sizeChanged) LayoutChildren(FDocWidth, FDocHeight, width, height);
        if (left != FDocLeft || top != FDocTop) SetDocLeftTop(left, top);
        if (sizeChanged) SetDocSize(width, height);
        // SetDocAngle records its own undo and calls Changed, but inside the bracket opened above.
        if (a != FDocAngle) SetDocAngle(a);
    } catch (...) {
        if (FDocument) FDocument->EndUndo();
        throw;
    }
    if (FDocument) FDocument->EndUndo();
    Invalidate();
    Changed();
    // OnResize fires only when the size changed, and only after the undo step is closed.
    if (sizeChanged && OnResize) OnResize(this);
}

void TdtpShape::SetDocBoundsAsTRect(int left, int top, int right, int bottom) {
    // Treats the integer rectangle as inclusive on both sides. For example, left 0 and right 9
    // give a width of 10.
    SetDocBounds(float(left), float(top), float(right - left + 1), float(bottom - top + 1));
}

namespace {

// One axis of the anchor layout of a grouped resize.
void LayoutAxis(float p, float s, float s0, float s1, bool posProp, bool sizeProp, bool nearLock, bool farLock,
                float& np, float& ns) {
    // With an old extent of 0 there is no ratio to scale by. A near lock or proportional position
    // pins the child to 0, and a far lock or proportional size stretches it to the new extent.
    if (s0 == 0) {
        np = (posProp || nearLock) ? 0 : p;
        ns = (sizeProp || farLock) ? s1 : s;
        return;
    }
    // Worked example with old extent 100, new extent 200, p 10, s 20: k is 2. If position and size
    // are both proportional, the centre moves from 20 to 40 and the size becomes 40, so the new
    // position is 20.
    float k = s1 / s0;
    if (posProp) {
        ns = sizeProp ? s * k : s;
        np = k * (p + s / 2) - ns / 2;
        return;
    }
    // far is the child's new far edge with its far margin kept. In the example the far margin is
    // 70, so far is 130. With both locks the child becomes 10..130. With only the far lock and a
    // fixed size, it becomes 110..130.
    float far = s1 - (s0 - p - s);
    if (nearLock && farLock) {
        np = p;
        ns = far - p;
    } else if (nearLock) {
        np = p;
        ns = sizeProp ? s * k : s;
    } else if (farLock) {
        ns = sizeProp ? s * k : s;
        np = far - ns;
    } else {
        np = p;
        ns = s;
    }
}

} // namespace

// Each child is set to angle 0 so the anchors act on its unrotated box, then its angle is
// restored. saDefault means proportional position, and proportional size only when this shape
// allows resizing. The children's setters record undo into the step the caller opened.
void TdtpShape::LayoutChildren(float oldW, float oldH, float newW, float newH) {
    for (auto& cp : FShapes) {
        TdtpShape* c = cp.get();
        float angle = c->DocAngle();
        c->SetDocAngle(0);
        TShapeAnchors an = c->Anchors();
        bool posX, posY, sizeX, sizeY, l, t, r, b;
        if (an.Has(saDefault)) {
            posX = posY = true;
            sizeX = sizeY = FAllowResize;
            l = t = r = b = false;
        } else {
            posX = an.Has(saPosXProp);
            posY = an.Has(saPosYProp);
            sizeX = an.Has(saSizeXProp);
            sizeY = an.Has(saSizeYProp);
            l = an.Has(saLeftLock);
            t = an.Has(saTopLock);
            r = an.Has(saRightLock);
            b = an.Has(saBottomLock);
        }
        float nl, nw, nt, nh;
        LayoutAxis(c->DocLeft(), c->DocWidth(), oldW, newW, posX, sizeX, l, r, nl, nw);
        LayoutAxis(c->DocTop(), c->DocHeight(), oldH, newH, posY, sizeY, t, b, nt, nh);
        c->SetDocBounds(nl, nt, nw, nh);
        if ((l && r) || (t && b)) c->SetDocCenter(nl + nw / 2, nt + nh / 2);
        c->SetDocAngle(angle);
    }
}

// Moves the shape so the centre of its rotated bounding box lands on (cx, cy). Size and angle stay
// the same.
void TdtpShape::SetDocCenter(float cx, float cy) {
    TFloatRect r = ParentRect(false);
    float dx = cx - (r.Left + r.Right) / 2;
    float dy = cy - (r.Top + r.Bottom) / 2;
    if (dx == 0 && dy == 0) return;
    SetDocBounds(FDocLeft + dx, FDocTop + dy, FDocWidth, FDocHeight);
}

// Scales position and size by the same factors. For example, fx 2 turns left 10, width 30 into
// left 20, width 60.
void TdtpShape::Rescale(double fx, double fy) {
    DocMove(float(double(FDocLeft) * fx), float(double(FDocTop) * fy));
    DocResize(float(double(FDocWidth) * fx), float(double(FDocHeight) * fy));
}

// Rotates about the centre by choosing a new left and top that keep the local centre (w/2, h/2) in
// place. Example: a 20 x 10 shape at (0, 0) going from 0 to 90 degrees gets left 5, top 15, and
// its centre stays at (10, 5).
void TdtpShape::DocRotate(float angle) {
    float a = NormalizeAngle(angle);
    if (a == FDocAngle) return;
    double r1 = double(a) * std::numbers::pi / 180.0;
    double c0 = FDocAngleCos, s0 = FDocAngleSin, c1 = std::cos(r1), s1 = std::sin(r1);
    double w = FDocWidth / 2.0, h = FDocHeight / 2.0;
    double l = FDocLeft + (c0 * w + s0 * h) - (c1 * w + s1 * h);
    double t = FDocTop + (-s0 * w + c0 * h) - (-s1 * w + c1 * h);
    SetDocBoundsAndAngle(float(l), float(t), FDocWidth, FDocHeight, a);
}

void TdtpShape::Grow(float dx, float dy) {
    // Grows evenly about the centre. For example, dx 2 moves the left edge 2 to the left and
    // widens the shape by 4. Negative values shrink it.
    SetDocBounds(FDocLeft - dx, FDocTop - dy, FDocWidth + 2 * dx, FDocHeight + 2 * dy);
}

// The flag is set first. The angle is then mirrored to its negative about the centre (30 becomes
// 330), and Regenerate rebuilds curbs and caches for the whole subtree.
void TdtpShape::SetMirrored(bool v) {
    if (v == FMirrored) return;
    FMirrored = v;
    DocRotate(-FDocAngle);
    Regenerate();
    Changed();
}

void TdtpShape::SetFlipped(bool v) {
    if (v == FFlipped) return;
    FFlipped = v;
    DocRotate(-FDocAngle);
    Regenerate();
    Changed();
}

// Transforms the four corners into parent space and returns their axis-aligned bounds, so a
// rotated shape reports its enclosing box.
TFloatRect TdtpShape::ParentRect(bool includeCurbs) const {
    TFloatRect c = includeCurbs ? CurbedRect() : TFloatRect(0, 0, FDocWidth, FDocHeight);
    TFloatPoint pts[4] = {ShapeToParent({c.Left, c.Top}), ShapeToParent({c.Right, c.Top}),
                          ShapeToParent({c.Right, c.Bottom}), ShapeToParent({c.Left, c.Bottom})};
    TFloatRect r(pts[0].X, pts[0].Y, pts[0].X, pts[0].Y);
    for (auto& p : pts) {
        r.Left = std::min(r.Left, p.X);
        r.Top = std::min(r.Top, p.Y);
        r.Right = std::max(r.Right, p.X);
        r.Bottom = std::max(r.Bottom, p.Y);
    }
    return r;
}

// Each edge setter moves the shape by the gap between the requested edge and the rotated box's
// current edge. It never resizes; SetRight, for instance, moves the whole shape.
void TdtpShape::SetLeft(float v) {
    float d = v - Left();
    if (d != 0) SetDocBounds(FDocLeft + d, FDocTop, FDocWidth, FDocHeight);
}
void TdtpShape::SetTop(float v) {
    float d = v - Top();
    if (d != 0) SetDocBounds(FDocLeft, FDocTop + d, FDocWidth, FDocHeight);
}
void TdtpShape::SetRight(float v) {
    float d = v - Right();
    if (d != 0) SetDocBounds(FDocLeft + d, FDocTop, FDocWidth, FDocHeight);
}
void TdtpShape::SetBottom(float v) {
    float d = v - Bottom();
    if (d != 0) SetDocBounds(FDocLeft, FDocTop + d, FDocWidth, FDocHeight);
}

// Rotates by the stored angle and then translates by DocLeft and DocTop. ParentToShape below
// undoes the translation and then applies the transposed rotation.
TFloatPoint TdtpShape::ShapeToParent(TFloatPoint p) const {
    double c = FDocAngleCos, s = FDocAngleSin;
    return {float(c * p.X + s * p.Y + FDocLeft), float(-s * p.X + c * p.Y + FDocTop)};
}

TFloatPoint TdtpShape::ParentToShape(TFloatPoint p) const {
    double c = FDocAngleCos, s = FDocAngleSin;
    double u = double(p.X) - FDocLeft, v = double(p.Y) - FDocTop;
    return {float(c * u - s * v), float(s * u + c * v)};
}

// Applies each ancestor's transform in turn on the way up. DocToShape applies the outermost
// ancestor first on the way down.
TFloatPoint TdtpShape::ShapeToDoc(TFloatPoint p) const {
    TFloatPoint q = ShapeToParent(p);
    return FParent ? FParent->ShapeToDoc(q) : q;
}

TFloatPoint TdtpShape::DocToShape(TFloatPoint p) const {
    TFloatPoint q = FParent ? FParent->DocToShape(p) : p;
    return ParentToShape(q);
}

TFloatPoint TdtpShape::ShapeToScreen(TFloatPoint p) const {
    TFloatPoint d = ShapeToDoc(p);
    if (FDocument) return FDocument->DocToScreen(d);
    // Without a document, screen space is document space scaled by kDefaultDpm.
    return {d.X * kDefaultDpm, d.Y * kDefaultDpm};
}

TFloatPoint TdtpShape::ScreenToShape(TFloatPoint p) const {
    TFloatPoint d = FDocument ? FDocument->ScreenToDoc(p) : TFloatPoint(p.X / kDefaultDpm, p.Y / kDefaultDpm);
    return DocToShape(d);
}

// Displacements only rotate and never translate, so each ancestor applies just its rotation.
TFloatPoint TdtpShape::DocToShapeMove(float dx, float dy) const {
    TFloatPoint v = FParent ? FParent->DocToShapeMove(dx, dy) : TFloatPoint(dx, dy);
    double c = FDocAngleCos, s = FDocAngleSin;
    return {float(c * v.X - s * v.Y), float(s * v.X + c * v.Y)};
}

TFloatPoint TdtpShape::ScreenToShapeMove(float dx, float dy) const {
    double dpm = ScreenDpm();
    // A DPM that is zero, negative or NaN gives a zero displacement instead of dividing by it.
    if (!(dpm > 0)) return {0, 0};
    return DocToShapeMove(float(dx / dpm), float(dy / dpm));
}

// The curb offset is rounded up to whole cache pixels. For example, a curb of 0.26 at DPM 10 gives
// 3, so local x 1 maps to 3 + 10 = 13. With no cache built (DPM ≤ 0) the result is (-1, -1).
TFloatPoint TdtpShape::ShapeToCache(TFloatPoint p) const {
    if (!(FCacheDpm > 0)) return {-1, -1};
    double d = FCacheDpm;
    return {float(std::ceil(double(FCurbLeft) * d) + p.X * d), float(std::ceil(double(FCurbTop) * d) + p.Y * d)};
}

TFloatPoint TdtpShape::ScreenToCache(TFloatPoint p) const { return ShapeToCache(ScreenToShape(p)); }

float TdtpShape::ScreenDpm() const { return FDocument ? FDocument->ScreenDpm() : kDefaultDpm; }

// FTransform holds the device mapping only while the shape is being painted.
TPoint TdtpShape::ShapeToPoint(TFloatPoint p) const {
    double x, y;
    FTransform.XForm(p.X, p.Y, x, y);
    return {RoundInt(float(x)), RoundInt(float(y))};
}
int TdtpShape::ShapeToPointX(float x) const { return RoundInt(FTransform.XFormX(x)); }
int TdtpShape::ShapeToPointY(float y) const { return RoundInt(FTransform.XFormY(y)); }
int TdtpShape::ShapeToPixel(float v) const { return RoundInt(FTransform.VerticalScale(v)); }

TRect TdtpShape::CanvasRect() const {
    TPoint a = ShapeToPoint({0, 0}), b = ShapeToPoint({FDocWidth, FDocHeight});
    return {a.X, a.Y, b.X, b.Y};
}

std::vector<TFloatPoint> TdtpShape::BoundsRegion() const {
    TFloatRect c = CurbedRect();
    return {ShapeToScreen({c.Left, c.Top}), ShapeToScreen({c.Right, c.Top}), ShapeToScreen({c.Right, c.Bottom}),
            ShapeToScreen({c.Left, c.Bottom})};
}

std::vector<TFloatPoint> TdtpShape::HitRegion() const {
    return {ShapeToScreen({0, 0}), ShapeToScreen({FDocWidth, 0}), ShapeToScreen({FDocWidth, FDocHeight}),
            ShapeToScreen({0, FDocHeight})};
}

// Widens the box by half a pixel on each side before rounding, so the integer rectangle covers
// every partly covered pixel.
TRect TdtpShape::BoundsRect() const {
    auto pts = BoundsRegion();
    float minX = pts[0].X, minY = pts[0].Y, maxX = pts[0].X, maxY = pts[0].Y;
    for (auto& p : pts) {
        minX = std::min(minX, p.X);
        minY = std::min(minY, p.Y);
        maxX = std::max(maxX, p.X);
        maxY = std::max(maxY, p.Y);
    }
    return {RoundInt(minX - 0.5), RoundInt(minY - 0.5), RoundInt(maxX + 0.5), RoundInt(maxY + 0.5)};
}

namespace {

// Separating-axis test of a convex quadrilateral against an axis-aligned rectangle.
bool QuadMeetsRect(const std::vector<TFloatPoint>& q, const TRect& r) {
    // Uses the separating-axis test. The bounding-box check covers the rectangle's own axes, and
    // the loop then tries each quad edge's normal. Shapes that only touch count as not meeting, an
    // empty rectangle never meets, and zero-length edges are skipped.
    if (r.IsEmpty()) return false;
    float minX = q[0].X, maxX = q[0].X, minY = q[0].Y, maxY = q[0].Y;
    for (auto& p : q) {
        minX = std::min(minX, p.X);
        maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
    }
    if (maxX <= r.Left || minX >= r.Right || maxY <= r.Top || minY >= r.Bottom) return false;
    TFloatPoint corners[4] = {{float(r.Left), float(r.Top)}, {float(r.Right), float(r.Top)},
                              {float(r.Right), float(r.Bottom)}, {float(r.Left), float(r.Bottom)}};
    for (size_t i = 0; i < q.size(); ++i) {
        TFloatPoint a = q[i], b = q[(i + 1) % q.size()];
        double nx = -(double(b.Y) - a.Y), ny = double(b.X) - a.X;
        if (nx == 0 && ny == 0) continue;
        double qmin = 1e300, qmax = -1e300, rmin = 1e300, rmax = -1e300;
        for (auto& p : q) {
            double d = nx * p.X + ny * p.Y;
            qmin = std::min(qmin, d);
            qmax = std::max(qmax, d);
        }
        for (auto& p : corners) {
            double d = nx * p.X + ny * p.Y;
            rmin = std::min(rmin, d);
            rmax = std::max(rmax, d);
        }
        if (qmax <= rmin || rmax <= qmin) return false;
    }
    return true;
}

} // namespace

bool TdtpShape::IntersectWithRect(const TRect& r) const { return QuadMeetsRect(BoundsRegion(), r); }

// ---------------------------------------------------------------- curbs

void TdtpShape::SetCurbSizes(float left, float top, float right, float bottom) {
    // The stored curbs keep the values as given. UpdateCurbs derives the effective curbs from
    // them.
    FStoredCurbLeft = left;
    FStoredCurbTop = top;
    FStoredCurbRight = right;
    FStoredCurbBottom = bottom;
    UpdateCurbs();
    if (FTag != kTagKeepCache) FCacheDpm = 0;
}

// On a mirrored shape the left and right curbs are swapped, and on a flipped shape the top and
// bottom curbs. For example, stored left 2 and right 0 become left 0 and right 2.
void TdtpShape::ValidateCurbSizes(float& left, float& top, float& right, float& bottom) const {
    if (FMirrored) std::swap(left, right);
    if (FFlipped) std::swap(top, bottom);
}

void TdtpShape::UpdateCurbs() {
    FCurbLeft = FStoredCurbLeft;
    FCurbTop = FStoredCurbTop;
    FCurbRight = FStoredCurbRight;
    FCurbBottom = FStoredCurbBottom;
    ValidateCurbSizes(FCurbLeft, FCurbTop, FCurbRight, FCurbBottom);
    // A grouped shape widens each of its curbs to m, the largest value any child's
    // ValidateCurbSizes writes into four zeros. With the base version, which only swaps values, m
    // stays 0.
    if (FGrouped && !FShapes.empty()) {
        float m = 0;
        for (auto& c : FShapes) {
            float v[4] = {0, 0, 0, 0};
            c->ValidateCurbSizes(v[0], v[1], v[2], v[3]);
            for (float x : v) m = std::max(m, x);
        }
        FCurbLeft = std::max(FCurbLeft, m);
        FCurbTop = std::max(FCurbTop, m);
        FCurbRight = std::max(FCurbRight, m);
        FCurbBottom = std::max(FCurbBottom, m);
    }
}

// ---------------------------------------------------------------- properties

void TdtpShape::SetAllowSelect(bool v) {
    // The area is repainted both before and after the change, so the old state and the new state
    // are both redrawn.
    if (v == FAllowSelect) return;
    InvalidateSimple();
    FAllowSelect = v;
    InvalidateSimple();
}

void TdtpShape::SetBHandleEdgeColor(TColor v) {
    if (v == FBHandleEdgeColor) return;
    FBHandleEdgeColor = v;
    InvalidateChain();
    Changed();
}

void TdtpShape::SetAnchors(TShapeAnchors v) {
    if (v == FAnchors) return;
    FAnchors = v;
    Changed();
}

// Turning the flag on captures the current ratio. Turning it off leaves FAspectRatio unchanged.
void TdtpShape::SetPreserveAspect(bool v) {
    if (v) FixAspectRatio();
    FPreserveAspect = v;
}

void TdtpShape::FixAspectRatio() {
    FPreserveAspect = true;
    // A degenerate size has no usable ratio; 0 leaves the aspect rule off.
    if (FDocWidth > 0 && FDocHeight > 0) FAspectRatio = FDocWidth / FDocHeight;
    else FAspectRatio = 0;
}

void TdtpShape::SetMasterAlpha(uint32_t v) {
    // Values above 255 are clamped, so 300 is stored as 255. The clamp happens before the
    // no-change test.
    if (v > 255) v = 255;
    if (v == FMasterAlpha) return;
    UndoAddProperty("MasterAlpha");
    FMasterAlpha = v;
    InvalidateChain();
    Invalidate();
    Changed();
}

void TdtpShape::SetVisible(bool v) {
    if (v == FVisible) return;
    // Hiding a shape also deselects it.
    if (!v) SetSelected(false);
    FVisible = v;
    Invalidate();
    Changed();
}

// Selecting is refused when selection is not allowed, but deselecting always works. Selection only
// repaints and notifies the document; it does not call Changed.
void TdtpShape::SetSelected(bool v) {
    if (v && !FAllowSelect) return;
    if (v == FSelected) return;
    FSelected = v;
    NotifySelectionChanged();
    InvalidateSimple();
}

void TdtpShape::NotifySelectionChanged() {
    if (FDocument) FDocument->SelectionChanged();
}

void TdtpShape::SetPreview(bool v) {
    if (v == FPreview) return;
    FPreview = v;
    // Leaving preview zeroes the own cache DPM and repaints the shape.
    if (!v) RegenerateSimple();
}

// Clearing the flag spreads down to every descendant. Setting it spreads up through the parents to
// the document.
void TdtpShape::SetModified(bool v) {
    FModified = v;
    if (!v) {
        for (auto& c : FShapes) c->SetModified(false);
    } else {
        if (FParent) FParent->SetModified(true);
        else if (FDocument) FDocument->SetModified(true);
    }
}

bool TdtpShape::ShowHint() const {
    if (FParentShowHint && FDocument) return FDocument->ShowHint();
    return FShowHint;
}

// In the base class, a cache is needed for any rotation, any alpha below 255, mirroring or
// flipping, or when caching is forced.
bool TdtpShape::MustCache() const {
    return FMustCache || FDocAngle != 0 || FMasterAlpha != 255 || HasEffects();
}

bool TdtpShape::IsEditing() const {
    return FDocument && FDocument->EditedShape() == this;
}

bool TdtpShape::UndoEnabled() const { return FDocument && FDocument->UndoEnabled(); }

// ---------------------------------------------------------------- cache

void TdtpShape::SetCacheDpm(float v) { FCacheDpm = v; }

void TdtpShape::CacheDropSelf() {
    // A shape tagged kTagKeepCache keeps its bitmap here.
    if (FTag == kTagKeepCache) return;
    FCacheDIB.reset();
    FCacheDpm = 0;
}

void TdtpShape::CacheDrop() {
    CacheDropSelf();
    for (auto& c : FShapes) c->CacheDrop();
}

// ---------------------------------------------------------------- change protocol

void TdtpShape::BeginUpdate() { ++FUpdateCount; }

// An unbalanced call raises an error before the count is decremented. A Changed deferred during
// the batch fires once, when the outermost update ends.
void TdtpShape::EndUpdate() {
    if (FUpdateCount <= 0) RaiseError("EndUpdate called more often than BeginUpdate");
    --FUpdateCount;
    if (FUpdateCount == 0 && FMustCallChanged) {
        FMustCallChanged = false;
        Changed();
    }
}

void TdtpShape::Changed() {
    // While the document is loading, even the modified flag stays untouched. Inside an update the
    // flag is set at once, but listeners hear of it only at EndUpdate.
    if (FDocument && FDocument->IsLoading()) return;
    SetModified(true);
    if (FUpdateCount > 0) {
        FMustCallChanged = true;
        return;
    }
    if (OnChange) OnChange(this);
    if (FDocument) FDocument->ShapeChanged(this);
}

// Only the cache DPM is zeroed; the bitmap itself stays allocated. The parent chain is included
// because a parent's curbs and cache depend on its children.
void TdtpShape::InvalidateChain() {
    for (TdtpShape* s = this; s; s = s->FParent) {
        s->UpdateCurbs();
        if (s->FTag != kTagKeepCache) s->FCacheDpm = 0;
    }
}

void TdtpShape::InvalidateSimple() {
    if (FDocument) FDocument->InvalidateShape(this);
}

void TdtpShape::Invalidate() {
    InvalidateSimple();
    if (FParent) FParent->InvalidateChain();
}

void TdtpShape::Refresh() {
    InvalidateChain();
    UpdateCurbs();
    Invalidate();
}

// Unlike Refresh, this recurses into the whole subtree before recomputing this shape's curbs.
void TdtpShape::Regenerate() {
    InvalidateChain();
    for (auto& c : FShapes) c->Regenerate();
    UpdateCurbs();
    Invalidate();
}

void TdtpShape::RegenerateSimple() {
    if (FTag != kTagKeepCache) FCacheDpm = 0;
    InvalidateSimple();
}

// ---------------------------------------------------------------- constraints

bool TdtpShape::ApplySizeConstraints(float& width, float& height) const {
    // When resizing is disallowed, the current size is kept and the method returns false.
    // Otherwise limits above 0 apply, and then a floor of 0.1, which also replaces NaN.
    if (!FAllowResize) {
        width = FDocWidth;
        height = FDocHeight;
        return false;
    }
    const auto& c = FConstraints;
    if (c.MinWidth > 0 && width < c.MinWidth) width = c.MinWidth;
    if (c.MaxWidth > 0 && width > c.MaxWidth) width = c.MaxWidth;
    if (c.MinHeight > 0 && height < c.MinHeight) height = c.MinHeight;
    if (c.MaxHeight > 0 && height > c.MaxHeight) height = c.MaxHeight;
    if (!(width >= 0.1f)) width = 0.1f;
    if (!(height >= 0.1f)) height = 0.1f;
    // Shrinks the side that exceeds the ratio. For example, ratio 2 and a request of 100 x 30 give
    // 60 x 30. The minimum limits then push both sides back up along the ratio.
    if (FPreserveAspect && FAspectRatio > 0 && std::isfinite(FAspectRatio)) {
        if (width / height > FAspectRatio) width = height * FAspectRatio;
        else height = width / FAspectRatio;
        if (width < c.MinWidth) {
            width = c.MinWidth;
            height = c.MinWidth / FAspectRatio;
        }
        if (height < c.MinHeight) {
            height = c.MinHeight;
            width = c.MinHeight * FAspectRatio;
        }
        // The aspect step can shrink a side below the floor again: grow both,
        // keeping the ratio, so no side is ever below 0.1 mm.
        if (height < 0.1f) {
            height = 0.1f;
            width = height * FAspectRatio;
        }
        if (width < 0.1f) {
            width = 0.1f;
            height = width / FAspectRatio;
        }
    }
    return true;
}

bool TdtpShape::ApplyMoveConstraints(float& left, float& top, float width, float height) const {
    // The position is frozen only when the size is unchanged, so resizing an unmovable shape can
    // still move its edges.
    if (!FAllowMove && width == FDocWidth && height == FDocHeight) {
        left = FDocLeft;
        top = FDocTop;
    }
    return FAllowMove;
}

void TdtpShape::AcceptDocBounds(float left, float top, float width, float height) {
    // Size is settled first because the move rule compares against the final size.
    ApplySizeConstraints(width, height);
    ApplyMoveConstraints(left, top, width, height);
    SetDocBounds(left, top, width, height);
}

void TdtpShape::AcceptInsertBorder(const TFloatRect& r) {
    // Normalises a rectangle dragged in any direction. For example, (50, 40) to (10, 20) gives
    // left 10, top 20, size 40 x 20.
    AcceptDocBounds(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::fabs(r.Right - r.Left),
                    std::fabs(r.Bottom - r.Top));
}

// Applies the size rules to the current size and keeps the position.
void TdtpShape::AdjustToConstraints() {
    float w = FDocWidth, h = FDocHeight;
    ApplySizeConstraints(w, h);
    SetDocBounds(FDocLeft, FDocTop, w, h);
}

TFloatPoint TdtpShape::AdjustToGrid(TFloatPoint p) const {
    // Snapping is delegated up the tree. A root returns the point unchanged unless its class
    // overrides this method.
    if (!FParent) return p;
    TFloatPoint q = FParent->AdjustToGrid(ShapeToParent(p));
    return ParentToShape(q);
}

// ---------------------------------------------------------------- hooks

void TdtpShape::DoDblClick() {
    if (OnDblClick) OnDblClick(this);
}

void TdtpShape::Edit() {
    DoDblClick();
    // The base never stays in edit mode: it closes editing at once without accepting.
    if (FDocument) FDocument->CloseEditing(false);
}

void TdtpShape::DisableUndo() {
    // Without a document, these undo switches do nothing.
    if (FDocument) FDocument->DisableUndo();
}
void TdtpShape::EnableUndo() {
    if (FDocument) FDocument->EnableUndo();
}
void TdtpShape::NextUndoNoRepeatedPropertyChange() {
    if (FDocument) FDocument->NextUndoNoRepeatedPropertyChange();
}

} // namespace orlenza
