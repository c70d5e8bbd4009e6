#pragma once
// The editing side panel: the "Shape" tab with the property frame of the
// focused shape's class and the "Effect" tab with its effect frame. A frame
// reads its controls from the first target (the focused shape) and writes
// every change into every selected shape of the class the control concerns,
// as one undo step (core/property_model.h). The frames are refilled when the
// selection or the document changes, and made anew when the focused shape's
// frame class changes (core/action_rules.h chooses it).
#include "core/display_units.h"
#include "core/property_model.h"

#include <QStringList>
#include <QTabWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/event.h"

class QAction;
class QCheckBox;
class QColor;
class QFormLayout;
class QLabel;
class QScrollArea;
class QSlider;
class QVBoxLayout;
class QStackedWidget;
class QToolButton;

namespace orlenza {

class TdtpDocument;
class TdtpEffect;
class TdtpShape;
class TLanguages;
class TNumberEdit;
class TEffectFrame;
class TEffectsView;

// What every frame works with.
struct TFrameContext {
    TdtpDocument* Document = nullptr;
    const TLanguages* Languages = nullptr;
    TDisplayUnits Units = DisplayUnitsFor(duMillimetres);
    // Colour choice (tests set it; else the colour dialog): the chosen
    // colour, or nothing when cancelled.
    std::function<std::optional<QColor>(const QColor& current)> ChooseColor;
    // What new texts and polygons take (changed by the frames' controls).
    TTextDefaults TextDefaults;
    TPolygonDefaults PolygonDefaults;
    // A picture file for an effect (tests set it; else the open dialog): "" when cancelled.
    std::function<QString(const QString& title)> ChooseImageFile;
    // Where the saving commands start and the picture a photo's style is
    // shown on (SetFolders fills them).
    QString StylesDir, TextFxDir;
    std::string SampleImage;
    // The file a style or text effect is saved to (tests set it; else the
    // save dialog): "" when cancelled.
    std::function<QString(bool textEffect, const QString& folder)> ChooseSaveFile;
    // The window's crop dialog for a photo (none: the frame offers no crop button).
    std::function<void(TdtpShape*)> EditPhoto;
    // A failure the user should see (tests set it; else a message box).
    std::function<void(const QString& text)> ShowError;
    // The windows an inlay opens on its effect (core/inlay_controls.h names
    // them); tests set it, else the gradient builder and the template file
    // dialogs. True when the window changed the effect.
    std::function<bool(const std::string& dialog, TdtpEffect& effect)> EffectDialog;
    // Where gradient templates are offered from and saved to.
    QStringList GradientDirs;
    QString GradientSaveDir;
    bool OpenEffectDialog(const std::string& dialog, TdtpEffect& effect, QWidget* parent) const;
    QString Text(const char* constant) const;
    std::vector<TdtpShape*> Targets() const;
    QString PickImageFile(const QString& title, QWidget* parent) const;
    void Error(const QString& text, QWidget* parent) const;
    std::optional<QColor> PickColor(const QColor& current, QWidget* parent) const;
};

// A colour button: shows its colour, asks for a new one when clicked.
class TColorButton;

// The shape frame: the geometry of every shape, then the controls of the
// focused shape's class.
class TShapeFrame : public QWidget {
    Q_OBJECT
public:
    TShapeFrame(const std::string& frameClass, std::shared_ptr<TFrameContext> context, QWidget* parent = nullptr);
    ~TShapeFrame() override;
    const std::string& FrameClass() const { return FFrameClass; }
    // Fills the controls from the targets (nothing is applied meanwhile).
    void UpdateControls();
    // True while the frame writes into the shapes or a slider is dragged
    // (the panel does not refill it then).
    bool Busy() const { return FApplying > 0 || FDrag.Active(); }
    TNumberEdit* Edit(TGeometryField field) const;

private:
    void BuildGeometry(QVBoxLayout* layout);
    void BuildClassControls(QVBoxLayout* layout);
    void ApplyField(TGeometryField field, double value);
    // The frames' pattern: fn on every target that is a T, one undo step.
    template <class T>
    void Apply(const std::function<void(T&)>& fn);
    // A track bar over every target of a class with one undo step per drag.
    QSlider* AddSlider(QFormLayout* form, const char* name, const QString& caption, int lo, int hi,
                       std::function<double()> read, std::function<void(double)> write, QLabel* label = nullptr);
    void AddUpdater(std::function<void()> fn) { FUpdaters.push_back(std::move(fn)); }

    std::string FFrameClass;
    std::shared_ptr<TFrameContext> FContext;
    QLabel* FTitle = nullptr;
    QWidget* FGeometry = nullptr;
    TNumberEdit* FEdits[5] = {};
    QSlider* FAlpha = nullptr;
    QLabel* FAlphaLabel = nullptr;
    std::vector<std::function<void()>> FUpdaters;
    std::vector<std::shared_ptr<void>> FKeep;
    TSliderDrag FDrag;
    bool FUpdating = false;
    int FApplying = 0;
};

// Deletes a frame's child widgets while the frame is still whole (their
// last events may reach the frame's handlers).
void DeleteChildWidgets(QWidget* frame);

class TPropertyPanel : public QTabWidget {
    Q_OBJECT
public:
    TPropertyPanel(TdtpDocument& doc, const TLanguages& languages, QWidget* parent = nullptr);
    ~TPropertyPanel() override;

    // The program's folders: where styles and text effects are saved, the
    // sample picture of style previews.
    void SetFolders(const struct TAppFolders& folders);
    // The saving commands: the focused shape's effects as a style (".qvs")
    // or a text effect (".tfx"); false when cancelled or failed (shown).
    bool SaveStyleFile(bool textEffect);
    // The retouch workshop on the one selected photo (the Tools menu's
    // command); true when its picture changed.
    bool RetouchFocused();
    // The display unit of the length editors.
    void SetUnits(const TDisplayUnits& units);
    // Chooses the frames for the focused shape (made anew when their class
    // changes) and refills them.
    void UpdateFrames();
    // The texts of the tabs after a change of language.
    void ApplyLanguage();
    // The Effect tab with the effect frame ("Advanced").
    void ShowEffectTab();
    // The Effect tab with the effects view of ready-made styles.
    void ShowEffectsView();
    bool EffectsViewShown() const;
    TEffectsView* EffectsView() const { return FEffectsView; }

    TShapeFrame* ShapeFrame() const { return FShapeFrame; }
    TEffectFrame* EffectFrame() const { return FEffectFrame; }
    TFrameContext& Context() { return *FContext; }
    // The two saving commands of the effect frame ("acSaveStyle",
    // "acSaveTextFx"); the window registers them with its command rules.
    QAction* SaveStyleAction() const { return FSaveStyle; }
    QAction* SaveTextFxAction() const { return FSaveTextFx; }

signals:
    // A shape got the focus while none had it (the window brings the panel forward).
    void framesShown();
    // A picture of the effects view was double-clicked: its style (or
    // objects file, for the kind "objects") is to be applied.
    void effectActivated(const QString& file, bool objects);

private:
    void Schedule();

    TdtpDocument& FDocument;
    std::shared_ptr<TFrameContext> FContext;
    QScrollArea* FShapeScroll = nullptr;
    QScrollArea* FEffectScroll = nullptr;
    QStackedWidget* FEffectStack = nullptr;
    TEffectsView* FEffectsView = nullptr;
    QToolButton* FCloseEffect = nullptr;
    TShapeFrame* FShapeFrame = nullptr;
    TEffectFrame* FEffectFrame = nullptr;
    QAction* FSaveStyle = nullptr;
    QAction* FSaveTextFx = nullptr;
    std::vector<TSubscription> FSubs;
    bool FPending = false;
};

} // namespace orlenza
