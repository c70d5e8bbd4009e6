#pragma once
// The effect frame of the side panel: the focused shape's mirror and flip,
// its installed effects (ticked when enabled) and the effects it can take,
// the list commands, and below them the inlay of the selected effect. An
// inlay is built from its row of the inlay table (core/inlay_controls.h):
// track bars with their mirror edits, number edits, ticks, colours, lists
// and direction knobs, each writing one property of the effect. A track bar
// or knob drag renders the shape at preview resolution and leaves one undo
// step.
#include "core/effect_list.h"
#include "core/inlay_controls.h"
#include "core/property_model.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QCheckBox;
class QFormLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QVBoxLayout;

namespace orlenza {

class TdtpEffect;
class TdtpEffectShape;
struct TFrameContext;

class TInlayFrame : public QWidget {
    Q_OBJECT
public:
    TInlayFrame(TInlayKind kind, std::shared_ptr<TFrameContext> context, std::function<TdtpEffect*()> effect,
                QWidget* parent = nullptr);
    ~TInlayFrame() override;
    TInlayKind Kind() const { return FKind; }
    void UpdateControls();
    bool Busy() const { return FApplying > 0 || FDrag.Active(); }

private:
    void Write(const TInlayControl& c, double value);
    // A colour from the screen, the effect switched off while the user picks.
    void PickFromScreen(const TInlayControl& c, QWidget* button);
    void BeginDrag(const TInlayControl& c);
    void OpenDialog(const TInlayControl& c);
    void AddControl(const TInlayControl& c, QFormLayout* form);

    TInlayKind FKind;
    std::shared_ptr<TFrameContext> FContext;
    std::function<TdtpEffect*()> FEffect;
    QLabel* FName = nullptr;
    QLabel* FEnabled = nullptr;
    std::vector<std::function<void(const TdtpEffect&)>> FUpdaters;
    TSliderDrag FDrag;
    bool FUpdating = false;
    int FApplying = 0;
};

class TEffectFrame : public QWidget {
    Q_OBJECT
public:
    // frameClass: "TfrEffect" (an effect shape) or "TfrEffectBase" (mirror and flip only).
    TEffectFrame(const std::string& frameClass, std::shared_ptr<TFrameContext> context, QAction* saveStyle,
                 QAction* saveTextFx, QWidget* parent = nullptr);
    ~TEffectFrame() override;
    const std::string& FrameClass() const { return FFrameClass; }
    void UpdateControls();
    bool Busy() const { return FApplying > 0 || (FInlay && FInlay->Busy()); }

    QListWidget* Installed() const { return FInstalled; }
    QListWidget* Available() const { return FAvailable; }
    TInlayFrame* Inlay() const { return FInlay; }
    // The real position of the selected effect in the shape's list (-1 none).
    int EffectIndex() const { return FEffectIndex; }
    // The list commands (the buttons).
    void AddChosen();
    void RemoveSelected();
    void MoveSelected(int delta);

    // Shown when Add is pressed with nothing chosen (tests read it).
    std::function<void(const QString&)> OnWarning;

private:
    TdtpEffectShape* Shape() const;
    TdtpEffect* CurrentEffect() const;
    void FillInstalled();
    void SelectEntry(int entry);
    void ShowInlay();
    void UpdateButtons();
    void ApplyList(const std::function<void()>& fn);

    std::string FFrameClass;
    std::shared_ptr<TFrameContext> FContext;
    QLabel* FTitle = nullptr;
    QCheckBox* FMirrored = nullptr;
    QCheckBox* FFlipped = nullptr;
    QListWidget* FInstalled = nullptr;
    QListWidget* FAvailable = nullptr;
    QPushButton *FAdd = nullptr, *FRemove = nullptr, *FUp = nullptr, *FDown = nullptr;
    QPushButton *FSave = nullptr, *FSaveFx = nullptr;
    QAction *FSaveStyle = nullptr, *FSaveTextFx = nullptr;
    QWidget* FListPart = nullptr;
    QVBoxLayout* FInlayHost = nullptr;
    TInlayFrame* FInlay = nullptr;
    int FEffectIndex = -1;
    int FShapeRef = 0; // the shape the selection belongs to
    bool FUpdating = false;
    int FApplying = 0;
};

} // namespace orlenza
