#pragma once
// The symbol picker (TmxSymbolDlg and its window Tfrm_Symbols, "Insert
// symbol"): a grid of 28 columns of the characters of a font from code 32
// on (core/symbol_grid.h). Selecting a cell shows the character enlarged at
// the cell; Esc hides the enlargement; Insert or a double click hands the
// font and the code to OnInsertSymbol. The screen colour picker
// (TScreenForm, "Pick a color..."): the colour of any pixel of the screen.
#include <QColor>
#include <QDialog>
#include <QFont>
#include <QImage>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;

namespace orlenza {

class TLanguages;

// The grid itself: paints only the rows in view.
class TSymbolGrid : public QWidget {
    Q_OBJECT
public:
    explicit TSymbolGrid(QWidget* parent = nullptr);
    void SetGridFont(const QFont& font);
    const QFont& GridFont() const { return FFont; }
    int CurrentCode() const { return FCode; }
    // Selects the cell of a code and shows it enlarged (false: not in the grid).
    bool SelectCode(int code);
    bool ZoomShown() const { return FZoomShown; }
    QRect ZoomRect() const;
    QSize sizeHint() const override;

signals:
    void activated(int code);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    int CodeAt(QPoint p) const;
    QFont FFont;
    int FCode = 32;
    bool FZoomShown = false;
};

class Tfrm_Symbols : public QDialog {
    Q_OBJECT
public:
    Tfrm_Symbols(const TLanguages& languages, QWidget* parent = nullptr);
    TSymbolGrid* Grid() const { return FGrid; }
    std::function<void(const QFont& font, int code)> OnInsertSymbol;

private:
    void Insert();
    TSymbolGrid* FGrid = nullptr;
    QScrollArea* FScroll = nullptr;
};

// The component: Execute shows the window modally with the font given.
class TmxSymbolDlg {
public:
    explicit TmxSymbolDlg(const TLanguages& languages) : FLang(languages) {}
    QFont Font;
    std::function<void(const QFont& font, int code)> OnInsertSymbol;
    // Runs instead of the modal loop when set (tests): gets the window.
    std::function<void(Tfrm_Symbols&)> ExecuteHook;
    void Execute(QWidget* parent);

private:
    const TLanguages& FLang;
};

// The screen colour picker. On X11 the screen is grabbed once and the
// window, covering it, shows that picture: every move reads the pixel under
// the pointer into SelectedColor (OnSelColorChange), a left-button release
// ends with it, any other button, Esc, Alt or Ctrl ends with no colour.
class TScreenForm : public QWidget {
    Q_OBJECT
public:
    explicit TScreenForm(const TLanguages& languages);
    // Whether this platform lets the screen be grabbed (X11); elsewhere the
    // colour dialog stands in.
    static bool CanGrabScreen();
    // Grabs the screen and covers it. False when the grab gave nothing.
    bool Start();
    // Reads the pixel at a global position (device-independent pixels) into
    // SelectedColor and shows the hint there.
    void PickAt(QPoint global);
    QColor SelectedColor;
    std::function<void(const QColor&)> OnSelColorChange;
    // Set when the picker ended: the colour, or nothing when cancelled.
    std::optional<std::optional<QColor>> Result;
    QString HintText() const;

    // Runs the picker modally: on X11 the screen picker, elsewhere the colour
    // dialog starting at `current`. The colour, or nothing when cancelled.
    static std::optional<QColor> Pick(const TLanguages& languages, const QColor& current, QWidget* parent);

signals:
    void finished();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void End(std::optional<QColor> c);
    const TLanguages& FLang;
    QImage FScreen;   // the grabbed screen, device pixels
    QRect FGeometry;  // the screen's geometry (logical)
    QLabel* FHint = nullptr;
    QTimer* FHintTimer = nullptr;
};

} // namespace orlenza
