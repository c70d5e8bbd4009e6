// The main window's commands: the actions with their captions, shortcuts,
// menus and tool bar, the state rules applied after every command, the
// recent projects of the File menu and the help commands. The rules
// themselves are headless (core/action_rules.h); this file only gathers the
// window's facts and carries the states over to the QActions.
#include "ui/frm_main.h"

#include "core/action_rules.h"
#include "core/document.h"
#include "core/place_items.h"
#include "core/recent_files.h"
#include "core/shape.h"
#include "effects/auto_levels.h"
#include "effects/effect_shape.h"
#include "ui/document_view.h"
#include "ui/edit_commands.h"
#include "ui/export_commands.h"
#include "ui/library_panel.h"
#include "ui/frm_welcome.h"
#include "ui/paper_panel.h"
#include "ui/place_commands.h"
#include "ui/progress_window.h"
#include "ui/rulers.h"
#include "core/creator.h"

#include <QAction>
#include <QSignalBlocker>
#include <QActionGroup>
#include <QApplication>
#include <QDesktopServices>
#include <QDockWidget>
#include <QEvent>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QStyle>
#include <QToolBar>
#include <QPalette>
#include <QDir>
#include <QFile>
#include <QStyleFactory>
#include <QUrl>

namespace orlenza {

namespace {

// Converts a path to the local file-name encoding that QFile::encodeName uses, as the std::string
// the core classes take; FromPath below decodes the same way, so a name with non-ASCII letters
// survives the round trip.
std::string ToPath(const QString& p) { return QFile::encodeName(p).toStdString(); }
QString FromPath(const std::string& p) { return QFile::decodeName(QByteArray::fromStdString(p)); }

// One command: its name, built-in caption (the language file's [frmMain]
// section may give another), shortcut, the menu it sits in and whether it
// is a check mark.
struct TCommandDef {
    // The action's object name, and so its key in FActionIndex; UpdateActions finds each
    // rule-table state's action by this name.
    const char* Name;
    const char* Caption;
    QKeySequence Key;
    // The object name of the menu that receives the action; null keeps the action out of every
    // menu built by CreateCommands, and CreateHelpMenu or CreateToolBar may place it later.
    const char* Menu;
    bool Checkable = false;
};

// Menu object names and their built-in titles, in menu-bar order.
const std::pair<const char*, const char*> kMenus[] = {
    {"File1", "&File"}, {"Edit1", "&Edit"}, {"View1", "&View"}, {"Arrange1", "&Arrange"}, {"Page1", "&Page"},
};

} // namespace

// Menus are found by object name anywhere under the menu bar, so each menu made here or in
// AddCommand must get setObjectName, or lookups return null.
QMenu* TfrmMain::Menu(const char* name) const { return menuBar()->findChild<QMenu*>(QString::fromLatin1(name)); }

// Adds a command made outside this file to the window, the action index and a menu. It can be
// called again for the same action: it reparents, adds and indexes only where needed.
QAction* TfrmMain::AddCommand(const char* menuName, QAction* action, QAction* before) {
    if (!action) return nullptr;
    if (action->parent() != this) action->setParent(this);
    if (!actions().contains(action)) addAction(action);
    // An action without an object name still works from its menu, but the rule table can never
    // reach it, because UpdateActions looks actions up by name.
    if (!action->objectName().isEmpty()) FActionIndex.insert(action->objectName(), action);
    QMenu* m = menuName ? Menu(menuName) : nullptr;
    // The title drops trailing digits from the object name, so "Insert1" gets the built-in title
    // "Insert" and the language key "Insert1.Caption".
    if (menuName && !m) {
        // A menu the window does not make itself ("Insert1" comes with the
        // editing commands): made on first use, before Help.
        QString title = QString::fromLatin1(menuName);
        while (!title.isEmpty() && title.back().isDigit()) title.chop(1);
        const std::string key = std::string(menuName) + ".Caption";
        m = new QMenu(FLanguages.ControlText("frmMain", key, title), menuBar());
        m->setObjectName(menuName);
        QMenu* help = Menu("Help1");
        // Keeps Help as the last menu whenever it already exists; a menu made before
        // CreateHelpMenu runs is simply appended.
        if (help) menuBar()->insertMenu(help->menuAction(), m);
        else menuBar()->addMenu(m);
    }
    if (m) {
        // A `before` action that is not in this menu is ignored and the action goes at the end.
        if (before && m->actions().contains(before)) m->insertAction(before, action);
        else m->addAction(action);
    }
    // States are computed again at once, so the new command is enabled or hidden by the rules
    // before it is first shown.
    UpdateActions();
    return action;
}

// Builds the five fixed menus, then one QAction per entry of defs in table order, then the radio
// groups and the recent-projects anchor, and finally the handlers. Action() is used throughout, so
// every name used below must appear in defs.
void TfrmMain::CreateCommands() {
    for (auto [name, title] : kMenus) {
        QMenu* m = menuBar()->addMenu(tr(title));
        m->setObjectName(name);
    }
    // Rows with a null menu (acAlign, the tools and the help commands) are created and indexed
    // here, but CreateToolBar and CreateHelpMenu place them.
    const TCommandDef defs[] = {
        {"acFileNew", "&New", QKeySequence::New, "File1"},
        {"acfilenew2", "New from &Template...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), "File1"},
        {"acCreator", "Design &Wizard...", {}, "File1"},
        {"acFileOpen", "&Open...", QKeySequence::Open, "File1"},
        {"acFileSave", "&Save", QKeySequence::Save, "File1"},
        {"acFileSaveAs", "Save &As...", QKeySequence::SaveAs, "File1"},
        {"acFileClose", "&Close", QKeySequence::Close, "File1"},
        {"acExit", "&Exit", QKeySequence::Quit, "File1"},

        {"acUndo", "&Undo", QKeySequence::Undo, "Edit1"},
        {"acRedo", "Redo", QKeySequence::Redo, "Edit1"},
        {"acCut", "Cu&t", QKeySequence::Cut, "Edit1"},
        {"acCopy", "&Copy", QKeySequence::Copy, "Edit1"},
        {"acPaste", "&Paste", QKeySequence::Paste, "Edit1"},
        {"acDelete", "&Delete", QKeySequence::Delete, "Edit1"},
        {"acShapeDelete", "Delete Shape(s)", QKeySequence(Qt::CTRL | Qt::Key_Delete), "Edit1"},
        {"acLockShape1", "Lock", QKeySequence(Qt::CTRL | Qt::Key_L), "Edit1"},
        {"acUnlockShape1", "Unlock", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), "Edit1"},

        {"acZoomPlus", "Zoom &In", QKeySequence::ZoomIn, "View1"},
        {"acZoomMinus", "Zoom &Out", QKeySequence::ZoomOut, "View1"},
        {"acZoomPage", "Zoom to &Page", QKeySequence(Qt::CTRL | Qt::Key_0), "View1"},
        {"acZoomWidth", "Zoom to &Width", QKeySequence(Qt::CTRL | Qt::Key_9), "View1"},
        {"acHelpersNone", "No Helpers", {}, "View1", true},
        {"acHelpersDots", "Dots", {}, "View1", true},
        {"acHelpersGrid", "Grid", QKeySequence(Qt::CTRL | Qt::Key_Apostrophe), "View1", true},
        {"acHelpersPattern", "Pattern", {}, "View1", true},
        {"acSnapToGrid", "Snap To Grid", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Apostrophe), "View1", true},
        {"acMargin", "Margins", {}, "View1", true},
        {"acStepRotation", "Rotate in Steps of 5\u00B0", {}, "View1", true},
        {"acRenderAtScreenRes", "Render at Screen Resolution", {}, "View1", true},
        {"acHotzoneAlways", "Scroll at the Edges: Always", {}, "View1", true},
        {"acHotzoneMouseDown", "Scroll at the Edges: While Dragging", {}, "View1", true},
        {"acHotzoneNever", "Scroll at the Edges: Never", {}, "View1", true},
        {"acStyleLayout", "Print Layout", {}, "View1", true},
        {"acStyleNormal", "Normal View", {}, "View1", true},
        {"acRulers", "Rulers", QKeySequence(Qt::CTRL | Qt::Key_R), "View1", true},
        {"acGuides", "Guides", {}, "View1", true},
        {"acHandlesW2K3", "Alternative Handles", {}, "View1", true},
        {"acViewEditpane", "Side Panel", QKeySequence(Qt::Key_F4), "View1", true},
        {"acViewThumbs", "Page List", QKeySequence(Qt::Key_F5), "View1", true},
        {"acViewToolbar", "Tool Bar", {}, "View1", true},
        {"acLayers", "Layers", {}, "View1"},
        {"acAutoThumbUpdate", "Update Page Thumbnails", {}, "View1", true},

        {"acMoveBack", "Move Back", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), "Arrange1"},
        {"acMoveFwd", "Move Forward", QKeySequence(Qt::CTRL | Qt::Key_BracketRight), "Arrange1"},
        {"acMoveToBg", "To Background", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketLeft), "Arrange1"},
        {"acMoveToFg", "To Foreground", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight), "Arrange1"},
        {"acGroup", "Group", QKeySequence(Qt::CTRL | Qt::Key_G), "Arrange1"},
        {"acUngroup", "Ungroup", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G), "Arrange1"},
        {"acAlign", "Align", {}, nullptr},
        {"acAlignLft", "Align Left", {}, "Arrange1"},
        {"acAlignCtr", "Align Centre", {}, "Arrange1"},
        {"acAlignRgt", "Align Right", {}, "Arrange1"},
        {"acAlignTop", "Align Top", {}, "Arrange1"},
        {"acAlignMid", "Align Middle", {}, "Arrange1"},
        {"acAlignBtm", "Align Bottom", {}, "Arrange1"},
        {"acFittopage", "Fit To Page", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), "Arrange1"},
        {"acAdvanced", "Effects...", {}, "Arrange1"},

        {"acPageAdd", "&Add Page", QKeySequence(Qt::CTRL | Qt::Key_M), "Page1"},
        {"acPageInsert", "&Insert Page", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M), "Page1"},
        {"acPageDelete", "&Delete Page(s)", {}, "Page1"},
        {"acPageNext", "&Next Page", QKeySequence(Qt::CTRL | Qt::Key_PageDown), "Page1"},
        {"acPagePrev", "&Previous Page", QKeySequence(Qt::CTRL | Qt::Key_PageUp), "Page1"},

        {"acToolHistogram", "Histogram...", {}, nullptr},
        {"acToolAutoLevels", "Auto Levels", {}, nullptr},
        {"acRetouch", "Retouch...", {}, nullptr},

        {"acHelpContents", "&Help Contents", QKeySequence::HelpContents, nullptr},
        {"acTemplatesSite", "Templates on the Web", {}, nullptr},
        {"acCheckUpdates", "Check for Updates", {}, nullptr},
        {"acAbout", "&About Orlenza", {}, nullptr},
    };
    // Separators go before these.
    const QSet<QString> sepBefore = {"acExit",         "acCut",          "acShapeDelete",     "acLockShape1",
                                     "acHelpersNone",  "acSnapToGrid",   "acHotzoneAlways",   "acStyleLayout",
                                     "acRulers",       "acViewEditpane", "acGroup",           "acAlignLft",
                                     "acFittopage",    "acPageNext"};
    // A separator is added only for actions that go into a menu, and always directly before the
    // named action in that menu.
    for (const TCommandDef& d : defs) {
        auto* a = new QAction(tr(d.Caption), this);
        a->setObjectName(d.Name);
        if (!d.Key.isEmpty()) a->setShortcut(d.Key);
        a->setCheckable(d.Checkable);
        addAction(a);
        FActionIndex.insert(a->objectName(), a);
        if (QMenu* m = d.Menu ? Menu(d.Menu) : nullptr) {
            if (sepBefore.contains(d.Name)) m->addSeparator();
            m->addAction(a);
        }
    }
    // The radio groups of the View menu.
    for (auto names : {std::vector<const char*>{"acHelpersNone", "acHelpersDots", "acHelpersGrid", "acHelpersPattern"},
                       std::vector<const char*>{"acHotzoneAlways", "acHotzoneMouseDown", "acHotzoneNever"},
                       std::vector<const char*>{"acStyleLayout", "acStyleNormal"}}) {
        // A QActionGroup is exclusive by default, so checking one helper, scroll mode or view
        // style unchecks the others of its group.
        auto* g = new QActionGroup(this);
        for (const char* n : names) g->addAction(Action(n));
    }
    // The recent projects sit between Close and Exit.
    FRecentSeparator = Menu("File1")->insertSeparator(Action("acExit"));

    // Most commands go through this wrapper: the body runs inside Run and RefreshAll follows.
    // Commands connected directly (new, open, save, delete, page navigation) refresh in their own
    // methods.
    auto on = [this](const char* name, std::function<void()> fn) {
        connect(Action(name), &QAction::triggered, this, [this, fn] {
            Run(fn);
            RefreshAll();
        });
    };
    // The lambdas below capture this document by reference, not the FDocument pointer.
    TdtpDocument& doc = *FDocument;
    connect(Action("acFileNew"), &QAction::triggered, this, [this] { FileNew(); });
    connect(Action("acFileOpen"), &QAction::triggered, this, [this] { FileOpen(); });
    connect(Action("acfilenew2"), &QAction::triggered, this, [this] {
        // Nothing happens while a project is loading or when AskToSave returns false.
        if (FSession->IsLoading() || !AskToSave()) return;
        QString f = TfrmTemplates::Execute(*this, cmNew);
        if (f.isEmpty()) return;
        // OpenAsNew is set only for this one OpenProject call and cleared at once, so later opens
        // are unaffected; the document is then marked unmodified.
        FSession->OpenAsNew = true;
        OpenProject(f);
        FSession->OpenAsNew = false;
        FDocument->SetModified(false);
        RefreshAll();
    });
    connect(Action("acCreator"), &QAction::triggered, this, [this] {
        if (FSession->IsLoading() || !AskToSave()) return;
        TfrmCreator::Execute(*this);
    });
    connect(Action("acFileSave"), &QAction::triggered, this, [this] { FileSave(); });
    connect(Action("acFileSaveAs"), &QAction::triggered, this, [this] { FileSaveAs(); });
    connect(Action("acFileClose"), &QAction::triggered, this, [this] { FileClose(); });
    connect(Action("acExit"), &QAction::triggered, this, &QWidget::close);

    // Undo and Redo go through `on`, so the pages and views are refreshed after them as well.
    on("acUndo", [&doc] { doc.Undo(); });
    on("acRedo", [&doc] { doc.Redo(); });
    // While a text is edited in place, the clipboard commands are its own.
    auto textCommand = [this](TdtpTextCommand c) {
        // TextCommand reporting true means the in-place text editor has handled the command, and
        // the document's own clipboard operation is skipped.
        TdtpViewer* v = FView->Viewer();
        return v && v->TextCommand(c);
    };
    on("acCut", [&doc, textCommand] {
        if (!textCommand(tcCut)) doc.Cut();
    });
    on("acCopy", [&doc, textCommand] {
        if (!textCommand(tcCopy)) doc.Copy();
    });
    // A picture on the clipboard becomes a photo; anything else is the
    // document's own paste.
    on("acPaste", [this, &doc, textCommand] {
        if (textCommand(tcPaste)) return;
        // Without FPlace, or when PasteImage returns false, the document's paste runs.
        if (!FPlace || !FPlace->PasteImage()) doc.Paste();
    });
    // Copy and cut may keep their content inside the document (no system clipboard).
    for (const char* n : {"acCopy", "acCut"})
        connect(Action(n), &QAction::triggered, this, [this] {
            // These connections are made after the `on` ones, and Qt calls slots in connection
            // order, so the clipboard is checked after the copy or cut has run and Paste's state
            // follows it.
            CheckClipboard();
            UpdateActions();
        });
    connect(Action("acDelete"), &QAction::triggered, this, [this] { EditDelete(); });
    connect(Action("acShapeDelete"), &QAction::triggered, this, [this] { DeleteShapes(); });
    on("acLockShape1", [this, &doc] {
        // Locking needs exactly one selected shape; the selection is cleared before LockShape is
        // called.
        if (doc.SelectionCount() != 1) return;
        TdtpShape* s = doc.Selection(0);
        doc.ClearSelection();
        LockShape(*s);
    });
    on("acUnlockShape1", [this, &doc] {
        // Acts on the locked shape at FLastDocPoint, the point the eventFilter recorded at the
        // last mouse press, and afterwards leaves that shape as the only selection.
        if (TdtpShape* s = LockedShapeAt(doc, FLastDocPoint.X, FLastDocPoint.Y)) {
            UnlockShape(*s);
            doc.ClearSelection();
            doc.AddToSelection(s);
        }
    });

    // Turns a TdtpViewState member into a handler that does nothing while there is no view or no
    // view state.
    auto view = [this](void (TdtpViewState::*op)()) {
        return [this, op] {
            if (TdtpViewState* v = FView ? FView->ViewState() : nullptr) (v->*op)();
        };
    };
    on("acZoomPlus", view(&TdtpViewState::ZoomIn));
    on("acZoomMinus", view(&TdtpViewState::ZoomOut));
    on("acZoomPage", view(&TdtpViewState::ZoomPage));
    on("acZoomWidth", view(&TdtpViewState::ZoomWidth));
    auto repaint = [this] { FView->viewport()->update(); };
    // The grid is missing from this loop on purpose: it has its own toggling handler below that
    // also updates the settings.
    for (auto [name, method] : {std::pair{"acHelpersNone", hmNone}, std::pair{"acHelpersDots", hmDots},
                                std::pair{"acHelpersPattern", hmPattern}})
        on(name, [&doc, repaint, method = method] {
            doc.SetHelperMethod(method);
            repaint();
        });
    // The grid is the one helper remembered between sessions.
    on("acHelpersGrid", [this, &doc, repaint] {
        // Toggles between grid and none. Choosing the grid again when it is already shown turns
        // helpers off, unlike the other helper entries, which always set their own method.
        doc.SetHelperMethod(doc.HelperMethod() == hmGrid ? hmNone : hmGrid);
        FSettings.ShowGrid = doc.HelperMethod() == hmGrid;
        repaint();
    });
    on("acSnapToGrid", [&doc] { doc.SetSnapToGrid(!doc.SnapToGrid()); });
    // Rulers and guides: remembered between sessions.
    on("acRulers", [this] {
        FSettings.ShowRulers = !FSettings.ShowRulers;
        if (FRulers) FRulers->SetRulersVisible(FSettings.ShowRulers);
    });
    on("acGuides", [this, &doc, repaint] {
        doc.SetGuidesVisible(!doc.GuidesVisible());
        FSettings.ShowGuides = doc.GuidesVisible();
        repaint();
    });
    on("acMargin", [&doc, repaint] {
        doc.SetShowMargins(!doc.ShowMargins());
        repaint();
    });
    // Toggles between free rotation (0) and 5° steps; any positive step angle counts as on and is
    // reset to 0.
    on("acStepRotation", [&doc] { doc.SetStepAngle(doc.StepAngle() > 0 ? 0 : 5); });
    on("acRenderAtScreenRes", [&doc, repaint] {
        doc.SetRenderAtScreenRes(!doc.RenderAtScreenRes());
        repaint();
    });
    for (auto [name, mode] : {std::pair{"acHotzoneAlways", hzsAlways}, std::pair{"acHotzoneMouseDown", hzsWhenMouseDown},
                              std::pair{"acHotzoneNever", hzsNoScroll}})
        on(name, [&doc, mode = mode] { doc.SetHotzoneScrolling(mode); });
    for (auto [name, style] : {std::pair{"acStyleLayout", vsPrintLayout}, std::pair{"acStyleNormal", vsNormal}})
        on(name, [&doc, repaint, style = style] {
            doc.SetViewStyle(style);
            repaint();
        });
    on("acViewEditpane", [this] { FProjectDock->setVisible(!FProjectDock->isVisible()); });
    on("acViewThumbs", [this] { FPageList->setVisible(!FPageList->isVisible()); });
    on("acViewToolbar", [this] { FToolBar->setVisible(!FToolBar->isVisible()); });
    // Pages are rebuilt only when updating is switched on, so the thumbnails catch up with changes
    // made while it was off.
    on("acAutoThumbUpdate", [this] {
        FAutoThumbUpdate = !FAutoThumbUpdate;
        if (FAutoThumbUpdate) RebuildPages();
    });

    on("acMoveBack", [&doc] { doc.MoveBack(); });
    on("acMoveFwd", [&doc] { doc.MoveFront(); });
    on("acMoveToBg", [&doc] { MoveSelectionToBackground(doc); });
    on("acMoveToFg", [&doc] { doc.MoveToForeground(); });
    on("acGroup", [&doc] { doc.Group(); });
    on("acUngroup", [&doc] { doc.Ungroup(); });
    // With exactly one shape selected, Centre and Middle first centre it on the page, then run the
    // ordinary alignment. Both calls run between the TUndoGroup's start and End. The alignment
    // then becomes the Align button's command.
    auto align = [this, on](const char* name, void (TdtpDocument::*op)(), void (TdtpDocument::*single)()) {
        on(name, [this, name, op, single] {
            TdtpDocument& d = *FDocument;
            TUndoGroup undo(d);
            // One shape is aligned with the page.
            if (single && d.SelectionCount() == 1) (d.*single)();
            (d.*op)();
            undo.End();
            RememberAlign(name);
        });
    };
    align("acAlignLft", &TdtpDocument::AlignLeft, nullptr);
    align("acAlignRgt", &TdtpDocument::AlignRight, nullptr);
    align("acAlignTop", &TdtpDocument::AlignTop, nullptr);
    align("acAlignBtm", &TdtpDocument::AlignBottom, nullptr);
    align("acAlignCtr", &TdtpDocument::AlignCenter, &TdtpDocument::AlignHorizontalPageCenter);
    align("acAlignMid", &TdtpDocument::AlignMiddle, &TdtpDocument::AlignVerticalPageCenter);
    // The Align button repeats the last alignment used; before any has been used it falls back to
    // Align Left.
    connect(Action("acAlign"), &QAction::triggered, this, [this] {
        (FAlignAction ? FAlignAction : Action("acAlignLft"))->trigger();
    });
    // Does nothing unless exactly one shape is selected.
    on("acFittopage", [&doc] {
        if (doc.SelectionCount() == 1) FitShapeToPage(doc, *doc.Selection(0));
    });
    on("acToolAutoLevels", [&doc] {
        // Only a focused shape that is a TdtpEffectShape is levelled; anything else is ignored
        // without a message.
        if (auto* s = dynamic_cast<TdtpEffectShape*>(doc.FocusedShape())) AutoLevels(*s);
    });

    on("acPageAdd", [this, &doc] {
        doc.PageAdd();
        NameLastPage();
        // The page just added becomes the current one, because PageAdd appends it at index
        // PageCount() - 1.
        doc.SetCurrentPageIndex(doc.PageCount() - 1);
        RebuildPages();
    });
    on("acPageInsert", [this, &doc] {
        // With no current page (a negative index) the page is inserted at 0.
        int at = std::max(0, doc.CurrentPageIndex());
        doc.PageInsert(at);
        if (TdtpPage* p = doc.Pages(at)) {
            // The new page takes the project's paper.
            if (TdtpPage* next = doc.Pages(at + 1)) {
                p->SetPageWidth(next->PageWidth());
                p->SetPageHeight(next->PageHeight());
            }
            p->SetName(FLanguages.Text("strStrona") + " " + std::to_string(doc.PageCount()));
        }
        doc.SetCurrentPageIndex(at);
        RebuildPages();
    });
    connect(Action("acPageDelete"), &QAction::triggered, this, [this] { DeletePages(); });
    connect(Action("acPageNext"), &QAction::triggered, this, [this] { PageNext(1); });
    connect(Action("acPagePrev"), &QAction::triggered, this, [this] { PageNext(-1); });

    connect(Action("acHelpContents"), &QAction::triggered, this, [this] { ShowHelp(); });
    connect(Action("acTemplatesSite"), &QAction::triggered, this, [this] { OpenAddress("template"); });
    connect(Action("acCheckUpdates"), &QAction::triggered, this, [this] { OpenAddress("update"); });
    connect(Action("acAbout"), &QAction::triggered, this, [this] {
        // The About box's title is the action's caption with its '&' shortcut markers removed.
        QMessageBox::about(this, Action("acAbout")->text().remove('&'), FLanguages.QText("strAbout"));
    });

    // The viewport's last pressed point: what "Unlock" acts on.
    FView->viewport()->installEventFilter(this);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    // The position is in logical pixels; multiplying by Dpr gives device pixels, which are then
    // converted to document coordinates. The event is passed on, so the view still gets the press.
    if (FView && watched == FView->viewport() && event->type() == QEvent::MouseButtonPress) {
        if (TdtpViewState* v = FView->ViewState()) {
            QPointF p = static_cast<QMouseEvent*>(event)->position() * FView->Dpr();
            FLastDocPoint = v->ScreenToDoc(TFloatPoint{float(p.x()), float(p.y())});
            UpdateActions();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Has to run after the Tools menu exists for the tool commands to appear; without it they stay out
// of every menu. Help is added last so that AddCommand can insert later menus before it.
void TfrmMain::CreateHelpMenu() {
    // After the export commands' Tools menu and the library menu.
    if (QMenu* tools = Menu("Tools1")) {
        tools->addSeparator();
        for (const char* n : {"acToolAutoLevels", "acToolHistogram", "acRetouch"}) tools->addAction(Action(n));
    }
    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->setObjectName("Help1");
    for (const char* n : {"acHelpContents", "acTemplatesSite", "acCheckUpdates"}) help->addAction(Action(n));
    help->addSeparator();
    help->addAction(Action("acAbout"));
}

void TfrmMain::CreateToolBar() {
    FToolBar = addToolBar(QString());
    FToolBar->setObjectName("ToolBar1");
    FToolBar->setMovable(false);
    FToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    FToolBar->setIconSize(QSize(22, 22));
    QStyle* st = style();
    const std::pair<const char*, QStyle::StandardPixmap> icons[] = {
        {"acFileNew", QStyle::SP_FileIcon},           {"acFileOpen", QStyle::SP_DialogOpenButton},
        {"acFileSave", QStyle::SP_DialogSaveButton},  {"acUndo", QStyle::SP_ArrowBack},
        {"acRedo", QStyle::SP_ArrowForward},          {"acShapeDelete", QStyle::SP_TrashIcon},
        {"acMoveToBg", QStyle::SP_ArrowDown},         {"acMoveToFg", QStyle::SP_ArrowUp},
        {"acZoomPage", QStyle::SP_TitleBarMaxButton}, {"acHelpContents", QStyle::SP_DialogHelpButton},
    };
    // Every name here must be one of the defs, because Action(name) is dereferenced without a
    // check.
    for (auto [name, icon] : icons) Action(name)->setIcon(st->standardIcon(icon));
    const char* const bar[] = {"acFileNew", "acFileOpen", "acFileSave", nullptr,     "acUndo",
                               "acRedo",    nullptr,      "acShapeDelete", "acMoveToBg", "acMoveToFg",
                               "acAlign",   "acGroup",    nullptr,       "acZoomPage", "acPageAdd"};
    // Each null entry of bar becomes a separator.
    for (const char* n : bar) {
        if (!n) FToolBar->addSeparator();
        else FToolBar->addAction(Action(n));
    }
}

void TfrmMain::RememberAlign(const char* name) {
    FAlignAction = Action(name);
    // The Align button repeats the last alignment and says which.
    if (QAction* a = Action("acAlign"); a && FAlignAction) {
        // Example: after Align Right, the Align button shows the tooltip "Align Right" and that
        // action's icon.
        a->setToolTip(FAlignAction->text().remove('&'));
        a->setIcon(FAlignAction->icon());
    }
}

// Several shapes need a confirmation; a single shape is deleted without one, and an empty
// selection does nothing.
void TfrmMain::DeleteShapes() {
    TdtpDocument& doc = *FDocument;
    const int n = doc.SelectionCount();
    if (n == 0) return;
    if (n > 1) {
        std::string text = FormatLng(FLanguages.Text("deleter"), {std::to_string(n)});
        if (FView->Ask(text, mtConfirmation, mbYesNo) != mrYes) return;
    }
    Run([&] { doc.DeleteSelectedShapes(); });
    RefreshAll();
}

void TfrmMain::DeletePages() {
    TdtpDocument& doc = *FDocument;
    std::vector<int> rows;
    // The page list's selected rows are used, or the current page when none is selected;
    // PagesToDelete then decides which of them may go, and an empty answer cancels.
    for (int r : FPageList->SelectedRows()) rows.push_back(r);
    if (rows.empty()) rows.push_back(doc.CurrentPageIndex());
    rows = PagesToDelete(rows, doc.PageCount());
    if (rows.empty()) return;
    std::vector<std::string> names;
    for (int i = 0; i < doc.PageCount(); ++i) names.push_back(doc.Pages(i)->Name());
    std::string text = PageDeletePrompt(FLanguages.Text("deleter"), rows, names);
    if (FView->Ask(text, mtConfirmation, mbYesNo) != mrYes) return;
    Run([&] {
        doc.ClearSelection();
        // Deletion walks the list from its end, so when rows are in ascending order each deletion
        // leaves the indices still to delete unchanged.
        for (int i = int(rows.size()) - 1; i >= 0; --i) doc.PageDelete(rows[size_t(i)]);
    });
    RebuildPages();
    RefreshAll();
}

// Gathers the window's state into the headless rule input. Parts that do not exist yet count as
// hidden or zero, and the zoom reads 100 without a view state.
TActionFacts TfrmMain::GatherFacts() const {
    TActionFacts f;
    FactsFromDocument(*FDocument, f);
    f.Busy = FSession->IsLoading() || FSession->IsSaving();
    f.Browsing = FLibrary && FLibrary->BrowserMode();
    f.PasteAvailable = FPasteAvailable;
    f.PageListFocused = FPageList->hasFocus();
    f.PagesSelected = int(FPageList->selectionModel() ? FPageList->selectionModel()->selectedRows().size() : 0);
    f.LockedShapeUnderMouse = LockedShapeAt(*FDocument, FLastDocPoint.X, FLastDocPoint.Y) != nullptr;
    f.AutoThumbUpdate = FAutoThumbUpdate;
    f.RulersVisible = FSettings.ShowRulers;
    f.SidePanelVisible = FProjectDock && !FProjectDock->isHidden();
    f.PageListVisible = FPageList && !FPageList->isHidden();
    f.ToolbarVisible = FToolBar && !FToolBar->isHidden();
    f.ZoomPercent = FView && FView->ViewState() ? FView->ViewState()->ZoomPercent() : 100;
    return f;
}

// Returns early until the document, session and page list exist, because GatherFacts reads all of
// them. Rule states come first; the guides, the handles and the two command sets are adjusted
// after them.
void TfrmMain::UpdateActions() {
    if (!FDocument || !FSession || !FPageList) return;
    const TActionFacts facts = GatherFacts();
    for (const TActionState& s : ComputeActionStates(facts)) {
        QAction* a = FActionIndex.value(QString::fromStdString(s.Name));
        if (!a) continue;
        a->setEnabled(s.Enabled);
        a->setVisible(s.Visible);
        // Only states marked checkable change the check mark; the others keep their checkable flag
        // as the definitions set it.
        if (s.Checkable) {
            a->setCheckable(true);
            a->setChecked(s.Checked);
        }
        // A non-empty reason is a language constant, and its text becomes both the tooltip and the
        // status tip.
        if (!s.Reason.empty()) {
            QString why = FLanguages.QText(s.Reason);
            a->setToolTip(why);
            a->setStatusTip(why);
        }
    }
    // The guides' check mark (a command the rule table does not know).
    if (QAction* a = Action("acGuides")) {
        // The blocker stops setChecked from emitting toggled while the mark follows the document.
        QSignalBlocker block(a);
        a->setChecked(FDocument->GuidesVisible());
    }
    // The alternative handles are not drawn yet.
    for (const char* n : {"acHandlesW2K3"})
        if (QAction* a = Action(n)) {
            a->setEnabled(false);
            a->setToolTip(FLanguages.QText("strNotBuilt"));
        }
    // Export and edit commands are turned off while the project is loading or saving, and while
    // the library is in browser mode.
    if (FExport) FExport->UpdateActions(facts.Busy || facts.Browsing);
    if (FEdit) FEdit->UpdateActions(facts.Busy || facts.Browsing);
}

// ------------------------------------------------------------ recent projects

void TfrmMain::RebuildRecentMenu() {
    // Removes the old recent entries, reads the history again and makes one action per item,
    // inserted in order before FRecentSeparator.
    QMenu* file = Menu("File1");
    if (!file || !FHistory) return;
    for (QAction* a : FRecentActions) {
        file->removeAction(a);
        // Later: this may run inside the action's own trigger.
        a->setObjectName(QString());
        a->deleteLater();
    }
    FRecentActions.clear();
    FHistory->Refresh();
    const auto& items = FHistory->Items();
    for (int i = 0; i < int(items.size()); ++i) {
        // Each path is kept in the action's data in decoded form, and that string is what a
        // trigger opens.
        auto* a = new QAction(QString::fromStdString(HistoryCaption(i, items[size_t(i)])), file);
        a->setObjectName(QString("history%1").arg(i + 1));
        a->setData(FromPath(items[size_t(i)]));
        a->setStatusTip(FromPath(items[size_t(i)]));
        connect(a, &QAction::triggered, this, [this, a] { OpenRecentProject(a->data().toString()); });
        file->insertAction(FRecentSeparator, a);
        FRecentActions.push_back(a);
    }
}

// Reads the paths back from the menu entries, in menu order.
QStringList TfrmMain::RecentFiles() const {
    QStringList out;
    for (QAction* a : FRecentActions) out << a->data().toString();
    return out;
}

void TfrmMain::AddRecentFile(const QString& path) {
    if (!FHistory) return;
    // The path is stored in its absolute form. A save failure is reported only on stderr, and the
    // menu is rebuilt either way.
    if (!FHistory->UpdateList(ToPath(QFileInfo(path).absoluteFilePath())))
        std::fprintf(stderr, "orlenza: the recent projects could not be saved in %s\n", FHistory->IniFile().c_str());
    RebuildRecentMenu();
}

void TfrmMain::OpenRecentProject(const QString& path) {
    if (FSession->IsLoading() || !AskToSave()) return;
    // Checked only once the user has agreed to leave the current project.
    if (!QFileInfo(path).isFile()) {
        // Gone since the menu was made: never opened as an empty project
        // under its name.
        FHistory->Remove(ToPath(path));
        RebuildRecentMenu();
        ShowError(QString::fromStdString(FormatLng(FLanguages.Text("strRecentMissing"), {ToPath(path)})));
        return;
    }
    OpenProject(path);
}

// ------------------------------------------------------------------- help

void TfrmMain::OpenAddress(const char* constant) {
    // The address comes from the language file under the given constant.
    QUrl url(FLanguages.QText(constant));
    // Only web addresses: a language file could otherwise start any program.
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https")) {
        SetStatusText(FLanguages.QText("strBadAddress"));
        return;
    }
    // OpenUrlHook, when set, receives the address instead of the desktop.
    if (OpenUrlHook) OpenUrlHook(url);
    else QDesktopServices::openUrl(url);
}

// Both paths are made canonical, which resolves links and gives an empty string for a missing
// file. The page must then lie under the program folder: a help folder linked elsewhere counts as
// missing.
void TfrmMain::ShowHelp() {
    // The help pages ship in the program folder; nothing else is opened.
    QString page = QFileInfo(FFolders.ProgramDir + "help/index.html").canonicalFilePath();
    QString root = QFileInfo(FFolders.ProgramDir).canonicalFilePath();
    if (page.isEmpty() || root.isEmpty() || !page.startsWith(root + "/")) {
        SetStatusText(FLanguages.QText("strNoHelp"));
        return;
    }
    QUrl url = QUrl::fromLocalFile(page);
    if (OpenUrlHook) OpenUrlHook(url);
    else QDesktopServices::openUrl(url);
}

} // namespace orlenza

namespace orlenza {

// ------------------------------------------------------- ways into a project

void TfrmMain::ShowWelcome() {
    // The welcome window is made once and reused on later calls.
    if (!FWelcome) FWelcome = new TfrmWelcome(*this);
    FWelcome->ShowWelcome();
}

// Only Yes counts as true; No or closing the box gives false.
bool TfrmMain::AskYesNo(const QString& text) { return FView->Ask(ToPath(text), mtConfirmation, mbYesNo) == mrYes; }

void TfrmMain::CreateFromTemplate(const QString& templateFile, const std::vector<std::string>& photos,
                                  const std::vector<int>& order, const QString& background) {
    // The template is opened as a new project. On failure nothing is placed; otherwise the
    // background and photos are added, the undo history is cleared and the result is marked
    // modified.
    FSession->OpenAsNew = true;
    const bool ok = OpenProject(templateFile);
    FSession->OpenAsNew = false;
    if (!ok) return;
    TdtpDocument& doc = *FDocument;
    // With no photos the progress range is still 0..1, never 0..0.
    const int total = std::max(1, int(photos.size()));
    FProgress->ShowProgress(FLanguages.QText("Creating"), 0, total);
    QStringList failed;
    Run([&] {
        // A background path that is not an existing file is skipped without a message.
        if (!background.isEmpty() && QFileInfo(background).isFile()) PutBackground(doc, ToPath(background), FSettings.Storage);
        // Each file PlacePhotos returns is collected and listed in a single error once placement
        // is over.
        for (const std::string& f : PlacePhotos(doc, photos, order, FSettings.Storage)) failed << FromPath(f);
    });
    if (FProgress->isVisible()) FProgress->Finish();
    doc.UndoClear();
    doc.SetModified(true);
    RebuildPages();
    RefreshAll();
    if (!failed.isEmpty())
        ShowError(QString::fromStdString(FormatLng(FLanguages.Text("strPlaceFailed"), {})), failed.join("\n"));
}

void TfrmMain::SetLanguageIndex(int index) {
    // Indices below 1, past the last language or equal to the active one leave everything
    // unchanged. Otherwise the settings keep both the language's name and its id, and the window
    // and library texts are applied again.
    if (index < 1 || index >= FLanguages.Count() || index == FLanguages.ActiveIndex()) return;
    FLanguages.SetActiveIndex(index);
    FSettings.Language = FLanguages.Name(index);
    FSettings.Language2 = FLanguages.Id(index);
    ApplyLanguage();
    if (FLibrary) FLibrary->ApplyLanguage();
    UpdateTitleAndStatus();
    UpdateActions();
}

// Skins: two built-in palettes and the style sheets ("*.qss") of the
// program's skins folder, each tinted by the settings' hue and saturation.
QStringList TfrmMain::SkinNames() const {
    // Light and Dark come first, then the base names of the .qss files in name order. A file named
    // like a listed skin is skipped, so "Dark.qss" is never a second entry and is never loaded,
    // because SetSkin reads sheets only for other names.
    QStringList names = {"Light", "Dark"};
    for (const QFileInfo& fi : QDir(FFolders.SkinsDir).entryInfoList({"*.qss"}, QDir::Files, QDir::Name))
        if (!names.contains(fi.completeBaseName())) names << fi.completeBaseName();
    return names;
}

// Before any skin is set, the name reported is Light.
QString TfrmMain::SkinName() const { return FSkin.isEmpty() ? QString("Light") : FSkin; }

// Unknown names are ignored. The base is the Fusion palette, recoloured for Dark; the hue and
// saturation then apply to every group and role, and the whole result replaces the application's
// palette and style sheet.
void TfrmMain::SetSkin(const QString& name) {
    if (!SkinNames().contains(name)) return;
    FSkin = name;
    FSettings.Themes = name.toStdString();
    QPalette pal = QStyleFactory::create("Fusion") ? QStyleFactory::create("Fusion")->standardPalette() : QPalette();
    if (name == "Dark") {
        pal.setColor(QPalette::Window, QColor(53, 56, 60));
        pal.setColor(QPalette::WindowText, QColor(230, 230, 230));
        pal.setColor(QPalette::Base, QColor(38, 40, 43));
        pal.setColor(QPalette::AlternateBase, QColor(53, 56, 60));
        pal.setColor(QPalette::Text, QColor(230, 230, 230));
        pal.setColor(QPalette::Button, QColor(60, 63, 67));
        pal.setColor(QPalette::ButtonText, QColor(230, 230, 230));
        pal.setColor(QPalette::Highlight, QColor(70, 130, 200));
        pal.setColor(QPalette::HighlightedText, Qt::white);
        pal.setColor(QPalette::ToolTipBase, QColor(60, 63, 67));
        pal.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            pal.setColor(QPalette::Disabled, role, QColor(130, 130, 130));
    }
    // The hue turns every colour of the palette; the saturation adds to it.
    const int hue = FSettings.HUE, sat = FSettings.Saturation;
    // With hue and saturation both 0 the palette is left as it is.
    if (hue != 0 || sat != 0)
        for (int g = 0; g < QPalette::NColorGroups; ++g)
            for (int r = 0; r < QPalette::NColorRoles; ++r) {
                auto group = QPalette::ColorGroup(g);
                auto role = QPalette::ColorRole(r);
                QColor c = pal.color(group, role).toHsl();
                // Colours without a hue (hslHue() is -1 for greys) get hue 0. Otherwise, for
                // example, a hue of 300 turned by 200 gives (300 + 200 + 360) % 360 = 140, and
                // turned by -30 gives 270.
                int h = c.hslHue() < 0 ? 0 : (c.hslHue() + hue % 360 + 360) % 360;
                // The saturation shift is clamped to Qt's 0..255 range, so 240 + 30 gives 255 and
                // 20 - 50 gives 0.
                int s = std::clamp(c.hslSaturation() + sat, 0, 255);
                pal.setColor(group, role, QColor::fromHsl(h, s, c.lightness(), c.alpha()));
            }
    QString sheet;
    // Built-in skins use no style sheet, so any sheet from an earlier skin is cleared.
    if (name != "Light" && name != "Dark") {
        QFile f(FFolders.SkinsDir + name + ".qss");
        // A style sheet is small; a huge file is not one.
        if (f.open(QIODevice::ReadOnly) && f.size() < (1 << 20)) sheet = QString::fromUtf8(f.readAll());
    }
    // The palette and sheet are set only when the application object is a QApplication.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        app->setPalette(pal);
        app->setStyleSheet(sheet);
    }
}

} // namespace orlenza
