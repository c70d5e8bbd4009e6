#pragma once
// The retouch workshop: a window over a copy of a photo's picture with the
// red-eye, clone, erase, retouch, restore, hue/saturation/lightness,
// contrast/brightness and paint tools, a zoomable view with a navigator,
// and undo and redo of every step (core/retouch_session.h does the work).
// On OK the edited picture goes back into the photo as one undo step of the
// document; Cancel leaves the photo as it was.
#include "core/retouch_session.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QStackedWidget;

namespace orlenza {

class TLanguages;
class TdtpCropBitmap;

// The tools as the window offers them (the buttons tbtn_1 .. tbtn_8).
enum TWorkshopTool : uint8_t { wtRedEye, wtClone, wtErase, wtRetouch, wtRestore, wtHsl, wtContrast, wtPaint };
// The erase tools.
enum TEraseTool : uint8_t { etMagicWand, etLasso, etBrush, etRectangle, etCircle };

class TfrmRetouch;

// The picture at a zoom, with the pointer's work on it.
class TRetouchView : public QWidget {
    Q_OBJECT
public:
    explicit TRetouchView(TfrmRetouch& owner, QWidget* parent = nullptr);
    void SetZoom(double z); // 0.25 .. 10
    double Zoom() const { return FZoom; }
    // Repaints the part of the view that shows these picture pixels.
    void UpdateImageRect(const TRect& r);
    QPointF ToImage(const QPointF& p) const { return p / FZoom; }
    // The selection outline being drawn (rectangle, ellipse, lasso) or kept.
    void SetOutline(const QPolygonF& outline) {
        FOutline = outline;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    TfrmRetouch& FOwner;
    double FZoom = 1;
    QPolygonF FOutline;
};

class TfrmRetouch : public QDialog {
    Q_OBJECT
public:
    TfrmRetouch(const TBitmap32& picture, const TLanguages* languages, QWidget* parent = nullptr);
    ~TfrmRetouch() override;

    TRetouchSession& Session() { return *FSession; }
    TRetouchView* View() const { return FView; }
    // Presses a tool's button (the photo frame opens the window on one).
    void SelectTool(TWorkshopTool tool);
    TWorkshopTool Tool() const { return FTool; }
    void SetEraseTool(TEraseTool t);
    // The retouch tool of the "Retouch Tools" list (blur .. desaturate).
    void SetRetouchTool(TRetouchTool t);
    TRetouchBrush Brush() const;
    void SetBrush(const TRetouchBrush& b);
    void SetPaintColor(TColor32 c);
    // The window's commands (its buttons).
    void Undo();
    void Redo();
    void ApplyRedEye();
    void ApplySelection();
    void FitToWindow();
    // The rectangle, ellipse, lasso or wand selection, and the red-eye region.
    const TSelection& Selection() const { return FSelection; }
    void SetSelection(TSelection s, const QPolygonF& outline);

    // The pointer on the picture (the view calls these; tests too).
    void PointerDown(QPointF imagePoint, Qt::KeyboardModifiers mods);
    void PointerMove(QPointF imagePoint);
    void PointerUp(QPointF imagePoint);

    // Colour choice (tests set it; else the colour dialog).
    std::function<std::optional<QColor>(const QColor&)> ChooseColor;

protected:
    void keyPressEvent(QKeyEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    QString Text(const char* constant) const;
    QWidget* BuildBrushPanel();
    void ShowPanels();
    void Changed(const TRect& r);
    void UpdateButtons();
    void PreviewColour();
    TDab CurrentDab() const;
    bool IsBrushTool() const;

    const TLanguages* FLanguages;
    std::unique_ptr<TRetouchSession> FSession;
    TWorkshopTool FTool = wtRedEye;
    TEraseTool FEraseTool = etMagicWand;
    TRetouchTool FRetouchTool = rtBlur;
    TColor32 FPaintColor = 0xFF000000u;
    TSelection FSelection;
    QPolygonF FDrawing;
    QPointF FDragStart;
    bool FDragging = false;
    bool FUpdating = false;
    bool FFitted = false;

    TRetouchView* FView = nullptr;
    QScrollArea* FScroll = nullptr;
    QLabel* FNavigator = nullptr;
    QButtonGroup* FTools = nullptr;
    QWidget *FRedEyePanel = nullptr, *FBrushPanel = nullptr, *FSelectionPanel = nullptr, *FHslPanel = nullptr,
            *FContrastPanel = nullptr, *FPaintPanel = nullptr, *FEraseList = nullptr, *FRetouchList = nullptr,
            *FHint = nullptr;
    QSlider *FRadius = nullptr, *FFeather = nullptr, *FOpacity = nullptr, *FTolerance = nullptr,
            *FRedTolerance = nullptr;
    QCheckBox* FContiguous = nullptr;
    QSlider *FHue = nullptr, *FSaturation = nullptr, *FLightness = nullptr, *FContrast = nullptr,
            *FBrightness = nullptr, *FZoom = nullptr;
    QCheckBox* FColorize = nullptr;
    QComboBox *FEraseBox = nullptr, *FRetouchBox = nullptr, *FBlend = nullptr;
    QPushButton *FColorButton = nullptr, *FUndo = nullptr, *FRedo = nullptr;
};

// Opens the workshop on the photo with a tool pressed and, on OK, takes the
// picture back (one undo step). False when cancelled or nothing changed.
bool RetouchPhoto(TdtpCropBitmap& photo, TWorkshopTool tool, const TLanguages* languages, QWidget* parent);

} // namespace orlenza
