#pragma once
// The effects view of the side panel's Effect tab: the ready-made effect
// styles of the program's "styles" folder, one kind per subfolder (chosen in
// the effect-kind box), shown as their preview pictures without captions.
// Double-clicking a picture applies its style (the ".qvs" beside it) to the
// focused shape; the kind "objects" holds objects files (".ols") instead,
// which are added to the page. A picture dragged further than 5 pixels can
// be dropped onto a shape of the page (the drag names its kind, kEffectsKindMime).
#include <QWidget>

class QComboBox;
class QListWidget;
class QPushButton;

namespace orlenza {

class TLanguages;

// The data format in which a drag from the effects view names its kind.
constexpr const char* kEffectsKindMime = "application/x-orlenza-effects-kind";
// The kind whose pictures stand for objects files.
constexpr const char* kObjectsKind = "objects";

class TEffectsView : public QWidget {
    Q_OBJECT
public:
    TEffectsView(const TLanguages& languages, QWidget* parent = nullptr);

    // The program's "styles" folder.
    void SetStylesDir(const QString& dir);
    // Lists the kinds again (the Effect tab was opened), keeping the kind
    // chosen before when it is still there, and shows its pictures.
    void Refresh();
    QString Kind() const;
    void SetKind(const QString& kind);
    // The pictures shown (full paths), in order.
    QStringList Files() const;
    QListWidget* View() const { return FView; }
    QComboBox* KindBox() const { return FKinds; }
    void ApplyLanguage();

signals:
    // A picture was double-clicked: its style (or objects file) is for the
    // focused shape (or the page).
    void activated(const QString& file, bool objects);
    // "Advanced": the effect property frame instead of this view.
    void advancedClicked();

private:
    void Fill();

    const TLanguages& FLang;
    QString FDir;
    QString FChosen; // the kind chosen last, kept across refreshes
    QComboBox* FKinds = nullptr;
    QListWidget* FView = nullptr;
    QPushButton* FAdvanced = nullptr;
};

} // namespace orlenza
