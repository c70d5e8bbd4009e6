#pragma once
// The floating image bar (TImageSet1) and text bar (TTextSet1): borderless,
// always-on-top strips that float just above the single selected photo or
// text and offer its most used commands, and TFloatingBars, which watches
// the pointer over the page and shows or fades them (core/floating_bars.h
// has the rules). A bar is shown faint, fades in to full opacity, and fades
// back to faint when the pointer leaves it; only its "Close" button hides it.
#include "core/floating_bars.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QDoubleSpinBox;
class QFontComboBox;
class QLineEdit;
class QToolButton;

namespace orlenza {

class TdtpDocument;
class TfrmMain;
class TLanguages;

class TFloatingBar : public QWidget {
    Q_OBJECT
public:
    TFloatingBar(TfrmMain& main, QWidget* parent);

    // Moves the bar, fills its controls from the focused shape, and shows it
    // faint, fading in.
    void ExecuteShow(int top, int left);
    // Moves the bar and fades it out to faint (unless it is fading out already).
    void ExecuteHide(int top, int left);
    int Alpha() const { return FFade.Alpha; }
    bool Fading() const { return FFade.Running; }
    // The language's hints and captions.
    virtual void ApplyLanguage() = 0;

protected:
    virtual void FillFromShape() = 0;
    // A thin edge: the bar stands out on a light page.
    void paintEvent(QPaintEvent* e) override;
    QToolButton* AddButton(const char* objectName, int glyph);
    // Runs a command of the bar: a failure is shown, the window's actions and
    // panels follow the change.
    void Run(const std::function<void()>& fn);
    TdtpDocument& Doc() const;
    const TLanguages& Lang() const;

    TfrmMain& FMain;
    bool FIsUpdating = false; // the controls are being filled: they write nothing

private:
    void FadeTick();
    TBarFade FFade;
    QTimer FFadeTimer;
};

class TImageSet1 : public TFloatingBar {
    Q_OBJECT
public:
    static constexpr int kWidth = 239, kHeight = 29;
    TImageSet1(TfrmMain& main, QWidget* parent);
    void ApplyLanguage() override;
    // The picture a frame or a mask takes (tests set it; else the open
    // dialog in that library folder): "" when cancelled.
    std::function<QString(bool mask)> ChoosePicture;

protected:
    void FillFromShape() override;

private:
    QString Choose(bool mask);
    QToolButton* FMirrored = nullptr;
    QToolButton* FFlipped = nullptr;
};

class TTextSet1 : public TFloatingBar {
    Q_OBJECT
public:
    static constexpr int kWidth = 263, kHeight = 54;
    TTextSet1(TfrmMain& main, QWidget* parent);
    void ApplyLanguage() override;

protected:
    void FillFromShape() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyFontSize();
    void ToggleStyle(QToolButton* button, int style);
    QLineEdit* FText = nullptr;
    QFontComboBox* FFont = nullptr;
    QDoubleSpinBox* FSize = nullptr;
    QToolButton* FColor = nullptr;
    QToolButton* FBold = nullptr;
    QToolButton* FItalic = nullptr;
    QToolButton* FUnderline = nullptr;
};

// Shows and fades the bars as the pointer moves over the page.
class TFloatingBars : public QObject {
    Q_OBJECT
public:
    explicit TFloatingBars(TfrmMain& main);
    ~TFloatingBars() override;
    TImageSet1* ImageBar() const { return FImage; }
    TTextSet1* TextBar() const { return FText; }
    // Whether a bar counts as shown (one flag for both bars).
    bool BarShown() const { return FShown; }
    // The pointer at a global position over the page (what a mouse move of
    // the view reports).
    void PointerMoved(QPoint global);
    void ApplyLanguage();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TfrmMain& FMain;
    QPointer<TImageSet1> FImage;
    QPointer<TTextSet1> FText;
    bool FShown = false;
};

} // namespace orlenza
