/*
 * Builds the colour-adjust dialog: a reduced copy of the picture on the left and eight sliders on
 * the right, each tied to one field of a TColorAdjust. Every slider change calls UpdatePreview,
 * which reads all eight sliders back through Values, turns them into a filter script and runs its
 * steps on a fresh copy of the small picture. SetValues writes the sliders with their signals
 * blocked and then redraws once, so the start values and Reset cost one redraw instead of eight.
 */
#include "ui/frm_color_adjust.h"

#include "core/language.h"
#include "effects/filter_script.h"
#include "raster/resample.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace orlenza {

namespace {

// Side of the square preview label in pixels; the picture is shrunk to fit inside it and never
// enlarged.
constexpr int kPreviewSize = 360;

// One slider row: its object name, the language key of its caption, and its range.
struct TRow {
    const char* Name;
    const char* Caption;
    int Lo, Hi;
};
// The row order must match the field order in Values and SetValues, since all three are walked by
// the same index 0..7.
const TRow kRows[8] = {
    {"trbContrast", "rdwContrastValue", -100, 100}, {"trbBrightness", "rdwBrightness", -100, 100},
    {"trbHue", "rdwHue", -180, 180},                {"trbSaturation", "rdwSaturation", -100, 100},
    {"trbLightness", "rdwLuminance", -100, 100},    {"trbRed", "cadRed", -100, 100},
    {"trbGreen", "cadGreen", -100, 100},            {"trbBlue", "cadBlue", -100, 100},
};

} // namespace

TfrmColorAdjust::TfrmColorAdjust(const TBitmap32& picture, const TColorAdjust& start, const TLanguages* languages,
                                 QWidget* parent)
    : QDialog(parent), FLanguages(languages) {
    setObjectName("TfrmColorAdjust");
    // Without languages the key itself is shown as the text.
    auto text = [this](const char* k) { return FLanguages ? FLanguages->QText(k) : QString::fromLatin1(k); };
    setWindowTitle(text("cadCaption"));
    // The preview works on a small copy: every slider step redraws it at once.
    if (!picture.Empty()) {
        // The factor is capped at 1 so small pictures keep their size; e.g. a 1440×960 picture
        // gives 360/1440 = 0.25 and a 360×240 preview. Each side is kept at 1 pixel or more.
        const double f = std::min(1.0, double(kPreviewSize) / std::max(picture.Width(), picture.Height()));
        FSmall.SetSize(std::max(1, int(picture.Width() * f)), std::max(1, int(picture.Height() * f)));
        ResampleBitmap(picture, FSmall, sfLinear);
    }
    auto* layout = new QHBoxLayout(this);
    FPreview = new QLabel(this);
    FPreview->setObjectName("Preview");
    FPreview->setFixedSize(kPreviewSize, kPreviewSize);
    FPreview->setAlignment(Qt::AlignCenter);
    layout->addWidget(FPreview);
    auto* right = new QVBoxLayout;
    auto* form = new QFormLayout;
    for (int i = 0; i < 8; ++i) {
        auto* s = new QSlider(Qt::Horizontal, this);
        s->setObjectName(kRows[i].Name);
        s->setRange(kRows[i].Lo, kRows[i].Hi);
        s->setMinimumWidth(200);
        form->addRow(text(kRows[i].Caption), s);
        FSliders[i] = s;
        connect(s, &QSlider::valueChanged, this, &TfrmColorAdjust::UpdatePreview);
    }
    right->addLayout(form);
    auto* reset = new QPushButton(text("cadReset"), this);
    reset->setObjectName("btnReset");
    connect(reset, &QPushButton::clicked, this, [this] { SetValues(TColorAdjust()); });
    right->addWidget(reset);
    right->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(text("strBtnOk"));
    buttons->button(QDialogButtonBox::Cancel)->setText(text("strBtnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    right->addWidget(buttons);
    layout->addLayout(right);
    SetValues(start);
}

TColorAdjust TfrmColorAdjust::Values() const {
    TColorAdjust a;
    int* fields[8] = {&a.Contrast, &a.Brightness, &a.Hue, &a.Saturation, &a.Lightness, &a.Red, &a.Green, &a.Blue};
    for (int i = 0; i < 8; ++i) *fields[i] = FSliders[i]->value();
    return a;
}

void TfrmColorAdjust::SetValues(const TColorAdjust& a) {
    const int values[8] = {a.Contrast, a.Brightness, a.Hue, a.Saturation, a.Lightness, a.Red, a.Green, a.Blue};
    for (int i = 0; i < 8; ++i) {
        const QSignalBlocker block(FSliders[i]);
        FSliders[i]->setValue(values[i]);
    }
    UpdatePreview();
}

void TfrmColorAdjust::UpdatePreview() {
    if (FSmall.Empty()) return;
    // Starting from FSmall on every call keeps the adjustments from piling up across slider steps.
    TBitmap32 b(FSmall);
    for (const TFilterStep& step : ParseFilterScript(ColorAdjustScript(Values()), b.Width())) ApplyFilterStep(b, step);
    // The QImage only wraps b's pixels; copy() below detaches it before b is destroyed at the end
    // of the method.
    const QImage img(reinterpret_cast<const uchar*>(b.Bits()), b.Width(), b.Height(), b.Width() * 4,
                     QImage::Format_ARGB32);
    FPreview->setPixmap(QPixmap::fromImage(img.copy()));
}

} // namespace orlenza
