#pragma once
// TdtpShape: the base of every object on a page and of the page itself. A
// shape is a rectangle in its parent's space (position, size, angle, mirror,
// flip), owns an ordered list of children, records its own changes for undo
// and writes itself to and reads itself from XML.
#include "base/property.h"
#include "base/transform.h"
#include "base/types.h"
#include "base/xmlcodec.h"
#include "core/command.h"
#include "core/device.h"
#include "core/input_event.h"
#include "images/resource_storage.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orlenza {

class TdtpDocument;
class TdtpShape;
class TBitmap32;

enum TShapeAnchorKind : uint8_t {
    saDefault,
    saPosXProp,
    saPosYProp,
    saSizeXProp,
    saSizeYProp,
    saLeftLock,
    saTopLock,
    saRightLock,
    saBottomLock,
};

// Set of TShapeAnchorKind, bit i = kind i.
struct TShapeAnchors {
    uint16_t Bits = 0;
    constexpr TShapeAnchors() = default;
    constexpr TShapeAnchors(std::initializer_list<TShapeAnchorKind> kinds) {
        for (auto k : kinds) Bits |= uint16_t(1u << k);
    }
    constexpr bool Has(TShapeAnchorKind k) const { return (Bits >> k) & 1u; }
    constexpr void Include(TShapeAnchorKind k) { Bits |= uint16_t(1u << k); }
    constexpr void Exclude(TShapeAnchorKind k) { Bits &= uint16_t(~(1u << k)); }
    friend constexpr bool operator==(const TShapeAnchors&, const TShapeAnchors&) = default;
};

enum THitTestInfo : uint8_t {
    htNone,
    htShape,
    htLT,
    htLeft,
    htLB,
    htBottom,
    htRB,
    htRight,
    htRT,
    htTop,
    htRotate,
    htPoint,
    htCustom1,
    htCustom2,
    htCustom3,
    htCustom4,
    htSwap,
};


struct TFloatSizeConstraint {
    float MinHeight = 0, MinWidth = 0, MaxHeight = 0, MaxWidth = 0; // <= 0: no limit
};

// The role the application gives a shape through its name (the "kind
// names" of placed library items and of older templates). Behaviour that
// depends on the role asks Kind(), never the name text.
enum TShapeKind : uint8_t {
    skNone,
    skPhoto,         // "Photo"
    skFrame,         // "Frame"
    skClipart,       // "Clipart"
    skBackground,    // "BackGr": a locked background covering the page
    skOldBackground, // "tlo": the background of older projects
    skFineText,      // "byltekst": rendered through a cache 20 times finer
};
// The kind of a stored name (exact spelling); skNone for any other name.
TShapeKind ShapeKindOfName(std::string_view name);
// The stored name of a kind ("" for skNone).
const char* ShapeKindName(TShapeKind kind);

// Tag value that freezes a shape's cache (a one-shot way to inject a prepared
// bitmap as the rendering).
constexpr int kTagKeepCache = 9012345;
// DPM of 300 dpi; what a shape without document reports as ScreenDpm.
constexpr float kDefaultDpm = 11.811024f;
// Largest cache a shape builds (pixels); the oversampling factor is lowered
// to stay below it.
constexpr int64_t kCachePixelBudget = int64_t(1) << 26;

using TdtpShapeFactory = std::unique_ptr<TdtpShape> (*)();

struct TShapeClassHolder {
    TdtpShapeFactory FClass = nullptr;
    std::string FClassName;
};

// Process-wide registry of shape classes, keyed by their persistent class names.
void RegisterShapeClass(const std::string& className, TdtpShapeFactory factory);
// The first registered class of that exact name; TdtpShape when none matches.
TShapeClassHolder FindShapeClass(const std::string& className);
// Creates an instance of FindShapeClass(className).
std::unique_ptr<TdtpShape> CreateShapeByClassName(const std::string& className);
// Registers the classes of the core module (TdtpShape, TdtpPage).
void RegisterCoreShapeClasses();

template <class T>
std::unique_ptr<TdtpShape> MakeShape() {
    return std::make_unique<T>();
}

using TNotifyEvent = std::function<void(TdtpShape*)>;

// The property tables of the shape classes (base/property.h): each class
// declares its persisted and undoable properties once, in Properties().
using TShapeProperty = TProperty<TdtpShape>;
using TShapePropertyTable = TPropertyTable<TdtpShape>;

// The parts of a shape's binary form: the archive streams it carries (name,
// bytes) and the XML text.
struct TShapeBinaryForm {
    std::vector<std::pair<std::string, std::string>> Streams;
    std::string Xml;
};
// Splits a binary form; raises "Binary shape data is truncated" when its
// counts and lengths do not fit the bytes.
TShapeBinaryForm ParseShapeBinaryForm(const std::string& data);

class TdtpShape {
public:
    TdtpShape();
    virtual ~TdtpShape();
    TdtpShape(const TdtpShape&) = delete;
    TdtpShape& operator=(const TdtpShape&) = delete;

    virtual const char* ClassName() const { return "TdtpShape"; }
    // Virtual constructor: a fresh instance of the same class.
    virtual std::unique_ptr<TdtpShape> NewInstance() const { return std::make_unique<TdtpShape>(); }

    // --- children ---
    virtual int ShapeCount() const { return int(FShapes.size()); }
    virtual TdtpShape* GetShape(int index) const;
    const std::vector<std::unique_ptr<TdtpShape>>& ShapeList() const { return FShapes; }
    int ShapeAdd(std::unique_ptr<TdtpShape> shape);
    int ShapeInsert(int index, std::unique_ptr<TdtpShape> shape);
    void ShapeDelete(int index);
    std::unique_ptr<TdtpShape> ShapeExtract(TdtpShape* shape);
    int ShapeRemove(TdtpShape* shape);
    void ShapeClear();
    // Exchanges two children; recorded, so that undo exchanges them back.
    void ShapeExchange(int i, int j);
    int ShapeIndexOf(const TdtpShape* shape) const;
    virtual void Clear();
    void CreatePlaceholder();
    virtual void FitToChildren();
    virtual void ChildrenRect(TFloatRect& rect) const;
    int Index() const;

    // --- identity, links ---
    TdtpShape* Parent() const { return FParent; }
    virtual void SetParent(TdtpShape* parent);
    TdtpDocument* Document() const { return FDocument; }
    virtual void SetDocument(TdtpDocument* doc);
    int SessionRef() const { return FSessionRef; }
    void SetSessionRef(int ref) { FSessionRef = ref; }
    virtual std::string Name() const { return FName; }
    virtual void SetName(const std::string& v);
    // The shape's role, from its name unless a class knows better.
    virtual TShapeKind Kind() const { return ShapeKindOfName(FName); }
    std::string Hint() const { return FHint.empty() ? Name() : FHint; }
    void SetHint(const std::string& v) { FHint = v; }
    int Tag() const { return FTag; }
    void SetTag(int v);

    // --- geometry ---
    float DocLeft() const { return FDocLeft; }
    float DocTop() const { return FDocTop; }
    float DocWidth() const { return FDocWidth; }
    float DocHeight() const { return FDocHeight; }
    float DocAngle() const { return FDocAngle; }
    float DocAngleCos() const { return FDocAngleCos; }
    float DocAngleSin() const { return FDocAngleSin; }
    float DocRight() const { return FDocLeft + FDocWidth; }
    float DocBottom() const { return FDocTop + FDocHeight; }
    TFloatRect DocRect() const { return {FDocLeft, FDocTop, DocRight(), DocBottom()}; }
    virtual void SetDocLeft(float v);
    virtual void SetDocTop(float v);
    virtual void SetDocWidth(float v);
    virtual void SetDocHeight(float v);
    void SetDocRight(float v) { SetDocWidth(v - FDocLeft); }
    virtual void SetDocAngle(float v);
    void SetDocRect(const TFloatRect& r) { SetDocBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }
    virtual void SetDocLeftTop(float left, float top);
    virtual void SetDocSize(float width, float height);
    void SetDocBounds(float left, float top, float width, float height);
    virtual void SetDocBoundsAndAngle(float left, float top, float width, float height, float angle);
    void SetDocBoundsAsTRect(int left, int top, int right, int bottom);
    void SetDocCenter(float cx, float cy);
    void DocMove(float left, float top) { SetDocBounds(left, top, FDocWidth, FDocHeight); }
    void DocResize(float width, float height) { SetDocBounds(FDocLeft, FDocTop, width, height); }
    void DocRotate(float angle);
    void Grow(float dx, float dy);
    // Follows a new paper size: position and size scaled by fx across and fy
    // down. Records nothing of its own (the paper change disables undo and
    // clears the history afterwards). Shapes with more to scale (a photo's
    // crop, a memo's font) override it and call the base first.
    virtual void Rescale(double fx, double fy);

    bool Mirrored() const { return FMirrored; }
    bool Flipped() const { return FFlipped; }
    void SetMirrored(bool v);
    void SetFlipped(bool v);

    // Axis-aligned bounds in parent space, with or without the curbs.
    TFloatRect ParentRect(bool includeCurbs = false) const;
    float Left() const { return ParentRect().Left; }
    float Top() const { return ParentRect().Top; }
    float Right() const { return ParentRect().Right; }
    float Bottom() const { return ParentRect().Bottom; }
    void SetLeft(float v);
    void SetTop(float v);
    void SetRight(float v);
    void SetBottom(float v);

    // Space conversions.
    TFloatPoint ShapeToParent(TFloatPoint p) const;
    TFloatPoint ParentToShape(TFloatPoint p) const;
    TFloatPoint ShapeToDoc(TFloatPoint p) const;
    TFloatPoint DocToShape(TFloatPoint p) const;
    TFloatPoint ShapeToScreen(TFloatPoint p) const;
    TFloatPoint ScreenToShape(TFloatPoint p) const;
    // Screen displacement -> shape-local displacement.
    TFloatPoint ScreenToShapeMove(float dx, float dy) const;
    // Document-space displacement -> shape-local displacement.
    TFloatPoint DocToShapeMove(float dx, float dy) const;
    TFloatPoint ShapeToCache(TFloatPoint p) const;
    TFloatPoint ScreenToCache(TFloatPoint p) const;
    float ScreenDpm() const;

    // Shape-local -> device pixels through Transform (valid while painting).
    TdtpTransform& Transform() { return FTransform; }
    const TdtpTransform& Transform() const { return FTransform; }
    virtual void SetTransformMatrix(const TdtpMatrix& m) { FTransform.SetMatrix(m); }
    TFloatPoint ShapeToFloat(TFloatPoint p) const { return FTransform.XFormP(p); }
    TPoint ShapeToPoint(TFloatPoint p) const;
    int ShapeToPointX(float x) const;
    int ShapeToPointY(float y) const;
    int ShapeToPixel(float v) const;
    int CanvasLeft() const { return ShapeToPointX(0); }
    int CanvasTop() const { return ShapeToPointY(0); }
    int CanvasRight() const { return ShapeToPointX(FDocWidth); }
    int CanvasBottom() const { return ShapeToPointY(FDocHeight); }
    int CanvasWidth() const { return CanvasRight() - CanvasLeft(); }
    int CanvasHeight() const { return CanvasBottom() - CanvasTop(); }
    TRect CanvasRect() const;

    // Screen bounding box of the curbed rectangle.
    virtual TRect BoundsRect() const;
    // The four (curbed or uncurbed) corners in screen space.
    std::vector<TFloatPoint> BoundsRegion() const;
    virtual std::vector<TFloatPoint> HitRegion() const;
    bool IntersectWithRect(const TRect& r) const;

    // --- curbs ---
    float CurbLeft() const { return FCurbLeft; }
    float CurbTop() const { return FCurbTop; }
    float CurbRight() const { return FCurbRight; }
    float CurbBottom() const { return FCurbBottom; }
    float StoredCurbLeft() const { return FStoredCurbLeft; }
    float StoredCurbTop() const { return FStoredCurbTop; }
    float StoredCurbRight() const { return FStoredCurbRight; }
    float StoredCurbBottom() const { return FStoredCurbBottom; }
    float CurbedWidth() const { return FCurbLeft + FDocWidth + FCurbRight; }
    float CurbedHeight() const { return FCurbTop + FDocHeight + FCurbBottom; }
    TFloatRect CurbedRect() const { return {-FCurbLeft, -FCurbTop, FDocWidth + FCurbRight, FDocHeight + FCurbBottom}; }
    void SetCurbSize(float thickness) { SetCurbSizes(thickness, thickness, thickness, thickness); }
    void SetCurbSizes(float left, float top, float right, float bottom);
    void UpdateCurbs();
    virtual void ValidateCurbSizes(float& left, float& top, float& right, float& bottom) const;

    // --- flags and simple properties ---
    bool AllowEdit() const { return FAllowEdit; }
    bool AllowDelete() const { return FAllowDelete; }
    bool AllowResize() const { return FAllowResize; }
    bool AllowMove() const { return FAllowMove; }
    bool AllowRotate() const { return FAllowRotate; }
    bool AllowSelect() const { return FAllowSelect; }
    void SetAllowEdit(bool v) { FAllowEdit = v; }
    void SetAllowDelete(bool v) { FAllowDelete = v; }
    void SetAllowResize(bool v) { FAllowResize = v; }
    void SetAllowMove(bool v) { FAllowMove = v; }
    void SetAllowRotate(bool v) { FAllowRotate = v; }
    void SetAllowSelect(bool v);
    TColor BHandleEdgeColor() const { return FBHandleEdgeColor; }
    virtual void SetBHandleEdgeColor(TColor v);
    TShapeAnchors Anchors() const { return FAnchors; }
    void SetAnchors(TShapeAnchors v);
    float AspectRatio() const { return FAspectRatio; }
    bool PreserveAspect() const { return FPreserveAspect; }
    virtual void SetPreserveAspect(bool v);
    void FixAspectRatio();
    bool AutoCreated() const { return FAutoCreated; }
    void SetAutoCreated(bool v) { FAutoCreated = v; }
    TFloatSizeConstraint& Constraints() { return FConstraints; }
    const TFloatSizeConstraint& Constraints() const { return FConstraints; }
    bool Grouped() const { return FGrouped; }
    void SetGrouped(bool v) { FGrouped = v; }
    uint32_t MasterAlpha() const { return FMasterAlpha; }
    virtual void SetMasterAlpha(uint32_t v);
    bool Visible() const { return FVisible; }
    void SetVisible(bool v);
    bool Selected() const { return FSelected; }
    virtual void SetSelected(bool v);
    bool Preview() const { return FPreview; }
    void SetPreview(bool v);
    bool Modified() const { return FModified; }
    virtual void SetModified(bool v);
    bool ShowHint() const;
    void SetShowHint(bool v) {
        FShowHint = v;
        FParentShowHint = false;
    }
    bool ParentShowHint() const { return FParentShowHint; }
    void SetParentShowHint(bool v) { FParentShowHint = v; }
    int InsertCursor() const { return FInsertCursor; }
    void SetInsertCursor(int v) { FInsertCursor = v; }
    void SetMustCache(bool v) { FMustCache = v; }
    virtual bool HasEffects() const { return FMirrored || FFlipped; }
    virtual bool MustCache() const;
    virtual TFloatPoint PasteOffset() const { return {3, 3}; }
    virtual TdtpResourceStorage Storage() const { return rsEmbedded; }
    virtual void SetStorage(TdtpResourceStorage) {}
    bool IsEditing() const;
    bool UndoEnabled() const;
    virtual bool UseCanvasPainting() const { return false; }

    // --- cache ---
    float CacheDpm() const { return FCacheDpm; }
    virtual void SetCacheDpm(float v);
    TBitmap32* CacheDIB() const { return FCacheDIB.get(); }
    virtual void CacheDropSelf();
    void CacheDrop();
    // Device cache resolution the present cache was built for (before the
    // oversampling factor and the preview reduction).
    float CacheBaseDpm() const { return FCacheBaseDpm; }

    // --- rendering (render.cpp) ---
    // Paints the shape into the area rect of bitmap; rect is in the parent's
    // space, or in shape-local space when local is true.
    void Render(TBitmap32& bitmap, const TFloatRect& rect, bool local, const TDeviceContext& device);
    // The cached path of Render.
    void PaintCached(TBitmap32& bitmap, const TFloatRect& rect, float factor, bool local,
                     const TDeviceContext& device);
    // Paints the shape's own content and its children; rect in shape-local space.
    virtual void PaintToCache(TBitmap32& bitmap, const TFloatRect& rect, const TDeviceContext& device);
    // Hooks, called in this order: PaintDIB, PaintCanvas (UseCanvasPainting),
    // the children, PaintDIBAfterChildren; PostProcess on a fresh cache;
    // PaintScreenOverlay on screen devices.
    virtual void PaintDIB(TBitmap32& /*bitmap*/, const TDeviceContext& /*device*/) {}
    virtual void PaintCanvas(TBitmap32& /*bitmap*/, const TDeviceContext& /*device*/) {}
    virtual void PaintDIBAfterChildren(TBitmap32& /*bitmap*/, const TDeviceContext& /*device*/) {}
    virtual void PostProcess(TBitmap32& bitmap, const TDeviceContext& device);
    virtual void PaintScreenOverlay(TBitmap32& /*bitmap*/, const TFloatRect& /*rect*/) {}
    // Cache resolution over the device's cache resolution: 1, or 20 for a
    // shape of kind skFineText; classes with finer detail override it.
    virtual float CacheOversampling() const;
    // Sub-samples per axis when the cache is mapped onto a target.
    virtual int CacheSamplerOversampling() const { return 2; }
    // Whether the shape needs a cache on devices other than the screen (the
    // forced-cache flag alone does not: such shapes paint straight into bands).
    bool MustCacheForOutput() const;
    // A new bitmap of (w + 2 curb) x (h + 2 curb) pixels showing the shape;
    // nullptr for an empty or non-finite size or a negative curb.
    std::unique_ptr<TBitmap32> ExportToBitmap(int width, int height, int curbSize, TDeviceType deviceType);
    bool ExportToBitmapDIB(TBitmap32& bitmap, int width, int height, int curbSize, TDeviceType deviceType);
    void ExportShapeToBitmap(TBitmap32& bitmap, int width, int height, TDeviceType deviceType);

    // --- hit testing (screen pixels) ---
    virtual THitTestInfo GetHitTestInfoAt(TPoint pos);
    virtual THitTestInfo GetHitTestInfoDblClickAt(TPoint pos, TdtpShape*& shape);
    virtual THitTestInfo HitTestCache(TPoint screenPoint);

    // --- change protocol ---
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }
    virtual void Changed();
    // Invalidation chain: recompute curbs and drop the caches up to the page.
    void InvalidateChain();
    void Invalidate();
    void InvalidateSimple();
    void Refresh();
    virtual void Regenerate();
    void RegenerateSimple();

    // --- constraints ---
    virtual bool ApplySizeConstraints(float& width, float& height) const;
    virtual bool ApplyMoveConstraints(float& left, float& top, float width, float height) const;
    virtual void AcceptDocBounds(float left, float top, float width, float height);
    virtual void AcceptInsertBorder(const TFloatRect& r);
    void AdjustToConstraints();
    virtual TFloatPoint AdjustToGrid(TFloatPoint p) const;

    // --- property table ---
    // The properties TdtpShape declares (geometry, flags, curbs, constraints,
    // name, alpha ...): their XML elements, defaults and undo texts.
    static const TShapePropertyTable& Properties();
    // The table of the object's class (each class with properties of its own
    // overrides it to return its Properties()). SaveToXml, LoadFromXml,
    // SetPropertyByName and UndoAddProperty work from it.
    virtual const TShapePropertyTable& PropertyTable() const { return Properties(); }

    // --- undo recording ---
    // Records the current value of a property of the table (its undo text) so
    // that undo restores it: the way setters record their change.
    void UndoAddProperty(const char* name);
    void UndoAddString(TdtpCommandType cmd, const std::string& prop, const std::string& value);
    void UndoAddFloat(TdtpCommandType cmd, const std::string& prop, double value);
    void UndoAddInteger(TdtpCommandType cmd, const std::string& prop, int64_t value);
    void UndoAddBoolean(TdtpCommandType cmd, const std::string& prop, bool value);
    void UndoAddOptionSet(TdtpCommandType cmd, const std::string& prop, uint32_t flags);
    void UndoAddFontStyle(TdtpCommandType cmd, const std::string& prop, uint32_t style);
    void UndoAddShape(TdtpCommandType cmd, TdtpShape* shape);
    virtual bool PerformCommand(const TdtpCommand& cmd);
    // Applies an undo text to a property of the table (letter case of the
    // name ignored); false for a name the table does not know.
    virtual bool SetPropertyByName(const std::string& name, const std::string& value);
    void DisableUndo();
    void EnableUndo();
    void NextUndoNoRepeatedPropertyChange();

    // --- persistence ---
    // "ClassName", the property tables from TdtpShape's down to the class's
    // (a table marked to precede the inherited ones first), one "Shape"
    // element per child, and the document's OnShapeSaveAdditionalInfo, which
    // comes after TdtpShape's own elements and before those of derived classes.
    virtual void SaveToXml(TXmlNode node) const;
    // Clear, then the tables in the same order with the children and the
    // document's OnShapeLoadAdditionalInfo at the same place.
    virtual void LoadFromXml(TXmlNode node);
    virtual void AfterLoad() {}
    virtual void AfterPaste() {}
    std::string AsBinaryString() const;
    void SetAsBinaryString(const std::string& data);
    virtual void Assign(const TdtpShape& source);
    virtual void AssignEvents(const TdtpShape& source);
    std::unique_ptr<TdtpShape> CreateCopy() const;
    static std::unique_ptr<TdtpShape> CreateFromXml(const std::string& className, TXmlNode node);
    // Names of the archive streams this shape and its children use.
    virtual void AddArchiveResourceNames(std::vector<std::string>& names) const;
    // Points the shape's references to archive streams at new names (a pasted
    // shape gets streams of its own). Shapes that keep resources in the archive
    // override it; the base forwards to the children.
    virtual void RenameArchiveResources(const std::map<std::string, std::string>& oldToNew);

    // --- grouping (shapes/group_shape.h) ---
    // True for group shapes (placeholders included), whose Group and Ungroup
    // the document's grouping commands call.
    virtual bool IsGroup() const { return false; }
    // True for placeholders (TdtpPlaceHolder and classes derived from it).
    virtual bool IsPlaceholder() const { return false; }
    // Shows or hides the placeholder this shape carries as its first child;
    // nothing when child 0 is not a placeholder.
    void ShowPlaceholder(bool visible);
    // Moves the selected shapes of the document's current page into this
    // shape and fits it to them; nothing here.
    virtual void Group() {}
    // Moves the children back onto the current page just above this shape,
    // where they appeared; nothing here.
    virtual void Ungroup() {}

    // --- input while the shape is edited in place (core/input_event.h) ---
    // The viewer hands the edited shape every mouse and key event; positions
    // are the view's client pixels (ScreenToShape turns them into the
    // shape's millimetres). The base ignores them all.
    virtual void MouseDown(const TdtpMouseEvent& /*e*/) {}
    virtual void MouseMove(const TdtpMouseEvent& /*e*/) {}
    virtual void MouseUp(const TdtpMouseEvent& /*e*/) {}
    virtual void MouseDblClick(const TdtpMouseEvent& /*e*/) {}
    virtual void KeyDown(const TdtpKeyEvent& /*e*/) {}
    virtual void KeyPress(const TdtpKeyEvent& /*e*/) {}
    virtual void KeyUp(const TdtpKeyEvent& /*e*/) {}

    // --- hooks ---
    virtual void BeforeDelete() {}
    virtual void DoAnimate() {}
    virtual void DoDblClick();
    // In-place editing ended (TdtpDocument::CloseEditing); accept tells
    // whether its result is kept.
    virtual void EditClose(bool /*accept*/) {}
    // In-place editing begins (TdtpDocument::EditShape made this the edited
    // shape): the base fires OnDblClick and closes editing at once; shapes
    // that edit in place keep it open.
    virtual void Edit();

    TNotifyEvent OnChange, OnDblClick, OnResize;

protected:
    // Store without undo or notification (pages, loaders).
    void StoreAngle(float angle);
    void LayoutChildren(float oldW, float oldH, float newW, float newH);
    TdtpShape* RootShape() const;
    void NotifySelectionChanged();

    TColor FBHandleEdgeColor = 0xFFFFFF;
    bool FAllowEdit = true, FAllowDelete = true, FAllowResize = true, FAllowMove = true,
         FAllowRotate = true, FAllowSelect = true;
    TShapeAnchors FAnchors;
    float FAspectRatio = 0;
    bool FAutoCreated = false;
    std::unique_ptr<TBitmap32> FCacheDIB;
    float FCacheDpm = 0;
    float FCacheBaseDpm = 0;
    float FCurbLeft = 0, FCurbTop = 0, FCurbRight = 0, FCurbBottom = 0;
    TFloatSizeConstraint FConstraints;
    float FDocAngle = 0, FDocAngleCos = 1, FDocAngleSin = 0;
    float FDocHeight = 0;
    TdtpDocument* FDocument = nullptr;
    float FDocWidth = 0;
    bool FFlipped = false;
    bool FGrouped = false;
    std::string FHint;
    int FInsertCursor = -3;
    uint32_t FMasterAlpha = 255;
    bool FMirrored = false;
    bool FModified = false;
    bool FMustCache = false;
    bool FMustCallChanged = false;
    TdtpShape* FParent = nullptr;
    bool FParentShowHint = false;
    bool FPreserveAspect = false;
    bool FSelected = false;
    int FSessionRef = 0;
    std::vector<std::unique_ptr<TdtpShape>> FShapes;
    bool FShowHint = false;
    float FStoredCurbLeft = 0, FStoredCurbTop = 0, FStoredCurbRight = 0, FStoredCurbBottom = 0;
    int FTag = 0;
    TdtpTransform FTransform;
    int FUpdateCount = 0;
    bool FVisible = true;
    bool FPreview = false;
    float FDocLeft = 0, FDocTop = 0;
    std::string FName;
};

// Normalises an angle in degrees to [0, 360).
float NormalizeAngle(double angle);

} // namespace orlenza
