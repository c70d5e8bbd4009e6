/*
 * Two frameless tool windows float beside the single selected shape, one for pictures and one for
 * text. TFloatingBars watches mouse moves over the document view's viewport. It focuses the
 * selected shape, picks the bar kind and places it at the shape's origin, and lets
 * FloatingBarAction decide with FShown whether to show or hide. Showing fills the controls from
 * the shape while FIsUpdating is set, so their change signals write nothing back. A 1 ms timer
 * steps the fade-in or fade-out opacity. Each command runs through Run, which reports exceptions
 * and then refreshes the property frames, the actions and the view's focus.
 */
#include "image_bar.h"

#include "core/app_folders.h"
#include "core/document.h"
#include "core/language.h"
#include "core/library_tabs.h"
#include "core/place_items.h"
#include "edit_commands.h"
#include "frm_main.h"
#include "library_panel.h"
#include "property_frames.h"
#include "shapes/bitmap_shape.h"
#include "text/text_base_shape.h"
#include "document_view.h"

#include <QApplication>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileDialog>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace orlenza {

namespace {

// Each value selects one drawing in GlyphIcon's switch.
enum TGlyph {
    gRotate, gCrop, gShadow, gMirror, gFlip, gFrame, gMask, gRemove, gFit, gClose, gBold, gItalic, gUnderline,
    gColor
};

// The bars' small pictures, drawn (18 x 18 logical pixels, sharp at 2x).
QIcon GlyphIcon(int glyph, const QColor& color = QColor()) {
    // A 36x36 pixmap at device pixel ratio 2 is 18x18 logical pixels; all coordinates below are
    // logical.
    QPixmap pm(36, 36);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(50, 62, 82), accent(40, 120, 200);
    QPen pen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QFont f = p.font();
    switch (glyph) {
    case gRotate: {
        // Qt arc angles are in sixteenths of a degree: the arc starts at twelve o'clock and sweeps
        // 270 degrees clockwise, and the arrowhead sits at its start.
        p.drawArc(QRectF(3.5, 3.5, 11, 11), 90 * 16, -270 * 16);
        p.setBrush(ink);
        p.drawPolygon(QPolygonF{QPointF(9, 1), QPointF(13, 3.5), QPointF(9, 6)});
        break;
    }
    case gCrop:
        p.drawPolyline(QPolygonF{QPointF(5, 1.5), QPointF(5, 13), QPointF(16.5, 13)});
        p.drawPolyline(QPolygonF{QPointF(1.5, 5), QPointF(13, 5), QPointF(13, 16.5)});
        break;
    case gShadow:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 90));
        p.drawRect(QRectF(6, 6, 10, 10));
        p.setBrush(accent);
        p.drawRect(QRectF(2, 2, 10, 10));
        break;
    case gMirror:
        p.drawLine(QPointF(9, 1.5), QPointF(9, 16.5));
        p.setBrush(ink);
        p.drawPolygon(QPolygonF{QPointF(7, 4), QPointF(7, 14), QPointF(1.5, 14)});
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(QPolygonF{QPointF(11, 4), QPointF(11, 14), QPointF(16.5, 14)});
        break;
    case gFlip:
        p.drawLine(QPointF(1.5, 9), QPointF(16.5, 9));
        p.setBrush(ink);
        p.drawPolygon(QPolygonF{QPointF(4, 7), QPointF(14, 7), QPointF(14, 1.5)});
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(QPolygonF{QPointF(4, 11), QPointF(14, 11), QPointF(14, 16.5)});
        break;
    case gFrame:
        p.setPen(QPen(QColor(150, 100, 40), 3));
        p.drawRect(QRectF(3, 3, 12, 12));
        break;
    case gMask: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 60, 60));
        p.drawRect(QRectF(1.5, 1.5, 15, 15));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(4, 3, 10, 12));
        break;
    }
    case gRemove:
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRect(QRectF(2, 2, 10, 10));
        p.setPen(QPen(QColor(200, 40, 40), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 8), QPointF(16, 16));
        p.drawLine(QPointF(16, 8), QPointF(8, 16));
        break;
    case gFit:
        p.drawRect(QRectF(1.5, 1.5, 15, 15));
        p.setBrush(ink);
        for (QPointF c : {QPointF(4, 4), QPointF(14, 4), QPointF(4, 14), QPointF(14, 14)}) {
            // sx and sy turn each corner's triangle toward the centre at 9; for example, corner
            // (14, 4) gets points (10, 4) and (14, 8).
            const double sx = c.x() < 9 ? 1 : -1, sy = c.y() < 9 ? 1 : -1;
            p.drawPolygon(QPolygonF{c, c + QPointF(4 * sx, 0), c + QPointF(0, 4 * sy)});
        }
        break;
    case gClose:
        p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(14, 14));
        p.drawLine(QPointF(14, 4), QPointF(4, 14));
        break;
    case gBold:
    case gItalic:
    case gUnderline: {
        f.setPixelSize(14);
        f.setBold(glyph == gBold);
        f.setItalic(glyph == gItalic);
        f.setUnderline(glyph == gUnderline);
        p.setFont(f);
        p.drawText(QRectF(0, 0, 18, 18), Qt::AlignCenter, glyph == gBold ? "B" : glyph == gItalic ? "I" : "U");
        break;
    }
    case gColor:
        p.setPen(QPen(ink, 1));
        // An invalid colour is drawn as black.
        p.setBrush(color.isValid() ? color : Qt::black);
        p.drawRect(QRectF(2.5, 2.5, 13, 13));
        break;
    }
    p.end();
    return QIcon(pm);
}

// Together with WA_ShowWithoutActivating, showing a bar does not take focus from the view.
constexpr Qt::WindowFlags kBarFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

// The stored colour keeps red in the low byte and blue in bits 16 to 23, so 0x0000FF is red.
// ToBgrColor packs it back, and alpha is not kept.
QColor FromBgrColor(uint32_t v) { return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)); }
uint32_t ToBgrColor(const QColor& c) { return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16; }

} // namespace

// ---------------------------------------------------------------- TFloatingBar

TFloatingBar::TFloatingBar(TfrmMain& main, QWidget* parent) : QWidget(parent, kBarFlags), FMain(main) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    // Each timeout advances the fade one step, so the event loop limits the real rate.
    FFadeTimer.setInterval(1);
    connect(&FFadeTimer, &QTimer::timeout, this, &TFloatingBar::FadeTick);
}

TdtpDocument& TFloatingBar::Doc() const { return FMain.Document(); }
const TLanguages& TFloatingBar::Lang() const { return FMain.Languages(); }

void TFloatingBar::ExecuteShow(int top, int left) {
    move(left, top);
    // FIsUpdating blocks the toggled and edited handlers from writing the filled values back to
    // the shape.
    FIsUpdating = true;
    try {
        FillFromShape();
    } catch (const std::exception&) {
        // A shape that cannot tell its values leaves the controls as they were.
    }
    FIsUpdating = false;
    FFade.StartIn();
    // The start opacity is set before show so the first frame already uses it.
    setWindowOpacity(FFade.Alpha / 255.0);
    FFadeTimer.start();
    show();
    raise();
}

void TFloatingBar::ExecuteHide(int top, int left) {
    move(left, top);
    // A fade-out already under way is not restarted, though the bar still moves.
    if (FFade.Running && FFade.Type == ftOut) return;
    FFade.StartOut();
    setWindowOpacity(FFade.Alpha / 255.0);
    FFadeTimer.start();
}

void TFloatingBar::paintEvent(QPaintEvent* e) {
    QWidget::paintEvent(e);
    QPainter p(this);
    p.setPen(palette().color(QPalette::Mid));
    // The border is drawn one pixel in so it stays inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TFloatingBar::FadeTick() {
    // Tick returns whether more steps remain; the timer stops after the last one.
    const bool more = FFade.Tick();
    setWindowOpacity(FFade.Alpha / 255.0);
    if (!more) FFadeTimer.stop();
}

QToolButton* TFloatingBar::AddButton(const char* objectName, int glyph) {
    auto* b = new QToolButton(this);
    b->setObjectName(objectName);
    b->setIcon(GlyphIcon(glyph));
    b->setIconSize(QSize(18, 18));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(23, 23);
    return b;
}

// Every bar command goes through here. An error goes to the main window's ErrorHook when set,
// otherwise to a warning box. Either way the property frames, actions and view focus are refreshed
// afterwards.
void TFloatingBar::Run(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        if (FMain.ErrorHook) FMain.ErrorHook(windowTitle(), text, QString());
        else QMessageBox::warning(this, QApplication::applicationDisplayName(), text);
    }
    if (FMain.Properties()) FMain.Properties()->UpdateFrames();
    FMain.UpdateActions();
    if (FMain.View()) FMain.View()->setFocus();
}

// ---------------------------------------------------------------- TImageSet1

TImageSet1::TImageSet1(TfrmMain& main, QWidget* parent) : TFloatingBar(main, parent) {
    setObjectName("ImageSet1");
    setFixedSize(kWidth, kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(0);
    // Buttons with no function are returned so the caller can wire them itself; the others run
    // their function through Run on click.
    auto add = [&](const char* name, int glyph, std::function<void()> fn) {
        QToolButton* b = AddButton(name, glyph);
        row->addWidget(b);
        if (fn) connect(b, &QToolButton::clicked, this, [this, fn] { Run(fn); });
        return b;
    };
    add("sBitItal", gRotate, [this] { bar_commands::Rotate(Doc()); });
    add("sBitBold", gCrop, [this] {
        // Crop applies only to a crop bitmap.
        if (auto* s = dynamic_cast<TdtpCropBitmap*>(Doc().FocusedShape())) FMain.EditCommands()->EditPhoto(s);
    });
    add("sBitBtn2", gShadow, [this] { bar_commands::AddShadow(Doc()); });
    FMirrored = add("sBitBtn3", gMirror, nullptr);
    FMirrored->setCheckable(true);
    // Changes made by FillFromShape while FIsUpdating is set are not sent back to the document.
    connect(FMirrored, &QToolButton::toggled, this, [this](bool on) {
        if (!FIsUpdating) Run([this, on] { bar_commands::SetMirrored(Doc(), on); });
    });
    FFlipped = add("sBitBtn4", gFlip, nullptr);
    FFlipped->setCheckable(true);
    connect(FFlipped, &QToolButton::toggled, this, [this](bool on) {
        if (!FIsUpdating) Run([this, on] { bar_commands::SetFlipped(Doc(), on); });
    });
    add("sBitBtn5", gFrame, [this] {
        if (!dynamic_cast<TdtpBitmapShape*>(Doc().FocusedShape())) return;
        // The frame is added first; a cancelled choice leaves it without a
        // picture. Frame and picture are one undo step.
        TUndoGroup group(Doc());
        bar_commands::AddFrame(Doc(), "");
        const QString file = Choose(false);
        if (!file.isEmpty()) bar_commands::AddFrame(Doc(), QFile::encodeName(file).toStdString());
    });
    add("sBitBtn6", gMask, [this] {
        if (!dynamic_cast<TdtpBitmapShape*>(Doc().FocusedShape())) return;
        const QString file = Choose(true);
        if (file.isEmpty()) return;
        TPlaceOptions options;
        options.Quality = FMain.Settings().ResampleQuality();
        options.ExternalStorage = FMain.Settings().Storage;
        bar_commands::AddMask(Doc(), QFile::encodeName(file).toStdString(), options);
    });
    add("sBitBtn7", gRemove, [this] { bar_commands::RemoveAllEffects(Doc()); });
    add("sBitBtn8", gFit, [this] { bar_commands::FitToPage(Doc()); });
    QToolButton* close = add("sBitBtn1", gClose, nullptr);
    // Close only hides the bar; the next pointer move may show it again.
    connect(close, &QToolButton::clicked, this, &QWidget::hide);
    ApplyLanguage();
}

void TImageSet1::ApplyLanguage() {
    const std::pair<const char*, const char*> hints[] = {
        {"sBitItal", "barRotate"},      {"sBitBold", "barCrop"},         {"sBitBtn2", "barAddShadow"},
        {"sBitBtn3", "barMirrored"},    {"sBitBtn4", "barFlipped"},      {"sBitBtn5", "barAddFrame"},
        {"sBitBtn6", "barAddMask"},     {"sBitBtn7", "barRemoveEffects"}, {"sBitBtn8", "barFitToPage"},
        {"sBitBtn1", "barClose"},
    };
    // Buttons are found by object name, so these names must match the ones given above; a name
    // with no button is skipped.
    for (auto [name, constant] : hints)
        if (auto* b = findChild<QToolButton*>(name)) b->setToolTip(Lang().QText(constant));
    setWindowTitle(Lang().QText("barImageCaption"));
}

void TImageSet1::FillFromShape() {
    // When the focused shape is not a crop bitmap, mirror and flip show unchecked. Rotate, crop,
    // mirror, flip and fit are disabled, while shadow, frame, mask and remove stay enabled.
    auto* s = dynamic_cast<TdtpCropBitmap*>(Doc().FocusedShape());
    FMirrored->setChecked(s && s->Mirrored());
    FFlipped->setChecked(s && s->Flipped());
    for (const char* name : {"sBitItal", "sBitBold", "sBitBtn3", "sBitBtn4", "sBitBtn8"})
        if (auto* b = findChild<QToolButton*>(name)) b->setEnabled(s != nullptr);
}

QString TImageSet1::Choose(bool mask) {
    // A ChoosePicture hook replaces the file dialog. The start folder is the mask or frame library
    // tab's folder, and cancelling returns an empty string.
    if (ChoosePicture) return ChoosePicture(mask);
    const QString folder =
        ResolveTabFolders(mask ? ltMasks : ltFrames, FMain.Settings(), FMain.Folders()).Folder;
    return QFileDialog::getOpenFileName(
        this, Lang().QText(mask ? "barAddMask" : "barAddFrame"), folder,
        Lang().QText("strFilterImages") + QStringLiteral(" (*.png *.jpg *.jpeg *.bmp *.tif *.tiff *.gif *.webp *.hck)"));
}

// ---------------------------------------------------------------- TTextSet1

TTextSet1::TTextSet1(TfrmMain& main, QWidget* parent) : TFloatingBar(main, parent) {
    setObjectName("TextSet1");
    setFixedSize(kWidth, kHeight);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(3, 2, 3, 2);
    col->setSpacing(1);
    FText = new QLineEdit(this);
    FText->setObjectName("edtext");
    col->addWidget(FText);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    col->addLayout(row);
    FFont = new QFontComboBox(this);
    FFont->setObjectName("cbbFontName");
    FFont->setMinimumWidth(60);
    FFont->setMaximumWidth(84);
    row->addWidget(FFont);
    FSize = new QDoubleSpinBox(this);
    FSize->setObjectName("edFontHeightPts");
    FSize->setRange(1, 250);
    FSize->setSingleStep(1);
    FSize->setDecimals(1);
    // With keyboard tracking off, valueChanged fires when editing ends, not on each keystroke.
    FSize->setKeyboardTracking(false);
    FSize->setMaximumWidth(52);
    // The filter adds the key and focus handling in eventFilter.
    FSize->installEventFilter(this);
    row->addWidget(FSize);
    FColor = AddButton("sColorSelect1", gColor);
    row->addWidget(FColor);
    FBold = AddButton("sBitBold", gBold);
    FItalic = AddButton("sBitItal", gItalic);
    FUnderline = AddButton("sBitUnder", gUnderline);
    for (QToolButton* b : {FBold, FItalic, FUnderline}) {
        b->setCheckable(true);
        row->addWidget(b);
    }
    QToolButton* shadow = AddButton("sBitBtn2", gShadow);
    row->addWidget(shadow);
    QToolButton* close = AddButton("sBitBtn1", gClose);
    row->addWidget(close);

    // Looks up the focused shape afresh on every call, so each handler acts on whatever shape is
    // focused then.
    auto text = [this]() { return dynamic_cast<TdtpTextBaseShape*>(Doc().FocusedShape()); };
    connect(FText, &QLineEdit::textEdited, this, [this, text](const QString& t) {
        if (FIsUpdating) return;
        if (TdtpTextBaseShape* s = text()) {
            // Typing a word is one undo step.
            Doc().NextUndoNoRepeatedPropertyChange();
            try {
                s->SetText(t.toStdU16String());
            } catch (const std::exception&) {
            }
        }
    });
    connect(FFont, &QFontComboBox::currentFontChanged, this, [this, text](const QFont& f) {
        if (FIsUpdating) return;
        // Capturing by reference works because Run calls the function before returning.
        Run([&] {
            if (TdtpTextBaseShape* s = text()) s->SetFontName(f.family().toStdString());
        });
    });
    connect(FSize, &QDoubleSpinBox::valueChanged, this, [this](double) { ApplyFontSize(); });
    connect(FColor, &QToolButton::clicked, this, [this, text] {
        TdtpTextBaseShape* s = text();
        if (!s) return;
        // The picker opens on the shape's current colour; cancelling gives an invalid colour and
        // changes nothing.
        const QColor c = QColorDialog::getColor(FromBgrColor(uint32_t(s->GetFontColor())), this);
        if (!c.isValid()) return;
        Run([&] {
            if (TdtpTextBaseShape* t = text()) t->SetFontColor(TColor(ToBgrColor(c)));
        });
        FColor->setIcon(GlyphIcon(gColor, c));
    });
    connect(FBold, &QToolButton::clicked, this, [this] { ToggleStyle(FBold, fsBold); });
    connect(FItalic, &QToolButton::clicked, this, [this] { ToggleStyle(FItalic, fsItalic); });
    connect(FUnderline, &QToolButton::clicked, this, [this] { ToggleStyle(FUnderline, fsUnderline); });
    connect(shadow, &QToolButton::clicked, this, [this] { Run([this] { bar_commands::AddShadow(Doc()); }); });
    connect(close, &QToolButton::clicked, this, &QWidget::hide);
    ApplyLanguage();
}

void TTextSet1::ApplyLanguage() {
    const std::pair<QWidget*, const char*> hints[] = {
        {FText, "barText"},       {FFont, "barFontName"},    {FSize, "barFontSize"},
        {FColor, "barFontColor"}, {FBold, "barBold"},        {FItalic, "barItalic"},
        {FUnderline, "barUnderline"},
    };
    for (auto [w, constant] : hints) w->setToolTip(Lang().QText(constant));
    // The shadow and close buttons have no fields, so they are found by object name.
    if (auto* b = findChild<QToolButton*>("sBitBtn2")) b->setToolTip(Lang().QText("barAddShadow"));
    if (auto* b = findChild<QToolButton*>("sBitBtn1")) b->setToolTip(Lang().QText("barClose"));
    setWindowTitle(Lang().QText("barTextCaption"));
}

void TTextSet1::FillFromShape() {
    auto* s = dynamic_cast<TdtpTextBaseShape*>(Doc().FocusedShape());
    // For a shape that is not text, the controls keep their previous values.
    if (!s) return;
    FText->setText(QString::fromStdU16String(s->Text()));
    FFont->setCurrentFont(QFont(QString::fromStdString(s->GetFontName())));
    // The name from its start in the narrow box.
    if (FFont->lineEdit()) FFont->lineEdit()->setCursorPosition(0);
    // Rounds to one decimal and clamps to the spin box range; for example, 12.345 becomes 12.3 and
    // 300 becomes 250.
    FSize->setValue(std::clamp(std::round(s->FontHeightPts() * 10) / 10, 1.0, 250.0));
    FColor->setIcon(GlyphIcon(gColor, FromBgrColor(uint32_t(s->GetFontColor()))));
    // A greyed button: that style is off.
    const TFontStyles st = s->GetFontStyle();
    for (auto [b, flag] : {std::pair{FBold, fsBold}, std::pair{FItalic, fsItalic}, std::pair{FUnderline, fsUnderline}})
        b->setChecked((st & flag) != 0);
}

void TTextSet1::ToggleStyle(QToolButton* button, int style) {
    if (FIsUpdating) return;
    auto* s = dynamic_cast<TdtpTextBaseShape*>(Doc().FocusedShape());
    if (!s) return;
    // After the click, the button's checked state is the wanted state. Only that flag is set or
    // cleared; for example, bold|italic with italic cleared leaves bold.
    const bool on = button->isChecked();
    Run([&] {
        const TFontStyles st = s->GetFontStyle();
        s->SetFontStyle(TFontStyles(on ? (st | style) : (st & ~style)));
    });
}

// Reached from valueChanged, focus loss and the filtered keys. An unchanged size, within 1e-6,
// does not call the setter again.
void TTextSet1::ApplyFontSize() {
    if (FIsUpdating) return;
    auto* s = dynamic_cast<TdtpTextBaseShape*>(Doc().FocusedShape());
    if (!s) return;
    const double pts = std::clamp(FSize->value(), 1.0, 250.0);
    if (std::abs(s->FontHeightPts() - pts) < 1e-6) return;
    Run([&] { s->SetFontHeightPts(pts); });
}

bool TTextSet1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FSize) {
        if (event->type() == QEvent::FocusOut) {
            ApplyFontSize();
        } else if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            // Up and Down step by 1 and apply; Enter applies. The keys go no further.
            if (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) {
                FSize->setValue(std::clamp(FSize->value() + (k->key() == Qt::Key_Up ? 1 : -1), 1.0, 250.0));
                ApplyFontSize();
                return true;
            }
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                // interpretText commits typed but unconfirmed text before the value is read.
                FSize->interpretText();
                ApplyFontSize();
                return true;
            }
        }
    }
    return TFloatingBar::eventFilter(watched, event);
}

// ---------------------------------------------------------------- TFloatingBars

TFloatingBars::TFloatingBars(TfrmMain& main) : QObject(&main), FMain(main) {
    // Both bars are owned by the main window. The viewport is watched only if a view exists when
    // this is built.
    FImage = new TImageSet1(main, &main);
    FText = new TTextSet1(main, &main);
    if (main.View()) main.View()->viewport()->installEventFilter(this);
}

TFloatingBars::~TFloatingBars() = default;

void TFloatingBars::ApplyLanguage() {
    if (FImage) FImage->ApplyLanguage();
    if (FText) FText->ApplyLanguage();
}

// Only mouse moves over the view's viewport are acted on, and every event is passed on.
bool TFloatingBars::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove && FMain.View() && watched == FMain.View()->viewport())
        PointerMoved(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    return QObject::eventFilter(watched, event);
}

void TFloatingBars::PointerMoved(QPoint global) {
    TdtpDocument& doc = FMain.Document();
    DocumentView* view = FMain.View();
    // Nothing happens during undo or unless exactly one shape is selected, which then becomes the
    // focused shape.
    if (!view || doc.IsUndoing() || doc.SelectionCount() != 1) return;
    TdtpShape* shape = doc.Selection(0);
    if (doc.FocusedShape() != shape) doc.SetFocusedShape(shape);
    const bool browser = FMain.Library() && FMain.Library()->BrowserMode();
    const TFloatingBarKind kind = FloatingBarFor(shape, browser);
    if (kind == fbNone) return;
    TFloatingBar* bar = kind == fbImage ? static_cast<TFloatingBar*>(FImage.data()) : FText.data();
    if (!bar) return;
    const TFloatPoint o = shape->ShapeToScreen({0, 0});
    const double dpr = view->Dpr();
    // Non-finite or very large origins are skipped so the int conversion below cannot overflow.
    if (!std::isfinite(o.X) || !std::isfinite(o.Y) || std::abs(o.X) > 1e7 || std::abs(o.Y) > 1e7) return;
    // Device pixels are divided by the pixel ratio to get viewport coordinates; for example, 400
    // at ratio 2 becomes 200.
    const QPoint origin = view->viewport()->mapToGlobal(QPoint(int(std::floor(o.X / dpr)), int(std::floor(o.Y / dpr))));
    const TPoint place = FloatingBarPlace({origin.x(), origin.y()}, bar->height());
    // The pointer's height against the bar's place and whether a bar is shown decide to show, hide
    // or leave it.
    switch (FloatingBarAction(global.y(), place.Y, FShown)) {
    case fbaShow:
        FShown = true;
        bar->ExecuteShow(place.Y, place.X);
        view->setFocus();
        shape->Refresh();
        break;
    case fbaHide:
        bar->ExecuteHide(place.Y, place.X);
        FShown = false;
        view->setFocus();
        break;
    case fbaNone:
        break;
    }
}

} // namespace orlenza
