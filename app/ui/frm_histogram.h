#pragma once
// The histogram window (TfmHistogram): the colour histogram of a shape as
// four bar series of 256 levels (red, green, blue and grey, each shown by its
// check box) and the "Auto-Levels" switch, which adds a brightness/contrast
// effect stretching the shape's levels (effect shapes only) and takes it off
// again. The window is made once and reused; it follows the focused shape
// while it is open.
#include "base/event.h"
#include "effects/histogram.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QLabel;

namespace orlenza {

class TdtpDocument;
class TdtpEffect;
class TdtpShape;
class TLanguages;

// The chart: the visible series as bars over the 256 levels, scaled to the
// highest count among them.
class THistogramChart : public QWidget {
    Q_OBJECT
public:
    explicit THistogramChart(QWidget* parent = nullptr);
    void SetHistogram(const TColorHistogram& h);
    void SetSeriesVisible(int series, bool on); // 0 red, 1 green, 2 blue, 3 grey
    bool SeriesVisible(int series) const { return FVisible[series]; }
    QSize sizeHint() const override { return {530, 220}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TColorHistogram FHistogram;
    bool FVisible[4] = {true, true, true, true};
};

class TfmHistogram : public QWidget {
    Q_OBJECT
public:
    TfmHistogram(TdtpDocument& doc, const TLanguages& languages, QWidget* parent = nullptr);
    ~TfmHistogram() override;

    // Counts the shape (nullptr: nothing) and shows it; Auto-Levels is
    // offered for effect shapes and shows whether this window's levels
    // effect is on the shape.
    void SetDataFromShape(TdtpShape* shape);
    TdtpShape* Shape() const { return FShape; }
    // Switches the levels effect on or off (one undo step each), then counts
    // again. False when switching on found no contrast to stretch.
    bool AutoLevels(bool on);
    bool AutoLevelsOn() const;
    const TColorHistogram& Histogram() const { return FHistogram; }
    THistogramChart* Chart() const { return FChart; }
    void ApplyLanguage();

private:
    TdtpEffect* LevelsEffect() const;
    void Recount();

    TdtpDocument& FDoc;
    const TLanguages& FLang;
    TdtpShape* FShape = nullptr;
    TdtpEffect* FLevels = nullptr; // the effect Auto-Levels added (compared, never followed when gone)
    TColorHistogram FHistogram;
    THistogramChart* FChart = nullptr;
    QCheckBox* FSeries[4] = {};
    QCheckBox* FAuto = nullptr;
    QLabel* FInfo = nullptr;
    bool FFilling = false;
    std::vector<TSubscription> FSubs;
};

} // namespace orlenza
