/*
 * A QDoubleSpinBox that reports edits only through applied. Enter (unless the field is blank), the
 * arrow and page keys and the spin buttons emit it, and signals are blocked around each internal
 * setValue, interpretText and focus-out. Keys are reported to FGate, whose Typing state decides at
 * focus-out whether OnRevert is asked to restore the shown value.
 */
#include "ui/number_edit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

namespace orlenza {

TNumberEdit::TNumberEdit(QWidget* parent) : QDoubleSpinBox(parent) {
    setKeyboardTracking(false);
    setAccelerated(true);
}

void TNumberEdit::SetVariousAllowed(bool on) {
    FVariousAllowed = on;
    // Qt shows the special text whenever the value equals minimum(), so a single space blanks the
    // field at the minimum.
    setSpecialValueText(on ? QStringLiteral(" ") : QString());
}

void TNumberEdit::Show(std::optional<double> value) {
    QSignalBlocker block(this);
    FGate.Reset();
    FVarious = !value.has_value() && FVariousAllowed;
    if (!value) setValue(minimum()); // with "various" allowed: the empty special text
    else setValue(*value);
}

void TNumberEdit::stepBy(int steps) {
    if (FVarious) return; // no value to step from
    FGate.KeyPress(TNumericEditGate::nkUp);
    // Clamped here because stepEnabled never disables a direction; e.g. value 9.5, maximum 10,
    // Step 1: one step up gives 10.
    const double v = std::clamp(value() + steps * Step(), minimum(), maximum());
    {
        QSignalBlocker block(this);
        setValue(v);
    }
    emit applied(value());
}

void TNumberEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        {
            QSignalBlocker block(this);
            // Commits the typed text to value() without emitting valueChanged.
            interpretText();
        }
        FGate.KeyPress(TNumericEditGate::nkEnter);
        const bool emptied = lineEdit()->text().trimmed().isEmpty();
        // A blank text, or the minimum standing for "various", is not applied; OnRevert is asked
        // to put the value back instead.
        if (!emptied && !(FVariousAllowed && value() == minimum())) {
            FVarious = false;
            emit applied(value());
        } else if (OnRevert) {
            OnRevert();
        }
        event->accept();
        return;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        QDoubleSpinBox::keyPressEvent(event); // steps through stepBy
        return;
    }
    if (key != Qt::Key_Tab && key != Qt::Key_Backtab && key != Qt::Key_Escape && !event->text().isEmpty())
        FGate.KeyPress(TNumericEditGate::nkOther);
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) FGate.KeyPress(TNumericEditGate::nkOther);
    QDoubleSpinBox::keyPressEvent(event);
}

void TNumberEdit::focusOutEvent(QFocusEvent* event) {
    const bool typed = FGate.Typing();
    {
        QSignalBlocker block(this);
        QDoubleSpinBox::focusOutEvent(event);
    }
    // Typed text is not applied by leaving; the field shows the shape's value again.
    if (typed) {
        FGate.Reset();
        if (OnRevert) OnRevert();
    }
}

} // namespace orlenza
