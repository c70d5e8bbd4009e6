#pragma once
// The paper controls of the project settings: the six fixed formats and the
// custom one (its paper chosen in the paper box, the paper window one click
// away), the two orientations, the size in pixels at 300 dpi, and the unit in
// which the formats are shown. The widgets only show and forward; the state
// and every rule live in TPaperFormats.
#include "core/app_folders.h"
#include "core/display_units.h"
#include "core/paper_formats.h"
#include "core/paper_table.h"

#include <QWidget>

#include <functional>
#include <memory>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QToolButton;

namespace orlenza {

class TLanguages;
class Tpform1;

class TfrPaperPanel : public QWidget {
    Q_OBJECT
public:
    TfrPaperPanel(TdtpDocument& doc, TPaperChoice& choice, TLanguages& lng, QWidget* parent = nullptr);
    ~TfrPaperPanel() override;

    TPaperFormats& Paper() { return *FPaper; }
    TPaperTable& Table() { return FTable; }
    Tpform1* PaperWindow() const { return FPaperWindow; }

    // Opens the paper table of the settings folder (importing "paper.txt"
    // into an empty one); a failure is shown and leaves the box empty.
    void OpenTable(const TAppFolders& folders);
    // The window's steps (see TPaperFormats).
    void StartUp();
    void RestoreFromProject();
    void ApplyToNewProject();
    void BeforeSave();
    void SetUnits(const TDisplayUnits& units);
    void ApplyLanguage();
    // Brings every control in line with the state.
    void Refresh();

    // The buttons, as a user presses them.
    void PressFormat(int format);
    void PressOrientation(int orientation);
    void ChoosePaper(int boxIndex);
    // The button beside the paper box: the paper window, then the box anew.
    void EditPaperTable();

    // Messages go through this when set (tests).
    std::function<void(const QString&)> MessageHook;
    // A rescale begins (true) or ends (false).
    std::function<void(bool)> OnRescale;
    // The paper of the project changed (pages, title, actions to refresh).
    std::function<void()> OnPaperChanged;
    // One of the unit buttons was pressed.
    std::function<void(TDisplayUnit)> OnUnitChosen;

private:
    void ShowMessage(const QString& text);
    // Runs a paper command; its failure is shown.
    void Run(const std::function<void()>& fn);
    QIcon OrientationIcon(bool turned) const;

    TdtpDocument& FDoc;
    TLanguages& FLng;
    TPaperTable FTable;
    std::unique_ptr<TPaperFormats> FPaper;
    Tpform1* FPaperWindow = nullptr;
    bool FRefreshing = false;

    QGroupBox* FGroup = nullptr;
    QButtonGroup* FFormats = nullptr;
    QToolButton* FFormatButtons[kCustomFormat] = {};
    QComboBox* FPaperBox = nullptr;
    QToolButton* FEditTable = nullptr;
    QLabel* FCustomLabel = nullptr;
    QLabel* FOrientationTitle = nullptr;
    QToolButton* FOri[2] = {};
    QLabel* FSizeTitle = nullptr;
    QLabel* FSizeLabel = nullptr;
    QLabel* FUnitsTitle = nullptr;
    QToolButton* FUnitButtons[3] = {};
};

} // namespace orlenza
