#pragma once
// Lines: TdtpLineShape is a straight line of a given width between two
// points, each end plain or carrying an arrowhead (TdtpArrow); the line and
// its heads form one closed, filled polygon, regenerated from the points
// whenever the line's rectangle changes. The points are kept as fractions of
// the rectangle, so moving and sizing the shape moves them; turning the line
// turns its points instead of the shape.
//
// Every change of the line's geometry (points, turn, width, heads) is
// recorded in the same undo step as the rectangle it changes, so that undo
// restores the very same line.
#include "shapes/polygon_shape.h"

#include <memory>
#include <string>

namespace orlenza {

class TdtpLineShape;

enum TdtpArrowStyle : uint8_t {
    asNoArrow,
    asArrow,
    asOpenArrow,
    asStealthArrow,
    asDiamondArrow,
    asOvalArrow,
    asRectangleArrow,
};
// The name written to files ("NoArrow", "Arrow", "OpenArrow", "StealthArrow",
// "Diamond", "Oval", "Rectangle").
const char* ArrowStyleName(TdtpArrowStyle style);
// The style of an exact name; false for any other text.
bool ArrowStyleOfName(std::string_view name, TdtpArrowStyle& style);

constexpr float kDefaultArrowWidth = 5.0f;
constexpr float kDefaultArrowLength = 7.0f;
constexpr float kDefaultLineWidth = 1.0f;

// One end of a line: its head's style, full width and length (millimetres).
class TdtpArrow {
public:
    explicit TdtpArrow(TdtpLineShape* parent = nullptr) : FParent(parent) {}

    TdtpArrowStyle Style() const { return FStyle; }
    float Width() const { return FWidth; }
    float Length() const { return FLength; }
    // Each records the line's arrow for undo, stores and regenerates the line.
    void SetStyle(TdtpArrowStyle v);
    void SetWidth(float v);
    void SetLength(float v);
    TdtpLineShape* Parent() const { return FParent; }

    // "Style" (by name), "Width", "Length" inside node. A width or length
    // that is missing, not finite or not above 0 takes the default; an
    // unknown style name keeps the style.
    void LoadFromXml(TXmlNode node);
    void SaveToXml(TXmlNode node) const;

private:
    friend class TdtpLineShape;
    TdtpArrowStyle FStyle = asNoArrow;
    float FWidth = kDefaultArrowWidth;
    float FLength = kDefaultArrowLength;
    TdtpLineShape* FParent;
};

class TdtpLineShape : public TdtpPolygonShape {
public:
    TdtpLineShape();
    ~TdtpLineShape() override;

    const char* ClassName() const override { return "TdtpLineShape"; }
    std::unique_ptr<TdtpShape> NewInstance() const override { return std::make_unique<TdtpLineShape>(); }

    TdtpArrow& Arrow(int index) { return *FArrows[index & 1]; }
    const TdtpArrow& Arrow(int index) const { return *FArrows[index & 1]; }
    float LineWidth() const { return FLineWidth; }
    // Values that are not finite or not above 0 are ignored.
    void SetLineWidth(float v);
    virtual int PointCount() const { return int(FPoints.size()); }
    // A point's position in the parent's millimetres; (0, 0) out of range.
    TFloatPoint Point(int index) const;
    // Point 0 or 1 moved to p (parent millimetres); the rectangle fits the
    // points again. Other indexes are ignored.
    void SetPoint(int index, TFloatPoint p);
    // Appends a point set to p; beyond the second it stays (0, 0).
    void PointAdd(TFloatPoint p);
    // The point's fractions of the rectangle.
    TFloatPoint PointFraction(int index) const;
    // The rectangle around the points (a side of zero length becomes 1 mm).
    void FitBoxToPoints();
    // Turns the points about the rectangle's top-left corner by angle
    // degrees and fits the rectangle to them; the shape itself is not turned.
    void SetDocAngle(float angle) override;
    // Drawn from right to left or bottom to top, the points follow the drag.
    void AcceptInsertBorder(const TFloatRect& r) override;
    // Point handle index (0, 1) dragged to pos (shape millimetres). A
    // mirrored or flipped line is first turned back into its plain form
    // with the same look, so the point lands under the mouse.
    void DragPoint(int index, TFloatPoint pos);
    // The outline of the line and its heads.
    void GeneratePoints() override;
    // Regenerates from the fractions.
    void SetDocSize(float width, float height) override;

    // The point fractions as undo text and back ("x,y x,y").
    std::string PointsFractionText() const;
    bool SetPointsFractionText(const std::string& text);
    // "LinePoints", "LineWidth", "Arrow0Style" ... "Arrow1Length", then the
    // polygon's names.
    bool SetPropertyByName(const std::string& name, const std::string& value) override;
    // "Arrow0", "Arrow1", "Points", "LineWidth" written before the polygon's
    // elements; on loading the polygon's come first (the rectangle), then
    // the arrows, the points and the width.
    static const TShapePropertyTable& Properties();
    const TShapePropertyTable& PropertyTable() const override { return Properties(); }
    void LoadFromXml(TXmlNode node) override;

    // The arrow's undo record (its three values).
    void UndoAddArrow(int index);
    // The fractions' undo record.
    void UndoAddLinePoints();

private:
    friend class TdtpArrow;
    void StorePoint(int index, TFloatPoint p);
    void BuildLineEnd(const TdtpArrow& arrow, TFloatPoint tip, TFloatPoint from);
    void ArrowChanged();

    std::unique_ptr<TdtpArrow> FArrows[2];
    std::vector<TFloatPoint> FPoints;
    float FLineWidth = kDefaultLineWidth;
};

// Registers TdtpLineShape.
void RegisterLineShapeClasses();

} // namespace orlenza
