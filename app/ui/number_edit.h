#pragma once
// A number editor for the property frames. Typing does not apply each
// keystroke: the value is applied by Enter, by the arrow keys and by the
// spin buttons (which step by the frame's own step, not the spin box's),
// never by leaving the field with typed text; leaving then puts the
// shape's value back, so the field never shows a value the shape does not
// have. An editor can show "various" (empty) when the selected shapes differ.
#include "core/property_model.h"

#include <QDoubleSpinBox>

#include <functional>

namespace orlenza {

class TNumberEdit : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit TNumberEdit(QWidget* parent = nullptr);

    // Lets the editor show "various": its minimum then stands for the empty
    // field, so the minimum must be a value no shape takes.
    void SetVariousAllowed(bool on);
    // Shows a value (nothing: "various", an empty field), without applying.
    void Show(std::optional<double> value);
    bool Various() const { return FVarious; }
    // The step of the arrow keys and spin buttons (0: the spin box's single step).
    void SetStep(double step) { FStep = step; }
    double Step() const { return FStep > 0 ? FStep : singleStep(); }
    // Asked for the value to put back after typed text was left unapplied.
    std::function<void()> OnRevert;

    void stepBy(int steps) override;

signals:
    // The user applied a value (Enter, arrows, spin buttons).
    void applied(double value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

private:
    TNumericEditGate FGate;
    double FStep = 0;
    bool FVarious = false;
    bool FVariousAllowed = false;
};

} // namespace orlenza
