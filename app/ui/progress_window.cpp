/*
 * Builds and drives the floating progress window. ShowProgress sets the label and gauge, centres
 * the window over its parent's top-level window the first time it appears, and lets pending paints
 * run while holding back user input. Finish fills the gauge and hides the window half a second
 * later, through a timer owned by the window.
 */
#include "ui/progress_window.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace orlenza {

TfrmProgress::TfrmProgress(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("frmProgress");
    setFixedSize(421, 52);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(8, 4, 8, 6);
    lay->setSpacing(2);
    FLabel = new QLabel(this);
    FGauge = new QProgressBar(this);
    FGauge->setFormat("%p%");
    FGauge->setRange(0, 100);
    lay->addWidget(FLabel);
    lay->addWidget(FGauge);
    setAutoFillBackground(true);
}

void TfrmProgress::ShowProgress(const QString& text, int count, int total) {
    FLabel->setText(text);
    // A total of zero or less becomes 1, so the range never collapses, and count is clamped into
    // that range; ShowProgress("x", 5, 0) shows a full gauge at 1 of 1.
    FGauge->setRange(0, std::max(1, total));
    FGauge->setValue(std::clamp(count, 0, std::max(1, total)));
    if (!isVisible()) {
        if (QWidget* p = parentWidget()) {
            // Centring happens only when the window goes from hidden to shown, so later calls
            // leave it where it is.
            QRect g = p->window()->geometry();
            move(g.center() - QPoint(width() / 2, height() / 2));
        }
        show();
        raise();
    }
    // Let the window paint, but take no user input in the middle of a load or save.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmProgress::Finish() {
    FGauge->setValue(FGauge->maximum());
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QTimer::singleShot(500, this, &QWidget::hide);
}

void TfrmProgress::SetText(const QString& text) { FLabel->setText(text); }
QString TfrmProgress::Text() const { return FLabel->text(); }
int TfrmProgress::Position() const { return FGauge->value(); }
int TfrmProgress::Maximum() const { return FGauge->maximum(); }

} // namespace orlenza
