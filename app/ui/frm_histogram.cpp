/*
 * Shows a shape's colour counts as a bar chart and switches a levels effect on and off for it.
 * THistogramChart keeps its own copy of a TColorHistogram and draws each visible series as
 * translucent bars. TfmHistogram owns the chart and the check boxes, and follows the document's
 * destroy, selection and change events to recount the shape it shows. Recount is the one path that
 * refreshes the counts, the chart, the Auto-Levels box and the info line. FFilling is set around
 * every programmatic update so the box's toggled handler and the shape-changed callback do not run
 * AutoLevels or Recount again. FLevels is only ever compared with the shape's effect list, never
 * dereferenced on its own.
 */
#include "frm_histogram.h"

#include "core/document.h"
#include "core/language.h"
#include "effects/effect_shape.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace orlenza {

namespace {
// Maps a series index to its count array: 0 red, 1 green, 2 blue; any other index, negative ones
// included, falls to grey, so callers keep to 0..3.
const std::array<int64_t, 256>& Series(const TColorHistogram& h, int i) {
    switch (i) {
    case 0: return h.Red;
    case 1: return h.Green;
    case 2: return h.Blue;
    default: return h.Grey;
    }
}
// Same order as Series; the alpha of 150 or 170 lets overlapping series show through each other.
const QColor kSeriesColors[4] = {QColor(220, 40, 40, 150), QColor(40, 170, 40, 150), QColor(40, 70, 220, 150),
                                 QColor(90, 90, 90, 170)};
} // namespace

// ---------------------------------------------------------------- chart

THistogramChart::THistogramChart(QWidget* parent) : QWidget(parent) {
    setObjectName("Chart1");
    setMinimumSize(280, 140);
}

void THistogramChart::SetHistogram(const TColorHistogram& h) {
    FHistogram = h;
    update();
}

// An index outside 0..3 is ignored, so FVisible is never written out of bounds.
void THistogramChart::SetSeriesVisible(int series, bool on) {
    if (series < 0 || series > 3) return;
    FVisible[series] = on;
    update();
}

// The scale is the highest count among the visible series only, so hiding a tall series stretches
// the others to the full height.
void THistogramChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QRectF area = QRectF(rect()).adjusted(6, 6, -6, -6);
    p.setPen(QColor(200, 200, 200));
    p.drawRect(area);
    int64_t top = 0;
    for (int s = 0; s < 4; ++s)
        if (FVisible[s])
            for (int64_t c : Series(FHistogram, s)) top = std::max(top, c);
    // With no series visible, or all counts zero, only the frame is drawn; returning here also
    // keeps the division by top from being a division by zero.
    if (top <= 0) return;
    // Each of the 256 levels gets an equal slice of the width: a 512 px wide area gives 2 px per
    // level. Below 256 px the bars are still drawn at least 1 px wide.
    const double w = area.width() / 256.0;
    p.setPen(Qt::NoPen);
    for (int s = 0; s < 4; ++s) {
        if (!FVisible[s]) continue;
        p.setBrush(kSeriesColors[s]);
        const auto& counts = Series(FHistogram, s);
        for (int v = 0; v < 256; ++v) {
            if (counts[v] <= 0) continue;
            // The bar height is proportional to the top count: a count equal to top fills the
            // whole height, half of top fills half of it.
            const double h = area.height() * double(counts[v]) / double(top);
            p.drawRect(QRectF(area.left() + v * w, area.bottom() - h, std::max(w, 1.0), h));
        }
    }
}

// ---------------------------------------------------------------- window

TfmHistogram::TfmHistogram(TdtpDocument& doc, const TLanguages& languages, QWidget* parent)
    : QWidget(parent, Qt::Tool), FDoc(doc), FLang(languages) {
    setObjectName("fmHistogram");
    auto* col = new QVBoxLayout(this);
    FChart = new THistogramChart(this);
    col->addWidget(FChart, 1);
    auto* row = new QHBoxLayout;
    col->addLayout(row);
    const char* names[4] = {"cbRed", "cbGreen", "cbBlue", "cbGray"};
    for (int i = 0; i < 4; ++i) {
        FSeries[i] = new QCheckBox(this);
        FSeries[i]->setObjectName(names[i]);
        FSeries[i]->setChecked(true);
        row->addWidget(FSeries[i]);
        connect(FSeries[i], &QCheckBox::toggled, this, [this, i](bool on) { FChart->SetSeriesVisible(i, on); });
    }
    row->addStretch(1);
    FAuto = new QCheckBox(this);
    FAuto->setObjectName("cbAutoLevels");
    row->addWidget(FAuto);
    // When AutoLevels fails, the box is unticked with FFilling set, so this handler returns at
    // once and does not call AutoLevels(false) for a change the user never made.
    connect(FAuto, &QCheckBox::toggled, this, [this](bool on) {
        if (FFilling) return;
        if (!AutoLevels(on)) {
            FFilling = true;
            FAuto->setChecked(false);
            FFilling = false;
        }
    });
    FInfo = new QLabel(this);
    FInfo->setObjectName("lblInfo");
    col->addWidget(FInfo);
    ApplyLanguage();
    resize(560, 320);

    // A shape that goes away is no longer shown; the window follows the
    // focused shape and the changes of the one it shows.
    FSubs.push_back(FDoc.OnShapeDestroy.Subscribe([this](TdtpShape* s) {
        if (s == FShape) {
            FShape = nullptr;
            FLevels = nullptr;
        }
    }));
    FSubs.push_back(FDoc.OnSelectionChanged.Subscribe([this] {
        // A hidden window neither follows the selection nor recounts; SetDataFromShape has to be
        // called again when it is shown.
        if (isVisible() && FDoc.FocusedShape() != FShape) SetDataFromShape(FDoc.FocusedShape());
    }));
    FSubs.push_back(FDoc.OnShapeChanged.Subscribe([this](TdtpShape* s) {
        // FFilling filters out the changes made by AutoLevels itself, which calls Recount once
        // when it is done.
        if (isVisible() && s && s == FShape && !FFilling) Recount();
    }));
}

TfmHistogram::~TfmHistogram() = default;

void TfmHistogram::ApplyLanguage() {
    const char* texts[4] = {"histRed", "histGreen", "histBlue", "histGrayscale"};
    for (int i = 0; i < 4; ++i) FSeries[i]->setText(FLang.QText(texts[i]));
    FAuto->setText(FLang.QText("histAutoLevels"));
    setWindowTitle(FLang.QText("histCaption"));
}

// FLevels counts only while it is still in the shape's effect list, so an effect removed some
// other way reads as off and is never touched through the stale pointer.
TdtpEffect* TfmHistogram::LevelsEffect() const {
    auto* s = dynamic_cast<TdtpEffectShape*>(FShape);
    if (!s || !FLevels) return nullptr;
    for (const auto& e : s->EffectList())
        if (e.get() == FLevels) return e.get();
    return nullptr;
}

bool TfmHistogram::AutoLevelsOn() const { return LevelsEffect() != nullptr; }

void TfmHistogram::SetDataFromShape(TdtpShape* shape) {
    // Another shape forgets the levels effect; the same shape keeps it, so its box stays ticked
    // after a recount.
    if (shape != FShape) FLevels = nullptr;
    FShape = shape;
    Recount();
}

void TfmHistogram::Recount() {
    // FFilling is set while the box is re-ticked, so its toggled handler returns at once instead
    // of adding or removing the effect.
    FFilling = true;
    FHistogram = FShape ? ShapeColorHistogram(*FShape) : TColorHistogram();
    FChart->SetHistogram(FHistogram);
    FAuto->setEnabled(dynamic_cast<TdtpEffectShape*>(FShape) != nullptr);
    FAuto->setChecked(AutoLevelsOn());
    FInfo->setText(FShape ? QString() : FLang.QText("histNoShape"));
    FFilling = false;
}

// Not an effect shape: false and nothing changes. Switching on when the effect is already there,
// or off when it is not, succeeds without change. An exception from adding or removing becomes a
// failure.
bool TfmHistogram::AutoLevels(bool on) {
    auto* s = dynamic_cast<TdtpEffectShape*>(FShape);
    if (!s) return false;
    bool done = true;
    FFilling = true;
    try {
        if (on && !LevelsEffect()) {
            FLevels = AddHistogramLevels(*s, FHistogram);
            // A null result from AddHistogramLevels counts as failure.
            done = FLevels != nullptr;
        } else if (!on) {
            if (TdtpEffect* e = LevelsEffect()) s->EffectRemove(e);
            FLevels = nullptr;
        }
    } catch (const std::exception&) {
        done = false;
    }
    FFilling = false;
    Recount();
    // Set after Recount, which would otherwise overwrite the info line with an empty text for a
    // present shape.
    if (!done) FInfo->setText(FLang.QText("histFlat"));
    return done;
}

} // namespace orlenza
