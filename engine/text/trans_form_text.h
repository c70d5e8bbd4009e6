#pragma once
// Transformed texts: the whole text is rendered once into one polygon in
// millimetres (16.16 fixed point), handed to a transform, and kept until the
// text or a parameter changes; painting only maps the stored polygon, so
// zooming and printing do not rebuild it.
//   TdtpCurvedText      text on a circular arc (points bent, or each glyph
//                       moved and turned as a whole)
//   TdtpWavyText        two sine waves: Y displaced by X, X by Y
//   TdtpProjectiveText  text mapped into a free quadrilateral
// Arithmetic that can leave 32 bits is done in 64 bits, and points whose
// results fall outside the fixed-point range are left out, not wrapped.
#include "text/polygon_text.h"

#include <array>
#include <utility>
#include <vector>

namespace orlenza {

enum TTransformMethod : uint8_t { tmPoints = 0, tmGlyphs = 1 };

// A 3 x 3 fixed-point matrix; each new step applies after the present ones.
class TFixedTransform {
public:
    TFixedTransform() { Clear(); }
    void Clear();
    // False when the result does not fit 16.16.
    bool TransformPoint(TFixedPoint& p) const;
    void Translate(TFixed dx, TFixed dy);
    void Rotate(TFixed cx, TFixed cy, double angle);
    int64_t M[3][3];

private:
    void Multiply(const int64_t a[3][3]);
};

class TdtpTransFormText : public TdtpPolygonText {
public:
    TdtpTransFormText();
    const char* ClassName() const override { return "TdtpTransFormText"; }
    std::unique_ptr<TdtpShape> NewInstance() const override { return std::make_unique<TdtpTransFormText>(); }

    TTransformMethod TransformMethod() const { return FTransformMethod; }
    void SetTransformMethod(TTransformMethod value);
    bool BreakupPolygon() const { return FBreakupPolygon; }
    bool ScaleToTransform() const { return FScaleToTransform; }
    double PolyWidth() const { return FPolyWidth; }
    double PolyHeight() const { return FPolyHeight; }
    const TdtpGlyphPlacementList& Glyphs() const { return FGlyphs; }
    // The stored polygon, millimetres in 16.16.
    const TArrayOfArrayOfFixedPoint& TextPolygon() const { return FTextPoly; }

    void SetupRenderer(TdtpFontRenderer& r) override;
    virtual void ApplyTransform(TFixed /*polyWidth*/, TFixed /*polyHeight*/) {}
    virtual void BuildTextPolygon();

    void PrepareMeasuring() override;
    float LineSpacing() override;
    void MeasureText(int start, int count, float& width, float& height) override;
    void SpanCaretPositions(int spanIndex) override;
    void PaintDIB(TBitmap32& bitmap, const TDeviceContext& device) override;

    static const TShapePropertyTable& Properties();
    const TShapePropertyTable& PropertyTable() const override { return Properties(); }

protected:
    void AfterTextLoaded() override;
    void SetTransformMethodInt(int v) { SetTransformMethod(v == 1 ? tmGlyphs : tmPoints); }

    TTransformMethod FTransformMethod = tmPoints;
    bool FBreakupPolygon = false;
    bool FScaleToTransform = false;
    double FPolyWidth = 0, FPolyHeight = 0;
    TdtpGlyphPlacementList FGlyphs;
    TArrayOfArrayOfFixedPoint FTextPoly;
};

class TdtpCurvedText : public TdtpTransFormText {
public:
    TdtpCurvedText();
    const char* ClassName() const override { return "TdtpCurvedText"; }
    std::unique_ptr<TdtpShape> NewInstance() const override { return std::make_unique<TdtpCurvedText>(); }
    float CurveAngle() const { return FCurveAngle; }
    void SetCurveAngle(float value);
    void ApplyTransform(TFixed w, TFixed h) override;
    static const TShapePropertyTable& Properties();
    const TShapePropertyTable& PropertyTable() const override { return Properties(); }

protected:
    float FCurveAngle = 0;
};

class TdtpWavyText;

// One sine wave of a wavy text (millimetres); setting a value lays the text
// out again (not undoable).
class TWaveTransform {
public:
    explicit TWaveTransform(TdtpWavyText* parent) : FParent(parent) {}
    float WaveLength() const { return FWaveLength; }
    float WaveShift() const { return FWaveShift; }
    float Amplitude() const { return FAmplitude; }
    void SetWaveLength(float v);
    void SetWaveShift(float v);
    void SetAmplitude(float v);
    bool Active() const { return FWaveLength > 0 && FAmplitude != 0; }
    void SaveToXml(TXmlNode node) const;
    void LoadFromXml(TXmlNode node);

private:
    void Changed();
    TdtpWavyText* FParent;
    float FWaveLength = 0, FWaveShift = 0, FAmplitude = 0;
};

class TdtpWavyText : public TdtpTransFormText {
public:
    TdtpWavyText();
    const char* ClassName() const override { return "TdtpWavyText"; }
    std::unique_ptr<TdtpShape> NewInstance() const override { return std::make_unique<TdtpWavyText>(); }
    TWaveTransform& WaveY() { return FWaveY; }
    TWaveTransform& WaveX() { return FWaveX; }
    void ApplyTransform(TFixed w, TFixed h) override;
    static const TShapePropertyTable& Properties();
    const TShapePropertyTable& PropertyTable() const override { return Properties(); }

private:
    TWaveTransform FWaveY{this};
    TWaveTransform FWaveX{this};
};

class TdtpProjectiveText : public TdtpTransFormText {
public:
    TdtpProjectiveText();
    const char* ClassName() const override { return "TdtpProjectiveText"; }
    std::unique_ptr<TdtpShape> NewInstance() const override { return std::make_unique<TdtpProjectiveText>(); }
    // Corners in shape millimetres: top-left, top-right, bottom-left,
    // bottom-right.
    const std::array<TFloatPoint, 4>& Points() const { return FPoints; }
    int PointCount() const { return FPointCount; }
    void SetPoints(const std::array<TFloatPoint, 4>& p);
    // Moves one corner (a handle drag, shape millimetres), normalises the
    // corners and reports the change.
    void MoveCorner(int index, TFloatPoint p);
    virtual void NormalizeCorners();
    // The corners with the rectangle and the font height they go with, as
    // one undo text ("x,y x,y x,y x,y;left,top,width,height;font height"):
    // a corner drag changes all of them at once, and undo must restore the
    // very same quadrilateral.
    std::string CornersUndoText() const;
    // "Corners" applies such a text; other names go to the base.
    bool SetPropertyByName(const std::string& name, const std::string& value) override;

    // The handles a selected projective text shows instead of the block
    // handles (shape millimetres): 0 to 3 on the corners (htPoint; a drag
    // of handle i is MoveCorner(i, ...)), 4 the rotation handle beside the
    // middle of the right edge, 3 % of the width out; and the drag lines
    // joining the corners around the quadrilateral (0-1, 1-3, 3-2, 2-0).
    // Nothing without four corners.
    struct THandleRecord {
        THitTestInfo HitTest = htNone;
        TFloatPoint Pos;
    };
    void HandleRecords(std::vector<THandleRecord>& handles, std::vector<std::pair<int, int>>& dragLines) const;

    double GetFontHeight() const override;
    void SetFontHeight(double value) override;
    void SetDocSize(float width, float height) override;
    void ApplyTransform(TFixed w, TFixed h) override;
    static const TShapePropertyTable& Properties();
    const TShapePropertyTable& PropertyTable() const override { return Properties(); }

private:
    std::array<TFloatPoint, 4> FPoints{};
    int FPointCount = 4;
};

} // namespace orlenza
