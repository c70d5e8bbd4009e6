/*
 * Builds the property panel that lists a shape's effects and edits the chosen one. TEffectFrame
 * reads its targets from the shared TFrameContext. It shows mirror and flip boxes, the installed
 * and available effect lists with their buttons, and one hosted TInlayFrame for the current
 * effect. TInlayFrame builds widgets from the table InlayControls gives for its kind, and keeps
 * one updater per widget that pushes the effect's value into it. Edits go back through the table
 * row's Write, either as one undo step or through FDrag while a slider is held. Both frames
 * refresh under an FUpdating flag, so widget signals raised by the refresh are not written back.
 */
#include "ui/effect_frame.h"

#include "core/document.h"
#include "core/language.h"
#include "effects/effect.h"
#include "effects/effect_shape.h"
#include "text/text_base_shape.h"
#include "ui/number_edit.h"
#include "ui/property_frames.h"
#include "ui/symbol_picker.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDial>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace orlenza {

namespace {

// TColor is $00BBGGRR; TColor32 is $AARRGGBB.
QColor FromBgr(uint32_t v) { return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)); }
// The inverse of FromBgr: red goes to the low byte and blue to bits 16–23, so pure red (255, 0, 0)
// becomes 0x0000FF.
uint32_t ToBgr(const QColor& c) { return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16; }

void PaintButton(QPushButton* b, const QColor& c) {
    // The button's colour shows through its style sheet; c.name() gives the "#rrggbb" form.
    b->setStyleSheet(QStringLiteral("background-color: %1; min-width: 48px;").arg(c.name()));
}

QString ChoiceText(const TFrameContext& ctx, const std::string& item) {
    // Language constants of this table start with "prp"; other items are names.
    if (item.rfind("prp", 0) == 0) return ctx.Text(item.c_str());
    return QString::fromStdString(item);
}

} // namespace

// ---------------------------------------------------------------- inlays

TInlayFrame::TInlayFrame(TInlayKind kind, std::shared_ptr<TFrameContext> context,
                         std::function<TdtpEffect*()> effect, QWidget* parent)
    : QWidget(parent), FKind(kind), FContext(std::move(context)), FEffect(std::move(effect)) {
    setObjectName("Inlay");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QWidget(this);
    title->setObjectName("pnlEffectName");
    auto* h = new QHBoxLayout(title);
    h->setContentsMargins(0, 4, 0, 4);
    FName = new QLabel(title);
    FName->setObjectName("lbEffectName");
    QFont bold = FName->font();
    bold.setBold(true);
    FName->setFont(bold);
    FEnabled = new QLabel(title);
    FEnabled->setObjectName("lbEnabled");
    h->addWidget(FName, 1);
    h->addWidget(FEnabled);
    layout->addWidget(title);
    auto* body = new QWidget(this);
    auto* form = new QFormLayout(body);
    form->setContentsMargins(0, 0, 0, 0);
    for (const TInlayControl& c : InlayControls(kind)) {
        AddControl(c, form);
        // Controls without an EnabledWhen rule get no enable updater; the widget is found by the
        // object name AddControl gave it.
        if (!c.EnabledWhen) continue;
        QWidget* w = body->findChild<QWidget*>(QString::fromLatin1(c.Name));
        const TInlayControl* ctl = &c;
        if (w) FUpdaters.push_back([w, ctl](const TdtpEffect& e) { w->setEnabled(ctl->EnabledWhen(e)); });
    }
    layout->addWidget(body);
}

TInlayFrame::~TInlayFrame() {
    // Any drag still open is cancelled. FUpdating is set before the children are deleted, so
    // signals raised during teardown do not write to the effect.
    FDrag.Cancel();
    FUpdating = true;
    DeleteChildWidgets(this);
}

void TInlayFrame::Write(const TInlayControl& c, double value) {
    // Value changes caused by UpdateControls filling the widgets are ignored, so a refresh never
    // writes back.
    if (FUpdating) return;
    TdtpEffect* e = FEffect();
    if (!e) return;
    TdtpEffectShape* shape = e->Parent();
    TdtpDocument* doc = shape ? shape->Document() : nullptr;
    ++FApplying;
    try {
        // While a slider drag is active, values go to FDrag, and the controls are not refreshed
        // until the drag ends.
        if (FDrag.Active()) {
            FDrag.Move(value);
        } else if (doc) {
            // Some controls write several properties (a knob's offsets and
            // angle): one undo step for them.
            TUndoGroup undo(*doc);
            c.Write(*e, value);
            undo.End();
        } else {
            c.Write(*e, value);
        }
    } catch (...) {
        --FApplying;
        throw;
    }
    --FApplying;
    if (!FDrag.Active()) UpdateControls();
}

void TInlayFrame::PickFromScreen(const TInlayControl& c, QWidget* button) {
    TdtpEffect* e = FEffect();
    if (!e || FUpdating) return;
    const uint32_t v = uint32_t(c.Read(*e));
    // A stored ARGB value is read as a QRgb. Otherwise the value is BGR: 0x0000FF is red.
    const QColor current = c.Argb ? QColor::fromRgb(QRgb(v)) : FromBgr(v);
    TdtpEffectShape* shape = e->Parent();
    TdtpDocument* doc = shape ? shape->Document() : nullptr;
    // Off for the pick (no undo record): the screen shows the picture as
    // it is without this effect, which is what the colour is taken from.
    const bool wasEnabled = e->Enabled();
    auto setEnabled = [&](bool on) {
        // Turning the effect off and on happens with undo disabled, so the pick leaves no undo
        // entry of its own.
        if (doc) doc->DisableUndo();
        e->SetEnabled(on);
        if (doc) doc->EnableUndo();
    };
    setEnabled(false);
    if (doc) doc->Repaint();
    // Pending events run here, so the repaint without the effect reaches the screen before the
    // picker samples it.
    QCoreApplication::processEvents();
    std::optional<QColor> chosen;
    // A ChooseColor set in the context takes precedence over the screen picker. If neither it nor
    // Languages is set, nothing is chosen, and the effect is only switched back on.
    if (FContext->ChooseColor) chosen = FContext->ChooseColor(current);
    else if (FContext->Languages) chosen = TScreenForm::Pick(*FContext->Languages, current, button);
    // The effect may have gone while the picker ran (an undo).
    e = FEffect();
    if (!e) return;
    // The effect's enabled state is restored before the chosen colour is written.
    setEnabled(wasEnabled);
    if (!chosen) {
        UpdateControls();
        return;
    }
    // ARGB keeps the old alpha and takes the picked RGB. Example: v = 0x80112233 and a picked
    // 0xAABBCC give 0x80AABBCC.
    const uint32_t w = c.Argb ? (v & 0xFF000000u) | (chosen->rgb() & 0x00FFFFFFu) : ToBgr(*chosen);
    Write(c, double(w));
}

void TInlayFrame::OpenDialog(const TInlayControl& c) {
    if (FUpdating) return;
    TdtpEffect* e = FEffect();
    if (!e) return;
    ++FApplying;
    // FApplying is raised while the context's dialog runs. On an exception the controls are still
    // refreshed before the exception is passed on.
    try {
        FContext->OpenEffectDialog(c.Dialog, *e, this);
    } catch (...) {
        --FApplying;
        UpdateControls();
        throw;
    }
    --FApplying;
    // A cancelled window leaves the control showing the effect's value again.
    UpdateControls();
}

void TInlayFrame::BeginDrag(const TInlayControl& c) {
    if (FUpdating) return;
    TdtpEffect* e = FEffect();
    // Only an effect whose shape belongs to a document can be dragged; otherwise values go through
    // Write's undo path.
    if (!e || !e->Parent() || !e->Parent()->Document()) return;
    TdtpEffectShape* shape = e->Parent();
    const int index = shape->EffectIndexOf(e);
    // The effect is found again by its place at every step: a drag outlives no change of the list.
    auto effect = [shape, index]() { return shape->Effects(index); };
    const TInlayControl* ctl = &c;
    // FDrag gets the document, the shapes involved, a reader and a writer bound to the effect's
    // place, and the row's preview setting; FDrag.Move and FDrag.End then act through them.
    FDrag.Begin(
        shape->Document(), {shape},
        [effect, ctl] {
            TdtpEffect* fx = effect();
            return fx ? ctl->Read(*fx) : 0.0;
        },
        [effect, ctl](double v) {
            if (TdtpEffect* fx = effect()) ctl->Write(*fx, v);
        },
        c.Preview);
}

void TInlayFrame::AddControl(const TInlayControl& c, QFormLayout* form) {
    QWidget* parent = form->parentWidget();
    // An empty caption constant gives a row with no label.
    const QString caption = c.Caption[0] ? FContext->Text(c.Caption) : QString();
    const TInlayControl* ctl = &c; // rows of a static table
    switch (c.Type) {
    case ctSlider:
    case ctKnob: {
        QAbstractSlider* slider;
        QWidget* row = new QWidget(parent);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        QLabel* label = nullptr;
        TNumberEdit* mirror = nullptr;
        if (c.Type == ctKnob) {
            auto* dial = new QDial(row);
            dial->setWrapping(true);
            dial->setNotchesVisible(true);
            dial->setFixedSize(56, 56);
            slider = dial;
            label = new QLabel(row);
            label->setObjectName(QString::fromLatin1(c.Name) + "Label");
            h->addWidget(dial);
            h->addWidget(label, 1);
        } else {
            slider = new QSlider(Qt::Horizontal, row);
            h->addWidget(slider, 1);
            if (c.ToMirror) {
                mirror = new TNumberEdit(row);
                mirror->setObjectName(QString::fromLatin1(c.Name) + "Edit");
                mirror->setRange(c.MirrorMin, c.MirrorMax);
                mirror->setDecimals(c.MirrorDecimals);
                mirror->setSingleStep(c.MirrorDecimals > 0 ? 0.1 : 1);
                mirror->setFixedWidth(72);
                h->addWidget(mirror);
            }
        }
        slider->setObjectName(c.Name);
        slider->setRange(int(c.Min), int(c.Max));
        // Twenty page steps cover the range, with at least 1: a range of 200 gives 10, and a range
        // of 10 gives max(1, 0) = 1.
        slider->setPageStep(std::max(1, int(c.Max - c.Min) / 20));
        form->addRow(caption, row);
        // Pressing the handle starts a drag, so the value changes that follow become FDrag moves
        // until release.
        connect(slider, &QAbstractSlider::sliderPressed, this, [this, ctl] { BeginDrag(*ctl); });
        connect(slider, &QAbstractSlider::valueChanged, this, [this, ctl, label, mirror](int v) {
            if (FUpdating) return;
            if (label && ctl->Label) label->setText(QString::fromStdString(ctl->Label(v)));
            if (mirror) mirror->Show(ctl->ToMirror(v));
            Write(*ctl, v);
        });
        // The release commits the drag with the slider's final value and then refreshes every
        // control.
        connect(slider, &QAbstractSlider::sliderReleased, this, [this, slider] {
            if (!FDrag.Active()) return;
            ++FApplying;
            FDrag.End(slider->value());
            --FApplying;
            UpdateControls();
        });
        if (mirror)
            connect(mirror, &TNumberEdit::applied, this, [slider, ctl](double v) {
                // The edit moves the track bar, which writes the value.
                slider->setValue(RoundInt(ctl->FromMirror(v)));
            });
        // The refresh rounds the effect's value to the slider. The mirror edit shows the slider's
        // rounded value, not the raw value read from the effect.
        FUpdaters.push_back([slider, label, mirror, ctl](const TdtpEffect& e) {
            const double v = ctl->Read(e);
            slider->setValue(RoundInt(v));
            if (label && ctl->Label) label->setText(QString::fromStdString(ctl->Label(v)));
            if (mirror) mirror->Show(ctl->ToMirror(slider->value()));
        });
        break;
    }
    case ctNumber: {
        auto* edit = new TNumberEdit(parent);
        edit->setObjectName(c.Name);
        edit->setRange(c.Min, c.Max);
        edit->setDecimals(c.Decimals);
        edit->setSingleStep(c.Step);
        // When the edit reverts an entry, every control is refilled from the effect.
        edit->OnRevert = [this] { UpdateControls(); };
        form->addRow(caption, edit);
        connect(edit, &TNumberEdit::applied, this, [this, ctl](double v) { Write(*ctl, v); });
        FUpdaters.push_back([edit, ctl](const TdtpEffect& e) { edit->Show(ctl->Read(e)); });
        break;
    }
    case ctCheck: {
        auto* box = new QCheckBox(caption, parent);
        box->setObjectName(c.Name);
        form->addRow(QString(), box);
        // A checkbox writes 1 or 0, and any non-zero value it reads shows as checked.
        connect(box, &QCheckBox::toggled, this, [this, ctl](bool on) { Write(*ctl, on ? 1 : 0); });
        FUpdaters.push_back([box, ctl](const TdtpEffect& e) { box->setChecked(ctl->Read(e) != 0); });
        break;
    }
    case ctColor: {
        auto* button = new QPushButton(parent);
        button->setObjectName(c.Name);
        if (c.ScreenPick) {
            auto* row = new QWidget(parent);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            button->setParent(row);
            h->addWidget(button, 1);
            auto* pick = new QPushButton(FContext->Text("pickFromScreen"), row);
            pick->setObjectName(QString::fromLatin1(c.Name) + "Screen");
            h->addWidget(pick);
            form->addRow(caption, row);
            connect(pick, &QPushButton::clicked, this, [this, ctl, pick] { PickFromScreen(*ctl, pick); });
            // The screen-pick button follows the row's EnabledWhen rule, and stays enabled when
            // the row has none.
            FUpdaters.push_back([pick, ctl](const TdtpEffect& e) {
                pick->setEnabled(!ctl->EnabledWhen || ctl->EnabledWhen(e));
            });
        } else {
            form->addRow(caption, button);
        }
        connect(button, &QPushButton::clicked, this, [this, ctl, button] {
            TdtpEffect* e = FEffect();
            if (!e) return;
            const uint32_t v = uint32_t(ctl->Read(*e));
            const QColor current = ctl->Argb ? QColor::fromRgb(QRgb(v)) : FromBgr(v);
            std::optional<QColor> chosen = FContext->PickColor(current, button);
            if (!chosen) return;
            // An ARGB colour keeps its alpha (its own track bar sets that).
            const uint32_t w = ctl->Argb ? (v & 0xFF000000u) | (chosen->rgb() & 0x00FFFFFFu) : ToBgr(*chosen);
            Write(*ctl, double(w));
        });
        FUpdaters.push_back([button, ctl](const TdtpEffect& e) {
            const uint32_t v = uint32_t(ctl->Read(e));
            PaintButton(button, ctl->Argb ? QColor::fromRgb(QRgb(v)) : FromBgr(v));
        });
        break;
    }
    case ctButton: {
        auto* button = new QPushButton(caption, parent);
        button->setObjectName(c.Name);
        form->addRow(button);
        connect(button, &QPushButton::clicked, this, [this, ctl] {
            // A button with a dialog opens that dialog; one without a dialog writes 0, which the
            // row's Write handles as a command.
            if (ctl->Dialog) OpenDialog(*ctl);
            else Write(*ctl, 0);
        });
        break;
    }
    case ctFile: {
        auto* button = new QPushButton(caption, parent);
        button->setObjectName(c.Name);
        form->addRow(button);
        connect(button, &QPushButton::clicked, this, [this, ctl, button, caption] {
            TdtpEffect* e = FEffect();
            if (!e) return;
            const QString file = FContext->PickImageFile(caption, button);
            if (file.isEmpty()) return;
            TdtpDocument* doc = e->Parent() ? e->Parent()->Document() : nullptr;
            ++FApplying;
            // A file is written inside an undo group when the effect belongs to a document.
            // Without a document it is written directly.
            try {
                if (doc) {
                    TUndoGroup undo(*doc);
                    ctl->WriteFile(*e, QFile::encodeName(file).toStdString());
                    undo.End();
                } else {
                    ctl->WriteFile(*e, QFile::encodeName(file).toStdString());
                }
            } catch (const std::exception& x) {
                // An unreadable picture leaves the effect as it was.
                FContext->Error(QString::fromUtf8(x.what()), button);
            }
            --FApplying;
            UpdateControls();
        });
        break;
    }
    case ctChoice:
    case ctSource: {
        auto* box = new QComboBox(parent);
        box->setObjectName(c.Name);
        for (const std::string& item : c.Choices) box->addItem(ChoiceText(*FContext, item));
        form->addRow(caption, box);
        connect(box, &QComboBox::currentIndexChanged, this, [this, ctl](int i) {
            // A refill that clears the box sends index −1, which is ignored along with every
            // change made during updates.
            if (FUpdating || i < 0) return;
            // Choosing the item at DialogValue opens the dialog instead of writing that index.
            if (ctl->Dialog && i == ctl->DialogValue) OpenDialog(*ctl);
            else Write(*ctl, i);
        });
        const bool source = c.Type == ctSource;
        FUpdaters.push_back([this, box, ctl, source](const TdtpEffect& e) {
            if (source) {
                // None, the shape's own painting, then every effect before this one.
                box->clear();
                box->addItem(FContext->Text("prpSourceNone"));
                box->addItem(FContext->Text("prpSourceShape"));
                const TdtpEffectShape* shape = e.Parent();
                // A source box lists only the effects before this one, so its indices are 0 none,
                // 1 shape, and 2 + i for effect i; without a parent shape only the first two items
                // appear.
                const int own = shape ? shape->EffectIndexOf(&e) : 0;
                for (int i = 0; i < own; ++i)
                    box->addItem(QString::number(i + 1) + ". " +
                                 QString::fromStdString(EffectDisplayName(shape->Effects(i)->ClassName(), i,
                                                                          FContext->Languages)));
            }
            const int v = RoundInt(ctl->Read(e));
            // A value outside the box's items shows no selection rather than a wrong one.
            box->setCurrentIndex(v >= 0 && v < box->count() ? v : -1);
        });
        break;
    }
    }
}

void TInlayFrame::UpdateControls() {
    // Refreshing during a drag would set the slider under the user's hand, so it waits for the
    // release.
    if (FDrag.Active()) return;
    FUpdating = true;
    // The guard resets FUpdating on every return path, including the early return for a missing
    // effect.
    struct TDone {
        bool& f;
        ~TDone() { f = false; }
    } done{FUpdating};
    const TdtpEffect* e = FEffect();
    // The whole frame is disabled while there is no effect to edit.
    setEnabled(e != nullptr);
    if (!e) {
        FName->clear();
        FEnabled->clear();
        return;
    }
    const int index = e->Parent() ? e->Parent()->EffectIndexOf(e) : 0;
    FName->setText(QStringLiteral("  ") +
                   QString::fromStdString(EffectDisplayName(e->ClassName(), index, FContext->Languages)));
    FEnabled->setText(FContext->Text(e->Enabled() ? "prpEnabled" : "prpDisabled"));
    for (auto& fn : FUpdaters) fn(*e);
}

// ---------------------------------------------------------------- effect frame

TEffectFrame::TEffectFrame(const std::string& frameClass, std::shared_ptr<TFrameContext> context,
                           QAction* saveStyle, QAction* saveTextFx, QWidget* parent)
    : QWidget(parent), FFrameClass(frameClass), FContext(std::move(context)), FSaveStyle(saveStyle),
      FSaveTextFx(saveTextFx) {
    setObjectName(QString::fromStdString(frameClass));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    FTitle = new QLabel(this);
    FTitle->setObjectName("lblTitle");
    QFont bold = FTitle->font();
    bold.setBold(true);
    FTitle->setFont(bold);
    layout->addWidget(FTitle);
    // Both boxes write to every target through ApplyToTargets, while the check state shown is read
    // from the first target only.
    auto* flips = new QHBoxLayout;
    FMirrored = new QCheckBox(FContext->Text("prpMirrored"), this);
    FMirrored->setObjectName("cbMirrored");
    FFlipped = new QCheckBox(FContext->Text("prpFlipped"), this);
    FFlipped->setObjectName("cbFlipped");
    flips->addWidget(FMirrored);
    flips->addWidget(FFlipped);
    flips->addStretch(1);
    layout->addLayout(flips);
    auto flip = [this](bool mirror, bool on) {
        if (FUpdating) return;
        ApplyList([&] {
            ApplyToTargets<TdtpShape>(FContext->Document, FContext->Targets(), [&](TdtpShape& s) {
                if (mirror) s.SetMirrored(on);
                else s.SetFlipped(on);
            });
        });
    };
    connect(FMirrored, &QCheckBox::toggled, this, [flip](bool on) { flip(true, on); });
    connect(FFlipped, &QCheckBox::toggled, this, [flip](bool on) { flip(false, on); });

    FListPart = new QWidget(this);
    auto* lists = new QVBoxLayout(FListPart);
    lists->setContentsMargins(0, 0, 0, 0);
    auto* installedLabel = new QLabel(FContext->Text("prpInstalled"), FListPart);
    FInstalled = new QListWidget(FListPart);
    FInstalled->setObjectName("clbInstalled");
    FInstalled->setMaximumHeight(120);
    auto* buttons = new QHBoxLayout;
    auto button = [&](QPushButton*& b, const char* name, const char* text) {
        b = new QPushButton(FContext->Text(text), FListPart);
        b->setObjectName(name);
        buttons->addWidget(b);
    };
    button(FRemove, "btnRemove", "prpRemove");
    button(FUp, "btnUp", "prpUp");
    button(FDown, "btnDown", "prpDown");
    auto* saving = new QHBoxLayout;
    // The button lambda adds to whatever layout `buttons` points to. Swapping lets the two save
    // buttons land on the second row, and the second swap restores the first row.
    std::swap(buttons, saving);
    button(FSave, "btnSave", "prpSaveStyle");
    button(FSaveFx, "btnSaveTextFx", "prpSaveTextFx");
    buttons->addStretch(1);
    std::swap(buttons, saving);
    auto* availableLabel = new QLabel(FContext->Text("prpAvailable"), FListPart);
    FAvailable = new QListWidget(FListPart);
    FAvailable->setObjectName("lbAvailable");
    FAvailable->setMaximumHeight(120);
    FAdd = new QPushButton(FContext->Text("prpAdd"), FListPart);
    FAdd->setObjectName("btnAdd");
    lists->addWidget(installedLabel);
    lists->addWidget(FInstalled);
    lists->addLayout(buttons);
    lists->addLayout(saving);
    lists->addWidget(availableLabel);
    lists->addWidget(FAvailable);
    lists->addWidget(FAdd);
    layout->addWidget(FListPart);
    FInlayHost = new QVBoxLayout;
    layout->addLayout(FInlayHost);
    layout->addStretch(1);

    // Each available item carries its class name in Qt::UserRole, and AddChosen reads that name
    // back.
    const std::vector<TAvailableEffect> available = AvailableEffects();
    for (size_t i = 0; i < available.size(); ++i) {
        auto* item = new QListWidgetItem(
            QString::fromStdString(EffectDisplayName(available[i].ClassName, int(i), FContext->Languages)), FAvailable);
        item->setData(Qt::UserRole, QString::fromStdString(available[i].ClassName));
    }

    connect(FInstalled, &QListWidget::currentRowChanged, this, [this](int row) {
        if (FUpdating) return;
        // A list row is an entry, not an effect index, so it is mapped through EffectIndexOfEntry
        // before being stored.
        if (TdtpEffectShape* s = Shape()) FEffectIndex = EffectIndexOfEntry(*s, row);
        ShowInlay();
        UpdateButtons();
    });
    connect(FInstalled, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (FUpdating) return;
        const int row = FInstalled->row(item);
        const bool on = item->checkState() == Qt::Checked;
        ApplyList([&] {
            // The checkbox toggles the effect behind that row, and ApplyList then refreshes the
            // frame.
            if (TdtpEffectShape* s = Shape()) SetEffectEntryEnabled(*s, row, on);
        });
    });
    connect(FAdd, &QPushButton::clicked, this, [this] { AddChosen(); });
    connect(FAvailable, &QListWidget::itemDoubleClicked, this, [this] { AddChosen(); });
    connect(FRemove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    connect(FUp, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
    connect(FDown, &QPushButton::clicked, this, [this] { MoveSelected(1); });
    if (FSaveStyle) {
        // The save buttons trigger the window's actions, and any change to those actions updates
        // the buttons' state.
        connect(FSave, &QPushButton::clicked, FSaveStyle, &QAction::trigger);
        connect(FSaveStyle, &QAction::changed, this, [this] { UpdateButtons(); });
    }
    if (FSaveTextFx) {
        connect(FSaveFx, &QPushButton::clicked, FSaveTextFx, &QAction::trigger);
        connect(FSaveTextFx, &QAction::changed, this, [this] { UpdateButtons(); });
    }
    // Only the "TfrEffect" frame shows the effect lists; other frame classes show just the title,
    // the flip boxes and the inlay.
    FListPart->setVisible(frameClass == "TfrEffect");
}

TEffectFrame::~TEffectFrame() {
    FUpdating = true;
    // FApplying is set to 1 along with FUpdating before the children are deleted.
    FApplying = 1;
    DeleteChildWidgets(this);
}

TdtpEffectShape* TEffectFrame::Shape() const {
    const std::vector<TdtpShape*> t = FContext->Targets();
    // The first target is the one edited; it yields nullptr when it is not an effect shape.
    return t.empty() ? nullptr : dynamic_cast<TdtpEffectShape*>(t[0]);
}

TdtpEffect* TEffectFrame::CurrentEffect() const {
    TdtpEffectShape* s = Shape();
    return s ? s->Effects(FEffectIndex) : nullptr;
}

// Every list change ends in UpdateControls, even when it throws, so the widgets show the model's
// state after a failed step as well.
void TEffectFrame::ApplyList(const std::function<void()>& fn) {
    ++FApplying;
    try {
        fn();
    } catch (...) {
        --FApplying;
        UpdateControls();
        throw;
    }
    --FApplying;
    UpdateControls();
}

void TEffectFrame::AddChosen() {
    TdtpEffectShape* s = Shape();
    if (!s) return;
    QListWidgetItem* item = FAvailable->currentItem();
    // With nothing chosen in the Available list, the "efects" text goes to OnWarning, if set, and
    // nothing is added.
    if (!item) {
        const QString text = FContext->Text("efects");
        if (OnWarning) OnWarning(text);
        return;
    }
    const TEffectClassHolder* cls = FindEffectClass(item->data(Qt::UserRole).toString().toStdString());
    int entry = -1;
    ApplyList([&] { entry = AddEffectEntry(*s, cls); });
    // A negative entry means nothing was added, and the previous current effect is kept.
    if (entry >= 0) {
        FEffectIndex = EffectIndexOfEntry(*s, entry);
        UpdateControls();
    }
}

void TEffectFrame::RemoveSelected() {
    TdtpEffectShape* s = Shape();
    const int row = FInstalled->currentRow();
    if (!s || row < 0) return;
    ApplyList([&] {
        if (RemoveEffectEntry(*s, row)) {
            const int n = int(InstalledEffects(*s).size());
            // The selection stays at the same row or moves to the new last one: removing row 2 of
            // three leaves n = 2, so row 1 is selected.
            FEffectIndex = EffectIndexOfEntry(*s, std::min(row, n - 1));
        }
    });
}

void TEffectFrame::MoveSelected(int delta) {
    TdtpEffectShape* s = Shape();
    const int row = FInstalled->currentRow();
    if (!s || row < 0) return;
    ApplyList([&] {
        const int to = MoveEffectEntry(*s, row, delta);
        // A negative result from MoveEffectEntry leaves the current effect as it was.
        if (to >= 0) FEffectIndex = EffectIndexOfEntry(*s, to);
    });
}

void TEffectFrame::FillInstalled() {
    TdtpEffectShape* s = Shape();
    const std::vector<TInstalledEffect> entries = s ? InstalledEffects(*s) : std::vector<TInstalledEffect>();
    // Entries left from an earlier fill beyond the shape's effects go.
    while (FInstalled->count() > int(entries.size())) delete FInstalled->takeItem(FInstalled->count() - 1);
    for (size_t k = 0; k < entries.size(); ++k) {
        QListWidgetItem* item = FInstalled->item(int(k));
        if (!item) item = new QListWidgetItem(FInstalled);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setText(QString::fromStdString(EffectDisplayName(entries[k].ClassName, int(k), FContext->Languages)));
        item->setCheckState(entries[k].Enabled ? Qt::Checked : Qt::Unchecked);
    }
}

void TEffectFrame::SelectEntry(int entry) { FInstalled->setCurrentRow(entry); }

void TEffectFrame::ShowInlay() {
    TdtpEffect* e = CurrentEffect();
    const TInlayKind kind = InlayFor(e);
    // An inlay of a different kind is replaced, unless it reports Busy; then the old inlay is kept
    // for now. deleteLater defers destruction to the event loop.
    if (FInlay && FInlay->Kind() != kind) {
        if (FInlay->Busy()) return;
        FInlay->hide();
        FInlay->deleteLater();
        FInlay = nullptr;
    }
    if (!FInlay && kind != ikNone) {
        FInlay = new TInlayFrame(kind, FContext, [this] { return CurrentEffect(); }, this);
        FInlayHost->addWidget(FInlay);
    }
    // A busy inlay is left alone, so its widgets are not refilled in the middle of its own
    // operation.
    if (FInlay && !FInlay->Busy()) FInlay->UpdateControls();
}

void TEffectFrame::UpdateButtons() {
    TdtpEffectShape* s = Shape();
    const int count = FInstalled->count();
    // The button rules get the entry count, the current row and whether the shape is a text shape;
    // a non-text shape passes nullptr.
    const TEffectButtons b = EffectButtons(count, FInstalled->currentRow(), dynamic_cast<TdtpTextBaseShape*>(s));
    FRemove->setEnabled(b.RemoveEnabled);
    FUp->setEnabled(b.UpEnabled);
    FDown->setEnabled(b.DownEnabled);
    FSave->setVisible(b.SaveVisible);
    FSaveFx->setVisible(b.SaveTextFxVisible);
    // Saving also needs its command (the window's rules may hold it back).
    FSave->setEnabled(b.SaveEnabled && (!FSaveStyle || FSaveStyle->isEnabled()));
    FSaveFx->setEnabled(b.SaveTextFxEnabled && (!FSaveTextFx || FSaveTextFx->isEnabled()));
    FSave->setToolTip(FSaveStyle ? FSaveStyle->toolTip() : QString());
    FSaveFx->setToolTip(FSaveTextFx ? FSaveTextFx->toolTip() : QString());
}

void TEffectFrame::UpdateControls() {
    FUpdating = true;
    {
        struct TDone {
            bool& f;
            ~TDone() { f = false; }
        } done{FUpdating};
        const std::vector<TdtpShape*> targets = FContext->Targets();
        const int n = int(targets.size());
        FTitle->setText(n > 1 ? QString::fromStdString(FormatLng(FContext->Text("prpShapeEffectsN").toStdString(),
                                                                 {std::to_string(n)}))
                              : FContext->Text("prpShapeEffects"));
        FMirrored->setChecked(n > 0 && targets[0]->Mirrored());
        FFlipped->setChecked(n > 0 && targets[0]->Flipped());
        TdtpEffectShape* s = Shape();
        // A session ref of 0 stands for no effect shape, so switching to or from no shape also
        // resets the selection.
        const int ref = s ? s->SessionRef() : 0;
        if (ref != FShapeRef) {
            // Another shape: its first listed effect.
            FShapeRef = ref;
            FEffectIndex = s ? EffectIndexOfEntry(*s, 0) : -1;
        }
        // An index that no longer matches an entry, after a removal or an undo, falls back to the
        // first entry.
        if (s && EntryOfEffectIndex(*s, FEffectIndex) < 0) FEffectIndex = EffectIndexOfEntry(*s, 0);
        FillInstalled();
        SelectEntry(s ? EntryOfEffectIndex(*s, FEffectIndex) : -1);
    }
    // The inlay and the buttons are updated after the scope that holds FUpdating, so FUpdating is
    // already false when they run.
    ShowInlay();
    UpdateButtons();
}

} // namespace orlenza
