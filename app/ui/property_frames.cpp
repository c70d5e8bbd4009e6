/*
 * Builds the property panel's frames and the shared context they act through. TFrameContext
 * supplies texts, targets, colour and file choices, gradient dialogs and error messages, each
 * through its hook when one is set and through a Qt dialog otherwise. TShapeFrame lays out the
 * geometry edits, the alpha slider and the controls of its shape class. It blocks writes with
 * FUpdating while controls are being filled, and brackets every write with FApplying followed by a
 * refill. TPropertyPanel holds the shape and effect tabs and turns the document's events into one
 * UpdateFrames call on the next event-loop turn. That call rebuilds a frame only when the focused
 * shape needs a different frame class.
 */
#include "ui/property_frames.h"

#include "base/numbers.h"
#include "core/action_rules.h"
#include "core/app_folders.h"
#include "core/document.h"
#include "core/gradient_builder.h"
#include "core/inlay_controls.h"
#include "effects/effect_shape.h"
#include "effects/gradient_effect.h"
#include "shapes/bitmap_shape.h"
#include "core/language.h"
#include "core/shape.h"
#include "core/style_files.h"
#include "ui/effect_frame.h"
#include "ui/frm_grad_builder.h"
#include "ui/effects_view.h"
#include "ui/frm_retouch.h"
#include "ui/progress_window.h"
#include "ui/number_edit.h"
#include "ui/shape_controls.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace orlenza {

QString TFrameContext::Text(const char* constant) const {
    // Without languages the constant itself is shown, read as Latin-1 text.
    return Languages ? Languages->QText(constant) : QString::fromLatin1(constant);
}

std::vector<TdtpShape*> TFrameContext::Targets() const {
    // With no document there are no targets; otherwise FrameTargets decides which shapes the
    // frames act on, and the first one counts as the focused shape.
    return Document ? FrameTargets(*Document) : std::vector<TdtpShape*>();
}

std::optional<QColor> TFrameContext::PickColor(const QColor& current, QWidget* parent) const {
    // A set ChooseColor hook answers instead of the dialog; a cancelled dialog gives an invalid
    // colour, which becomes nullopt.
    if (ChooseColor) return ChooseColor(current);
    QColor c = QColorDialog::getColor(current, parent);
    if (!c.isValid()) return std::nullopt;
    return c;
}

QString TFrameContext::PickImageFile(const QString& title, QWidget* parent) const {
    // The hook, when set, replaces the dialog; an empty string means nothing was chosen.
    if (ChooseImageFile) return ChooseImageFile(title);
    return QFileDialog::getOpenFileName(parent, title, QString(),
                                        Text("strFilterImages") + QStringLiteral(" (*.png *.jpg *.jpeg *.bmp *.tif *.tiff *.gif *.webp *.hck)"));
}

bool TFrameContext::OpenEffectDialog(const std::string& dialog, TdtpEffect& effect, QWidget* parent) const {
    // The hook takes every dialog name; without it only gradient effects are handled, and any
    // other effect gives false.
    if (EffectDialog) return EffectDialog(dialog, effect);
    auto* g = dynamic_cast<TdtpGradientEffect*>(&effect);
    if (!g) return false;
    TdtpDocument* doc = g->Parent() ? g->Parent()->Document() : nullptr;
    const QString filter = QStringLiteral(".qvg (*.qvg)");
    // Exceptions from the builder, the template files or the preview are shown as errors and give
    // false, so the caller does not refresh.
    try {
        if (dialog == kGradientBuilderDialog)
            return EditGradientWithBuilder(*g, Languages, GradientDirs, GradientSaveDir, parent);
        if (dialog == kLoadGradientDialog) {
            const QString file = QFileDialog::getOpenFileName(parent, Text("prpLoadGradient"),
                                                              GradientDirs.isEmpty() ? QString() : GradientDirs.first(),
                                                              filter);
            if (file.isEmpty()) return false;
            // The optional holds an undo group over the template load only while the effect's
            // parent belongs to a document; without one the load runs without a group.
            std::optional<TUndoGroup> undo;
            if (doc) undo.emplace(*doc);
            LoadGradientTemplate(QFile::encodeName(file).toStdString(), *g);
            return true;
        }
        if (dialog == kSaveGradientDialog) {
            // The user's gradient folder is created first so that the save dialog can open in it.
            if (!GradientSaveDir.isEmpty()) QDir().mkpath(GradientSaveDir);
            QString file = QFileDialog::getSaveFileName(parent, Text("prpSaveGradient"), GradientSaveDir, filter);
            if (file.isEmpty()) return false;
            // A name typed without the extension gets one appended, so warm becomes warm.qvg.
            if (!file.endsWith(QStringLiteral(".qvg"), Qt::CaseInsensitive)) file += QStringLiteral(".qvg");
            SaveGradientTemplate(QFile::encodeName(file).toStdString(), *g);
            g->BuildPalette();
            // The preview is written beside the template under the same name: warm.qvg gives
            // warm.png, a 36 by 36 image of the rebuilt palette.
            GradientPreviewImage(g->Palette(), 36, 36).save(file.left(file.size() - 4) + QStringLiteral(".png"), "PNG");
            return false; // the effect is as it was
        }
    } catch (const std::exception& x) {
        Error(QString::fromUtf8(x.what()), parent);
    }
    return false;
}

void TFrameContext::Error(const QString& text, QWidget* parent) const {
    // Falls back to a warning box titled Orlenza when no ShowError hook is set.
    if (ShowError) ShowError(text);
    else QMessageBox::warning(parent, QStringLiteral("Orlenza"), text);
}

// ---------------------------------------------------------------- shape frame

TShapeFrame::TShapeFrame(const std::string& frameClass, std::shared_ptr<TFrameContext> context, QWidget* parent)
    : QWidget(parent), FFrameClass(frameClass), FContext(std::move(context)) {
    // The frame takes its class name as object name; title, geometry rows and the class's own
    // controls stack in that order, with a stretch below them.
    setObjectName(QString::fromStdString(frameClass));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    FTitle = new QLabel(this);
    FTitle->setObjectName("lblTitle");
    QFont bold = FTitle->font();
    bold.setBold(true);
    FTitle->setFont(bold);
    layout->addWidget(FTitle);
    BuildGeometry(layout);
    BuildClassControls(layout);
    layout->addStretch(1);
}

TShapeFrame::~TShapeFrame() {
    // An open slider drag is cancelled first, and FUpdating is set so that no handler writes to
    // the document while the children are deleted.
    FDrag.Cancel();
    FUpdating = true;
    DeleteChildWidgets(this);
}

void DeleteChildWidgets(QWidget* frame) {
    // Only direct children are taken, and deleting each one also deletes its own children;
    // blocking signals first keeps a widget that is going away from calling back into the frame.
    const QList<QWidget*> children = frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* w : children) {
        w->blockSignals(true);
        delete w;
    }
}

TNumberEdit* TShapeFrame::Edit(TGeometryField field) const {
    // Fields past gfAngle have no number edit and give null.
    return field <= gfAngle ? FEdits[field] : nullptr;
}

template <class T>
void TShapeFrame::Apply(const std::function<void(T&)>& fn) {
    // Nothing is written while controls are being filled. FApplying is lowered and the controls
    // refilled on both the normal and the exception path, and the exception is then passed on.
    if (FUpdating) return;
    ++FApplying;
    try {
        ApplyToTargets<T>(FContext->Document, FContext->Targets(), fn);
    } catch (...) {
        --FApplying;
        UpdateControls();
        throw;
    }
    --FApplying;
    UpdateControls();
}

void TShapeFrame::BuildGeometry(QVBoxLayout* layout) {
    FGeometry = new QWidget(this);
    auto* form = new QFormLayout(FGeometry);
    form->setContentsMargins(0, 0, 0, 0);
    // Both arrays are indexed by field value, so their order must follow gfLeft to gfAngle.
    const char* names[] = {"edleft", "edTop", "edWidth", "edHeight", "edAngle"};
    const char* captions[] = {"prpLeft", "prpTop", "prpWidth", "prpHeight", "prpAngle"};
    for (int f = gfLeft; f <= gfAngle; ++f) {
        auto* e = new TNumberEdit(FGeometry);
        e->setObjectName(names[f]);
        if (f == gfAngle) {
            // The angle takes two decimals and a range just past a full turn either way; the other
            // fields take -1000 to 1000, with decimals and step set from the units in
            // UpdateControls.
            e->setRange(-361, 361);
            e->setDecimals(2);
        } else {
            e->setRange(-1000, 1000);
        }
        e->SetVariousAllowed(true);
        const auto field = TGeometryField(f);
        connect(e, &TNumberEdit::applied, this, [this, field](double v) { ApplyField(field, v); });
        // Reverting an edit refills every control from the targets.
        e->OnRevert = [this] { UpdateControls(); };
        form->addRow(FContext->Text(captions[f]), e);
        FEdits[f] = e;
    }
    FAlphaLabel = new QLabel(FGeometry);
    FAlphaLabel->setObjectName("lbAlpha");
    // The read function gives the first target's master alpha, or 255 with no target; the write
    // function sets gfAlpha on every target through ApplyGeometry.
    FAlpha = AddSlider(
        form, "trbAlpha", FContext->Text("prpAlpha"), 0, 255,
        [this] {
            auto t = FContext->Targets();
            return t.empty() ? 255.0 : double(t[0]->MasterAlpha());
        },
        [this](double v) {
            ApplyGeometry(*FContext->Document, FContext->Targets(), gfAlpha, v, FContext->Units);
        },
        FAlphaLabel);
    auto* line = new QFrame(this);
    line->setObjectName("sepGeometry");
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(FGeometry);
    layout->addWidget(line);
}

QSlider* TShapeFrame::AddSlider(QFormLayout* form, const char* name, const QString& caption, int lo, int hi,
                                std::function<double()> read, std::function<void(double)> write, QLabel* label) {
    auto* slider = new QSlider(Qt::Horizontal, form->parentWidget());
    slider->setObjectName(name);
    slider->setRange(lo, hi);
    // The page step is a tenth of the range and at least 1, so 0 to 255 gives 25.
    slider->setPageStep(std::max(1, (hi - lo) / 10));
    if (label) {
        auto* row = new QWidget(form->parentWidget());
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(slider, 1);
        h->addWidget(label);
        // The label is kept wide enough for the word Various and a space, so switching between a
        // number and that text does not move the slider.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("Various ")));
        form->addRow(caption, row);
    } else {
        form->addRow(caption, slider);
    }
    // Pressing the knob opens a drag over the targets with the read and write functions. While it
    // is open, value changes go to FDrag.Move, and the release ends it and only then refills the
    // controls.
    connect(slider, &QSlider::sliderPressed, this, [this, read, write] {
        if (FUpdating || !FContext->Document) return;
        FDrag.Begin(FContext->Document, FContext->Targets(), read, write, true);
    });
    connect(slider, &QSlider::valueChanged, this, [this, slider, write, label](int v) {
        if (FUpdating) return;
        if (label) label->setText(QString::number(v));
        if (FDrag.Active()) {
            ++FApplying;
            FDrag.Move(v);
            --FApplying;
        } else {
            // Keys and clicks beside the knob: each step its own undo step.
            ++FApplying;
            write(v);
            --FApplying;
            UpdateControls();
        }
        (void)slider;
    });
    connect(slider, &QSlider::sliderReleased, this, [this, slider] {
        // A release with no drag open does nothing, for example when the press came while
        // FUpdating was set or with no document.
        if (!FDrag.Active()) return;
        ++FApplying;
        FDrag.End(slider->value());
        --FApplying;
        UpdateControls();
    });
    return slider;
}

void TShapeFrame::ApplyField(TGeometryField field, double value) {
    // Uses the same bracket as Apply, for one geometry field of all targets in the context's
    // display units.
    if (FUpdating || !FContext->Document) return;
    ++FApplying;
    try {
        ApplyGeometry(*FContext->Document, FContext->Targets(), field, value, FContext->Units);
    } catch (...) {
        --FApplying;
        UpdateControls();
        throw;
    }
    --FApplying;
    UpdateControls();
}

void TShapeFrame::UpdateControls() {
    // While a slider drag is open the controls are not refilled, so setting values cannot feed
    // back into the drag.
    if (FDrag.Active()) return;
    FUpdating = true;
    // The guard clears FUpdating on every exit, including an exception thrown by a value function
    // or an updater.
    struct TDone {
        bool& f;
        ~TDone() { f = false; }
    } done{FUpdating};
    const std::vector<TdtpShape*> targets = FContext->Targets();
    const TDisplayUnits& u = FContext->Units;
    FTitle->setText(QString::fromStdString(FrameTitle(FContext->Text("prpShape").toStdString(),
                                                      FContext->Text("prpItems").toStdString(), int(targets.size()))));
    // The geometry rows and their separator show only when the first target's geometry can be
    // edited; with no target they are hidden.
    const bool editable = !targets.empty() && GeometryEditable(*targets[0]);
    FGeometry->setVisible(editable);
    if (QWidget* sep = findChild<QWidget*>("sepGeometry")) sep->setVisible(editable);
    for (int f = gfLeft; f <= gfAngle; ++f) {
        TNumberEdit* e = FEdits[f];
        // Decimals and arrow step follow the display units for position and size only; the angle
        // keeps its two decimals.
        if (f != gfAngle) {
            e->setDecimals(u.Decimals);
            e->setSingleStep(u.Increment);
        }
        if (FContext->Document) e->SetStep(GeometryStep(*FContext->Document, TGeometryField(f), u));
        e->Show(GeometryValue(targets, TGeometryField(f), u));
    }
    {
        // The slider is set with its signals blocked, so the refill does not write alpha back to
        // the shapes.
        QSignalBlocker block(FAlpha);
        FAlpha->setValue(targets.empty() ? 255 : int(targets[0]->MasterAlpha()));
    }
    FAlphaLabel->setText(QString::fromStdString(AlphaLabel(targets, FContext->Text("prpVarious").toStdString())));
    // Each updater registered by the class controls then refreshes its own widgets, after the
    // shared rows.
    for (auto& fn : FUpdaters) fn();
}

void TShapeFrame::BuildClassControls(QVBoxLayout* layout) {
    // The class controls get the frame's services as callbacks: updaters run after each refill,
    // the updating flag, a list that keeps objects alive as long as the frame, the same write
    // bracket as Apply, and the slider builder.
    TShapeControls controls;
    controls.Frame = this;
    controls.Context = FContext.get();
    controls.Layout = layout;
    controls.AddUpdater = [this](std::function<void()> fn) { AddUpdater(std::move(fn)); };
    controls.Updating = [this] { return FUpdating; };
    controls.Keep = [this](std::shared_ptr<void> p) { FKeep.push_back(std::move(p)); };
    controls.Apply = [this](const std::function<void()>& fn) {
        if (FUpdating) return;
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
    };
    controls.Slider = [this](QFormLayout* form, const char* name, const QString& caption, int lo, int hi,
                             std::function<double()> read, std::function<void(double)> write, QLabel* label) {
        return AddSlider(form, name, caption, lo, hi, std::move(read), std::move(write), label);
    };
    BuildShapeControls(FFrameClass, controls);
}

// ---------------------------------------------------------------- panel

TPropertyPanel::TPropertyPanel(TdtpDocument& doc, const TLanguages& languages, QWidget* parent)
    : QTabWidget(parent), FDocument(doc), FContext(std::make_shared<TFrameContext>()) {
    setObjectName("PropertyPanel");
    FContext->Document = &doc;
    FContext->Languages = &languages;
    FShapeScroll = new QScrollArea(this);
    FShapeScroll->setObjectName("sPanelShape");
    FShapeScroll->setWidgetResizable(true);
    FEffectScroll = new QScrollArea(this);
    FEffectScroll->setObjectName("sPanelEffect");
    FEffectScroll->setWidgetResizable(true);
    // The frames follow the panel's width; only long frames scroll, downwards.
    for (QScrollArea* a : {FShapeScroll, FEffectScroll}) {
        // Horizontal scrolling is off so that the frames follow the panel's width.
        a->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        a->setFrameShape(QFrame::NoFrame);
    }
    setMinimumWidth(290);
    addTab(FShapeScroll, QString());
    // The Effect tab: the effects view of ready-made styles, or ("Advanced")
    // the effect frame of the focused shape, whose "Close" leads back.
    FEffectsView = new TEffectsView(languages, this);
    auto* advanced = new QWidget(this);
    auto* advancedLay = new QVBoxLayout(advanced);
    advancedLay->setContentsMargins(0, 0, 0, 0);
    advancedLay->setSpacing(0);
    FCloseEffect = new QToolButton(advanced);
    FCloseEffect->setObjectName("btCloseEffect");
    advancedLay->addWidget(FCloseEffect, 0, Qt::AlignRight);
    advancedLay->addWidget(FEffectScroll, 1);
    FEffectStack = new QStackedWidget(this);
    FEffectStack->setObjectName("EffectStack");
    FEffectStack->addWidget(FEffectsView);
    FEffectStack->addWidget(advanced);
    addTab(FEffectStack, QString());
    // Advanced shows the page with the effect frame, and Close returns to the ready-made styles.
    connect(FEffectsView, &TEffectsView::advancedClicked, this, [this] { FEffectStack->setCurrentIndex(1); });
    connect(FCloseEffect, &QToolButton::clicked, this, [this] { FEffectStack->setCurrentIndex(0); });
    connect(FEffectsView, &TEffectsView::activated, this, &TPropertyPanel::effectActivated);
    // Switching to the Effect tab while the styles list is showing refreshes that list.
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1 && FEffectStack->currentIndex() == 0) FEffectsView->Refresh();
    });

    FSaveStyle = new QAction(this);
    FSaveStyle->setObjectName("acSaveStyle");
    FSaveTextFx = new QAction(this);
    FSaveTextFx->setObjectName("acSaveTextFx");
    ApplyLanguage();
    connect(FSaveStyle, &QAction::triggered, this, [this] { SaveStyleFile(false); });
    connect(FSaveTextFx, &QAction::triggered, this, [this] { SaveStyleFile(true); });
    // The gradient builder as a command of its own (the inlay's buttons open it too).
    auto* builder = new QAction(this);
    builder->setObjectName("acGradientBuilder");
    // Acts only when the first target is an effect shape with a gradient effect; the frames are
    // refilled only when the dialog reports a change.
    connect(builder, &QAction::triggered, this, [this] {
        const std::vector<TdtpShape*> targets = FContext->Targets();
        auto* shape = targets.empty() ? nullptr : dynamic_cast<TdtpEffectShape*>(targets[0]);
        auto* g = shape ? shape->EffectByClass<TdtpGradientEffect>() : nullptr;
        if (g && FContext->OpenEffectDialog(kGradientBuilderDialog, *g, window())) UpdateFrames();
    });

    // Every document event goes through Schedule, so a burst of events causes a single refill; the
    // subscriptions are kept in FSubs.
    FSubs.push_back(doc.OnSelectionChanged.Subscribe([this] { Schedule(); }));
    FSubs.push_back(doc.OnDocumentChanged.Subscribe([this] { Schedule(); }));
    FSubs.push_back(doc.OnShapeChanged.Subscribe([this](TdtpShape*) { Schedule(); }));
    FSubs.push_back(doc.OnFocusShape.Subscribe([this](TdtpShape*) { Schedule(); }));
    FSubs.push_back(doc.OnShapeListChanged.Subscribe([this] { Schedule(); }));
    UpdateFrames();
}

TPropertyPanel::~TPropertyPanel() = default;

void TPropertyPanel::ApplyLanguage() {
    setTabText(0, FContext->Text("prpShape"));
    setTabText(1, FContext->Text("prpEffect"));
    FSaveStyle->setText(FContext->Text("prpSaveStyle"));
    FSaveTextFx->setText(FContext->Text("prpSaveTextFx"));
    FCloseEffect->setText(FContext->Text("strCloseEffect"));
    FEffectsView->ApplyLanguage();
}

void TPropertyPanel::SetUnits(const TDisplayUnits& units) {
    FContext->Units = units;
    UpdateFrames();
}

void TPropertyPanel::ShowEffectTab() {
    FEffectStack->setCurrentIndex(1);
    setCurrentIndex(1);
}

void TPropertyPanel::ShowEffectsView() {
    FEffectStack->setCurrentIndex(0);
    setCurrentIndex(1);
    FEffectsView->Refresh();
}

bool TPropertyPanel::EffectsViewShown() const { return FEffectStack->currentIndex() == 0; }

void TPropertyPanel::SetFolders(const TAppFolders& folders) {
    // Gives the folder under the program directory when it exists, else the documents folder, so
    // without a shipped styles folder the style files are saved in documents.
    auto shipped = [&](const char* name) {
        const QString dir = folders.ProgramDir + QString::fromLatin1(name);
        return QFileInfo(dir).isDir() ? dir : folders.DocumentsDir;
    };
    FContext->StylesDir = shipped("styles");
    // Templates shipped with the program, then the user's own (where they are saved).
    FContext->GradientDirs.clear();
    // Only folders that exist are listed, shipped templates first; the save folder is set even
    // when it does not exist yet, because the save dialog creates it.
    for (const QString& d : {folders.ProgramDir + QStringLiteral("gradients"), folders.DocumentsDir + QStringLiteral("gradients")})
        if (QFileInfo(d).isDir()) FContext->GradientDirs << d;
    FContext->GradientSaveDir = folders.DocumentsDir + QStringLiteral("gradients");
    FContext->TextFxDir = shipped("textfx");
    const QString styles = folders.ProgramDir + QStringLiteral("styles");
    FEffectsView->SetStylesDir(QFileInfo(styles).isDir() ? styles : QString());
    FContext->SampleImage = FindSampleImage(QFile::encodeName(folders.SettingsDir).toStdString(),
                                            QFile::encodeName(folders.ProgramDir).toStdString());
}

bool TPropertyPanel::RetouchFocused() {
    const std::vector<TdtpShape*> targets = FContext->Targets();
    // Retouching needs exactly one target, and it must be a photo; it opens on red-eye, and the
    // frames refill only when RetouchPhoto returns true.
    auto* photo = targets.size() == 1 ? dynamic_cast<TdtpCropBitmap*>(targets[0]) : nullptr;
    if (!photo || !RetouchPhoto(*photo, wtRedEye, FContext->Languages, window())) return false;
    UpdateFrames();
    return true;
}

bool TPropertyPanel::SaveStyleFile(bool textEffect) {
    const std::vector<TdtpShape*> targets = FContext->Targets();
    if (targets.empty()) return false;
    const QString ext = textEffect ? QStringLiteral("tfx") : QStringLiteral("qvs");
    const QString folder = textEffect ? FContext->TextFxDir : FContext->StylesDir;
    QString file = FContext->ChooseSaveFile
                       ? FContext->ChooseSaveFile(textEffect, folder)
                       : QFileDialog::getSaveFileName(this, (textEffect ? FSaveTextFx : FSaveStyle)->text(), folder,
                                                      QStringLiteral(".%1 (*.%1)").arg(ext));
    if (file.isEmpty()) return false;
    // The extension is added when the suffix differs ignoring case: look.QVS stays as it is, and
    // look.png becomes look.png.qvs.
    if (QFileInfo(file).suffix().compare(ext, Qt::CaseInsensitive) != 0) file += "." + ext;
    TStyleSaveOptions options;
    options.SampleImage = FContext->SampleImage;
    // The window's progress window when it has one, else one of our own.
    TfrmProgress* progress = window() ? window()->findChild<TfrmProgress*>() : nullptr;
    std::unique_ptr<TfrmProgress> own;
    if (!progress) {
        own = std::make_unique<TfrmProgress>(window());
        progress = own.get();
    }
    const QString saving = FContext->Text("Saving");
    progress->ShowProgress(saving, 0, 10);
    // The saver reports a fraction, which is clamped to 0 to 1 and shown in tenths, so 0.5 shows 5
    // of 10.
    options.Progress = [progress, saving](float f) {
        progress->ShowProgress(saving, RoundInt(std::clamp(f, 0.0f, 1.0f) * 10), 10);
    };
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const std::string path = QFile::encodeName(file).toStdString();
        if (textEffect) SaveTextEffect(*targets[0], path, options);
        else SaveStyle(*targets[0], path, options);
        QApplication::restoreOverrideCursor();
    } catch (const std::exception& e) {
        // The cursor is restored and the progress hidden on failure as well, before the error is
        // shown.
        QApplication::restoreOverrideCursor();
        progress->hide();
        FContext->Error(QString::fromUtf8(e.what()), this);
        return false;
    }
    // A window made for this save is hidden at once because it is destroyed on return; a shared
    // one fills its gauge and hides after its own delay.
    if (own) progress->hide();
    else progress->Finish();
    return true;
}

void TPropertyPanel::Schedule() {
    // Calls made before the event loop turns produce one UpdateFrames; FPending is cleared before
    // the refill, so events raised during it schedule another.
    if (FPending) return;
    FPending = true;
    QTimer::singleShot(0, this, [this] {
        FPending = false;
        UpdateFrames();
    });
}

void TPropertyPanel::UpdateFrames() {
    TdtpShape* focused = nullptr;
    const std::vector<TdtpShape*> targets = FContext->Targets();
    if (!targets.empty()) focused = targets[0];
    const std::string shapeClass = PropertyFrameFor(focused);
    const std::string effectClass = EffectFrameFor(focused);

    // A frame is replaced only when the focused shape needs another class; while the frame is busy
    // the refill stops here and is left to a later UpdateFrames.
    if (FShapeFrame && FShapeFrame->FrameClass() != shapeClass) {
        if (FShapeFrame->Busy()) return; // the frame is at work: refilled when it is done
        // The frame is taken out of the scroll area and hidden, then deleted on a later turn of
        // the event loop rather than inside the handler that is running.
        FShapeScroll->takeWidget();
        FShapeFrame->hide();
        FShapeFrame->deleteLater();
        FShapeFrame = nullptr;
    }
    // Records whether a shape frame was missing, so framesShown fires only when a frame appears
    // where there was none.
    const bool none = !FShapeFrame;
    // An empty class name means no frame is built for the shape tab.
    if (!FShapeFrame && !shapeClass.empty()) {
        FShapeFrame = new TShapeFrame(shapeClass, FContext);
        FShapeScroll->setWidget(FShapeFrame);
    }
    if (FEffectFrame && FEffectFrame->FrameClass() != effectClass) {
        if (FEffectFrame->Busy()) return;
        FEffectScroll->takeWidget();
        FEffectFrame->hide();
        FEffectFrame->deleteLater();
        FEffectFrame = nullptr;
    }
    if (!FEffectFrame && !effectClass.empty()) {
        FEffectFrame = new TEffectFrame(effectClass, FContext, FSaveStyle, FSaveTextFx);
        FEffectScroll->setWidget(FEffectFrame);
    }
    if (FShapeFrame && !FShapeFrame->Busy()) FShapeFrame->UpdateControls();
    if (FEffectFrame && !FEffectFrame->Busy()) FEffectFrame->UpdateControls();
    if (none && FShapeFrame) emit framesShown();
}

} // namespace orlenza
