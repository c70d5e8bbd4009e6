#pragma once
// The gradient builder window: a colour bar and an opacity bar of markers
// over a 400 x 50 preview, the current marker's colour, location and
// opacity, and the gradient templates of the "gradients" folders (a picture
// each with its ".qvg" companion). Opened from the gradient inlay with the
// effect's stops; on OK the inlay writes the markers back as one undo step,
// Cancel leaves the effect as it was. The markers' rules live in
// core/gradient_builder.h.
#include "core/gradient_builder.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace orlenza {

class TLanguages;

// One bar of markers.
class TGradBarView : public QWidget {
    Q_OBJECT
public:
    TGradBarView(TGradBar& bar, bool opacity, QWidget* parent = nullptr);
    int Current() const { return FCurrent; }
    void SetCurrent(int i);
    QSize sizeHint() const override;

signals:
    void changed();
    void currentChanged(int index);
    void colorRequested(int index);
    void deleteRequested(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    int BarX(const QPoint& p) const;
    TGradBar& FBar;
    bool FOpacity;
    int FCurrent = 0;
    bool FDragging = false;
};

class TfrmGradBuilder : public QDialog {
    Q_OBJECT
public:
    TfrmGradBuilder(const TLanguages* languages, QWidget* parent = nullptr);

    // The folders whose pictures with a ".qvg" companion are offered as templates.
    void SetTemplateFolders(const QStringList& folders);
    // Where "Save template" starts.
    void SetSaveFolder(const QString& folder) { FSaveFolder = folder; }
    // The markers from an effect (its stops, preset or colours).
    void FillFromEffect(const TdtpGradientEffect& e);
    const TGradBuilderModel& Model() const { return FModel; }
    TGradBuilderModel& Model() { return FModel; }
    // Applies template file i of the list (tests; a click does the same).
    bool ApplyTemplate(const QString& qvgFile);
    // Colour choice (tests set it; else the colour dialog).
    std::function<std::optional<QColor>(const QColor&)> ChooseColor;

private:
    QString Text(const char* constant) const;
    void Changed();
    void ShowCurrent();
    void PickColor(TGradBarView* view, TGradBar& bar, int index);
    void DeleteCurrent(TGradBarView* view, TGradBar& bar);
    void SaveTemplate();
    void FillTemplates();

    const TLanguages* FLanguages;
    TGradBuilderModel FModel;
    TGradBarView* FColorBar = nullptr;
    TGradBarView* FOpacityBar = nullptr;
    QWidget* FPreview = nullptr;
    QPushButton* FColorButton = nullptr;
    QSpinBox* FLocation = nullptr;
    QSpinBox* FOpacity = nullptr;
    QListWidget* FTemplates = nullptr;
    QStringList FTemplateFolders;
    QString FSaveFolder;
    TGradBarView* FActive = nullptr; // the bar whose marker the edits show
    bool FUpdating = false;
};

// Opens the builder on the effect and, on OK, writes its markers into the
// effect as one undo step (colour stops palette). False when cancelled.
bool EditGradientWithBuilder(TdtpGradientEffect& e, const TLanguages* languages, const QStringList& templateFolders,
                             const QString& saveFolder, QWidget* parent);

// The preview of a palette: a w x h picture of the 1024 colours across,
// over a chequered ground where they are translucent.
QImage GradientPreviewImage(const TdtpGradientPalette& palette, int w, int h);

} // namespace orlenza
