/*
 * A modal Qt dialog for retouching a copy of a picture, with a column of tool buttons and per-tool
 * panels beside a scrollable, zoomable view. The view turns left-button mouse events into picture
 * coordinates and hands them to PointerDown, PointerMove and PointerUp. Those either drive brush
 * strokes on the session or build a selection and its outline, which the Apply buttons then act
 * on. Every session call that returns a changed rectangle goes through Changed, which repaints
 * that part of the view, refreshes the Undo, Redo and Apply buttons, and redraws the navigator
 * thumbnail. FUpdating stops slider and combo signals from acting while the code itself resets
 * those controls.
 */
#include "ui/frm_retouch.h"

#include "core/language.h"
#include "shapes/bitmap_shape.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace orlenza {

namespace {

// The picture's pixels as Qt sees them, without a copy (same layout).
QImage Wrap(const TBitmap32& b) {
    // The QImage only points at b's bits, so it is usable only while b keeps them; the stride is
    // Width*4 because each ARGB32 pixel is four bytes.
    return QImage(reinterpret_cast<const uchar*>(b.Bits()), b.Width(), b.Height(), b.Width() * 4,
                  QImage::Format_ARGB32);
}

QSlider* MakeSlider(const char* name, int lo, int hi, int value, QWidget* parent) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    // The range is set before the value, or the value would be clamped to the slider's default
    // range; zoom's 1000 would otherwise end up at 99.
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
}

// This table and kRetouchTools are parallel: combo index i means kRetouchTools[i], so both must
// keep the same order and the same count of eight.
const char* const kRetouchToolKeys[] = {"rdwBlur",     "rdwSharpen", "rdwDodge",    "rdwBurn",
                                        "rdwLightenT", "rdwDarkenT", "rdwSaturate", "rdwDesaturate"};
const TRetouchTool kRetouchTools[] = {rtBlur,    rtSharpen, rtDodge,    rtBurn,
                                      rtLighten, rtDarken,  rtSaturate, rtDesaturate};
// The order must match TEraseTool, because the combo index is cast straight to that enum.
const char* const kEraseKeys[] = {"rdwMagicWand", "rdwLasso", "rdwBrush", "rdwRectangle", "rdwCircle"};

} // namespace

// ---------------------------------------------------------------- view

TRetouchView::TRetouchView(TfrmRetouch& owner, QWidget* parent) : QWidget(parent), FOwner(owner) {
    setObjectName("RetouchView");
    // paintEvent fills its whole rectangle with the chequer before drawing, so Qt need not erase
    // the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Move events then arrive only while a button is held, which is all PointerMove needs.
    setMouseTracking(false);
    SetZoom(1);
}

void TRetouchView::SetZoom(double z) {
    FZoom = std::clamp(z, 0.25, 10.0);
    const TBitmap32& b = FOwner.Session().Image();
    // Rounded up and kept at least 1 pixel; a 301-pixel-wide picture at zoom 0.25 gives
    // ceil(75.25) = 76.
    resize(std::max(1, int(std::ceil(b.Width() * FZoom))), std::max(1, int(std::ceil(b.Height() * FZoom))));
    update();
}

void TRetouchView::UpdateImageRect(const TRect& r) {
    if (r.IsEmpty()) return;
    // One pixel more around it: smooth scaling reaches the neighbours.
    const QRect v(int(std::floor((r.Left - 1) * FZoom)), int(std::floor((r.Top - 1) * FZoom)),
                  int(std::ceil((r.Width() + 2) * FZoom)) + 1, int(std::ceil((r.Height() + 2) * FZoom)) + 1);
    update(v);
}

void TRetouchView::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    const QRect area = e->rect();
    // A chequered ground shows where the picture is transparent.
    static const QPixmap chequer = [] {
        QPixmap c(16, 16);
        c.fill(Qt::white);
        QPainter q(&c);
        q.fillRect(0, 0, 8, 8, QColor(0xCC, 0xCC, 0xCC));
        q.fillRect(8, 8, 8, 8, QColor(0xCC, 0xCC, 0xCC));
        return c;
    }();
    // Passing the area's top-left as the tile offset keeps the pattern aligned to the widget, so
    // partial repaints join up seamlessly.
    p.drawTiledPixmap(area, chequer, area.topLeft());
    const TBitmap32& b = FOwner.Session().Image();
    // Only the part of the picture this paint shows is scaled.
    const QRectF source(area.left() / FZoom, area.top() / FZoom, area.width() / FZoom, area.height() / FZoom);
    // Smoothing is used only when shrinking; at zoom 1 or more each picture pixel stays a sharp
    // block.
    p.setRenderHint(QPainter::SmoothPixmapTransform, FZoom < 1);
    p.drawImage(QRectF(area), Wrap(b), source);
    if (!FOutline.isEmpty()) {
        QPolygonF v;
        // The outline is kept in picture coordinates and scaled here, so it follows zoom changes.
        for (const QPointF& q : FOutline) v << q * FZoom;
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 1));
        p.drawPolygon(v);
        // A black dashed line over a solid white one stays visible on both light and dark pixels.
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        p.drawPolygon(v);
    }
}

void TRetouchView::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) FOwner.PointerDown(ToImage(e->position()), e->modifiers());
}
void TRetouchView::mouseMoveEvent(QMouseEvent* e) {
    // buttons() gives the held state; for move events button() is NoButton.
    if (e->buttons() & Qt::LeftButton) FOwner.PointerMove(ToImage(e->position()));
}
void TRetouchView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) FOwner.PointerUp(ToImage(e->position()));
}

// ---------------------------------------------------------------- window

TfrmRetouch::TfrmRetouch(const TBitmap32& picture, const TLanguages* languages, QWidget* parent)
    : QDialog(parent), FLanguages(languages), FSession(std::make_unique<TRetouchSession>(picture)) {
    setObjectName("TRDworkshop1");
    setWindowTitle(Text("rdwCaption"));
    auto* outer = new QHBoxLayout(this);

    // The tool column: the tools, then the panels of the chosen one.
    auto* columnBody = new QWidget(this);
    auto* column = new QVBoxLayout(columnBody);
    auto* toolGrid = new QGridLayout;
    FTools = new QButtonGroup(this);
    const char* toolKeys[] = {"rdwRedEye", "rdwClone", "rdwErase", "rdwRetouch",
                              "rdwRestore", "rdwHsl", "rdwContrast", "rdwPaint"};
    // Button id i is used as the TWorkshopTool value in SelectTool, so toolKeys must follow the
    // enum order; the grid has two columns.
    for (int i = 0; i < 8; ++i) {
        auto* b = new QToolButton(columnBody);
        b->setObjectName(QStringLiteral("tbtn_%1").arg(i + 1));
        b->setText(Text(toolKeys[i]));
        b->setToolTip(Text(toolKeys[i]));
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        FTools->addButton(b, i);
        toolGrid->addWidget(b, i / 2, i % 2);
    }
    column->addLayout(toolGrid);

    auto* hint = new QLabel(columnBody);
    hint->setObjectName("lbHint");
    hint->setWordWrap(true);
    // Kept as a plain QWidget; ShowPanels casts it back to QLabel.
    FHint = hint;
    column->addWidget(hint);

    // Red eye.
    FRedEyePanel = new QWidget(columnBody);
    {
        auto* f = new QFormLayout(FRedEyePanel);
        FRedTolerance = MakeSlider("trbRedTolerance", 0, 100, 30, FRedEyePanel);
        f->addRow(Text("rdwTolerance"), FRedTolerance);
        auto* apply = new QPushButton(Text("rdwApply"), FRedEyePanel);
        apply->setObjectName("btnRedEyeApply");
        f->addRow(apply);
        connect(apply, &QPushButton::clicked, this, &TfrmRetouch::ApplyRedEye);
    }
    column->addWidget(FRedEyePanel);

    // The erase and retouch tool lists.
    FEraseList = new QWidget(columnBody);
    {
        auto* f = new QFormLayout(FEraseList);
        FEraseBox = new QComboBox(FEraseList);
        FEraseBox->setObjectName("cbEraseTool");
        for (const char* k : kEraseKeys) FEraseBox->addItem(Text(k));
        f->addRow(Text("rdwEraseTool"), FEraseBox);
        connect(FEraseBox, &QComboBox::currentIndexChanged, this, [this](int i) {
            // The combo emits -1 when it has no current item, so that index is skipped.
            if (i >= 0) SetEraseTool(TEraseTool(i));
        });
    }
    column->addWidget(FEraseList);
    FRetouchList = new QWidget(columnBody);
    {
        auto* f = new QFormLayout(FRetouchList);
        FRetouchBox = new QComboBox(FRetouchList);
        FRetouchBox->setObjectName("cbRetouchTool");
        for (const char* k : kRetouchToolKeys) FRetouchBox->addItem(Text(k));
        f->addRow(Text("rdwRetouchTool"), FRetouchBox);
        connect(FRetouchBox, &QComboBox::currentIndexChanged, this, [this](int i) {
            // Only the field changes, because every retouch tool uses the same panels; CurrentDab
            // reads it at the next stroke.
            if (i >= 0) FRetouchTool = kRetouchTools[i];
        });
    }
    column->addWidget(FRetouchList);

    // Selections of the erase tools.
    FSelectionPanel = new QWidget(columnBody);
    {
        auto* f = new QFormLayout(FSelectionPanel);
        FTolerance = MakeSlider("trbTolerance", 0, 100, 20, FSelectionPanel);
        f->addRow(Text("rdwTolerance"), FTolerance);
        FContiguous = new QCheckBox(Text("rdwContiguous"), FSelectionPanel);
        FContiguous->setObjectName("cbContiguous");
        FContiguous->setChecked(true);
        f->addRow(FContiguous);
        auto* apply = new QPushButton(Text("rdwApply"), FSelectionPanel);
        apply->setObjectName("btnSelectionApply");
        f->addRow(apply);
        connect(apply, &QPushButton::clicked, this, &TfrmRetouch::ApplySelection);
    }
    column->addWidget(FSelectionPanel);

    FBrushPanel = BuildBrushPanel();
    column->addWidget(FBrushPanel);

    // Paint: blend mode and colour.
    FPaintPanel = new QWidget(columnBody);
    {
        auto* f = new QFormLayout(FPaintPanel);
        FBlend = new QComboBox(FPaintPanel);
        FBlend->setObjectName("cbBlend");
        for (const char* k : {"rdwBlendNormal", "rdwBlendMultiply", "rdwBlendScreen", "rdwBlendOverlay", "rdwBlendColor"})
            FBlend->addItem(Text(k));
        f->addRow(Text("rdwBlend"), FBlend);
        FColorButton = new QPushButton(FPaintPanel);
        FColorButton->setObjectName("btnPaintColor");
        FColorButton->setFixedWidth(60);
        f->addRow(Text("rdwPaintColor"), FColorButton);
        connect(FColorButton, &QPushButton::clicked, this, [this] {
            const QColor current = QColor::fromRgba(FPaintColor);
            std::optional<QColor> c;
            if (ChooseColor) {
                // ChooseColor takes priority over the real dialog; an empty result means no colour
                // was chosen.
                c = ChooseColor(current);
            } else {
                QColor q = QColorDialog::getColor(current, this);
                // An invalid colour from QColorDialog means the dialog was cancelled.
                if (q.isValid()) c = q;
            }
            // Alpha is forced to FF and only the RGB bits are taken from the choice, so paint is
            // always opaque.
            if (c) SetPaintColor(0xFF000000u | (c->rgb() & 0x00FFFFFFu));
        });
    }
    column->addWidget(FPaintPanel);
    // Gives the colour button its initial swatch; this must come after FColorButton exists.
    SetPaintColor(FPaintColor);

    // Hue, saturation, lightness.
    FHslPanel = new QWidget(columnBody);
    {
        auto* f = new QFormLayout(FHslPanel);
        FHue = MakeSlider("trbHue", -180, 180, 0, FHslPanel);
        FSaturation = MakeSlider("trbSaturation", -100, 100, 0, FHslPanel);
        FLightness = MakeSlider("trbLuminance", -100, 100, 0, FHslPanel);
        f->addRow(Text("rdwHue"), FHue);
        f->addRow(Text("rdwSaturation"), FSaturation);
        f->addRow(Text("rdwLuminance"), FLightness);
        FColorize = new QCheckBox(Text("rdwColorize"), FHslPanel);
        FColorize->setObjectName("cbColorize");
        f->addRow(FColorize);
        for (QSlider* s : {FHue, FSaturation, FLightness})
            connect(s, &QSlider::valueChanged, this, &TfrmRetouch::PreviewColour);
        connect(FColorize, &QCheckBox::toggled, this, &TfrmRetouch::PreviewColour);
    }
    column->addWidget(FHslPanel);

    // Contrast and brightness.
    FContrastPanel = new QWidget(columnBody);
    {
        auto* f = new QFormLayout(FContrastPanel);
        FContrast = MakeSlider("trbContrast", -100, 100, 0, FContrastPanel);
        FBrightness = MakeSlider("trbBrightness", -100, 100, 0, FContrastPanel);
        f->addRow(Text("rdwContrastValue"), FContrast);
        f->addRow(Text("rdwBrightness"), FBrightness);
        for (QSlider* s : {FContrast, FBrightness})
            connect(s, &QSlider::valueChanged, this, &TfrmRetouch::PreviewColour);
    }
    column->addWidget(FContrastPanel);
    column->addStretch(1);

    // Undo, redo, zoom.
    auto* edit = new QHBoxLayout;
    FUndo = new QPushButton(Text("rdwUndo"), columnBody);
    FUndo->setObjectName("btnUndo");
    FRedo = new QPushButton(Text("rdwRedo"), columnBody);
    FRedo->setObjectName("btnRedo");
    edit->addWidget(FUndo);
    edit->addWidget(FRedo);
    column->addLayout(edit);
    connect(FUndo, &QPushButton::clicked, this, &TfrmRetouch::Undo);
    connect(FRedo, &QPushButton::clicked, this, &TfrmRetouch::Redo);
    auto* zoomRow = new QHBoxLayout;
    FZoom = MakeSlider("trbZoom", 25, 1000, 100, columnBody);
    auto* fit = new QPushButton(Text("rdwFit"), columnBody);
    fit->setObjectName("btnFit");
    zoomRow->addWidget(new QLabel(Text("rdwZoom"), columnBody));
    zoomRow->addWidget(FZoom, 1);
    zoomRow->addWidget(fit);
    column->addLayout(zoomRow);
    connect(FZoom, &QSlider::valueChanged, this, [this](int v) {
        // The slider is in percent, so 250 means zoom 2.5; FUpdating lets FitToWindow move the
        // slider without re-zooming to the rounded value.
        if (!FUpdating) FView->SetZoom(v / 100.0);
    });
    connect(fit, &QPushButton::clicked, this, &TfrmRetouch::FitToWindow);

    FNavigator = new QLabel(columnBody);
    FNavigator->setObjectName("Navigator");
    FNavigator->setFixedSize(200, 150);
    FNavigator->setAlignment(Qt::AlignCenter);
    FNavigator->setFrameShape(QFrame::StyledPanel);
    column->addWidget(FNavigator, 0, Qt::AlignHCenter);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, columnBody);
    buttons->button(QDialogButtonBox::Ok)->setText(Text("strBtnOk"));
    buttons->button(QDialogButtonBox::Cancel)->setText(Text("strBtnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // An unfinished stroke is ended and a pending colour preview committed first, so OK keeps
        // what the view shows; Cancel only rejects.
        FSession->EndStroke();
        FSession->CommitPreview();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);

    // A short screen gets a scrolling tool column.
    auto* columnScroll = new QScrollArea(this);
    columnScroll->setWidget(columnBody);
    columnScroll->setWidgetResizable(true);
    columnScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QScreen* screen = this->screen();
    // A screen with 740 or fewer available pixels of height counts as short and gets a 290-pixel
    // column with room for the scroll bar.
    const bool shortScreen = screen && screen->availableGeometry().height() <= 740;
    columnScroll->setFixedWidth(shortScreen ? 290 : 270);
    columnScroll->setVerticalScrollBarPolicy(shortScreen ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (!shortScreen) columnScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(columnScroll);

    FScroll = new QScrollArea(this);
    FScroll->setObjectName("ViewScroll");
    FScroll->setAlignment(Qt::AlignCenter);
    FScroll->setBackgroundRole(QPalette::Dark);
    // Created without a parent; setWidget hands ownership to the scroll area.
    FView = new TRetouchView(*this);
    FScroll->setWidget(FView);
    outer->addWidget(FScroll, 1);

    connect(FTools, &QButtonGroup::idClicked, this, [this](int id) { SelectTool(TWorkshopTool(id)); });
    resize(1100, 760);
    // SelectTool uses FView and every panel, so it comes only after all of them are built.
    SelectTool(wtRedEye);
    // An empty rectangle repaints nothing, but the buttons are still set and the first navigator
    // thumbnail is drawn.
    Changed(TRect());
}

TfrmRetouch::~TfrmRetouch() = default;

QString TfrmRetouch::Text(const char* constant) const {
    // With no language table, the key itself is shown as the text.
    return FLanguages ? FLanguages->QText(constant) : QString::fromLatin1(constant);
}

QWidget* TfrmRetouch::BuildBrushPanel() {
    auto* panel = new QWidget(this);
    auto* f = new QFormLayout(panel);
    FRadius = MakeSlider("trbRadius", 1, 150, 20, panel);
    FFeather = MakeSlider("trbFeather", 0, 100, 80, panel);
    FOpacity = MakeSlider("trbOpacity", 0, 100, 100, panel);
    auto* radius = new QLabel(panel);
    radius->setObjectName("lbRadius");
    auto show = [radius, this] { radius->setText(QString::number(FRadius->value())); };
    connect(FRadius, &QSlider::valueChanged, this, show);
    // Called once so the label shows the starting radius before any slider move.
    show();
    auto* row = new QHBoxLayout;
    row->addWidget(FRadius, 1);
    row->addWidget(radius);
    f->addRow(Text("rdwRadius"), row);
    f->addRow(Text("rdwFeather"), FFeather);
    f->addRow(Text("rdwOpacity"), FOpacity);
    return panel;
}

TRetouchBrush TfrmRetouch::Brush() const {
    TRetouchBrush b;
    // The sliders' values are taken as they stand: radius 1..150, feather and opacity 0..100.
    b.Radius = FRadius->value();
    b.Feather = FFeather->value();
    b.Opacity = FOpacity->value();
    return b;
}

void TfrmRetouch::SetBrush(const TRetouchBrush& b) {
    FRadius->setValue(b.Radius);
    FFeather->setValue(b.Feather);
    FOpacity->setValue(b.Opacity);
}

void TfrmRetouch::SetPaintColor(TColor32 c) {
    FPaintColor = c;
    FColorButton->setStyleSheet(QStringLiteral("background-color: %1;").arg(QColor::fromRgba(c).name()));
}

void TfrmRetouch::SelectTool(TWorkshopTool tool) {
    // Leaving a colour tool keeps what it shows as a step.
    FSession->CommitPreview();
    FTool = tool;
    if (QAbstractButton* b = FTools->button(int(tool))) b->setChecked(true);
    // The selection and outline belong to the previous tool, so they are dropped.
    FSelection = TSelection();
    FView->SetOutline({});
    // Zeroing the colour sliders under FUpdating keeps PreviewColour from starting a new preview
    // with neutral values.
    FUpdating = true;
    for (QSlider* s : {FHue, FSaturation, FLightness, FContrast, FBrightness}) s->setValue(0);
    FColorize->setChecked(false);
    FUpdating = false;
    ShowPanels();
    UpdateButtons();
}

void TfrmRetouch::SetEraseTool(TEraseTool t) {
    FEraseTool = t;
    FUpdating = true;
    // Moving the box to an index it already shows emits no signal, so calling this from the box's
    // own handler ends there.
    FEraseBox->setCurrentIndex(int(t));
    FUpdating = false;
    FSelection = TSelection();
    FView->SetOutline({});
    ShowPanels();
}

void TfrmRetouch::SetRetouchTool(TRetouchTool t) {
    // Setting the box's index also sets FRetouchTool through its handler; the assignment below
    // covers the case where the index did not change.
    for (int i = 0; i < 8; ++i)
        if (kRetouchTools[i] == t) FRetouchBox->setCurrentIndex(i);
    FRetouchTool = t;
}

bool TfrmRetouch::IsBrushTool() const {
    // Brush tools start strokes on pointer down; the erase tool counts only in its brush mode.
    return FTool == wtClone || FTool == wtRetouch || FTool == wtRestore || FTool == wtPaint ||
           (FTool == wtErase && FEraseTool == etBrush);
}

void TfrmRetouch::ShowPanels() {
    FRedEyePanel->setVisible(FTool == wtRedEye);
    FEraseList->setVisible(FTool == wtErase);
    FRetouchList->setVisible(FTool == wtRetouch);
    // The selection panel is for the wand, lasso, rectangle and circle; tolerance and contiguous
    // apply only to the wand.
    FSelectionPanel->setVisible(FTool == wtErase && FEraseTool != etBrush);
    FTolerance->setEnabled(FEraseTool == etMagicWand);
    FContiguous->setEnabled(FEraseTool == etMagicWand);
    FBrushPanel->setVisible(IsBrushTool());
    FPaintPanel->setVisible(FTool == wtPaint);
    FHslPanel->setVisible(FTool == wtHsl);
    FContrastPanel->setVisible(FTool == wtContrast);
    // Indexed by TWorkshopTool: retouch, restore and paint share the brush hint, and contrast
    // shares the HSL hint.
    const char* hints[] = {"rdwHintRedEye", "rdwHintClone", "rdwHintErase", "rdwHintBrush",
                           "rdwHintBrush",  "rdwHintHsl",   "rdwHintHsl",   "rdwHintBrush"};
    static_cast<QLabel*>(FHint)->setText(Text(hints[FTool]));
    FView->setCursor(IsBrushTool() ? Qt::CrossCursor : Qt::ArrowCursor);
}

TDab TfrmRetouch::CurrentDab() const {
    TDab d;
    d.Brush = Brush();
    d.PaintColor = FPaintColor;
    // currentIndex is -1 on an empty combo, so it is raised to 0.
    d.Blend = TPaintBlend(std::max(0, FBlend->currentIndex()));
    switch (FTool) {
    case wtClone: d.Tool = rtClone; break;
    case wtErase: d.Tool = rtErase; break;
    case wtRestore: d.Tool = rtRestore; break;
    case wtPaint: d.Tool = rtPaint; break;
    // wtRetouch, the only other tool that reaches here from a stroke, uses the tool chosen in the
    // retouch list.
    default: d.Tool = FRetouchTool; break;
    }
    return d;
}

void TfrmRetouch::PointerDown(QPointF p, Qt::KeyboardModifiers mods) {
    FDragging = true;
    FDragStart = p;
    const TBitmap32& img = FSession->Image();
    // Ctrl with a click on the clone tool sets the source; rounding picks the nearest pixel.
    if (FTool == wtClone && (mods & Qt::ControlModifier)) {
        // Ctrl+click: where the clone takes its pixels from.
        FSession->SetCloneSource(TPoint(RoundInt(p.x()), RoundInt(p.y())));
        // Cleared so the moves and release of this click neither paint nor select.
        FDragging = false;
        UpdateButtons();
        return;
    }
    if (IsBrushTool()) {
        Changed(FSession->BeginStroke(CurrentDab(), TFloatPoint(float(p.x()), float(p.y()))));
        return;
    }
    if (FTool == wtErase && FEraseTool == etMagicWand) {
        FDragging = false;
        // floor picks the pixel under the pointer, so 3.7 gives pixel 3.
        TSelection s = SelectMagicWand(img, int(std::floor(p.x())), int(std::floor(p.y())), FTolerance->value(),
                                       FContiguous->isChecked());
        const TRect b = s.Bounds;
        // The wand acts on the press alone; its outline is the bounds rectangle of the selection,
        // or nothing when it is empty.
        SetSelection(std::move(s), b.IsEmpty() ? QPolygonF()
                                               : QPolygonF(QRectF(b.Left, b.Top, b.Width(), b.Height())));
        return;
    }
    // Lasso, rectangle, circle and red eye start from this point and finish on release.
    FDrawing = QPolygonF() << p;
}

void TfrmRetouch::PointerMove(QPointF p) {
    if (!FDragging) return;
    if (IsBrushTool()) {
        // InStroke is checked because BeginStroke may not have started one.
        if (FSession->InStroke()) Changed(FSession->StrokeTo(TFloatPoint(float(p.x()), float(p.y()))));
        return;
    }
    if (FTool == wtErase && FEraseTool == etLasso) {
        FDrawing << p;
        FView->SetOutline(FDrawing);
        return;
    }
    // Rectangle and circle outlines run from the press point to the pointer; red eye also takes
    // the rectangle branch.
    const QRectF r = QRectF(FDragStart, p).normalized();
    if (FTool == wtErase && FEraseTool == etCircle) {
        QPainterPath path;
        path.addEllipse(r);
        FView->SetOutline(path.toFillPolygon());
    } else {
        FView->SetOutline(QPolygonF(r));
    }
}

void TfrmRetouch::PointerUp(QPointF p) {
    if (!FDragging) return;
    // Feeding the release point through PointerMove first makes the last stroke segment or outline
    // reach it.
    PointerMove(p);
    FDragging = false;
    const TBitmap32& img = FSession->Image();
    if (IsBrushTool()) {
        FSession->EndStroke();
        UpdateButtons();
        return;
    }
    const QRectF r = QRectF(FDragStart, p).normalized();
    // TRect gets left, top, right and bottom here, rounded outward so partly covered pixels count;
    // dragging from 2.4 to 5.6 gives 2 to 6.
    const TRect ir(int(std::floor(r.left())), int(std::floor(r.top())), int(std::ceil(r.right())),
                   int(std::ceil(r.bottom())));
    if (FTool == wtRedEye) {
        SetSelection(SelectRectangle(img.Width(), img.Height(), ir), QPolygonF(r));
    } else if (FTool == wtErase) {
        if (FEraseTool == etRectangle) {
            SetSelection(SelectRectangle(img.Width(), img.Height(), ir), QPolygonF(r));
        } else if (FEraseTool == etCircle) {
            QPainterPath path;
            path.addEllipse(r);
            SetSelection(SelectEllipse(img.Width(), img.Height(), ir), path.toFillPolygon());
        } else if (FEraseTool == etLasso) {
            std::vector<TFloatPoint> pts;
            for (const QPointF& q : FDrawing) pts.push_back(TFloatPoint(float(q.x()), float(q.y())));
            // The lasso selection and its outline both come from the points gathered while
            // dragging.
            SetSelection(SelectLasso(img.Width(), img.Height(), pts), FDrawing);
        }
    }
}

void TfrmRetouch::SetSelection(TSelection s, const QPolygonF& outline) {
    FSelection = std::move(s);
    // An empty selection shows no outline, whatever outline was passed.
    FView->SetOutline(FSelection.Empty() ? QPolygonF() : outline);
    UpdateButtons();
}

void TfrmRetouch::ApplyRedEye() {
    if (FSelection.Empty()) return;
    // Only the selection's bounding rectangle is used; the selection is kept, so Apply can be
    // pressed again.
    Changed(FSession->RedEye(FSelection.Bounds, FRedTolerance->value()));
}

void TfrmRetouch::ApplySelection() {
    if (FSelection.Empty()) return;
    Changed(FSession->Erase(FSelection));
    // The selection is cleared after erasing, and UpdateButtons then disables the Apply buttons.
    FSelection = TSelection();
    FView->SetOutline({});
    UpdateButtons();
}

void TfrmRetouch::PreviewColour() {
    if (FUpdating) return;
    if (FTool == wtHsl)
        FSession->PreviewHsl(FHue->value(), FSaturation->value(), FLightness->value(), FColorize->isChecked());
    else if (FTool == wtContrast)
        FSession->PreviewContrast(FContrast->value(), FBrightness->value());
    else
        return;
    // The preview touches the whole picture, so the whole view is repainted.
    Changed(FSession->Image().BoundsRect());
}

void TfrmRetouch::Undo() {
    FUpdating = true;
    // The sliders go back to neutral without previewing; Undo is also enabled while a preview is
    // pending.
    for (QSlider* s : {FHue, FSaturation, FLightness, FContrast, FBrightness}) s->setValue(0);
    FUpdating = false;
    Changed(FSession->Undo());
}

void TfrmRetouch::Redo() { Changed(FSession->Redo()); }

void TfrmRetouch::FitToWindow() {
    const TBitmap32& b = FSession->Image();
    if (b.Empty()) return;
    // A 4-pixel margin is kept; an 804x604 viewport and a 1600x1200 picture give min(0.5, 0.5) =
    // 0.5, shown as 50 on the slider.
    const QSize room = FScroll->viewport()->size() - QSize(4, 4);
    const double z = std::clamp(std::min(room.width() / double(b.Width()), room.height() / double(b.Height())), 0.25,
                                10.0);
    FUpdating = true;
    FZoom->setValue(RoundInt(z * 100));
    FUpdating = false;
    // The view gets the exact zoom, not the slider's rounded percent.
    FView->SetZoom(z);
}

void TfrmRetouch::Changed(const TRect& r) {
    FView->UpdateImageRect(r);
    UpdateButtons();
    // The navigator follows after each step, not each dab.
    if (FSession->InStroke()) return;
    const QImage small = Wrap(FSession->Image())
                             .scaled(FNavigator->size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::FastTransformation);
    FNavigator->setPixmap(QPixmap::fromImage(small));
}

void TfrmRetouch::UpdateButtons() {
    FUndo->setEnabled(FSession->CanUndo() || FSession->InPreview());
    FRedo->setEnabled(FSession->CanRedo());
    // The Apply buttons are found by their object names, as set in the constructor.
    if (auto* b = findChild<QPushButton*>("btnRedEyeApply")) b->setEnabled(!FSelection.Empty());
    if (auto* b = findChild<QPushButton*>("btnSelectionApply")) b->setEnabled(!FSelection.Empty());
}

void TfrmRetouch::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Fitted once the window has its size.
    if (!FFitted) {
        FFitted = true;
        // A zero-length timer runs once the event loop has laid out the window, so the viewport
        // has its final size; FFitted limits this to the first show.
        QTimer::singleShot(0, this, &TfrmRetouch::FitToWindow);
    }
}

void TfrmRetouch::keyPressEvent(QKeyEvent* e) {
    if (e->matches(QKeySequence::Undo)) {
        Undo();
        return;
    }
    if (e->matches(QKeySequence::Redo)) {
        Redo();
        return;
    }
    // Other keys go to QDialog, which handles Escape and Enter.
    QDialog::keyPressEvent(e);
}

bool RetouchPhoto(TdtpCropBitmap& photo, TWorkshopTool tool, const TLanguages* languages, QWidget* parent) {
    TBitmap32 picture;
    {
        // The bitmap is copied while access to the photo's image is held, and the scope releases
        // it before the dialog opens.
        TResourceAccess access(photo.Image());
        const TBitmap32* b = photo.Image().Bitmap();
        if (!b || b->Empty()) return false;
        picture = *b;
    }
    TfrmRetouch dlg(picture, languages, parent);
    // The local copy is deleted only after the dialog's session has been built from it.
    picture.Delete();
    dlg.SelectTool(tool);
    if (tool == wtRetouch) dlg.SetRetouchTool(rtBlur);
    // Cancel, or OK with no change, leaves the photo untouched and returns false.
    if (dlg.exec() != QDialog::Accepted || !dlg.Session().Modified()) return false;
    ApplyRetouch(photo, dlg.Session().Image());
    return true;
}

} // namespace orlenza
