/*
 * Draws the symbol grid, keeps one selected code with an optional enlarged copy, and wraps the
 * grid in a scrollable dialog. The dialog's Insert button, Enter or Insert key, or a double click
 * passes the grid's font and code to OnInsertSymbol. The screen colour picker grabs the primary
 * screen once into an image and covers the screen with a window that paints it, so the pointer's
 * pixel is read from that image on each move. End records Result once and emits finished, and Pick
 * runs a local event loop until then, or falls back to the colour dialog when grabbing is
 * unavailable or fails.
 */
#include "symbol_picker.h"

#include "core/language.h"
#include "core/symbol_grid.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace orlenza {

namespace {
// The enlarged character's panel.
constexpr int kZoomSize = 48;
} // namespace

// ---------------------------------------------------------------- grid

TSymbolGrid::TSymbolGrid(QWidget* parent) : QWidget(parent) {
    setObjectName("sgSymbols");
    // Strong focus lets the arrow, Esc and Enter keys reach keyPressEvent after a click.
    setFocusPolicy(Qt::StrongFocus);
    FFont.setPixelSize(13);
    // A fixed size matches the scroll area's non-resizable setup, so the whole grid scrolls
    // instead of being squeezed.
    setFixedSize(sizeHint());
}

QSize TSymbolGrid::sizeHint() const {
    // The extra pixel holds the right and bottom border lines of the last cells, because drawRect
    // on a QRect reaches one pixel past its width and height.
    return {kSymbolColumns * kSymbolCellWidth + 1, SymbolRows() * kSymbolCellHeight + 1};
}

void TSymbolGrid::SetGridFont(const QFont& font) {
    FFont = font;
    // The pixel size is forced again because the cells have a fixed size; only the family and
    // style of the given font are used.
    FFont.setPixelSize(13);
    update();
}

int TSymbolGrid::CodeAt(QPoint p) const {
    // Integer division truncates toward zero, so without this check a point a few pixels left or
    // above the grid would map to column or row 0.
    if (p.x() < 0 || p.y() < 0) return -1;
    return SymbolCode(p.x() / kSymbolCellWidth, p.y() / kSymbolCellHeight);
}

bool TSymbolGrid::SelectCode(int code) {
    int c = 0, r = 0;
    // A code without a cell leaves the selection and the zoom unchanged.
    if (!SymbolCell(code, c, r)) return false;
    FCode = code;
    FZoomShown = true;
    update();
    return true;
}

QRect TSymbolGrid::ZoomRect() const {
    int c = 0, r = 0;
    // FCode only changes in SelectCode after SymbolCell accepted it, so the ignored result here
    // does not need checking.
    SymbolCell(FCode, c, r);
    const TRect z = SymbolZoomRect(c, r, kZoomSize, kZoomSize, width(), height());
    return QRect(z.Left, z.Top, z.Width(), z.Height());
}

void TSymbolGrid::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    const QRect clip = e->rect();
    p.fillRect(clip, Qt::white);
    p.setFont(FFont);
    // Only rows touching the dirty rectangle are painted: from clip.top() / kSymbolCellHeight to
    // clip.bottom() / kSymbolCellHeight, clamped to the grid's rows.
    const int firstRow = std::max(0, clip.top() / kSymbolCellHeight);
    const int lastRow = std::min(SymbolRows() - 1, clip.bottom() / kSymbolCellHeight);
    for (int r = firstRow; r <= lastRow; ++r)
        for (int c = 0; c < kSymbolColumns; ++c) {
            const int code = SymbolCode(c, r);
            if (code < 0) continue;
            const QRect cell(c * kSymbolCellWidth, r * kSymbolCellHeight, kSymbolCellWidth, kSymbolCellHeight);
            // The highlight is filled before the border and the text so that both are drawn over
            // it.
            if (code == FCode) p.fillRect(cell, palette().highlight());
            p.setPen(QColor(215, 215, 215));
            p.drawRect(cell);
            p.setPen(code == FCode ? palette().highlightedText().color() : QColor(Qt::black));
            // Each code is drawn as one UTF-16 unit.
            p.drawText(cell, Qt::AlignCenter, QString(QChar(char16_t(code))));
        }
    // The zoom panel is painted after all cells so that it covers its neighbours.
    if (FZoomShown) {
        const QRect z = ZoomRect();
        p.fillRect(z, Qt::white);
        p.setPen(QPen(palette().highlight().color(), 2));
        // Insetting by one pixel keeps the 2-pixel pen inside z, which was just filled.
        p.drawRect(z.adjusted(1, 1, -1, -1));
        QFont big = FFont;
        big.setPixelSize(34);
        p.setFont(big);
        p.setPen(Qt::black);
        p.drawText(z, Qt::AlignCenter, QString(QChar(char16_t(FCode))));
    }
}

void TSymbolGrid::mousePressEvent(QMouseEvent* e) {
    // A single press only selects; a double click also emits activated.
    const int code = CodeAt(e->position().toPoint());
    if (code >= 0) SelectCode(code);
}

void TSymbolGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    const int code = CodeAt(e->position().toPoint());
    if (code < 0) return;
    SelectCode(code);
    emit activated(code);
}

void TSymbolGrid::keyPressEvent(QKeyEvent* e) {
    int step = 0;
    switch (e->key()) {
    case Qt::Key_Escape:
        // The first Esc only hides the zoom. With the zoom already hidden, Esc falls through to
        // QWidget::keyPressEvent, which ignores it so the dialog can close.
        if (FZoomShown) {
            FZoomShown = false;
            update();
            return;
        }
        break;
    case Qt::Key_Left: step = -1; break;
    case Qt::Key_Right: step = 1; break;
    case Qt::Key_Up: step = -kSymbolColumns; break;
    case Qt::Key_Down: step = kSymbolColumns; break;
    case Qt::Key_Insert:
    case Qt::Key_Return:
    // Emits whatever code is current, even if the user never clicked a cell.
    case Qt::Key_Enter: emit activated(FCode); return;
    default: break;
    }
    if (step != 0) {
        // Moves by one cell or one row, clamped to the code range. For example, Up from a code in
        // the first row clamps to kFirstSymbol. A clamped code without a cell is refused by
        // SelectCode, so nothing moves.
        SelectCode(std::clamp(FCode + step, kFirstSymbol, kLastSymbol));
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------- window

Tfrm_Symbols::Tfrm_Symbols(const TLanguages& languages, QWidget* parent) : QDialog(parent) {
    setObjectName("frm_Symbols");
    setWindowTitle(languages.QText("SymCaption"));
    auto* col = new QVBoxLayout(this);
    FGrid = new TSymbolGrid(this);
    FScroll = new QScrollArea(this);
    FScroll->setWidget(FGrid);
    // The grid keeps its fixed size, and the horizontal bar stays off because the minimum width
    // leaves 24 pixels for the vertical bar. The minimum height shows 8 rows.
    FScroll->setWidgetResizable(false);
    FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FScroll->setMinimumSize(FGrid->width() + 24, 8 * kSymbolCellHeight + 4);
    col->addWidget(FScroll, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* insert = buttons->addButton(languages.QText("symInsert"), QDialogButtonBox::ActionRole);
    insert->setObjectName("btnInsert");
    QPushButton* ok = buttons->addButton(languages.QText("strBtnOk"), QDialogButtonBox::AcceptRole);
    ok->setObjectName("btnOk");
    col->addWidget(buttons);
    connect(insert, &QPushButton::clicked, this, &Tfrm_Symbols::Insert);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // The signal's code is not used: Insert reads CurrentCode, which SelectCode has already set to
    // the same value.
    connect(FGrid, &TSymbolGrid::activated, this, [this](int) { Insert(); });
    resize(FGrid->width() + 40, 12 * kSymbolCellHeight + 80);
}

void Tfrm_Symbols::Insert() {
    // Without a handler nothing happens. The dialog stays open either way, so several symbols can
    // be inserted.
    if (OnInsertSymbol) OnInsertSymbol(FGrid->GridFont(), FGrid->CurrentCode());
}

void TmxSymbolDlg::Execute(QWidget* parent) {
    // The window lives on the stack and is destroyed when Execute returns, so ExecuteHook must not
    // keep the reference.
    Tfrm_Symbols w(FLang, parent);
    w.Grid()->SetGridFont(Font);
    w.OnInsertSymbol = OnInsertSymbol;
    if (ExecuteHook) ExecuteHook(w);
    else w.exec();
}

// ---------------------------------------------------------------- screen picker

TScreenForm::TScreenForm(const TLanguages& languages)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint),
      FLang(languages) {
    setObjectName("ScreenForm");
    setWindowTitle(languages.QText("pickCaption"));
    // Close must not delete the form, because Pick creates it on the stack.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Mouse tracking delivers moves with no button held, so the colour follows the pointer.
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    FHint = new QLabel(this);
    FHint->setObjectName("lblHint");
    FHint->setStyleSheet("QLabel { background: #ffffe1; color: black; border: 1px solid #777; padding: 2px; }");
    FHint->hide();
    FHintTimer = new QTimer(this);
    FHintTimer->setSingleShot(true);
    FHintTimer->setInterval(5000);
    connect(FHintTimer, &QTimer::timeout, FHint, &QWidget::hide);
}

bool TScreenForm::CanGrabScreen() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

bool TScreenForm::Start() {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return false;
    FGeometry = s->geometry();
    // Grabbing window 0 takes the whole screen; RGB32 gives the opaque pixel values that PickAt
    // reads.
    FScreen = s->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    if (FScreen.isNull()) return false;
    setGeometry(FGeometry);
    show();
    raise();
    activateWindow();
    // The keyboard grab sends Esc, Alt and Ctrl to this window even though it bypasses the window
    // manager.
    grabKeyboard();
    return true;
}

QString TScreenForm::HintText() const {
    // The %r, %g and %b placeholders get decimal channel values, and %h gets the upper-case hex
    // name.
    QString t = FLang.QText("pickHint");
    const QColor& c = SelectedColor;
    t.replace("%r", QString::number(c.red()));
    t.replace("%g", QString::number(c.green()));
    t.replace("%b", QString::number(c.blue()));
    t.replace("%h", c.name(QColor::HexRgb).toUpper());
    return t;
}

void TScreenForm::PickAt(QPoint global) {
    if (FScreen.isNull()) return;
    // k converts logical to device pixels. For a 1920-wide geometry and a 3840-wide image, k is 2,
    // so global (1000, 500) on a screen at (0, 0) reads pixel (2000, 1000). The same factor is
    // used vertically.
    const double k = FGeometry.width() > 0 ? double(FScreen.width()) / FGeometry.width() : 1.0;
    const QPoint px(int((global.x() - FGeometry.left()) * k), int((global.y() - FGeometry.top()) * k));
    // Points outside the grabbed image leave SelectedColor and the hint unchanged.
    if (!FScreen.rect().contains(px)) return;
    SelectedColor = QColor::fromRgb(FScreen.pixel(px));
    if (OnSelColorChange) OnSelColorChange(SelectedColor);
    FHint->setText(HintText());
    FHint->adjustSize();
    const QPoint local = mapFromGlobal(global);
    // Places the hint 16 pixels right of the pointer, with its bottom 16 pixels above it.
    FHint->move(local.x() + 16, local.y() - 16 - FHint->height());
    FHint->show();
    // Each pick restarts the 5-second timer, so the hint hides only after the pointer rests.
    FHintTimer->start();
}

void TScreenForm::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The screen as it was: the window looks transparent.
    if (!FScreen.isNull()) p.drawImage(rect(), FScreen);
}

void TScreenForm::mouseMoveEvent(QMouseEvent* e) { PickAt(e->globalPosition().toPoint()); }

void TScreenForm::mousePressEvent(QMouseEvent* e) {
    // Any non-left press cancels; a left press does nothing, because the colour is taken on
    // release.
    if (e->button() != Qt::LeftButton) End(std::nullopt);
}

void TScreenForm::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    PickAt(e->globalPosition().toPoint());
    // If no pixel was ever read, SelectedColor is invalid and the picker ends with no colour.
    End(SelectedColor.isValid() ? std::optional<QColor>(SelectedColor) : std::nullopt);
}

void TScreenForm::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Alt:
    case Qt::Key_Control: End(std::nullopt); break;
    default: QWidget::keyPressEvent(e);
    }
}

void TScreenForm::End(std::optional<QColor> c) {
    // Only the first End counts, so a later key or button cannot overwrite the result or emit
    // finished twice.
    if (Result) return;
    Result = c;
    releaseKeyboard();
    hide();
    emit finished();
}

std::optional<QColor> TScreenForm::Pick(const TLanguages& languages, const QColor& current, QWidget* parent) {
    if (CanGrabScreen()) {
        TScreenForm form(languages);
        if (form.Start()) {
            QEventLoop loop;
            connect(&form, &TScreenForm::finished, &loop, &QEventLoop::quit);
            // The loop runs only if the picker has not ended yet, because a finished emitted
            // earlier would never quit it.
            if (!form.Result) loop.exec();
            // Flattens the nested optional: not ended and cancelled both give no colour.
            return form.Result.value_or(std::nullopt);
        }
    }
    // Reached on other platforms, or when Start found no screen or the grab was null.
    const QColor c = QColorDialog::getColor(current, parent, languages.QText("pickCaption"));
    if (!c.isValid()) return std::nullopt;
    return c;
}

} // namespace orlenza
