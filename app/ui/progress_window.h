#pragma once
// The progress window of loads, saves and creations: a borderless window
// that stays on top, with a label and a gauge.
#include <QWidget>

class QLabel;
class QProgressBar;

namespace orlenza {

class TfrmProgress : public QWidget {
    Q_OBJECT
public:
    explicit TfrmProgress(QWidget* parent = nullptr);
    // Shows the window (centred over its parent) with a text and the gauge at
    // count of total; repaints at once.
    void ShowProgress(const QString& text, int count, int total);
    // Fills the gauge, then hides after 500 milliseconds.
    void Finish();
    void SetText(const QString& text);
    QString Text() const;
    int Position() const;
    int Maximum() const;

private:
    QLabel* FLabel;
    QProgressBar* FGauge;
};

} // namespace orlenza
