#pragma once
// Freehand drawings: TdtpFreehandShape records mouse strokes as open
// poly-lines, one line per stroke, drawn with the polygon shape's outline.
// While it is edited in place (TdtpDocument::EditShape) the viewer hands it
// the mouse and keys:
//   press      starts a stroke (the right button ends editing, keeping it)
//   move       adds the pointer's position once it is 0.5 mm from the last
//   release    ends the stroke; with AutoRestart another may follow,
//              otherwise editing ends, keeping the drawing
//   Enter, Tab, F2 (and code 43)   end editing, keeping the drawing
//   Space      closes the lines and ends editing, keeping the drawing
//   Esc (and code 3)   ends editing, dropping the strokes of this edit: a
//              drawing begun by it goes away, an earlier one is as it was
// The rectangle follows the strokes as they grow (kept incrementally: a
// stroke of n points costs linear time), and the screen is only invalidated
// per point, so renders merge into the next paint. A kept edit is one undo
// step (points and rectangle together); a drawing begun by the edit is
// undone with its insertion.
#include "shapes/polygon_shape.h"

#include <memory>

namespace orlenza {

class TdtpFreehandShape : public TdtpPolygonShape {
public:
    TdtpFreehandShape();

    const char* ClassName() const override { return "TdtpFreehandShape"; }
    std::unique_ptr<TdtpShape> NewInstance() const override { return std::make_unique<TdtpFreehandShape>(); }

    bool AutoRestart() const { return FAutoRestart; }
    void SetAutoRestart(bool v) { FAutoRestart = v; }
    bool Recording() const { return FRecording; }
    TFloatPoint LastPos() const { return FLastPos; }

    // In-place editing: the strokes at its start are remembered for Esc.
    void Edit() override;
    void EditClose(bool accept) override;
    void MouseDown(const TdtpMouseEvent& e) override;
    void MouseMove(const TdtpMouseEvent& e) override;
    void MouseUp(const TdtpMouseEvent& e) override;
    void KeyDown(const TdtpKeyEvent& e) override;
    // A last line of fewer than 2 points is emptied and reused.
    void NewLine() override;
    // The points are the drawing's own data.
    void GeneratePoints() override {}
    // "AutoRestart" after the polygon's elements (false when missing).
    static const TShapePropertyTable& Properties();
    const TShapePropertyTable& PropertyTable() const override { return Properties(); }

    // Recording outside the viewer (and by the tests): the shape's own
    // millimetres of a view position, and one recorded point.
    TFloatPoint EventPosition(const TdtpMouseEvent& e) const;
    void RecordPoint(TFloatPoint p);

private:
    void EndEditing(bool accept);

    bool FAutoRestart = true;
    TFloatPoint FLastPos;
    bool FRecording = false;
    // The state when editing began, for Esc and for the undo step.
    bool FEditing = false;
    bool FBegunByEdit = false;
    ArrayOfArrayOfFPoint FEditPoints;
    struct {
        float Left = 0, Top = 0, Width = 0, Height = 0;
    } FEditBounds;
    bool FEditClosed = false;
};

// Registers TdtpFreehandShape.
void RegisterFreehandShapeClasses();

} // namespace orlenza
