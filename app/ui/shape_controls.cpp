/*
 * Builds the property-panel controls for one shape frame class. BuildShapeControls makes a
 * TBuilder, gives its ownership to the TShapeControls so it lives as long as the frame, and calls
 * the section builders that fit the class. Each builder helper makes a widget and links its change
 * signal to a write that goes through C.Apply and ApplyToTargets over the selection. It also
 * registers an updater that reads the first target of the matching class back into the widget.
 * Every handler returns early while C.Updating() reports true, so refreshing the widgets writes
 * nothing back.
 */
#include "ui/shape_controls.h"

#include "core/document.h"
#include "core/language.h"
#include "core/inlay_controls.h"
#include "core/photo_edit.h"
#include "core/property_model.h"
#include "effects/image_filter_effect.h"
#include "images/raster_registry.h"
#include "effects/transparent_effect.h"
#include "metafile/metafile_shape.h"
#include "shapes/bitmap_shape.h"
#include "shapes/line_shape.h"
#include "shapes/polygon_shape.h"
#include "text/polygon_text.h"
#include "text/text_base_shape.h"
#include "text/text_shape.h"
#include "text/trans_form_text.h"
#include "ui/frm_color_adjust.h"
#include "ui/frm_retouch.h"
#include "ui/number_edit.h"
#include "ui/property_frames.h"
#include "ui/symbol_picker.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace orlenza {

namespace {

// Colours are packed with red in the low byte and blue in bits 16–23: 0x0000FF gives pure red.
// ToBgr is the inverse; alpha is dropped both ways.
QColor FromBgr(uint32_t v) { return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)); }
TColor ToBgr(const QColor& c) {
    return TColor(uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16);
}
QString FromU16(const std::u16string& s) { return QString::fromStdU16String(s); }
std::u16string ToU16(const QString& s) { return s.toStdU16String(); }

// Applies a text editor's text when it loses the focus.
class TFocusOut : public QObject {
public:
    // The filter is parented to the editor it watches, so it is deleted with that editor.
    TFocusOut(QObject* parent, std::function<void()> fn) : QObject(parent), FFn(std::move(fn)) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        // Focus loss always applies the text. A key release applies it only when FOnKeys is set
        // (the memo editor sets it).
        if (e->type() == QEvent::FocusOut || e->type() == QEvent::KeyRelease) {
            if (e->type() == QEvent::FocusOut || FOnKeys) FFn();
        }
        // The event is never consumed; the editor still gets its focus and key events.
        return QObject::eventFilter(o, e);
    }
    bool FOnKeys = false;

private:
    std::function<void()> FFn;
};

// Building the controls of one frame.
class TBuilder {
public:
    // C is a copy of the caller's TShapeControls. The handlers reach the context, frame and layout
    // only through this copy.
    explicit TBuilder(TShapeControls c) : C(std::move(c)) {}

    // The first target of class T (the one the controls show).
    template <class T>
    T* First() const {
        // Follows the order of Targets(), so with a mixed selection the controls show the first
        // target of class T, and null when there is none.
        for (TdtpShape* s : C.Context->Targets())
            if (T* t = dynamic_cast<T*>(s)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> All() const {
        std::vector<T*> out;
        for (TdtpShape* s : C.Context->Targets())
            if (T* t = dynamic_cast<T*>(s)) out.push_back(t);
        return out;
    }
    // Writes fn into every target of class T, one undo step.
    template <class T>
    void Write(std::function<void(T&)> fn) {
        // Each write hands the document and the whole selection to ApplyToTargets inside one
        // C.Apply call.
        C.Apply([&] { ApplyToTargets<T>(C.Context->Document, C.Context->Targets(), fn); });
    }

    QFormLayout* Group(const char* caption) {
        // The caption is both the translation key and the object name. Each box is added to the
        // frame's layout, so groups stack in the order they are built.
        auto* box = new QGroupBox(C.Context->Text(caption), C.Frame);
        box->setObjectName(QString::fromLatin1(caption));
        auto* form = new QFormLayout(box);
        C.Layout->addWidget(box);
        return form;
    }

    template <class T>
    QCheckBox* Check(QFormLayout* form, const char* name, const char* caption, std::function<bool(const T&)> read,
                     std::function<void(T&, bool)> write) {
        auto* box = new QCheckBox(C.Context->Text(caption), form->parentWidget());
        box->setObjectName(name);
        form->addRow(box);
        // The checkbox is the connection's context object, so the handler is disconnected when the
        // checkbox is destroyed.
        QObject::connect(box, &QCheckBox::toggled, box, [this, write](bool on) {
            if (C.Updating()) return;
            Write<T>([&](T& s) { write(s, on); });
        });
        // With no target of class T, the updater leaves the checkbox as it is.
        C.AddUpdater([this, box, read] {
            if (const T* s = First<T>()) box->setChecked(read(*s));
        });
        return box;
    }

    template <class T>
    TNumberEdit* Number(QFormLayout* form, const char* name, const char* caption, double lo, double hi,
                        int decimals, double step, std::function<double(const T&)> read,
                        std::function<void(T&, double)> write) {
        auto* edit = new TNumberEdit(form->parentWidget());
        edit->setObjectName(name);
        edit->setRange(lo, hi);
        edit->setDecimals(decimals);
        edit->setSingleStep(step);
        // The step is set both on the spin box and through SetStep.
        edit->SetStep(step);
        form->addRow(C.Context->Text(caption), edit);
        // A revert runs C.Apply with an empty change, so no target is written.
        edit->OnRevert = [this] { C.Apply([] {}); };
        QObject::connect(edit, &TNumberEdit::applied, edit, [this, write, lo, hi](double v) {
            if (C.Updating()) return;
            // Example: with the range 1..250, an entry of 300 writes 250.
            v = std::clamp(v, lo, hi); // out-of-range entries are clamped
            Write<T>([&](T& s) { write(s, v); });
        });
        C.AddUpdater([this, edit, read] {
            if (const T* s = First<T>()) edit->Show(read(*s));
        });
        return edit;
    }

    template <class T>
    QPushButton* Color(QFormLayout* form, const char* name, const char* caption, std::function<TColor(const T&)> read,
                       std::function<void(T&, TColor)> write) {
        auto* button = new QPushButton(form->parentWidget());
        button->setObjectName(name);
        form->addRow(C.Context->Text(caption), button);
        QObject::connect(button, &QPushButton::clicked, button, [this, button, read, write] {
            const T* s = First<T>();
            if (!s) return;
            // The dialog opens on the first target's colour. A cancel returns nothing, and no
            // target is changed.
            std::optional<QColor> c = C.Context->PickColor(FromBgr(uint32_t(read(*s))), button);
            if (!c) return;
            const TColor v = ToBgr(*c);
            Write<T>([&](T& t) { write(t, v); });
        });
        C.AddUpdater([this, button, read] {
            if (const T* s = First<T>())
                button->setStyleSheet(
                    QStringLiteral("background-color: %1; min-width: 48px;").arg(FromBgr(uint32_t(read(*s))).name()));
        });
        return button;
    }

    template <class T>
    QComboBox* Choice(QFormLayout* form, const char* name, const char* caption, const QStringList& items,
                      std::function<int(const T&)> read, std::function<void(T&, int)> write) {
        auto* box = new QComboBox(form->parentWidget());
        box->setObjectName(name);
        box->addItems(items);
        form->addRow(C.Context->Text(caption), box);
        QObject::connect(box, &QComboBox::currentIndexChanged, box, [this, write](int i) {
            // An index of -1 (a cleared combo box) is never written.
            if (C.Updating() || i < 0) return;
            Write<T>([&](T& s) { write(s, i); });
        });
        C.AddUpdater([this, box, read] {
            if (const T* s = First<T>()) box->setCurrentIndex(read(*s));
        });
        return box;
    }

    template <class T>
    QSlider* Slider(QFormLayout* form, const char* name, const char* caption, int lo, int hi,
                    std::function<double(const T&)> read, std::function<void(T&, double)> write,
                    QLabel* label = nullptr) {
        // C.Slider receives a reader that falls back to 0 when there is no target, and a writer
        // that calls ApplyToTargets directly and not through Write.
        QSlider* s = C.Slider(
            form, name, C.Context->Text(caption), lo, hi,
            [this, read] {
                const T* t = First<T>();
                return t ? read(*t) : 0.0;
            },
            [this, write](double v) {
                ApplyToTargets<T>(C.Context->Document, C.Context->Targets(), [&](T& t) { write(t, v); });
            },
            label);
        C.AddUpdater([this, s, read] {
            if (const T* t = First<T>()) {
                // Signals are blocked while the value is set, so a refresh does not reach the
                // slider's own change handling. The value read is rounded to an int.
                QSignalBlocker block(s);
                s->setValue(RoundInt(read(*t)));
            }
        });
        return s;
    }

    TShapeControls C;
};

// ---------------------------------------------------------------- texts

void TextBase(TBuilder& b, bool memo) {
    using T = TdtpTextBaseShape;
    QFormLayout* form = b.Group("prpFont");
    auto* font = new QFontComboBox(form->parentWidget());
    font->setObjectName("cbbFontName");
    form->addRow(b.C.Context->Text("prpFontName"), font);
    // The builder is captured by reference; it lives as long as the frame because
    // BuildShapeControls hands it to the controls.
    QObject::connect(font, &QFontComboBox::currentFontChanged, font, [&b](const QFont& f) {
        if (b.C.Updating()) return;
        const std::string name = f.family().toStdString();
        // The chosen font also becomes the default for text made later.
        b.C.Context->TextDefaults.FontName = name;
        b.Write<T>([&](T& s) { s.SetFontName(name); });
    });
    b.C.AddUpdater([&b, font] {
        std::vector<T*> all = b.All<T>();
        if (all.empty()) return;
        bool same = true;
        for (T* s : all) same &= s->GetFontName() == all[0]->GetFontName();
        // With several fonts the list shows none.
        if (same) font->setCurrentFont(QFont(QString::fromStdString(all[0]->GetFontName())));
        else font->setCurrentIndex(-1);
    });
    // Sizes are in points from 1 to 250 with one decimal. The shown value is rounded to one
    // decimal, and each write also sets the default size.
    b.Number<T>(form, "edFontHeightPts", "prpFontHeight", 1, 250, 1, 1,
                [](const T& s) { return DecimalRound(s.FontHeightPts(), 1); },
                [ctx = b.C.Context](T& s, double v) {
                    ctx->TextDefaults.FontHeightPts = v;
                    s.SetFontHeightPts(v);
                });
    b.Color<T>(form, "pnlFontColor", "dlgcolor", [](const T& s) { return s.GetFontColor(); },
               [](T& s, TColor c) { s.SetFontColor(c); });

    // Style toggles and alignment buttons.
    auto* row = new QWidget(form->parentWidget());
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    struct TStyle {
        const char* name;
        const char* text;
        TFontStyles flag;
    };
    for (const TStyle& st : {TStyle{"btnBold", "B", fsBold}, TStyle{"btnItalic", "I", fsItalic},
                             TStyle{"btnUnderline", "U", fsUnderline}, TStyle{"btnStrikeOut", "S", fsStrikeOut}}) {
        auto* tb = new QToolButton(row);
        tb->setObjectName(st.name);
        tb->setText(st.text);
        tb->setCheckable(true);
        const TFontStyles flag = st.flag;
        QObject::connect(tb, &QToolButton::toggled, tb, [&b, flag](bool on) {
            if (b.C.Updating()) return;
            b.Write<T>([&](T& s) {
                // The style is a bit set: one bit is added or removed and the others stay.
                // Example: with Bold and Italic set, turning Italic off leaves Bold.
                const unsigned v = on ? unsigned(s.GetFontStyle()) | flag : unsigned(s.GetFontStyle()) & ~unsigned(flag);
                s.SetFontStyle(TFontStyles(v));
            });
        });
        b.C.AddUpdater([&b, tb, flag] {
            // The checked state comes from the first target only.
            if (const T* s = b.First<T>()) tb->setChecked(unsigned(s->GetFontStyle()) & flag);
        });
        h->addWidget(tb);
    }
    h->addSpacing(8);
    struct TAlign {
        const char* name;
        const char* text;
        TAlignment value;
    };
    auto* group = new QButtonGroup(row);
    // Exactly one alignment button is checked at a time.
    group->setExclusive(true);
    for (const TAlign& al : {TAlign{"btnLeft", "\xE2\x87\xA4", taLeftJustify}, TAlign{"btnCenter", "\xE2\x86\x94", taCenter},
                             TAlign{"btnRight", "\xE2\x87\xA5", taRightJustify}}) {
        auto* tb = new QToolButton(row);
        tb->setObjectName(al.name);
        tb->setText(QString::fromUtf8(al.text));
        tb->setCheckable(true);
        group->addButton(tb);
        const TAlignment value = al.value;
        // clicked fires only for user clicks and not for setChecked, so the updater below never
        // writes an alignment.
        QObject::connect(tb, &QToolButton::clicked, tb, [&b, value] {
            if (b.C.Updating()) return;
            b.Write<T>([&](T& s) { s.SetAlignment(value); });
        });
        b.C.AddUpdater([&b, tb, value] {
            if (const T* s = b.First<T>()) tb->setChecked(s->Alignment() == value);
        });
        h->addWidget(tb);
    }
    h->addStretch(1);
    form->addRow(row);

    // The outline: colour and width only while it is on.
    QFormLayout* outline = b.Group("dlgoutline");
    QCheckBox* use = b.Check<T>(outline, "cbOutline", "dlgoutline", [](const T& s) { return s.FontUseOutline(); },
                                [](T& s, bool on) { s.SetFontUseOutline(on); });
    QPushButton* color = b.Color<T>(outline, "pnlOutlineColor", "dlgcolor",
                                    [](const T& s) { return s.FontOutlineColor(); },
                                    [](T& s, TColor c) {
                                        // The outline colour is also written as the shape's handle
                                        // edge colour.
                                        s.SetFontOutlineColor(c);
                                        s.SetBHandleEdgeColor(c);
                                    });
    TNumberEdit* width = b.Number<T>(outline, "soutlinewidth", "dlgwidth", 0, 3, 2, 0.05,
                                     [](const T& s) { return s.FontOutlineWidth(); },
                                     [](T& s, double v) { s.SetFontOutlineWidth(float(v)); });
    // Colour and width are enabled from the checkbox's state at the time this updater runs.
    b.C.AddUpdater([use, color, width] {
        color->setEnabled(use->isChecked());
        width->setEnabled(use->isChecked());
    });
    // Character spacing (-5..5) is offered for single-line texts only; memos go without it.
    if (!memo)
        b.Number<T>(outline, "sSpinEdit1", "prpCharSpacing", -5, 5, 2, 0.05,
                    [](const T& s) { return s.CharacterSpacing(); },
                    [](T& s, double v) { s.SetCharacterSpacing(v); });
}

void TextShape(TBuilder& b) {
    using T = TdtpTextShape;
    QFormLayout* form = b.Group("prpText");
    auto* edit = new QLineEdit(form->parentWidget());
    edit->setObjectName("edText");
    form->addRow(edit);
    // The single-line text is written when the editor loses focus. It is written even if it has
    // not changed, because FOnKeys is left off and no comparison is made.
    auto* filter = new TFocusOut(edit, [&b, edit] {
        if (b.C.Updating()) return;
        const std::u16string t = ToU16(edit->text());
        b.Write<T>([&](T& s) { s.SetText(t); });
    });
    edit->installEventFilter(filter);
    // Return only drops the focus; the focus-out filter then writes the text.
    QObject::connect(edit, &QLineEdit::returnPressed, edit, [edit] { edit->clearFocus(); });
    b.C.AddUpdater([&b, edit] {
        if (const T* s = b.First<T>()) edit->setText(FromU16(s->Text()));
    });
    b.Check<T>(form, "cbAutoSize", "prpAutoSize", [](const T& s) { return s.AutoSize(); },
               [](T& s, bool on) { s.SetAutoSize(on); });
}

template <class T>
void MemoShape(TBuilder& b) {
    QFormLayout* form = b.Group("prpText");
    auto* edit = new QPlainTextEdit(form->parentWidget());
    edit->setObjectName("reText");
    edit->setMaximumHeight(90);
    form->addRow(edit);
    // Writes are skipped when the text equals the first target's text, so repeated key releases do
    // not write the same value again.
    auto* filter = new TFocusOut(edit, [&b, edit] {
        if (b.C.Updating()) return;
        const std::u16string t = ToU16(edit->toPlainText());
        if (const T* s = b.First<T>(); s && s->Text() == t) return;
        b.Write<T>([&](T& s) { s.SetText(t); });
    });
    // The memo writes on each key release as well as on focus loss.
    filter->FOnKeys = true;
    edit->installEventFilter(filter);
    b.C.AddUpdater([&b, edit] {
        const T* s = b.First<T>();
        // The editor is replaced only when its text differs, so a refresh during typing does not
        // reset the cursor.
        if (s && ToU16(edit->toPlainText()) != s->Text()) edit->setPlainText(FromU16(s->Text()));
    });
    b.Check<T>(form, "cbAutoSize", "prpAutoSize", [](const T& s) { return s.AutoSize(); },
               [](T& s, bool on) { s.SetAutoSize(on); });
    b.Check<T>(form, "cbWordWrap", "prpWordWrap", [](const T& s) { return s.WordWrap(); },
               [](T& s, bool on) { s.SetWordWrap(on); });
    // Line height is shown in tenths above 1: a LineHeight of 1.2 shows as 2, an entry of 5 writes
    // 1.5, and the lowest entry, -3, writes 0.7.
    b.Number<T>(form, "sLineHeightEdit1", "prpLineHeight", -3, 10, 0, 1,
                [](const T& s) { return double(RoundInt((s.LineHeight() - 1) * 10)); },
                [](T& s, double v) {
                    // The word spacing is then lowered by 0.01 and restored, so the memo is laid
                    // out again with its original spacing.
                    s.SetLineHeight(float(v / 10 + 1));
                    // A nudge of the word spacing lays the memo out anew.
                    const double w = s.WordSpacing();
                    s.SetWordSpacing(w - 0.01);
                    s.SetWordSpacing(w);
                });
}

// The text edit with the symbol picker's button beside it: a chosen
// character is appended to the text, which is written like a typed one.
template <class TBuilderT>
void AddSymbolButton(TBuilderT& b, QFormLayout* form, QLineEdit* edit) {
    auto* row = new QWidget(form->parentWidget());
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    // The editor is moved into a row with the symbol button and takes all the row's stretch.
    edit->setParent(row);
    h->addWidget(edit, 1);
    auto* symbol = new QPushButton(QStringLiteral("\u03A9"), row);
    symbol->setObjectName("btnSymbol");
    symbol->setToolTip(b.C.Context->Text("SymCaption"));
    symbol->setMaximumWidth(32);
    h->addWidget(symbol);
    form->addRow(row);
    QObject::connect(symbol, &QPushButton::clicked, symbol, [&b, edit, symbol] {
        // Without the language tables, the picker is not opened.
        const TLanguages* lang = b.C.Context->Languages;
        if (!lang) return;
        TmxSymbolDlg dlg(*lang);
        // The picker starts in the font of the document's focused shape when that shape is a text
        // shape.
        if (const auto* s = b.C.Context->Document ? dynamic_cast<const TdtpTextBaseShape*>(b.C.Context->Document->FocusedShape()) : nullptr)
            dlg.Font = QFont(QString::fromStdString(s->GetFontName()));
        dlg.OnInsertSymbol = [edit](const QFont&, int code) {
            // The character code becomes one UTF-16 unit. setText does not emit textEdited, so it
            // is emitted here; that lets the edit's textEdited handler write the new text.
            edit->setText(edit->text() + QChar(char16_t(code)));
            emit edit->textEdited(edit->text());
        };
        dlg.Execute(symbol);
    });
}

void PolygonText(TBuilder& b) {
    using T = TdtpPolygonText;
    QFormLayout* form = b.Group("prpText");
    auto* edit = new QLineEdit(form->parentWidget());
    edit->setObjectName("edText");
    // textEdited fires only for user typing (and the symbol picker's explicit emit), not for the
    // updater's setText, so each keystroke writes.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [&b](const QString& text) {
        if (b.C.Updating()) return;
        const std::u16string t = ToU16(text);
        b.Write<T>([&](T& s) { s.SetText(t); });
    });
    AddSymbolButton(b, form, edit);
    // Text, month or year: the shape's name says which.
    auto* kinds = new QWidget(form->parentWidget());
    auto* h = new QHBoxLayout(kinds);
    h->setContentsMargins(0, 0, 0, 0);
    // The first array holds the shape names written when a kind is chosen; the second holds the
    // radio buttons' object names, which differ from them.
    const char* names[] = {"Text", "Month", "Year"};
    const char* objects[] = {"Tekst", "Month", "Year"};
    const char* captions[] = {"prpKindText", "prpKindMonth", "prpKindYear"};
    QRadioButton* radios[3];
    for (int i = 0; i < 3; ++i) {
        radios[i] = new QRadioButton(b.C.Context->Text(captions[i]), kinds);
        radios[i]->setObjectName(objects[i]);
        h->addWidget(radios[i]);
        const std::string name = names[i];
        QObject::connect(radios[i], &QRadioButton::toggled, radios[i], [&b, name](bool on) {
            // Only the radio button being switched on writes the name.
            if (b.C.Updating() || !on) return;
            b.Write<T>([&](T& s) { s.SetName(name); });
        });
    }
    form->addRow(kinds);
    auto* months = new QComboBox(form->parentWidget());
    months->setObjectName("cbMonth");
    for (int m = 1; m <= 12; ++m) months->addItem(QLocale::system().monthName(m, QLocale::LongFormat));
    form->addRow(months);
    QObject::connect(months, &QComboBox::currentIndexChanged, months, [&b, months](int i) {
        if (b.C.Updating() || i < 0) return;
        const std::u16string t = ToU16(months->itemText(i));
        b.Write<T>([&](T& s) {
            // Month index 0..11 goes into Tag, and the month name in the system locale becomes the
            // text.
            s.SetTag(i);
            s.SetText(t);
        });
    });
    auto* years = new QComboBox(form->parentWidget());
    years->setObjectName("cbYear");
    // The year list covers 2000 through 2099.
    for (int y = 2000; y <= 2099; ++y) years->addItem(QString::number(y));
    form->addRow(years);
    QObject::connect(years, &QComboBox::currentIndexChanged, years, [&b, years](int i) {
        if (b.C.Updating() || i < 0) return;
        const std::u16string t = ToU16(years->itemText(i));
        b.Write<T>([&](T& s) { s.SetText(t); });
    });
    // The radio-button array is captured by copy; the copied pointers still point to the same
    // widgets.
    b.C.AddUpdater([&b, edit, radios, months, years] {
        std::vector<T*> all = b.All<T>();
        if (all.empty()) return;
        const T& s = *all[0];
        bool same = true;
        for (T* t : all) same &= t->Text() == s.Text();
        // Different texts: the edit is emptied and not offered.
        edit->setText(same ? FromU16(s.Text()) : QString());
        edit->setEnabled(same);
        // Any name other than "Month" or "Year" counts as plain text. The kind decides which combo
        // box is visible.
        const int kind = s.Name() == "Month" ? 1 : s.Name() == "Year" ? 2 : 0;
        radios[kind]->setChecked(true);
        months->setVisible(kind == 1);
        years->setVisible(kind == 2);
        // A Tag outside 0..11 is clamped into the month list.
        if (kind == 1) months->setCurrentIndex(std::clamp(s.Tag(), 0, 11));
        // A year text that is not in the list gives -1, which leaves the year combo box empty.
        if (kind == 2) years->setCurrentIndex(years->findText(FromU16(s.Text())));
    });
}

void CurvedText(TBuilder& b) {
    using T = TdtpCurvedText;
    QFormLayout* form = b.Group("prpCurve");
    // The slider and the number edit both write the same angle, limited to ±179.
    b.Slider<T>(form, "trbCurve", "prpCurveAngle", -179, 179, [](const T& s) { return double(s.CurveAngle()); },
                [](T& s, double v) { s.SetCurveAngle(float(v)); });
    b.Number<T>(form, "edCurve", "prpCurveAngle", -179, 179, 1, 1, [](const T& s) { return s.CurveAngle(); },
                [](T& s, double v) { s.SetCurveAngle(float(v)); });
    // Checked means tmPoints; unchecked writes tmGlyphs.
    b.Check<T>(form, "cbPerspective", "prpPerspective",
               [](const T& s) { return s.TransformMethod() == tmPoints; },
               [](T& s, bool on) { s.SetTransformMethod(on ? tmPoints : tmGlyphs); });
}

void WavyText(TBuilder& b) {
    using T = TdtpWavyText;
    QFormLayout* form = b.Group("prpWaves");
    struct TWave {
        const char* name;
        const char* caption;
        bool y;
        int what; // 0 length, 1 amplitude, 2 shift
    };
    // Six number edits, one for each axis and value: `what` picks length (0), amplitude (1) or
    // shift (2), and `y` picks the axis.
    for (const TWave& w : {TWave{"edXLen", "prpWaveXLength", false, 0}, TWave{"edXAmp", "prpWaveXAmplitude", false, 1},
                           TWave{"edXOfs", "prpWaveXShift", false, 2}, TWave{"edYLen", "prpWaveYLength", true, 0},
                           TWave{"edYAmp", "prpWaveYAmplitude", true, 1}, TWave{"edYOfs", "prpWaveYShift", true, 2}}) {
        const bool y = w.y;
        const int what = w.what;
        b.Number<T>(
            form, w.name, w.caption, -1000, 1000, 1, 1,
            [y, what](const T& s) {
                // const is cast away only to reach WaveX() and WaveY(); the reader only reads.
                T& m = const_cast<T&>(s);
                TWaveTransform& wave = y ? m.WaveY() : m.WaveX();
                return double(what == 0 ? wave.WaveLength() : what == 1 ? wave.Amplitude() : wave.WaveShift());
            },
            [y, what](T& s, double v) {
                TWaveTransform& wave = y ? s.WaveY() : s.WaveX();
                if (what == 0) wave.SetWaveLength(float(v));
                else if (what == 1) wave.SetAmplitude(float(v));
                else wave.SetWaveShift(float(v));
            });
    }
}

// ---------------------------------------------------------------- polygons

void PolygonShape(TBuilder& b) {
    using T = TdtpPolygonShape;
    QFormLayout* form = b.Group("prpPolygon");
    b.Check<T>(form, "cbAspect", "prpPreserveAspect", [](const T& s) { return s.PreserveAspect(); },
               [](T& s, bool on) { s.SetPreserveAspect(on); });
    b.Check<T>(form, "cbFill", "prpPolygonFill", [](const T& s) { return s.UseFill(); },
               [ctx = b.C.Context](T& s, bool on) {
                   // Each polygon write also stores the value in PolygonDefaults, so shapes made
                   // later start with it.
                   ctx->PolygonDefaults.UseFill = on;
                   s.SetUseFill(on);
               });
    b.Color<T>(form, "pnlFillColor", "prpFillColor", [](const T& s) { return s.FillColor(); },
               [ctx = b.C.Context](T& s, TColor c) {
                   ctx->PolygonDefaults.FillColor = c;
                   s.SetFillColor(c);
               });
    b.Slider<T>(form, "trbFillAlpha", "prpFillAlpha", 0, 255, [](const T& s) { return double(s.FillAlpha()); },
                [ctx = b.C.Context](T& s, double v) {
                    // The slider value is rounded to an integer alpha in the slider's 0..255
                    // range.
                    ctx->PolygonDefaults.FillAlpha = uint32_t(RoundInt(v));
                    s.SetFillAlpha(uint32_t(RoundInt(v)));
                });
    b.Check<T>(form, "cbOutline", "prpPolygonOutline", [](const T& s) { return s.UseOutline(); },
               [ctx = b.C.Context](T& s, bool on) {
                   ctx->PolygonDefaults.UseOutline = on;
                   s.SetUseOutline(on);
               });
    b.Color<T>(form, "pnlOutlineColor", "prpOutlineColor", [](const T& s) { return s.OutlineColor(); },
               [ctx = b.C.Context](T& s, TColor c) {
                   ctx->PolygonDefaults.OutlineColor = c;
                   s.SetOutlineColor(c);
               });
    b.Number<T>(form, "edOutlineWidth", "prpOutlineWidth", 0, 20, 2, 0.1,
                [](const T& s) { return s.OutlineWidth(); },
                [ctx = b.C.Context](T& s, double v) {
                    ctx->PolygonDefaults.OutlineWidth = float(v);
                    s.SetOutlineWidth(float(v));
                });
}

void LineShape(TBuilder& b) {
    using T = TdtpLineShape;
    QFormLayout* form = b.Group("prpLine");
    b.Number<T>(form, "edLineWidth", "prpLineWidth", 0, 20, 1, 0.1, [](const T& s) { return s.LineWidth(); },
                [](T& s, double v) { s.SetLineWidth(float(v)); });
    QStringList styles;
    // Seven styles, in the order of TdtpArrowStyle values 0..6.
    for (const char* k : {"prpNoArrow", "prpArrow", "prpOpenArrow", "prpStealthArrow", "prpDiamond", "prpOval",
                          "prpRectangle"})
        styles << b.C.Context->Text(k);
    // end 0 is the line's start arrow and end 1 its end arrow; each gets its own group of style,
    // width and length.
    for (int end = 0; end < 2; ++end) {
        QFormLayout* f = b.Group(end == 0 ? "prpArrowStart" : "prpArrowEnd");
        b.Choice<T>(f, end == 0 ? "cbArrow0" : "cbArrow1", "prpArrowStyle", styles,
                    [end](const T& s) { return int(s.Arrow(end).Style()); },
                    [end](T& s, int i) { s.Arrow(end).SetStyle(TdtpArrowStyle(std::clamp(i, 0, 6))); });
        b.Number<T>(f, end == 0 ? "edArrow0Width" : "edArrow1Width", "prpArrowWidth", 0, 10, 1, 0.5,
                    [end](const T& s) { return s.Arrow(end).Width(); },
                    [end](T& s, double v) { s.Arrow(end).SetWidth(float(v)); });
        b.Number<T>(f, end == 0 ? "edArrow0Length" : "edArrow1Length", "prpArrowLength", 0, 10, 1, 0.5,
                    [end](const T& s) { return s.Arrow(end).Length(); },
                    [end](T& s, double v) { s.Arrow(end).SetLength(float(v)); });
    }
}

void RoundRectShape(TBuilder& b) {
    using T = TdtpRoundRectShape;
    QFormLayout* form = b.Group("prpCorners");
    b.Number<T>(form, "edCornerWidth", "prpCornerWidth", 0, 1000, 1, 0.5, [](const T& s) { return s.CornerWidth(); },
                [](T& s, double v) { s.SetCornerWidth(float(v)); });
    b.Number<T>(form, "edCornerHeight", "prpCornerHeight", 0, 1000, 1, 0.5,
                [](const T& s) { return s.CornerHeight(); }, [](T& s, double v) { s.SetCornerHeight(float(v)); });
}

void StarShape(TBuilder& b) {
    using T = TdtpStarShape;
    QFormLayout* form = b.Group("prpStar");
    // Point counts from 4 to 20 and inner sizes from 1 to 99, both shown rounded to whole numbers.
    b.Number<T>(form, "spwidth", "prpStarPoints", 4, 20, 0, 1, [](const T& s) { return double(RoundInt(s.StarRamiona())); },
                [](T& s, double v) { s.SetStarRamiona(float(v)); });
    b.Number<T>(form, "spheight", "prpStarInner", 1, 99, 0, 1, [](const T& s) { return double(RoundInt(s.StarInner())); },
                [](T& s, double v) { s.SetStarInner(float(v)); });
}

// ---------------------------------------------------------------- photos

// The photo's transparency effect: after an image-library effect at 0, else
// first; made when missing.
TdtpTransparentEffect* TransparencyOf(TdtpBitmapShape& s, bool make) {
    if (auto* t = s.EffectByClass<TdtpTransparentEffect>()) return t;
    // Readers pass make = false, so showing the panel never adds an effect.
    if (!make) return nullptr;
    // Example: with effects [image-library effect, X], the new effect is inserted at 1, between
    // them; otherwise it goes first.
    const int at = s.EffectCount() > 0 && dynamic_cast<TdtpImageEnEffect*>(s.Effects(0)) ? 1 : 0;
    auto e = std::make_unique<TdtpTransparentEffect>();
    // A new effect starts disabled, so making one just to store a colour or tolerance does not
    // switch transparency on.
    e->SetEnabled(false);
    TdtpTransparentEffect* p = e.get();
    s.EffectInsert(at, std::move(e));
    return p;
}

void BitmapShape(TBuilder& b) {
    using T = TdtpBitmapShape;
    QFormLayout* form = b.Group("prpPhoto");
    b.Check<T>(form, "cbAspect", "prpPreserveAspect", [](const T& s) { return s.PreserveAspect(); },
               [](T& s, bool on) { s.SetPreserveAspect(on && s.Kind() != skOldBackground); });
    b.Check<T>(form, "cbMirrored", "prpMirrored", [](const T& s) { return s.Mirrored(); },
               [](T& s, bool on) { s.SetMirrored(on); });
    b.Check<T>(form, "cbFlipped", "prpFlipped", [](const T& s) { return s.Flipped(); },
               [](T& s, bool on) { s.SetFlipped(on); });
    // The window's Replace Image command, offered where the photo is edited
    // (one photo at a time).
    auto* replace = new QPushButton(form->parentWidget());
    replace->setObjectName("btnChangeImage");
    form->addRow(replace);
    // The action is looked up by object name in the button's top-level window each time, so the
    // button works only where that window has the action.
    auto command = [replace]() -> QAction* {
        QWidget* w = replace->window();
        return w ? w->findChild<QAction*>("acReplaceImage") : nullptr;
    };
    QObject::connect(replace, &QPushButton::clicked, replace, [command] {
        if (QAction* a = command()) a->trigger();
    });
    b.C.AddUpdater([&b, replace, command] {
        QAction* a = command();
        // The button is shown only when the action exists and exactly one shape is selected; '&'
        // is removed from the action's caption.
        replace->setVisible(a && b.C.Context->Targets().size() == 1);
        if (a) replace->setText(a->text().remove('&'));
    });

    // The crop dialog of the window.
    auto* crop = new QPushButton(b.C.Context->Text("prpCrop"), form->parentWidget());
    crop->setObjectName("btnCrop");
    form->addRow(crop);
    QObject::connect(crop, &QPushButton::clicked, crop, [&b] {
        // Only a TdtpCropBitmap can be cropped, and only when the context provides EditPhoto.
        if (TdtpCropBitmap* s = b.First<TdtpCropBitmap>(); s && b.C.Context->EditPhoto) b.C.Context->EditPhoto(s);
    });
    b.C.AddUpdater([&b, crop] {
        crop->setVisible(b.C.Context->EditPhoto && b.C.Context->Targets().size() == 1 && b.First<TdtpCropBitmap>());
    });

    // The picture's own commands.
    auto* commands = new QWidget(form->parentWidget());
    auto* grid = new QGridLayout(commands);
    grid->setContentsMargins(0, 0, 0, 0);
    auto button = [&](const char* name, const char* caption, int row, int col) {
        auto* pb = new QPushButton(b.C.Context->Text(caption), commands);
        pb->setObjectName(name);
        grid->addWidget(pb, row, col);
        return pb;
    };
    QPushButton* turn = button("btnRotate", "prpQuarterTurn", 0, 0);
    QPushButton* clear = button("btnClearImage", "prpClearImage", 0, 1);
    QPushButton* saveAs = button("btnSaveImageAs", "prpSaveImageAs", 1, 0);
    form->addRow(commands);
    QObject::connect(turn, &QPushButton::clicked, turn, [&b] {
        b.C.Apply([&b] {
            // The quarter turn acts on the first crop bitmap only, inside one C.Apply.
            if (TdtpCropBitmap* s = b.First<TdtpCropBitmap>()) s->QuarterTurn();
        });
    });
    QObject::connect(clear, &QPushButton::clicked, clear, [&b] {
        b.C.Apply([&b] {
            TdtpDocument* doc = b.C.Context->Document;
            // When there is a document, one undo group covers clearing every selected photo.
            std::optional<TUndoGroup> undo;
            if (doc) undo.emplace(*doc);
            for (T* s : b.All<T>()) ClearPhotoImage(*s);
        });
    });
    QObject::connect(saveAs, &QPushButton::clicked, saveAs, [&b, saveAs] {
        T* s = b.First<T>();
        if (!s) return;
        QString filter;
        // The save filter runs "Name (*.a;*.b)|*.a;*.b|…". Example: "PNG (*.png;*.x)" becomes "PNG
        // (*.png *.x)"; the pattern-only entries are dropped, and the names are joined with ";;"
        // for Qt.
        for (const QString& entry : QString::fromStdString(GetRasterSaveFilter()).split('|')) {
            // "Name (*.a;*.b)|*.a;*.b|...": the names, which hold their patterns.
            if (entry.contains('(')) filter += (filter.isEmpty() ? "" : ";;") + QString(entry).replace(';', ' ');
        }
        QString file = QFileDialog::getSaveFileName(saveAs->window(), b.C.Context->Text("prpSaveImageAs"), QString(),
                                                    filter);
        if (file.isEmpty()) return;
        // A file name without a suffix gets this fixed default suffix.
        if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".hck");
        try {
            // The path goes through QFile::encodeName, so it reaches the library in the file
            // system's byte encoding.
            SavePhotoImageAs(*s, QFile::encodeName(file).toStdString());
        } catch (const std::exception& x) {
            // A failed save is reported to the user and does not propagate.
            b.C.Context->Error(QString::fromUtf8(x.what()), saveAs);
        }
    });
    b.C.AddUpdater([&b, turn, clear, saveAs] {
        const T* s = b.First<T>();
        // Commands need a non-empty image on the first photo; Rotate also needs a crop bitmap
        // among the targets.
        const bool picture = s && !const_cast<T*>(s)->Image().IsEmpty();
        turn->setEnabled(picture && b.First<TdtpCropBitmap>());
        clear->setEnabled(picture);
        saveAs->setEnabled(picture);
    });

    // Colour adjustment: the image-filter effect first in the list.
    QFormLayout* adjust = b.Group("prpColorAdjustGroup");
    b.Check<T>(adjust, "cbColorAdjust", "prpColorAdjust",
               [](const T& s) {
                   // Reading passes make = false, so no effect is created; only an enabled effect
                   // counts as checked.
                   auto* e = ColorAdjustOf(const_cast<T&>(s), false);
                   return e && e->Enabled();
               },
               [](T& s, bool on) {
                   // Switching on may create the effect; switching off changes only an effect that
                   // already exists.
                   if (auto* e = ColorAdjustOf(s, on)) e->SetEnabled(on);
               });
    auto* adjustEdit = new QPushButton(b.C.Context->Text("prpColorAdjustEdit"), adjust->parentWidget());
    adjustEdit->setObjectName("btnColorAdjust");
    adjust->addRow(adjustEdit);
    QObject::connect(adjustEdit, &QPushButton::clicked, adjustEdit, [&b, adjustEdit] {
        T* s = b.First<T>();
        if (!s) return;
        TBitmap32 picture;
        {
            // The bitmap is copied while a TResourceAccess is held, so it is read under access and
            // the dialog works on its own copy.
            TResourceAccess access(s->Image());
            if (const TBitmap32* p = s->Image().Bitmap()) picture = *p;
        }
        auto* current = ColorAdjustOf(*s, false);
        // The dialog starts from the current effect's script parsed back into values, or from an
        // empty script when there is no effect.
        TfrmColorAdjust dlg(picture, ParseColorAdjust(current ? current->ImageEnEffect() : ""),
                            b.C.Context->Languages, adjustEdit->window());
        picture.Delete();
        if (dlg.exec() != QDialog::Accepted) return;
        const std::string script = ColorAdjustScript(dlg.Values());
        b.Write<T>([&](T& t) {
            TdtpImageEnEffect* e = ColorAdjustOf(t, true);
            e->SetImageEnEffect(script);
            // The effect is enabled unless the new script equals the literal compared here.
            e->SetEnabled(script != "brak");
        });
    });

    // The retouch workshop, opened on the tool of the button.
    QFormLayout* retouch = b.Group("prpRetouchGroup");
    auto* tools = new QWidget(retouch->parentWidget());
    auto* toolGrid = new QGridLayout(tools);
    toolGrid->setContentsMargins(0, 0, 0, 0);
    const std::pair<const char*, TWorkshopTool> kTools[] = {{"rdwRedEye", wtRedEye}, {"rdwClone", wtClone},
                                                            {"rdwErase", wtErase},   {"rdwRetouch", wtRetouch},
                                                            {"rdwRestore", wtRestore}};
    int i = 0;
    for (auto [caption, tool] : kTools) {
        auto* pb = new QPushButton(b.C.Context->Text(caption), tools);
        pb->setObjectName(QStringLiteral("btnRetouch%1").arg(i + 1));
        // Two buttons per row: index 4 goes to row 2, column 0. Object names run from btnRetouch1
        // to btnRetouch5.
        toolGrid->addWidget(pb, i / 2, i % 2);
        ++i;
        const TWorkshopTool t = tool;
        QObject::connect(pb, &QPushButton::clicked, pb, [&b, pb, t] {
            TdtpCropBitmap* s = b.First<TdtpCropBitmap>();
            if (!s) return;
            // The workshop runs on the first crop bitmap inside C.Apply.
            b.C.Apply([&] { RetouchPhoto(*s, t, b.C.Context->Languages, pb->window()); });
        });
        b.C.AddUpdater([&b, pb] {
            TdtpCropBitmap* s = b.First<TdtpCropBitmap>();
            // Retouching needs exactly one selected shape with a non-empty crop bitmap.
            pb->setEnabled(s && b.C.Context->Targets().size() == 1 && !s->Image().IsEmpty());
        });
    }
    retouch->addRow(tools);

    QFormLayout* trans = b.Group("prpTransparent");
    auto* tol = new QLabel(trans->parentWidget());
    tol->setObjectName("lbTolerance");
    b.Check<T>(trans, "cbTransparent", "prpTransparent",
               [](const T& s) {
                   auto* t = TransparencyOf(const_cast<T&>(s), false);
                   return t && t->Enabled();
               },
               [](T& s, bool on) {
                   if (auto* t = TransparencyOf(s, on)) t->SetEnabled(on);
               });
    b.Color<T>(trans, "pnlTransColor", "prpTransColor",
               [](const T& s) {
                   auto* t = TransparencyOf(const_cast<T&>(s), false);
                   // When there is no effect yet, the colour shown is 0xFFFFFF; the write creates
                   // the effect if needed.
                   return t ? t->TransColor() : TColor(0xFFFFFF);
               },
               [](T& s, TColor c) { TransparencyOf(s, true)->SetTransColor(c); });
    b.Slider<T>(trans, "trbTolerance", "prpTolerance", 0, 255,
                [](const T& s) {
                    auto* t = TransparencyOf(const_cast<T&>(s), false);
                    return t ? double(t->Tolerance()) : 0.0;
                },
                [](T& s, double v) { TransparencyOf(s, true)->SetTolerance(RoundInt(v)); }, tol);
    b.C.AddUpdater([&b, tol] {
        const T* s = b.First<T>();
        auto* t = s ? TransparencyOf(const_cast<T&>(*s), false) : nullptr;
        // The label falls back to tolerance 0 when there is no photo or no effect.
        tol->setText(QString::fromStdString(ToleranceLabel(t ? t->Tolerance() : 0)));
    });
}

void Metafile(TBuilder& b) {
    using T = TdtpExposedMetafile;
    QFormLayout* form = b.Group("prpMetafile");
    // Metafiles get only the aspect-ratio checkbox.
    b.Check<T>(form, "cbAspect", "prpPreserveAspect", [](const T& s) { return s.PreserveAspect(); },
               [](T& s, bool on) { s.SetPreserveAspect(on); });
}

} // namespace

void BuildShapeControls(const std::string& frameClass, TShapeControls& controls) {
    // The builder lives as long as the frame: the controls' handlers use it.
    auto keep = std::make_shared<TBuilder>(controls);
    TBuilder* b = keep.get();
    controls.Keep(std::move(keep));
    const std::string& f = frameClass;
    // Frame classes share sections: every text frame gets the font section, the polygon-text
    // family adds kind, curve and wave sections, and every polygon frame gets the fill and outline
    // group. A class not listed here gets no controls.
    if (f == "TfrTextShape") {
        TextBase(*b, false);
        TextShape(*b);
    } else if (f == "TfrMemoShape") {
        TextBase(*b, true);
        // The memo is handled through the shared text base class and not a memo-specific type.
        MemoShape<TdtpTextBaseShape>(*b);
    } else if (f == "TfrPolygonText" || f == "TfrCurvedText" || f == "TfrWavyText") {
        TextBase(*b, false);
        PolygonText(*b);
        if (f == "TfrCurvedText") CurvedText(*b);
        if (f == "TfrWavyText") WavyText(*b);
    } else if (f == "TfrPolygonShape" || f == "TfrLineShape" || f == "TfrRoundRectShape" || f == "TfrStarShape") {
        PolygonShape(*b);
        if (f == "TfrLineShape") LineShape(*b);
        if (f == "TfrRoundRectShape") RoundRectShape(*b);
        if (f == "TfrStarShape") StarShape(*b);
    } else if (f == "TfrBitmapShape") {
        BitmapShape(*b);
    } else if (f == "TfrExposedMetafile") {
        Metafile(*b);
    }
}

} // namespace orlenza
