#pragma once
// The "Layers" panel of the main window: the current page's shapes, the
// front-most at the top, each with its small icon (a text shows the text
// picture), its caption shortened to fit, and three marks to click: visible
// (an eye), outlined (not movable) and locked (not selectable). A click on an
// entry selects its shape alone, Shift- or Ctrl-click adds or removes it;
// the document's selection shows here in turn. The tool bar repeats the
// stacking commands and offers Check All / Uncheck All for the outlined and
// the locked marks.
//
// The list lives in core/layer_model.h; this widget shows it and follows the
// document's events while it is visible (a hidden panel catches up when it
// is shown again).
#include "base/event.h"
#include "core/layer_model.h"

#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QDockWidget;
class QLabel;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace orlenza {

class TdtpDocument;
class TLanguages;
class TfrmMain;

class TLayersPanel : public QWidget {
    Q_OBJECT
public:
    // Columns of the list.
    enum { colCaption, colVisible, colOutlined, colLocked, colCount };

    TLayersPanel(TdtpDocument& doc, const TLanguages& languages, QWidget* parent = nullptr);
    ~TLayersPanel() override;

    // The panel as a dock of the main window's side, a tab beside the
    // project settings; the View menu's "Layers" shows it.
    static TLayersPanel* Install(TfrmMain& main);

    TLayerModel& Model() { return *FModel; }
    QTreeWidget* List() const { return FList; }
    // The list row of entry i (the front-most shape is row 0) and back.
    int RowOfEntry(int entry) const;
    int EntryOfRow(int row) const;
    // What a left click on row's column does (the mouse handler's work;
    // tests call it too): a mark column toggles the mark, the caption
    // selects. toggle: Shift or Ctrl held.
    void ClickRow(int row, int column, bool toggle);
    // Brings the panel up to date now (normally on the next turn of the
    // event loop after a document event).
    void Sync();
    // Adds a command to the panel's tool bar (the stacking commands).
    void AddToolCommand(QAction* action);
    // The captions from the active language again.
    void ApplyLanguage();
    // Called after the marks changed permissions (the window's commands follow).
    std::function<void()> OnCommandsChanged;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fill();
    void ShowMarks();
    void ShowSelection();
    void FitCaptions();
    void ScheduleSync();
    void RefreshIcons();

    TdtpDocument& FDoc;
    const TLanguages& FLang;
    std::unique_ptr<TLayerModel> FModel;
    std::unique_ptr<TLayerIconCache> FIcons;
    QToolBar* FTools = nullptr;
    QTreeWidget* FList = nullptr;
    QTimer* FSyncTimer = nullptr;
    QTimer* FIconTimer = nullptr;
    QAction* FCheckOutlined = nullptr;
    QAction* FUncheckOutlined = nullptr;
    QAction* FCheckLocked = nullptr;
    QAction* FUncheckLocked = nullptr;
    bool FFilling = false;
    bool FNeedsRebuild = true;
    std::vector<TSubscription> FSubs;
};

} // namespace orlenza
