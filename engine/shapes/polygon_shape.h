#pragma once
// The vector shapes: TdtpPolygonShape holds one or more lines of points in
// the shape's millimetres ((0, 0) its top-left corner, y down), fills them
// (even-odd) and draws an outline band around them, anti-aliased, into the
// shape's cache, and carries an effect list like every effect shape. Its
// subclasses make their points from their size: ellipse, rectangle,
// triangle, star and rounded rectangle. Generated points are never saved;
// shapes with StorePoints keep, save and scale their own (lines and freehand
// drawings build on this).
//
// Points are read through Points(); a move of all points (MovePoints) is
// applied lazily and the points' bounds are kept as points come in, so a
// drawing that grows point by point costs linear time.
#include "effects/effect_shape.h"
#include "raster/polygon.h"
#include "raster/polygon_helpers.h"

#include <memory>
#include <string>

namespace orlenza {

class TdtpPolygonShape : public TdtpEffectShape {
public:
    TdtpPolygonShape();
    ~TdtpPolygonShape() override;

    const char* ClassName() const override { return "TdtpPolygonShape"; }
    std::unique_ptr<TdtpShape> NewInstance() const override { return std::make_unique<TdtpPolygonShape>(); }

    // --- properties ---
    bool IsClosed() const { return FIsClosed; }
    void SetIsClosed(bool v);
    float OutlineWidth() const { return FOutlineWidth; }
    // Sets the stored curbs to max(v / 2, 0.1) even when v is unchanged.
    void SetOutlineWidth(float v);
    TColor OutlineColor() const { return FOutlineColor; }
    void SetOutlineColor(TColor v);
    TColor FillColor() const { return FFillColor; }
    void SetFillColor(TColor v);
    uint32_t FillAlpha() const { return FFillAlpha; }
    // 0..255 (larger values are taken as 255).
    void SetFillAlpha(uint32_t v);
    bool UseFill() const { return FUseFill; }
    void SetUseFill(bool v);
    bool UseOutline() const { return FUseOutline; }
    void SetUseOutline(bool v);
    bool UseStipple() const { return FUseStipple; }
    void SetUseStipple(bool v);
    float StippleSize() const { return FStippleSize; }
    void SetStippleSize(float v);
    // Phase of the stippled outline (animated marching ants).
    int StippleCount() const { return FStipplecount; }
    void SetStippleCount(int v);
    bool StorePoints() const { return FStorePoints; }
    void SetStorePoints(bool v);
    int LineCount() const { return int(Points().size()); }

    // --- points ---
    // The lines, every pending move applied.
    const ArrayOfArrayOfFPoint& Points() const;
    // No line, or one line without points.
    bool IsEmpty() const;
    // Bounds of all points (all zero without points).
    virtual TFloatRect PointsBounds() const;
    // Moves the points so their bounds start at (0, 0), scales them to r's
    // size when both have positive sizes, and moves them to r's top-left.
    virtual void FitPointsToRect(const TFloatRect& r);
    // Builds the points from the size (nothing here; generated shapes).
    virtual void GeneratePoints();
    virtual void MovePoints(float dx, float dy);
    virtual void ScalePoints(float sx, float sy);
    // Generates the points (unless stored) and rebuilds the raster polygons
    // from them and the current transform.
    virtual void BuildDrawPolygons();
    // Appends to the last line.
    virtual void Add(TFloatPoint p);
    void Add(float x, float y) { Add(TFloatPoint(x, y)); }
    // One empty line.
    virtual void ClearPolygon();
    // Appends an empty line.
    virtual void NewLine();
    // Pixels per millimetre of the current transform (1 without one).
    double PixelScale() const;
    const TRasterPolygon& DrawPolygon() const { return FDrawPolygon; }
    const TRasterPolygon& DrawOutline() const { return FDrawOutline; }
    // While true a resize leaves the points alone.
    bool Adjusting() const { return FAdjusting; }
    void SetAdjusting(bool v) { FAdjusting = v; }

    // --- shape overrides ---
    void PaintDIB(TBitmap32& bitmap, const TDeviceContext& device) override;
    void SetDocSize(float width, float height) override;
    void SetTransformMatrix(const TdtpMatrix& m) override;
    // All points in screen pixels, each rounded; lines joined so that the
    // region is their even-odd union.
    std::vector<TFloatPoint> HitRegion() const override;
    void ValidateCurbSizes(float& left, float& top, float& right, float& bottom) const override;
    void Clear() override;
    // The table, then the curbs for the points read.
    void LoadFromXml(TXmlNode node) override;
    // The table's names, and "Drawing" (DrawingUndoText).
    bool SetPropertyByName(const std::string& name, const std::string& value) override;
    static const TShapePropertyTable& Properties();
    const TShapePropertyTable& PropertyTable() const override { return Properties(); }

    // The rectangle and the stored points as one undo text ("Drawing":
    // "left,top,width,height|" and the lines separated by ";", points by " ",
    // x and y by ","). SetDrawingText restores both at once (the points are
    // not scaled by the rectangle's change) and records the inverse; a bad
    // text changes nothing and gives false.
    std::string DrawingUndoText() const;
    bool SetDrawingText(const std::string& text);

protected:
    TRect PaintedArea(const TBitmap32& cache) const override;
    // The points for changing (pending moves applied, bounds forgotten).
    ArrayOfArrayOfFPoint& MutablePoints();
    // Generated points are rebuilt before their next use.
    void PointsOutdated() { FPointsOutdated = true; }
    void EnsurePoints() const;
    void StoreOutlineWidth(float v);
    // The end of a derived class's constructor: its points and curbs (the
    // base's constructor cannot generate them yet).
    void FinishCreate();

    bool FAdjusting = false;
    TRasterPolygon FDrawPolygon;
    TRasterPolygon FDrawOutline;
    bool FIsClosed = true;
    float FOutlineWidth = 0.5f;
    bool FMustUpdate = true;
    uint32_t FFillAlpha = 255;
    TColor FFillColor = 0xFF0000;
    TColor FOutlineColor = 0;
    int FStipplecount = 0;
    float FStippleSize = 2.0f;
    bool FUseFill = true;
    bool FUseOutline = true;
    bool FUseStipple = false;
    bool FStorePoints = false;

private:
    void FlushMove() const;
    static void SavePolygon(const TdtpShape& s, TXmlNode n);
    static void LoadPolygon(TdtpShape& s, TXmlNode n);

    mutable ArrayOfArrayOfFPoint FPts{1};
    // Not yet applied to FPts: the true points are FPts + FPendingMove.
    mutable TFloatPoint FPendingMove;
    mutable TFloatRect FBounds;
    mutable bool FBoundsValid = true;
    mutable bool FAnyPoint = false;
    mutable bool FPointsOutdated = true;
};

class TdtpEllipseShape : public TdtpPolygonShape {
public:
    TdtpEllipseShape();
    const char* ClassName() const override { return "TdtpEllipseShape"; }
    std::unique_ptr<TdtpShape> NewInstance() const override { return std::make_unique<TdtpEllipseShape>(); }
    // 4 n points from the right end, clockwise; n from the quarter arc of
    // the larger side's circumference in pixels.
    void GeneratePoints() override;
};

class TdtpRectangleShape : public TdtpPolygonShape {
public:
    TdtpRectangleShape();
    const char* ClassName() const override { return "TdtpRectangleShape"; }
    std::unique_ptr<TdtpShape> NewInstance() const override { return std::make_unique<TdtpRectangleShape>(); }
    void GeneratePoints() override;
};

class TdtpTriangleShape : public TdtpPolygonShape {
public:
    TdtpTriangleShape();
    const char* ClassName() const override { return "TdtpTriangleShape"; }
    std::unique_ptr<TdtpShape> NewInstance() const override { return std::make_unique<TdtpTriangleShape>(); }
    // The base along the bottom, the apex at the middle of the top.
    void GeneratePoints() override;
};

// Most arms of a star (its points stay far below the rasterizer's budget).
constexpr int kMaxStarArms = 1000;

class TdtpStarShape : public TdtpPolygonShape {
public:
    TdtpStarShape();
    const char* ClassName() const override { return "TdtpStarShape"; }
    std::unique_ptr<TdtpShape> NewInstance() const override { return std::make_unique<TdtpStarShape>(); }

    float StarOuter() const { return FStarOuter; }
    float StarInner() const { return FStarInner; }
    float StarRamiona() const { return FStarRamiona; }
    void SetStarOuter(float v);
    void SetStarInner(float v);
    void SetStarRamiona(float v);
    // 2 n points (n = round(StarRamiona), at most kMaxStarArms): outer radius
    // width / StarOuter, inner radius width / 2 less StarInner percent of it,
    // angle 0 straight down. Nothing (the old points stay) unless all three
    // are above 0.
    void GeneratePoints() override;
    static const TShapePropertyTable& Properties();
    const TShapePropertyTable& PropertyTable() const override { return Properties(); }

protected:
    float FStarOuter = 2.0f;
    float FStarInner = 50.0f;
    float FStarRamiona = 5.0f;
};

class TdtpRoundRectShape : public TdtpPolygonShape {
public:
    TdtpRoundRectShape();
    const char* ClassName() const override { return "TdtpRoundRectShape"; }
    std::unique_ptr<TdtpShape> NewInstance() const override { return std::make_unique<TdtpRoundRectShape>(); }

    float CornerWidth() const { return FCornerWidth; }
    float CornerHeight() const { return FCornerHeight; }
    bool CornerPropertiesArePercentage() const { return FCornerPropertiesArePercentage; }
    void SetCornerWidth(float v);
    void SetCornerHeight(float v);
    void SetCornerPropertiesArePercentage(bool v);
    // Corner radii in millimetres, or percent of the size, at most half of it.
    void GeneratePoints() override;
    static const TShapePropertyTable& Properties();
    const TShapePropertyTable& PropertyTable() const override { return Properties(); }

protected:
    float FCornerWidth = 0;
    float FCornerHeight = 0;
    bool FCornerPropertiesArePercentage = false;
};

// The undo texts of points, and of a rectangle with points
// (TdtpPolygonShape::DrawingUndoText).
std::string PointsToUndoText(const ArrayOfArrayOfFPoint& lines);
std::string DrawingToUndoText(float left, float top, float width, float height, const ArrayOfArrayOfFPoint& lines);

// Registers the polygon family (polygon, rectangle, rounded rectangle,
// ellipse, triangle, star).
void RegisterPolygonShapeClasses();

} // namespace orlenza
